#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "edge_fingerprint.h"
#include "engine/edges/hidden_lines.h"
#include "engine_fixture.h"
#include "lines/mtl_line.h"
#include "primitives.h"

namespace {

using ObjectEdges = EngineScene;

TEST_F(ObjectEdges, CubeFromACornerGivesASilhouetteAndThreeInnerEdges) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, CornerView());
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> visible = Records(LINE_VISIBLE, EDGE_OUTLINE);
  EXPECT_TRUE(Records(LINE_HIDDEN, EDGE_OUTLINE).empty());  // hidden kinds start off
  const std::vector<EdgePoint> outline = OfKind(visible, EDGEPT_OUTLINE);
  const std::vector<EdgePoint> smooth = OfKind(visible, EDGEPT_SMOOTH);
  EXPECT_EQ(outline.size(), 6u);
  EXPECT_EQ(smooth.size(), 3u);
  EXPECT_TRUE(OfKind(visible, EDGEPT_OBJECT).empty());
  EXPECT_EQ(visible.size(), 9u);
  for (const EdgePoint& e : visible) {
    EXPECT_EQ(e.flags & 0xC000, 0);  // one record per edge: nothing to chain
    EXPECT_EQ(e.instance, 0);
    EXPECT_EQ(e.otherInstance, 0);
    EXPECT_EQ(e.mtlLineIndex, -1);
    EXPECT_LT(e.z0, -7.0f);
    EXPECT_GT(e.z0, -13.0f);
  }
  // The silhouette runs round the cube one way: each end meets the start of another edge.
  for (const EdgePoint& e : outline) {
    int meets = 0;
    for (const EdgePoint& f : outline) meets += (f.p0 - e.p1).Length() < 1e-3f;
    EXPECT_EQ(meets, 1);
  }
  // Front faces lie opposite to (dy, -dx): for a counter-clockwise silhouette on screen
  // (y down) the cube's centre is on the right of each edge.
  const Point2 centre = ProjectToScreen(GetLineEngineGlobals().camera, CornerView().PointTransform(Point3(0, 0, 1)));
  for (const EdgePoint& e : outline) {
    const Point2 d = e.p1 - e.p0, c = centre - e.p0;
    EXPECT_LT(d.y * c.x - d.x * c.y, 0.0f);
  }
}

TEST_F(ObjectEdges, PlaneBorderIsOutlineAndItsDiagonalIsNothing) {
  AddLineset();
  Mesh plane;
  BuildPlaneMesh(plane, 4, 4, 1);
  AddObject(plane, Place(0, -30, Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> visible = Records(LINE_VISIBLE, EDGE_OUTLINE);
  EXPECT_EQ(visible.size(), 4u);
  EXPECT_EQ(OfKind(visible, EDGEPT_OUTLINE).size(), 4u);
  // Seen from behind, a one-sided plane is culled and draws nothing.
  instances.clear();
  meshes.clear();
  AddObject(plane, Place(0, 180 + 30, Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(Records(LINE_VISIBLE, EDGE_OUTLINE).empty());
}

TEST_F(ObjectEdges, BorderInFrontOfItsOwnObjectIsAnObjectLine) {
  AddLineset();
  // A small quad floating in front of a large one, one mesh.
  Mesh m = Quads({{{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}},
                  {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}});
  AddObject(m, Matrix3::Translation(Point3(0, 0, -20)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> visible = Records(LINE_VISIBLE, EDGE_OUTLINE);
  EXPECT_EQ(OfKind(visible, EDGEPT_OUTLINE).size(), 4u);  // the large quad's border
  const std::vector<EdgePoint> object = OfKind(visible, EDGEPT_OBJECT);
  EXPECT_EQ(object.size(), 4u);  // the small quad's border shows the large quad beyond
  for (const EdgePoint& e : object) EXPECT_NEAR(e.z0, -19.0f, 1e-3f);
  // The same quads as two objects: the small one's border shows another object beyond, an
  // outline, and there is no object line at all.
  instances.clear();
  meshes.clear();
  AddObject(Quads({{{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}}}), Matrix3::Translation(Point3(0, 0, -20)));
  AddObject(Quads({{{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}}), Matrix3::Translation(Point3(0, 0, -20)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> apart = Records(LINE_VISIBLE, EDGE_OUTLINE);
  EXPECT_EQ(OfKind(apart, EDGEPT_OUTLINE).size(), 8u);
  EXPECT_TRUE(OfKind(apart, EDGEPT_OBJECT).empty());
}

TEST_F(ObjectEdges, OutlineTurningIntoObjectLineIsChainedInOneUnit) {
  AddLineset();
  // The small quad sticks out over the large quad's right border: its top and bottom edges
  // are object lines over the large quad and outlines beyond it, both drawn by one brush.
  Mesh m = Quads({{{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}},
                  {{{2, -1, 1}, {7, -1, 1}, {7, 1, 1}, {2, 1, 1}}}});
  AddObject(m, Matrix3::Translation(Point3(0, 0, -20)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> all = Records(LINE_VISIBLE, EDGE_OUTLINE);
  int chains = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    if (!(all[i].flags & EDGEPT_CONTINUED)) continue;
    ++chains;
    EXPECT_TRUE(all[i + 1].flags & EDGEPT_CONTINUES_PREV);
    EXPECT_LT((all[i + 1].p0 - all[i].p1).Length(), 1e-4f);
    EXPECT_NE(all[i].flags & 0x06, all[i + 1].flags & 0x06);  // object then outline or back
  }
  EXPECT_EQ(chains, 2);
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i].flags & EDGEPT_CONTINUES_PREV) {
      EXPECT_TRUE(all[i - 1].flags & EDGEPT_CONTINUED);
    }
  }
}

TEST_F(ObjectEdges, SegmentBehindABoxSplitsIntoVisibleHiddenVisible) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  // A long thin strip behind a box: its two long edges pass behind the box.
  Mesh strip = Quads({{{{-6, -0.2f, 0}, {6, -0.2f, 0}, {6, 0.2f, 0}, {-6, 0.2f, 0}}}});
  AddObject(strip, Matrix3::Translation(Point3(0, 0, -30)));
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Matrix3::Translation(Point3(0, 0, -20)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> visible = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_OUTLINE);
  const std::vector<EdgePoint> hidden = Records(LINE_HIDDEN, EDGE_OUTLINE);
  ASSERT_NE(Engine()->GetWork(0)->unitTable[0][EDGE_OUTLINE], Engine()->GetWork(0)->unitTable[1][EDGE_OUTLINE]);
  int stripVisible = 0;
  for (const EdgePoint& e : visible) stripVisible += e.instance == 0;
  EXPECT_EQ(stripVisible, 2 + 2 * 2);  // short ends whole, long edges in two pieces each
  ASSERT_EQ(hidden.size(), 2u);
  for (const EdgePoint& h : hidden) {
    EXPECT_EQ(h.instance, 0);
    EXPECT_EQ(h.flags, EDGEPT_OUTLINE);  // different units: no chaining
    // The hidden piece is the part under the box: the width of its front side on screen.
    const float boxWidth = std::fabs(GetLineEngineGlobals().camera.xscale) * 2 / 18;
    EXPECT_NEAR((h.p1 - h.p0).Length(), boxWidth, 2.0f);
  }
  for (const EdgePoint& e : visible) EXPECT_EQ(e.flags & 0xC000, 0);
}

TEST_F(ObjectEdges, SmoothingGroupMaterialAndNormalEdgesFollowTheirRules) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_VISIBLE, EDGE_NORMAL, true);
  IParamBlock2* edges = ls->GetEdgeBlock(LINE_VISIBLE);
  // A roof: two faces meeting at a ridge, seen from above.
  auto roof = [](float slope, DWORD g0, DWORD g1, MtlID m0, MtlID m1) {
    Mesh m;
    m.addVert(Point3(-2, -2, 0));
    m.addVert(Point3(0, -2, slope));
    m.addVert(Point3(0, 2, slope));
    m.addVert(Point3(-2, 2, 0));
    m.addVert(Point3(2, -2, 0));
    m.addVert(Point3(2, 2, 0));
    m.addFace(0, 1, 2, g0, m0);
    m.addFace(0, 2, 3, g0, m0);
    m.addFace(1, 4, 5, g1, m1);
    m.addFace(1, 5, 2, g1, m1);
    return m;
  };
  struct Case {
    const char* name;
    float slope;
    DWORD g0, g1;
    MtlID m0, m1;
    float normalMin, normalMax;
    int wire;
    uint16_t ridge;  // kind of the ridge record, 0 none
  } cases[] = {
      {"groups 0 and 0", 0.5f, 0, 0, 0, 0, 170, 180, 0, 0},
      {"groups 1 and 3 share a bit", 0.5f, 1, 3, 0, 0, 170, 180, 0, 0},
      {"groups 1 and 2", 0.5f, 1, 2, 0, 0, 170, 180, 0, EDGEPT_SMOOTH},
      {"material IDs differ", 0.5f, 1, 1, 0, 1, 170, 180, 0, EDGEPT_MATID},
      {"smooth before material", 0.5f, 1, 2, 0, 1, 170, 180, 0, EDGEPT_SMOOTH},
      {"crease within the angles", 1.0f, 1, 1, 0, 0, 30, 180, 0, EDGEPT_NORMAL},
      {"crease below the minimum", 0.2f, 1, 1, 0, 0, 30, 180, 0, 0},
      {"crease above the maximum", 1.0f, 1, 1, 0, 0, 10, 20, 0, 0},
      {"flat ridge in a range from 0", 0.0f, 1, 1, 0, 0, 0, 10, 0, EDGEPT_NORMAL},
      {"wire: visible edge at any angle", 0.0f, 1, 1, 0, 0, 30, 180, 1, EDGEPT_NORMAL},
      // Group 0 is no group: it shares a bit with none.
      {"groups 0 and 1", 0.5f, 0, 1, 0, 0, 170, 180, 0, EDGEPT_SMOOTH},
      {"groups 2 and 0", 0.5f, 2, 0, 0, 0, 170, 180, 0, EDGEPT_SMOOTH},
      {"smooth before crease", 1.0f, 1, 2, 0, 0, 30, 180, 0, EDGEPT_SMOOTH},
      {"material before crease", 1.0f, 1, 1, 0, 1, 30, 180, 0, EDGEPT_MATID},
      // The normals of slope 1 meet at 2 atan(1/2) = 53.13 degrees.
      {"crease of 53.13 within 50 to 56 degrees", 1.0f, 1, 1, 0, 0, 50, 56, 0, EDGEPT_NORMAL},
      {"crease of 53.13 under 54 to 60 degrees", 1.0f, 1, 1, 0, 0, 54, 60, 0, 0},
      {"crease of 53.13 over 45 to 53 degrees", 1.0f, 1, 1, 0, 0, 45, 53, 0, 0},
      // Slope 0.5: 2 atan(1/4) = 28.07 degrees.
      {"crease of 28.07 within 27 to 29 degrees", 0.5f, 1, 1, 0, 0, 27, 29, 0, EDGEPT_NORMAL},
  };
  for (const Case& c : cases) {
    edges->SetValue(kEdgeNormalMin, 0, c.normalMin);
    edges->SetValue(kEdgeNormalMax, 0, c.normalMax);
    edges->SetValue(kEdgeNormalWire, 0, c.wire);
    instances.clear();
    meshes.clear();
    AddObject(roof(c.slope, c.g0, c.g1, c.m0, c.m1), Matrix3::Translation(Point3(0, 0, -10)));
    ASSERT_EQ(Build(), 1) << c.name;
    int ridge = 0;
    for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) {
      if (e.flags & (EDGEPT_OUTLINE | EDGEPT_OBJECT)) continue;
      // The faces' diagonals are interior edges in wire mode too.
      if (std::fabs(e.p0.x - e.p1.x) > 1e-3f) continue;
      EXPECT_EQ(e.flags, c.ridge) << c.name;
      ++ridge;
    }
    EXPECT_EQ(ridge, c.ridge ? 1 : 0) << c.name;
  }
}

// The roof's ridge (crease 53.13 degrees, slope 1) with a small quad in front of its middle:
// visible at both ends, hidden in the middle. Each visibility picks a ridge's kind with its
// own switches and its own angles or wire rule; the edge is found when either would take it.
TEST_F(ObjectEdges, EachVisibilityTakesTheRidgeByItsOwnSettings) {
  struct Bank {
    float normalMin, normalMax;
    int wire, smooth;
  };
  struct Case {
    const char* name;
    DWORD g0, g1;
    Bank visible, hidden;
    int ridgeVis;  // bit 0: the ridge is a visible edge of the left side, bit 1: of the right
    uint16_t visibleKind, hiddenKind;
  } const cases[] = {
      {"both take the crease", 1, 1, {30, 180, 0, 1}, {30, 180, 0, 0}, 3, EDGEPT_NORMAL, EDGEPT_NORMAL},
      {"only the hidden angles take it", 1, 1, {10, 20, 0, 1}, {30, 180, 0, 0}, 3, 0, EDGEPT_NORMAL},
      {"only the visible angles take it", 1, 1, {30, 180, 0, 1}, {10, 20, 0, 0}, 3, EDGEPT_NORMAL, 0},
      {"the crease between the two ranges", 1, 1, {10, 20, 0, 1}, {60, 90, 0, 0}, 3, 0, 0},
      {"hidden wire, visible angles miss", 1, 1, {10, 20, 0, 1}, {10, 20, 1, 0}, 3, 0, EDGEPT_NORMAL},
      {"visible wire, hidden angles miss", 1, 1, {10, 20, 1, 1}, {10, 20, 0, 0}, 3, EDGEPT_NORMAL, 0},
      {"wire: a visible edge of the left side", 1, 1, {10, 20, 1, 1}, {10, 20, 1, 0}, 1, EDGEPT_NORMAL, EDGEPT_NORMAL},
      {"wire: a visible edge of the right side", 1, 1, {10, 20, 1, 1}, {10, 20, 1, 0}, 2, EDGEPT_NORMAL, EDGEPT_NORMAL},
      // Wire drawing ignores the angles, even ones that take the crease.
      {"wire: a visible edge of neither", 1, 1, {30, 180, 1, 1}, {30, 180, 1, 0}, 0, 0, 0},
      {"wire hidden, angles visible", 1, 1, {30, 180, 0, 1}, {30, 180, 1, 0}, 0, EDGEPT_NORMAL, 0},
      {"no hidden smooth lines: the crease", 1, 2, {30, 180, 0, 1}, {30, 180, 0, 0}, 3, EDGEPT_SMOOTH, EDGEPT_NORMAL},
      {"hidden smooth lines", 1, 2, {30, 180, 0, 1}, {30, 180, 0, 1}, 3, EDGEPT_SMOOTH, EDGEPT_SMOOTH},
      {"no visible smooth lines", 1, 2, {10, 20, 0, 0}, {10, 20, 0, 1}, 3, 0, EDGEPT_SMOOTH},
  };
  Zvr3Lineset* ls = AddLineset();
  // The ridge's records of one visibility, over every unit it has.
  auto ridge = [&](int v, int& count) {
    count = 0;
    uint16_t kinds = 0;
    const LinesetWork* w = Engine()->GetWork(0);
    std::vector<const EdgeUnit*> seen;
    for (int k = 1; k < kEdgeKindSlots; ++k) {
      const EdgeUnit* unit = w ? w->unitTable[v][k] : nullptr;
      if (!unit || std::find(seen.begin(), seen.end(), unit) != seen.end()) continue;
      seen.push_back(unit);
      for (int i = 0; i < unit->RecordCount(); ++i) {
        const EdgePoint& e = *unit->Records().GetEdgePoint(uint32_t(i));
        if (e.instance != 0 || (e.flags & (EDGEPT_OUTLINE | EDGEPT_OBJECT))) continue;
        if (std::fabs(e.p0.x - e.p1.x) > 1e-3f) continue;  // the sides' diagonals
        kinds |= e.flags & 0x7E;
        ++count;
      }
    }
    return kinds;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int v : {LINE_VISIBLE, LINE_HIDDEN}) {
      const Bank& b = v == LINE_VISIBLE ? c.visible : c.hidden;
      IParamBlock2* edges = ls->GetEdgeBlock(v);
      edges->SetValue(kEdgeNormalMin, 0, b.normalMin);
      edges->SetValue(kEdgeNormalMax, 0, b.normalMax);
      edges->SetValue(kEdgeNormalWire, 0, b.wire);
      SetKind(ls, v, EDGE_NORMAL, true);
      SetKind(ls, v, EDGE_SMOOTH, b.smooth != 0);
    }
    instances.clear();
    meshes.clear();
    Mesh m;
    for (const Point3& p : {Point3(-2, -2, 0), Point3(0, -2, 1), Point3(0, 2, 1), Point3(-2, 2, 0),
                            Point3(2, -2, 0), Point3(2, 2, 0)})
      m.addVert(p);
    m.addFace(0, 1, 2, c.g0, 0);  // left side: the ridge is its edge 1
    m.addFace(0, 2, 3, c.g0, 0);
    m.addFace(1, 4, 5, c.g1, 0);
    m.addFace(1, 5, 2, c.g1, 0);  // right side: the ridge is its edge 2
    m.face(0).setEdgeVis(1, (c.ridgeVis & 1) != 0);
    m.face(3).setEdgeVis(2, (c.ridgeVis & 2) != 0);
    AddObject(m, Matrix3::Translation(Point3(0, 0, -10)));
    AddObject(Quads({{{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}}}),
              Matrix3::Translation(Point3(0, 0, -5)));
    ASSERT_EQ(Build(), 1);
    int visible = 0, hidden = 0;
    EXPECT_EQ(ridge(LINE_VISIBLE, visible), c.visibleKind);
    EXPECT_EQ(ridge(LINE_HIDDEN, hidden), c.hiddenKind);
    // Both ends of the ridge show, its middle is hidden.
    EXPECT_EQ(visible, c.visibleKind ? 2 : 0);
    EXPECT_EQ(hidden, c.hiddenKind ? 1 : 0);
  }
}

TEST_F(ObjectEdges, DepthLimitsAndTheNearPlane) {
  AddLineset();
  // A strip reaching from in front of the camera far into the scene.
  Mesh strip = Quads({{{{-0.2f, 0, 5}, {0.2f, 0, 5}, {0.2f, 0, -40}, {-0.2f, 0, -40}}}});
  // Tilted so the strip faces the camera from below it.
  AddObject(strip, Matrix3::RotateX(0.3f) * Matrix3::Translation(Point3(0, -0.2f, 0)));
  ViewParams vp;
  vp.hither = 1.0f;
  vp.yon = 20.0f;
  gc.SetViewParams(&vp);
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> recs = Records(LINE_VISIBLE, EDGE_OUTLINE);
  ASSERT_FALSE(recs.empty());
  float nearest = -1e30f, farthest = 0;
  for (const EdgePoint& e : recs) {
    for (float z : {e.z0, e.z1}) {
      nearest = std::max(nearest, z);
      farthest = std::min(farthest, z);
    }
  }
  // Cut at the near limit; the far end reaches the far limit.
  EXPECT_NEAR(nearest, -1.0f, 1e-3f);
  EXPECT_NEAR(farthest, -20.0f, 1e-2f);

  // Wholly beyond the far limit: nothing.
  vp.yon = 0.5f + 0.6f;
  vp.hither = 0.5f;
  gc.SetViewParams(&vp);
  instances.clear();
  meshes.clear();
  AddObject(Quads({{{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}}}), Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(Records(LINE_VISIBLE, EDGE_OUTLINE).empty());
  // Wholly behind the near limit: nothing.
  gc.SetViewParams(nullptr);
  instances.clear();
  meshes.clear();
  AddObject(Quads({{{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}}}), Matrix3::Translation(Point3(0, 0, 1)));
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(Records(LINE_VISIBLE, EDGE_OUTLINE).empty());
}

// A floor 0.2 below the camera, one triangle whose corner behind the camera is cut off at
// the near limit 1: a quadrilateral on screen, its cut side along the bottom. Short strips
// below the floor are hidden wherever the floor lies between them and the camera, also just
// above its cut side, which only the quadrilateral's second half covers; a strip above the
// floor, or seen past the cut side, stays visible.
TEST_F(ObjectEdges, AFloorCutByTheNearPlaneHidesThroughItsWholeQuadrilateral) {
  struct Case {
    const char* name;
    float y, z, halfWidth;
    bool hidden;
  } const cases[] = {
      {"below the floor just above its cut side", -0.433f, -3, 0.5f, true},
      {"below the floor far off", -0.361f, -10, 1, true},
      {"above the floor", -0.1f, -3, 0.5f, false},
      {"seen past the cut side", -1, -3, 0.5f, false},
  };
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  ViewParams vp;
  vp.hither = 1.0f;
  vp.yon = 100.0f;
  gc.SetViewParams(&vp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instances.clear();
    meshes.clear();
    const float h = c.halfWidth;
    AddObject(Quads({{{{-h, -0.02f, 0}, {h, -0.02f, 0}, {h, 0.02f, 0}, {-h, 0.02f, 0}}}}),
              Matrix3::Translation(Point3(0, c.y, c.z)));
    Mesh floor;
    floor.addVert(Point3(0, -0.2f, 1));
    floor.addVert(Point3(6, -0.2f, -20));
    floor.addVert(Point3(-6, -0.2f, -20));
    floor.addFace(0, 1, 2, 1, 0);
    AddObject(floor, Matrix3());
    ASSERT_EQ(Build(), 1);
    int visible = 0, hidden = 0;
    for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) visible += e.instance == 0;
    for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_OUTLINE)) hidden += e.instance == 0;
    // The strip's four sides, whole.
    EXPECT_EQ(hidden, c.hidden ? 4 : 0);
    EXPECT_EQ(visible, c.hidden ? 0 : 4);
  }
  gc.SetViewParams(nullptr);
}

TEST_F(ObjectEdges, OptionsExcludeAnInstanceAndKinds) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, CornerView());
  AddObject(box, Place(45, -60, Point3(3, 0, -10)));
  LineDrawOptions o = DefaultLineDrawOptions();
  o.excludeInstance = 0;
  ASSERT_EQ(Build(&o), 1);
  for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) EXPECT_EQ(e.instance, 1);
  o.excludeInstance = -1;
  o.noBuildKind[EDGE_OUTLINE] = 1;
  ASSERT_EQ(Build(&o), 1);
  const std::vector<EdgePoint> recs = Records(LINE_VISIBLE, EDGE_OUTLINE);
  EXPECT_TRUE(OfKind(recs, EDGEPT_OUTLINE).empty());
  EXPECT_EQ(OfKind(recs, EDGEPT_SMOOTH).size(), 6u);
  // The stage hands the shared context back as it found it.
  const LineEngineGlobals& g = GetLineEngineGlobals();
  EXPECT_EQ(g.drawOptions.excludeInstance, -1);
  EXPECT_EQ(g.screenRect[0], 0.0f);
  for (const ObjectLineData& rec : g.objects) EXPECT_EQ(rec.excluded, 0);
}

TEST_F(ObjectEdges, EdgeBetweenLinesetsGoesToTheSmallerIndex) {
  AddLineset();
  AddLineset();
  // Sub-material 0 of a two-slot multi-material is claimed by line set 0; the node is in
  // line set 1, so faces with material ID 1 stay with line set 1.
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  ASSERT_NE(multi, nullptr);
  auto* a = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  auto* b = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  multi->SetNumSubMtls(2);
  multi->SetSubMtl(0, a);
  multi->SetSubMtl(1, b);
  effect->getLineset(0)->AppendMtls({a});
  Mesh m;
  m.addVert(Point3(-2, -2, 0));
  m.addVert(Point3(0, -2, 0));
  m.addVert(Point3(0, 2, 0));
  m.addVert(Point3(-2, 2, 0));
  m.addVert(Point3(2, -2, 0));
  m.addVert(Point3(2, 2, 0));
  m.addFace(0, 1, 2, 1, 0);
  m.addFace(0, 2, 3, 1, 0);
  m.addFace(1, 4, 5, 1, 1);
  m.addFace(1, 5, 2, 1, 1);
  AddObject(m, Matrix3::Translation(Point3(0, 0, -10)), 1, multi);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 0), EDGEPT_MATID).size(), 1u);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 1), EDGEPT_MATID).empty());
  // Each set draws the border of its own faces.
  EXPECT_EQ(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 0), EDGEPT_OUTLINE).size(), 3u);
  EXPECT_EQ(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 1), EDGEPT_OUTLINE).size(), 3u);
}

// A roof whose two sides carry different sub-materials, the second a line-functions
// material. Seen from one side, the ridge belongs to the side facing the camera more, and
// its records take that side's line-functions sub-material (-1 for the plain one), whichever
// face the edge list met first.
TEST_F(ObjectEdges, AnEdgeTakesTheLineFunctionsMaterialOfTheFaceOwningIt) {
  AddLineset();
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  ASSERT_NE(multi, nullptr);
  ReferenceHolder keepMtl;
  keepMtl.SetRef(multi);
  multi->SetNumSubMtls(2);
  multi->SetSubMtl(0, static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID)));
  multi->SetSubMtl(1, static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID)));
  struct Case {
    MtlID left, right;
    float x;        // the ridge's place: the camera looks at the left side from x > 0
    int lineIndex;  // of the ridge's record
  } cases[] = {{1, 0, 3, 1}, {0, 1, 3, -1}, {0, 1, -3, 1}, {1, 0, -3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "materials " << c.left << " " << c.right << " at " << c.x);
    instances.clear();
    meshes.clear();
    Mesh m;
    for (const Point3& p : {Point3(-2, -2, 0), Point3(0, -2, 0.5f), Point3(0, 2, 0.5f), Point3(-2, 2, 0),
                            Point3(2, -2, 0), Point3(2, 2, 0)})
      m.addVert(p);
    m.addFace(0, 1, 2, 1, c.left);
    m.addFace(0, 2, 3, 1, c.left);
    m.addFace(1, 4, 5, 1, c.right);
    m.addFace(1, 5, 2, 1, c.right);
    AddObject(m, Matrix3::Translation(Point3(c.x, 0, -10)), 0, multi);
    ASSERT_EQ(Build(), 1);
    const std::vector<EdgePoint> ridge = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_MATID);
    ASSERT_EQ(ridge.size(), 1u);
    EXPECT_EQ(ridge[0].mtlLineIndex, c.lineIndex);
  }
}

// A fin on a roof's ridge: three faces share the ridge, two running it one way (the left
// side, then the fin) and the right side the other way. The right side pairs with the open
// entry that stands first in the edge list, the fin's: the left side's ridge entry was moved
// behind it when the left side's other edges were matched. The left side's ridge is a border.
TEST_F(ObjectEdges, EdgeOfThreeFacesPairsTheFirstOpenFace) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_MATID, true);
  struct Case {
    MtlID left, right, fin;
    int materialEdges;  // on the ridge
  } cases[] = {{0, 0, 1, 1}, {1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "materials " << c.left << " " << c.right << " " << c.fin);
    instances.clear();
    meshes.clear();
    Mesh m;
    for (const Point3& p : {Point3(-2, -2, 0), Point3(0, -2, 0.5f), Point3(0, 2, 0.5f), Point3(-2, 2, 0),
                            Point3(2, -2, 0), Point3(2, 2, 0), Point3(-1, 0, 1.5f)})
      m.addVert(p);
    m.addFace(0, 1, 2, 1, c.left);  // runs the ridge 1 -> 2
    m.addFace(1, 2, 6, 1, c.fin);   // so does the fin
    m.addFace(0, 2, 3, 1, c.left);
    m.addFace(1, 4, 5, 1, c.right);
    m.addFace(1, 5, 2, 1, c.right);  // runs it 2 -> 1
    AddObject(m, Matrix3::Translation(Point3(0, 0, -10)));
    ASSERT_EQ(Build(), 1);
    int materialEdges = 0;
    for (const int v : {LINE_VISIBLE, LINE_HIDDEN})
      for (const EdgePoint& e : OfKind(Records(v, v == LINE_VISIBLE ? EDGE_OUTLINE : EDGE_MATID), EDGEPT_MATID))
        materialEdges += std::fabs(e.p0.x - e.p1.x) < 1e-3f;
    EXPECT_EQ(materialEdges, c.materialEdges);
  }
}

// A face repeated on the same corners (an OBJ file whose groups all hold one triangle) is the
// same surface: the lines, visible and hidden, are the mesh's without the repeats (no border
// along the edge a repeat shares with its neighbour, an intersection drawn once), whichever
// corner a repeat starts at and whatever material ID it has of the same sub-material; a copy
// in another sub-material is a face of its own.
TEST_F(ObjectEdges, AFaceRepeatedOnItsCornersDrawsTheLinesOfTheMeshWithoutIt) {
  Zvr3Lineset* ls = AddLineset();
  for (int kind : {EDGE_OUTLINE, EDGE_OBJECT, EDGE_ISECT, EDGE_MATID}) SetKind(ls, LINE_HIDDEN, kind, true);
  struct Copy {
    DWORD a, b, c;
    MtlID matID;
  };
  // Twenty copies of two faces on one edge in turn: many faces on one corner, the copies of
  // each apart in the face list.
  std::vector<Copy> inTurn;
  for (int k = 0; k < 10; ++k) inTurn.insert(inTurn.end(), {{0, 1, 2, 0}, {0, 1, 3, 0}});
  struct Case {
    const char* name;
    std::vector<Copy> faces;   // added to the quad in both meshes
    std::vector<Copy> copies;  // and then in the second
    bool sameLines;
  } cases[] = {
      {"the first triangle again", {}, {{0, 1, 2, 0}}, true},
      {"three times, from each corner", {}, {{1, 2, 0, 0}, {2, 0, 1, 0}, {0, 1, 2, 0}}, true},
      {"the second triangle again", {}, {{0, 2, 3, 0}}, true},
      {"a face alone on its lowest corner, again from another corner", {{1, 2, 3, 0}}, {{3, 1, 2, 0}}, true},
      {"the first triangle twenty times", {}, std::vector<Copy>(20, Copy{0, 1, 2, 0}), true},
      {"two faces of one edge, ten times each in turn", {{0, 1, 3, 0}}, inTurn, true},
      {"the first triangle in a material ID of the same sub-material", {}, {{0, 1, 2, 2}}, true},
      {"the first triangle in another sub-material", {}, {{0, 1, 2, 1}}, false},
  };
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  ASSERT_NE(multi, nullptr);
  multi->SetNumSubMtls(2);
  for (int k = 0; k < 2; ++k)
    multi->SetSubMtl(k, static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID)));
  // Every record of every unit, in order.
  auto linesOf = [&](const std::vector<Copy>& faces, const std::vector<Copy>& copies, int* records) {
    instances.clear();
    meshes.clear();
    Mesh quad;
    for (const Point3& p : {Point3(-2, -2, 0), Point3(2, -2, 0), Point3(2, 2, 0), Point3(-2, 2, 0)}) quad.addVert(p);
    quad.addFace(0, 1, 2, 1, 0);
    quad.addFace(0, 2, 3, 1, 0);
    // A fan of 40 faces beside it (many faces on one corner, none repeated), which also puts
    // the copies in another bucket of faces than their first.
    const int centre = quad.addVert(Point3(3.5f, 0, 0));
    for (int k = 0; k <= 40; ++k) {
      const float a = 6.2831853f * float(k) / 40.0f;
      quad.addVert(Point3(3.5f + std::cos(a), std::sin(a), 0));
      if (k > 0) quad.addFace(centre, centre + k, centre + k + 1, 1, 0);
    }
    for (const std::vector<Copy>* list : {&faces, &copies})
      for (const Copy& c : *list) quad.addFace(c.a, c.b, c.c, 1, c.matID);
    const Matrix3 view = Place(20, -40, Point3(0, 0, -12));
    AddObject(quad, view, 0, multi);
    // A box through the first triangle, and a strip behind the quad.
    Mesh box;
    BuildBoxMesh(box, 0.8f, 0.8f, 3);
    AddObject(box, Matrix3::Translation(Point3(1, -1, -1.5f)) * view);
    AddObject(Quads({{{{-3, -0.2f, -2}, {3, -0.2f, -2}, {3, 0.2f, -2}, {-3, 0.2f, -2}}}}), view);
    EXPECT_EQ(Build(), 1);
    Fingerprint print;
    *records = 0;
    std::vector<const EdgeUnit*> seen;  // units drawing several kinds are taken once
    for (const auto& slots : Engine()->GetWork(0)->unitTable) {
      for (const EdgeUnit* unit : slots) {
        if (!unit || std::find(seen.begin(), seen.end(), unit) != seen.end()) continue;
        seen.push_back(unit);
        for (int i = 0; i < unit->RecordCount(); ++i) {
          AddEdgePoint(print, *unit->Records().GetEdgePoint(uint32_t(i)));
          ++*records;
        }
      }
    }
    return print.h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int alone = 0, records = 0;
    const uint64_t without = linesOf(c.faces, {}, &alone);
    ASSERT_GT(alone, 30);  // the quad's, the fan's rim, the box's and the strip's
    const uint64_t with = linesOf(c.faces, c.copies, &records);
    EXPECT_EQ(with == without, c.sameLines) << records << " records, " << alone << " without the copies";
  }
}

}  // namespace
