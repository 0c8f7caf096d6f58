#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/edges/hidden_lines.h"

namespace {

// The occlusion test's point-in-triangle rule, both windings: a point on an edge counts only
// where the two other signs are not positive, and a NaN point is never inside.
TEST(PointInTriangle, SignRuleOverWindingsEdgesAndDegenerates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Point2 a(0, 0), b(4, 0), c(0, 4);
  struct Case {
    Point2 p;
    bool inside;
  } cases[] = {
      {Point2(1, 1), true},     // inside
      {Point2(3, 3), false},    // beyond the long edge
      {Point2(-1, 1), false},   // left of the triangle
      {Point2(1, -1), false},   // below it
      {Point2(2, 0), false},    // on an edge, others positive in this winding
      {Point2(0, 0), false},    // a corner
      {Point2(2, 2), false},    // on the long edge
      {Point2(0, 2), false},    // on the third edge, the first two signs positive
      {Point2(nan, 1), false},  // no position
  };
  for (const Case& k : cases) {
    EXPECT_EQ(PointInTriangle(k.p, a, b, c), k.inside) << k.p.x << "," << k.p.y << " ccw";
    // The other winding flips the signs: interior still in, edges and corners now in too.
    const bool other = std::isnan(k.p.x) ? false
                       : k.inside        ? true
                                         : k.p.x >= 0 && k.p.y >= 0 && k.p.x + k.p.y <= 4;
    EXPECT_EQ(PointInTriangle(k.p, a, c, b), other) << k.p.x << "," << k.p.y << " cw";
  }
  // A triangle of one point: every product is zero, so every point is in.
  EXPECT_TRUE(PointInTriangle(Point2(5, 5), a, a, a));
  EXPECT_FALSE(PointInTriangle(Point2(1, 1), Point2(nan, 0), b, c));
}

}  // namespace
