#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "frame/reference_holder.h"
#include "../fingerprint.h"
#include "host.h"
#include "materials/maps/stroke_map.h"
#include "stroke_map_fixture.h"
#include "stroke_test_context.h"

namespace {

// Stroke units per unit of u and v without a render context.
constexpr float kUnits = 480.0f;

struct StrokePattern : StrokeMapTest {
  IParamBlock2* basic() { return map->GetBlock(kStrokeRefBasic); }
  void Set(int blockId, ParamID id, float v) { map->GetBlock(blockId)->SetValue(id, 0, v); }
  void SetInt(int blockId, ParamID id, int v) { map->GetBlock(blockId)->SetValue(id, 0, v); }
  void Update() {
    Interval valid = FOREVER;
    map->Update(0, valid);
  }
  // The pattern at stroke-space (X, Y) for a sample without a render context.
  AColor At(float X, float Y, int frame = 0, float scale = 1.0f) {
    Update();
    return map->SampleStrokes(sc, 0.5f + X / kUnits, 0.5f - Y / kUnits, frame, scale);
  }

  StrokeTestContext sc;
};

TEST_F(StrokePattern, RandomTablesFollowTheirGenerator) {
  const auto& A = StrokeRandomTableA();
  const auto& B = StrokeRandomTableB();
  const int a[] = {13319, 56418, 16641, 21780, 61963};
  const int b[] = {31786, 40489, 20508, 61811, 56030};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(A[k], a[k]) << k;
    EXPECT_EQ(B[k], b[k]) << k;
  }
  EXPECT_EQ(A[65535], 1024);  // the full period returns to the seed
  EXPECT_EQ(B[65535], 55535);
  for (int k = 1; k < 65536; ++k) ASSERT_EQ(B[k], (B[k - 1] * 2061 + 7) % 65536) << k;
}

TEST_F(StrokePattern, CellSeeds) {
  EXPECT_EQ(StrokeCellSeed(0, 0, 0), 53598u);
  // Only the low 16 bits of the frame count, negative frames included.
  for (int f : {0, 1, 77, 40000})
    for (auto [j, i] : {std::pair{0, 0}, {3, -2}, {-7, 11}}) {
      EXPECT_EQ(StrokeCellSeed(j, i, f), StrokeCellSeed(j, i, f + 65536)) << f;
      EXPECT_EQ(StrokeCellSeed(j, i, f - 65536), StrokeCellSeed(j, i, f)) << f;
    }
  EXPECT_EQ(StrokeCellSeed(2, 5, -1), StrokeCellSeed(2, 5, 65535));
  // Negative cells take the keys from 65536 down; keys repeat beyond.
  EXPECT_EQ(StrokeCellSeed(-1, 0, 0), StrokeCellSeed(65535, 0, 0));
  EXPECT_EQ(StrokeCellSeed(0, -3, 0), StrokeCellSeed(0, 65533, 0));
  EXPECT_EQ(StrokeCellSeed(65536 + 4, 0, 0), StrokeCellSeed(4, 0, 0));
  EXPECT_NE(StrokeCellSeed(-1, 0, 0), StrokeCellSeed(1, 0, 0));
  for (int k : {-70000, -65537, 100000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    EXPECT_LT(StrokeCellSeed(k, k, k), 65536u) << k;
}

TEST_F(StrokePattern, DefaultDotsOnATwentyUnitGrid) {
  struct Case {
    float x, y;
    float coverage;  // -1: strictly between 0 and 1
  };
  const Case cases[] = {
      {10, 10, 1},    {30, 10, 1},     {-10, -10, 1},  {-30, 50, 1},  {10 + 4.4f, 10, 1},
      {10, 10 - 4.4f, 1}, {10 + 4.8f, 10, -1}, {10, 10 + 4.8f, -1}, {10 + 5.2f, 10, 0},
      {0, 0, 0},      {20, 20, 0},     {20, 10, 0},    {-20, 10, 0},  {10 + 3.6f, 10 + 3.6f, 0},
  };
  for (const Case& c : cases) {
    const AColor a = At(c.x, c.y);
    if (c.coverage < 0) {
      EXPECT_GT(a.a, 0.0f) << c.x << "," << c.y;
      EXPECT_LT(a.a, 1.0f) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(a.a, c.coverage) << c.x << "," << c.y;
    }
    EXPECT_EQ(a.r, 0.0f);  // black strokes, and black where there is none
  }
  // The soft rim falls from 1 at 0.9 of the radius to 0 at the radius.
  float last = 1.0f;
  for (float r : {4.5f, 4.6f, 4.7f, 4.8f, 4.9f, 4.99f}) {
    const float q = At(10 + r, 10).a;
    EXPECT_LE(q, last) << r;
    last = q;
  }
  EXPECT_LT(last, 0.01f);
}

TEST_F(StrokePattern, WidthHundredIsTheTintedBaseColour) {
  basic()->SetValue(kStrokeColor, 0, Color(0.2f, 0.4f, 0.6f));
  Set(kStrokeRefBasic, kStrokeWidth, 100.0f);
  for (float x : {0.0f, 13.0f, -170.0f}) EXPECT_EQ(At(x, x * 0.5f), AColor(0.2f, 0.4f, 0.6f, 1.0f));
  map->SetSubTexmap(0, new StrokeConstMap(AColor(1, 0, 0, 0.5f)));
  Set(kStrokeRefBasic, kStrokeMapOpacity, 50.0f);
  // base × (1 - 0.5 × 0.5) + map × 0.5
  const AColor a = At(3, 3);
  EXPECT_FLOAT_EQ(a.r, 0.2f * 0.75f + 0.5f);
  EXPECT_FLOAT_EQ(a.g, 0.4f * 0.75f);
  EXPECT_FLOAT_EQ(a.b, 0.6f * 0.75f);
  EXPECT_EQ(a.a, 1.0f);
  SetInt(kStrokeRefBasic, kStrokeMapEnable, 0);
  EXPECT_EQ(At(3, 3), AColor(0.2f, 0.4f, 0.6f, 1.0f));
}

TEST_F(StrokePattern, PartialCoverageKeepsTheStrokeColour) {
  basic()->SetValue(kStrokeColor, 0, Color(0.2f, 0.4f, 0.6f));
  Set(kStrokeRefBasic, kStrokeAnti, 100.0f);  // soft all the way from the axis
  const AColor a = At(10 + 4.0f, 10);
  ASSERT_GT(a.a, 0.0f);
  ASSERT_LT(a.a, 1.0f);
  EXPECT_FLOAT_EQ(a.r, 0.2f);
  EXPECT_FLOAT_EQ(a.g, 0.4f);
  EXPECT_FLOAT_EQ(a.b, 0.6f);
}

TEST_F(StrokePattern, FramesApartBy65536DrawAlike) {
  Set(kStrokeRefCoordExt, kStrokeRandomU, 0.3f);
  Set(kStrokeRefCoordExt, kStrokeRandomV, 0.2f);
  Set(kStrokeRefBasic, kStrokeHrnd, 80.0f);
  Set(kStrokeRefBasic, kStrokeAngleRnd, 90.0f);
  Set(kStrokeRefBasic, kStrokeLength, 12.0f);
  bool moves = false;
  for (int f : {0, 5, 30000}) {
    for (float x = -40; x <= 40; x += 3.7f) {
      const AColor a = At(x, x * 0.7f, f);
      EXPECT_EQ(a, At(x, x * 0.7f, f + 65536)) << f << " " << x;
      EXPECT_EQ(a, At(x, x * 0.7f, f - 65536)) << f << " " << x;
      if (!(a == At(x, x * 0.7f, f + 1))) moves = true;
    }
  }
  EXPECT_TRUE(moves);
}

TEST_F(StrokePattern, StrokeScaleShrinksThePattern) {
  // At scale 2 the dot of cell (0, 0) shows at half the distance from the centre.
  EXPECT_EQ(At(5, 5, 0, 2.0f).a, 1.0f);
  EXPECT_EQ(At(10, 10, 0, 2.0f).a, 0.0f);
}

TEST_F(StrokePattern, DampingWithAFlatCurveChangesNothing) {
  Set(kStrokeRefBasic, kStrokeLength, 20.0f);
  Set(kStrokeRefBasic, kStrokeWidthRnd, 50.0f);
  Set(kStrokeRefBasic, kStrokeAngleRnd, 40.0f);
  Set(kStrokeRefBasic, kStrokeHrnd, 50.0f);
  std::vector<AColor> plain;
  for (float x = -30; x <= 30; x += 1.3f) plain.push_back(At(x, x * 0.3f + 4));
  for (ICurveCtl* control : {map->GetSizeCurveControl(), map->GetAlphaCurveControl()}) {
    ICurve* curve = control->GetControlCurve(0);
    for (int i = 0; i < 2; ++i) {
      CurvePoint p = curve->GetPoint(0, i);
      p.p.y = 1.0f;
      curve->SetPoint(0, i, p, FALSE, FALSE);
    }
  }
  SetInt(kStrokeRefDampSize, kStrokeDampSizeEnable, 1);
  SetInt(kStrokeRefDampAlpha, kStrokeDampAlphaEnable, 1);
  Set(kStrokeRefDampSize, kStrokeDampSizeRandom, 100.0f);
  size_t k = 0;
  for (float x = -30; x <= 30; x += 1.3f, ++k) EXPECT_EQ(At(x, x * 0.3f + 4), plain[k]) << x;
}

TEST_F(StrokePattern, DampingFadesAlongTheStroke) {
  Set(kStrokeRefBasic, kStrokeLength, 40.0f);
  Set(kStrokeRefBasic, kStrokeWidth, 4.0f);
  Update();
  const float cx = map->GetCache().cellWidth * 0.5f, cy = map->GetCache().cellHeight * 0.5f;
  const float plainStart = At(cx - 18, cy).a, plainEnd = At(cx + 18, cy).a;
  EXPECT_EQ(plainStart, 1.0f);
  EXPECT_EQ(plainEnd, 1.0f);
  SetInt(kStrokeRefDampAlpha, kStrokeDampAlphaEnable, 1);
  // The curve runs from the end in the negative direction (1) to the positive one (0).
  EXPECT_GT(At(cx - 18, cy).a, 0.8f);
  EXPECT_LT(At(cx + 18, cy).a, 0.2f);
  SetInt(kStrokeRefDampAlpha, kStrokeDampAlphaEnable, 0);
  SetInt(kStrokeRefDampSize, kStrokeDampSizeEnable, 1);
  // Thinned towards the positive end: a point off the axis falls outside there.
  EXPECT_EQ(At(cx - 15, cy + 2).a, 1.0f);
  EXPECT_EQ(At(cx + 15, cy + 2).a, 0.0f);
}

TEST_F(StrokePattern, ColourVariation) {
  basic()->SetValue(kStrokeColor, 0, Color(0.5f, 0.5f, 0.5f));
  Set(kStrokeRefColorMod, kStrokeColorModR, 100.0f);
  Set(kStrokeRefColorMod, kStrokeColorModB, 100.0f);
  bool varies = false;
  for (int j = -3; j < 3; ++j) {
    const AColor a = At(10 + 20.0f * j, 10);
    ASSERT_EQ(a.a, 1.0f);
    EXPECT_EQ(a.g, 0.5f);  // no green amount
    for (float v : {a.r, a.b}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
    if (a.r != 0.5f) varies = true;
  }
  EXPECT_TRUE(varies);

  // Hue shifts wrap into 0..1; saturation and value stay in range.
  basic()->SetValue(kStrokeColor, 0, Color(0.9f, 0.1f, 0.1f));
  SetInt(kStrokeRefColorMod, kStrokeColorModType, 1);
  Set(kStrokeRefColorMod, kStrokeColorModB, 0.0f);
  bool hueMoves = false;
  for (int j = -4; j < 4; ++j) {
    const AColor a = At(10 + 20.0f * j, 30);
    const Color hsv = RGBtoHSV(Color(a.r, a.g, a.b));
    EXPECT_NEAR(hsv.g, RGBtoHSV(Color(0.9f, 0.1f, 0.1f)).g, 1e-4f);
    EXPECT_NEAR(hsv.b, 0.9f, 1e-4f);
    if (std::fabs(hsv.r) > 0.01f && std::fabs(hsv.r - 1.0f) > 0.01f) hueMoves = true;
  }
  EXPECT_TRUE(hueMoves);
}

TEST_F(StrokePattern, CoordinatesOutOfReachGiveNothing) {
  Update();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float u : {nan, inf, -inf, 1e12f, -3e11f})
    EXPECT_EQ(map->SampleStrokes(sc, u, 0.5f, 0, 1.0f), AColor(0, 0, 0, 0)) << u;
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f, 0.5f, 0, nan), AColor(0, 0, 0, 0));
  // A cell far out still draws its dot.
  const float distant = 20.0f * 70000 + 10;
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + distant / kUnits, 0.5f - 10 / kUnits, 0, 1.0f).a, 1.0f);
}

TEST_F(StrokePattern, HalfWidthOfZeroCoversNothing) {
  Set(kStrokeRefBasic, kStrokeWidthRnd, 100.0f);
  Update();
  // Find a seed whose width draw is 0: the fourth step of the chain at 0.
  int seed = -1;
  for (int s = 0; s < 65536 && seed < 0; ++s) {
    unsigned x = unsigned(s);
    for (int k = 0; k < 4; ++k) x = (x * 2061u + 7u) & 0xFFFFu;
    if (x == 0) seed = s;
  }
  ASSERT_GE(seed, 0);
  EXPECT_EQ(map->StrokeCoverage(0, 10, 10, 0, 0, seed), 0.0f);
  EXPECT_EQ(map->StrokeCoverage(0, 10.5f, 10, 0, 0, seed), 0.0f);
}

// A render context of a 480 x 480 perspective frame with one instance.
struct FrameFixture {
  FrameFixture() {
    gc.devWidth = 480;
    gc.devHeight = 480;
    gc.xc = 240;
    gc.yc = 240;
    gc.xscale = -240;
    gc.yscale = 240;
    inst.objToCam = Matrix3::Translation(Point3(0, 0, -200));
    inst.radsq = 100;
    inst.index = 0;
    gc.SetRenderInstances(&inst, 1);
  }
  RenderGlobalContext gc;
  RenderInstance inst;
};

TEST_F(StrokePattern, DepthScaleFactors) {
  constexpr float C = 0.00001f;
  struct Case {
    float d, s, e, f;
  };
  const Case cases[] = {
      {200, 100, 1000, (200 + C) / (100 + C)},  // farther than the start: smaller strokes
      {2000, 100, 1000, (1000 + C) / (100 + C)}, // capped at the end
      {50, 100, 1000, 1},                         // nearer than the start
      {100, 100, 1000, 1},                        // at the start
      {50, 100, 20, (100 + C) / (50 + C)},        // the range reversed: nearer grows the factor
      {10, 100, 20, (100 + C) / (20 + C)},
      {200, 100, 20, 1},
      {200, 100, 100, 1},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(StrokeDepthFactor(c.d, c.s, c.e), c.f) << c.d << " " << c.s << " " << c.e;

  // On the object: a pivot on the view axis at 200 with the scale starting at 100 halves
  // the pattern, like sampling twice as far from the centre.
  FrameFixture frame;
  sc.globContext = &frame.gc;
  sc.node = 0;
  Set(kStrokeRefCoordExt, kStrokeZScaleEnd, 1000.0f);
  Set(kStrokeRefBasic, kStrokeLength, 6.0f);
  Set(kStrokeRefBasic, kStrokeAngle, 30.0f);
  std::vector<AColor> screen;
  const float f = StrokeDepthFactor(200, 100, 1000);
  for (float x = -30; x <= 30; x += 2.3f) {
    Update();
    screen.push_back(map->SampleStrokes(sc, 0.5f + x * f / kUnits, 0.5f + x * 0.4f * f / kUnits, 0, 1));
  }
  SetInt(kStrokeRefCoordExt, kStrokeOrigin, 1);
  size_t k = 0;
  for (float x = -30; x <= 30; x += 2.3f, ++k) {
    Update();
    const AColor a = map->SampleStrokes(sc, 0.5f + x / kUnits, 0.5f + x * 0.4f / kUnits, 0, 1);
    EXPECT_NEAR(a.a, screen[k].a, 2e-3f) << x;
  }
}

TEST_F(StrokePattern, ObjectOriginFollowsThePivot) {
  FrameFixture frame;
  sc.globContext = &frame.gc;
  sc.node = 0;
  // The pivot 40 units right of the axis at depth 200 lands 48 pixels right of the centre.
  frame.inst.objToCam = Matrix3::Translation(Point3(40, 0, -200));
  SetInt(kStrokeRefCoordExt, kStrokeOrigin, 1);
  Update();
  const float shift = 48.0f / kUnits;
  // The dot of cell (0, 0) sits 10 units right of and 10 units below the projected pivot.
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + shift + 10 / kUnits, 0.5f + 10 / kUnits, 0, 1).a, 1.0f);
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + 10 / kUnits, 0.5f + 10 / kUnits, 0, 1).a, 0.0f);

  // Pivots off the axis each way, in a frame whose x and y scales differ in size and sign:
  // x * -300 / z and y * 240 / z pixels from the centre, screen y growing downwards.
  frame.gc.xscale = -300;
  const struct {
    Point3 pivot;
    float right, down;  // pixels from the frame's centre
  } pivots[] = {
      {{0, 30, -200}, 0, -36},
      {{0, -50, -200}, 0, 60},
      {{20, 25, -100}, 60, -60},
      {{-16, -10, -400}, -12, 6},
  };
  for (const auto& c : pivots) {
    frame.inst.objToCam = Matrix3::Translation(c.pivot);
    const float u = 0.5f + c.right / kUnits, v = 0.5f + c.down / kUnits;
    EXPECT_EQ(map->SampleStrokes(sc, u + 10 / kUnits, v + 10 / kUnits, 0, 1).a, 1.0f) << c.pivot.y;
    EXPECT_EQ(map->SampleStrokes(sc, u + 10 / kUnits, v + 15.5f / kUnits, 0, 1).a, 0.0f) << c.pivot.y;
    EXPECT_EQ(map->SampleStrokes(sc, u + 10 / kUnits, v + 4.5f / kUnits, 0, 1).a, 0.0f) << c.pivot.y;
  }
  frame.gc.xscale = -240;
  frame.inst.objToCam = Matrix3::Translation(Point3(40, 0, -200));

  // Without an instance for the node, or in the material editor, the screen centre holds.
  for (int variant = 0; variant < 2; ++variant) {
    sc.node = variant == 0 ? 5 : 0;
    sc.mtlEdit = variant == 1;
    EXPECT_EQ(map->SampleStrokes(sc, 0.5f + 10 / kUnits, 0.5f + 10 / kUnits, 0, 1).a, 1.0f) << variant;
  }
}

TEST_F(StrokePattern, AspectWidensByThePixelAspect) {
  FrameFixture frame;
  frame.gc.devWidth = 960;
  frame.gc.devAspect = 1.0f;
  sc.globContext = &frame.gc;
  Update();
  // u spans twice as many stroke units across a frame twice as wide.
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + 10 / (2 * kUnits), 0.5f + 10 / kUnits, 0, 1).a, 1.0f);
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + 10 / kUnits, 0.5f + 10 / kUnits, 0, 1).a, 0.0f);
  // Pixels wider or narrower than tall widen or narrow it by their aspect: the dot 10 units
  // right of the centre lies 10 / (2 x aspect) of a unit of u away.
  for (float aspect : {2.0f, 0.5f, 1.25f}) {
    frame.gc.devAspect = aspect;
    Update();
    const float across = 10 / (2 * aspect * kUnits);
    EXPECT_EQ(map->SampleStrokes(sc, 0.5f + across, 0.5f + 10 / kUnits, 0, 1).a, 1.0f) << aspect;
    EXPECT_EQ(map->SampleStrokes(sc, 0.5f + across * 1.6f, 0.5f + 10 / kUnits, 0, 1).a, 0.0f) << aspect;
  }
  frame.gc.devAspect = 1.0f;
  // In a texture slot the coordinates are taken as they come.
  dynamic_cast<StdUVGen*>(map->GetTheUVGen())->SetSlotType(MAPSLOT_TEXTURE);
  Update();
  EXPECT_EQ(map->SampleStrokes(sc, 0.5f + 10 / kUnits, 0.5f + 10 / kUnits, 0, 1).a, 1.0f);
}

// Each setting of the pattern changed alone from a common start, swept over a patch of a
// perspective frame of wide pixels on an object at two frames: every print pinned bit for
// bit and no two alike, so each setting's second value is seen to act, and to act as it
// did. The start has short soft brown strokes, so angle, length, ends and colours all have
// something to move.
TEST_F(StrokePattern, EachSettingAloneMovesThePatternPinned) {
  FrameFixture frame;
  frame.inst.objToCam = Matrix3::Translation(Point3(12, -7, -200));
  frame.gc.devAspect = 1.2f;
  sc.globContext = &frame.gc;
  sc.node = 0;
  sc.p = Point3(3, -2, -190);
  sc.pObj = Point3(3, 4, 5);
  using Setup = std::function<void()>;
  auto set = [&](int block, ParamID id, float v) { return Setup([=, this] { Set(block, id, v); }); };
  auto setInt = [&](int block, ParamID id, int v) { return Setup([=, this] { SetInt(block, id, v); }); };
  auto both = [](Setup a, Setup b) { return Setup([=] { a(), b(); }); };
  auto withMap = [&](Setup then) {
    return Setup([=, this] {
      map->SetSubTexmap(0, new StrokeConstMap(AColor(0.9f, 0.3f, 0.1f, 0.6f)));
      then();
    });
  };
  const Setup onObject = setInt(kStrokeRefCoordExt, kStrokeOrigin, 1);
  const Setup sizeDamp = setInt(kStrokeRefDampSize, kStrokeDampSizeEnable, 1);
  const Setup alphaDamp = setInt(kStrokeRefDampAlpha, kStrokeDampAlphaEnable, 1);
  const Setup hsv = setInt(kStrokeRefColorMod, kStrokeColorModType, 1);
  const struct {
    const char* what;
    Setup setup;
    uint64_t print;
  } cases[] = {
      {"the start", [] {}, 0x5ae7ccf7d01bc87bull},
      {"random u", set(kStrokeRefCoordExt, kStrokeRandomU, 0.3f), 0x16ccff6a8fb5dc62ull},
      {"random v", set(kStrokeRefCoordExt, kStrokeRandomV, 0.2f), 0xe7cec04342820caaull},
      {"on the object", onObject, 0xb852d3fffdd03c17ull},
      {"depth scale start", both(onObject, set(kStrokeRefCoordExt, kStrokeZScaleStart, 60.0f)), 0x9d4b58011e3d65e7ull},
      {"depth scale end", both(onObject, set(kStrokeRefCoordExt, kStrokeZScaleEnd, 150.0f)), 0xc503137892487903ull},
      {"colour", Setup([&] { basic()->SetValue(kStrokeColor, 0, Color(0.2f, 0.4f, 0.6f)); }), 0x9a37c6bda0696673ull},
      {"a map", withMap([] {}), 0x41f8b1fdfdba88a7ull},
      {"map opacity", withMap(set(kStrokeRefBasic, kStrokeMapOpacity, 40.0f)), 0x35c841f4f774a4bbull},
      {"map off", withMap(setInt(kStrokeRefBasic, kStrokeMapEnable, 0)), 0x5ae7ccf7d01bc87bull},
      {"width", set(kStrokeRefBasic, kStrokeWidth, 3.0f), 0x8997f33691956fcfull},
      {"width random", set(kStrokeRefBasic, kStrokeWidthRnd, 60.0f), 0x137389204e6e1946ull},
      {"anti-aliasing", set(kStrokeRefBasic, kStrokeAnti, 300.0f), 0x481e47e56c4eb007ull},
      {"length", set(kStrokeRefBasic, kStrokeLength, 25.0f), 0x625aa4aa4657d4cbull},
      {"length random", set(kStrokeRefBasic, kStrokeLengthRnd, 80.0f), 0x9a85dd8d85c62d8ull},
      {"horizontal gap", set(kStrokeRefBasic, kStrokeHspase, 0.0f), 0xd5d48c4fcc90bad7ull},
      {"horizontal random", set(kStrokeRefBasic, kStrokeHrnd, 70.0f), 0xf3f61c0a51fc899aull},
      {"vertical gap", set(kStrokeRefBasic, kStrokeVspase, 25.0f), 0xdac93b960e86a29full},
      {"vertical random", set(kStrokeRefBasic, kStrokeVrnd, 70.0f), 0x4bc14898efef5f38ull},
      {"angle", set(kStrokeRefBasic, kStrokeAngle, 30.0f), 0x4689634363e48acfull},
      {"angle random", set(kStrokeRefBasic, kStrokeAngleRnd, 60.0f), 0xef544c257bbfbdfaull},
      {"bend", set(kStrokeRefBasic, kStrokeBend, 50.0f), 0xa6f7639f2e53974bull},
      {"surface", set(kStrokeRefBasic, kStrokeSurface, 150.0f), 0x4cf2bccd8bf6bef7ull},
      {"size damping", sizeDamp, 0xc24b087f0a121f3bull},
      {"size damping random", both(sizeDamp, set(kStrokeRefDampSize, kStrokeDampSizeRandom, 100.0f)),
       0x95649cc12cff6254ull},
      {"alpha damping", alphaDamp, 0xaadaeb542b78702bull},
      {"alpha damping random", both(alphaDamp, set(kStrokeRefDampAlpha, kStrokeDampAlphaRandom, 100.0f)),
       0xec899a6e5dfb1a0full},
      {"red variation", set(kStrokeRefColorMod, kStrokeColorModR, 30.0f), 0x341ad688dfad9212ull},
      {"green variation", set(kStrokeRefColorMod, kStrokeColorModG, 30.0f), 0xb3853def7f725d75ull},
      {"blue variation", set(kStrokeRefColorMod, kStrokeColorModB, 30.0f), 0xa81e230ac5468023ull},
      {"hue variation", both(hsv, set(kStrokeRefColorMod, kStrokeColorModR, 30.0f)), 0x6a00d0d38a9151beull},
      {"saturation variation", both(hsv, set(kStrokeRefColorMod, kStrokeColorModG, 30.0f)), 0xfef396da79575d4ull},
      {"value variation", both(hsv, set(kStrokeRefColorMod, kStrokeColorModB, 30.0f)), 0xba8e601a29be68cdull},
  };
  std::vector<uint64_t> seen;
  for (const auto& c : cases) {
    map = new Zvr3Stroke();
    holder.SetRef(map);
    basic()->SetValue(kStrokeColor, 0, Color(0.6f, 0.4f, 0.3f));
    Set(kStrokeRefBasic, kStrokeLength, 12.0f);
    Set(kStrokeRefBasic, kStrokeWidth, 4.0f);
    Set(kStrokeRefBasic, kStrokeAnti, 40.0f);
    c.setup();
    Update();
    Fingerprint f;
    for (int frameIndex : {0, 7})
      for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
          f.Add(map->SampleStrokes(sc, 0.42f + 0.004f * j, 0.41f + 0.0045f * i, frameIndex, 1.0f));
    EXPECT_EQ(f.h, c.print) << c.what << ": 0x" << std::hex << f.h;
    // A map switched off is no map at all: the start again.
    if (c.print == cases[0].print && &c != &cases[0]) continue;
    for (uint64_t other : seen) EXPECT_NE(f.h, other) << c.what;
    seen.push_back(f.h);
  }
}

TEST_F(StrokePattern, SurfaceOffsetWithoutSizeIsSkipped) {
  FrameFixture frame;
  sc.globContext = &frame.gc;
  sc.node = 0;
  sc.pObj = Point3(3, 4, 5);
  Set(kStrokeRefBasic, kStrokeSurface, 150.0f);
  Update();
  const AColor offset = map->SampleStrokes(sc, 0.52f, 0.51f, 0, 1);
  EXPECT_TRUE(std::isfinite(offset.a));
  for (float radsq : {0.0f, std::numeric_limits<float>::infinity()}) {
    frame.inst.radsq = radsq;
    Set(kStrokeRefBasic, kStrokeSurface, 0.0f);
    Update();
    const AColor plain = map->SampleStrokes(sc, 0.52f, 0.51f, 0, 1);
    Set(kStrokeRefBasic, kStrokeSurface, 150.0f);
    Update();
    EXPECT_EQ(map->SampleStrokes(sc, 0.52f, 0.51f, 0, 1), plain) << radsq;
  }
  // A point at the camera in perspective has no surface to follow either.
  frame.inst.radsq = 100;
  sc.p = Point3(0, 0, 0);
  Update();
  EXPECT_TRUE(std::isfinite(map->SampleStrokes(sc, 0.52f, 0.51f, 0, 1).a));
}

TEST_F(StrokePattern, EvaluationThroughTheUVGenerator) {
  basic()->SetValue(kStrokeColor, 0, Color(1, 1, 1));
  Set(kStrokeRefBasic, kStrokeAnti, 100.0f);
  Update();
  sc.uv = Point3(0.5f + 13.0f / kUnits, 0.5f - 10.0f / kUnits, 0);
  const AColor raw = map->SampleStrokes(sc, sc.uv.x, sc.uv.y, 0, 1);
  ASSERT_GT(raw.a, 0.0f);
  ASSERT_LT(raw.a, 1.0f);
  // Colour and mono are premultiplied.
  const AColor c = map->EvalColor(sc);
  EXPECT_FLOAT_EQ(c.r, raw.a);
  EXPECT_FLOAT_EQ(c.a, raw.a);
  EXPECT_FLOAT_EQ(map->EvalMono(sc), raw.a);
  // Bump follows the slope of the mono value.
  const Point3 n = map->EvalNormalPerturb(sc);
  EXPECT_NE(n, Point3(0, 0, 0));
  EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
}

// Mono (bump, opacity) is the mean of the three premultiplied channels, and bump takes its
// u slope along dP/du and its v slope along dP/dv. A colour whose channels all differ, at
// the rim of the dot around (10, 10): the coverage falls off across u and barely changes
// along v there, so the two slopes differ by far.
TEST_F(StrokePattern, MonoWeighsEveryChannelAndBumpEachAxisOnItsOwn) {
  basic()->SetValue(kStrokeColor, 0, Color(0.9f, 0.6f, 0.15f));
  Set(kStrokeRefBasic, kStrokeAnti, 100.0f);
  Update();
  sc.uv = Point3(0.5f + 14.8f / kUnits, 0.5f - 10.0f / kUnits, 0);
  const float a = map->SampleStrokes(sc, sc.uv.x, sc.uv.y, 0, 1).a;
  ASSERT_GT(a, 0.05f);
  ASSERT_LT(a, 0.95f);
  EXPECT_NEAR(map->EvalMono(sc), a * (0.9f + 0.6f + 0.15f) / 3.0f, 1e-6f);

  // The slopes of the mono value as the generator takes them, a thousandth of u or v apart.
  const float h = 1e-3f;
  auto mono = [&](float du, float dv) {
    const AColor c = map->SampleStrokes(sc, sc.uv.x + du, sc.uv.y + dv, 0, 1);
    return c.a * (0.9f + 0.6f + 0.15f) / 3.0f;
  };
  const float su = (mono(h, 0) - mono(-h, 0)) / (2 * h), sv = (mono(0, h) - mono(0, -h)) / (2 * h);
  ASSERT_GT(std::fabs(su), 10 * std::fabs(sv) + 1.0f);
  struct BumpContext : StrokeTestContext {
    void DPdUVW(Point3 dP[3], int) override {
      dP[0] = Point3(2, 0, 0);
      dP[1] = Point3(0, 0, 3);
      dP[2] = Point3(0, 1, 0);
    }
  } bump;
  bump.uv = sc.uv;
  const Point3 n = map->EvalNormalPerturb(bump);
  EXPECT_NEAR(n.x, 0.02f * 2 * su, 1e-3f * std::fabs(su));
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_NEAR(n.z, 0.02f * 3 * sv, 1e-3f * std::fabs(su));
}

TEST_F(StrokePattern, ZoneEvaluationCachesPerSample) {
  basic()->SetValue(kStrokeColor, 0, Color(0.2f, 0.4f, 0.6f));
  Set(kStrokeRefBasic, kStrokeAlpha, 50.0f);
  Set(kStrokeRefBasic, kStrokeAnti, 100.0f);
  SetInt(kStrokeRefBasic, kStrokeBlend, 3);
  Set(kStrokeRefCoordExt, kStrokeRandomU, 0.05f);
  Update();
  sc.uv = Point3(0.5f + 13.0f / kUnits, 0.5f - 10.0f / kUnits, 0);
  const AColor raw = map->SampleStrokes(sc, sc.uv.x, sc.uv.y, 0, 1);
  ASSERT_GT(raw.a, 0.0f);

  AColor out;
  int blend = -1;
  float a = map->EvalZoneStroke(sc, out, blend, 0, 1.0f);
  EXPECT_EQ(blend, 3);
  EXPECT_FLOAT_EQ(out.r, 0.2f);  // not premultiplied
  EXPECT_FLOAT_EQ(out.b, 0.6f);
  EXPECT_FLOAT_EQ(a, raw.a * 0.5f);
  EXPECT_EQ(out.a, a);
  AColor cached;
  ASSERT_TRUE(sc.GetCache(map, cached));
  EXPECT_EQ(cached.a, raw.a);  // stored before the alpha

  // Same sample, other frame: the cached value, with the alpha applied once more.
  a = map->EvalZoneStroke(sc, out, blend, 9, 1.0f);
  EXPECT_FLOAT_EQ(a, raw.a * 0.5f);
  // Once the zone drops the entry the frame index counts.
  sc.TossCache(map);
  map->EvalZoneStroke(sc, out, blend, 9, 1.0f);
  const AColor moved = map->SampleStrokes(sc, sc.uv.x, sc.uv.y, 9, 1);
  EXPECT_FLOAT_EQ(out.a, moved.a * 0.5f);
  EXPECT_NE(moved.a, raw.a);
  sc.TossCache(map);
  map->EvalZoneStroke(sc, out, blend, 0, 2.0f);
  EXPECT_FLOAT_EQ(out.a, map->SampleStrokes(sc, sc.uv.x, sc.uv.y, 0, 2.0f).a * 0.5f);
}

TEST_F(StrokePattern, StrokeShadeContextForwardsToTheCaller) {
  FrameFixture frame;
  sc.globContext = &frame.gc;
  sc.node = 0;
  sc.time = 160;
  sc.mtlNum = 3;
  sc.uv = Point3(0.25f, 0.75f, 0);
  StrokeShadeContext s(sc, 12, 1.5f);
  EXPECT_EQ(s.FrameIndex(), 12);
  EXPECT_EQ(s.StrokeScale(), 1.5f);
  EXPECT_EQ(s.NodeID(), 0);
  EXPECT_EQ(s.CurTime(), 160);
  EXPECT_EQ(s.mtlNum, 3);
  EXPECT_EQ(s.globContext, &frame.gc);
  EXPECT_EQ(s.UVW(1), sc.uv);
  EXPECT_EQ(&s.Inner(), &sc);
  s.PutCache(map, AColor(1, 2, 3, 4));
  AColor c;
  EXPECT_TRUE(sc.GetCache(map, c));
  EXPECT_EQ(c, AColor(1, 2, 3, 4));
}

}  // namespace
