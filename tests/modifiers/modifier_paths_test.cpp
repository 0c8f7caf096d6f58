// Paths of the camera modifier that decide a viewport or a deformed object: the range
// outline under a non-square image, poly meshes by selection level with and without soft
// selection, and group heads.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "frame/reference_holder.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_mapping.h"
#include "polyobject.h"

namespace {

TEST(KeyCornersOutline, HeightFollowsTheImageAspect) {
  Interface7* ip7 = GetCOREInterface7();
  const float saved = ip7->GetRendImageAspect();
  // A key at depth 100, half width 40, turned a quarter and offset by (3, -5).
  PerspectiveKey key;
  key.D = 100;
  key.S = 40;
  key.T = 1.5707964f;
  key.X = 3;
  key.Y = -5;
  struct Case {
    float aspect;
    Point3 corners[4];
  } cases[] = {
      // Half height 40 / aspect; (px, py) turned to (-py, px), then moved by (-3, 5).
      {2.0f, {{17, -35, -100}, {17, 45, -100}, {-23, 45, -100}, {-23, -35, -100}}},
      {0.5f, {{77, -35, -100}, {77, 45, -100}, {-83, 45, -100}, {-83, -35, -100}}},
      {1.0f, {{37, -35, -100}, {37, 45, -100}, {-43, 45, -100}, {-43, -35, -100}}},
  };
  for (const Case& c : cases) {
    ip7->SetRendImageAspect(c.aspect);
    Point3 corners[4];
    KeyCorners(corners, key);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(Near(corners[i], c.corners[i], 1e-3f))
          << "aspect " << c.aspect << " corner " << i << ": " << corners[i].x << ", " << corners[i].y;
  }
  ip7->SetRendImageAspect(saved);
}

// One range of 90 degrees seen through a 45 degree camera: points shrink to 0.41421.
struct PolyDeform : ModifierScene {
  static constexpr float kScale = 0.41421356f;
  INode* camera = nullptr;
  PerspectiveMapping map;
  MNMesh base;
  void SetUp() override {
    camera = MakeCamera(45.0f);
    SWPointEntry e;
    e.rangeValue = 1000;
    e.fov = 90;
    std::vector<SWPointEntry> entries{e};
    const float start[2] = {0, 0};
    map.Build(0, entries, camera, 0, start);
    // Four vertices at x = 10, 20, 30, 40, depth 100; faces (0, 1, 2) and (1, 2, 3).
    Mesh tri;
    tri.setNumVerts(4);
    for (int i = 0; i < 4; ++i) tri.setVert(i, {10.0f * (i + 1), 0, -100});
    tri.setNumFaces(2);
    tri.face(0).setVerts(0, 1, 2);
    tri.face(1).setVerts(1, 2, 3);
    base.SetFromTri(tri);
  }
  static float Moved(int i) { return 10.0f * (i + 1) * kScale; }
  static float Kept(int i) { return 10.0f * (i + 1); }
};

TEST_F(PolyDeform, VertexAndFaceLevelsWithAndWithoutSoftSelection) {
  struct Case {
    const char* what;
    int level;
    bool soft;
    float expected[4];
  } cases[] = {
      {"vertex level", MNM_SL_VERTEX, false, {Kept(0), Kept(1), Moved(2), Kept(3)}},
      {"face level", MNM_SL_FACE, false, {Kept(0), Moved(1), Moved(2), Moved(3)}},
      // Weights 0.5, 0, -1, 1 decide alone, whatever is selected.
      {"vertex level, soft", MNM_SL_VERTEX, true,
       {Kept(0) + (Moved(0) - Kept(0)) * 0.5f, Kept(1), Kept(2) - (Moved(2) - Kept(2)), Moved(3)}},
      {"face level, soft", MNM_SL_FACE, true,
       {Kept(0) + (Moved(0) - Kept(0)) * 0.5f, Kept(1), Kept(2) - (Moved(2) - Kept(2)), Moved(3)}},
  };
  for (const Case& c : cases) {
    MNMesh poly = base;
    poly.selLevel = c.level;
    poly.V(2)->SetFlag(MN_SEL);
    poly.F(1)->SetFlag(MN_SEL);
    if (c.soft) {
      poly.setVDataSupport(VDATA_SELECT);
      float* w = poly.vertexFloat(VDATA_SELECT);
      w[0] = 0.5f;
      w[1] = 0.0f;
      w[2] = -1.0f;
      w[3] = 1.0f;
    }
    DeformMNMesh(map, poly, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(poly.P(i).x, c.expected[i], 1e-3f) << c.what << " vertex " << i;
  }
}

TEST_F(PolyDeform, GroupHeadsAreNotDeformed) {
  ReferenceHolder holder;
  auto* mod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
  holder.SetRef(mod);
  IParamBlock2* point = mod->GetSWPoint(0)->GetBlock();
  point->SetValue(kSwRangeValue, 0, 1000.0f);
  point->SetValue(kSwFov, 0, 90.0f);
  for (bool head : {false, true}) {
    INode* node = ip->CreateObjectNode(new PolyObject(base), head ? _T("head") : _T("member"));
    node->SetGroupHead(head);
    auto* poly = new PolyObject(base);
    ObjectState os(poly);
    mod->EvaluateForObject(0, &os, node, camera);
    ASSERT_EQ(os.obj, poly);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(poly->GetMesh().P(i).x, head ? Kept(i) : Moved(i), 1e-3f) << (head ? "head " : "member ") << i;
    poly->DeleteThis();
  }
  holder.SetNumRefs(0);
}

}  // namespace
