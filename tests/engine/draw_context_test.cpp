#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "bitmap.h"
#include "colorutil.h"
#include "curve.h"
#include "engine/line_shade_context.h"
#include "engine/strokes/brush_texture_cache.h"
#include "engine/strokes/draw_context.h"
#include "frame/blend_modes.h"
#include "frame/reference_holder.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/brush_params.h"
#include "lines/lineset.h"

namespace {

// A curve that answers a fixed value and remembers where it was asked.
class RecordingCurve : public ICurve {
 public:
  explicit RecordingCurve(float v = 1.0f) : value(v) {}
  int GetNumPts() override { return 0; }
  void SetNumPts(int) override {}
  CurvePoint GetPoint(TimeValue, int, Interval*) override { return CurvePoint(); }
  void SetPoint(TimeValue, int, const CurvePoint&, BOOL, BOOL) override {}
  int InsertPoint(int, const CurvePoint&) override { return 0; }
  void Delete(int) override {}
  float GetValue(TimeValue, float x, Interval*, BOOL) override {
    xs.push_back(x);
    return value;
  }
  void SetLookupTableSize(int) override {}
  int GetLookupTableSize() override { return 0; }
  void SetEnabled(BOOL) override {}
  BOOL IsEnabled() override { return TRUE; }
  void SetPenColor(COLORREF) override {}
  COLORREF GetPenColor() override { return 0; }

  float value;
  std::vector<float> xs;
};

const float kRed[3] = {1, 0, 0};
const float kGreen[3] = {0, 1, 0};
const float kBlue[3] = {0, 0, 1};

StrokeSample At(float x, float y, float pos = 0, float z = -10) { return {x, y, z, pos, 0}; }

// The fragments of one chain, head first.
template <class F>
std::vector<F> Chain(const ScanlineBuffer<F>& buf, int x, int y) {
  std::vector<F> out;
  for (int32_t i = buf.Head(x, y); i >= 0; i = buf.At(i).next) out.push_back(buf.At(i));
  return out;
}

template <class F>
const F* FindKind(const std::vector<F>& chain, uint32_t kind) {
  for (const F& f : chain)
    if (f.kind == kind) return &f;
  return nullptr;
}

TEST(StrokeAlpha, RimsOfRoundAndStretchedTips) {
  struct Case {
    float x, y, radius, gain, ax, ay, expected;
  } cases[] = {
      {0, 0, 3, 1, 1, 1, 1},            // centre
      {2.5f, 0, 3, 1, 1, 1, 0.5f},      // half a pixel inside the rim
      {-2.5f, 0, 3, 1, 1, 1, 0.5f},
      {3, 0, 3, 1, 1, 1, 0},            // on the rim
      {0, 2.5f, 3, 1, 1, 1, 0.5f},      // the general path gives the same
      {2, 0, 3, 0.5f, 1, 1, 0.5f},      // the rim fades over 1 / gain pixels
      {2.99f, 0, 3, FLT_MAX, 1, 1, 1},  // hard rim: any distance inside is full
      {0, 2.99f, 3, FLT_MAX, 1, 1, 1},
      {3.01f, 0, 3, FLT_MAX, 1, 1, 0},
      {5, 0, 3, 1, 2, 1, 1},            // stretched: 1 pixel inside in unscaled units
      {5, 0, 3, 0.5f, 2, 1, 0.5f},
      {5.5f, 0, 3, 1, 2, 1, 0.5f},
      {0, 5.5f, 3, 1, 1, 2, 0.5f},
      {0, 0, 3, 1, 2, 1, 1},            // the centre of a stretched tip
      {7, 0, 3, 1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ComputeStrokeAlpha(c.x, c.y, c.radius, c.gain, c.ax, c.ay), c.expected, 1e-5f)
        << c.x << "," << c.y << " r " << c.radius << " k " << c.gain << " a " << c.ax << ","
        << c.ay;
  }
}

TEST(ColorVariation, RgbClampsHsvWrapsAndNoneLeavesTheColour) {
  const float none[3] = {0, 0, 0};
  for (int mode : {0, 1}) {
    float c[3] = {1.5f, -0.25f, 0.3f};  // not even a valid colour: left exactly as it is
    ApplyColorVariation(c, none, mode);
    EXPECT_EQ(c[0], 1.5f);
    EXPECT_EQ(c[1], -0.25f);
    EXPECT_EQ(c[2], 0.3f);
  }
  float c[3] = {0.9f, 0.2f, 0.5f};
  const float v[3] = {0.3f, -0.5f, 0.25f};
  ApplyColorVariation(c, v, 0);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 0.75f);

  // Hue moves by three quarters of the red variation and wraps both ways.
  struct Case {
    float color[3];
    float variation[3];
    float hsv[3];
  } cases[] = {
      {{1, 0, 0}, {-0.2f, 0, 0}, {0.85f, 1, 1}},            // red 0 - 0.15 wraps to 0.85
      {{0, 0, 1}, {0.6f, 0, 0}, {2.0f / 3 + 0.45f - 1, 1, 1}},  // blue 2/3 + 0.45 wraps
      {{0, 0.5f, 0}, {0, -2, 0.8f}, {1.0f / 3, 0, 1}},      // saturation and value clamp
  };
  for (const Case& k : cases) {
    float col[3] = {k.color[0], k.color[1], k.color[2]};
    ApplyColorVariation(col, k.variation, 1);
    const Color want = HSVtoRGB(Color(k.hsv[0], k.hsv[1], k.hsv[2]));
    EXPECT_NEAR(col[0], want.r, 1e-5f);
    EXPECT_NEAR(col[1], want.g, 1e-5f);
    EXPECT_NEAR(col[2], want.b, 1e-5f);
  }
}

TEST(CanvasSetup, SubpixelsKernelAndRimFollowTheSettings) {
  struct Case {
    int overSampling;
    float antiAlias;
    int n;
    float gain;
    float radius;
    int reach;
  } cases[] = {
      {0, 1.0f, 1, 1.0f, 0, 0},     {1, 1.0f, 1, 1.0f, 0, 0},
      {2, 0.0f, 2, FLT_MAX, 0, 0},  {2, 0.5f, 2, 1.0f, 0, 0},
      {2, 1.0f, 2, 0.5f, 0, 0},     {2, 2.0f, 2, 0.5f, 2, 2},
      {4, 1.5f, 4, 0.25f, 2, 2},    {3, 1.1f, 3, 1.0f / 3, 0.3f, 1},
      {1, -3.0f, 1, FLT_MAX, 0, 0},  // a damaged negative size is a hard rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.overSampling << " " << c.antiAlias);
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(20, 10, c.overSampling, c.antiAlias));
    EXPECT_EQ(dc.OverSampling(), c.n);
    EXPECT_EQ(dc.CanvasWidth(), 20 * c.n);
    EXPECT_EQ(dc.CanvasHeight(), 10 * c.n);
    EXPECT_FLOAT_EQ(dc.EdgeGain(), c.gain);
    EXPECT_NEAR(dc.FilterRadius(), c.radius, 1e-5f);
    EXPECT_EQ(dc.FilterReach(), c.reach);
    const std::vector<float>& w = dc.SubpixelWeights();
    ASSERT_EQ(int(w.size()), c.n * c.n);
    float sum = 0;
    for (float x : w) sum += x;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    if (c.n == 1) {
      EXPECT_EQ(w[0], 1.0f);
    }
    if (c.n == 3) {
      // Corner (-1/3, -1/3) against centre.
      EXPECT_NEAR(w[0] / w[4], std::exp(-2.0f / 9), 1e-5f);
    }
    const std::vector<float>& k = dc.Kernel();
    const int side = 2 * c.reach + 1;
    ASSERT_EQ(int(k.size()), c.reach ? side * side : 0);
    if (c.reach) {
      float ksum = 0;
      for (float x : k) ksum += x;
      EXPECT_NEAR(ksum, 1.0f, 1e-5f);
      const float centre = k[c.reach * side + c.reach];
      EXPECT_NEAR(k[c.reach * side + c.reach + 1] / centre,
                  std::exp(-1.0f / (c.radius * c.radius)), 1e-5f);
      EXPECT_NEAR(k[0] / centre, std::exp(-2.0f * c.reach * c.reach / (c.radius * c.radius)),
                  1e-5f);
    }
  }
}

TEST(CanvasSetup, AnUnsizedCanvasAndBuffersDoNothing) {
  BrushParams p = {};
  p.strokeSize = 4;
  p.tipCos = 1;
  DrawContextBuffers buffers;
  int blend = 0;
  std::vector<unsigned char> gray(16, 7);
  Bitmap bm(4, 4);
  bm.Fill(PixelRGBA16{100, 200, 300, 400});
  const Bitmap before(bm);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DrawContext dc;
    if (attempt == 1) {
      EXPECT_FALSE(dc.Setup(0, 4, 1, 1));
      EXPECT_FALSE(dc.Setup(4, -1, 1, 1));
      EXPECT_FALSE(buffers.Setup(0, 0));
    }
    dc.Clear();
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(0, 0), At(3, 3), 2, p);
    dc.DrawPlainTipSegment(At(0, 0), At(3, 3), 2, p);
    dc.AddToStroke(1, 1, kRed, 1, 1, 2);
    dc.EndStroke(1);
    dc.Resolve(buffers, &blend);
    dc.ToGray8(gray.data(), 4, 4);
    for (unsigned char g : gray) EXPECT_EQ(g, 0);
    buffers.Reset();
    buffers.CompositeToBitmap(&bm);
    EXPECT_EQ(dc.CanvasWidth(), 0);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bm.Storage()[y * 4 + x], before.Storage()[y * 4 + x]);
}

TEST(ScanlineBufferTest, ChainsAcrossBlocksAndResetsOfTheTouchedRectangle) {
  ScanlineBuffer<PixelFragment> buf;
  ASSERT_TRUE(buf.Init(64, 32));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(buf.Head(x, y), -1);
  EXPECT_GT(buf.FirstX(), buf.LastX());  // empty after init
  // 9000 fragments over three blocks, each chain new-first.
  for (int i = 0; i < 9000; ++i) {
    PixelFragment f = {};
    f.kind = uint32_t(i);
    ASSERT_TRUE(buf.AddFragment(10 + i % 3, 5 + (i / 3) % 4, f));
  }
  EXPECT_EQ(buf.Count(), 9000u);
  EXPECT_EQ(buf.FirstX(), 10);
  EXPECT_EQ(buf.LastX(), 12);
  EXPECT_EQ(buf.FirstY(), 5);
  EXPECT_EQ(buf.LastY(), 8);
  std::vector<PixelFragment> chain = Chain(buf, 11, 6);
  ASSERT_EQ(chain.size(), 750u);
  EXPECT_EQ(chain.front().kind, 8992u);  // the last one added to (11, 6) heads the chain
  EXPECT_EQ(chain.back().kind, 4u);
  for (size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(chain[i - 1].kind, chain[i].kind + 12);
  ASSERT_TRUE(buf.Reset());
  EXPECT_EQ(buf.Count(), 0u);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(buf.Head(x, y), -1);
  PixelFragment f = {};
  f.kind = 77;
  ASSERT_TRUE(buf.AddFragment(63, 31, f));
  EXPECT_EQ(buf.Head(63, 31), 0);
  EXPECT_EQ(buf.At(0).kind, 77u);
  EXPECT_EQ(buf.At(0).next, -1);
}

// Tiles without fragments cost no memory of their own: they share one tile of empty heads, a
// tile gets its own with its first fragment, and gives it back to the next tile once emptied,
// also the tile the grid's edges cut.
TEST(ScanlineBufferTest, TilesShareEmptyHeadsUntilWrittenAndAreReusedOnceEmptied) {
  ScanlineBuffer<PixelFragment> buf;
  ASSERT_TRUE(buf.Init(20, 12));
  ASSERT_EQ(buf.TilesX(), 3);
  ASSERT_EQ(buf.TilesY(), 2);
  const int32_t* blank = buf.TileRow(0)[0];
  for (int ty = 0; ty < 2; ++ty) {
    for (int tx = 0; tx < 3; ++tx) {
      EXPECT_FALSE(buf.Taken(tx, ty)) << tx << " " << ty;
      EXPECT_EQ(buf.TileRow(ty)[tx], blank) << tx << " " << ty;
    }
  }
  PixelFragment f = {};
  ASSERT_TRUE(buf.AddFragment(3, 2, f));
  const int32_t* own = buf.TileRow(0)[0];
  EXPECT_TRUE(buf.Taken(0, 0));
  EXPECT_NE(own, blank);
  EXPECT_FALSE(buf.Taken(1, 0));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(buf.Head(x, y), x == 3 && y == 2 ? 0 : -1) << x << " " << y;
  // Emptied by a reset, and by a caller that unlinked every chain itself.
  for (bool byCaller : {false, true}) {
    if (byCaller) {
      ASSERT_TRUE(buf.AddFragment(5, 2, f));
      buf.Head(5, 2) = -1;
      buf.ForgetTouched();
    } else {
      ASSERT_TRUE(buf.Reset());
    }
    EXPECT_FALSE(buf.Taken(0, 0)) << byCaller;
    ASSERT_TRUE(buf.AddFragment(19, 11, f));
    EXPECT_EQ(buf.TileRow(1)[2], own) << byCaller;
    for (int y = 8; y < 12; ++y)
      for (int x = 16; x < 20; ++x)
        EXPECT_EQ(buf.Head(x, y), x == 19 && y == 11 ? int32_t(buf.Count() - 1) : -1) << byCaller;
    buf.Head(19, 11) = -1;
    buf.ForgetTouched();
  }
}

// Merging: a stroke keeps its largest coverage per pixel and kind; strokes of one kind keep
// the largest of their coverages and average their colours by coverage.
TEST(CanvasMerge, LargestCoverageWithinAStrokeAndAveragedColoursAcrossStrokes) {
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(8, 8, 1, 1));
  dc.Clear();
  dc.BeginStroke(1, 0);
  dc.AddToStroke(2, 2, kRed, 0.6f, 5, 2);
  dc.AddToStroke(2, 2, kRed, 0.4f, 3, 2);  // a second pass over the pixel: no build-up
  dc.AddToStroke(2, 2, kRed, 0.6f, 4, 2);  // equal coverage: the nearer depth
  dc.AddToStroke(2, 2, kGreen, 0.3f, 1, 8);
  std::vector<PixelFragment> s = Chain(dc.StrokeBuffer(), 2, 2);
  ASSERT_EQ(s.size(), 2u);
  const PixelFragment* f = FindKind(s, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->coverage, 0.6f);
  EXPECT_FLOAT_EQ(f->depth, 4);
  EXPECT_FLOAT_EQ(f->weight, 1.6f);
  EXPECT_FLOAT_EQ(f->red, 1.6f);
  dc.EndStroke(1);
  EXPECT_EQ(dc.StrokeBuffer().Count(), 0u);
  EXPECT_EQ(dc.StrokeBuffer().Head(2, 2), -1);

  dc.BeginStroke(1, 0);
  dc.AddToStroke(2, 2, kBlue, 0.9f, 2, 2);
  dc.EndStroke(0.5f);  // 0.45 stays under 0.6
  dc.BeginStroke(1, 0);
  dc.AddToStroke(2, 2, kBlue, 0.2f, 9, 2);
  dc.EndStroke(0);  // nothing with alpha 0
  std::vector<PixelFragment> c = Chain(dc.Canvas(), 2, 2);
  ASSERT_EQ(c.size(), 2u);
  f = FindKind(c, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->coverage, 0.6f);
  EXPECT_FLOAT_EQ(f->depth, 4);
  EXPECT_FLOAT_EQ(f->weight, 1.05f);
  EXPECT_FLOAT_EQ(f->red / f->weight, 0.6f / 1.05f);
  EXPECT_FLOAT_EQ(f->blue / f->weight, 0.45f / 1.05f);
  const PixelFragment* g = FindKind(c, 8);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->coverage, 0.3f);
  EXPECT_FLOAT_EQ(g->green, 0.3f);

  // A stronger stroke takes over coverage and depth.
  dc.BeginStroke(1, 0);
  dc.AddToStroke(2, 2, kBlue, 0.8f, 7, 2);
  dc.EndStroke(1);
  c = Chain(dc.Canvas(), 2, 2);
  f = FindKind(c, 2);
  EXPECT_FLOAT_EQ(f->coverage, 0.8f);
  EXPECT_FLOAT_EQ(f->depth, 7);
  EXPECT_FLOAT_EQ(f->weight, 1.85f);
}

struct CanvasTip : testing::Test {
  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    detail = ls->GetSlotBrush(LINE_VISIBLE, 0)->GetDetail();
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(cache.Setup(), 1);
    p = BrushParams();
    detail->FillBrushParams(0, p);
    p.sizeDampCurve = p.alphaDampCurve = nullptr;
    p.sizeReductionCurve = p.alphaReductionCurve = nullptr;
    p.sizeMap = p.colorMap = p.noiseMap = nullptr;
    p.colorModR = p.colorModG = p.colorModB = 0;
    p.color[0] = 1;
    p.color[1] = 0.5f;
    p.color[2] = 0.25f;
    p.alpha = 1;
    p.strokeSize = 4;
    p.tipCos = 1;
    p.tipSin = 0;
    p.tipStretch = 0;
    p.type = 0;
    p.strokeType = 0;
    p.textureCache = &cache;
    p.detail = detail;
    cache.Select(detail, 0);
    // The stamps below read the tip's full centre.
    ASSERT_EQ(cache.CurrentImage()[32 * 64 + 32], 255);
  }
  void TearDown() override { holder.SetNumRefs(0); }
  // Coverage bytes of column x.
  std::vector<int> Column(DrawContext& dc, int x) {
    std::vector<unsigned char> img(size_t(dc.CanvasWidth()) * dc.CanvasHeight());
    dc.ToGray8(img.data(), dc.CanvasWidth(), dc.CanvasHeight());
    std::vector<int> col;
    for (int y = 0; y < dc.CanvasHeight(); ++y) col.push_back(img[size_t(y) * dc.CanvasWidth() + x]);
    return col;
  }
  // One stroke of the tip from (10, 20.5) to (30, 20.5) on a 40 x 40 canvas of this softness.
  void DrawAcross(DrawContext& dc, float softness) {
    ASSERT_TRUE(dc.Setup(40, 40, 1, softness));
    dc.Clear();
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(10, 20.5f, 0), At(30, 20.5f, 1), 2, p);
    dc.EndStroke(1);
  }
  float StrokeWeight(const DrawContext& dc, int x, int y, uint32_t kind = 2) {
    const std::vector<PixelFragment> c = Chain(dc.StrokeBuffer(), x, y);
    const PixelFragment* f = FindKind(c, kind);
    return f ? f->weight : 0.0f;
  }

  ReferenceHolder holder;
  Zvr3BrushDetail* detail = nullptr;
  BrushTextureCache cache;
  BrushParams p;
};

TEST_F(CanvasTip, StretchedTipRimsAreHardAtZeroSoftnessAndFadeOtherwise) {
  // Across a horizontal line through y = 20.5 the radius is (size + 1 + s) / 2 and the rim
  // fades over s pixels.
  struct Case {
    float antiAlias;
    float size;
    int rows[7];  // coverage bytes of rows 17..23 at column 20
  } cases[] = {
      {0.0f, 4, {0, 255, 255, 255, 255, 255, 0}},  // radius 2.5: every centre inside is full
      {0.0f, 3, {0, 0, 255, 255, 255, 0, 0}},      // radius 2: a centre on the rim is out
      {1.0f, 3, {0, 128, 255, 255, 255, 128, 0}},  // radius 2.5, half a pixel inside
      {0.5f, 3, {0, 128, 255, 255, 255, 128, 0}},  // radius 2.25, a quarter inside a half rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.antiAlias);
    DrawContext dc;
    p.strokeSize = c.size;
    ASSERT_NO_FATAL_FAILURE(DrawAcross(dc, c.antiAlias));
    const std::vector<int> col = Column(dc, 20);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(col[17 + i], c.rows[i]) << "row " << 17 + i;
    // The depth stored is the distance in front of the camera.
    const std::vector<PixelFragment> f = Chain(dc.Canvas(), 20, 20);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FLOAT_EQ(f[0].depth, 10);
    EXPECT_FLOAT_EQ(f[0].green / f[0].weight, 0.5f);
  }
  // A thin line: (s + 1) x w / 2 = 0.75 at size 1 with softness 0.5.
  DrawContext dc;
  p.strokeSize = 1;
  ASSERT_NO_FATAL_FAILURE(DrawAcross(dc, 0.5f));
  const std::vector<int> col = Column(dc, 20);
  EXPECT_EQ(col[20], 255);
  EXPECT_EQ(col[19], 0);  // 1 - 0.75 outside
  EXPECT_EQ(col[21], 0);
}

// A stretch narrows the tip along its own x axis, a negative one along its y axis, by
// 1 / (1 + 5 x |stretch| / 100): across a horizontal line (the tip's x along it) of size 4,
// radius 2.5, a stretch of 10 leaves the width whole (rows 18..22), one of -10 narrows it to
// a half width of 1.667 (rows 19..21) and one of -40 to 0.833 (row 20 alone).
TEST_F(CanvasTip, NegativeStretchNarrowsTheTipAcross) {
  const struct {
    float stretch;
    int rows[7];  // coverage bytes of rows 17..23 at column 20
  } cases[] = {
      {0, {0, 255, 255, 255, 255, 255, 0}},
      {10, {0, 255, 255, 255, 255, 255, 0}},
      {-10, {0, 0, 255, 255, 255, 0, 0}},
      {-40, {0, 0, 0, 255, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stretch);
    DrawContext dc;
    p.tipStretch = c.stretch;
    ASSERT_NO_FATAL_FAILURE(DrawAcross(dc, 0.0f));
    const std::vector<int> col = Column(dc, 20);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(col[17 + i], c.rows[i]) << "row " << 17 + i;
  }
}

TEST_F(CanvasTip, RoundStretchedTipCoversByDistanceToTheSegment) {
  // A round tip at any angle sweeps a capsule: coverage is the rim distance to the segment.
  p.strokeSize = 3;
  p.tipCos = std::cos(0.5f);
  p.tipSin = std::sin(0.5f);
  const float ax = 5.3f, ay = 7.1f, bx = 30.2f, by = 25.6f;
  for (int overSampling : {1, 2}) {
    SCOPED_TRACE(overSampling);
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, overSampling, 1));
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(ax, ay, 0), At(bx, by, 1), 2, p);
    dc.EndStroke(1);
    const int w = dc.CanvasWidth(), n = overSampling;
    std::vector<unsigned char> img(size_t(w) * w);
    dc.ToGray8(img.data(), w, w);
    const float rho = n * 2.5f, k = 1.0f / n;
    const float qx = n * (bx - ax), qy = n * (by - ay), qq = qx * qx + qy * qy;
    for (int y = 0; y < w; ++y) {
      for (int x = 0; x < w; ++x) {
        const float cx = x + 0.5f - n * ax, cy = y + 0.5f - n * ay;
        float t = (cx * qx + cy * qy) / qq;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float dx = cx - t * qx, dy = cy - t * qy;
        float cov = (rho - std::sqrt(dx * dx + dy * dy)) * k;
        cov = cov < 0 ? 0 : cov > 1 ? 1 : cov;
        ASSERT_NEAR(img[size_t(y) * w + x], int(cov * 255 + 0.5f), 1) << x << "," << y;
      }
    }
  }
}

TEST_F(CanvasTip, StretchedSegmentThatContinuesDrawsNothingBehindItsStart) {
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(40, 40, 1, 0));
  p.strokeSize = 4;
  dc.BeginStroke(1, 0);
  dc.DrawStretchedTipSegment(At(10, 20.5f, 0), At(20, 20.5f, 0.5f), 2, p);
  dc.DrawStretchedTipSegment(At(20, 20.5f, 0.5f), At(30, 20.5f, 1), 2, p);
  // Left of the joint only the first piece draws; right of it the first piece's end cap
  // and the second piece both do.
  EXPECT_FLOAT_EQ(StrokeWeight(dc, 19, 20), 1);
  EXPECT_FLOAT_EQ(StrokeWeight(dc, 20, 20), 2);
  EXPECT_FLOAT_EQ(StrokeWeight(dc, 25, 20), 1);
  dc.EndStroke(1);
  // Begun anew, the same second piece draws its own start cap.
  dc.BeginStroke(1, 0);
  dc.DrawStretchedTipSegment(At(10, 20.5f, 0), At(20, 20.5f, 0.5f), 2, p);
  dc.BeginStroke(1, 0);
  dc.DrawStretchedTipSegment(At(20, 20.5f, 0.5f), At(30, 20.5f, 1), 2, p);
  EXPECT_FLOAT_EQ(StrokeWeight(dc, 19, 20), 2);
  // A zero-length piece draws nothing and keeps the previous end.
  dc.EndStroke(1);
  dc.BeginStroke(1, 0);
  dc.DrawStretchedTipSegment(At(5, 5), At(5, 5), 2, p);
  EXPECT_EQ(dc.StrokeBuffer().Count(), 0u);
}

TEST_F(CanvasTip, PlainTipStampsAtMostHalfAPixelApartSkippingTheSharedStart) {
  RecordingCurve damp;
  p.alphaDampCurve = &damp;
  struct Case {
    int overSampling;
    float length;  // output pixels
    int stamps;
  } cases[] = {
      {2, 1.0f, 4},   // 2 canvas pixels: m = 3, stamps a third of a pixel apart
      {1, 1.0f, 4},
      {1, 0.5f, 3},   // m = 2
      {2, 0.2f, 2},   // m = 1
      {4, 2.6f, 7},   // m = 1 + floor(5.2) = 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.overSampling << " " << c.length);
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, c.overSampling, 1));
    damp.xs.clear();
    dc.BeginStroke(1, 0);
    dc.DrawPlainTipSegment(At(10, 10, 0), At(10 + c.length, 10, 1), 2, p);
    ASSERT_EQ(int(damp.xs.size()), c.stamps);
    for (int i = 0; i < c.stamps; ++i)
      EXPECT_NEAR(damp.xs[i], float(i) / float(c.stamps - 1), 1e-6f);
    // The next piece starts at this one's end, where a stamp already is.
    damp.xs.clear();
    dc.DrawPlainTipSegment(At(10 + c.length, 10, 0), At(10 + 2 * c.length, 10, 1), 2, p);
    ASSERT_EQ(int(damp.xs.size()), c.stamps - 1);
    EXPECT_NEAR(damp.xs[0], 1.0f / float(c.stamps - 1), 1e-6f);
    EXPECT_GT(dc.StrokeBuffer().Count(), 0u);
  }
}

// A piece of no length (two samples at one place) leaves no mark, with either tip.
TEST_F(CanvasTip, PieceOfNoLengthLeavesNoMark) {
  for (const int strokeType : {0, 1}) {
    for (const bool stretched : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stroke type " << strokeType << (stretched ? ", stretched tip" : ", image tip"));
      p.strokeType = strokeType;
      DrawContext dc;
      ASSERT_TRUE(dc.Setup(40, 40, 1, 1));
      dc.BeginStroke(1, 0);
      if (stretched)
        dc.DrawStretchedTipSegment(At(10, 10, 0), At(10, 10, 1), 2, p);
      else
        dc.DrawPlainTipSegment(At(10, 10, 0), At(10, 10, 1), 2, p);
      EXPECT_EQ(dc.StrokeBuffer().Count(), 0u);
    }
  }
}

TEST_F(CanvasTip, ReductionAndDampingScaleTheTip) {
  // Alpha 0 from a curve drops the stamps; size 0 too.
  for (int which = 0; which < 2; ++which) {
    RecordingCurve zero(0.0f);
    (which ? p.sizeDampCurve : p.alphaDampCurve) = &zero;
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, 1, 1));
    dc.BeginStroke(1, 0);
    dc.DrawPlainTipSegment(At(10, 10, 0), At(20, 10, 1), 2, p);
    dc.DrawStretchedTipSegment(At(10, 20, 0), At(20, 20, 1), 2, p);
    EXPECT_EQ(dc.StrokeBuffer().Count(), 0u);
    p.sizeDampCurve = p.alphaDampCurve = nullptr;
  }
  // The depth reduction reads the distance in front of the camera, mapped into its range.
  RecordingCurve half(0.5f);
  p.alphaReductionCurve = &half;
  p.zAlphaMin = 10;
  p.zAlphaInvRange = 1.0f / 20;
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(40, 40, 1, 0));
  dc.BeginStroke(1, 0);
  dc.DrawStretchedTipSegment(At(10, 20.5f, 0, -20), At(30, 20.5f, 1, -20), 2, p);
  ASSERT_FALSE(half.xs.empty());
  for (float x : half.xs) ASSERT_FLOAT_EQ(x, 0.5f);
  dc.EndStroke(1);
  EXPECT_EQ(Column(dc, 20)[20], 128);  // alpha halved
}

// Size and alpha each read their own curve over their own range: (depth - start) / (end -
// start), clamped to 0..1, the depth being the distance in front of the camera; a range
// from far to near runs backwards. With a reference object the distance is to it instead.
TEST_F(CanvasTip, DepthReductionReadsEachChannelsOwnRange) {
  struct Case {
    float z;                     // depth of the piece (camera space, in front: negative)
    float sizeStart, sizeEnd;    // the ranges
    float alphaStart, alphaEnd;
    float size, alpha;           // what each curve is read at
  } cases[] = {
      {-20, 10, 30, 30, 70, 0.5f, 0},      // alpha before its start
      {-50, 10, 30, 30, 70, 1, 0.5f},      // size past its end
      {-35, 10, 30, 30, 70, 1, 0.125f},
      {-15, 10, 30, 30, 70, 0.25f, 0},
      {-20, 30, 10, 50, 10, 0.5f, 0.75f},  // from far to near
      {-60, 30, 10, 50, 10, 0, 0},
      {-5, 30, 10, 50, 10, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << -c.z << ", start " << c.sizeStart << "/" << c.alphaStart);
    RecordingCurve size(1.0f), alpha(1.0f);
    p.sizeReductionCurve = &size;
    p.alphaReductionCurve = &alpha;
    p.zScaleMin = c.sizeStart;
    p.zScaleInvRange = 1.0f / (c.sizeEnd - c.sizeStart);
    p.zAlphaMin = c.alphaStart;
    p.zAlphaInvRange = 1.0f / (c.alphaEnd - c.alphaStart);
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, 1, 1));
    dc.BeginStroke(1, 0);
    dc.DrawPlainTipSegment(At(10, 20.5f, 0, c.z), At(30, 20.5f, 1, c.z), 2, p);
    ASSERT_FALSE(size.xs.empty());
    ASSERT_FALSE(alpha.xs.empty());
    for (float x : size.xs) ASSERT_FLOAT_EQ(x, c.size);
    for (float x : alpha.xs) ASSERT_FLOAT_EQ(x, c.alpha);
  }

  // A reference object for the size only, seen through a parallel camera: (20, 20.5, -10),
  // 20 in front of the piece at depth 30; the piece's ends lie sqrt(10^2 + 20^2) = 22.36
  // from it. Size over 20..24: 0 below the object, 0.590 at the ends. Alpha still reads the
  // depth: (30 - 10) / 40 = 0.5.
  RecordingCurve size(1.0f), alpha(1.0f);
  p.sizeReductionCurve = &size;
  p.alphaReductionCurve = &alpha;
  p.zScaleMin = 20;
  p.zScaleInvRange = 0.25f;
  p.zScaleObjectEnable = 1;
  p.zScaleObjectPos[0] = 20;
  p.zScaleObjectPos[1] = 20.5f;
  p.zScaleObjectPos[2] = -10;
  p.zAlphaMin = 10;
  p.zAlphaInvRange = 1.0f / 40;
  p.zAlphaObjectEnable = 0;
  p.zAlphaObjectPos[0] = p.zAlphaObjectPos[1] = p.zAlphaObjectPos[2] = 1000;
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(40, 40, 1, 1));
  LineCamera cam;
  cam.projType = PROJ_PARALLEL;
  dc.SetCamera(cam);
  dc.BeginStroke(1, 0);
  dc.DrawPlainTipSegment(At(10, 20.5f, 0, -30), At(30, 20.5f, 1, -30), 2, p);
  ASSERT_GE(size.xs.size(), 3u);
  const float endValue = (std::sqrt(500.0f) - 20) * 0.25f;
  EXPECT_NEAR(size.xs.front(), endValue, 1e-5f);
  EXPECT_NEAR(size.xs.back(), endValue, 1e-5f);
  for (float x : size.xs) {
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, endValue + 1e-5f);
  }
  EXPECT_LT(*std::min_element(size.xs.begin(), size.xs.end()), 0.1f);
  for (float x : alpha.xs) ASSERT_FLOAT_EQ(x, 0.5f);
}

TEST_F(CanvasTip, SharpTurnsAreFilledAtTheJointOnly) {
  // Alpha only at stroke position 0.5, the start of the second piece: its own first stamp
  // is skipped at a joint, so what is drawn there comes from the corner fill.
  struct OnlyAtHalf : RecordingCurve {
    float GetValue(TimeValue, float x, Interval*, BOOL) override { return x == 0.5f ? 1 : 0; }
  } damp;
  p.alphaDampCurve = &damp;
  auto jointWeight = [&](int strokeType, float gapX, float turnDeg) {
    p.strokeType = strokeType;
    DrawContext dc;
    EXPECT_TRUE(dc.Setup(40, 40, 1, 1));
    dc.BeginStroke(1, 0);
    dc.DrawPlainTipSegment(At(10.5f, 20.5f, 0), At(20.5f, 20.5f, 0.25f), 2, p);
    const float a = turnDeg * 0.017453292f;
    const float sx = 20.5f + gapX, sy = 20.5f;
    dc.DrawPlainTipSegment(At(sx, sy, 0.5f),
                           At(sx + 10 * std::cos(a), sy - 10 * std::sin(a), 1), 2, p);
    return StrokeWeight(dc, 20, 20);
  };
  // A right-angle turn either way: stamps at 90, 82, ..., 2 degrees, twelve in all, each
  // with the tip's full centre on the joint.
  const float full = 255 * 0.003921568f;
  EXPECT_NEAR(jointWeight(1, 0, 90), 12 * full, 1e-4f);
  EXPECT_NEAR(jointWeight(1, 0, -90), 12 * full, 1e-4f);
  EXPECT_NEAR(jointWeight(1, 0, 150), 19 * full, 1e-4f);
  EXPECT_EQ(jointWeight(0, 0, 90), 0);  // only a tip that follows the stroke turns
  EXPECT_EQ(jointWeight(1, 0, 5), 0);   // smooth enough
  // The fill starts below cos 0.99 (8.1 degrees): 8 is smooth, 10 and 15 get two stamps.
  EXPECT_EQ(jointWeight(1, 0, 8), 0);
  EXPECT_NEAR(jointWeight(1, 0, 10), 2 * full, 1e-4f);
  EXPECT_NEAR(jointWeight(1, 0, -15), 2 * full, 1e-4f);
  // Within a pixel of the previous end the joint is filled; farther off it is not.
  EXPECT_NEAR(jointWeight(1, 0.9f, 90) - jointWeight(0, 0.9f, 90), 12 * full, 1e-4f);
  EXPECT_NEAR(jointWeight(1, 1.5f, 90) - jointWeight(0, 1.5f, 90), 0, 1e-4f);
}

// A map that answers its screen UV (red = u, green = v, mono = u) and remembers where the
// line shade context was placed.
class ScreenMap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x130); }
  AColor EvalColor(ShadeContext& sc) override {
    Point3 uv, duv;
    sc.ScreenUV(uv, duv);
    Note(sc);
    return AColor(uv.x, uv.y, 0, 1);
  }
  float EvalMono(ShadeContext& sc) override {
    Point3 uv, duv;
    sc.ScreenUV(uv, duv);
    Note(sc);
    return uv.x;
  }
  void Note(ShadeContext& sc) {
    auto* line = dynamic_cast<SCLine3D*>(&sc);
    if (!line) return;
    weights.push_back(line->Weight());
    points.push_back(line->CamPoint());
  }
  std::vector<float> weights;
  std::vector<Point3> points;
};

// A parallel camera over the 40 x 40 view the map tests set their line shade context up for.
LineCamera ParallelOverTheMapView() {
  LineCamera parallel;
  parallel.projType = PROJ_PARALLEL;
  parallel.xscale = parallel.yscale = 2;
  parallel.xc = parallel.yc = 20;
  return parallel;
}

TEST_F(CanvasTip, ColourAndSizeMapsAreReadAtTheLineShadeContext) {
  SCLine3D sc;
  sc.Setup(1, 40, 40, 0, Matrix3(), Matrix3());
  ScreenMap map;
  p.lineShadeContext = &sc;
  const LineCamera parallel = ParallelOverTheMapView();

  // Colour map at full opacity, then the colour override half way to blue.
  p.colorMap = &map;
  p.colorMapOpacity = 1;
  p.colorOverride = 1;
  p.colorOverrideAmount = 0.5f;
  p.colorOverrideColor[0] = p.colorOverrideColor[1] = 0;
  p.colorOverrideColor[2] = 1;
  {
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, 1, 0));
    dc.SetCamera(parallel);
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(10, 20.5f, 0), At(30, 20.5f, 1), 2, p);
    for (int x : {15, 25}) {
      const std::vector<PixelFragment> f = Chain(dc.StrokeBuffer(), x, 20);
      ASSERT_EQ(f.size(), 1u);
      EXPECT_NEAR(f[0].red / f[0].weight, 0.5f * (x + 0.5f) / 40, 1e-5f);
      EXPECT_NEAR(f[0].green / f[0].weight, 0.5f * (1 - 20.5f / 40), 1e-5f);
      EXPECT_NEAR(f[0].blue / f[0].weight, 0.5f, 1e-5f);
    }
    // The camera-space point of a parallel camera: screen offset over scale, the depth.
    ASSERT_FALSE(map.points.empty());
    EXPECT_NEAR(map.points.back().y, (20.5f - 20) / 2, 1e-5f);
    EXPECT_EQ(map.points.back().z, -10);
  }
  p.colorMap = nullptr;
  p.colorOverride = 0;

  // Size map with amount 1: the tip scales with the map's value, here u = x / 40.
  p.sizeMap = &map;
  p.sizeMapAmount = 1;
  {
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, 1, 0));
    dc.SetCamera(parallel);
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(2, 20.5f, 0), At(38, 20.5f, 1), 2, p);
    dc.EndStroke(1);
    auto rowsCovered = [&](int x) {
      int n = 0;
      for (int v : Column(dc, x)) n += v > 0;
      return n;
    };
    EXPECT_EQ(rowsCovered(10), 1);  // radius 2.5 x 0.26
    EXPECT_EQ(rowsCovered(25), 3);  // radius 2.5 x 0.64
    EXPECT_EQ(rowsCovered(35), 5);  // radius 2.5 x 0.89
  }
  p.sizeMap = nullptr;

  // Stamps place the context with the perspective-correct map weight.
  p.colorMap = &map;
  p.colorMapOpacity = 1;
  map.weights.clear();
  map.points.clear();
  p.zStart = -10;
  p.zEnd = -30;
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(40, 40, 1, 1));
  LineCamera perspective;
  perspective.xscale = perspective.yscale = -100;
  perspective.xc = perspective.yc = 20;
  dc.SetCamera(perspective);
  dc.BeginStroke(1, 0);
  StrokeSample a = At(10, 10, 0, -10), b = At(11, 10, 1, -30);
  a.weight = 0;
  b.weight = 1;
  dc.DrawPlainTipSegment(a, b, 2, p);
  ASSERT_EQ(map.weights.size(), 4u);  // one per stamp: m = 3
  const float w = 1.0f / 3;
  EXPECT_NEAR(map.weights[1], -10 * w / ((-10 + 30) * w - 30), 1e-6f);
  EXPECT_NEAR(map.weights[3], 1.0f, 1e-6f);
  // Perspective camera point at the second stamp: depth along the screen, then unprojected.
  const float z = -10.0f * -30.0f / ((-10.0f + 30.0f) * w - 30.0f);
  EXPECT_NEAR(map.points[1].z, z, 1e-4f);
  EXPECT_NEAR(map.points[1].x, (10 + w - 20) * z / -100, 1e-4f);
}

// A map below full amount blends towards the unmapped value: the brush's own colour, a size
// factor of 1. The map answers u = (x + 0.5) / 40 (red, mono) and v = 0.4875 (green) here.
TEST_F(CanvasTip, MapAmountsBlendTowardsTheUnmappedValue) {
  SCLine3D sc;
  sc.Setup(1, 40, 40, 0, Matrix3(), Matrix3());
  ScreenMap map;
  p.lineShadeContext = &sc;
  const LineCamera parallel = ParallelOverTheMapView();

  // Brush colour (1, 0.5, 0.25) against the map's (0.3875, 0.4875, 0) at x = 15.
  struct ColourCase {
    float opacity;
    float rgb[3];
  } colours[] = {
      {0.0f, {1.0f, 0.5f, 0.25f}},
      {0.5f, {0.69375f, 0.49375f, 0.125f}},
      {1.0f, {0.3875f, 0.4875f, 0.0f}},
  };
  p.colorMap = &map;
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(testing::Message() << "colour map opacity " << c.opacity);
    p.colorMapOpacity = c.opacity;
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(40, 40, 1, 0));
    dc.SetCamera(parallel);
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(10, 20.5f, 0), At(30, 20.5f, 1), 2, p);
    const std::vector<PixelFragment> f = Chain(dc.StrokeBuffer(), 15, 20);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].red / f[0].weight, c.rgb[0], 1e-5f);
    EXPECT_NEAR(f[0].green / f[0].weight, c.rgb[1], 1e-5f);
    EXPECT_NEAR(f[0].blue / f[0].weight, c.rgb[2], 1e-5f);
  }
  p.colorMap = nullptr;

  // Tip radius 2.5 times (m - 1) amount + 1; a row is covered when its centre lies within
  // the radius of the line through row 20's centre.
  auto rowsCovered = [&](Texmap* sizeMap, float amount, int x) {
    p.sizeMap = sizeMap;
    p.sizeMapAmount = amount;
    DrawContext dc;
    EXPECT_TRUE(dc.Setup(40, 40, 1, 0));
    dc.SetCamera(parallel);
    dc.BeginStroke(1, 0);
    dc.DrawStretchedTipSegment(At(2, 20.5f, 0), At(38, 20.5f, 1), 2, p);
    dc.EndStroke(1);
    int n = 0;
    for (int v : Column(dc, x)) n += v > 0;
    p.sizeMap = nullptr;
    return n;
  };
  struct SizeCase {
    float amount;
    int x, rows;
  } sizes[] = {
      {0.5f, 10, 3},  // radius 2.5 x 0.63
      {0.5f, 35, 5},  // radius 2.5 x 0.94
      {0.25f, 5, 3},  // radius 2.5 x 0.78
      {1.0f, 5, 1},   // radius 2.5 x 0.14
  };
  for (const SizeCase& c : sizes)
    EXPECT_EQ(rowsCovered(&map, c.amount, c.x), c.rows) << "amount " << c.amount << " at x " << c.x;
  // Amount 0 draws the line as if there were no map.
  for (int x : {5, 20, 35}) EXPECT_EQ(rowsCovered(&map, 0.0f, x), rowsCovered(nullptr, 0.0f, x)) << x;
}

// Filter and reduction into the draw buffers.
TEST(CanvasResolve, FilterSpreadsByTheKernelAndEveryKindKeepsItsFragments) {
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(12, 12, 1, 2));  // R = 1, r = 1: a 3 x 3 kernel
  ASSERT_EQ(dc.FilterReach(), 1);
  DrawContextBuffers buffers;
  ASSERT_TRUE(buffers.Setup(12, 12));
  const std::vector<float>& k = dc.Kernel();
  dc.Clear();
  dc.BeginStroke(1, 0);
  dc.AddToStroke(5, 5, kRed, 1, 3, 2);
  dc.EndStroke(1);
  int blend = 0;
  dc.Resolve(buffers, &blend);
  ASSERT_EQ(buffers.Units().size(), 1u);
  for (int y = 3; y <= 7; ++y) {
    for (int x = 3; x <= 7; ++x) {
      const std::vector<ResolvedFragment> c = Chain(buffers.Fragments(), x, y);
      if (std::abs(x - 5) > 1 || std::abs(y - 5) > 1) {
        EXPECT_TRUE(c.empty()) << x << "," << y;
        continue;
      }
      ASSERT_EQ(c.size(), 1u) << x << "," << y;
      const float w = k[(y - 4) * 3 + (x - 4)];
      EXPECT_FLOAT_EQ(c[0].coverage, w);
      EXPECT_FLOAT_EQ(c[0].red, w);
      EXPECT_FLOAT_EQ(c[0].weight, w);
      EXPECT_EQ(c[0].green, 0);
      EXPECT_FLOAT_EQ(c[0].depth, 3);
      EXPECT_EQ(c[0].kind, 2u);
      EXPECT_EQ(c[0].unit, 0);
    }
  }
  // The canvas is left empty.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(dc.Canvas().Head(x, y), -1);

  // Two kinds side by side: each pixel keeps one fragment per kind, and the kind that only
  // spread into a pixel gets a fragment there carrying the spread.
  buffers.Reset();
  EXPECT_TRUE(buffers.Units().empty());
  dc.Clear();
  dc.BeginStroke(1, 0);
  dc.AddToStroke(5, 5, kRed, 1, 3, 2);
  dc.AddToStroke(6, 5, kGreen, 1, 4, 8);
  dc.EndStroke(1);
  dc.Resolve(buffers, &blend);
  const float centre = k[4], side = k[5];
  const std::vector<ResolvedFragment> a = Chain(buffers.Fragments(), 5, 5);
  const std::vector<ResolvedFragment> b = Chain(buffers.Fragments(), 6, 5);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  const ResolvedFragment* spreadGreen = FindKind(a, 8);
  const ResolvedFragment* spreadRed = FindKind(b, 2);
  ASSERT_NE(spreadGreen, nullptr);
  ASSERT_NE(spreadRed, nullptr);
  EXPECT_FLOAT_EQ(spreadGreen->coverage, side);
  EXPECT_FLOAT_EQ(spreadGreen->green, side);
  EXPECT_FLOAT_EQ(spreadGreen->depth, 4);
  EXPECT_FLOAT_EQ(spreadRed->coverage, side);
  EXPECT_FLOAT_EQ(spreadRed->red, side);
  // The pixel's own fragment takes the neighbour's spread too (a cell does not split kinds).
  EXPECT_FLOAT_EQ(FindKind(a, 2)->coverage, centre + side);
  EXPECT_FLOAT_EQ(FindKind(a, 2)->depth, 3);
}

TEST(CanvasResolve, SubpixelsAreWeightedIntoOutputPixels) {
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(4, 4, 2, 1));
  DrawContextBuffers buffers;
  ASSERT_TRUE(buffers.Setup(4, 4));
  dc.Clear();
  dc.BeginStroke(1, 0);
  // Output pixel (1, 1) = canvas (2..3, 2..3): two of its four subpixels.
  dc.AddToStroke(2, 2, kRed, 1, 5, 2);
  dc.AddToStroke(3, 3, kBlue, 0.5f, 2, 2);
  dc.AddToStroke(3, 3, kGreen, 0.25f, 9, 16);
  dc.EndStroke(1);
  int blend = 0;
  dc.Resolve(buffers, &blend);
  dc.Clear();
  dc.BeginStroke(1, 0);
  dc.AddToStroke(0, 0, kRed, 1, 5, 2);
  dc.EndStroke(1);
  dc.Resolve(buffers, &blend);  // a second pass of the unit: the reference again
  ASSERT_EQ(buffers.Units().size(), 2u);
  EXPECT_EQ(buffers.Units()[1], &blend);
  const std::vector<ResolvedFragment> c = Chain(buffers.Fragments(), 1, 1);
  ASSERT_EQ(c.size(), 2u);
  const ResolvedFragment* f = FindKind(c, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->coverage, 0.375f);
  EXPECT_FLOAT_EQ(f->depth, 5);  // the depth of the largest coverage
  EXPECT_FLOAT_EQ(f->red, 0.25f);
  EXPECT_FLOAT_EQ(f->blue, 0.125f);
  EXPECT_FLOAT_EQ(f->weight, 0.375f);
  EXPECT_EQ(f->unit, 0);
  EXPECT_FLOAT_EQ(FindKind(c, 16)->coverage, 0.0625f);
  const std::vector<ResolvedFragment> d = Chain(buffers.Fragments(), 0, 0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].unit, 1);
  EXPECT_FLOAT_EQ(d[0].coverage, 0.25f);
}

// Composite onto a host bitmap: kinds with the larger bit first, the farther first within
// a kind, each unit with its blend mode; untouched pixels keep their 16-bit values.
TEST(CanvasComposite, KindDepthAndBlendOrderOverARealBitmap) {
  const int w = 6, h = 4;
  Bitmap bm(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const PixelRGBA16 px = {WORD(1001 + 9973 * x + 37 * y), WORD(65535 - 4099 * x - y),
                              WORD(12345 + 7 * x * y), WORD(x == 4 ? 30000 : 65535 - 3 * x)};
      bm.PutPixels(x, y, 1, &px);
    }
  }
  const Bitmap before(bm);
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(w, h, 1, 0));
  DrawContextBuffers buffers;
  ASSERT_TRUE(buffers.Setup(w, h));
  buffers.Reset();
  int normalA = BLENDMODE_NORMAL, normalB = BLENDMODE_NORMAL, multiply = BLENDMODE_MULTIPLY;
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  auto pass = [&](int* ref, auto draw) {
    dc.Clear();
    dc.BeginStroke(1, 0);
    draw();
    dc.EndStroke(1);
    dc.Resolve(buffers, ref);
  };
  pass(&normalA, [&] {
    dc.AddToStroke(1, 1, kRed, 1, 20, 2);   // outline, far
    dc.AddToStroke(3, 1, kRed, 1, 20, 2);   // outline, far
    dc.AddToStroke(0, 3, kRed, 1, 5, 2);
  });
  pass(&normalB, [&] {
    dc.AddToStroke(1, 1, kGreen, 1, 1, 8);  // another kind, near: still under the outline
    dc.AddToStroke(3, 1, kGreen, 1, 10, 2); // same kind, nearer: on top
  });
  pass(&normalA, [&] { dc.AddToStroke(0, 3, kBlue, 1, 5, 2); });  // the unit's second pass
  pass(&multiply, [&] { dc.AddToStroke(4, 2, grey, 0.5f, 1, 2); });
  buffers.CompositeToBitmap(&bm);

  auto px = [&](const Bitmap& b, int x, int y) { return b.Storage()[y * w + x]; };
  EXPECT_EQ(px(bm, 1, 1), (PixelRGBA16{65535, 0, 0, 65535}));
  EXPECT_EQ(px(bm, 3, 1), (PixelRGBA16{0, 65535, 0, 65535}));
  // Two passes of one unit share one colour: red and blue averaged.
  EXPECT_EQ(px(bm, 0, 3), (PixelRGBA16{32767, 0, 32767, 65535}));
  // Multiply by grey at half coverage: three quarters of the colour; alpha half way to 1.
  const PixelRGBA16 b42 = px(before, 4, 2), m42 = px(bm, 4, 2);
  auto quarterOff = [](WORD v) { return WORD(float(v) / 65535.0f * 0.75f * 65535.0f); };
  EXPECT_NEAR(m42.r, quarterOff(b42.r), 1);
  EXPECT_NEAR(m42.g, quarterOff(b42.g), 1);
  EXPECT_NEAR(m42.b, quarterOff(b42.b), 1);
  EXPECT_NEAR(m42.a, WORD((0.5f * float(b42.a) / 65535.0f + 0.5f) * 65535.0f), 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool drawn = (y == 1 && (x == 1 || x == 3)) || (x == 0 && y == 3) ||
                         (x == 4 && y == 2);
      if (!drawn) {
        EXPECT_EQ(px(bm, x, y), px(before, x, y)) << x << "," << y;
      }
    }
  }
  // A smaller bitmap takes what fits.
  Bitmap small(2, 2);
  buffers.CompositeToBitmap(&small);
  EXPECT_EQ(small.Storage()[3], (PixelRGBA16{65535, 0, 0, 65535}));
  EXPECT_EQ(small.Storage()[0], (PixelRGBA16{0, 0, 0, 0}));
}

// Straight onto the bitmap, a unit lays the pixels the buffers' composite lays, up to the
// last column: a band across the whole frame and a dot in its last column, at several
// over-samplings, with and without the filter, and over a bitmap narrower than the frame
// (its last column then).
TEST(CanvasComposite, DirectResolveLaysEveryColumnTheBuffersLay) {
  const int w = 10, h = 5;
  struct Case {
    int n;
    float antiAlias;
    int bitmapWidth;
  } cases[] = {{1, 1, w}, {2, 1, w}, {3, 2, w}, {2, 1, 7}, {1, 2, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "over-sampling " << c.n << ", anti-alias " << c.antiAlias
                                    << ", bitmap " << c.bitmapWidth);
    DrawContext dc;
    ASSERT_TRUE(dc.Setup(w, h, c.n, c.antiAlias));
    DrawContextBuffers buffers;
    ASSERT_TRUE(buffers.Setup(w, h));
    auto draw = [&] {
      dc.Clear();
      dc.BeginStroke(1, 0);
      for (int y = 2 * c.n; y < 3 * c.n; ++y)
        for (int x = 0; x < w * c.n; ++x) dc.AddToStroke(x, y, kRed, 1, 5, 2);
      dc.AddToStroke(c.bitmapWidth * c.n - 1, (h - 1) * c.n, kBlue, 1, 5, 2);
      dc.EndStroke(1);
    };
    Bitmap before(c.bitmapWidth, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < c.bitmapWidth; ++x) {
        const PixelRGBA16 px = {WORD(3000 + 5000 * x), WORD(40000 - 7000 * y), WORD(20000), WORD(65535)};
        before.PutPixels(x, y, 1, &px);
      }
    }
    Bitmap viaBuffers(before), direct(before);
    draw();
    buffers.Reset();
    int blend = BLENDMODE_NORMAL;
    dc.Resolve(buffers, &blend);
    ASSERT_TRUE(buffers.CompositeToBitmap(&viaBuffers));
    draw();
    bool whole = false, laid = false;
    ASSERT_TRUE(dc.ResolveOnto(&direct, BLENDMODE_NORMAL, whole, laid));
    EXPECT_TRUE(whole);
    EXPECT_TRUE(laid);
    const int last = c.bitmapWidth - 1;
    auto px = [&](const Bitmap& b, int x, int y) { return b.Storage()[y * c.bitmapWidth + x]; };
    EXPECT_NE(px(direct, last, 2), px(before, last, 2)) << "the band's end";
    EXPECT_NE(px(direct, last, h - 1), px(before, last, h - 1)) << "the dot";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.bitmapWidth; ++x) EXPECT_EQ(px(direct, x, y), px(viaBuffers, x, y)) << x << "," << y;
  }
}

// A canvas whose leftmost fragment lies mid-tile in the first tile row: the rows of the next
// tile row start in a tile that holds nothing, and still reach the dot in the tile after it.
// Filtered or not, through the buffers or straight onto the bitmap, the pixels around the
// dot are those the dot alone gives.
TEST(CanvasComposite, RowsStartingInAnEmptyTileReachTheTilesAfterIt) {
  const int w = 24, h = 24;
  for (const float antiAlias : {1.0f, 2.0f}) {
    for (const bool direct : {false, true}) {
      SCOPED_TRACE(testing::Message() << "anti-alias " << antiAlias << (direct ? ", direct" : ", buffers"));
      Bitmap alone(w, h), both(w, h);
      for (Bitmap* bm : {&alone, &both}) {
        DrawContext dc;
        ASSERT_TRUE(dc.Setup(w, h, 1, antiAlias));
        dc.Clear();
        dc.BeginStroke(1, 0);
        if (bm == &both) dc.AddToStroke(3, 1, kRed, 1, 5, 2);
        dc.AddToStroke(9, 12, kBlue, 1, 5, 2);
        dc.EndStroke(1);
        if (direct) {
          bool whole = false, laid = false;
          ASSERT_TRUE(dc.ResolveOnto(bm, BLENDMODE_NORMAL, whole, laid));
        } else {
          DrawContextBuffers buffers;
          ASSERT_TRUE(buffers.Setup(w, h));
          buffers.Reset();
          int blend = BLENDMODE_NORMAL;
          dc.Resolve(buffers, &blend);
          ASSERT_TRUE(buffers.CompositeToBitmap(bm));
        }
      }
      auto px = [&](const Bitmap& b, int x, int y) { return b.Storage()[y * w + x]; };
      EXPECT_GT(px(alone, 9, 12).b, 0);
      for (int y = 8; y < 16; ++y)
        for (int x = 4; x < 16; ++x) EXPECT_EQ(px(both, x, y), px(alone, x, y)) << x << "," << y;
    }
  }
}

TEST(CanvasGray, CoverageBytesRoundedAndClipped) {
  DrawContext dc;
  ASSERT_TRUE(dc.Setup(3, 2, 1, 1));
  dc.BeginStroke(1, 0);
  dc.AddToStroke(0, 0, kRed, 0.5f, 1, 2);
  dc.AddToStroke(0, 0, kRed, 0.2f, 1, 8);  // the largest of the kinds counts
  dc.AddToStroke(2, 1, kRed, 1, 1, 2);
  dc.AddToStroke(1, 1, kRed, 0.001f, 1, 2);
  dc.EndStroke(1);
  std::vector<unsigned char> img(4 * 3, 99);
  dc.ToGray8(img.data(), 4, 3);  // wider and taller than the canvas
  const unsigned char want[12] = {128, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(img[i], want[i]) << i;
}

TEST(TextureCacheSetup, NoImageSelectedSamplesZero) {
  BrushTextureCache cache;
  ASSERT_EQ(cache.Setup(), 1);
  EXPECT_EQ(cache.CurrentImage(), nullptr);
  cache.SetPosition(0.5f, 0.5f);
  EXPECT_EQ(cache.Sample(), 0.0f);
}

}  // namespace
