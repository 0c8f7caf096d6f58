/*
 * Tests a polygon control that keeps its nodes as angle and radius and samples its outline into a
 * radius table indexed by whole degrees, where index = degrees + 180, so t[180] is straight up and
 * t[0] is -180. The fixture creates the control through the class registry, keeps it alive with a
 * reference holder, and clears the undo stack at teardown. Table() updates the control before
 * reading, because a change only rebuilds the table at the next update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frame/reference_holder.h"
#include "host.h"
#include "materials/toon/polygon_ctrl.h"

namespace {

// Multiplying degrees by this gives radians; dividing radians by it gives degrees.
constexpr float kDeg = 3.1415927f / 180.0f;

struct PolygonTest : testing::Test {
  void SetUp() override {
    poly = static_cast<KvPolygonCtrl*>(GetClassRegistry().Create(REF_TARGET_CLASS_ID, KV_POLYGON_CTRL_CLASS_ID));
    ASSERT_NE(poly, nullptr);
    holder.SetRef(poly);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // The FOREVER interval is passed so the update can narrow it; the pointer is read only after
  // Update has refilled the table.
  const float* Table() {
    Interval v = FOREVER;
    poly->Update(0, v);
    return poly->RadiusTable();
  }
  void SetCorners(std::initializer_list<float> degrees, float radius) {
    // The count is set first so that every index SetNode writes, 0 to n-1, exists.
    poly->ResetNodes(int(degrees.size()));
    int i = 0;
    for (float d : degrees) {
      PolygonNode n;
      n.angle = d * kDeg;
      n.radius = radius;
      poly->SetNode(i++, n);
    }
  }

  ReferenceHolder holder;
  KvPolygonCtrl* poly = nullptr;
};

TEST_F(PolygonTest, DefaultHexagonHasACornerUpAndFlatEdgesBetween) {
  EXPECT_EQ(poly->GetNodeCount(), 6);
  const float expected[6] = {0, 60, 120, -180, -120, -60};
  for (int i = 0; i < 6; ++i) {
    float a, r;
    poly->GetNodePolar(i, a, r);
    EXPECT_NEAR(a / kDeg, expected[i], 1e-4) << i;
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(poly->GetNode(i).type, kPolyCorner);
  }
  const float* t = Table();
  EXPECT_NEAR(t[180], 1.0f, 1e-3);       // straight up: a corner
  // Index 210 is 30 degrees, midway between the corners at 0 and 60, so the edge sits at the unit
  // hexagon's apothem, cos 30 = 0.8660.
  EXPECT_NEAR(t[210], 0.8660f, 2e-3);   // the middle of an edge
  EXPECT_NEAR(t[0], 1.0f, 1e-3);         // straight down: the corner at -180
  // Angle 0 falls exactly on entry 180, so no interpolation takes place and the values match
  // exactly.
  EXPECT_EQ(poly->GetRadiusAtAngle(0.0f), t[180]);
}

TEST_F(PolygonTest, AnglesWrapAndInterpolateBetweenDegrees) {
  const float* t = Table();
  EXPECT_NEAR(poly->GetRadiusAtAngle(-3.1415927f), t[0], 1e-6);
  EXPECT_NEAR(poly->GetRadiusAtAngle(3.1415927f), t[0], 1e-4);
  // 20.5 degrees is table position 200.5, so the radius is the mean of entries 200 and 201.
  const float half = (-180.0f + 200.5f) * kDeg;
  EXPECT_NEAR(poly->GetRadiusAtAngle(half), 0.5f * (t[200] + t[201]), 1e-4);
  const float a = 0.3f;
  EXPECT_NEAR(poly->GetRadiusAtAngle(a + 4 * 6.2831855f), poly->GetRadiusAtAngle(a), 1e-3);
  EXPECT_NEAR(poly->GetRadiusAtAngle(a - 3 * 6.2831855f), poly->GetRadiusAtAngle(a), 1e-3);
  // Damage never reads outside the table.
  EXPECT_EQ(poly->GetRadiusAtAngle(NAN), 1.0f);
  EXPECT_EQ(poly->GetRadiusAtAngle(INFINITY), 1.0f);
  EXPECT_EQ(poly->GetRadiusAtAngle(-INFINITY), 1.0f);
  EXPECT_TRUE(std::isfinite(poly->GetRadiusAtAngle(1e30f)));
}

TEST_F(PolygonTest, ThreeCornersAtHalfRadius) {
  SetCorners({0, 120, -120}, 0.5f);
  const float* t = Table();
  EXPECT_NEAR(t[180], 0.5f, 2e-3);
  EXPECT_NEAR(t[300], 0.5f, 2e-3);
  EXPECT_NEAR(t[60], 0.5f, 2e-3);
  // Index 240 is 60 degrees; the chord between corners of radius 0.5 at 0 and 120 passes there at
  // 0.5 * cos 60 = 0.25.
  EXPECT_NEAR(t[240], 0.25f, 2e-3);  // halfway between the corners at 0 and 120
  EXPECT_NEAR(t[0], 0.25f, 2e-3);
}

TEST_F(PolygonTest, FewerThanThreeNodesGiveOneEverywhere) {
  for (int n : {0, 2}) {
    SetCorners({}, 0.5f);
    poly->ResetNodes(n);
    // The aggregate takes the angle in radians first, then the radius.
    for (int i = 0; i < n; ++i) poly->SetNode(i, PolygonNode{float(i), 0.3f});
    const float* t = Table();
    for (int j = 0; j < 360; ++j) ASSERT_EQ(t[j], 1.0f) << n << " nodes, entry " << j;
  }
}

TEST_F(PolygonTest, ResetToThreeNodes) {
  poly->ResetNodes(3);
  float a, r;
  const float expected[3] = {0, 120, -120};
  for (int i = 0; i < 3; ++i) {
    poly->GetNodePolar(i, a, r);
    EXPECT_NEAR(a / kDeg, expected[i], 1e-4);
  }
}

TEST_F(PolygonTest, SmoothTopNodeBulgesTheNeighbouringEdges) {
  const float* t = Table();
  // Index 214 is 34 degrees on the hexagon edge: 0.8660 / cos(4 degrees) = 0.868.
  const float flat = t[214];
  PolygonNode top = poly->GetNode(0);
  top.type = kPolyBezierSmooth;
  top.inX = -0.2f;
  top.inY = 0.0f;
  top.outX = 5.0f;  // a smooth node stores no out-handle of its own
  top.outY = 5.0f;
  poly->SetNode(0, top);
  const PolygonNode back = poly->GetNode(0);
  // The out-handle is the in-handle mirrored through the node: (-0.2, 0) becomes (0.2, 0).
  EXPECT_EQ(back.outX, 0.2f);
  EXPECT_EQ(back.outY, 0.0f);
  t = Table();
  EXPECT_NEAR(flat, 0.868f, 3e-3);
  EXPECT_NEAR(t[214], 0.906f, 5e-3);
  // Index 146 is -34 degrees, the mirror of 214 across the top node.
  EXPECT_GT(t[146], flat) << "both sides of the top grow";
}

TEST_F(PolygonTest, ChangesEmptyTheTableAndClonesOwnTheirShape) {
  Table();
  PolygonNode n = poly->GetNode(0);
  n.radius = 0.5f;
  poly->SetNode(0, n);
  EXPECT_NEAR(Table()[180], 0.5f, 2e-3) << "a change rebuilds the table at the next update";

  auto* copy = static_cast<KvPolygonCtrl*>(CloneRefHierarchy(poly));
  ReferenceHolder keep;
  keep.SetRef(copy);
  // The clone owns its own parameter block, so writing the copy leaves the original's radius at
  // 0.5.
  ASSERT_NE(copy->GetParamBlock(0), poly->GetParamBlock(0));
  n.radius = 0.9f;
  copy->SetNode(0, n);
  EXPECT_EQ(poly->GetNode(0).radius, 0.5f);
  Interval v = FOREVER;
  copy->Update(0, v);
  EXPECT_NEAR(copy->RadiusTable()[180], 0.9f, 2e-3);
}

}  // namespace
