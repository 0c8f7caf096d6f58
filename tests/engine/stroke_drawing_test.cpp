#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmap.h"
#include "engine/strokes/draw_context.h"
#include "engine/line_draw_options.h"
#include "engine/lineset_assignment.h"
#include "engine/line_engine.h"
#include "engine/strokes/draw_brush.h"
#include "engine/strokes/vector_receiver.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "hostmaps.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "lines/mtl_line.h"
#include "mtl.h"
#include "render.h"
#include "traced_edges.h"

namespace {

// What the unit hands the canvas: strokes and their pieces.
struct Recorder : StrokePieceObserver {
  struct Drawn {
    StrokeSample a, b;
    int kind;
    float color[3];  // the colour the canvas starts from, before the colour map
  };
  struct Stroke {
    BrushParams params;  // as at the stroke's start
    std::vector<Drawn> pieces;
  };
  void BeginStroke(const BrushParams& p) override { strokes.push_back({p, {}}); }
  void Piece(const StrokeSample& a, const StrokeSample& b, int kind, const BrushParams& p) override {
    strokes.back().pieces.push_back({a, b, kind, {p.color[0], p.color[1], p.color[2]}});
  }
  size_t PieceCount() const {
    size_t n = 0;
    for (const Stroke& s : strokes) n += s.pieces.size();
    return n;
  }
  std::vector<Stroke> strokes;
};

struct Segments : VectorReceiver {
  void BeginStyledPath(float width, float r, float g, float b, int dashed, float, float) override {
    paths.push_back({width, {r, g, b}, dashed, {}, false});
  }
  void AddSegment(float x0, float y0, float x1, float y1) override {
    paths.back().segments.push_back({x0, y0, x1, y1});
  }
  void StrokePath() override { paths.back().stroked = true; }
  void DropOpenPath() override { paths.pop_back(); }
  void BeginLinesetLayer(Zvr3Lineset*, int) override {}
  struct Path {
    float width;
    float color[3];
    int dashed;
    std::vector<std::vector<float>> segments;
    bool stroked;
  };
  std::vector<Path> paths;
};

// A drawing unit of a fresh line set's visible main brush, fed with records by hand and
// drawn without a canvas: the recorder sees what the canvas would get.
struct StrokeDrawing : testing::Test {
  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    work.lineset = ls;
    ASSERT_EQ(unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0), 1);
    unit.SetPieceObserver(&recorder);
    SetF(kDetailRefStroke, kStrokeDirectionAngle, 0.0f);
    options.Init();
    ASSERT_EQ(cache.Setup(), 1);
  }
  void TearDown() override {
    unit.Reset();
    holder.SetNumRefs(0);
  }
  Zvr3BrushDetail* Detail() { return unit.GetBrush()->GetDetail(); }
  void SetF(int block, ParamID id, float v) { Detail()->GetBlock(block)->SetValue(id, 0, v); }
  void SetI(int block, ParamID id, int v) { Detail()->GetBlock(block)->SetValue(id, 0, v); }

  // One traced edge through the points.
  void Edge(const std::vector<Point2>& pts, uint16_t kind = EDGEPT_OUTLINE, float z = -10.0f) {
    ASSERT_TRUE(AppendTracedEdge(unit.Records(), pts, kind, z));
  }
  int Draw(int seed = 0) {
    recorder.strokes.clear();
    if (unit.LinkStrokes(0, nullptr, 1.0f) != 1) return -1;
    return unit.Draw(nullptr, nullptr, nullptr, nullptr, 0, seed, &lattice, 20.0f, &cache, 0,
                     &options, nullptr);
  }

  ReferenceHolder holder;
  LinesetWork work;
  Zvr3DrawBrush unit;
  Recorder recorder;
  NoiseLattice lattice;
  BrushTextureCache cache;
  LineDrawOptions options;
};

TEST_F(StrokeDrawing, StrokesNoLongerThanTheMinimumAreNotDrawn) {
  SetF(kDetailRefStroke, kStrokeMinimumLength, 10.0f);
  Edge({{0, 0}, {10, 0}});
  Edge({{0, 50}, {10.5f, 50}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  EXPECT_FLOAT_EQ(recorder.strokes[0].pieces.at(0).b.x, 10.5f);
  // A plain brush draws one piece per record from its start to its end.
  const Recorder::Drawn& p = recorder.strokes[0].pieces[0];
  EXPECT_FLOAT_EQ(p.a.x, 0.0f);
  EXPECT_FLOAT_EQ(p.a.pos, 0.0f);
  EXPECT_FLOAT_EQ(p.b.pos, 1.0f);
  EXPECT_FLOAT_EQ(p.a.z, -10.0f);
}

TEST_F(StrokeDrawing, SamplesMergeIntoPiecesByTheirDisplacementChange) {
  struct Case {
    float change;  // displacement change per step
    int dashFrom;  // first sample with the dash off, -1 none
    int pieces;
  } cases[] = {
      // the threshold: a change of 0.05 per step (half of it against 0.025)
      {0.0f, -1, 1}, {0.0499f, -1, 1}, {-0.0499f, -1, 1}, {0.0501f, -1, 9}, {-0.2f, -1, 9},
      // the dash goes off at sample 6: the piece up to sample 5 and nothing after it
      {0.0f, 6, 1},
  };
  for (const Case& c : cases) {
    PieceMerger merger;
    merger.Start();
    int dashState = 1;
    std::vector<std::pair<float, float>> drawn;
    for (int i = 0; i <= 10; ++i) {
      StrokeSample s{float(i), 0, 0, 0, 0};
      const int on = c.dashFrom >= 0 && i >= c.dashFrom ? 0 : 1;
      merger.Add(s, c.change * float(i), on, i == 10, dashState,
                 [&](const StrokeSample& a, const StrokeSample& b) { drawn.push_back({a.x, b.x}); });
    }
    ASSERT_EQ(int(drawn.size()), c.pieces) << c.change;
    if (c.pieces == 1) {
      EXPECT_EQ(drawn[0].first, 0.0f);
      EXPECT_EQ(drawn[0].second, c.dashFrom >= 0 ? float(c.dashFrom - 1) : 10.0f);
    }
    // one piece per step; the last sample closes the open piece without a test
    if (c.pieces == 9) {
      for (int i = 0; i < 9; ++i)
        EXPECT_EQ(drawn[i], std::make_pair(float(i), float(i == 8 ? 10 : i + 1)));
    }
    EXPECT_EQ(dashState, c.dashFrom >= 0 ? 0 : 1);
  }
}

TEST_F(StrokeDrawing, RandomPassesDrawOnlyStrokesTheirLatticeKeeps) {
  SetI(kDetailRefStroke, kStrokeMultiple, 2);
  SetI(kDetailRefStroke, kStrokeMultipleRnd, 1);
  for (int i = 0; i < 60; ++i) {
    const float x = float(i % 10) * 60.0f, y = float(i / 10) * 70.0f;
    Edge({{x, y}, {x + 30, y + 5}});
  }
  const int seed = 1234;
  ASSERT_EQ(Draw(seed), 1);
  const std::vector<LinkedStroke>& strokes = unit.Strokes();
  ASSERT_EQ(strokes.size(), 60u);
  // The third pass's lattice: the unit's seed stepped three times.
  int s = (seed + LINE_VISIBLE * 10000 + EDGE_OUTLINE * 3) & 0xFFFF;
  for (int j = 0; j < 3; ++j) s = NoiseLattice::Step(s);
  NoiseLattice check;
  ASSERT_EQ(check.Init(s), 1);
  std::vector<float> kept;
  for (const LinkedStroke& k : strokes) {
    const EdgePoint* e = unit.Records().GetEdgePoint(k.first & kRecordIndexMask);
    check.GetCorners2(e->p0, e->p1, 20.0f);
    if (check.SmoothValue2(314, 222) >= 0.0f) kept.push_back(e->p0.x + 1000 * e->p0.y);
  }
  ASSERT_GT(kept.size(), 5u);
  ASSERT_LT(kept.size(), 55u);
  ASSERT_EQ(recorder.strokes.size(), 120u + kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    const StrokeSample& a = recorder.strokes[120 + i].pieces.at(0).a;
    EXPECT_EQ(a.x + 1000 * a.y, kept[i]);
  }
}

// A unit of several passes drawn alone, where a unit of one pass would go straight from the
// canvas onto the frame, still lays every pass: the frame is the buffers' composite of its
// passes, each moved up or down by its own random offset; three plain passes, and one plain
// pass with one random pass.
TEST_F(StrokeDrawing, EveryPassOfAUnitDrawnAloneReachesTheFrame) {
  SetF(kDetailRefStroke, kStrokeOffsetYRnd, 6.0f);
  Edge({{6, 20}, {54, 20}});
  Edge({{6, 30}, {54, 34}});
  const int w = 60, h = 44;
  auto frame = [&](bool alone, bool& leftOnCanvas) {
    Bitmap bm(w, h);
    DrawContext canvas;
    DrawContextBuffers buffers;
    EXPECT_TRUE(canvas.Setup(w, h, 2, 1));
    EXPECT_TRUE(buffers.Setup(w, h));
    buffers.Reset();
    EXPECT_EQ(unit.LinkStrokes(0, nullptr, 1.0f), 1);
    EXPECT_EQ(unit.Draw(&canvas, &buffers, nullptr, nullptr, 0, 77, &lattice, 20.0f, &cache, 0, &options,
                        nullptr, alone),
              1);
    leftOnCanvas = unit.LeftOnCanvas();
    bool laid = false;
    EXPECT_EQ(unit.ResolveLeft(canvas, buffers, &bm, laid), 1);
    EXPECT_TRUE(laid);
    EXPECT_TRUE(buffers.CompositeToBitmap(&bm));
    return bm;
  };
  const struct {
    int multiple, random;
  } cases[] = {{3, 0}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.multiple << " plain and " << c.random << " random passes");
    SetI(kDetailRefStroke, kStrokeMultiple, c.multiple);
    SetI(kDetailRefStroke, kStrokeMultipleRnd, c.random);
    recorder.strokes.clear();
    bool left = true;
    const Bitmap viaBuffers = frame(false, left);
    EXPECT_FALSE(left);
    const Bitmap direct = frame(true, left);
    EXPECT_FALSE(left) << "passes do not fit on the canvas at once";
    // The passes lie apart: a stroke's middle column is covered over more rows than one pass
    // covers.
    int rows = 0;
    for (int y = 0; y < h; ++y) rows += viaBuffers.Storage()[y * w + 30].a != 0;
    const int passWidth = int(std::ceil(recorder.strokes.at(0).params.strokeSize)) + 2;
    if (c.random == 0) { EXPECT_GT(rows, 2 * passWidth); }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(direct.Storage()[y * w + x], viaBuffers.Storage()[y * w + x]) << x << "," << y;
  }
}

TEST_F(StrokeDrawing, VariationFollowsThePlaceAndStaysNextFrame) {
  SetF(kDetailRefStroke, kStrokeSizeRnd, 50.0f);
  SetF(kDetailRefStroke, kStrokeOffsetXRnd, 4.0f);
  SetF(kDetailRefBasic, kTipAngleRnd, 90.0f);
  for (int i = 0; i < 8; ++i) Edge({{i * 80.0f, 10}, {i * 80.0f + 40, 90}});
  ASSERT_EQ(Draw(77), 1);
  const std::vector<Recorder::Stroke> first = recorder.strokes;
  // The next frame: the same records built anew, the same seed.
  unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
  for (int i = 0; i < 8; ++i) Edge({{i * 80.0f, 10}, {i * 80.0f + 40, 90}});
  ASSERT_EQ(Draw(77), 1);
  ASSERT_EQ(recorder.strokes.size(), first.size());
  float lo = 1e9f, hi = -1e9f;
  for (size_t i = 0; i < first.size(); ++i) {
    const BrushParams &a = first[i].params, &b = recorder.strokes[i].params;
    EXPECT_EQ(a.strokeSize, b.strokeSize);
    EXPECT_EQ(a.offsetX, b.offsetX);
    EXPECT_EQ(a.tipCos, b.tipCos);
    lo = std::min(lo, a.strokeSize);
    hi = std::max(hi, a.strokeSize);
    EXPECT_GT(a.strokeSize, 0.0f);
  }
  EXPECT_LT(lo, hi);  // strokes elsewhere differ
  // Another seed moves the values.
  ASSERT_EQ(Draw(78), 1);
  int same = 0;
  for (size_t i = 0; i < first.size(); ++i)
    same += first[i].params.strokeSize == recorder.strokes[i].params.strokeSize;
  EXPECT_LT(same, 8);
}

TEST_F(StrokeDrawing, OvershootExtendsAlongTheEndRecords) {
  SetF(kDetailRefStroke, kStrokeOvershoot, 10.0f);
  // Right, then up: extended left of the start and upwards past the end.
  Edge({{0, 0}, {50, 0}, {50, -30}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_FLOAT_EQ(p[0].a.x, -10.0f);
  EXPECT_FLOAT_EQ(p[0].b.x, 0.0f);
  EXPECT_FLOAT_EQ(p[0].a.pos, 0.0f);
  EXPECT_FLOAT_EQ(p[3].a.y, -30.0f);
  EXPECT_FLOAT_EQ(p[3].b.y, -40.0f);
  EXPECT_FLOAT_EQ(p[3].b.x, 50.0f);
  EXPECT_FLOAT_EQ(p[3].b.pos, 1.0f);
  // stroke positions run over the extended length 10 + 80 + 10
  EXPECT_FLOAT_EQ(p[1].a.pos, 0.1f);
}

TEST_F(StrokeDrawing, NormalOffsetSideFollowsTheWalkDirection) {
  SetF(kDetailRefStroke, kStrokeNormalOffset, 5.0f);
  struct Case {
    Point2 p0, p1;
    float y;
  } cases[] = {
      {{0, 0}, {100, 0}, -5.0f},  // walked forwards
      {{100, 0}, {0, 0}, 5.0f},   // drawn left to right as well, but walked backwards
  };
  for (const Case& c : cases) {
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Edge({c.p0, c.p1});
    ASSERT_EQ(Draw(), 1);
    ASSERT_EQ(recorder.strokes.size(), 1u);
    const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
    ASSERT_FALSE(p.empty());
    EXPECT_FLOAT_EQ(p.front().a.x, 0.0f);
    for (const Recorder::Drawn& piece : p) {
      EXPECT_NEAR(piece.a.y, c.y, 1e-5f);
      EXPECT_NEAR(piece.b.y, c.y, 1e-5f);
    }
  }
}

TEST_F(StrokeDrawing, KindBytesFoldObjectAndIntersectionLines) {
  struct Case {
    uint16_t first, second;  // two touching records of one stroke (second 0: none)
    int kinds[2];
  } cases[] = {
      {EDGEPT_OUTLINE, 0, {2, 0}},
      {EDGEPT_OBJECT, 0, {2, 0}},
      {EDGEPT_ISECT, 0, {8, 0}},
      {EDGEPT_ISECT, EDGEPT_OUTLINE, {2, 2}},
      {EDGEPT_ISECT, EDGEPT_SMOOTH, {8, 0x10}},
      {EDGEPT_OUTLINE | EDGEPT_OBJECT, 0, {6, 0}},
      {EDGEPT_NORMAL, 0, {0x40, 0}},
  };
  for (const Case& c : cases) {
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Edge({{0, 0}, {40, 0}}, c.first);
    if (c.second) Edge({{40, 0}, {80, 0}}, c.second);
    ASSERT_EQ(Draw(), 1);
    ASSERT_EQ(recorder.strokes.size(), 1u);
    const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
    ASSERT_EQ(p.size(), c.second ? 2u : 1u);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].kind, c.kinds[i]) << c.first << " " << i;
  }
}

TEST_F(StrokeDrawing, DashesAlternateAndDegenerateScalesEnd) {
  SetI(kDetailRefStroke, kStrokeStyle, 1);
  SetF(kDetailRefStroke, kStrokeLength, 5.0f);
  SetF(kDetailRefStroke, kStrokeSpacing, 5.0f);
  Edge({{0, 0}, {50, 0}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  ASSERT_EQ(p.size(), 5u);
  for (size_t i = 0; i < p.size(); ++i) {
    // pieces begin at the sample before the dash's crossing: up to a sub-step early
    EXPECT_NEAR(p[i].a.x, 10.0f * float(i), 1.0f) << i;
    EXPECT_NEAR(p[i].b.x - p[i].a.x, 5.0f, 1.0f) << i;
  }
  // A size scale of 0 leaves no room for a dash; a tiny one must not loop for ever. Noise
  // with a zero period draws without dividing by it.
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  for (float scale : {0.0f, 1e-7f, 1e-3f}) {
    options.sizeScale = scale;
    ASSERT_EQ(Draw(), 1) << scale;
    for (const Recorder::Stroke& s : recorder.strokes)
      for (const Recorder::Drawn& piece : s.pieces) {
        EXPECT_TRUE(std::isfinite(piece.a.x) && std::isfinite(piece.a.y)) << scale;
        EXPECT_TRUE(std::isfinite(piece.b.x) && std::isfinite(piece.b.y)) << scale;
      }
    if (scale == 0.0f) {
      EXPECT_EQ(recorder.PieceCount(), 0u);
    }
  }
}

TEST_F(StrokeDrawing, NoiseWobblesAroundTheLine) {
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  SetF(kDetailRefNoise, kNoiseAmp, 4.0f);
  SetF(kDetailRefNoise, kNoisePeriod, 40.0f);
  Edge({{0, 100}, {200, 100}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  // five periods of a sine sampled per pixel: many pieces, up to the amplitude off the line
  EXPECT_GT(p.size(), 20u);
  float lo = 1e9f, hi = -1e9f;
  for (const Recorder::Drawn& piece : p) {
    lo = std::min({lo, piece.a.y, piece.b.y});
    hi = std::max({hi, piece.a.y, piece.b.y});
  }
  EXPECT_NEAR(lo, 96.0f, 0.1f);
  EXPECT_NEAR(hi, 104.0f, 0.1f);
  EXPECT_FLOAT_EQ(p.front().a.x, 0.0f);
  EXPECT_NEAR(p.back().b.x, 200.0f, 1e-3f);
}

// A segment split into samples under a perspective camera: each sample hands the canvas the
// raw parameter, which the canvas corrects once. Worked by hand for depths -10 and -30: the
// sample half way along the screen carries 0.5, the canvas turns it into
// -10 x 0.5 / ((-10 + 30) x 0.5 - 30) = 0.25, the surface parameter there; had the sample
// carried 0.25 already, the canvas would have read 0.1.
TEST_F(StrokeDrawing, SplitSegmentsHandTheCanvasTheRawParameter) {
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  SetF(kDetailRefNoise, kNoiseAmp, 4.0f);
  SetF(kDetailRefNoise, kNoisePeriod, 40.0f);
  Edge({{0, 100}, {40, 100}}, EDGEPT_OUTLINE, -10.0f);
  unit.Records().GetEdgePoint(0)->z1 = -30.0f;
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& pieces = recorder.strokes[0].pieces;
  ASSERT_GT(pieces.size(), 2u);
  for (const Recorder::Drawn& piece : pieces)
    for (const StrokeSample& s : {piece.a, piece.b}) {
      const float f = s.x / 40.0f;
      EXPECT_NEAR(s.weight, f, 1e-5f) << s.x;
      EXPECT_NEAR(s.z, -10.0f * -30.0f / (-10.0f * f + -30.0f * (1.0f - f)), 1e-3f) << s.x;
    }
}

TEST_F(StrokeDrawing, NoiseMapDisplacesAlongTheNormal) {
  // A flat grey map: mono 0.5 times the opacity (a length in pixels) on every sample.
  auto* map = new Checker();
  map->SetColor(0, Color(0.5f, 0.5f, 0.5f));
  map->SetColor(1, Color(0.5f, 0.5f, 0.5f));
  ReferenceHolder keep;
  keep.SetRef(map);
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  SetF(kDetailRefNoise, kNoiseAmp, 0.0f);
  SetF(kDetailRefNoise, kNoiseMapOpacity, 6.0f);
  Detail()->GetBlock(kDetailRefNoise)->SetValue(kNoiseMap, 0, static_cast<Texmap*>(map));
  Edge({{0, 100}, {100, 100}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  // an even displacement merges into one piece, 3 pixels along the normal (d.y, -d.x): up
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].a.y, 97.0f, 1e-4f);
  EXPECT_NEAR(p[0].b.y, 97.0f, 1e-4f);
  EXPECT_NEAR(p[0].b.x, 100.0f, 1e-4f);
  // Without the switch the map is not read.
  SetI(kDetailRefNoise, kNoiseMapEnable, 0);
  ASSERT_EQ(Draw(), 1);
  EXPECT_NEAR(recorder.strokes.at(0).pieces.at(0).a.y, 100.0f, 1e-6f);
}

TEST_F(StrokeDrawing, BrushWithoutDetailDrawsNothing) {
  Edge({{0, 0}, {40, 0}});
  unit.GetBrush()->GetBlock()->SetValue(kBrushDetail, 0, static_cast<Texmap*>(nullptr));
  ASSERT_EQ(unit.GetBrush()->GetDetail(), nullptr);
  EXPECT_EQ(Draw(), 1);
  EXPECT_TRUE(recorder.strokes.empty());
}

TEST_F(StrokeDrawing, EveryTipButTheSimpleOneSelectsAVariant) {
  Edge({{0, 0}, {40, 0}});
  for (int type : {2, 0, 3}) {
    ASSERT_EQ(cache.Setup(), 1);
    SetI(kDetailRefBasic, kTipType, type);
    ASSERT_EQ(Draw(), 1);
    EXPECT_EQ(cache.EntryDetail(0) == Detail() || cache.EntryDetail(1) == Detail(), type != 2)
        << type;
  }
}

TEST_F(StrokeDrawing, OptionsScaleMirrorAndOverrideOnce) {
  SetF(kDetailRefStroke, kStrokeOffsetX, 3.0f);
  unit.GetBrush()->GetBlock()->SetValue(kBrushColor, 0, Color(1, 0, 0));
  Edge({{0, 0}, {40, 0}});
  options.sizeScale = 2.0f;
  options.mirror = 1;
  options.overrideColor = 1;
  options.color[2] = 1.0f;
  options.colorAmount = 0.5f;
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const BrushParams& p = recorder.strokes[0].params;
  EXPECT_FLOAT_EQ(p.offsetX, -6.0f);
  EXPECT_FLOAT_EQ(p.strokeSize, 2.0f * unit.GetBrush()->GetBlock()->GetFloat(kBrushSize, 0));
  // The brush colour stays: the canvas applies the override after the colour map.
  EXPECT_FLOAT_EQ(p.color[0], 1.0f);
  EXPECT_FLOAT_EQ(p.color[2], 0.0f);
  EXPECT_EQ(p.colorOverride, 1);
  EXPECT_FLOAT_EQ(p.colorOverrideAmount, 0.5f);
  EXPECT_FLOAT_EQ(recorder.strokes[0].pieces.at(0).a.x, -6.0f);

  // A vector receiver gets the override once, and no piece of a skipped kind.
  Segments receiver;
  options.receiver = &receiver;
  options.skipKind[0] = options.skipKind[EDGE_SMOOTH] = 1;
  Edge({{0, 50}, {40, 50}}, EDGEPT_SMOOTH);
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(receiver.paths.size(), 1u);
  EXPECT_TRUE(receiver.paths[0].stroked);
  EXPECT_FLOAT_EQ(receiver.paths[0].color[0], 0.5f);
  EXPECT_FLOAT_EQ(receiver.paths[0].color[2], 0.5f);
  ASSERT_EQ(receiver.paths[0].segments.size(), 1u);
  EXPECT_FLOAT_EQ(receiver.paths[0].segments[0][0], -6.0f);
  EXPECT_FLOAT_EQ(receiver.paths[0].segments[0][2], 34.0f);
}

// The line-functions replacement moves the brush colour itself, piece by piece, so the
// colour map goes over it; the options' override stays a separate step after the map.
TEST_F(StrokeDrawing, LineFunctionsColourGoesUnderTheMapAndTheOverrideStaysApart) {
  auto* multi = new MultiMtl(1);
  ReferenceHolder keep;
  keep.SetRef(multi);
  auto* lineMtl = new Zvr3MtlLine();
  multi->SetSubMtl(0, lineMtl);
  IParamBlock2* pb = lineMtl->GetParamBlock(0);
  pb->SetValue(ParamID(kMlReplaceEnableOutline), 0, 1);
  pb->SetValue(ParamID(kMlReplaceColorOutline), 0, Color(0, 0, 1));
  pb->SetValue(ParamID(kMlReplaceAmountOutline), 0, 50.0f);
  RenderInstance inst;
  inst.mtl = multi;
  PartialRenderParamInstance data;
  ASSERT_EQ(data.Initialize(&inst), 1);
  data.Evaluate(0);

  unit.GetBrush()->GetBlock()->SetValue(kBrushColor, 0, Color(1, 0, 0));
  options.overrideColor = 1;
  options.color[0] = options.color[1] = options.color[2] = 1.0f;
  options.colorAmount = 0.5f;
  Edge({{0, 0}, {40, 0}});
  for (uint32_t i = 0; i < uint32_t(unit.Records().Count()); ++i) {
    unit.Records().GetEdgePoint(i)->instance = 0;
    unit.Records().GetEdgePoint(i)->mtlLineIndex = 0;
  }
  recorder.strokes.clear();
  ASSERT_EQ(unit.LinkStrokes(0, nullptr, 1.0f), 1);
  ASSERT_EQ(unit.Draw(nullptr, nullptr, nullptr, &data, 1, 0, &lattice, 20.0f, &cache, 0, &options, nullptr), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const Recorder::Stroke& stroke = recorder.strokes[0];
  ASSERT_FALSE(stroke.pieces.empty());
  // Half way from red to blue; a map of opacity 1 would replace it whole.
  for (const Recorder::Drawn& piece : stroke.pieces) {
    EXPECT_FLOAT_EQ(piece.color[0], 0.5f);
    EXPECT_FLOAT_EQ(piece.color[1], 0.0f);
    EXPECT_FLOAT_EQ(piece.color[2], 0.5f);
  }
  // The options' override is untouched by the replacement: it acts once, after the map.
  EXPECT_EQ(stroke.params.colorOverride, 1);
  EXPECT_FLOAT_EQ(stroke.params.colorOverrideAmount, 0.5f);
  EXPECT_FLOAT_EQ(stroke.params.colorOverrideColor[2], 1.0f);
  EXPECT_FLOAT_EQ(stroke.params.color[0], 1.0f) << "the stroke starts from the brush colour";
}

// A dash period as long as one sub-step (dash 0.25, gap 0.5, sub-steps of 0.75 along a
// 3 pixel line at a size scale of 0.25): the accumulator lands on whole periods, which count
// as a period's end, where the dash is on, not as the next one's start: the dash that begins
// at the first sub-step runs on to the line's end.
TEST_F(StrokeDrawing, DashLandingOnAWholePeriodCountsAsItsEnd) {
  SetI(kDetailRefStroke, kStrokeStyle, 1);
  SetF(kDetailRefStroke, kStrokeLength, 1.0f);
  SetF(kDetailRefStroke, kStrokeSpacing, 2.0f);
  options.sizeScale = 0.25f;
  Edge({{0, 0}, {3, 0}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FLOAT_EQ(p[0].a.x, 0.25f);
  EXPECT_FLOAT_EQ(p[0].b.x, 3.0f);
}

// The stretch random shortens each stroke's tip stretch by up to its share, never past
// nothing: at 100 % the strokes' stretches spread over 0 to the set stretch.
TEST_F(StrokeDrawing, StretchRandomShortensTheStretchWithinItsShare) {
  SetI(kDetailRefBasic, kTipType, 2);
  SetF(kDetailRefBasic, kTipStretch, 50.0f);
  SetF(kDetailRefBasic, kTipStretchRnd, 100.0f);
  for (int i = 0; i < 16; ++i) Edge({{i * 40.0f, 10}, {i * 40.0f + 20, 90 + i * 7.0f}});
  ASSERT_EQ(Draw(5), 1);
  ASSERT_EQ(recorder.strokes.size(), 16u);
  float lo = 1e9f, hi = -1e9f;
  for (const Recorder::Stroke& s : recorder.strokes) {
    EXPECT_GE(s.params.tipStretch, 0.0f);
    EXPECT_LE(s.params.tipStretch, 50.0f);
    lo = std::min(lo, s.params.tipStretch);
    hi = std::max(hi, s.params.tipStretch);
  }
  EXPECT_LT(lo, 20.0f);
  EXPECT_GT(hi, 30.0f);
}

TEST_F(StrokeDrawing, EachDashTakesItsOwnRandomLength) {
  // A new dash takes its length from the lattice where the last one ended, so the dashes
  // along one straight record differ, each within the random's share of the set length:
  // 10 +- 5 here, drawn from up to a sub-step before its start.
  SetI(kDetailRefStroke, kStrokeStyle, 1);
  SetF(kDetailRefStroke, kStrokeLength, 10.0f);
  SetF(kDetailRefStroke, kStrokeSpacing, 10.0f);
  SetF(kDetailRefStroke, kStrokeLengthRnd, 50.0f);
  Edge({{0, 0}, {600, 0}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const std::vector<Recorder::Drawn>& p = recorder.strokes[0].pieces;
  ASSERT_GT(p.size(), 20u);
  float lo = 1e9f, hi = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {  // the last dash may run off the stroke's end
    const float length = p[i].b.x - p[i].a.x;
    EXPECT_GE(length, 5.0f) << i;
    EXPECT_LE(length, 16.0f) << i;
    lo = std::min(lo, length);
    hi = std::max(hi, length);
  }
  EXPECT_GT(hi - lo, 3.0f);
}

// A size scale (the line size relative to the image, a reflection's size) draws as a brush
// whose lengths are all that many times longer, while its random shares stay as they are.
TEST_F(StrokeDrawing, SizeScaleLengthensEveryLengthOfTheBrushButNotItsRandoms) {
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  SetI(kDetailRefStroke, kStrokeStyle, 1);
  const struct {
    int block;
    ParamID id;
    float value;
  } settings[] = {
      {kDetailRefStroke, kStrokeMinimumLength, 3},   {kDetailRefStroke, kStrokeOvershoot, 4},
      {kDetailRefStroke, kStrokeOffsetX, 1},         {kDetailRefStroke, kStrokeOffsetY, 2},
      {kDetailRefStroke, kStrokeOffsetXRnd, 3},      {kDetailRefStroke, kStrokeOffsetYRnd, 4},
      {kDetailRefStroke, kStrokeNormalOffset, 5},    {kDetailRefStroke, kStrokeNormalOffsetRnd, 6},
      {kDetailRefStroke, kStrokeLength, 7},          {kDetailRefStroke, kStrokeSpacing, 8},
      {kDetailRefNoise, kNoiseAmp, 2},               {kDetailRefNoise, kNoisePeriod, 30},
      {kDetailRefStroke, kStrokeSizeRnd, 10},        {kDetailRefStroke, kStrokeOvershootRnd, 20},
      {kDetailRefStroke, kStrokeLengthRnd, 30},      {kDetailRefStroke, kStrokeSpaceingRnd, 40},
      {kDetailRefNoise, kNoiseAmpRandom, 50},        {kDetailRefNoise, kNoisePeriodRandom, 60},
      {kDetailRefNoise, kNoisePhaseRandom, 70},
  };
  for (const auto& s : settings) SetF(s.block, s.id, s.value);
  Edge({{0, 0}, {100, 0}});
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const BrushParams plain = recorder.strokes[0].params;
  options.sizeScale = 2.5f;
  ASSERT_EQ(Draw(), 1);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  const BrushParams& scaled = recorder.strokes[0].params;
  const struct {
    float BrushParams::*field;
    float factor;
  } cases[] = {
      {&BrushParams::size, 2.5f},
      {&BrushParams::strokeMinimumLength, 2.5f},
      {&BrushParams::strokeOvershoot, 2.5f},
      {&BrushParams::strokeOffsetX, 2.5f},
      {&BrushParams::strokeOffsetY, 2.5f},
      {&BrushParams::strokeOffsetXRnd, 2.5f},
      {&BrushParams::strokeOffsetYRnd, 2.5f},
      {&BrushParams::strokeNormalOffset, 2.5f},
      {&BrushParams::strokeNormalOffsetRnd, 2.5f},
      {&BrushParams::noiseAmp, 2.5f},
      {&BrushParams::noisePeriod, 2.5f},
      {&BrushParams::strokeLength, 2.5f},
      {&BrushParams::strokeSpacing, 2.5f},
      {&BrushParams::strokeSizeRnd, 1},
      {&BrushParams::strokeOvershootRnd, 1},
      {&BrushParams::strokeLengthRnd, 1},
      {&BrushParams::strokeSpaceingRnd, 1},
      {&BrushParams::noiseAmpRandom, 1},
      {&BrushParams::noisePeriodRandom, 1},
      {&BrushParams::noisePhaseRandom, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(plain.*cases[i].field, 0.0f);
    EXPECT_FLOAT_EQ(scaled.*cases[i].field, plain.*cases[i].field * cases[i].factor);
  }
}

// Each random variation, set alone, moves only its own per-stroke value, within its share
// either way and over more than half of it somewhere among sixteen strokes; everything else a
// stroke starts with stays as without it. A variation reading another's setting or another's
// random numbers moves the wrong value, and one at half or twice its scale leaves its range.
TEST_F(StrokeDrawing, EachRandomVariationMovesOnlyItsOwnValueWithinItsShare) {
  for (int i = 0; i < 16; ++i) {
    const float x = (i % 4) * 70.0f, y = (i / 4) * 60.0f;
    Edge({{x, y + i * 3.0f}, {x + 30, y + 10}});
  }
  // What a stroke starts with that a random may move.
  auto values = [](const BrushParams& p) {
    return std::vector<float>{p.offsetX,
                              p.offsetY,
                              p.normalOffset,
                              p.strokeSize,
                              p.colorVariation[0],
                              p.colorVariation[1],
                              p.colorVariation[2],
                              std::atan2(p.tipSin, p.tipCos),
                              p.noisePhaseStart};
  };
  enum { kOffX, kOffY, kNormal, kSize, kRed, kGreen, kBlue, kAngle, kPhase };
  auto drawn = [&] {
    std::vector<std::vector<float>> all;
    EXPECT_EQ(Draw(9), 1);
    for (const Recorder::Stroke& s : recorder.strokes) all.push_back(values(s.params));
    return all;
  };
  const std::vector<std::vector<float>> plain = drawn();
  ASSERT_EQ(plain.size(), 16u);
  const float size = plain[0][kSize];
  const struct {
    int block;
    ParamID id;
    float value;
    int moved;
    float share;  // the most it may move either way
  } cases[] = {
      {kDetailRefStroke, kStrokeOffsetXRnd, 4, kOffX, 4},
      {kDetailRefStroke, kStrokeOffsetYRnd, 4, kOffY, 4},
      {kDetailRefStroke, kStrokeNormalOffsetRnd, 4, kNormal, 4},
      {kDetailRefStroke, kStrokeSizeRnd, 50, kSize, 0.5f * size},
      {kDetailRefColorMod, kColorModR, 40, kRed, 0.4f},
      {kDetailRefColorMod, kColorModG, 40, kGreen, 0.4f},
      {kDetailRefColorMod, kColorModB, 40, kBlue, 0.4f},
      {kDetailRefBasic, kTipAngleRnd, 90, kAngle, 0.7853982f},  // the range is split either way
      {kDetailRefNoise, kNoisePhaseRandom, 40, kPhase, 0.4f},   // of a period
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const float old = Detail()->GetBlock(c.block)->GetFloat(c.id);
    SetF(c.block, c.id, c.value);
    const std::vector<std::vector<float>> moved = drawn();
    SetF(c.block, c.id, old);
    ASSERT_EQ(moved.size(), plain.size());
    float most = 0.0f;
    for (size_t s = 0; s < plain.size(); ++s)
      for (int k = 0; k <= kPhase; ++k) {
        const float d = moved[s][k] - plain[s][k];
        if (k != c.moved) {
          EXPECT_EQ(d, 0.0f) << "stroke " << s << " value " << k;
          continue;
        }
        EXPECT_LE(std::fabs(d), c.share * 1.0001f) << "stroke " << s;
        most = std::max(most, std::fabs(d));
      }
    EXPECT_GT(most, 0.5f * c.share);
  }
  // Values of one kind draw their own random numbers: set together, no two of them move
  // alike for their shares.
  for (const auto& c : cases) SetF(c.block, c.id, c.value);
  const std::vector<std::vector<float>> together = drawn();
  ASSERT_EQ(together.size(), plain.size());
  for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}, {4, 5}, {4, 6}, {5, 6}}) {
    const auto &ca = cases[a], &cb = cases[b];
    int alike = 0;
    for (size_t s = 0; s < plain.size(); ++s)
      alike += std::fabs((together[s][ca.moved] - plain[s][ca.moved]) / ca.share -
                         (together[s][cb.moved] - plain[s][cb.moved]) / cb.share) < 1e-3f;
    EXPECT_LT(alike, 4) << ca.id << " " << cb.id;
  }
}

// An overshoot random lengthens or shortens each end by its own share: at 10 with 50 %,
// both ends reach out between 5 and 15, and the two ends of a stroke differ.
TEST_F(StrokeDrawing, OvershootRandomMovesEachEndOnItsOwn) {
  SetF(kDetailRefStroke, kStrokeOvershoot, 10.0f);
  SetF(kDetailRefStroke, kStrokeOvershootRnd, 50.0f);
  for (int i = 0; i < 16; ++i) {
    const float x = (i % 4) * 100.0f, y = (i / 4) * 60.0f + i * 3.0f;
    Edge({{x, y}, {x + 30, y}});
  }
  ASSERT_EQ(Draw(9), 1);
  ASSERT_EQ(recorder.strokes.size(), 16u);
  float lo = 1e9f, hi = -1e9f;
  int differ = 0;
  for (const Recorder::Stroke& s : recorder.strokes) {
    float x0 = 1e9f, x1 = -1e9f;
    for (const Recorder::Drawn& piece : s.pieces) {
      x0 = std::min({x0, piece.a.x, piece.b.x});
      x1 = std::max({x1, piece.a.x, piece.b.x});
    }
    const float start = std::round(x0 / 100.0f) * 100.0f;  // the record's left end
    const float before = start - x0, after = x1 - start - 30.0f;
    for (float e : {before, after}) {
      EXPECT_GE(e, 5.0f - 1e-3f);
      EXPECT_LE(e, 15.0f + 1e-3f);
      lo = std::min(lo, e);
      hi = std::max(hi, e);
    }
    differ += std::fabs(before - after) > 0.5f;
  }
  EXPECT_LT(lo, 8.0f);
  EXPECT_GT(hi, 12.0f);
  EXPECT_GT(differ, 8);
}

// The noise phase moves the wobble along the stroke by that share of a period, the same at
// every sample: half a period turns it to the other side, a quarter turns a sine into a
// cosine (the two squared add up to the amplitude squared), a whole period leaves it. And
// the period sets how often it crosses the line: twice a period.
TEST_F(StrokeDrawing, NoisePhaseShiftsAndPeriodSpacesTheWobble) {
  SetI(kDetailRefNoise, kNoiseEnable, 1);
  SetF(kDetailRefNoise, kNoiseAmp, 4.0f);
  Edge({{0, 100}, {200, 100}});
  // Displacements by the samples' places along the line.
  auto wobble = [&](float period, float phase) {
    SetF(kDetailRefNoise, kNoisePeriod, period);
    SetF(kDetailRefNoise, kNoisePhase, phase);
    std::vector<std::pair<float, float>> at;
    EXPECT_EQ(Draw(), 1);
    for (const Recorder::Stroke& s : recorder.strokes)
      for (const Recorder::Drawn& piece : s.pieces)
        for (const StrokeSample& p : {piece.a, piece.b}) at.push_back({p.x, p.y - 100.0f});
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  };
  const auto base = wobble(40, 0);
  const struct {
    float phase;
    float sign;  // 0: a quarter period
  } shifts[] = {{50, -1}, {100, 1}, {25, 0}, {-75, 0}, {150, -1}};
  for (const auto& c : shifts) {
    SCOPED_TRACE(c.phase);
    const auto moved = wobble(40, c.phase);
    int common = 0;
    for (const auto& [x, d] : moved) {
      auto it = std::lower_bound(base.begin(), base.end(), std::pair{x, -1e9f});
      if (it == base.end() || it->first != x) continue;
      ++common;
      if (c.sign != 0)
        EXPECT_NEAR(d, c.sign * it->second, 1e-3f) << x;
      else
        EXPECT_NEAR(d * d + it->second * it->second, 16.0f, 0.01f) << x;
    }
    EXPECT_GT(common, 10);
  }
  const struct {
    float period;
    int crossings;  // 200 / period * 2
  } periods[] = {{40, 10}, {20, 20}, {100, 4}};
  for (const auto& c : periods) {
    SCOPED_TRACE(c.period);
    const auto w = wobble(c.period, 10);  // off the ends: a crossing there is no crossing
    int crossings = 0;
    for (size_t i = 1; i < w.size(); ++i) crossings += (w[i - 1].second < 0) != (w[i].second < 0);
    EXPECT_EQ(crossings, c.crossings);
  }
}

TEST(DrawSeeds, LineSetSeedsWrapIntoSixteenBits) {
  struct Case {
    int index, strokeSeed, seed;
  } cases[] = {{0, 65535, 65535}, {1, 64536, 0}, {2, 5, 2005}, {0, -1, 65535}, {3, -70000, 64072}};
  for (const Case& c : cases) EXPECT_EQ(LineEngine::DrawSeed(c.index, c.strokeSeed), c.seed);
}

}  // namespace

// Answers stop from its stopAt-th look on, counting the looks.
struct CountingAbort : CheckAbortCallback {
  explicit CountingAbort(int at) : stopAt(at) {}
  BOOL Check() override { return ++calls >= stopAt; }
  BOOL Progress(int, int) override { return TRUE; }
  void SetTitle(const TCHAR*) override {}
  int stopAt;
  int calls = 0;
};

// One stroke of a wide brush takes seconds at a high over-sampling: the abort is looked at
// along it, by the area drawn, and a stopped stroke is thrown away instead of merged.
TEST_F(StrokeDrawing, AWideStrokeLooksAtTheAbortAlongItsWay) {
  const int w = 2000, h = 60;
  std::vector<Point2> zigzag;
  for (int i = 0; i < 400; ++i) zigzag.push_back({10.0f + 4.9f * float(i), i % 2 ? 10.0f : 50.0f});
  const struct {
    const char* name;
    int tip;
    float size;
    std::vector<Point2> points;
  } cases[] = {
      // 2,000 canvas pixels long, a stamp every pixel or so: millions of pixels stamped.
      {"stamped tip", kTipNormal, 12.0f, {{10, 30}, {510, 30}}},
      // 400 pieces, each over a box of some 100 x 300 canvas pixels: over ten million.
      {"simple tip", kTipSimple, 40.0f, zigzag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);  // no records
    SetI(kDetailRefBasic, kTipType, c.tip);
    unit.GetBrush()->GetBlock()->SetValue(kBrushSize, 0, c.size);
    Edge(c.points);
    DrawContext canvas;
    DrawContextBuffers buffers;
    ASSERT_TRUE(canvas.Setup(w, h, 4, 1));
    ASSERT_TRUE(buffers.Setup(w, h));
    ASSERT_EQ(unit.LinkStrokes(0, nullptr, 1.0f), 1);
    auto draw = [&](CheckAbortCallback* abort) {
      canvas.Clear();
      // Left on the canvas, not resolved: what a draw merged stays to be seen.
      return unit.Draw(&canvas, &buffers, nullptr, nullptr, 0, 5, &lattice, 20.0f, &cache, 0,
                       &options, abort, true);
    };
    auto taken = [&] {
      int tiles = 0;
      const auto& f = canvas.Canvas();
      for (int ty = 0; ty < f.TilesY(); ++ty)
        for (int tx = 0; tx < f.TilesX(); ++tx) tiles += f.Taken(tx, ty);
      return tiles;
    };
    // Drawn whole: the pass's looks before and after its strokes and at its first stroke, and
    // one per 2^20 canvas pixels covered.
    CountingAbort never(1 << 30);
    ASSERT_EQ(draw(&never), 1);
    EXPECT_GT(never.calls, 3 + 2);
    // Stopped at its fifth look, inside the stroke: nothing is looked at after, nothing merged.
    CountingAbort fifth(5);
    ASSERT_EQ(draw(&fifth), 1);
    EXPECT_EQ(fifth.calls, 5);
    EXPECT_TRUE(canvas.Stopped());
    EXPECT_EQ(taken(), 0) << "the stopped stroke was merged into the canvas";
    // The next draw starts afresh and draws the whole stroke.
    ASSERT_EQ(draw(nullptr), 1);
    EXPECT_FALSE(canvas.Stopped());
    EXPECT_GT(taken(), 0);
  }
}
