#include <gtest/gtest.h>

#include <cmath>

#include "engine/edges/hidden_lines.h"
#include "engine/edges/map_channels.h"
#include "engine/line_pass.h"
#include "engine_fixture.h"
#include "hostmaps.h"
#include "lines/brush.h"
#include "lines/mtl_line.h"
#include "primitives.h"

namespace {

using Intersections = EngineScene;
using Masking = EngineScene;

// Each record's end meets the start or end of exactly one other record.
void ExpectClosedLoop(const std::vector<EdgePoint>& recs) {
  for (size_t i = 0; i < recs.size(); ++i) {
    for (const Point2& end : {recs[i].p0, recs[i].p1}) {
      int meets = 0;
      for (size_t j = 0; j < recs.size(); ++j) {
        if (i == j) continue;
        meets += (recs[j].p0 - end).Length() < 0.05f || (recs[j].p1 - end).Length() < 0.05f;
      }
      EXPECT_GE(meets, 1) << i;
    }
  }
}

TEST_F(Intersections, InterpenetratingBoxesGiveAClosedLoop) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_ISECT, true);
  // Two-sided, so that the faces turned away keep their part of the loop.
  auto* twoSided = static_cast<StdMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  twoSided->twoSided = true;
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(20, -50, Point3(0, 0, -12)), 0, twoSided);
  AddObject(box, Place(20, -50, Point3(1.0f, 0.6f, -12.4f)), 0, twoSided);
  ASSERT_EQ(Build(), 1);
  std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  const std::vector<EdgePoint> hidden = Records(LINE_HIDDEN, EDGE_ISECT);
  EXPECT_FALSE(hidden.empty());  // the part of the loop behind the front box
  isect.insert(isect.end(), hidden.begin(), hidden.end());
  ASSERT_GE(isect.size(), 3u);
  for (const EdgePoint& e : isect) {
    EXPECT_EQ(e.flags, 0x08);
    EXPECT_NE(e.instance, e.otherInstance);
    EXPECT_TRUE(e.instance == 0 || e.instance == 1);
  }
  ExpectClosedLoop(isect);

  // With the kind not to be built, or the intersection switch off, there are none.
  LineDrawOptions o = DefaultLineDrawOptions();
  o.noBuildKind[EDGE_ISECT] = 1;
  ASSERT_EQ(Build(&o), 1);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT).empty());
  SetKind(effect->getLineset(0), LINE_VISIBLE, EDGE_ISECT, false);
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT).empty());
}

TEST_F(Intersections, SelfIntersectionAndNeighbouringFaces) {
  AddLineset();
  // Two quads of one mesh crossing each other; a third shares an edge with the first.
  Mesh m;
  auto quad = [&](Point3 a, Point3 b, Point3 c, Point3 d) {
    const int i = m.numVerts();
    for (const Point3& p : {a, b, c, d}) m.addVert(p);
    m.addFace(i, i + 1, i + 2, 1, 0);
    m.addFace(i, i + 2, i + 3, 1, 0);
  };
  quad({-2, -1, 0}, {2, -1, 0}, {2, 1, 0}, {-2, 1, 0});
  quad({0, -0.5f, -1}, {0, 0.5f, -1}, {0, 0.5f, 1}, {0, -0.5f, 1});
  AddObject(m, Place(-30, -40, Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  ASSERT_FALSE(isect.empty());
  float length = 0;
  for (const EdgePoint& e : isect) {
    EXPECT_EQ(e.instance, 0);
    EXPECT_EQ(e.otherInstance, 0);
    length += (e.p1 - e.p0).Length();
  }
  EXPECT_GT(length, 10.0f);
  // A plain box (faces sharing edges and corners only) has none.
  instances.clear();
  meshes.clear();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(45, -60, Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT).empty());
}

// The length on screen of the intersection records between instances a and b (a == b: of
// one instance with itself), visible and hidden.
float IsectLength(EngineScene& scene, int a, int b) {
  std::vector<EdgePoint> all = EngineScene::OfKind(scene.Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  const std::vector<EdgePoint> hidden = scene.Records(LINE_HIDDEN, EDGE_ISECT);
  all.insert(all.end(), hidden.begin(), hidden.end());
  float length = 0;
  for (const EdgePoint& e : all)
    if ((e.instance == a && e.otherInstance == b) || (e.instance == b && e.otherInstance == a))
      length += (e.p1 - e.p0).Length();
  return length;
}

// A mesh of more than 64 buckets whose last bucket is two quads crossing each other, far
// larger than the others (64 buckets of small flat triangles off to one side): the quads
// still meet along x = 0, z = 0 from y = -0.5 to 0.5. Two small faces crossing inside one
// of the small buckets meet too, along x = 0.03, z = 0 from y = 0.005 to 0.053 past a corner.
TEST_F(Intersections, WideAndNarrowBucketsOwnFacesIntersect) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_ISECT, true);
  Mesh m;
  // Beside the small triangles of bucket 10.
  const Point3 corner(-2.0f + 10 * 0.25f + 0.06f, 3.0f, 0);
  for (int k = 0; k < 64 * 32; ++k) {
    const Point3 at(-2.0f + float(k / 32 % 16) * 0.25f, 3.0f + float(k / 512) * 0.25f, 0);
    const int i = m.numVerts();
    if (k == 10 * 32) {
      for (const Point3& p : {Point3(0, 0, 0), Point3(0.1f, 0, 0), Point3(0, 0.1f, 0)}) m.addVert(corner + p);
    } else if (k == 10 * 32 + 1) {
      for (const Point3& p : {Point3(0.03f, 0.005f, -0.04f), Point3(0.03f, 0.005f, 0.04f), Point3(0.03f, 0.065f, 0.01f)})
        m.addVert(corner + p);
    } else {
      m.addVert(at);
      m.addVert(at + Point3(0.05f, 0, 0));
      m.addVert(at + Point3(0, 0.05f, 0));
    }
    m.addFace(i, i + 1, i + 2, 1, 0);
  }
  auto quad = [&](Point3 a, Point3 b, Point3 c, Point3 d) {
    const int i = m.numVerts();
    for (const Point3& p : {a, b, c, d}) m.addVert(p);
    m.addFace(i, i + 1, i + 2, 1, 0);
    m.addFace(i, i + 2, i + 3, 1, 0);
  };
  quad({-2, -1, 0}, {2, -1, 0}, {2, 1, 0}, {-2, 1, 0});
  quad({0, -0.5f, -1}, {0, 0.5f, -1}, {0, 0.5f, 1}, {0, -0.5f, 1});
  const Matrix3 tm = Place(-30, -40, Point3(0, 0, -12));
  AddObject(m, tm, 0, TwoSided());
  ASSERT_EQ(Build(), 1);
  uint32_t buckets = 0;
  ASSERT_NE(GetLineEngineGlobals().objects[0].GetBuckets(&buckets), nullptr);
  ASSERT_EQ(buckets, 65u);
  const LineCamera& cam = GetLineEngineGlobals().camera;
  auto screen = [&](const Point3& p) { return ProjectToScreen(cam, tm.PointTransform(p)); };
  const Point2 small0 = screen(corner + Point3(0.03f, 0.005f, 0)), small1 = screen(corner + Point3(0.03f, 0.053f, 0));
  const float bigLength = (screen(Point3(0, 0.5f, 0)) - screen(Point3(0, -0.5f, 0))).Length();
  const float smallLength = (small1 - small0).Length();
  ASSERT_GT(bigLength, 20.0f);
  ASSERT_GT(smallLength, 1.0f);
  // The records near the small faces and the others.
  std::vector<EdgePoint> all = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  const std::vector<EdgePoint> hidden = Records(LINE_HIDDEN, EDGE_ISECT);
  all.insert(all.end(), hidden.begin(), hidden.end());
  float big = 0, small = 0;
  for (const EdgePoint& e : all) {
    EXPECT_EQ(e.instance, 0);
    EXPECT_EQ(e.otherInstance, 0);
    const bool atSmall = (e.p0 - small0).Length() < 5 && (e.p1 - small0).Length() < 5;
    (atSmall ? small : big) += (e.p1 - e.p0).Length();
  }
  EXPECT_NEAR(big, bigLength, bigLength * 0.01f);
  EXPECT_NEAR(small, smallLength, smallLength * 0.05f);
}

// Two faces of one bucket whose normals differ in one component alone, (0, 0.6, 0.8) and
// (0, 0.6, -0.8) with their axes turned so that x, then y, then z differs, and a face of
// another object parallel to the second and wider: the bucket is no flat part, and the other face
// meets the first along y = -2/3, z = 0.5, from x = -7/6 to 7/6 (axes turned alike).
TEST_F(Intersections, BucketsWhoseNormalsDifferInOneComponentAreNotFlat) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_ISECT, true);
  StdMtl* mtl = TwoSided();
  // The axes turned or swapped: the component that differs (z before) lands on `axis`, and
  // no face is seen edge-on.
  auto turn = [](int axis, const Point3& p) {
    return axis == 2 ? p : axis == 0 ? Point3(p.z, p.x, p.y) : Point3(p.x, p.z, p.y);
  };
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(testing::Message() << "normals differ in component " << axis);
    instances.clear();
    meshes.clear();
    Mesh a, b;
    for (const Point3& p : {Point3(-2, -4, 3), Point3(2, -4, 3), Point3(0, 4, -3),     // normal (0, 3, 4)
                            Point3(-2, -4, -3), Point3(0, 4, 3), Point3(2, -4, -3)})  // normal (0, 3, -4)
      a.addVert(turn(axis, p));
    a.addFace(0, 1, 2, 1, 0);
    a.addFace(3, 4, 5, 1, 0);
    for (const Point3& p : {Point3(-3, -4, -2), Point3(0, 4, 4), Point3(3, -4, -2)}) b.addVert(turn(axis, p));
    b.addFace(0, 1, 2, 1, 0);
    const Matrix3 at = Matrix3::Translation(Point3(0, 0, -10));
    AddObject(a, at, 0, mtl);
    AddObject(b, at, 0, mtl);
    ASSERT_EQ(Build(), 1);
    const Point3 n0 = meshes.front().getFaceNormal(0), n1 = meshes.front().getFaceNormal(1);
    for (int k = 0; k < 3; ++k) {
      if (k == axis) ASSERT_EQ(n0[k], -n1[k]);
      else ASSERT_EQ(n0[k], n1[k]);
    }
    ASSERT_NE(n0[axis], 0.0f);
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const float expected = (ProjectToScreen(cam, at.PointTransform(turn(axis, Point3(7.0f / 6, -2.0f / 3, 0.5f)))) -
                            ProjectToScreen(cam, at.PointTransform(turn(axis, Point3(-7.0f / 6, -2.0f / 3, 0.5f))))).Length();
    EXPECT_NEAR(IsectLength(*this, 0, 1), expected, expected * 0.01f);
  }
}

// A face seen almost edge-on meets a face seen square: their line lies on both, and neither
// of its own faces hides it however far the grazing face's plane strays along the view ray
// (the line's points sit on that plane only to rounding, which a grazing view magnifies).
// The square face is two triangles, the grazing one a single triangle: the line's second
// half pairs faces of different numbers.
TEST_F(Intersections, NeitherOfItsTwoFacesHidesAnIntersectionLine) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_ISECT, true);
  StdMtl* mtl = TwoSided();
  // Turned about the eye, so that no coordinate is exact; the grazing plane x = a (z + 20)
  // passes 20 a from it.
  const struct {
    float turn, a;
  } cases[] = {{0.23f, 1e-3f}, {0.41f, 1e-4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "turned " << c.turn << ", a " << c.a);
    instances.clear();
    meshes.clear();
    const Matrix3 turn = Matrix3::RotateY(c.turn) * Matrix3::RotateX(-0.7f * c.turn);
    Mesh square, grazing;
    for (const Point3& p : {Point3(-5, -5, -20), Point3(5, -5, -20), Point3(5, 5, -20), Point3(-5, 5, -20)})
      square.addVert(turn.PointTransform(p));
    square.addFace(0, 1, 2, 1, 0);
    square.addFace(0, 2, 3, 1, 0);
    for (const Point3& p : {Point3(-5 * c.a, -20, -25), Point3(5 * c.a, 0, -15), Point3(5 * c.a, 40, -15)})
      grazing.addVert(turn.PointTransform(p));
    grazing.addFace(0, 1, 2, 1, 0);
    AddObject(square, Matrix3(), 0, mtl);
    AddObject(grazing, Matrix3(), 0, mtl);
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(Records(LINE_HIDDEN, EDGE_ISECT).empty());
    // The line runs from y = -5 to 5 at x = 0, z = -20 before the turn.
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const float expected = (ProjectToScreen(cam, turn.PointTransform(Point3(0, 5, -20))) -
                            ProjectToScreen(cam, turn.PointTransform(Point3(0, -5, -20)))).Length();
    EXPECT_NEAR(TotalLength(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT)), expected, 0.5f);
  }
}

// A strip behind a box; the box's material decides what its faces do to the strip's lines.
struct MaskScene : EngineScene {
  void Make(Mtl* boxMtl, int boxLineset = 0, int stripLineset = 0) {
    AddStrip(stripLineset);
    Mesh box;
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(box, Matrix3::Translation(Point3(0, 0, -20)), boxLineset, boxMtl);
  }
  Zvr3MtlLine* LineMtl() {
    auto* m = static_cast<Zvr3MtlLine*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
    mtlKeep.SetRef(m);
    return m;
  }
  // Visible and hidden pieces of the strip's outline.
  int StripVisible(int lineset = 0) {
    int n = 0;
    for (const EdgePoint& e : OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, lineset), EDGEPT_OUTLINE))
      n += e.instance == 0;
    return n;
  }
  int StripHidden(int lineset = 0) {
    int n = 0;
    for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_OUTLINE, lineset)) n += e.instance == 0;
    return n;
  }
  ReferenceHolder mtlKeep;
};

TEST_F(MaskScene, MaskingDisabledAndNoneMaskTargetsLeaveLinesVisible) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  Zvr3MtlLine* line = LineMtl();
  Make(line);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripVisible(), 6);
  EXPECT_EQ(StripHidden(), 2);

  line->GetParamBlock(0)->SetValue(kMlMaskingDisable, 0, 1);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripVisible(), 4);
  EXPECT_EQ(StripHidden(), 0);
  EXPECT_EQ(GetLineEngineGlobals().objects[1].faceClass[0] & 0x20, 0x20);

  line->GetParamBlock(0)->SetValue(kMlMaskingDisable, 0, 0);
  line->GetParamBlock(0)->SetValue(kMlNoneMaskTargetEnable, 0, 1);
  line->SetObjects({instances[0].node}, kMlForVisibleLines);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripVisible(), 4);
  EXPECT_EQ(StripHidden(), 0);
  EXPECT_EQ(GetLineEngineGlobals().objects[1].faceClass[0] & 0x40, 0x40);
  // Listed switched off: hidden again.
  line->GetParamBlock(0)->SetValue(kMlNoneMaskTargetEnable, 0, 0);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripHidden(), 2);
}

TEST_F(MaskScene, HiddenMaskTargetsSuppressHiddenLinesBehindTheFaces) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  Zvr3MtlLine* line = LineMtl();
  line->GetParamBlock(0)->SetValue(kMlHiddenMaskTargetEnable, 0, 1);
  line->SetObjects({}, kMlForMaskHiddenLines);
  Make(line);
  line->SetObjects({instances[0].node}, kMlForMaskHiddenLines);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripHidden(), 0);
  // Not drawn at all; the visible pieces stay as they were.
  EXPECT_EQ(StripVisible(), 6);
  EXPECT_EQ(GetLineEngineGlobals().objects[1].faceClass[0] & 0x80, 0x80);
}

// The strip's lower face carries the first sub-material of a multi-material, its upper face
// the second: a line-functions material on the box that lists one sub-material reaches the
// edges of that one's faces alone, and a list switched on but empty reaches none.
TEST_F(MaskScene, MaterialTargetsReachOnlyTheListedSubMaterialsFaces) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_OUTLINE, true);
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  ASSERT_NE(multi, nullptr);
  ReferenceHolder keepMulti;
  keepMulti.SetRef(multi);
  Mtl* subs[2];
  multi->SetNumSubMtls(2);
  for (int k = 0; k < 2; ++k) {
    subs[k] = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
    multi->SetSubMtl(k, subs[k]);
  }
  enum Edge { kNone = 0, kLower = 1, kUpper = 2 };
  const struct Case {
    int list;    // MtlLineListKind
    int listed;  // sub-material listed, -1 none
    int hidden;  // the hidden pieces left: Edge bits
    int visible;
  } cases[] = {
      {kMlForVisibleLines, 0, kUpper, 5},          // the lower edge is not hidden by the box
      {kMlForVisibleLines, 1, kLower, 5},
      {kMlForVisibleLines, -1, kLower | kUpper, 6},
      {kMlForMaskHiddenLines, 0, kUpper, 6},       // the lower edge's hidden piece is not drawn
      {kMlForMaskHiddenLines, 1, kLower, 6},
      {kMlForMaskHiddenLines, -1, kLower | kUpper, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.list << ", sub-material " << c.listed);
    instances.clear();
    meshes.clear();
    Zvr3MtlLine* line = LineMtl();
    line->GetParamBlock(0)->SetValue(
        c.list == kMlForVisibleLines ? kMlNoneMaskTargetEnable : kMlHiddenMaskTargetEnable, 0, 1);
    line->SetMtls(c.listed < 0 ? std::vector<Mtl*>{} : std::vector<Mtl*>{subs[c.listed]}, c.list);
    Make(line);
    meshes.front().faces()[1].matID = 1;
    instances[0].mtl = multi;
    ASSERT_EQ(Build(), 1);
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const float lower = ProjectToScreen(cam, Point3(0, -0.2f, -30)).y;
    const float upper = ProjectToScreen(cam, Point3(0, 0.2f, -30)).y;
    int hidden = kNone, pieces = 0;
    for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_OUTLINE)) {
      if (e.instance != 0) continue;
      ++pieces;
      hidden |= std::fabs(e.p0.y - lower) < 0.5f ? kLower : std::fabs(e.p0.y - upper) < 0.5f ? kUpper : 4;
    }
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(pieces, c.hidden == (kLower | kUpper) ? 2 : 1);
    EXPECT_EQ(StripVisible(), c.visible);
  }
}

TEST_F(MaskScene, MaskOtherHiddenLineSuppressesOtherLinesetsOnly) {
  Zvr3Lineset* boxSet = AddLineset();
  Zvr3Lineset* stripSet = AddLineset();
  SetKind(stripSet, LINE_HIDDEN, EDGE_OUTLINE, true);
  // The tables are made per sub-material: both objects carry a material.
  Mtl* grey = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  mtlKeep.SetRef(grey);
  Make(grey, 0, 1);
  instances[0].mtl = grey;
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripHidden(1), 2);
  boxSet->GetBlock(kRefBasic)->SetValue(kLsMaskOtherHiddenLine, 0, 1);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripHidden(1), 0);
  EXPECT_EQ(StripVisible(1), 6);
  // Within one line set it does nothing.
  instances.clear();
  meshes.clear();
  SetKind(boxSet, LINE_HIDDEN, EDGE_OUTLINE, true);
  Make(grey, 0, 0);
  instances[0].mtl = grey;
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(StripHidden(0), 2);
}

using MapChannels = EngineScene;

TEST_F(MapChannels, CornerValuesAndChannelsTheMeshLacks) {
  Zvr3Lineset* ls = AddLineset();
  Mesh plane;
  BuildPlaneMesh(plane, 4, 4, 1);
  const int inst = AddObject(plane, Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  // Every brush holds a detail: the vertex normal is stored, no map channel.
  ASSERT_TRUE(Engine()->GetMapRecords()[inst].NeedsChannels());
  EXPECT_EQ(Engine()->GetMapRecords()[inst].Channels(), std::vector<int>{kUVWNormalChannel});
  for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) EXPECT_GE(e.uvwIndex, 0);

  // A colour map reading channel 1 adds it.
  auto* checker = new Checker();
  ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN)->SetSubTexmap(1, checker);
  ASSERT_EQ(Build(), 1);
  UVWInstance& uvw = Engine()->GetMapRecords()[inst];
  ASSERT_EQ(uvw.Channels(), (std::vector<int>{1, kUVWNormalChannel}));
  // A point within a millionth of corner 0 takes its values exactly.
  const Point3 corner = instances[inst].camVerts[plane.face(0).v[0]];
  const int r = uvw.AddSegment(&instances[inst], corner + Point3(1e-7f, 0, 0),
                               instances[inst].camVerts[plane.face(0).v[1]], 0);
  ASSERT_GE(r, 0);
  const Point3 uv0 = plane.mapVerts(1)[plane.mapFaces(1)[0].v[0]];
  const float* a = uvw.Value(r, 0, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], uv0.x);
  EXPECT_EQ(a[1], uv0.y);
  const float* n = uvw.Value(r, 0, kUVWNormalChannel);
  EXPECT_FLOAT_EQ(n[2], instances[inst].GetFaceVertNormal(0, 0).z);

  // A mesh without channel 1 stores only the normal: its maps see the screen position.
  instances.clear();
  meshes.clear();
  plane.setMapSupport(1, false);
  AddObject(plane, Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Engine()->GetMapRecords()[0].Channels(), std::vector<int>{kUVWNormalChannel});
  EXPECT_EQ(Engine()->GetMapRecords()[0].Value(0, 0, 1), nullptr);
}

using Units = EngineScene;

TEST_F(Units, OneUnitPerDistinctBrushOfAVisibility) {
  Zvr3Lineset* ls = AddLineset();
  // Hidden outline and object lines share the visible main brush; smoothing gets its own.
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  SetKind(ls, LINE_HIDDEN, EDGE_OBJECT, true);
  ls->SetSlotBrush(LINE_HIDDEN, EDGE_MAIN, ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN));
  ls->GetEdgeBlock(LINE_VISIBLE)->SetValue(kRespectiveSmoothEnable, 0, 1);
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(45, -60, Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  LinesetWork* w = Engine()->GetWork(0);
  ASSERT_EQ(w->units.size(), 3u);
  EXPECT_EQ(w->unitTable[0][EDGE_OUTLINE]->GetFirstSlot(), EDGE_OUTLINE);
  EXPECT_EQ(w->unitTable[0][EDGE_SMOOTH]->GetFirstSlot(), EDGE_SMOOTH);
  EXPECT_NE(w->unitTable[0][EDGE_SMOOTH], w->unitTable[0][EDGE_OUTLINE]);
  EXPECT_EQ(w->unitTable[0][EDGE_ISECT], w->unitTable[0][EDGE_OUTLINE]);
  EXPECT_NE(w->unitTable[1][EDGE_OUTLINE], w->unitTable[0][EDGE_OUTLINE]);
  EXPECT_EQ(w->unitTable[1][EDGE_OUTLINE]->GetBrush(), w->unitTable[0][EDGE_OUTLINE]->GetBrush());
  EXPECT_EQ(w->unitTable[1][EDGE_SMOOTH], nullptr);
  EXPECT_EQ(Records(LINE_VISIBLE, EDGE_SMOOTH).size(), 3u);

  std::vector<UnitRef> visible, hidden;
  EXPECT_EQ(Engine()->CollectUnits(0, visible, hidden, false), 2);  // the hidden unit is empty
  std::vector<UnitRef> rv, rh;
  Engine()->CollectUnits(0, rv, rh, true);
  ASSERT_EQ(rv.size(), visible.size());
  EXPECT_EQ(rv.front().unit, visible.back().unit);

  // A disabled line set has no units: the stage clears the engine and succeeds.
  ls->GetBlock(kRefBasic)->SetValue(kLsEnable, 0, 0);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Engine()->GetOwner(), nullptr);
  EXPECT_EQ(Engine()->LinkEdges(0, nullptr), 0);
}

TEST_F(Units, LinePassBuildsEveryActiveLineEffect) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(45, -60, Point3(0, 0, -10)));
  gc.SetRenderInstances(instances.data(), int(instances.size()));
  GetRenderEffectList()->Add(effect);
  PluginObjectCreated = 1;
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
  BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  EXPECT_EQ(Engine()->GetOwner(), effect);
  EXPECT_EQ(Records(LINE_VISIBLE, EDGE_OUTLINE).size(), 9u);
  // The geometry is dropped before linking.
  EXPECT_TRUE(GetLineEngineGlobals().objects.empty());
  // A new frame empties the engine; an inactive effect is not collected.
  effect->SetActive(false);
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
  EXPECT_EQ(Engine()->GetOwner(), nullptr);
  BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  EXPECT_EQ(Engine()->GetOwner(), nullptr);
  effect->SetActive(true);
  GetRenderEffectList()->Clear();
}


}  // namespace
