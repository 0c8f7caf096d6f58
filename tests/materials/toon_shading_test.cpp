#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/maps/stroke_map.h"
#include "materials/toon/mtl_shader.h"
#include "materials/toon/shade_records.h"
#include "materials/toon/shade_user.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "hostmaps.h"
#include "notify.h"
#include "primitives.h"
#include "render.h"
#include "toon_fixture.h"
#include "toon_samples.h"

namespace {

// A light from a fixed direction; with shadow set and the context's shadows on it is
// blocked.
struct TestLight : LightDesc {
  TestLight(const Point3& towardsLight, const Color& c) : dir(Normalize(towardsLight)), color(c) {}
  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& c, Point3& L, float& nl, float& d) override {
    ++calls;
    L = dir;
    nl = DotProd(n, dir);
    d = nl > 0 ? nl : 0;
    c = (blocked && sc.shadow) ? Color(0, 0, 0) : color;
    if (nl <= 0) return FALSE;
    return TRUE;
  }
  Point3 dir;
  Color color;
  bool blocked = false;
  int calls = 0;
};

// A sample facing the camera, with the lights the test gives it.
struct ToonContext : SweepContext {
  BOOL InMtlEditor() override { return mtlEdit; }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return node; }
  float Curve() override { return curve; }
  void ScreenUV(Point3& uv, Point3& duv) override {
    uv = screen;
    duv = Point3(0, 0, 0);
  }
  void Use(std::vector<LightDesc*> l) {
    lights = std::move(l);
    nLights = int(lights.size());
  }

  BOOL mtlEdit = FALSE;
  TimeValue time = 0;
  int node = -1;
  float curve = 0.0f;
  Point3 screen{0.5f, 0.5f, 0.0f};
};

// A basic material that records what it saw and answers a flat colour.
struct ProbeMtl : Mtl {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x7001); }
  void Shade(ShadeContext& sc) override {
    ++shaded;
    sawAmbient = sc.ambientLight;
    sawLight = sc.Light(0);
    sawColor = Color(-1, -1, -1);
    if (LightDesc* l = sc.Light(0)) {
      Point3 n = sc.Normal(), L;
      float nl, d;
      l->Illuminate(sc, n, sawColor, L, nl, d);
    }
    sc.out.c = color;
    sc.out.t = Color(0, 0, 0);
  }
  Color color{0.5f, 0.5f, 0.5f};
  int shaded = 0;
  Color sawAmbient;
  LightDesc* sawLight = nullptr;
  Color sawColor;
};

// A channel that records the zone weights it is handed.
struct WeightProbe : Zvr3MtlShadeUser {
  float GetZoneColorWeight(int, int, int zone, int count, const float* weights, const int*) override {
    seen.assign(weights, weights + count);
    return weights[zone];
  }
  std::vector<float> seen;
};

struct ToonShadingTest : testing::Test {
  void SetUp() override {
    GetGradationDefaults().Clear();
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    holder.SetRef(mtl);
    basic = new ProbeMtl();
    mtl->SetSubMtl(0, basic);
    block = mtl->GetParamBlock(0);
    ctx.Use({&key});
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  void UpdateAll() {
    Interval v = FOREVER;
    mtl->Update(0, v);
  }
  void SetZones(std::initializer_list<std::tuple<float, float, Color>> zones) {
    std::vector<ReferenceTarget*> list;
    for (auto [lo, hi, c] : zones) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(c, 0);
      list.push_back(z);
    }
    mtl->SetZones(list);
    int i = 0;
    for (auto [lo, hi, c] : zones) {
      mtl->GetZone(i)->SetPosMin(lo);
      mtl->GetZone(i++)->SetPosMax(hi);
    }
  }
  // The zone pass alone at a shade value, through one channel.
  void PassAt(float value, Zvr3MtlShadeUser* user, Zvr3MtlIllumParams& ip, BOOL hasOutside = FALSE) {
    UpdateAll();
    ip.channel[0] = user;
    ip.shadeValue = value;
    ip.baseColor = Color(1, 1, 1);
    Zvr3ZoneIllumParams zp(mtl->GetZoneCount());
    mtl->ShadeZones(ctx, ip, zp, hasOutside);
  }

  ReferenceHolder holder;
  Zvr3Mtl* mtl = nullptr;
  ProbeMtl* basic = nullptr;
  IParamBlock2* block = nullptr;
  ToonContext ctx;
  TestLight key{Point3(0, 0, 1), Color(1, 1, 1)};
};

TEST_F(ToonShadingTest, NoBasicMaterialLeavesTheOutput) {
  mtl->SetSubMtl(0, nullptr);
  UpdateAll();
  ctx.out.c = Color(0.1f, 0.2f, 0.3f);
  mtl->Shade(ctx);
  EXPECT_EQ(ctx.out.c, Color(0.1f, 0.2f, 0.3f));
}

TEST_F(ToonShadingTest, ShadowSamplesAndToonSubMaterialsDelegate) {
  UpdateAll();
  ctx.mode = SHADE_MODE_SHADOW;
  mtl->Shade(ctx);
  EXPECT_EQ(basic->shaded, 1);
  EXPECT_EQ(ctx.out.c, basic->color);

  // A multi-material whose face material is itself a toon material hands the sample over.
  ctx.mode = SHADE_MODE_NORMAL;
  auto* inner = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  auto* innerBasic = new ProbeMtl();
  inner->SetSubMtl(0, innerBasic);
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(1, inner);
  mtl->SetSubMtl(0, multi);
  UpdateAll();
  Interval v = FOREVER;
  inner->Update(0, v);
  ctx.mtlNum = 1;
  mtl->Shade(ctx);
  EXPECT_EQ(innerBasic->shaded, 1);
  // In the material editor the face index wraps around the sub-material count.
  ctx.mtlNum = 3;
  ctx.mtlEdit = TRUE;
  mtl->Shade(ctx);
  EXPECT_EQ(innerBasic->shaded, 2);
}

TEST_F(ToonShadingTest, ShadeFactorDimsTheBasicMaterialsLights) {
  ctx.ambientLight = Color(0.2f, 0.2f, 0.2f);
  block->SetValue(kMtlShade, 0, 100.0f);
  UpdateAll();
  mtl->Shade(ctx);
  EXPECT_EQ(basic->sawLight, &key) << "at 100 the caller's context itself";
  EXPECT_EQ(basic->sawColor, Color(1, 1, 1));

  block->SetValue(kMtlShade, 0, 0.0f);
  UpdateAll();
  mtl->Shade(ctx);
  EXPECT_NE(basic->sawLight, &key);
  EXPECT_EQ(basic->sawColor, Color(0, 0, 0));
  EXPECT_EQ(basic->sawAmbient, Color(1, 1, 1));

  block->SetValue(kMtlShade, 0, 50.0f);
  UpdateAll();
  mtl->Shade(ctx);
  EXPECT_EQ(basic->sawColor, Color(0.5f, 0.5f, 0.5f));
  EXPECT_NEAR(basic->sawAmbient.r, 0.6f, 1e-6);
}

TEST_F(ToonShadingTest, WrapperSizeAndBorrowedLights) {
  std::vector<TestLight> many(129, TestLight(Point3(0, 0, 1), Color(1, 1, 1)));
  std::vector<LightDesc*> all;
  for (TestLight& l : many) all.push_back(&l);
  ctx.Use(std::vector<LightDesc*>(all.begin(), all.begin() + 3));
  {
    Zvr3MtlSC sc(ctx, 0.5f);
    EXPECT_FALSE(sc.LightsOnHeap());
    EXPECT_EQ(sc.Light(3), nullptr);
    sc.Light(0)->DeleteThis();  // must not reach the scene light
    Color c;
    Point3 n(0, 0, 1), L;
    float nl, d;
    EXPECT_FALSE(sc.Light(0)->Illuminate(sc, n, c, L, nl, d));
  }
  ctx.Use(all);
  Zvr3MtlSC big(ctx, 0.5f);
  EXPECT_TRUE(big.LightsOnHeap());
  ASSERT_NE(big.Light(128), nullptr);
  Zvr3MtlIllumParams channels(65);
  EXPECT_TRUE(channels.color.OnHeap());
  Zvr3MtlIllumParams few(64);
  EXPECT_FALSE(few.color.OnHeap());
  Zvr3ZoneIllumParams zones(201);
  EXPECT_TRUE(zones.weight.OnHeap());
}

// The wrapper keeps each light's undimmed answer with the normal and shadow switch it was
// asked under, and hands it back only for exactly those (a zero of the other sign is
// another normal).
TEST_F(ToonShadingTest, WrapperKeepsTheLightsUndimmedAnswers) {
  TestLight other(Point3(1, 0, 1), Color(1, 1, 1));
  key.color = Color(0.8f, 0.6f, 0.4f);
  ctx.Use({&key, &other});
  Zvr3MtlSC sc(ctx, 0.5f);
  const Point3 asked(0.0f, 0.6f, 0.8f);
  EXPECT_EQ(sc.Find(0, &key, asked, FALSE), nullptr) << "nothing asked yet";
  Point3 n = asked, L;
  Color c;
  float nl = 0, d = 0;
  ASSERT_TRUE(sc.Light(0)->Illuminate(sc, n, c, L, nl, d));
  EXPECT_EQ(c, Color(0.4f, 0.3f, 0.2f)) << "the basic material sees it dimmed";
  const LightAnswer* a = sc.Find(0, &key, asked, FALSE);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->lit);
  EXPECT_EQ(a->color, Color(0.8f, 0.6f, 0.4f));
  EXPECT_EQ(a->dir, key.dir);
  EXPECT_EQ(a->dot_nl, nl);
  EXPECT_EQ(a->diffuseCoef, d);
  struct Miss {
    const char* why;
    int n;
    const LightDesc* light;
    Point3 normal;
    BOOL shadow;
  } misses[] = {
      {"another normal", 0, &key, Point3(0.0f, 0.8f, 0.6f), FALSE},
      {"a zero of the other sign", 0, &key, Point3(-0.0f, 0.6f, 0.8f), FALSE},
      {"the shadow switch turned", 0, &key, asked, TRUE},
      {"another light in the slot", 0, &other, asked, FALSE},
      {"a light not asked", 1, &other, asked, FALSE},
      {"outside the lights", 2, &key, asked, FALSE},
  };
  for (const Miss& m : misses) EXPECT_EQ(sc.Find(m.n, m.light, m.normal, m.shadow), nullptr) << m.why;
}

// The toon's light pass takes a light's answer to the basic material instead of asking
// again, where the basic material was shaded through the wrapper at the same normal.
TEST_F(ToonShadingTest, LightPassAsksEachLightOncePerSample) {
  TestLight other(Point3(1, 0, 1), Color(1, 1, 1));
  ctx.Use({&key, &other});
  struct Case {
    float shade, hiLevel;
    int keyCalls, otherCalls;  // the probe asks only the first light
  } cases[] = {
      {50.0f, 0, 1, 1},
      {50.0f, 80, 1, 1},
      {100.0f, 80, 2, 1},  // no wrapper: nothing kept
  };
  for (const Case& c : cases) {
    block->SetValue(kMtlShade, 0, c.shade);
    block->SetValue(kMtlHiLevel, 0, c.hiLevel);
    UpdateAll();
    key.calls = other.calls = 0;
    mtl->Shade(ctx);
    EXPECT_EQ(key.calls, c.keyCalls) << "shade " << c.shade << ", highlight " << c.hiLevel;
    EXPECT_EQ(other.calls, c.otherCalls) << "shade " << c.shade << ", highlight " << c.hiLevel;
  }
}

// The highlight is laid over the zones by its blend mode: each mode's sweep pinned bit for
// bit, and no two alike.
TEST_F(ToonShadingTest, HighlightBlendModesPinned) {
  const struct {
    int mode;
    uint64_t print;
  } cases[] = {
      {0, 0x81157ea3c00e468aull},   // normal
      {1, 0x80015c80f7f4dc0bull},   // add
      {3, 0xff6a76dd74fd1b9bull},   // multiply
      {10, 0x36f121a2c52dc4daull},  // difference
  };
  block->SetValue(kMtlHiLevel, 0, 80);
  block->SetValue(kMtlHiColor, 0, Color(0.9f, 0.4f, 0.1f));
  std::vector<uint64_t> seen;
  for (const auto& c : cases) {
    block->SetValue(kMtlHiBlend, 0, c.mode);
    const uint64_t print = SweepFingerprint(mtl, ctx, 1);
    EXPECT_EQ(print, c.print) << "mode " << c.mode << ": 0x" << std::hex << print;
    for (uint64_t other : seen) EXPECT_NE(print, other) << "mode " << c.mode;
    seen.push_back(print);
  }
}

TEST_F(ToonShadingTest, RandomFrameIndex) {
  UpdateAll();
  ctx.time = 10 * 160;  // frame 10 at 30 frames per second
  EXPECT_EQ(mtl->FrameIndex(ctx), 0) << "without automatic randomness";
  block->SetValue(kMtlRndAuto, 0, 1);
  block->SetValue(kMtlRndInterval, 0, 3);
  UpdateAll();
  EXPECT_EQ(mtl->FrameIndex(ctx), 3);
  ctx.mtlEdit = TRUE;
  EXPECT_EQ(mtl->FrameIndex(ctx), 0) << "never in the material editor";
}

// The random frame index counts frames to the nearest whole one (30 a second, 160 ticks
// each) in steps of the interval.
TEST_F(ToonShadingTest, RandomFrameIndexRoundsToTheNearestFrame) {
  block->SetValue(kMtlRndAuto, 0, 1);
  const struct {
    TimeValue time;
    int interval, index;
  } cases[] = {
      {1520, 1, 10},  // frame 9.5
      {1504, 1, 9},   // frame 9.4
      {1840, 4, 3},   // frame 11.5: 12 / 4
      {1600, 4, 2},   // frame 10: 10.5 / 4
      {0, 3, 0},
  };
  for (const auto& c : cases) {
    block->SetValue(kMtlRndInterval, 0, c.interval);
    UpdateAll();
    ctx.time = c.time;
    EXPECT_EQ(mtl->FrameIndex(ctx), c.index) << c.time << " ticks, interval " << c.interval;
  }
}

// With move detection a still object keeps the random frame it had when it stopped: the
// frames it has stood still are taken off. The box stands still over frames 10 to 13 but
// moves at 12, which keeps its count there, so its strokes move on once.
TEST_F(ToonShadingTest, AStillObjectKeepsItsRandomFrame) {
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  RenderInstance box;
  box.mesh = &mesh;
  box.index = 0;
  box.radsq = 3.0f;
  RenderGlobalContext gc;
  gc.SetRenderInstances(&box, 1);
  block->SetValue(kMtlRndAuto, 0, 1);
  block->SetValue(kMtlRndInterval, 0, 1);
  const struct {
    int frame;
    bool moves;
    int detected, plain;
  } frames[] = {{10, false, 10, 10}, {11, false, 10, 11}, {12, true, 11, 12}, {13, false, 11, 13}};
  BroadcastNotification(NOTIFY_PRE_RENDER);
  for (const auto& f : frames) {
    if (f.moves) box.objToWorld = Matrix3::Translation({0, 0, 0.5f});
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
    ctx.time = f.frame * 160;
    ctx.node = 0;
    block->SetValue(kMtlRndMoveDetect, 0, 1);
    UpdateAll();
    EXPECT_EQ(mtl->FrameIndex(ctx), f.detected) << "frame " << f.frame;
    ctx.node = -1;
    EXPECT_EQ(mtl->FrameIndex(ctx), f.plain) << "frame " << f.frame << ", no node";
    ctx.node = 0;
    block->SetValue(kMtlRndMoveDetect, 0, 0);
    UpdateAll();
    EXPECT_EQ(mtl->FrameIndex(ctx), f.plain) << "frame " << f.frame << ", detection off";
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
}

TEST_F(ToonShadingTest, ZoneWeightsAreEasedTwice) {
  SetZones({{0, 40, Color(0, 0, 0)}, {60, 100, Color(1, 1, 1)}});
  static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, 0);
  WeightProbe probe;
  Zvr3MtlIllumParams ip(1);
  PassAt(0.55f, &probe, ip);
  ASSERT_EQ(probe.seen.size(), 2u);
  EXPECT_NEAR(probe.seen[0], 0.1240f, 1e-4);
  EXPECT_NEAR(probe.seen[1], 0.8760f, 1e-4);
  EXPECT_NEAR(ip.color[0].r, 0.8760f, 1e-4) << "white zone colour over a white base, by weight";
  EXPECT_NEAR(ip.coverage[0], 1.0f, 1e-5);
  EXPECT_NEAR(ip.alpha[0], 1.0f, 1e-5);
  Zvr3MtlIllumParams half(1);
  PassAt(0.5f, &probe, half);
  EXPECT_NEAR(probe.seen[0], 0.5f, 1e-6);
}

// A zone that weighs a sample alone, fully or on its ramp, takes it whole: normalised its
// weight is w / w, and the eased weight over the eased sum is g / g, exactly 1.
TEST_F(ToonShadingTest, ZoneWeighingAloneTakesTheSampleWhole) {
  struct Case {
    float value;
    int antialias;
    bool oneZone;  // else two zones: 0 to 10 and 40 to 100
    int zone;
  } cases[] = {
      {0.05f, 0, false, 0},  // inside the first zone
      {0.9f, 0, false, 1},
      {0.05f, 1, false, 0},  // antialiased, away from the edges
      {0.1f, 0, true, 0},    // halfway up the ramp of a zone from 20 to 60
  };
  for (const Case& c : cases) {
    if (c.oneZone)
      SetZones({{20, 60, Color(1, 1, 1)}});
    else
      SetZones({{0, 10, Color(0, 0, 0)}, {40, 100, Color(1, 1, 1)}});
    static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, c.antialias);
    WeightProbe probe;
    Zvr3MtlIllumParams ip(1);
    PassAt(c.value, &probe, ip);
    ASSERT_EQ(probe.seen.size(), c.oneZone ? 1u : 2u) << c.value;
    EXPECT_EQ(probe.seen[c.zone], 1.0f) << c.value;
    if (!c.oneZone) {
      EXPECT_EQ(probe.seen[1 - c.zone], 0.0f) << c.value;
    }
  }
}

// The material's own channel through zones with ramps between them, at shade values on
// the ramps, inside a zone and beyond any number (no zone weighs those): the sums pinned
// bit for bit, as the pass skips the zones that add nothing to that channel.
TEST_F(ToonShadingTest, OwnChannelZoneSumsPinnedAtOddShadeValues) {
  SetZones({{0, 30, Color(0.2f, 0.1f, 0.0f)}, {50, 70, Color(0.5f, 0.6f, 0.7f)}, {85, 100, Color(1, 0.9f, 0.8f)}});
  struct Case {
    float value;
    int antialias;
    uint64_t print;
  } cases[] = {
      {0.4f, 0, 0x92421de9a47e4c74ull},      {0.4f, 1, 0x92421de9a47e4c74ull},
      {0.6f, 1, 0x5d62f2585395a88bull},      {0.8f, 0, 0x2c5d09a9f9cf8341ull},
      {NAN, 0, 0xf987af2e35fa45f3ull},       {NAN, 1, 0xf987af2e35fa45f3ull},
      {INFINITY, 1, 0xf987af2e35fa45f3ull},  {-INFINITY, 0, 0xf987af2e35fa45f3ull},
  };
  for (const Case& c : cases) {
    static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, c.antialias);
    Zvr3MtlIllumParams ip(1);
    PassAt(c.value, static_cast<Zvr3MtlShadeUser*>(mtl), ip);
    Fingerprint f;
    f.Add(ip.color[0]);
    f.Add(ip.coverage[0]);
    f.Add(ip.alpha[0]);
    EXPECT_EQ(f.h, c.print) << c.value << (c.antialias ? " antialiased" : "") << ": 0x" << std::hex << f.h;
  }
}

// Zone anti-aliasing averages the zone weights over the shade value ± the amount x 0.0075 x
// the light sum: between a black zone up to 50 and a white one from 50, at 0.55 a window of
// 0.15 weighs black 0.10 and white 0.20, eased twice to 0.225380 and 0.774620.
TEST_F(ToonShadingTest, ZoneAntiAliasingWidensWithTheLightSum) {
  SetZones({{0, 50, Color(0, 0, 0)}, {50, 100, Color(1, 1, 1)}});
  IParamBlock2* ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0);
  struct Case {
    bool on;
    float amount, lightSum, value, white;
  } cases[] = {
      {false, 40, 0.5f, 0.55f, 1.0f},
      {true, 40, 0.5f, 0.55f, 0.774620f},
      {true, 20, 1.0f, 0.55f, 0.774620f},
      {true, 40, 1.0f, 0.55f, 0.645328f},  // a window of 0.3: 0.25 and 0.35
      {true, 40, 0.5f, 0.45f, 0.225380f},
      {true, 40, 0.0f, 0.55f, 1.0f},  // no light sum: a sliver of a window
      {true, 0, 1.0f, 0.55f, 1.0f},
  };
  Zvr3MtlShadeUser plain;
  for (const Case& c : cases) {
    ex->SetValue(kExZoneAntiEnable, 0, c.on ? 1 : 0);
    ex->SetValue(kExZoneAnti, 0, c.amount);
    Zvr3MtlIllumParams ip(1);
    ip.shadeWidth = c.lightSum;
    PassAt(c.value, &plain, ip);
    EXPECT_NEAR(ip.color[0].r, c.white, 1e-5f) << c.amount << (c.on ? " on" : " off") << ", light sum " << c.lightSum
                                               << " at " << c.value;
  }
}

TEST_F(ToonShadingTest, DisabledZoneAddsTheBaseColourAndFullCoverage) {
  SetZones({{0, 100, Color(1, 0, 0)}});
  mtl->GetZone(0)->GetParamBlock(0)->SetValue(kZoneEnable, 0, 0);
  Zvr3MtlIllumParams ip(1);
  Zvr3MtlShadeUser plain;
  PassAt(0.3f, &plain, ip);
  EXPECT_EQ(ip.color[0], Color(1, 1, 1));
  EXPECT_EQ(ip.coverage[0], 1.0f);
}

TEST_F(ToonShadingTest, LightColourOnlyOnFlaggedZones) {
  SetZones({{0, 50, Color(0.5f, 0.5f, 0.5f)}, {50, 100, Color(0.5f, 0.5f, 0.5f)}});
  mtl->GetZone(1)->SetZoneID(2);
  auto* ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1));
  ex->GetParamBlock(0)->SetValue(kExLightcolEnable, 0, 1);
  ex->GetParamBlock(0)->SetValue(kExLightcolZoneID, 0, 0, 1);  // zone ID 2 off
  Zvr3MtlShadeUser plain;
  for (auto [value, expected] : {std::pair{0.2f, 0.7f}, {0.8f, 0.5f}}) {
    Zvr3MtlIllumParams ip(1);
    ip.lightDeviation = Color(0.2f, -0.1f, 0);
    PassAt(value, &plain, ip);
    EXPECT_NEAR(ip.color[0].r, expected, 1e-5) << value;
  }
}

TEST_F(ToonShadingTest, OwnChannelGetsNoStrokesBesideAnOutsideChannel) {
  SetZones({{0, 100, Color(0.5f, 0.5f, 0.5f)}});
  struct FullMap : Texmap {
    AColor EvalColor(ShadeContext&) override { return AColor(1, 0, 0, 1); }
  };
  std::vector<ReferenceTarget*> strokes{new FullMap()};
  mtl->GetZone(0)->setStroke(strokes);
  Zvr3MtlIllumParams with(1);
  PassAt(0.5f, mtl, with, TRUE);
  EXPECT_EQ(with.color[0], Color(0.5f, 0.5f, 0.5f));
  Zvr3MtlIllumParams without(1);
  PassAt(0.5f, mtl, without, FALSE);
  EXPECT_EQ(without.color[0], Color(1, 0, 0)) << "an opaque stroke covers the zone";
}

// The light sum that widens the zones' anti-aliasing counts each light that lights the
// diffuse by the size of its colour, a negative one as much as a positive one, times the
// sample's curvature.
TEST_F(ToonShadingTest, LightSumCountsEachDiffuseLightBySize) {
  TestLight negative(Point3(0, 0, 1), Color(-0.5f, -0.5f, -0.5f));
  TestLight tinted(Point3(0, 0.6f, 0.8f), Color(0.2f, -0.8f, 0.3f));  // mean -0.1
  TestLight behind(Point3(0, 0, -1), Color(1, 1, 1));
  TestLight specularOnly(Point3(0, 0, 1), Color(1, 1, 1));
  specularOnly.affectDiffuse = FALSE;
  ctx.curve = -0.5f;
  const struct {
    const char* what;
    std::vector<LightDesc*> lights;
    float width;
  } cases[] = {
      {"one white light", {&key}, 0.5f},
      {"white and negative grey", {&key, &negative}, 0.75f},
      {"negative grey alone", {&negative}, 0.25f},
      {"a tinted light of negative mean", {&tinted}, 0.05f},
      {"lights behind or for no diffuse add nothing", {&key, &behind, &specularOnly}, 0.5f},
      {"no light", {}, 0.0f},
  };
  UpdateAll();
  for (const auto& c : cases) {
    ctx.Use(c.lights);
    float value = 0, width = -1, highlight = 0, shadow = 0;
    Color deviation;
    mtl->EvalHighlight(ctx, ctx.Normal(), value, width, highlight, shadow, deviation, nullptr);
    EXPECT_NEAR(width, c.width, 1e-6f) << c.what;
  }
}

// A zone whose ends are turned round (start above end) weighs negatively where the
// anti-aliasing window overlaps it; beside one positive zone the weights are still
// normalised and eased as two: zones 10..90 and 100..60 at 0.8, window 0.3, weigh 0.45 and
// -0.15; over their sum 1.5 and -0.5, eased twice 0.5 and -0.000166, the positive one over
// the eased sum 0.499834.
TEST_F(ToonShadingTest, ANegativeZoneWeightStillNormalisesTheOther) {
  SetZones({{10, 90, Color(0, 0, 0)}, {100, 60, Color(1, 1, 1)}});
  WeightProbe probe;
  Zvr3MtlIllumParams ip(1);
  ip.shadeWidth = 0.4f;  // times the default anti-aliasing 100 x 0.0075
  PassAt(0.8f, &probe, ip);
  ASSERT_EQ(probe.seen.size(), 2u);
  EXPECT_NEAR(probe.seen[0], 1.000332f, 2e-5);
  EXPECT_NEAR(probe.seen[1], -0.000166f, 2e-6);
}

// The zone pass leaves no stroke value cached in the sample's context, whichever zone holds
// the strokes: the next sample through the same context draws its own. A disabled zone
// still carries its strokes; here it is the first, and the last has none.
TEST_F(ToonShadingTest, EachSampleDrawsItsOwnZoneStrokes) {
  SetZones({{0, 50, Color(0.5f, 0.5f, 0.5f)}, {50, 100, Color(0.5f, 0.5f, 0.5f)}});
  Zvr3Zone* z = mtl->GetZone(0);
  z->GetParamBlock(0)->SetValue(kZoneEnable, 0, 0);
  auto* dots = new Zvr3Stroke();
  std::vector<ReferenceTarget*> strokes{dots};
  z->setStroke(strokes);
  // The default black dots lie on a grid of 20 stroke units, 480 to the height: one dot's
  // centre, then a point between dots.
  const Point3 onDot(0.5f + 10 / 480.0f, 0.5f - 10 / 480.0f, 0), between(0.5f, 0.5f, 0);
  const struct {
    Point3 at;
    float r;
  } samples[] = {{onDot, 0.0f}, {between, 1.0f}, {onDot, 0.0f}, {between, 1.0f}};
  for (const auto& s : samples) {
    ctx.screen = s.at;
    Zvr3MtlIllumParams ip(1);
    PassAt(0.2f, mtl, ip);
    EXPECT_NEAR(ip.color[0].r, s.r, 1e-6f) << s.at.x;
    AColor left;
    EXPECT_FALSE(ctx.GetCache(dots, left)) << s.at.x;
  }
}

// The material's stroke scale reaches its zones' strokes: at 200 the default dots' grid of
// 20 stroke units grows to 40, so the corner between dots at (20, 20) falls on the centre
// of a dot, and at 50 the dot's centre at (10, 10) on a corner.
TEST_F(ToonShadingTest, StrokeScaleSizesTheZoneStrokes) {
  SetZones({{0, 100, Color(0.5f, 0.5f, 0.5f)}});
  Zvr3Zone* z = mtl->GetZone(0);
  z->GetParamBlock(0)->SetValue(kZoneEnable, 0, 0);
  std::vector<ReferenceTarget*> strokes{new Zvr3Stroke()};
  z->setStroke(strokes);
  const struct {
    float scale, X, Y, r;
  } cases[] = {
      {100, 10, 10, 0.0f}, {100, 20, 20, 1.0f}, {200, 20, 20, 0.0f}, {200, 10, 10, 1.0f}, {50, 10, 10, 1.0f},
      {50, 5, 5, 0.0f},
  };
  for (const auto& c : cases) {
    block->SetValue(kMtlStrokeScale, 0, c.scale);
    ctx.screen = Point3(0.5f + c.X / 480.0f, 0.5f - c.Y / 480.0f, 0);
    Zvr3MtlIllumParams ip(1);
    PassAt(0.5f, mtl, ip);
    EXPECT_NEAR(ip.color[0].r, c.r, 1e-6f) << "scale " << c.scale << " at " << c.X << ", " << c.Y;
  }
}

TEST_F(ToonShadingTest, StrokesCompositeOverTransparentBlack) {
  SetZones({{0, 100, Color(0.5f, 0.5f, 0.5f)}});
  Zvr3Zone* z = mtl->GetZone(0);
  AColor out;
  UpdateAll();
  z->ShadeStrokes(out, Color(0.2f, 0.2f, 0.2f), 1.0f, 0, 1.0f, ctx);
  EXPECT_EQ(out, AColor(0, 0, 0, 0)) << "no strokes";
  struct HalfMap : Texmap {
    AColor EvalColor(ShadeContext&) override { return AColor(0.5f, 0.25f, 0, 0.5f); }  // premultiplied
  };
  std::vector<ReferenceTarget*> strokes{new HalfMap()};
  z->setStroke(strokes);
  UpdateAll();
  const Color base(0.2f, 0.2f, 0.2f);
  z->ShadeStrokes(out, base, 1.0f, 0, 1.0f, ctx);
  EXPECT_NEAR(out.r, 0.5f, 1e-6);
  EXPECT_NEAR(out.g, 0.25f, 1e-6);
  EXPECT_NEAR(out.a, 0.5f, 1e-6);
  z->SetStrokeEnable(0, 0, 0);
  UpdateAll();
  z->ShadeStrokes(out, base, 1.0f, 0, 1.0f, ctx);
  EXPECT_EQ(out, AColor(0, 0, 0, 0));
}

// Zone strokes add their coverage to what the zone covers, never past it: a half transparent
// base covers 0.5; a stroke (1, 0.5, 0) of coverage 0.5, drawn at the base's opacity, covers
// 0.25 and adds that share of the rest, 1 - 0.5 x 0.75 = 0.625. Its colour lies over the
// zone's grey thinned to 0.25: 0.25 x 0.75 + (0.25, 0.125, 0).
TEST_F(ToonShadingTest, StrokesOverAHalfTransparentBaseAddTheirShareOfTheRest) {
  SetZones({{0, 100, Color(0.5f, 0.5f, 0.5f)}});
  struct HalfMap : Texmap {
    AColor EvalColor(ShadeContext&) override { return AColor(0.5f, 0.25f, 0, 0.5f); }  // premultiplied
  };
  std::vector<ReferenceTarget*> strokes{new HalfMap()};
  mtl->GetZone(0)->setStroke(strokes);
  Zvr3MtlIllumParams ip(1);
  ip.opacity = 0.5f;
  ip.baseTransp = Color(0.5f, 0.5f, 0.5f);
  PassAt(0.5f, mtl, ip);
  EXPECT_NEAR(ip.coverage[0], 0.625f, 1e-6f);
  EXPECT_NEAR(ip.color[0].r, 0.4375f, 1e-6f);
  EXPECT_NEAR(ip.color[0].g, 0.3125f, 1e-6f);
  EXPECT_NEAR(ip.color[0].b, 0.1875f, 1e-6f);
}

TEST_F(ToonShadingTest, HardHighlightWithFullSharpness) {
  SetZones({{0, 100, Color(0, 0, 0)}});
  block->SetValue(kMtlHiLevel, 0, 100);
  block->SetValue(kMtlHiGross, 0, 50);
  block->SetValue(kMtlHiSharp, 0, 100);
  block->SetValue(kMtlHiColor, 0, Color(1, 1, 1));
  auto* ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1));
  ex->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, 0);
  UpdateAll();
  // Facing the light head on the lobe is at its peak: above half the ceiling, full white.
  mtl->Shade(ctx);
  EXPECT_EQ(ctx.out.c, Color(1, 1, 1));
  // Lit from aside the lobe falls below half: no highlight, the black zone shows.
  key.dir = Normalize(Point3(0.9f, 0, 0.45f));
  mtl->Shade(ctx);
  EXPECT_EQ(ctx.out.c, Color(0, 0, 0));
}

TEST_F(ToonShadingTest, LitRatio) {
  EXPECT_EQ(EvalLitRatio(ctx), 1.0f) << "an unshadowed light";
  ctx.shadow = TRUE;
  key.blocked = true;
  EXPECT_EQ(EvalLitRatio(ctx), 0.0f) << "a fully shadowed light";
  ctx.Use({});
  EXPECT_EQ(EvalLitRatio(ctx), 1.0f) << "no light";
}

TEST_F(ToonShadingTest, LobeWidthsAndOrientation) {
  float ax, ay;
  Zvr3MtlShader::LobeRoughness(1.0f, 0.0f, ax, ay);
  EXPECT_FLOAT_EQ(ax, 0.015f);
  EXPECT_FLOAT_EQ(ay, 0.015f);
  Zvr3MtlShader::LobeRoughness(0.3f, 1.0f, ax, ay);
  EXPECT_FLOAT_EQ(ay, 0.015f);
  EXPECT_GT(ax, 0.3f);
  // hiOrient 90 reaches the lobe as a quarter turn of the tangent about the normal.
  const Point3 n(0, 0, 1), t(1, 0, 0);
  const float orient = 0.9f * 0.5555556f;  // the cached 90 × 0.01, as the illumination record has it
  const Point3 r = RotateAboutAxis(t, n, orient * 180.0f * 0.0055555557f * 3.1415925f);
  EXPECT_NEAR(r.x, 0.0f, 1e-3);
  EXPECT_NEAR(std::fabs(r.y), 1.0f, 1e-3);
  // A light grazing from behind never yields a NaN.
  Zvr3MtlShader* shader = mtl->GetShader();
  Point3 L = Normalize(Point3(0.2f, 0, 1));
  const float negative = -0.5f;
  EXPECT_TRUE(std::isfinite(shader->EvalAnisoHighlight(0.5f, 0.0f, 0.0f, n, Point3(0, 0, -1), L, t, &negative)));
}

TEST_F(ToonShadingTest, OutsideElementsReceiveTheFixedChannel) {
  SetZones({{0, 100, Color(0.25f, 0.5f, 0.75f)}});
  struct OutsideElement : IRenderElement {
    Class_ID ClassID() override { return OUTSIDE_MTL_ELEM_CLASS_ID; }
  };
  struct Elements : IRenderElementMgr {
    int NumRenderElements() override { return int(list.size()); }
    IRenderElement* GetRenderElement(int i) override { return i >= 0 && i < int(list.size()) ? list[i] : nullptr; }
    int AddRenderElement(IRenderElement* e) override {
      list.push_back(e);
      return int(list.size()) - 1;
    }
    bool RemoveRenderElement(IRenderElement*) override { return false; }
    BOOL GetElementsActive() override { return TRUE; }
    void SetElementsActive(BOOL) override {}
    std::vector<IRenderElement*> list;
  } mgr;
  auto* first = new OutsideElement();
  auto* second = new OutsideElement();
  ReferenceHolder keep;
  keep.SetRefs({first, second});
  mgr.AddRenderElement(first);
  mgr.AddRenderElement(second);
  first->SetShadeOutputIndex(0);
  second->SetShadeOutputIndex(1);
  RenderGlobalContext gc;
  gc.SetRenderElementMgr(&mgr);
  ctx.globContext = &gc;
  ctx.out.nElements = 2;
  ctx.out.elementVals[0] = ctx.out.elementVals[1] = AColor(9, 9, 9, 9);
  UpdateAll();
  EXPECT_EQ(mtl->CountChannels(ctx), 3) << "the one fixed channel stands once per active element";
  mtl->Shade(ctx);
  // Colour only: without strokes its alpha, and so its premultiplied colour, stays 0.
  EXPECT_EQ(ctx.out.elementVals[0], AColor(0, 0, 0, 0));
  EXPECT_EQ(ctx.out.elementVals[1], AColor(0, 0, 0, 0));
  EXPECT_EQ(ctx.out.c, Color(0.25f, 0.5f, 0.75f)) << "the material's own channel is unchanged";
  second->SetActive(false);
  EXPECT_EQ(mtl->CountChannels(ctx), 2);
  ctx.globContext = nullptr;
}

TEST_F(ToonShadingTest, ReshadingKeepsTheTangentAsOnePointEntry) {
  // A fragment that already holds an entry of a shader before this one.
  struct Fragment : ReshadeFragment {
    int NumChannels() const override { return int(points.size()); }
    int AddPointChannel(const Point3& p) override {
      points.push_back(p);
      return int(points.size()) - 1;
    }
    Point3 GetPointChannel(int i) const override {
      return i >= 0 && i < int(points.size()) ? points[i] : Point3(0, 0, 0);
    }
    std::vector<Point3> points{Point3(7, 7, 7)};
  } fragment;
  Shader* shader = mtl->GetShader();
  IReshading* reshading = dynamic_cast<IReshading*>(shader);
  ASSERT_NE(reshading, nullptr);
  EXPECT_EQ(reshading->GetReshadeRequirements(), kReshadeNeedsPreShade);

  ctx.normal = Normalize(Point3(0, 1, 1));
  reshading->PreShade(ctx, fragment);
  ASSERT_EQ(fragment.NumChannels(), 2) << "exactly one entry, after the earlier one";
  EXPECT_EQ(fragment.GetPointChannel(0), Point3(7, 7, 7));
  const Point3 kept = fragment.GetPointChannel(1);
  const Point3 tangent = GetSurfaceTangent(ctx);
  EXPECT_NEAR(kept.x, tangent.x, 1e-6);
  EXPECT_NEAR(kept.y, tangent.y, 1e-6);
  EXPECT_NEAR(kept.z, tangent.z, 1e-6);
  EXPECT_NEAR(DotProd(kept, ctx.normal), 0.0f, 1e-5) << "the tangent lies in the surface";
  EXPECT_NEAR(kept.Length(), 1.0f, 1e-5);

  int channel = 1;
  reshading->PostShade(ctx, fragment, channel);
  EXPECT_EQ(channel, 2) << "post-shading steps past the one entry";
  EXPECT_EQ(fragment.NumChannels(), 2) << "and adds nothing";
}

// The last stroke of a zone lies lowest, the first on top: a red stroke of half coverage
// first over a whole blue one leaves them half and half; the other way round the blue
// would hide the red.
TEST_F(ToonShadingTest, AZonesFirstStrokeLiesOnTop) {
  SetZones({{0, 100, Color(0.5f, 0.5f, 0.5f)}});
  struct FlatMap : Texmap {
    explicit FlatMap(AColor c) : c(c) {}
    AColor EvalColor(ShadeContext&) override { return c; }  // premultiplied
    AColor c;
  };
  std::vector<ReferenceTarget*> strokes{new FlatMap(AColor(0.5f, 0, 0, 0.5f)), new FlatMap(AColor(0, 0, 1, 1))};
  Zvr3Zone* z = mtl->GetZone(0);
  z->setStroke(strokes);
  UpdateAll();
  AColor out;
  z->ShadeStrokes(out, Color(0.2f, 0.2f, 0.2f), 1.0f, 0, 1.0f, ctx);
  EXPECT_NEAR(out.r, 0.5f, 1e-6f);
  EXPECT_NEAR(out.g, 0.0f, 1e-6f);
  EXPECT_NEAR(out.b, 0.5f, 1e-6f);
  EXPECT_NEAR(out.a, 1.0f, 1e-6f);
}

// A zone map lies over the zone's colour by its coverage: a red map covering half, at 80
// percent opacity, covers 0.4 of a blue zone, so (0.4, 0, 0) + 0.6 x (0, 0, 1).
TEST_F(ToonShadingTest, ZoneMapLiesOverTheZoneColourByItsCoverage) {
  SetZones({{0, 100, Color(0, 0, 1)}});
  struct HalfRed : Texmap {
    AColor EvalColor(ShadeContext&) override { return AColor(0.5f, 0, 0, 0.5f); }  // premultiplied
  };
  Zvr3Zone* z = mtl->GetZone(0);
  z->SetZoneSubTexmap(0, new HalfRed());
  z->GetParamBlock(0)->SetValue(kZoneMapOpacity, 0, 80.0f);
  Zvr3MtlIllumParams ip(1);
  Zvr3MtlShadeUser plain;
  PassAt(0.5f, &plain, ip);
  EXPECT_NEAR(ip.color[0].r, 0.4f, 1e-6f);
  EXPECT_NEAR(ip.color[0].g, 0.0f, 1e-6f);
  EXPECT_NEAR(ip.color[0].b, 0.6f, 1e-6f);
  EXPECT_EQ(ip.coverage[0], 1.0f);
}

// At shade 0 a zone blends over what the basic material shows under a white ambient light
// alone: a standard material's ambient, locked to its diffuse colour and map unless it has
// an ambient colour of its own. One white zone over a blue basic material, and over a map.
TEST_F(ToonShadingTest, ZonesBlendOverTheStandardBasicMaterialsColourAndMap) {
  const Color blue(0.2f, 0.4f, 1.0f), mapped(0.9f, 0.3f, 0.1f);
  // A checker of one colour over the diffuse colour, the ambient's lock to it as given.
  auto map = [&](bool locked) {
    return [&mapped, locked](StdMtl& m) {
      auto* checker = new Checker();
      checker->SetColor(0, mapped);
      checker->SetColor(1, mapped);
      m.SetSubTexmap(0, checker);
      m.lockAmbientDiffuseMap = locked;
    };
  };
  const struct Case {
    const char* what;
    int blend;
    float alpha;
    std::function<void(StdMtl&)> set;
    Color expect;
  } cases[] = {
      {"multiply", BLENDMODE_MULTIPLY, 100, {}, blue},
      {"darken", BLENDMODE_DARKEN, 100, {}, blue},
      // 0.3 of the white zone over 0.7 of the basic colour
      {"normal at alpha 30", BLENDMODE_NORMAL, 30, {}, Color(0.44f, 0.58f, 1.0f)},
      {"multiply over a diffuse map", BLENDMODE_MULTIPLY, 100, map(true), mapped},
      {"multiply over a map the ambient is not locked to", BLENDMODE_MULTIPLY, 100, map(false), blue},
      {"multiply over an ambient colour of its own", BLENDMODE_MULTIPLY, 100,
       [](StdMtl& m) { m.SetOwnAmbient(Color(0.3f, 0.1f, 0.6f)); }, Color(0.3f, 0.1f, 0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* standard = new StdMtl();
    standard->diffuse = blue;
    if (c.set) c.set(*standard);
    mtl->SetSubMtl(0, standard);
    SetZones({{0, 100, Color(1, 1, 1)}});
    mtl->GetZone(0)->SetBlend(c.blend);
    mtl->GetZone(0)->GetParamBlock(0)->SetValue(kZoneAlpha, 0, c.alpha);
    block->SetValue(kMtlShade, 0, 0.0f);
    UpdateAll();
    ctx.ResetOutput(0);
    mtl->Shade(ctx);
    EXPECT_NEAR(ctx.out.c.r, c.expect.r, 1e-4f);
    EXPECT_NEAR(ctx.out.c.g, c.expect.g, 1e-4f);
    EXPECT_NEAR(ctx.out.c.b, c.expect.b, 1e-4f);
  }
}

}  // namespace
