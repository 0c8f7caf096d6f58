// The toon material's shading road, sample by sample, against hand-worked values: highlight
// shaping, the lobe's view factor and squash, transparency, shadow blend, bump and the
// highlight normal, reflection, gradient offset, light colour and the see-through step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "frame/blend_modes.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/mtl_shader.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"

namespace {

// A light from a fixed direction; blocked, it gives black while the context has shadows on.
struct RoadLight : LightDesc {
  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& c, Point3& L, float& nl, float& d) override {
    L = dir;
    nl = DotProd(n, dir);
    d = nl > 0 ? nl : 0;
    c = (blocked && sc.shadow) ? Color(0, 0, 0) : color;
    return nl > 0;
  }
  Point3 dir{0, 0, 1};
  Color color{1, 1, 1};
  bool blocked = false;
};

// A sample seen head on from the camera, with map channels, an environment and a background
// of the test's choosing.
struct RoadContext : ShadeContext {
  RoadContext() { doMaps = TRUE; }
  BOOL InMtlEditor() override { return mtlEdit; }
  TimeValue CurTime() override { return 0; }
  Point3 P() override { return Point3(0, 0, -100); }
  Point3 Normal() override { return normal; }
  void SetNormal(const Point3& n) override { normal = n; }
  Point3 V() override { return Point3(0, 0, -1); }
  Point3 UVW(int channel) override {
    auto it = channels.find(channel);
    return it == channels.end() ? Point3(0.5f, 0.5f, 0) : it->second;
  }
  LightDesc* Light(int n) override { return n >= 0 && n < int(lights.size()) ? lights[n] : nullptr; }
  AColor EvalEnvironMap(Texmap*, const Point3&) override { return environment; }
  void GetBGColor(Color& bg, Color& transp, BOOL) override {
    bg = background;
    transp = Color(0, 0, 0);
  }
  void Use(std::vector<LightDesc*> l) {
    lights = std::move(l);
    nLights = int(lights.size());
  }

  Point3 normal{0, 0, 1};
  std::map<int, Point3> channels;
  std::vector<LightDesc*> lights;
  AColor environment{0, 0, 0, 0};
  Color background{0, 0, 0};
  BOOL mtlEdit = FALSE;
};

// A basic material of one colour and transparency.
struct FlatMtl : Mtl {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x7002); }
  void Shade(ShadeContext& sc) override {
    sc.out.c = color;
    sc.out.t = transparency;
  }
  Color color{0.3f, 0.2f, 0.1f};
  Color transparency{0, 0, 0};
};

// A map of constant answers that records the normal it was evaluated at.
struct ProbeMap : Texmap {
  AColor EvalColor(ShadeContext& sc) override {
    sawNormal = sc.Normal();
    return color;
  }
  float EvalMono(ShadeContext& sc) override {
    sawNormal = sc.Normal();
    return mono;
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return perturb; }
  AColor color{0, 0, 0, 1};
  float mono = 0;
  Point3 perturb{0, 0, 0};
  Point3 sawNormal{0, 0, 0};
};

bool Same(const Color& a, const Color& b, float tol = 1e-4f) {
  return std::fabs(a.r - b.r) < tol && std::fabs(a.g - b.g) < tol && std::fabs(a.b - b.b) < tol;
}

bool Same(const Point3& a, const Point3& b, float tol = 1e-4f) { return (a - b).Length() < tol; }

std::string Text(const Color& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct ToonRoad : testing::Test {
  void SetUp() override {
    GetGradationDefaults().Clear();
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    holder.SetRef(mtl);
    basic = new FlatMtl();
    mtl->SetSubMtl(0, basic);
    block = mtl->GetParamBlock(0);
    ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0);
    ex->SetValue(kExZoneAntiEnable, 0, 0);
    ctx.Use({&key});
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // One zone over the whole gradient.
  void OneZone(const Color& c, float alpha = 100.0f) {
    Zvr3Zone* z = mtl->CreateZone();
    z->SetColor(c, 0);
    mtl->SetZones({z});
    mtl->GetZone(0)->SetPosMin(0);
    mtl->GetZone(0)->SetPosMax(100);
    mtl->GetZone(0)->GetParamBlock(0)->SetValue(kZoneAlpha, 0, alpha);
  }
  void TwoZones(const Color& low, const Color& high) {
    Zvr3Zone* a = mtl->CreateZone();
    Zvr3Zone* b = mtl->CreateZone();
    a->SetColor(low, 0);
    b->SetColor(high, 0);
    mtl->SetZones({a, b});
    mtl->GetZone(0)->SetPosMin(0);
    mtl->GetZone(0)->SetPosMax(50);
    mtl->GetZone(1)->SetPosMin(50);
    mtl->GetZone(1)->SetPosMax(100);
  }
  // A white highlight over a black zone: the output's red is the shaped highlight level.
  void HighlightScene(int level, int sharp, int gross = 50) {
    OneZone(Color(0, 0, 0));
    block->SetValue(kMtlHiColor, 0, Color(1, 1, 1));
    block->SetValue(kMtlHiLevel, 0, level);
    block->SetValue(kMtlHiSharp, 0, sharp);
    block->SetValue(kMtlHiGross, 0, gross);
  }
  Color Shade() {
    Interval v = FOREVER;
    mtl->Update(0, v);
    ctx.out.c = Color(9, 9, 9);
    ctx.out.t = Color(9, 9, 9);
    mtl->Shade(ctx);
    return ctx.out.c;
  }

  ReferenceHolder holder;
  Zvr3Mtl* mtl = nullptr;
  FlatMtl* basic = nullptr;
  IParamBlock2* block = nullptr;
  IParamBlock2* ex = nullptr;
  RoadContext ctx;
  RoadLight key;
};

TEST_F(ToonRoad, HighlightShaping) {
  // Head on, the lobe peaks at 1.3262912 x level x light: the raw highlight. Below the
  // ceiling 1 - (1 - L)^2 it is eased towards a step at half the ceiling, over a rim of
  // width (1 - S) x half the ceiling whose easing weight is 1 - (1 - S)^3.
  struct Case {
    int level, sharp;
    float light, expected;
  } cases[] = {
      {50, 100, 1.0f, 0.75f},       // raw 0.663, above half the ceiling 0.75: the ceiling
      {50, 100, 0.5f, 0.0f},        // raw 0.332, below half the ceiling: nothing
      {30, 50, 1.0f, 0.51f},        // raw 0.398, above the rim of ceiling 0.51
      {50, 50, 0.7f, 0.633039f},    // in the rim above its middle (w = 0.471)
      {50, 50, 0.6f, 0.455034f},    // w = 0.121
      {50, 50, 0.5f, 0.231267f},    // below the middle (w = -0.229)
      {150, 100, 0.4f, 1.0f},       // a level above 100 has the ceiling 1
  };
  for (const Case& c : cases) {
    HighlightScene(c.level, c.sharp);
    key.color = Color(c.light, c.light, c.light);
    const Color out = Shade();
    EXPECT_NEAR(out.r, c.expected, 1e-4f) << "level " << c.level << " sharp " << c.sharp << " light " << c.light;
    EXPECT_NEAR(out.b, c.expected, 1e-4f);
  }
}

// Each zone setting alone over the basic colour (0.3, 0.2, 0.1), one zone over the whole
// gradient: the zone colour goes over the base by the zone's blend mode, weighed by its
// alpha; a zone map (0.2, 0.4, 0.1) of coverage 0.5 lies over the zone colour by its
// coverage times its opacity before that.
TEST_F(ToonRoad, ZoneColourAlphaBlendAndMap) {
  auto* map = new ProbeMap();
  map->color = AColor(0.2f, 0.4f, 0.1f, 0.5f);
  ReferenceHolder keep;
  keep.SetRef(map);
  const Color violet(0.6f, 0.4f, 0.8f), base(0.3f, 0.2f, 0.1f);
  enum { kNoMap, kMapOn, kMapOff };
  struct Case {
    const char* what;
    Color zone;
    float alpha;
    int blend, map;
    float mapOpacity;
    Color expected;
  } cases[] = {
      {"plain", violet, 100, BLENDMODE_NORMAL, kNoMap, 100, violet},
      {"alpha 25", violet, 25, BLENDMODE_NORMAL, kNoMap, 100, Color(0.375f, 0.25f, 0.275f)},
      {"alpha 0", violet, 0, BLENDMODE_NORMAL, kNoMap, 100, base},
      {"multiply", Color(0.5f, 1, 0.2f), 100, BLENDMODE_MULTIPLY, kNoMap, 100, Color(0.15f, 0.2f, 0.02f)},
      {"multiply, alpha 50", Color(0.5f, 1, 0.2f), 50, BLENDMODE_MULTIPLY, kNoMap, 100, Color(0.225f, 0.2f, 0.06f)},
      {"add", Color(0.5f, 0.1f, 0.2f), 100, BLENDMODE_ADD, kNoMap, 100, Color(0.8f, 0.3f, 0.3f)},
      {"screen", Color(0.5f, 0.5f, 0.5f), 100, BLENDMODE_SCREEN, kNoMap, 100, Color(0.65f, 0.6f, 0.55f)},
      // 0.5 x the zone colour + the map.
      {"map", violet, 100, BLENDMODE_NORMAL, kMapOn, 100, Color(0.5f, 0.6f, 0.5f)},
      // 0.75 x the zone colour + half the map.
      {"map at opacity 50", violet, 100, BLENDMODE_NORMAL, kMapOn, 50, Color(0.55f, 0.5f, 0.65f)},
      {"map at opacity 0", violet, 100, BLENDMODE_NORMAL, kMapOn, 0, violet},
      {"map switched off", violet, 100, BLENDMODE_NORMAL, kMapOff, 100, violet},
      {"map, alpha 50", violet, 50, BLENDMODE_NORMAL, kMapOn, 100, Color(0.4f, 0.4f, 0.3f)},
      {"map, multiply", violet, 100, BLENDMODE_MULTIPLY, kMapOn, 100, Color(0.15f, 0.12f, 0.05f)},
  };
  for (const Case& c : cases) {
    OneZone(c.zone, c.alpha);
    Zvr3Zone* z = mtl->GetZone(0);
    z->SetBlend(c.blend);
    if (c.map != kNoMap) z->SetZoneSubTexmap(0, map);
    z->GetParamBlock(0)->SetValue(kZoneMapEnable, 0, c.map == kMapOff ? 0 : 1);
    z->GetParamBlock(0)->SetValue(kZoneMapOpacity, 0, c.mapOpacity);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << c.what << ": " << Text(out);
  }
}

// The shaped highlight of level 50 in full light, 0.75, lies over the zone colour by the
// highlight's blend mode, weighed by its alpha: a highlight (0.8, 0.4, 0.2) over grey 0.5
// multiplies to (0.4, 0.2, 0.1) and adds to (1.3, 0.9, 0.7).
TEST_F(ToonRoad, HighlightColourAlphaAndBlend) {
  const Color black(0, 0, 0), grey(0.5f, 0.5f, 0.5f), orange(0.8f, 0.4f, 0.2f);
  struct Case {
    const char* what;
    Color zone;
    float alpha;
    int blend;
    Color expected;
  } cases[] = {
      {"over black", black, 100, BLENDMODE_NORMAL, Color(0.6f, 0.3f, 0.15f)},
      {"alpha 50", black, 50, BLENDMODE_NORMAL, Color(0.3f, 0.15f, 0.075f)},
      {"alpha 0", grey, 0, BLENDMODE_NORMAL, grey},
      {"over grey", grey, 100, BLENDMODE_NORMAL, Color(0.725f, 0.425f, 0.275f)},
      {"multiply", grey, 100, BLENDMODE_MULTIPLY, Color(0.425f, 0.275f, 0.2f)},
      {"multiply, alpha 50", grey, 50, BLENDMODE_MULTIPLY, Color(0.4625f, 0.3875f, 0.35f)},
      {"add", grey, 100, BLENDMODE_ADD, Color(1.1f, 0.8f, 0.65f)},
      {"screen", grey, 100, BLENDMODE_SCREEN, Color(0.8f, 0.65f, 0.575f)},
  };
  for (const Case& c : cases) {
    HighlightScene(50, 100);
    mtl->GetZone(0)->SetColor(c.zone, 0);
    block->SetValue(kMtlHiColor, 0, orange);
    block->SetValue(kMtlHiAlpha, 0, c.alpha);
    block->SetValue(kMtlHiBlend, 0, c.blend);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << c.what << ": " << Text(out);
  }
}

// The highlight's map lies over the highlight colour by the map's coverage times its
// opacity: white under a map (0.2, 0.4, 0.1) of coverage 0.5 is 1 - 0.5 + (0.2, 0.4, 0.1) =
// (0.7, 0.9, 0.6) at opacity 100 and 1 - 0.25 + (0.1, 0.2, 0.05) = (0.85, 0.95, 0.8) at 50;
// the shaped highlight of level 50 in full light, 0.75, lays that over the black zone.
TEST_F(ToonRoad, HighlightMapLiesOverTheHighlightColour) {
  HighlightScene(50, 100);
  auto* map = new ProbeMap();
  map->color = AColor(0.2f, 0.4f, 0.1f, 0.5f);
  mtl->SetSubTexmap(0, map);
  const struct {
    float opacity;
    bool on;
    Color highlight;
  } cases[] = {
      {100, true, Color(0.7f, 0.9f, 0.6f)},
      {50, true, Color(0.85f, 0.95f, 0.8f)},
      {100, false, Color(1, 1, 1)},
  };
  for (const auto& c : cases) {
    block->SetValue(kMtlHiMapOpacity, 0, c.opacity);
    block->SetValue(kMtlHiMapEnable, 0, c.on ? 1 : 0);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.highlight * 0.75f)) << c.opacity << (c.on ? " on: " : " off: ") << Text(out);
  }
}

// Over a half transparent base the highlight covers its share of the transparency: the
// shaped highlight 0.75 (level 50 in full light) x its alpha over a black zone leaves
// 0.5 x (1 - that) of the view through.
TEST_F(ToonRoad, HighlightCoversTheTransparency) {
  const struct {
    float alpha, highlight, transparency;
  } cases[] = {{100, 0.75f, 0.125f}, {50, 0.375f, 0.3125f}, {0, 0.0f, 0.5f}};
  for (const auto& c : cases) {
    HighlightScene(50, 100);
    block->SetValue(kMtlHiAlpha, 0, c.alpha);
    basic->transparency = Color(0.5f, 0.5f, 0.5f);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, Color(c.highlight, c.highlight, c.highlight))) << c.alpha << ": " << Text(out);
    EXPECT_TRUE(Same(ctx.out.t, Color(c.transparency, c.transparency, c.transparency)))
        << c.alpha << ": " << Text(ctx.out.t);
  }
}

TEST_F(ToonRoad, LobeViewFactorAndSquash) {
  Interval v = FOREVER;
  mtl->Update(0, v);
  Zvr3MtlShader* shader = mtl->GetShader();
  const Point3 N(0, 0, 1), V(0, 0, -1), T(1, 0, 0);
  // Facing the light the lobe is 1.3262912 x the view factor 1 / sqrt(N.L x -N.V), which is
  // capped at 3, and stays at the cap for a given N.L at or below the horizon.
  struct Cap {
    float nl, expected;
  } caps[] = {{1.0f, 1.3262912f}, {0.25f, 2.6525824f}, {1.0f / 9, 3.9788736f}, {0.04f, 3.9788736f},
              {0.0f, 3.9788736f}, {-0.5f, 3.9788736f}};
  for (const Cap& c : caps) {
    Point3 L = N;
    EXPECT_NEAR(shader->EvalAnisoHighlight(0.5f, 0, 0, N, V, L, T, &c.nl), c.expected, 1e-5f) << c.nl;
  }
  // A light at 45 degrees with glossiness 0: squash q = 0.539771 lowers the view factor by
  // 0.75 q.
  struct Squash {
    int hiSquash;
    float amount, expected;
  } squashes[] = {{0, 0.0f, 0.857880f}, {50, 0.75f, 0.597410f}, {100, 1.0f, 0.510586f}};
  for (const Squash& s : squashes) {
    block->SetValue(kMtlHiSquash, 0, s.hiSquash);
    mtl->Update(0, v);
    EXPECT_FLOAT_EQ(shader->squashAmount, s.amount) << "eased as 1 - (1 - squash)^2";
    Point3 L = Normalize(Point3(1, 0, 1));
    EXPECT_NEAR(shader->EvalAnisoHighlight(0.0f, 0, 0, N, V, L, T, nullptr), s.expected, 1e-5f) << s.hiSquash;
  }
}

TEST_F(ToonRoad, TransparencyAndShadowBlend) {
  // Basic colour (0.3, 0.2, 0.1); its transparency is divided out before the zones and put
  // back after them, so the colour coverage is the opacity.
  struct Case {
    const char* what;
    float transparency;
    bool zoneOn;
    Color zone;
    float zoneAlpha;
    bool sblend;
    int mode;
    Color shadow;
    Color expected;
  } cases[] = {
      {"disabled zone", 0.5f, false, Color(1, 0, 0), 100, false, 0, Color(0, 0, 0), Color(0.3f, 0.2f, 0.1f)},
      {"half red zone", 0.5f, true, Color(1, 0, 0), 50, false, 0, Color(0, 0, 0), Color(0.4f, 0.1f, 0.05f)},
      {"normal shadow, coverage 0.5", 0.5f, false, Color(0, 0, 0), 100, true, BLENDMODE_NORMAL, Color(0, 0, 1),
       Color(0.15f, 0.1f, 0.3f)},
      {"multiply shadow, coverage 0.5", 0.5f, false, Color(0, 0, 0), 100, true, BLENDMODE_MULTIPLY,
       Color(0.5f, 0.5f, 1), Color(0.225f, 0.15f, 0.1f)},
      // A multiply comes out the same whether the coverage is divided out or not; add and
      // screen blend the uncovered colour (0.6, 0.4, 0.2) and multiply the coverage back.
      {"add shadow, coverage 0.5", 0.5f, false, Color(0, 0, 0), 100, true, BLENDMODE_ADD,
       Color(0.2f, 0.2f, 0.2f), Color(0.35f, 0.25f, 0.15f)},
      {"screen shadow, coverage 0.5", 0.5f, false, Color(0, 0, 0), 100, true, BLENDMODE_SCREEN,
       Color(0.5f, 0.5f, 0.5f), Color(0.35f, 0.275f, 0.2f)},
      {"normal shadow, coverage 1", 0.0f, false, Color(0, 0, 0), 100, true, BLENDMODE_NORMAL, Color(0, 0, 1),
       Color(0.15f, 0.1f, 0.55f)},
      {"multiply shadow, coverage 1", 0.0f, false, Color(0, 0, 0), 100, true, BLENDMODE_MULTIPLY,
       Color(0.5f, 0.5f, 1), Color(0.225f, 0.15f, 0.1f)},
  };
  for (const Case& c : cases) {
    OneZone(c.zone, c.zoneAlpha);
    mtl->GetZone(0)->GetParamBlock(0)->SetValue(kZoneEnable, 0, c.zoneOn ? 1 : 0);
    basic->transparency = Color(c.transparency, c.transparency, c.transparency);
    ex->SetValue(kExSblendEnable, 0, c.sblend ? 1 : 0);
    ex->SetValue(kExSblendBlend, 0, c.mode);
    ex->SetValue(kExSblendColor, 0, c.shadow);
    ex->SetValue(kExSblendAlpha, 0, 50.0f);
    // The light is fully shadowed: shadow amount 1, blend weight 0.5.
    key.blocked = true;
    ctx.shadow = TRUE;
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << c.what << ": " << Text(out);
    EXPECT_TRUE(Same(ctx.out.t, basic->transparency)) << c.what;
    EXPECT_TRUE(ctx.shadow) << "the shadow switch is restored";
  }
}

// The shadow colour (0, 0, 1) over the opaque base (0.3, 0.2, 0.1) in full shadow, by the
// blend's amount; a shadow map (0.2, 0.4, 0.1) of coverage 0.5 lies over the shadow colour
// by its coverage times its opacity: (0.2, 0.4, 0.6) at 100, (0.1, 0.2, 0.8) at 50.
TEST_F(ToonRoad, ShadowBlendAmountAndMap) {
  auto* map = new ProbeMap();
  map->color = AColor(0.2f, 0.4f, 0.1f, 0.5f);
  mtl->GetSubMtl(1)->SetSubTexmap(1, map);
  struct Case {
    float amount;
    bool mapOn;
    float mapOpacity;
    Color expected;
  } cases[] = {
      {50, false, 100, Color(0.15f, 0.1f, 0.55f)},
      {25, false, 100, Color(0.225f, 0.15f, 0.325f)},
      {100, false, 100, Color(0, 0, 1)},
      {0, false, 100, Color(0.3f, 0.2f, 0.1f)},
      {50, true, 100, Color(0.25f, 0.3f, 0.35f)},
      {50, true, 50, Color(0.2f, 0.2f, 0.45f)},
      {100, true, 50, Color(0.1f, 0.2f, 0.8f)},
      {50, true, 0, Color(0.15f, 0.1f, 0.55f)},
  };
  for (const Case& c : cases) {
    OneZone(Color(0, 0, 0));
    mtl->GetZone(0)->GetParamBlock(0)->SetValue(kZoneEnable, 0, 0);
    ex->SetValue(kExSblendEnable, 0, 1);
    ex->SetValue(kExSblendBlend, 0, BLENDMODE_NORMAL);
    ex->SetValue(kExSblendColor, 0, Color(0, 0, 1));
    ex->SetValue(kExSblendAlpha, 0, c.amount);
    ex->SetValue(kExSblendMapEnable, 0, c.mapOn ? 1 : 0);
    ex->SetValue(kExSblendMapOpacity, 0, c.mapOpacity);
    key.blocked = true;
    ctx.shadow = TRUE;
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << c.amount << (c.mapOn ? ", map at " : ", no map ") << c.mapOpacity << ": "
                                       << Text(out);
  }
}

TEST_F(ToonRoad, BumpAndHighlightNormal) {
  // A narrow white lobe at level 50, hard-edged: 0.75 when the highlight normal faces the
  // light, 0 when it is tilted by 37 degrees (0.6, 0, 0.8).
  HighlightScene(50, 100, 100);
  auto* bump = new ProbeMap();
  ReferenceHolder keep;
  keep.SetRef(bump);  // it comes and goes between the cases
  bump->perturb = Point3(0.75f, 0, 0);
  auto* level = new ProbeMap();
  level->mono = 0.5f;  // the level map repeats the level and sees the sample's normal
  mtl->SetSubTexmap(1, level);
  const Point3 up(0, 0, 1), tilted(0.6f, 0, 0.8f), back(-0.6f, 0, 0.8f);
  struct Case {
    const char* what;
    Point3 normal;
    bool bumpOn, hiDisable, mapch, backFace, editor;
    Point3 mapsSee;
    float expected;
  } cases[] = {
      {"plain", up, false, false, false, false, false, up, 0.75f},
      {"bumped", up, true, false, false, false, false, tilted, 0.0f},
      {"bumped, highlight unbumped", up, true, true, false, false, false, tilted, 0.75f},
      {"bumped back face", up, true, false, false, true, false, back, 0.0f},
      {"tilted, no channel", tilted, false, false, false, false, false, tilted, 0.0f},
      {"tilted, channel faces the light", tilted, false, false, true, false, false, tilted, 0.75f},
      {"channel in the material editor", tilted, false, false, true, false, true, tilted, 0.0f},
      {"channel bumped", tilted, true, false, true, false, false, Normalize(tilted + Point3(0.75f, 0, 0)), 0.0f},
      {"channel, highlight unbumped", tilted, true, true, true, false, false,
       Normalize(tilted + Point3(0.75f, 0, 0)), 0.75f},
  };
  ctx.channels[7] = Point3(0, 0, 2);
  block->SetValue(kMtlHiMapchChannel, 0, 7);
  for (const Case& c : cases) {
    mtl->SetSubTexmap(3, c.bumpOn ? bump : nullptr);
    block->SetValue(kMtlBumpAmount, 0, 100);
    block->SetValue(kMtlBumpHiDisable, 0, c.hiDisable ? 1 : 0);
    block->SetValue(kMtlHiMapchEnable, 0, c.mapch ? 1 : 0);
    ctx.normal = c.normal;
    ctx.backFace = c.backFace;
    ctx.mtlEdit = c.editor;
    const Color out = Shade();
    EXPECT_NEAR(out.r, c.expected, 1e-4f) << c.what;
    EXPECT_TRUE(Same(level->sawNormal, c.mapsSee)) << c.what;
    EXPECT_TRUE(Same(ctx.normal, c.normal, 1e-6f)) << c.what << ": the normal is put back";
  }
}

// The bump map's perturbation (0.75, 0, 0) is scaled by the bump amount before it tilts the
// normal the maps see: (0.6, 0, 0.8) at 100, (0.375, 0, 1) normalised at 50; mirrored on a
// back face.
TEST_F(ToonRoad, BumpAmountScalesThePerturbation) {
  HighlightScene(50, 100, 100);
  auto* bump = new ProbeMap();
  bump->perturb = Point3(0.75f, 0, 0);
  mtl->SetSubTexmap(3, bump);
  auto* level = new ProbeMap();
  level->mono = 0.5f;
  mtl->SetSubTexmap(1, level);
  struct Case {
    int amount;
    bool backFace;
    Point3 mapsSee;
  } cases[] = {
      {100, false, Point3(0.6f, 0, 0.8f)},
      {50, false, Point3(0.351124f, 0, 0.936330f)},
      {50, true, Point3(-0.351124f, 0, 0.936330f)},
      {-50, false, Point3(-0.351124f, 0, 0.936330f)},
      {200, false, Point3(0.832050f, 0, 0.554700f)},
      {0, false, Point3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    block->SetValue(kMtlBumpAmount, 0, c.amount);
    ctx.backFace = c.backFace;
    Shade();
    EXPECT_TRUE(Same(level->sawNormal, c.mapsSee)) << c.amount << (c.backFace ? ", back face" : "");
  }
}

TEST_F(ToonRoad, ReflectionThroughSubTexmapFour) {
  OneZone(Color(0, 0, 0));
  ctx.environment = AColor(0.2f, 0.4f, 0.6f, 0.5f);
  auto* reflection = new ProbeMap();
  block->SetValue(kMtlReflecAmount, 0, 50);
  EXPECT_TRUE(Same(Shade(), Color(0, 0, 0))) << "no reflection map";
  mtl->SetSubTexmap(4, reflection);
  EXPECT_EQ(mtl->GetSubTexmap(4), reflection);
  EXPECT_EQ(mtl->GetReference(kMtlRefReflecMap), reflection);
  EXPECT_EQ(block->GetInt(kMtlReflecEnable), 1) << "assigning the map switches reflection on";
  // Reflection (0.2, 0.4, 0.6) x alpha 0.5 x amount 0.5, added to the zone colour at 0.5.
  EXPECT_TRUE(Same(Shade(), Color(0.025f, 0.05f, 0.075f))) << Text(ctx.out.c);
  mtl->SetSubTexmap(4, nullptr);
  EXPECT_EQ(block->GetInt(kMtlReflecEnable), 0);
  EXPECT_TRUE(Same(Shade(), Color(0, 0, 0)));
}

TEST_F(ToonRoad, GradientOffsetMovesTheShadeValue) {
  // Without lights the shade value is 0: the black zone. The offset adds
  // (map + map offset) x amount: an offset that takes the map below the middle keeps it
  // there however far the amount reaches ((0.9 - 0.7) x 2 = 0.4, not 1.8 - 0.7).
  TwoZones(Color(0, 0, 0), Color(1, 1, 1));
  ctx.Use({});
  auto* offset = new ProbeMap();
  offset->mono = 0.9f;
  mtl->GetSubMtl(1)->SetSubTexmap(0, offset);
  ex->SetValue(kExGradOffsetEnable, 0, 1);
  struct Case {
    float mapOffset;
    int amount;
    float expected;
  } cases[] = {{-0.5f, 100, 0.0f}, {-0.5f, 200, 1.0f}, {0.0f, 100, 1.0f}, {0.0f, 50, 0.0f}, {-0.5f, 0, 0.0f},
               {-0.7f, 200, 0.0f}};
  for (const Case& c : cases) {
    ex->SetValue(kExGradOffsetMapOfs, 0, c.mapOffset);
    ex->SetValue(kExGradOffsetAmount, 0, c.amount);
    EXPECT_NEAR(Shade().r, c.expected, 1e-5f) << c.mapOffset << " x " << c.amount;
  }
}

TEST_F(ToonRoad, LightColourReplacement) {
  // The diffuse light (the light colour, head on, through the white diffuse colour) is
  // replaced by a grey-weighted colour, and its deviation from its own grey is added to a
  // grey zone.
  OneZone(Color(0.5f, 0.5f, 0.5f));
  ex->SetValue(kExLightcolEnable, 0, 1);
  ex->SetValue(kExLightcolAlpha, 0, 100.0f);
  for (int k = 0; k < 8; ++k) ex->SetValue(kExLightcolZoneID, 0, 1, k);
  struct Case {
    Color light;
    bool replace;
    Color with;
    float amount;
    Color expected;
  } cases[] = {
      {Color(1, 1, 1), false, Color(0, 0, 0), 100, Color(0.5f, 0.5f, 0.5f)},
      {Color(1, 0.5f, 0.5f), false, Color(0, 0, 0), 100, Color(0.833333f, 0.333333f, 0.333333f)},
      {Color(1, 1, 1), true, Color(1, 0, 0), 100, Color(1.0f, 0.166667f, 0.166667f)},
      {Color(1, 0.5f, 0.5f), true, Color(0, 1, 0), 50, Color(0.555556f, 0.638889f, 0.305556f)},
  };
  for (const Case& c : cases) {
    key.color = c.light;
    ex->SetValue(kExLightcolRelpaceEnable, 0, c.replace ? 1 : 0);
    ex->SetValue(kExLightcolRelpaceColor, 0, c.with);
    ex->SetValue(kExLightcolReplaceAmount, 0, c.amount);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << Text(c.light) << " replace " << c.replace << ": " << Text(out);
  }
}

// The light's deviation from its grey, (1/3, -1/6, -1/6) for a light (1, 0.5, 0.5), added to
// a grey zone of 0.5 and clamped, goes over the zone by the light colour's blend mode,
// weighed by its amount.
TEST_F(ToonRoad, LightColourAmountAndBlend) {
  OneZone(Color(0.5f, 0.5f, 0.5f));
  ex->SetValue(kExLightcolEnable, 0, 1);
  for (int k = 0; k < 8; ++k) ex->SetValue(kExLightcolZoneID, 0, 1, k);
  key.color = Color(1, 0.5f, 0.5f);
  struct Case {
    float amount;
    int blend;
    Color expected;
  } cases[] = {
      {100, BLENDMODE_NORMAL, Color(0.833333f, 0.333333f, 0.333333f)},
      {50, BLENDMODE_NORMAL, Color(0.666667f, 0.416667f, 0.416667f)},
      {25, BLENDMODE_NORMAL, Color(0.583333f, 0.458333f, 0.458333f)},
      {0, BLENDMODE_NORMAL, Color(0.5f, 0.5f, 0.5f)},
      {100, BLENDMODE_MULTIPLY, Color(0.416667f, 0.166667f, 0.166667f)},
      {100, BLENDMODE_ADD, Color(1.333333f, 0.833333f, 0.833333f)},
      {50, BLENDMODE_SCREEN, Color(0.708333f, 0.583333f, 0.583333f)},
  };
  for (const Case& c : cases) {
    ex->SetValue(kExLightcolAlpha, 0, c.amount);
    ex->SetValue(kExLightcolBlend, 0, c.blend);
    const Color out = Shade();
    EXPECT_TRUE(Same(out, c.expected)) << c.amount << " blend " << c.blend << ": " << Text(out);
  }
}

TEST_F(ToonRoad, StrokeOnlyFacesShowTheBackground) {
  // A stroke-only material without strokes leaves its own channel empty: fully transparent.
  OneZone(Color(0.5f, 0.5f, 0.5f));
  block->SetValue(kMtlStrokeOnly, 0, 1);
  ctx.background = Color(0.1f, 0.2f, 0.3f);
  EXPECT_TRUE(Same(Shade(), Color(0, 0, 0)));
  EXPECT_TRUE(Same(ctx.out.t, Color(1, 1, 1)));
  // Hiding what lies behind, the face shows the background through its transparency.
  block->SetValue(kMtlStrokeHiddenFace, 0, 1);
  EXPECT_TRUE(Same(Shade(), Color(0.1f, 0.2f, 0.3f))) << Text(ctx.out.c);
  // With an environment map the renderer puts the environment there itself.
  RenderGlobalContext gc;
  auto* environment = new ProbeMap();
  ReferenceHolder keep;
  keep.SetRef(environment);
  gc.envMap = environment;
  ctx.globContext = &gc;
  EXPECT_TRUE(Same(Shade(), Color(0, 0, 0)));
  ctx.globContext = nullptr;
}

// A stroke-only face that hides what lies behind sees the background through an atmosphere
// along the view: a fog that halves the colour towards white and halves the transparency.
// Without an environment the fogged background (0.55, 0.6, 0.65) shows through the face's
// full transparency; with one, the renderer's environment goes in later and the fog's own
// colour, 0.5, is what the face adds.
TEST_F(ToonRoad, StrokeOnlyFacesSeeThroughTheAtmosphere) {
  struct HalfFog : Atmospheric {
    void Shade(ShadeContext&, const Point3& a, const Point3& b, Color& color, Color& trans, BOOL isBG) override {
      from = a, to = b, background = isBG;
      color = color * 0.5f + Color(0.5f, 0.5f, 0.5f);
      trans = trans * 0.5f;
    }
    Point3 from, to;
    BOOL background = FALSE;
  };
  OneZone(Color(0.5f, 0.5f, 0.5f));
  block->SetValue(kMtlStrokeOnly, 0, 1);
  block->SetValue(kMtlStrokeHiddenFace, 0, 1);
  ctx.background = Color(0.1f, 0.2f, 0.3f);
  auto* fog = new HalfFog();
  auto* environment = new ProbeMap();
  ReferenceHolder keep;
  keep.SetNumRefs(2);
  keep.ReplaceReference(0, fog);
  keep.ReplaceReference(1, environment);
  RenderGlobalContext gc;
  gc.atmos = fog;
  ctx.globContext = &gc;
  EXPECT_TRUE(Same(Shade(), Color(0.55f, 0.6f, 0.65f))) << Text(ctx.out.c);
  EXPECT_TRUE(Same(ctx.out.t, Color(0.5f, 0.5f, 0.5f))) << Text(ctx.out.t);
  EXPECT_TRUE(Same(fog->from, Point3(0, 0, -100)));
  EXPECT_NEAR(fog->to.z, -1.0e8f, 1.0e3f) << "along the view";
  EXPECT_TRUE(fog->background);
  gc.envMap = environment;
  EXPECT_TRUE(Same(Shade(), Color(0.5f, 0.5f, 0.5f))) << Text(ctx.out.c);
  EXPECT_TRUE(Same(ctx.out.t, Color(0.5f, 0.5f, 0.5f))) << Text(ctx.out.t);
  ctx.globContext = nullptr;
}

TEST_F(ToonRoad, ResetPutsTheDefaultsBack) {
  mtl->SetZones({mtl->CreateZone()});
  block->SetValue(kMtlHiLevel, 0, 70);
  block->SetValue(kMtlStrokeOnly, 0, 1);
  mtl->SetSubTexmap(4, new ProbeMap());
  ex->SetValue(kExSblendEnable, 0, 1);
  mtl->SetGBufID(5);
  mtl->Reset();
  EXPECT_EQ(block->GetInt(kMtlHiLevel), 0);
  EXPECT_EQ(block->GetInt(kMtlStrokeOnly), 0);
  EXPECT_EQ(block->GetInt(kMtlReflecEnable), 0);
  ASSERT_NE(mtl->GetSubMtl(0), nullptr);
  EXPECT_EQ(mtl->GetSubMtl(0)->ClassID(), STANDARD_MTL_CLASS_ID);
  ASSERT_NE(mtl->GetSubMtl(1), nullptr);
  EXPECT_EQ(mtl->GetSubMtl(1)->GetParamBlock(0)->GetInt(kExSblendEnable), 0);
  ASSERT_NE(mtl->GetSubMtl(2), nullptr);
  EXPECT_EQ(mtl->GetGBufID(), 1u);
  // The four built-in zones.
  ASSERT_EQ(mtl->GetZoneCount(), 4);
  EXPECT_EQ(block->Count(kMtlZone), 4);
  for (int j = 0; j < 4; ++j) {
    Zvr3Zone* z = mtl->GetZone(j);
    ASSERT_NE(z, nullptr);
    IParamBlock2* zb = z->GetParamBlock(0);
    EXPECT_FLOAT_EQ(zb->GetFloat(kZonePosMin), 25.0f * j);
    EXPECT_FLOAT_EQ(zb->GetFloat(kZonePosMax), 25.0f * (j + 1));
    EXPECT_EQ(zb->GetInt(kZoneID), j + 1);
    EXPECT_TRUE(Same(zb->GetColor(kZoneColor), Color(j / 4.0f, j / 4.0f, j / 4.0f)));
  }
}

}  // namespace
