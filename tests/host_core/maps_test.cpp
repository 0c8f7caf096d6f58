#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "isave.h"
#include "object_chunks.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

// A sample whose coordinates the case sets.
class TestShadeContext : public ShadeContext {
 public:
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  Point3 P() override { return p; }
  Point3 Normal() override { return Point3(0, 0, 1); }
  Point3 UVW(int channel) override { return channel == 1 ? uvw : Point3(-5, -5, 0) + uvw2; }
  Point3 DUVW(int) override { return duvw; }
  void ScreenUV(Point3& uv, Point3& duv) override {
    uv = screen;
    duv = Point3(0, 0, 0);
  }
  Point3 p, uvw, uvw2, screen, duvw;
};

void ExpectColor(const AColor& c, const AColor& e, const char* what) {
  EXPECT_NEAR(c.r, e.r, 1e-5) << what;
  EXPECT_NEAR(c.g, e.g, 1e-5) << what;
  EXPECT_NEAR(c.b, e.b, 1e-5) << what;
  EXPECT_NEAR(c.a, e.a, 1e-5) << what;
}

// ---------------------------------------------------------------------------------------
// colour and noise

TEST(ColorUtilTest, HsvRoundTripsAndKnownHues) {
  const float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;
  struct Case {
    Color rgb, hsv;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},           {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
      {{1, 1, 1}, {0, 0, 1}},           {{1, 0, 0}, {0, 1, 1}},
      {{1, 1, 0}, {sixth, 1, 1}},       {{0, 1, 0}, {third, 1, 1}},
      {{0, 1, 1}, {0.5f, 1, 1}},        {{0, 0, 1}, {2 * third, 1, 1}},
      {{1, 0, 1}, {5 * sixth, 1, 1}},   {{0.5f, 0.25f, 0.25f}, {0, 0.5f, 0.5f}},
      {{0.2f, 0.4f, 0.9f}, {0.6190476f, 0.7777778f, 0.9f}},
  };
  for (const Case& c : cases) {
    Color hsv = RGBtoHSV(c.rgb);
    EXPECT_NEAR(hsv.r, c.hsv.r, 1e-6) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
    EXPECT_NEAR(hsv.g, c.hsv.g, 1e-6);
    EXPECT_NEAR(hsv.b, c.hsv.b, 1e-6);
    Color back = HSVtoRGB(hsv);
    EXPECT_NEAR(back.r, c.rgb.r, 1e-6);
    EXPECT_NEAR(back.g, c.rgb.g, 1e-6);
    EXPECT_NEAR(back.b, c.rgb.b, 1e-6);
  }
  // Hue wraps: a full turn more is the same colour.
  Color a = HSVtoRGB(Color(0.25f, 0.5f, 0.8f)), b = HSVtoRGB(Color(1.25f, 0.5f, 0.8f));
  EXPECT_NEAR(a.r, b.r, 1e-6);
  EXPECT_NEAR(a.g, b.g, 1e-6);
  EXPECT_NEAR(a.b, b.b, 1e-6);
  EXPECT_EQ(HSVtoRGB(Color(1, 1, 1)), Color(1, 0, 0));
}

TEST(ColorUtilTest, NoiseIsBoundedSmoothAndRepeatable) {
  float lo = 0, hi = 0, prev = noise1(-50.0f);
  for (float x = -50.0f; x < 50.0f; x += 0.001f) {
    float n = noise1(x);
    ASSERT_LE(std::fabs(n), 1.0f) << x;
    // The slope of the noise is bounded, so neighbouring samples stay close.
    ASSERT_LT(std::fabs(n - prev), 0.01f) << x;
    lo = std::min(lo, n);
    hi = std::max(hi, n);
    prev = n;
  }
  EXPECT_LT(lo, -0.4f);
  EXPECT_GT(hi, 0.4f);
  for (int i = -3; i <= 3; ++i) EXPECT_EQ(noise1(float(i)), 0.0f) << i;
  EXPECT_EQ(noise1(12.345f), noise1(12.345f));
  EXPECT_NE(noise1(0.5f), noise1(1.5f));
  EXPECT_EQ(noise1(NAN), 0.0f);
  EXPECT_EQ(noise1(INFINITY), 0.0f);
  float n3 = noise3(Point3(0.3f, 1.7f, -2.2f));
  EXPECT_LE(std::fabs(n3), 1.0f);
  EXPECT_EQ(n3, noise3(Point3(0.3f, 1.7f, -2.2f)));
  // The maps that use it draw the same pictures: its values stay where they were.
  const struct {
    Point3 p;
    float n;
  } kept[] = {{Point3(0.3f, 1.7f, -2.2f), -0.311665595f},
              {Point3(5.5f, -0.25f, 3.75f), 0.46884203f},
              {Point3(-7.1f, 2.9f, 0.6f), 0.272928208f},
              {Point3(11.2f, 13.4f, -15.6f), 0.244588822f}};
  for (const auto& k : kept) EXPECT_NEAR(noise3(k.p), k.n, 1e-6f) << k.p.x;
}

// ---------------------------------------------------------------------------------------
// UV generator

// A context that says where its frames are gives world-space maps its world point; one that
// does not keeps its point.
TEST(ShadeContextDefaults, WorldPointComesThroughTheContextsFrameTransform) {
  struct Placed : TestShadeContext {
    Point3 PointTo(const Point3& q, RefFrame to) override { return to == REF_WORLD ? q + Point3(10, 0, 0) : q; }
  } placed;
  placed.p = Point3(1, 2, 3);
  EXPECT_EQ(placed.PWorld(), Point3(11, 2, 3));
  TestShadeContext plain;
  plain.p = Point3(1, 2, 3);
  EXPECT_EQ(plain.PWorld(), Point3(1, 2, 3));
}

TEST(StdUVGenTest, TransformsCoordinatesByOffsetTilingAndAngle) {
  const float quarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* what;
    float uOffs, vOffs, uScl, vScl, wAng;
    Point3 in, out;
  } cases[] = {
      {"defaults", 0, 0, 1, 1, 0, {0.3f, 0.7f, 0}, {0.3f, 0.7f, 0}},
      {"offset", 0.25f, 0, 1, 1, 0, {0.3f, 0.7f, 0}, {0.05f, 0.7f, 0}},
      {"tiling about the centre", 0, 0, 2, 2, 0, {0.3f, 0.7f, 0}, {0.1f, 0.9f, 0}},
      {"quarter turn", 0, 0, 1, 1, quarter, {0.75f, 0.5f, 0}, {0.5f, 0.25f, 0}},
      {"offset then tiling", 0.1f, -0.1f, 2, 3, 0, {0.5f, 0.5f, 0}, {0.3f, 0.8f, 0}},
  };
  auto* gen = new StdUVGen();
  for (const Case& c : cases) {
    gen->SetUOffs(c.uOffs, 0);
    gen->SetVOffs(c.vOffs, 0);
    gen->SetUScl(c.uScl, 0);
    gen->SetVScl(c.vScl, 0);
    gen->SetWAng(c.wAng, 0);
    Point3 r = gen->TransformUV(c.in);
    EXPECT_NEAR(r.x, c.out.x, 1e-5) << c.what;
    EXPECT_NEAR(r.y, c.out.y, 1e-5) << c.what;
    Matrix3 m;
    gen->GetUVTransform(m);
    Point3 viaMatrix = m.PointTransform(c.in);
    EXPECT_NEAR(viaMatrix.x, r.x, 1e-6) << c.what;
    EXPECT_NEAR(viaMatrix.y, r.y, 1e-6) << c.what;
  }
  EXPECT_EQ(gen->GetAng(0), gen->GetWAng(0));
  gen->DeleteThis();
}

// A filtered sample takes each axis's footprint from the coordinates' change along that axis,
// scaled by its tiling, times the blur, plus the blur offset.
TEST(StdUVGenTest, FilterFootprintFollowsEachAxis) {
  struct Footprint : MapSampler {
    AColor Sample(ShadeContext&, float, float) override { return AColor(0, 0, 0, 0); }
    AColor SampleFilter(ShadeContext&, float, float, float du_, float dv_) override {
      du = du_;
      dv = dv_;
      return AColor(0, 0, 0, 0);
    }
    float du = -1, dv = -1;
  } sampler;
  TestShadeContext sc;
  sc.uvw = Point3(0.3f, 0.4f, 0);
  sc.duvw = Point3(0.02f, 0.08f, 0);  // stretched: four times the change along v
  auto* gen = new StdUVGen();
  gen->SetUScl(2, 0);
  gen->SetVScl(3, 0);
  gen->SetBlur(1.5f, 0);
  gen->SetBlurOffs(0.01f, 0);
  gen->EvalUVMap(sc, &sampler, true);
  EXPECT_NEAR(sampler.du, 0.02f * 2 * 1.5f + 0.01f, 1e-6);
  EXPECT_NEAR(sampler.dv, 0.08f * 3 * 1.5f + 0.01f, 1e-6);
  gen->DeleteThis();
}

TEST(StdUVGenTest, SettingsUndoCloneAndSaveLoad) {
  auto* gen = static_cast<StdUVGen*>(GetNewDefaultUVGen());
  EXPECT_TRUE(gen->IsStdUVGen());
  EXPECT_EQ(gen->GetSlotType(), MAPSLOT_TEXTURE);
  EXPECT_EQ(gen->GetMapChannel(), 1);
  EXPECT_EQ(gen->GetTextureTiling(), TILING_U_WRAP | TILING_V_WRAP);

  theHold.Begin();
  gen->SetSlotType(MAPSLOT_ENVIRON);
  gen->SetCoordMapping(COORDMAP_SCREEN);
  gen->SetBlur(0, 0);
  gen->SetFlag(UVGEN_FLAG_NOISE, 1);
  gen->SetNoiseLev(4, 0);
  gen->SetMapChannel(500);  // channels stop at the last one a mesh can have
  theHold.Accept(_T("uv"));
  EXPECT_EQ(gen->GetMapChannel(), MAX_MESHMAPS - 1);
  EXPECT_EQ(gen->GetFlag(UVGEN_FLAG_NOISE), 1);
  StdUVGen::State edited = gen->GetState();
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(gen->GetState(), StdUVGen::State());
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(gen->GetState(), edited);

  auto* copy = static_cast<StdUVGen*>(CloneRefHierarchy(gen));
  EXPECT_EQ(copy->GetState(), edited);
  copy->SetUOffs(0.5f, 0);
  EXPECT_EQ(gen->GetUOffs(0), 0.0f);

  MemSave save;
  save.BeginChunk(1);
  ASSERT_EQ(gen->Save(&save), IO_OK);
  save.EndChunk();
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(copy->Load(&load), IO_OK);
  EXPECT_EQ(copy->GetState(), edited);

  // Cut short inside the values: refused, nothing half set.
  std::string cut = save.Bytes().substr(0, 30);
  cut[2] = 30;  // outer length
  cut[8] = 24;  // inner length
  MemLoad damaged(cut);
  copy->SetUOffs(0.5f, 0);
  ASSERT_EQ(damaged.OpenChunk(), IO_OK);
  EXPECT_EQ(copy->Load(&damaged), IO_ERROR);
  EXPECT_EQ(copy->GetUOffs(0), 0.5f);

  copy->DeleteThis();
  gen->DeleteThis();
  theHold.ClearUndoStack();
}

// The transform is kept from the settings; every way the settings change must renew it.
TEST(StdUVGenTest, TransformFollowsUndoRedoCloneLoadAndReset) {
  auto* gen = new StdUVGen();
  const Point3 in(0.75f, 0.5f, 0), turned(0.5f, 0.25f, 0);
  auto expectAt = [&](StdUVGen* g, const Point3& out, const char* what) {
    Matrix3 m;
    g->GetUVTransform(m);
    for (const Point3& r : {g->TransformUV(in), m.PointTransform(in)}) {
      EXPECT_NEAR(r.x, out.x, 1e-5) << what;
      EXPECT_NEAR(r.y, out.y, 1e-5) << what;
    }
  };
  expectAt(gen, in, "new");
  theHold.Begin();
  gen->SetWAng(std::numbers::pi_v<float> / 2, 0);
  theHold.Accept(_T("turn"));
  expectAt(gen, turned, "set");
  ASSERT_TRUE(theHold.Undo());
  expectAt(gen, in, "undone");
  ASSERT_TRUE(theHold.Redo());
  expectAt(gen, turned, "redone");

  auto* copy = static_cast<StdUVGen*>(CloneRefHierarchy(gen));
  expectAt(copy, turned, "clone");
  MemSave save;
  save.BeginChunk(1);
  ASSERT_EQ(StdUVGen().Save(&save), IO_OK);
  save.EndChunk();
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(copy->Load(&load), IO_OK);
  expectAt(copy, in, "loaded defaults");
  gen->Reset();
  expectAt(gen, in, "reset");
  copy->DeleteThis();
  gen->DeleteThis();
  theHold.ClearUndoStack();
}

// ---------------------------------------------------------------------------------------
// host maps

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map = dynamic_cast<Checker*>(GetClassRegistry().Create(_T("Checker")));
    ASSERT_NE(map, nullptr);
    map->SetColor(0, Color(1, 0, 0));
    map->SetColor(1, Color(0, 0, 1));
    gen = static_cast<StdUVGen*>(map->GetTheUVGen());
    ASSERT_NE(gen, nullptr);
  }
  void TearDown() override { map->DeleteMe(); }
  AColor At(float u, float v) {
    sc.uvw = Point3(u, v, 0);
    return map->EvalColor(sc);
  }
  Checker* map = nullptr;
  StdUVGen* gen = nullptr;
  TestShadeContext sc;
  const AColor red{1, 0, 0, 1}, blue{0, 0, 1, 1}, none{0, 0, 0, 0};
};

TEST_F(CheckerTest, QuartersAlternateAndRepeat) {
  struct Case {
    float u, v;
    bool first;
  } cases[] = {{0.25f, 0.25f, true},  {0.75f, 0.25f, false}, {0.25f, 0.75f, false},
               {0.75f, 0.75f, true},  {1.25f, 0.25f, true},  {-0.25f, 0.25f, false},
               {0.25f, -0.25f, false}};
  for (const Case& c : cases)
    ExpectColor(At(c.u, c.v), c.first ? red : blue,
                (std::to_string(c.u) + "," + std::to_string(c.v)).c_str());
  EXPECT_NEAR(map->EvalMono(sc), 1.0f / 3.0f, 1e-6);
}

TEST_F(CheckerTest, FollowsItsUVGenerator) {
  gen->SetUScl(2, 0);
  gen->SetVScl(2, 0);
  // (0.375, 0.125) lands at (0.25, -0.25), wrapped to (0.25, 0.75).
  ExpectColor(At(0.375f, 0.125f), blue, "tiled");
  gen->SetUScl(1, 0);
  gen->SetVScl(1, 0);
  gen->SetTextureTiling(0);
  ExpectColor(At(1.25f, 0.25f), none, "outside a single tile");
  ExpectColor(At(0.25f, 0.25f), red, "inside a single tile");
  gen->SetTextureTiling(TILING_U_MIRROR | TILING_V_WRAP);
  ExpectColor(At(1.25f, 0.25f), blue, "mirrored");

  gen->SetTextureTiling(TILING_U_WRAP | TILING_V_WRAP);
  gen->SetMapChannel(2);
  sc.uvw2 = Point3(5.25f, 5.25f, 0);  // channel 2 reads (0.25, 0.25)
  ExpectColor(At(0.75f, 0.25f), red, "map channel 2");
  gen->SetMapChannel(1);

  gen->SetSlotType(MAPSLOT_ENVIRON);
  gen->SetCoordMapping(COORDMAP_SCREEN);
  sc.screen = Point3(0.75f, 0.25f, 0);
  ExpectColor(At(0.25f, 0.25f), blue, "screen mapping");
  EXPECT_EQ(map->Requirements(0), MAPREQ_SCREEN);
}

TEST_F(CheckerTest, ReportsMappingRequirementsAndClonesItsGenerator) {
  MapChannelSet mapreq, bumpreq;
  map->MappingsRequired(0, mapreq, bumpreq);
  EXPECT_EQ(map->Requirements(0), MAPREQ_UV);
  EXPECT_TRUE(mapreq.test(1));
  EXPECT_EQ(mapreq.count(), 1u);

  auto* copy = static_cast<Checker*>(CloneRefHierarchy(map));
  ASSERT_NE(copy->GetTheUVGen(), nullptr);
  EXPECT_NE(copy->GetTheUVGen(), map->GetTheUVGen());
  EXPECT_EQ(copy->GetColor(1), Color(0, 0, 1));
  copy->DeleteMe();
}

// Only indices 0 and 1 name a colour, each its own; a reset brings back black and white and
// the coordinates' defaults, in the generator the map already had.
TEST_F(CheckerTest, ColoursByTheirIndexAndResetToDefaults) {
  const Color r(1, 0, 0), b(0, 0, 1), green(0, 1, 0);
  const struct {
    int index;
    Color want0, want1;
  } rows[] = {{-1, r, b}, {0, green, b}, {1, r, green}, {2, r, b}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    map->SetColor(0, r);
    map->SetColor(1, b);
    map->SetColor(row.index, green);
    EXPECT_EQ(map->GetColor(0), row.want0);
    EXPECT_EQ(map->GetColor(1), row.want1);
  }
  gen->SetUOffs(0.5f, 0);
  gen->SetTextureTiling(0);
  map->Reset();
  EXPECT_EQ(map->GetColor(0), Color(0, 0, 0));
  EXPECT_EQ(map->GetColor(1), Color(1, 1, 1));
  auto* now = static_cast<StdUVGen*>(map->GetTheUVGen());
  ASSERT_EQ(now, gen) << "the generator the map had";
  EXPECT_EQ(now->GetState(), StdUVGen::State());
  theHold.ClearUndoStack();
}

// A checker whose coordinates were taken away shows nothing and does not bump.
TEST_F(CheckerTest, WithoutCoordinatesShowsNothing) {
  map->ReplaceReference(0, nullptr);
  ASSERT_EQ(map->GetTheUVGen(), nullptr);
  sc.uvw = Point3(0.25f, 0.25f, 0);
  EXPECT_EQ(map->EvalColor(sc), none);
  EXPECT_EQ(map->EvalMono(sc), 0.0f);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
}

// Colours cut short in the file are refused whole, also when a good chunk follows them.
TEST_F(CheckerTest, DamagedColoursAreRefusedWhole) {
  for (bool followed : {false, true}) {
    SCOPED_TRACE(followed);
    const std::string bytes = ObjectChunks(
        0x0100, [](MemSave& save) { for (int i = 0; i < 4; ++i) save.WriteValue(0.5f); }, followed);
    EXPECT_EQ(LoadInto(map, bytes), IO_ERROR);
    EXPECT_EQ(map->GetColor(0), Color(1, 0, 0));
    EXPECT_EQ(map->GetColor(1), Color(0, 0, 1));
  }
}

// A map whose sub-maps need one thing each.
struct TreeMap : Texmap {
  TreeMap(ULONG need, int channel) : need(need), channel(channel) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x163); }
  int NumSubTexmaps() override { return int(subs.size()); }
  Texmap* GetSubTexmap(int i) override { return i >= 0 && i < int(subs.size()) ? subs[i] : nullptr; }
  int SubTexmapOn(int i) override { return i != off; }
  ULONG LocalRequirements(int) override { return need; }
  void LocalMappingsRequired(int, MapChannelSet& mapreq, MapChannelSet&) override { mapreq.set(channel); }
  ULONG need;
  int channel;
  int off = -1;
  std::vector<Texmap*> subs;
};

// A map tree's needs are its own and those of every switched-on sub-map, the first as the last.
TEST(MapTrees, NeedsOfEverySwitchedOnSubMap) {
  TreeMap a(2, 2), b(4, 3), c(8, 4);
  TreeMap root(1, 1);
  root.subs = {&a, &b, &c};
  const struct {
    int off;
    ULONG needs;
    std::vector<int> channels;
  } rows[] = {{-1, 15, {1, 2, 3, 4}}, {0, 13, {1, 3, 4}}, {1, 11, {1, 2, 4}}, {2, 7, {1, 2, 3}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.off);
    root.off = row.off;
    EXPECT_EQ(root.Requirements(0), row.needs);
    MapChannelSet mapreq, bumpreq;
    root.MappingsRequired(0, mapreq, bumpreq);
    MapChannelSet want;
    for (int ch : row.channels) want.set(ch);
    EXPECT_EQ(mapreq, want);
  }
}

// Writes a 24-bit BMP of the given rows, the top row first (the file keeps them bottom up).
bool WriteBmp(const std::wstring& path, const std::vector<std::vector<Color>>& rows) {
  int w = int(rows[0].size()), h = int(rows.size()), stride = (w * 3 + 3) & ~3;
  std::vector<unsigned char> f(54 + size_t(stride) * h, 0);
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = (v >> (8 * i)) & 0xFF;
  };
  f[0] = 'B';
  f[1] = 'M';
  put(2, uint32_t(f.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    const std::vector<Color>& row = rows[h - 1 - y];
    unsigned char* line = &f[54 + size_t(stride) * y];
    for (int x = 0; x < w; ++x) {
      line[3 * x + 0] = (unsigned char)(row[x].b * 255);
      line[3 * x + 1] = (unsigned char)(row[x].g * 255);
      line[3 * x + 2] = (unsigned char)(row[x].r * 255);
    }
  }
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out) return false;
  bool ok = fwrite(f.data(), 1, f.size(), out) == f.size();
  fclose(out);
  return ok;
}

bool WriteBmpRow(const std::wstring& path, const std::vector<Color>& row) { return WriteBmp(path, {row}); }

std::wstring TempFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

MSTR ToMSTR(const std::wstring& w) {
#ifdef UNICODE
  return w;
#else
  return std::string(w.begin(), w.end());  // the temporary paths are ASCII
#endif
}

TEST(ImageMapTest, MissingOrUnreadableFileGivesTransparentBlack) {
  auto* map = dynamic_cast<ImageMap*>(GetClassRegistry().Create(_T("ImageMap")));
  ASSERT_NE(map, nullptr);
  TestShadeContext sc;
  sc.uvw = Point3(0.5f, 0.5f, 0);
  EXPECT_EQ(map->LoadMapFiles(0), 0) << "no file name";
  map->SetMapName(_T("C:\\no\\such\\picture.png"));
  EXPECT_EQ(map->LoadMapFiles(0), 0);
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
  EXPECT_EQ(map->EvalMono(sc), 0.0f);

  std::wstring text = TempFile(L"zhost_not_an_image.png");
  FILE* f = _wfopen(text.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs("this is not a picture", f);
  fclose(f);
  map->SetMapName(ToMSTR(text).c_str());
  EXPECT_EQ(map->LoadMapFiles(0), 0);
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
  _wremove(text.c_str());
  map->DeleteMe();
}

TEST(ImageMapTest, LoadsAnImageAndSamplesItThroughItsUVGenerator) {
  std::wstring path = TempFile(L"zhost_two_pixels.bmp");
  ASSERT_TRUE(WriteBmpRow(path, {Color(1, 0, 0), Color(0, 0, 1)}));
  auto* map = new ImageMap();
  map->SetMapName(ToMSTR(path).c_str());
  ASSERT_EQ(map->LoadMapFiles(0), 1);
  EXPECT_EQ(map->Width(), 2);
  EXPECT_EQ(map->Height(), 1);
  TestShadeContext sc;
  sc.uvw = Point3(0.25f, 0.5f, 0);
  ExpectColor(map->EvalColor(sc), AColor(1, 0, 0, 1), "left pixel centre");
  sc.uvw = Point3(0.75f, 0.5f, 0);
  ExpectColor(map->EvalColor(sc), AColor(0, 0, 1, 1), "right pixel centre");
  sc.uvw = Point3(0.5f, 0.5f, 0);
  ExpectColor(map->EvalColor(sc), AColor(0.5f, 0, 0.5f, 1), "between them");

  MemSave save;
  save.BeginChunk(1);
  ASSERT_EQ(map->Save(&save), IO_OK);
  save.EndChunk();
  auto* loaded = new ImageMap();
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  EXPECT_EQ(loaded->GetMapName(), map->GetMapName());
  EXPECT_FALSE(loaded->IsLoaded()) << "files load when the host asks";
  loaded->DeleteMe();
  map->DeleteMe();
  _wremove(path.c_str());
}

// A 2 x 2 image with a distinct colour in each corner, read at each pixel's centre: v runs up
// from the image's bottom row, u from its left; offsets, tiling and the tiling flags move
// the sample before it is read, each axis by its own settings.
TEST(ImageMapTest, ReadsEachCornerTheRightWayRoundThroughItsCoordinates) {
  const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), white(1, 1, 1);
  std::wstring path = TempFile(L"zhost_four_corners.bmp");
  ASSERT_TRUE(WriteBmp(path, {{red, green}, {blue, white}}));  // top row first
  auto* map = new ImageMap();
  map->SetMapName(ToMSTR(path).c_str());
  ASSERT_EQ(map->LoadMapFiles(0), 1);
  ASSERT_EQ(map->Height(), 2);
  auto* uv = static_cast<StdUVGen*>(map->GetTheUVGen());
  const int wrap = TILING_U_WRAP | TILING_V_WRAP;
  const AColor none(0, 0, 0, 0);
  const struct {
    const char* what;
    float uOffs, vOffs, uScl, vScl;
    int tiling;
    float u, v;
    AColor want;
  } cases[] = {
      {"bottom left", 0, 0, 1, 1, wrap, 0.25f, 0.25f, AColor(blue, 1)},
      {"bottom right", 0, 0, 1, 1, wrap, 0.75f, 0.25f, AColor(white, 1)},
      {"top left", 0, 0, 1, 1, wrap, 0.25f, 0.75f, AColor(red, 1)},
      {"top right", 0, 0, 1, 1, wrap, 0.75f, 0.75f, AColor(green, 1)},
      {"halfway up the left edge", 0, 0, 1, 1, wrap, 0.25f, 0.5f, AColor(0.5f, 0, 0.5f, 1)},
      {"u offset half a tile", 0.5f, 0, 1, 1, wrap, 0.25f, 0.25f, AColor(white, 1)},
      {"v offset half a tile", 0, 0.5f, 1, 1, wrap, 0.25f, 0.25f, AColor(red, 1)},
      {"u tiled twice about the centre", 0, 0, 2, 1, wrap, 0.875f, 0.25f, AColor(blue, 1)},
      {"v tiled twice about the centre", 0, 0, 1, 2, wrap, 0.25f, 0.875f, AColor(blue, 1)},
      {"u wraps past the right edge", 0, 0, 1, 1, wrap, 1.25f, 0.25f, AColor(blue, 1)},
      {"u mirrors past the right edge", 0, 0, 1, 1, TILING_U_MIRROR | TILING_V_WRAP, 1.25f, 0.25f, AColor(white, 1)},
      {"v mirrors past the top edge", 0, 0, 1, 1, TILING_U_WRAP | TILING_V_MIRROR, 0.25f, 1.25f, AColor(red, 1)},
      {"u mirrors below the left edge", 0, 0, 1, 1, TILING_U_MIRROR | TILING_V_WRAP, -0.25f, 0.75f, AColor(red, 1)},
      {"u neither wraps nor mirrors", 0, 0, 1, 1, TILING_V_WRAP, 1.25f, 0.25f, none},
      {"v neither wraps nor mirrors", 0, 0, 1, 1, TILING_U_WRAP, 0.25f, 1.25f, none},
  };
  TestShadeContext sc;
  for (const auto& c : cases) {
    uv->SetUOffs(c.uOffs, 0);
    uv->SetVOffs(c.vOffs, 0);
    uv->SetUScl(c.uScl, 0);
    uv->SetVScl(c.vScl, 0);
    uv->SetTextureTiling(c.tiling);
    sc.uvw = Point3(c.u, c.v, 0);
    ExpectColor(map->EvalColor(sc), c.want, c.what);
  }
  map->DeleteMe();
  _wremove(path.c_str());
}

// Every field of a host map, for comparing a copy with its original: its name, effects
// channel and coordinates, and its kind's own settings (an image by its size and samples).
std::string MapFields(Texmap* m) {
  std::ostringstream s;
  auto colour = [&](const AColor& c) { s << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a << " | "; };
  s << std::string(m->GetName().begin(), m->GetName().end()) << " | gbuf " << m->GetGBufID() << " | ";
  if (auto* g = dynamic_cast<StdUVGen*>(m->GetTheUVGen())) {
    const StdUVGen::State& st = g->GetState();
    s << "uv " << st.uOffs << ' ' << st.vOffs << ' ' << st.uScl << ' ' << st.vScl << ' ' << st.tiling << ' '
      << st.mapChannel << " | ";
  }
  if (auto* c = dynamic_cast<Checker*>(m)) {
    colour(AColor(c->GetColor(0), 1));
    colour(AColor(c->GetColor(1), 1));
  }
  if (auto* i = dynamic_cast<ImageMap*>(m)) {
    s << std::string(i->GetMapName().begin(), i->GetMapName().end()) << " | loaded " << i->IsLoaded() << ' '
      << i->Width() << 'x' << i->Height() << " | ";
    TestShadeContext sc;
    for (const Point3& at : {Point3(0.1f, 0.2f, 0), Point3(0.5f, 0.75f, 0), Point3(0.9f, 0.4f, 0)}) {
      sc.uvw = at;
      colour(i->EvalColor(sc));
    }
  }
  if (auto* q = dynamic_cast<StdCubic*>(m)) s << "size " << q->GetSize() << " | ";
  return s.str();
}

// Each host map with no field at its default: a clone and a saved and loaded copy hold every
// field, the coordinates as a copy of their own. An effects channel of 0 adds nothing to the
// map's bytes (files of maps without one stay as they were); a damaged channel is refused
// and changes nothing.
TEST(HostMapFiles, ClonesAndFilesKeepEveryField) {
  const std::wstring path = TempFile(L"zhost_map_fields.bmp");
  ASSERT_TRUE(WriteBmp(path, {{Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)},
                              {Color(1, 1, 0), Color(0, 1, 1), Color(1, 0, 1)}}));
  auto* checker = new Checker();
  checker->SetColor(0, Color(0.1f, 0.2f, 0.3f));
  checker->SetColor(1, Color(0.6f, 0.5f, 0.4f));
  auto* image = new ImageMap();
  image->SetMapName(ToMSTR(path).c_str());
  ASSERT_EQ(image->LoadMapFiles(0), 1);
  auto* cubic = new StdCubic();
  cubic->SetSize(37);
  const struct {
    Texmap* map;
    const TCHAR* name;
    ULONG channel;
  } maps[] = {{checker, _T("Tiles"), 6}, {image, _T("Picture"), 9}, {cubic, _T("Mirror"), 12}};
  for (const auto& row : maps) {
    Texmap* m = row.map;
    SCOPED_TRACE(std::string(MSTR(row.name).begin(), MSTR(row.name).end()));
    m->SetName(row.name);
    if (auto* g = dynamic_cast<StdUVGen*>(m->GetTheUVGen())) {
      g->SetUOffs(0.25f, 0);
      g->SetVScl(2, 0);
      g->SetTextureTiling(TILING_U_MIRROR | TILING_V_WRAP);
    }
    const std::string plain = SavedBytes(m);
    {
      MemLoad load(plain);
      ASSERT_EQ(load.OpenChunk(), IO_OK);
      ASSERT_EQ(load.OpenChunk(), IO_OK);
      load.CloseChunk();
      EXPECT_EQ(load.OpenChunk(), IO_END) << "one chunk of the map's own without a channel";
    }
    m->SetGBufID(row.channel);
    const std::string fields = MapFields(m);

    auto* clone = static_cast<Texmap*>(CloneRefHierarchy(m));
    EXPECT_EQ(MapFields(clone), fields);
    if (m->GetTheUVGen()) {
      EXPECT_NE(clone->GetTheUVGen(), m->GetTheUVGen());
    }
    clone->DeleteThis();

    std::string bytes;
    ASSERT_TRUE(SaveReferenceGraph({m}, bytes));
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<Texmap*>(roots[0]);
    if (auto* i = dynamic_cast<ImageMap*>(loaded)) {
      EXPECT_FALSE(i->IsLoaded()) << "files load when the host asks";
      EXPECT_EQ(i->LoadMapFiles(0), 1);
    }
    EXPECT_EQ(MapFields(loaded), fields);
    DropLoadedRoots(roots);

    // A channel chunk cut short: refused, the channel as it was.
    MemSave damaged;
    damaged.BeginChunk(1);
    damaged.BeginChunk(0x0400);
    damaged.WriteValue(uint16_t(3));
    damaged.EndChunk();
    damaged.EndChunk();
    EXPECT_NE(LoadInto(m, damaged.Bytes()), IO_OK);
    EXPECT_EQ(m->GetGBufID(), row.channel);
    m->DeleteThis();
  }
  _wremove(path.c_str());
  theHold.ClearUndoStack();
}

// An image wider than high, its top row red, green, blue and its bottom row yellow, cyan,
// magenta.
const std::vector<std::vector<Color>> kWide = {{Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)},
                                               {Color(1, 1, 0), Color(0, 1, 1), Color(1, 0, 1)}};

// An image map of kWide, loaded from a file of its own; gone with its file as the case ends.
struct WideImageMap {
  explicit WideImageMap(const wchar_t* name) : path(TempFile(name)) {}
  ~WideImageMap() {
    map->DeleteMe();
    _wremove(path.c_str());
  }
  void Load() {
    ASSERT_TRUE(WriteBmp(path, kWide));
    map->SetMapName(ToMSTR(path).c_str());
    ASSERT_EQ(map->LoadMapFiles(0), 1);
  }
  const std::wstring path;
  ImageMap* const map = new ImageMap();
};

// Every pixel of an image wider than high at its centre, and samples across each edge,
// where the image repeats: the first column meets the last, the top row the bottom one.
TEST(ImageMapTest, ReadsEveryPixelOfAWideImageAndAcrossItsEdges) {
  WideImageMap wide(L"zhost_wide.bmp");
  ASSERT_NO_FATAL_FAILURE(wide.Load());
  ImageMap* const map = wide.map;
  EXPECT_EQ(map->Width(), 3);
  EXPECT_EQ(map->Height(), 2);
  TestShadeContext sc;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      sc.uvw = Point3((x + 0.5f) / 3, 1 - (y + 0.5f) / 2, 0);
      ExpectColor(map->EvalColor(sc), AColor(kWide[y][x], 1),
                  ("pixel " + std::to_string(x) + "," + std::to_string(y)).c_str());
    }
  const struct {
    const char* what;
    float u, v;
    AColor want;
  } edges[] = {
      {"left edge, bottom row: magenta and yellow", 0, 0.25f, AColor(1, 0.5f, 0.5f, 1)},
      {"left edge, top row: blue and red", 0, 0.75f, AColor(0.5f, 0, 0.5f, 1)},
      {"right edge, bottom row", 0.95f, 0.25f, AColor(1, 0.35f, 0.65f, 1)},
      {"top edge, first column: a quarter yellow", 1.0f / 6, 0.875f, AColor(1, 0.25f, 0, 1)},
      {"bottom edge, first column: three tenths red", 1.0f / 6, 0.1f, AColor(1, 0.7f, 0, 1)},
  };
  for (const auto& e : edges) {
    sc.uvw = Point3(e.u, e.v, 0);
    ExpectColor(map->EvalColor(sc), e.want, e.what);
  }
}

// A null name is no name; the same name again keeps the image; another name drops it whole;
// a loaded image stays loaded when its file goes away.
TEST(ImageMapTest, NamesKeepOrDropTheImage) {
  WideImageMap wide(L"zhost_named.bmp");
  ASSERT_NO_FATAL_FAILURE(wide.Load());
  ImageMap* const map = wide.map;
  const std::wstring& path = wide.path;
  map->SetMapName(ToMSTR(path).c_str());
  EXPECT_TRUE(map->IsLoaded()) << "the same name";
  _wremove(path.c_str());
  EXPECT_EQ(map->LoadMapFiles(0), 1) << "loaded before its file went";
  TestShadeContext sc;
  sc.uvw = Point3(0.5f, 0.75f, 0);
  ExpectColor(map->EvalColor(sc), AColor(0, 1, 0, 1), "still the image");
  map->SetMapName(_T("C:\\elsewhere\\other.png"));
  EXPECT_FALSE(map->IsLoaded());
  EXPECT_EQ(map->Width(), 0);
  EXPECT_EQ(map->Height(), 0);
  EXPECT_EQ(map->GetMapName(), MSTR(_T("C:\\elsewhere\\other.png")));
  map->SetMapName(nullptr);
  EXPECT_EQ(map->GetMapName(), MSTR());
  EXPECT_EQ(map->LoadMapFiles(0), 0);
}

// Files that hold no image the map can take leave it empty: an empty file, an image whose
// header promises more than can be made or no pixels at all (the reader hands out an image
// of no rows), a file over the largest size it reads (256 MiB; sparse files here, of a small
// image and nothing after it), each at its bound.
TEST(ImageMapTest, RefusesFilesItCannotTake) {
  constexpr long long kLargest = 256LL << 20;
  const std::wstring path = TempFile(L"zhost_refused.img");
  auto write = [&](const std::string& bytes, long long size) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
    LARGE_INTEGER at;
    at.QuadPart = size;
    ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
  };
  const std::wstring bmp = TempFile(L"zhost_refused_source.bmp");
  ASSERT_TRUE(WriteBmp(bmp, kWide));
  std::string image;
  {
    FILE* f = _wfopen(bmp.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) image.append(buffer, n);
    fclose(f);
    _wremove(bmp.c_str());
  }
  const std::string tooLarge = "P6\n30000 30000\n255\n" + std::string(16, '\x7F');
  const struct {
    const char* what;
    std::string bytes;
    long long size;
    int loads;
  } rows[] = {
      {"an empty file", "", 0, 0},
      {"a header promising more than fits", tooLarge, (long long)tooLarge.size(), 0},
      {"an image of no rows", "P6\n5 0\n255\n", 11, 0},
      {"an image of no columns", "P6\n0 5\n255\n", 11, 0},
      {"the image alone", image, (long long)image.size(), 1},
      {"one byte under the largest", image, kLargest - 1, 1},
      {"the largest", image, kLargest, 1},
      {"one byte over the largest", image, kLargest + 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(write(row.bytes, row.size));
    auto* map = new ImageMap();
    map->SetMapName(ToMSTR(path).c_str());
    EXPECT_EQ(map->LoadMapFiles(0), row.loads);
    EXPECT_EQ(map->IsLoaded(), row.loads == 1);
    EXPECT_EQ(map->Width(), row.loads ? 3 : 0);
    EXPECT_EQ(map->Height(), row.loads ? 2 : 0);
    map->DeleteMe();
  }
  _wremove(path.c_str());
}

// A sample's filter may be unbounded (a surface seen edge on): the image's slope there is
// none, never a slope that is no number.
TEST(ImageMapTest, UnboundedFilterGivesNoBump) {
  WideImageMap wide(L"zhost_bumped.bmp");
  ASSERT_NO_FATAL_FAILURE(wide.Load());
  ImageMap* const map = wide.map;
  TestShadeContext sc;
  sc.uvw = Point3(0.4f, 0.5f, 0);
  EXPECT_NE(map->EvalNormalPerturb(sc), Point3(0, 0, 0)) << "the image slopes here";
  sc.duvw = Point3(INFINITY, INFINITY, 0);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
}

// A file name cut short is refused and the name stays, also when a good chunk follows it.
TEST(ImageMapTest, DamagedFileNameIsRefused) {
  auto* map = new ImageMap();
  map->SetMapName(_T("kept.png"));
  for (bool followed : {false, true}) {
    SCOPED_TRACE(followed);
    const std::string bytes = ObjectChunks(
        0x0200,
        [](MemSave& save) {
          save.WriteValue(uint32_t(5));
          save.WriteValue(uint16_t('a'));
        },
        followed);
    EXPECT_EQ(LoadInto(map, bytes), IO_ERROR);
    EXPECT_EQ(map->GetMapName(), MSTR(_T("kept.png")));
  }
  map->DeleteMe();
}

// An image map's file is stored by its place beside the scene file, and read back beside
// wherever the scene file is then.
TEST(HostMapFiles, ImageFilesStandBesideTheScene) {
  auto* map = new ImageMap();
  map->SetMapName(ToMSTR(L"Z:\\a\\b\\maps\\t.png").c_str());
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({map}, bytes, nullptr, L"Z:\\a\\b\\"));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, nullptr, L"Z:\\c\\"));
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(static_cast<ImageMap*>(roots[0])->GetMapName(), ToMSTR(L"Z:\\c\\maps\\t.png"));
  DropLoadedRoots(roots);
  map->DeleteThis();
}

TEST(ShadeContextTest, TextureCacheKeepsOneValuePerMap) {
  TestShadeContext sc;
  auto* a = new Checker();
  auto* b = new Checker();
  AColor c;
  float f = 0;
  EXPECT_FALSE(sc.GetCache(a, c));
  sc.PutCache(a, AColor(1, 2, 3, 4));
  sc.PutCache(b, 0.5f);
  ASSERT_TRUE(sc.GetCache(a, c));
  EXPECT_EQ(c, AColor(1, 2, 3, 4));
  EXPECT_FALSE(sc.GetCache(a, f)) << "only the colour of a was stored";
  ASSERT_TRUE(sc.GetCache(b, f));
  EXPECT_EQ(f, 0.5f);
  sc.TossCache(a);
  EXPECT_FALSE(sc.GetCache(a, c));
  EXPECT_TRUE(sc.GetCache(b, f));
  sc.PutCache(nullptr, AColor(1, 1, 1, 1));
  EXPECT_FALSE(sc.GetCache(nullptr, c));
  a->DeleteMe();
  b->DeleteMe();
}

// Eight maps fit; a ninth pushes out the oldest, a tossed entry's room is taken before
// anything is pushed out, and a cleared cache starts over.
TEST(ShadeContextTest, TextureCacheMakesRoomOldestFirst) {
  auto map = [](int i) { return reinterpret_cast<Texmap*>(std::uintptr_t(0x100 * (i + 1))); };
  struct Case {
    const char* name;
    std::vector<int> put, toss;  // put in order; toss after the first eight
    bool clearFirst;
    std::vector<int> kept, lost;
  };
  const Case cases[] = {
      {"eight fit", {0, 1, 2, 3, 4, 5, 6, 7}, {}, false, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {"a ninth pushes out the first", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, false, {1, 2, 3, 4, 5, 6, 7, 8}, {0}},
      {"then the second goes", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, false, {2, 3, 4, 5, 6, 7, 8, 9}, {0, 1}},
      {"a tossed entry's room first", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {3}, false, {0, 1, 2, 4, 5, 6, 7, 8}, {3}},
      {"two tossed rooms, lowest first", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {5, 2}, false,
       {1, 3, 4, 6, 7, 8, 9, 10}, {0, 2, 5}},
      {"a cleared cache starts over", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, true, {1, 2, 3, 4, 5, 6, 7, 8}, {0}},
  };
  for (const Case& k : cases) {
    TestShadeContext sc;
    if (k.clearFirst) {
      // Leave the eviction turn at the fourth entry, then clear: nothing of it stays.
      for (int i = 20; i < 31; ++i) sc.PutCache(map(i), float(i));
      sc.ClearCache();
      for (int i = 20; i < 31; ++i) {
        float f = 0;
        EXPECT_FALSE(sc.GetCache(map(i), f)) << k.name << ": " << i << " cleared";
      }
    }
    for (size_t n = 0; n < k.put.size(); ++n) {
      if (n == 8)
        for (int t : k.toss) sc.TossCache(map(t));
      sc.PutCache(map(k.put[n]), float(k.put[n]));
    }
    for (int i : k.kept) {
      float f = -1;
      EXPECT_TRUE(sc.GetCache(map(i), f)) << k.name << ": " << i << " kept";
      EXPECT_EQ(f, float(i)) << k.name;
    }
    for (int i : k.lost) {
      float f = -1;
      EXPECT_FALSE(sc.GetCache(map(i), f)) << k.name << ": " << i << " lost";
    }
  }
}

// ---------------------------------------------------------------------------------------
// reference container

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = dynamic_cast<RefTargetContainer*>(
        GetClassRegistry().Create(REF_TARGET_CLASS_ID, REFTARGET_CONTAINER_CLASS_ID));
    ASSERT_NE(box, nullptr);
    for (auto*& t : items) t = new TestTarget(0, &deletions);
  }
  void TearDown() override {
    // Every case lists all items, so the container takes them along.
    if (box) box->DeleteMe();
    theHold.ClearUndoStack();
  }
  RefTargetContainer* box = nullptr;
  TestTarget* items[3] = {};
  int deletions = 0;
};

TEST_F(ContainerTest, AppendFindAndRemove) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box->AppendItem(items[i]), i);
  EXPECT_EQ(box->GetNumItems(), 3);
  EXPECT_EQ(box->NumRefs(), 3);
  EXPECT_EQ(box->FindItem(items[2]), 2);
  EXPECT_EQ(box->GetItem(3), nullptr);
  EXPECT_EQ(box->GetItem(-1), nullptr);

  EXPECT_TRUE(box->RemoveItem(0));
  EXPECT_EQ(deletions, 1) << "the container held the only reference";
  EXPECT_EQ(box->GetNumItems(), 2);
  EXPECT_EQ(box->GetItem(0), items[1]);
  EXPECT_EQ(box->GetItem(1), items[2]);
  EXPECT_EQ(box->FindItem(items[2]), 1);
  EXPECT_FALSE(box->RemoveItem(2));
  EXPECT_FALSE(box->RemoveItem(-1));
  EXPECT_EQ(box->FindItem(nullptr), -1);

  EXPECT_TRUE(box->SetItem(0, items[2]));
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(items[2]->NumDependents(), 2);
  EXPECT_FALSE(box->SetItem(5, items[2]));
  EXPECT_EQ(box->AppendItem(box), -1) << "a container cannot hold itself";
  EXPECT_EQ(box->GetNumItems(), 2);
}

// Whoever holds the list hears of each change to it: an append, a removal, an item set.
TEST_F(ContainerTest, EachChangeOfTheListTellsItsHolders) {
  auto* holder = new TestTarget(1);
  ASSERT_EQ(holder->ReplaceReference(0, box), REF_SUCCEED);
  const std::function<bool()> changes[] = {[&] { return box->AppendItem(items[0]) == 0; },
                                           [&] { return box->AppendItem(items[1]) == 1; },
                                           [&] { return box->SetItem(0, items[2]); },
                                           [&] { return box->RemoveItem(1); }};
  for (size_t k = 0; k < std::size(changes); ++k) {
    holder->messages.clear();
    ASSERT_TRUE(changes[k]()) << k;
    ASSERT_EQ(holder->messages.size(), 1u) << k;
    EXPECT_EQ(holder->messages[0].from, box) << k;
    EXPECT_EQ(holder->messages[0].message, REFMSG_CHANGE) << k;
  }
  holder->DeleteReference(0);  // the box goes with its last reference
  box = nullptr;
  delete holder;
}

TEST_F(ContainerTest, UndoPutsItemsAndSlotsBack) {
  for (TestTarget* t : items) box->AppendItem(t);
  theHold.Begin();
  box->RemoveItem(1);
  box->AppendItem(items[1]);
  box->RemoveItem(0);
  theHold.Accept(_T("list"));
  ASSERT_EQ(box->GetNumItems(), 2);
  EXPECT_EQ(box->GetItem(0), items[2]);
  EXPECT_EQ(box->GetItem(1), items[1]);
  EXPECT_EQ(deletions, 0) << "the undo step keeps the removed item";
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(box->GetNumItems(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box->GetItem(i), items[i]) << i;
  ASSERT_TRUE(theHold.Redo());
  ASSERT_EQ(box->GetNumItems(), 2);
  EXPECT_EQ(box->GetItem(0), items[2]);
  EXPECT_EQ(box->GetItem(1), items[1]);
}

TEST_F(ContainerTest, DeletedItemLeavesTheList) {
  for (TestTarget* t : items) box->AppendItem(t);
  items[1]->DeleteMe();
  EXPECT_EQ(deletions, 1);
  ASSERT_EQ(box->GetNumItems(), 2);
  EXPECT_EQ(box->GetItem(0), items[0]);
  EXPECT_EQ(box->GetItem(1), items[2]);
}

TEST_F(ContainerTest, CloneSharesItemsAndCountSavesAndLoads) {
  for (TestTarget* t : items) box->AppendItem(t);
  auto* copy = static_cast<RefTargetContainer*>(CloneRefHierarchy(box));
  ASSERT_EQ(copy->GetNumItems(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->GetItem(i), items[i]);
  EXPECT_EQ(items[0]->NumDependents(), 2);
  copy->DeleteMe();
  EXPECT_EQ(deletions, 0);

  MemSave save;
  save.BeginChunk(1);
  ASSERT_EQ(box->Save(&save), IO_OK);
  save.EndChunk();
  auto* loaded = new RefTargetContainer();
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  EXPECT_EQ(loaded->GetNumItems(), 3) << "slots ready for the host's references";
  EXPECT_EQ(loaded->GetItem(0), nullptr);

  std::string bytes = save.Bytes();
  int negative = -5;
  bytes.replace(12, 4, reinterpret_cast<const char*>(&negative), 4);
  MemLoad damaged(bytes);
  auto* other = new RefTargetContainer();
  ASSERT_EQ(damaged.OpenChunk(), IO_OK);
  EXPECT_EQ(other->Load(&damaged), IO_ERROR);
  EXPECT_EQ(other->GetNumItems(), 0);
  other->DeleteMe();
  loaded->DeleteMe();
}

// A list of n items at -1, 0, n - 1, n and n + 1; refused changes leave the list and its
// undo as they were.
TEST_F(ContainerTest, EveryIndexAtItsBoundsAndRefusalsChangeNothing) {
  for (TestTarget* t : items) ASSERT_GE(box->AppendItem(t), 0);
  const int n = 3;
  auto list = [&] {
    std::vector<ReferenceTarget*> v;
    for (int i = 0; i < box->GetNumItems(); ++i) v.push_back(box->GetItem(i));
    return v;
  };
  const std::vector<ReferenceTarget*> all(items, items + n);
  const struct {
    int index;
    ReferenceTarget* item;
  } reads[] = {{-1, nullptr}, {0, items[0]}, {n - 1, items[n - 1]}, {n, nullptr}, {n + 1, nullptr}};
  for (const auto& c : reads) {
    EXPECT_EQ(box->GetItem(c.index), c.item) << c.index;
    EXPECT_EQ(box->GetReference(c.index), c.item) << c.index;
  }

  TestTarget* spare = new TestTarget(0, &deletions);
  auto* holdsBox = new TestTarget(1, &deletions);
  ASSERT_EQ(holdsBox->ReplaceReference(0, box), REF_SUCCEED);
  for (int i : {-1, n, n + 1}) {
    EXPECT_FALSE(box->SetItem(i, spare)) << i;
    EXPECT_FALSE(box->RemoveItem(i)) << i;
    EXPECT_EQ(list(), all) << i;
  }
  EXPECT_FALSE(box->SetItem(0, holdsBox)) << "a loop";
  EXPECT_FALSE(box->SetItem(n - 1, box)) << "itself";
  EXPECT_EQ(list(), all);
  EXPECT_EQ(spare->NumDependents(), 0);

  // A refused append in a step: undoing and redoing the step brings back only what was taken.
  std::vector<ReferenceTarget*> more = all;
  more.push_back(spare);
  theHold.Begin();
  EXPECT_EQ(box->AppendItem(spare), n);
  EXPECT_EQ(box->AppendItem(holdsBox), -1);
  theHold.Accept(_T("append"));
  EXPECT_EQ(list(), more);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(list(), all);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(list(), more);
  ASSERT_TRUE(box->RemoveItem(n));
  theHold.ClearUndoStack();
  spare = new TestTarget(0, &deletions);
  deletions = 0;

  // The last item set and removed.
  EXPECT_TRUE(box->SetItem(n - 1, spare));
  EXPECT_EQ(deletions, 1) << "the item it held had nothing else";
  EXPECT_EQ(box->GetItem(n - 1), spare);
  EXPECT_TRUE(box->RemoveItem(n - 1));
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(list(), std::vector<ReferenceTarget*>(items, items + n - 1));
  holdsBox->ReplaceReference(0, nullptr, false);  // the fixture deletes the list
  delete holdsBox;
}

// A file's count of items: the most a file may give is taken, one more is damage.
TEST_F(ContainerTest, LoadTakesTheMostItemsAndRefusesOneMore) {
  const int most = 1 << 24;
  const struct {
    int count;
    IOResult want;
  } cases[] = {{-1, IO_ERROR}, {0, IO_OK}, {most - 1, IO_OK}, {most, IO_OK}, {most + 1, IO_ERROR}};
  for (const auto& c : cases) {
    MemSave save;
    save.BeginChunk(1);
    save.BeginChunk(0x0100);
    save.WriteValue(c.count);
    save.EndChunk();
    save.EndChunk();
    MemLoad load(save.Bytes());
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    auto* loaded = new RefTargetContainer();
    EXPECT_EQ(loaded->Load(&load), c.want) << c.count;
    EXPECT_EQ(loaded->GetNumItems(), c.want == IO_OK ? c.count : 0) << c.count;
    loaded->DeleteMe();
  }
}

}  // namespace
