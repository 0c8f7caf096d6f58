#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/line_engine.h"
#include "engine/strokes/draw_brush.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "traced_edges.h"

namespace {

// A drawing unit of a fresh line set's visible main brush, fed with records by hand.
struct StrokeLinking : testing::Test {
  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    work.lineset = ls;
    ASSERT_EQ(unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0), 1);
    // Direction straight to the right on screen, loops counter-clockwise (on).
    Set(kStrokeDirectionAngle, 0.0f);
  }
  void TearDown() override {
    unit.Reset();
    holder.SetNumRefs(0);
  }
  IParamBlock2* Stroke() { return unit.GetBrush()->GetDetail()->GetBlock(kDetailRefStroke); }
  void Set(ParamID id, float v) { Stroke()->SetValue(id, 0, v); }
  void SetInt(ParamID id, int v) { Stroke()->SetValue(id, 0, v); }

  // One traced edge through the points: consecutive records chained.
  void Piece(const std::vector<Point2>& pts, int a = 0, int b = 0, float z = -10.0f) {
    ASSERT_TRUE(AppendTracedEdge(unit.Records(), pts, EDGEPT_OUTLINE, z, a, b));
  }
  // The points a stroke passes, in its order.
  std::vector<Point2> Path(const LinkedStroke& s) {
    std::vector<Point2> pts;
    uint32_t ref = s.first;
    for (int k = 0; k < s.count && ref != kEndOfStroke; ++k) {
      const EdgePoint* e = unit.Records().GetEdgePoint(ref & kRecordIndexMask);
      const bool back = (ref & kRecordBackwards) != 0;
      if (pts.empty()) pts.push_back(back ? e->p1 : e->p0);
      pts.push_back(back ? e->p0 : e->p1);
      ref = unit.NextRecords()[ref & kRecordIndexMask];
    }
    EXPECT_EQ(ref, kEndOfStroke);
    return pts;
  }
  int Link(float sizeFactor = 1.0f) { return unit.LinkStrokes(0, nullptr, sizeFactor); }

  ReferenceHolder holder;
  LinesetWork work;
  Zvr3DrawBrush unit;
};

TEST_F(StrokeLinking, NothingToLinkAndZeroLengthPieces) {
  EXPECT_EQ(Link(), 1);
  EXPECT_TRUE(unit.Strokes().empty());
  Piece({{5, 5}, {5, 5}});
  Piece({{0, 0}, {10, 0}});
  EXPECT_EQ(Link(), 1);
  ASSERT_EQ(unit.Strokes().size(), 1u);
  EXPECT_EQ(unit.Strokes()[0].count, 1);
  EXPECT_EQ(unit.Strokes()[0].first & kRecordIndexMask, 1u);
}

TEST_F(StrokeLinking, TouchingEndsLinkWithinTheLimitAngle) {
  struct Case {
    const char* name;
    Point2 bend;  // where the second piece goes from (10, 0)
    float combine;
    int strokes;
  } cases[] = {
      {"straight on, no combine length", {20, 0}, 0.0f, 1},
      {"a 45 degree turn", {20, 10}, 0.0f, 1},
      {"sharper than 90 degrees", {0, 5}, 0.0f, 2},
  };
  for (const Case& c : cases) {
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kStrokeCombineLength, c.combine);
    Piece({{0, 0}, {5, 0}, {10, 0}});
    Piece({{10, 0}, c.bend});
    ASSERT_EQ(Link(), 1) << c.name;
    EXPECT_EQ(int(unit.Strokes().size()), c.strokes) << c.name;
    if (c.strokes == 1) {
      const LinkedStroke& s = unit.Strokes()[0];
      EXPECT_EQ(s.count, 3);
      EXPECT_EQ(s.closed, 0);
      EXPECT_NEAR(s.length, 10 + (c.bend - Point2(10, 0)).Length(), 1e-4f);
      // Oriented along the direction (to the right): starts at (0, 0).
      const std::vector<Point2> path = Path(s);
      EXPECT_EQ(path.front(), Point2(0, 0)) << c.name;
      EXPECT_EQ(path.back(), c.bend) << c.name;
    }
  }
}

TEST_F(StrokeLinking, GapsDepthsAndObjects) {
  Set(kStrokeCombineLength, 3.0f);
  // A gap of 2 pixels closes; a piece of another object does not join without combining.
  Piece({{0, 0}, {10, 0}}, 1, 1);
  Piece({{12, 0}, {20, 0}}, 1, 1);
  Piece({{22, 0}, {30, 0}}, 2, 2);
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(unit.Strokes().size(), 2u);
  work.lineset->GetBlock(kRefBasic)->SetValue(kLsCombineBetweemObjects, 0, 1);
  ASSERT_EQ(Link(), 1);
  ASSERT_EQ(unit.Strokes().size(), 1u);
  EXPECT_EQ(unit.Strokes()[0].count, 3);
  // A gap beyond the combine length stays open.
  Set(kStrokeCombineLength, 1.5f);
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(unit.Strokes().size(), 3u);
}

// Touching ends link while the turn between their pieces is at most the limit angle (in
// degrees), either piece walked either way; ends apart in line link while the gap is at most
// the combine length times the size factor. A piece leads in straight on, so that the ends
// of a gap are not the only two pieces of their stroke: those would be barred from each
// other at a cost of exactly 1, as the stroke could close through them.
TEST_F(StrokeLinking, LimitAngleAndCombineLengthEachDecideAlone) {
  const float c60 = 0.5f, s60 = 0.8660254f;
  struct Case {
    const char* name;
    float limit, combine, sizeFactor;
    Point2 from, to;  // the last piece; before it (-10, 0) to (0, 0) and (0, 0) to (10, 0)
    size_t strokes;
  } cases[] = {
      // A turn of 60 degrees: inside a limit of 70 (70 taken as radians would be ~50.7
      // degrees, half of it 35), outside one of 50.
      {"60 turn, limit 70", 70, 0, 1, {10, 0}, {10 + 10 * c60, 10 * s60}, 1},
      {"60 turn, limit 50", 50, 0, 1, {10, 0}, {10 + 10 * c60, 10 * s60}, 2},
      {"60 turn walked back, limit 70", 70, 0, 1, {10 + 10 * c60, 10 * s60}, {10, 0}, 1},
      {"60 turn walked back, limit 50", 50, 0, 1, {10 + 10 * c60, 10 * s60}, {10, 0}, 2},
      // Past a right angle: 120 degrees.
      {"120 turn, limit 130", 130, 0, 1, {10, 0}, {10 - 10 * c60, 10 * s60}, 1},
      {"120 turn, limit 110", 110, 0, 1, {10, 0}, {10 - 10 * c60, 10 * s60}, 2},
      // A gap of 2 in line: the cost is gap / (combine length x size factor), linked up to 1.
      {"gap 2, combine 2", 90, 2.0f, 1, {12, 0}, {20, 0}, 1},
      {"gap 2, combine 1.9", 90, 1.9f, 1, {12, 0}, {20, 0}, 2},
      {"gap 2, combine 1.5 at size 2", 90, 1.5f, 2, {12, 0}, {20, 0}, 1},
      {"gap 2, combine 3 at size 0.5", 90, 3.0f, 0.5f, {12, 0}, {20, 0}, 2},
      {"gap 2 walked back, combine 2", 90, 2.0f, 1, {20, 0}, {12, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kStrokeLimitAngle, c.limit);
    Set(kStrokeCombineLength, c.combine);
    Piece({{-10, 0}, {0, 0}});
    Piece({{0, 0}, {10, 0}});
    Piece({c.from, c.to});
    ASSERT_EQ(Link(c.sizeFactor), 1);
    EXPECT_EQ(unit.Strokes().size(), c.strokes);
    if (c.strokes == 1) {
      EXPECT_EQ(unit.Strokes()[0].count, 3);
    }
  }
}

TEST_F(StrokeLinking, SinglePieceRunsAlongTheDirection) {
  Piece({{10, 0}, {0, 0}});
  ASSERT_EQ(Link(), 1);
  ASSERT_EQ(unit.Strokes().size(), 1u);
  // Its chord runs against the direction: it stays from end 1 to end 0.
  EXPECT_EQ(Path(unit.Strokes()[0]), (std::vector<Point2>{{0, 0}, {10, 0}}));
  EXPECT_EQ(unit.Strokes()[0].first, 0u | kRecordBackwards);
  Set(kStrokeDirectionAngle, 180.0f);
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(Path(unit.Strokes()[0]), (std::vector<Point2>{{10, 0}, {0, 0}}));
}

TEST_F(StrokeLinking, RingBecomesOneClosedStrokeWoundByTheLoopDirection) {
  Set(kStrokeCombineLength, 1.0f);
  Set(kStrokeLimitAngle, 120.0f);  // right-angled corners link
  // A square in four pieces, walked in mixed directions.
  Piece({{0, 0}, {10, 0}});
  Piece({{10, 10}, {10, 0}});
  Piece({{10, 10}, {0, 10}});
  Piece({{0, 0}, {0, 10}});
  Piece({{40, 0}, {50, 0}});  // and an open stroke elsewhere
  ASSERT_EQ(Link(), 1);
  ASSERT_EQ(unit.Strokes().size(), 2u);
  const LinkedStroke& ring = unit.Strokes()[0];
  EXPECT_EQ(ring.closed, 1);
  EXPECT_EQ(ring.count, 4);
  EXPECT_NEAR(ring.length, 40.0f, 1e-4f);
  auto area = [](const std::vector<Point2>& p) {
    float a = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return a;
  };
  std::vector<Point2> path = Path(ring);
  ASSERT_EQ(path.size(), 5u);
  EXPECT_EQ(path.front(), path.back());
  EXPECT_LT(area(path), 0.0f);  // loop direction on
  // The start lies on the horizontal line through the centre, at its low end: x = 0.
  EXPECT_EQ(path.front().x, 0.0f);
  const std::vector<Point2> open = Path(unit.Strokes()[1]);

  // Only the loop direction changed: the ring turns, the open stroke stays.
  SetInt(kStrokeLoopDirection, 0);
  ASSERT_EQ(Link(), 1);
  path = Path(unit.Strokes()[0]);
  EXPECT_GT(area(path), 0.0f);
  EXPECT_EQ(Path(unit.Strokes()[1]), open);
}

TEST_F(StrokeLinking, OpenStrokeIsNotClosedThroughItsOwnGap) {
  Set(kStrokeCombineLength, 4.0f);
  Set(kStrokeLimitAngle, 120.0f);
  // A narrow U: its two free ends 3 pixels apart, the U only 3 wide across the gap.
  Piece({{0, 0}, {0, 20}});
  Piece({{0, 20}, {3, 20}});
  Piece({{3, 20}, {3, 0}});
  ASSERT_EQ(Link(), 1);
  ASSERT_EQ(unit.Strokes().size(), 1u);
  EXPECT_EQ(unit.Strokes()[0].closed, 0);
  EXPECT_EQ(unit.Strokes()[0].count, 3);
}

// The first search's depth limit (0.01) holds ends exactly that far apart in depth.
TEST_F(StrokeLinking, FirstSearchDepthLimitIsInclusive) {
  struct Case {
    float z0, z1;
    size_t strokes;
  } cases[] = {
      {-0.02f, -0.01f, 1},  // 0.01 apart exactly
      {-0.02f, std::nextafter(-0.01f, 0.0f), 2},
      {-0.02f, -0.015f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z1);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kStrokeCombineLength, 0.0f);
    ASSERT_EQ(std::fabs(c.z1 - c.z0) == 0.01f, c.z1 == -0.01f);
    Piece({{0, 0}, {10, 0}}, 0, 0, c.z0);
    Piece({{10, 0}, {20, 0}}, 0, 0, c.z1);
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(unit.Strokes().size(), c.strokes);
  }
}

// Two long diagonal lines meeting end to end beside many short pieces, each over many cells of
// the search's grid: they are offered to each other and make one stroke.
TEST_F(StrokeLinking, LongLinesAmongShortPiecesJoin) {
  Set(kStrokeCombineLength, 0.0f);
  Piece({{0, 0}, {200, 200}});
  Piece({{200, 200}, {400, 400}});
  uint32_t seed = 99;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return float((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 1000; ++i) {
    const Point2 a(420 + next(200), next(200));
    Piece({a, a + Point2(1 + next(4), 0)});
  }
  ASSERT_EQ(Link(), 1);
  int joined = 0;
  for (const LinkedStroke& st : unit.Strokes()) {
    const std::vector<Point2> path = Path(st);
    bool first = false, second = false;
    for (const Point2& p : path) {
      first = first || p == Point2(0, 0);
      second = second || p == Point2(400, 400);
    }
    joined += first && second;
  }
  EXPECT_EQ(joined, 1);
}

TEST_F(StrokeLinking, DepthStepsSplitTheFirstSearchOnly) {
  // Touching ends at depths 1 apart: not in the first search, but the widening ones join them.
  Set(kStrokeCombineLength, 1.0f);
  Piece({{0, 0}, {10, 0}}, 0, 0, -10.0f);
  Piece({{10, 0}, {20, 0}}, 0, 0, -11.0f);
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(unit.Strokes().size(), 1u);
  Set(kStrokeCombineLength, 0.0f);
  ASSERT_EQ(Link(), 1);
  EXPECT_EQ(unit.Strokes().size(), 2u);
}

// Many short pieces, listed in a shuffled order: on a half-pixel lattice, and in forks where
// one end has two mirror-image partners at exactly the same cost, so that the order in which
// candidate pairs are met decides ties. The strokes are pinned bit for bit, also when a piece
// far out (listed last, linking with nothing) makes the search go through every pair of groups.
TEST_F(StrokeLinking, ManyPiecesWithTiedCostsLinkAsPinned) {
  for (const bool farPiece : {false, true}) {
    SCOPED_TRACE(farPiece ? "with a piece far out" : "plain");
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kStrokeCombineLength, 3.0f);
    Set(kStrokeLimitAngle, 120.0f);
    uint32_t seed = 12345;
    auto next = [&](int n) {
      seed = seed * 1664525u + 1013904223u;
      return int((seed >> 8) % uint32_t(n));
    };
    std::vector<std::vector<Point2>> pieces;
    for (int i = 0; i < 900; ++i) {
      const Point2 a(0.5f * next(120), 0.5f * next(80));
      static const Point2 kSteps[] = {{4, 0}, {0, 4}, {3, 3}, {-3, 3}, {2.5f, 0}, {0, -2.5f}};
      const Point2 b = a + kSteps[next(6)];
      pieces.push_back(next(3) == 0 ? std::vector<Point2>{a, (a + b) * 0.5f, b} : std::vector<Point2>{a, b});
    }
    for (int i = 0; i < 200; ++i) {
      const Point2 o(100.0f + 16.0f * float(i % 20), 16.0f * float(i / 20));
      pieces.push_back({o, o + Point2(6, 0)});
      pieces.push_back({o + Point2(7, 1), o + Point2(11, 1)});
      pieces.push_back({o + Point2(7, -1), o + Point2(11, -1)});
    }
    for (size_t i = pieces.size() - 1; i > 0; --i) std::swap(pieces[i], pieces[size_t(next(int(i) + 1))]);
    for (const std::vector<Point2>& p : pieces) Piece(p);
    const int records = unit.Records().Count();
    if (farPiece) Piece({{1e30f, 0}, {1e30f, 10}});
    ASSERT_EQ(Link(), 1);
    ASSERT_EQ(unit.Strokes().size(), farPiece ? 842u : 841u);
    uint64_t hash = 1469598103934665603ull;
    auto add = [&](const void* p, size_t n) {
      const auto* bytes = static_cast<const unsigned char*>(p);
      for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (size_t k = 0; k < 841; ++k) {
      const LinkedStroke& st = unit.Strokes()[k];
      const int32_t v[4] = {st.count, st.closed, int32_t(st.first), int32_t(st.last)};
      add(&st.length, sizeof st.length);
      add(v, sizeof v);
    }
    add(unit.NextRecords().data(), size_t(records) * sizeof(uint32_t));
    EXPECT_EQ(hash, 4466903815333579098ull);
  }
}

// Without combining between objects, pieces of many instances crowded together (some
// pieces of two instances, as intersection lines are) link through the search as the scan over
// every pair of groups links them, a piece far out making the search take that scan: few
// pieces an instance, tried pair by pair, and many, found through a grid of the instance's own
// with long pieces over many of its cells among them.
TEST_F(StrokeLinking, CrowdedPiecesOfManyInstancesLinkAsThroughEveryPair) {
  struct Case {
    int instances;
    int longEvery;  // every so many pieces one long one; 0 for none
  } cases[] = {{400, 0}, {6, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instances);
    std::vector<LinkedStroke> strokes[2];
    std::vector<uint32_t> next[2];
    int records = 0;
    for (const bool farPiece : {false, true}) {
      unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
      Set(kStrokeCombineLength, 3.0f);
      uint32_t seed = 777;
      auto random = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
      };
      for (int i = 0; i < 3000; ++i) {
        const Point2 a(0.25f * random(160), 0.25f * random(120));
        const int reach = c.longEvery && i % c.longEvery == 0 ? 200 : 9;
        const Point2 b = a + Point2(0.25f * random(reach) - 1.0f, 0.25f * random(reach) - 1.0f);
        const int id = random(c.instances);
        Piece({a, b}, id, random(4) == 0 ? random(c.instances) : id);
      }
      records = unit.Records().Count();
      if (farPiece) Piece({{1e30f, 0}, {1e30f, 10}}, 5000, 5000);
      ASSERT_EQ(Link(), 1);
      strokes[farPiece] = unit.Strokes();
      next[farPiece] = unit.NextRecords();
    }
    ASSERT_EQ(strokes[1].size(), strokes[0].size() + 1);
    EXPECT_LT(strokes[0].size(), 2900u) << "pieces of one instance link";
    for (size_t k = 0; k < strokes[0].size(); ++k) {
      const LinkedStroke& a = strokes[0][k];
      const LinkedStroke& b = strokes[1][k];
      ASSERT_EQ(std::vector<int64_t>({a.count, a.closed, a.first, a.last}),
                std::vector<int64_t>({b.count, b.closed, b.first, b.last}))
          << "stroke " << k;
      EXPECT_EQ(a.length, b.length);
    }
    EXPECT_EQ(std::vector<uint32_t>(next[1].begin(), next[1].begin() + records), next[0]);
  }
}

TEST_F(StrokeLinking, WithoutCombiningAnySharedObjectLinks) {
  // Two touching pieces, each with its object and the other object of an intersection:
  // without combining between objects they link when any one of either's two is one of
  // the other's, and only then.
  struct Case {
    int a0, b0, a1, b1;
    size_t strokes;
  } cases[] = {
      {1, 1, 1, 1, 1},  // one object
      {1, 2, 1, 3, 1},  // the same object, different others
      {1, 2, 3, 1, 1},  // the first's object is the second's other
      {2, 1, 1, 3, 1},  // the first's other is the second's object
      {2, 1, 3, 1, 1},  // both meet the same other object
      {1, 2, 3, 4, 2},  // nothing shared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << c.b0 << " " << c.a1 << c.b1);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Piece({{0, 0}, {10, 0}}, c.a0, c.b0);
    Piece({{10, 0}, {20, 0}}, c.a1, c.b1);
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(unit.Strokes().size(), c.strokes);
  }
}

TEST_F(StrokeLinking, ClosedStrokeStartsAlongTheDirectionScaledByItsBox) {
  // The start of a ring lies where the line through its box's centre, along the direction
  // scaled by the box's width and height, leaves it at the low end. A ring 40 wide and 10
  // high at 30 degrees: the scaled direction (34.64, 5) leaves through the left side at
  // y = 2.11; the direction unscaled, (0.866, 0.5), would leave through the long side at
  // x = 11.34, on its piece from 5 to 40. The same turned a quarter: 10 wide and 40 high at
  // 60 degrees leaves through the short side at x = 2.11, where the unscaled direction
  // would reach the long side's piece from 5 to 40 at y = 11.34.
  Set(kStrokeCombineLength, 1.0f);
  Set(kStrokeLimitAngle, 120.0f);
  struct Case {
    float angle;
    std::vector<std::vector<Point2>> ring;
    Point2 start[2];  // the ends of the piece it starts on, either way round
  } cases[] = {
      {30, {{{0, 10}, {0, 0}}, {{0, 0}, {5, 0}}, {{5, 0}, {40, 0}}, {{40, 0}, {40, 10}}, {{40, 10}, {0, 10}}},
       {{0, 0}, {0, 10}}},
      {60, {{{0, 0}, {10, 0}}, {{10, 0}, {10, 40}}, {{10, 40}, {0, 40}}, {{0, 40}, {0, 5}}, {{0, 5}, {0, 0}}},
       {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0);
    Set(kStrokeDirectionAngle, c.angle);
    for (const std::vector<Point2>& side : c.ring) Piece(side);
    ASSERT_EQ(Link(), 1);
    ASSERT_EQ(unit.Strokes().size(), 1u);
    ASSERT_EQ(unit.Strokes()[0].closed, 1);
    const std::vector<Point2> path = Path(unit.Strokes()[0]);
    ASSERT_EQ(path.size(), 6u);
    EXPECT_TRUE(path.front() == c.start[0] || path.front() == c.start[1])
        << path.front().x << ", " << path.front().y;
  }
}

}  // namespace
