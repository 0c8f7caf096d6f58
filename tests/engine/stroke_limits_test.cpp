// The limits and formulas that decide how pieces link into strokes and how a stroke is
// drawn: cases just inside and just outside each limit, and hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/strokes/draw_brush.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "traced_edges.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// A drawing unit of a fresh line set, fed with records by hand; a recorder sees what the
// canvas would get.
struct StrokeLimits : testing::Test, StrokePieceObserver {
  struct Drawn {
    StrokeSample a, b;
  };
  struct Stroke {
    BrushParams params;  // as at the stroke's start
    std::vector<Drawn> pieces;
  };
  void BeginStroke(const BrushParams& p) override { strokes.push_back({p, {}}); }
  void Piece(const StrokeSample& a, const StrokeSample& b, int, const BrushParams&) override {
    strokes.back().pieces.push_back({a, b});
  }

  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    work.lineset = ls;
    Use(LINE_VISIBLE);
    options.Init();
    ASSERT_EQ(cache.Setup(), 1);
  }
  void TearDown() override {
    unit.Reset();
    holder.SetNumRefs(0);
  }
  // A unit of the main brush of a visibility, its strokes to the right.
  void Use(int visibility) {
    work.lineset->GetEdgeBlock(visibility)->SetValue(ParamID(EDGE_OUTLINE - 1), 0, 1);
    ASSERT_EQ(unit.Setup(&work, visibility, EDGE_OUTLINE, 0), 1);
    unit.SetPieceObserver(this);
    Set(kDetailRefStroke, kStrokeDirectionAngle, 0.0f);
  }
  void Set(int block, ParamID id, float v) {
    unit.GetBrush()->GetDetail()->GetBlock(block)->SetValue(id, 0, v);
  }
  // Noise of amplitude 4 and period 40 with this amplitude random and no other.
  void Noise(float ampRandom) {
    SetI(kDetailRefNoise, kNoiseEnable, 1);
    Set(kDetailRefNoise, kNoiseAmp, 4.0f);
    Set(kDetailRefNoise, kNoisePeriod, 40.0f);
    Set(kDetailRefNoise, kNoiseAmpRandom, ampRandom);
    Set(kDetailRefNoise, kNoisePeriodRandom, 0.0f);
    Set(kDetailRefNoise, kNoisePhaseRandom, 0.0f);
  }
  void SetI(int block, ParamID id, int v) {
    unit.GetBrush()->GetDetail()->GetBlock(block)->SetValue(id, 0, v);
  }
  void SetStroke(ParamID id, float v) { Set(kDetailRefStroke, id, v); }

  // One traced edge through the points: consecutive records chained.
  void Edge(const std::vector<Point2>& pts) { ASSERT_TRUE(AppendTracedEdge(unit.Records(), pts)); }
  int Link() { return unit.LinkStrokes(0, nullptr, 1.0f); }
  // The record counts of the strokes, in stroke order.
  std::vector<int> Counts() {
    std::vector<int> out;
    for (const LinkedStroke& s : unit.Strokes()) out.push_back(s.count);
    return out;
  }
  int Draw(int seed = 0) {
    strokes.clear();
    if (Link() != 1) return -1;
    return unit.Draw(nullptr, nullptr, nullptr, nullptr, 0, seed, &lattice, kCell, &cache, 0,
                     &options, nullptr);
  }
  // The lattice of a unit's first pass, as the unit makes it from the line set's seed.
  static void FirstPassLattice(NoiseLattice& check, int seed, int visibility, int slot) {
    ASSERT_EQ(check.Init(NoiseLattice::Step((seed + visibility * 10000 + slot * 3) & 0xFFFF)), 1);
  }

  static constexpr float kCell = 20.0f;
  ReferenceHolder holder;
  LinesetWork work;
  Zvr3DrawBrush unit;
  NoiseLattice lattice;
  BrushTextureCache cache;
  LineDrawOptions options;
  std::vector<Stroke> strokes;
};

// ---------------------------------------------------------------------------------------
// linking

TEST_F(StrokeLimits, EndsOfEqualCostGoToAPartnerThatAnswers) {
  // Only touching ends link. Four pieces leave the origin at 130 (A), 230 (C), 0 (D) and
  // 310 degrees (E): A runs straight on into E; D meets A and C at one cost (mirror images),
  // and C likes D better than A. D first takes A; once A has gone to E, D's equal offer from
  // C wins, as A no longer answers.
  SetStroke(kStrokeCombineLength, 0.0f);
  SetStroke(kStrokeLimitAngle, 90.0f);
  auto arm = [](float deg) { return Point2(10 * std::cos(deg * kDeg), -10 * std::sin(deg * kDeg)); };
  const Point2 o(0, 0);
  const Point2 a = arm(130);
  Edge({o, a});
  Edge({o, Point2(a.x, -a.y)});
  Edge({o, arm(0)});
  Edge({o, arm(310)});
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(Counts(), (std::vector<int>{2, 2}));
}

TEST_F(StrokeLimits, FirstSearchJoinsOnlyEndsThatTouchAtOneDepth) {
  // Without a combine length only the first search links: ends within a ten-thousandth of
  // a pixel and a hundredth of a unit of depth.
  SetStroke(kStrokeCombineLength, 0.0f);
  struct Case {
    float gap, depth;
    int strokes;
  } cases[] = {{0.00005f, 0, 1}, {0.0005f, 0, 2}, {0, 0.005f, 1}, {0, 0.05f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << " " << c.depth);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Edge({{0, 0}, {10, 0}});
    Edge({{10 + c.gap, 0}, {20, 0}});
    EdgePoint* second = unit.Records().GetEdgePoint(1);
    second->z0 = second->z1 = -10.0f - c.depth;
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(int(unit.Strokes().size()), c.strokes);
  }
}

TEST_F(StrokeLimits, SidewaysOffsetWeighsEightTimesItsShareOfTheGap) {
  // Two pieces 10 long in line, 3 apart along and dy across. The cost is
  // gap / 4 × (1 + 8 dy / far), far the distance between their far ends; below 1 they link.
  // dy 0.5: 0.760 × 1.174 = 0.89; dy 1: 0.791 × 1.348 = 1.07.
  SetStroke(kStrokeCombineLength, 4.0f);
  struct Case {
    float dy;
    int strokes;
  } cases[] = {{0.5f, 1}, {1.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Edge({{0, 0}, {10, 0}});
    Edge({{13, c.dy}, {23, c.dy}});
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(int(unit.Strokes().size()), c.strokes);
  }
}

TEST_F(StrokeLimits, OpenStrokeClosesOnlyWhenWiderThanTwiceItsGap) {
  // A rectangle whose top side has a gap: the two free ends face each other across it.
  SetStroke(kStrokeCombineLength, 16.0f);
  SetStroke(kStrokeLimitAngle, 120.0f);
  struct Case {
    float width, gap;
    int closed;
  } cases[] = {{26, 14, 0}, {22, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    const float stub = (c.width - c.gap) / 2;
    Edge({{stub, 0}, {0, 0}});
    Edge({{0, 0}, {0, 20}});
    Edge({{0, 20}, {c.width, 20}});
    Edge({{c.width, 20}, {c.width, 0}});
    Edge({{c.width, 0}, {c.width - stub, 0}});
    ASSERT_EQ(Link(), 1);
    ASSERT_EQ(unit.Strokes().size(), 1u);
    EXPECT_EQ(unit.Strokes()[0].closed, c.closed);
    EXPECT_EQ(unit.Strokes()[0].count, 5);
  }
}

TEST_F(StrokeLimits, PiecesShorterThanFivePixelsTakeTheirChainsDirection) {
  // A long piece, then a short one turning 60 degrees down, then a gap of 1 and a piece
  // rising 20 degrees. Shorter than 5, the short piece's direction is taken over the last
  // 5 pixels of its chain (37 degrees down): a turn of 57 degrees to the last piece, which
  // the limit allows. Longer, it keeps its own 60 degrees: a turn of 80, which it does not.
  SetStroke(kStrokeCombineLength, 20.0f);
  SetStroke(kStrokeLimitAngle, std::acos(1.0f / 3.0f) / kDeg);
  struct Case {
    float shortLength;
    int strokes;
  } cases[] = {{3, 1}, {6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortLength);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    const Point2 bend(20, 0);
    const Point2 end = bend + Point2(std::cos(60 * kDeg), std::sin(60 * kDeg)) * c.shortLength;
    const Point2 next = end + Point2(1, 0);
    Edge({{0, 0}, bend});
    Edge({bend, end});
    Edge({next, next + Point2(std::cos(20 * kDeg), -std::sin(20 * kDeg)) * 20});
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(int(unit.Strokes().size()), c.strokes);
  }
}

// ---------------------------------------------------------------------------------------
// drawing

TEST_F(StrokeLimits, NoiseStartsWhereItsPhasePutsTheStrokesMiddle) {
  // The phase (in turns) holds at the stroke's middle: the first sample is
  // L / 2 / period turns before it, and every sample first steps one sub-step on.
  Noise(0.0f);
  // An overshoot E moves the first sample E before the stroke, E / period turns earlier,
  // and the first segment (the overshoot) has E + 1 sub-steps.
  struct Case {
    float length, phasePercent, overshoot;
    float firstY;  // 100 - 4 sin(2 pi frac(phase - (L / 2 + E) / 40) + 2 pi s / (40 (s + 1)))
  } cases[] = {
      {200, 25, 0, 103.9512f},   // frac(-2.25) = -0.25: sin(-pi / 2 + 0.15630) = -0.98781
      {210, 0, 0, 97.6465f},     // frac(-2.625) = -0.625: sin(-5 pi / 4 + 0.15634) = 0.58839
      {200, 25, 10, 100.5693f},  // frac(-2.5) = -0.5, s = 10: sin(-pi + 0.14280) = -0.14231
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.overshoot);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kDetailRefNoise, kNoisePhase, c.phasePercent);
    SetStroke(kStrokeOvershoot, c.overshoot);
    SetStroke(kStrokeOvershootRnd, 0.0f);
    Edge({{0, 100}, {c.length, 100}});
    ASSERT_EQ(Draw(), 1);
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_FALSE(strokes[0].pieces.empty());
    EXPECT_FLOAT_EQ(strokes[0].pieces[0].a.x, -c.overshoot);
    EXPECT_NEAR(strokes[0].pieces[0].a.y, c.firstY, 1e-3f);
  }
}

TEST_F(StrokeLimits, NoiseAmplitudeRandomSwingsAroundTheSetAmplitude) {
  // The first case above with 50 percent amplitude random: the first sample sits
  // 4 x 0.98781 = 3.9512 below the stroke scaled by 1 +- 0.5, so between 1.9756 and 5.9268,
  // and the random differs from stroke to stroke.
  Noise(50.0f);
  Set(kDetailRefNoise, kNoisePhase, 25.0f);
  for (int i = 0; i < 6; ++i) Edge({{0, 100.0f + 70 * i}, {200, 100.0f + 70 * i}});
  ASSERT_EQ(Draw(7), 1);
  ASSERT_EQ(strokes.size(), 6u);
  float low = 10, high = 0;
  for (const Stroke& s : strokes) {
    ASSERT_FALSE(s.pieces.empty());
    const StrokeSample& a = s.pieces[0].a;
    const float offset = a.y - (100.0f + 70 * std::round((a.y - 100.0f) / 70));
    SCOPED_TRACE(a.y);
    EXPECT_GE(offset, 1.9756f - 1e-3f);
    EXPECT_LE(offset, 5.9268f + 1e-3f);
    low = std::min(low, offset);
    high = std::max(high, offset);
  }
  EXPECT_GT(high - low, 0.2f);
}

TEST_F(StrokeLimits, PerStrokeValuesComeFromTheUnitsLatticeAtItsSeed) {
  // Hidden units seed their lattice 10000 further on than visible ones.
  const int seed = 321;
  for (int visibility : {LINE_VISIBLE, LINE_HIDDEN}) {
    SCOPED_TRACE(visibility);
    Use(visibility);
    SetStroke(kStrokeSizeRnd, 50.0f);
    SetStroke(kStrokeOffsetX, 1.0f);
    SetStroke(kStrokeOffsetXRnd, 4.0f);
    SetStroke(kStrokeOffsetYRnd, 3.0f);
    SetStroke(kStrokeNormalOffsetRnd, 2.0f);
    SetStroke(kStrokeOvershoot, 10.0f);
    SetStroke(kStrokeOvershootRnd, 50.0f);
    SetI(kDetailRefStroke, kStrokeStyle, 1);
    SetStroke(kStrokeLengthRnd, 50.0f);
    SetStroke(kStrokeSpaceingRnd, 50.0f);
    Set(kDetailRefBasic, kTipAngleRnd, 90.0f);
    Set(kDetailRefColorMod, kColorModR, 30.0f);
    Set(kDetailRefColorMod, kColorModG, 20.0f);
    Set(kDetailRefColorMod, kColorModB, 10.0f);
    Set(kDetailRefNoise, kNoisePeriod, 30.0f);
    Set(kDetailRefNoise, kNoisePhaseRandom, 40.0f);
    for (int i = 0; i < 6; ++i) Edge({{i * 90.0f, 10}, {i * 90.0f + 40, 90}});
    ASSERT_EQ(Draw(seed), 1);
    ASSERT_EQ(strokes.size(), 6u);
    NoiseLattice check;
    FirstPassLattice(check, seed, visibility, EDGE_OUTLINE);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const Point2 S(i * 90.0f, 10), T(i * 90.0f + 40, 90);
      const BrushParams& q = strokes[i].params;
      check.GetCorners2(S, T, kCell);
      auto r2 = [&](int a, int b) { return check.SmoothValue2(a, b); };
      EXPECT_FLOAT_EQ(q.strokeSize, (r2(14814, 22222) * q.strokeSizeRnd + 1) * q.size);
      EXPECT_FLOAT_EQ(q.colorVariation[0], r2(1224, 2003) * q.colorModR);
      EXPECT_FLOAT_EQ(q.colorVariation[1], r2(715, 2202) * q.colorModG);
      EXPECT_FLOAT_EQ(q.colorVariation[2], r2(930, 1408) * q.colorModB);
      EXPECT_FLOAT_EQ(q.offsetX, r2(898, 32552) * q.strokeOffsetXRnd + q.strokeOffsetX);
      EXPECT_FLOAT_EQ(q.offsetY, r2(25993, 37) * q.strokeOffsetYRnd + q.strokeOffsetY);
      EXPECT_FLOAT_EQ(q.normalOffset, r2(9737, 46543) * q.strokeNormalOffsetRnd + q.strokeNormalOffset);
      const float E = (r2(814, 222) * q.strokeOvershootRnd + 1) * q.strokeOvershoot;
      // Phase and tip angle from corners a half noise period apart.
      check.GetCorners2(S, T, q.noisePeriod * 0.5f);
      EXPECT_NEAR(q.noisePhaseStart,
                  r2(511, 21097) * q.noisePhaseRandom + q.noisePhase - ((T - S).Length() * 0.5f + E) / q.noisePeriod,
                  1e-5f);
      EXPECT_NEAR(q.tipCos, std::cos(r2(29318, 222) * q.angleRnd + q.angle), 1e-6f);
      // The first dash from corners at the start, a dash period apart.
      check.GetCorners1(S, q.strokeSpacing + q.strokeLength);
      const float dash = (check.SmoothValue(57814) * q.strokeLengthRnd + 1) * q.strokeLength;
      EXPECT_FLOAT_EQ(q.dashLength, dash);
      EXPECT_FLOAT_EQ(q.dashPeriod, (check.SmoothValue(22254) * q.strokeSpaceingRnd + 1) * q.strokeSpacing + dash);
    }
  }
}

TEST_F(StrokeLimits, EachEndOvershootsByItsOwnRandomLength) {
  SetStroke(kStrokeOvershoot, 10.0f);
  SetStroke(kStrokeOvershootRnd, 50.0f);
  for (int i = 0; i < 6; ++i) Edge({{i * 90.0f, 10}, {i * 90.0f + 40, 10}});
  const int seed = 55;
  ASSERT_EQ(Draw(seed), 1);
  ASSERT_EQ(strokes.size(), 6u);
  NoiseLattice check;
  FirstPassLattice(check, seed, LINE_VISIBLE, EDGE_OUTLINE);
  float differ = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    check.GetCorners2(Point2(i * 90.0f, 10), Point2(i * 90.0f + 40, 10), kCell);
    const float start = (check.SmoothValue2(814, 222) * 0.5f + 1) * 10;
    const float end = (check.SmoothValue2(222, 814) * 0.5f + 1) * 10;
    const std::vector<Drawn>& p = strokes[i].pieces;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0].b.x - p[0].a.x, start, 1e-4f);
    EXPECT_NEAR(p[2].b.x - p[2].a.x, end, 1e-4f);
    differ += std::fabs(start - end);
  }
  EXPECT_GT(differ, 1.0f);
}

}  // namespace
