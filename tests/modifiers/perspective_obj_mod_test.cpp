#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "frame/reference_holder.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_obj_mod.h"

namespace {

// A camera at the origin looking down -z with a camera modifier of two switch points: 100
// units at 45 degrees (the camera's own), then 100 units at 90 degrees.
struct Bound : ModifierScene {
  INode* cam = nullptr;
  Zvr3PerspectiveCamMod* camMod = nullptr;
  void SetUp() override {
    cam = MakeCamera(45.0f);
    camMod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
    ip7->AddModifier(cam, camMod);
    auto* second = static_cast<Zvr3PerspectiveSWPoint*>(GetSWPointDesc()->Create(FALSE));
    second->GetBlock()->SetValue(kSwFov, 0, 90.0f);
    camMod->SetSWPoints({camMod->GetSWPoint(0), second}, 0);
  }
  // A small quad around (x, 0, -depth), facing the camera.
  INode* Quad(float x, float depth, const TCHAR* name = _T("quad")) {
    Mesh m = FoldedQuad(0.0f);
    INode* n = MeshNode(m, name);
    n->SetNodeTM(0, Matrix3::RotateX(0) * Matrix3::Translation({x, 0, -depth}));
    return n;
  }
  Zvr3PerspectiveObjMod* Bind(INode* node, Zvr3PerspectiveCamMod* to = nullptr, INode* camNode = nullptr) {
    auto* om = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
    om->BindCameraModifier(to ? to : camMod, camNode ? camNode : cam);
    ip7->AddModifier(node, om);
    return om;
  }
  Point3 WorldVert(INode* n, int i) {
    ObjectState os = n->EvalWorldState(0);
    auto* tri = dynamic_cast<TriObject*>(os.obj);
    return n->GetObjTMAfterWSM(0).PointTransform(tri->GetMesh().getVert(i));
  }
};

TEST_F(Bound, UnboundModifiersLeaveTheirObjectAlone) {
  INode* q = Quad(10, 150);
  auto* om = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
  EXPECT_EQ(om->GetCamMod(), nullptr);
  EXPECT_EQ(om->GetCameraNode(), nullptr);
  EXPECT_EQ(om->SuperClassID(), WSM_CLASS_ID);
  EXPECT_EQ(om->SubAnimName(0), MSTR(_T("基本設定")));
  ip7->AddModifier(q, om);
  EXPECT_TRUE(Near(WorldVert(q, 0), {10, 0, -150}));
}

TEST_F(Bound, BoundObjectsAreMappedInCameraSpace) {
  INode* q = Quad(10, 150);
  INode* nearQ = Quad(10, 50, _T("near"));
  Bind(q);
  Bind(nearQ);
  // The worked example: at depth 150 x shrinks to 0.6796 of itself.
  EXPECT_NEAR(WorldVert(q, 0).x, 10.0f * 0.6796f, 1e-3f);
  EXPECT_NEAR(WorldVert(q, 0).z, -150.0f, 1e-4f);
  EXPECT_TRUE(Near(WorldVert(nearQ, 0), {10, 0, -50}));
  // The camera moves: the mapping follows it.
  cam->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
  EXPECT_NEAR(WorldVert(q, 0).x, 10.0f, 1e-3f) << "on the view axis nothing moves sideways";
  // Disabling the camera modifier stops the deformation.
  cam->SetNodeTM(0, Matrix3());
  camMod->DisableMod();
  EXPECT_NEAR(WorldVert(q, 0).x, 10.0f, 1e-4f);
}

TEST_F(Bound, NormalsFollowTheRecalcSwitch) {
  INode* q = Quad(10, 150);
  Bind(q);
  auto* tri = dynamic_cast<TriObject*>(q->EvalWorldState(0).obj);
  MeshNormalSpec* s = tri->GetMesh().GetSpecifiedNormals();
  ASSERT_TRUE(s) << "normals of the undeformed shape are kept";
  EXPECT_TRUE(s->GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
  EXPECT_EQ(s->GetNumFaces(), 2);
  camMod->GetParamBlock(0)->SetValue(kPcRecalcNormal, 0, 1);
  tri = dynamic_cast<TriObject*>(q->EvalWorldState(0).obj);
  s = tri->GetMesh().GetSpecifiedNormals();
  EXPECT_TRUE(!s || s->GetNumFaces() == 0) << "the deformed shape's own normals";

  // Poly objects keep their specified normals the same way.
  MNMesh mm;
  mm.SetFromTri(FoldedQuad(0.0f));
  INode* p = ip->CreateObjectNode(new PolyObject(mm), _T("poly"));
  p->SetNodeTM(0, Matrix3::Translation({10, 0, -150}));
  Bind(p);
  camMod->GetParamBlock(0)->SetValue(kPcRecalcNormal, 0, 0);
  auto* po = dynamic_cast<PolyObject*>(p->EvalWorldState(0).obj);
  ASSERT_TRUE(po);
  EXPECT_NEAR(po->GetMesh().P(0).x, 10.0f * 0.6796f, 1e-3f);
  EXPECT_TRUE(po->GetMesh().GetSpecifiedNormals());
  camMod->DisableMod();
  po = dynamic_cast<PolyObject*>(p->EvalWorldState(0).obj);
  EXPECT_NEAR(po->GetMesh().P(0).x, 10.0f, 1e-4f) << "disabled: poly objects stay too";
}

// The recalc switch decides for triangle and poly objects alike, even when they come with
// specified normals of their own: kept normals of the undeformed shape while off, none (the
// deformed shape's own) while on; either way the vertices move.
TEST_F(Bound, RecalcSwitchDecidesForTriangleAndPolyObjectsAlike) {
  MNMesh mm;
  mm.SetFromTri(FoldedQuad(0.0f));
  mm.SpecifyNormals();
  mm.GetSpecifiedNormals()->SetParent(&mm);
  mm.GetSpecifiedNormals()->CheckNormals();
  mm.GetSpecifiedNormals()->SetParent(nullptr);
  INode* p = ip->CreateObjectNode(new PolyObject(mm), _T("poly"));
  p->SetNodeTM(0, Matrix3::Translation({10, 0, -150}));
  Bind(p);
  Mesh m = FoldedQuad(0.0f);
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->SetParent(&m);
  m.GetSpecifiedNormals()->CheckNormals();
  m.GetSpecifiedNormals()->SetParent(nullptr);
  INode* q = MeshNode(m, _T("mesh"));
  q->SetNodeTM(0, Matrix3::Translation({10, 0, -150}));
  Bind(q);
  for (int recalc : {1, 0, 1}) {
    camMod->GetParamBlock(0)->SetValue(kPcRecalcNormal, 0, recalc);
    auto* po = dynamic_cast<PolyObject*>(p->EvalWorldState(0).obj);
    ASSERT_TRUE(po);
    EXPECT_NEAR(po->GetMesh().P(0).x, 10.0f * 0.6796f, 1e-3f) << recalc;
    const MNNormalSpec* ps = po->GetMesh().GetSpecifiedNormals();
    EXPECT_EQ(ps && ps->GetNumFaces() > 0, recalc == 0) << "poly, recalc " << recalc;
    auto* tri = dynamic_cast<TriObject*>(q->EvalWorldState(0).obj);
    ASSERT_TRUE(tri);
    EXPECT_NEAR(tri->GetMesh().getVert(0).x, 10.0f * 0.6796f, 1e-3f) << recalc;
    const MeshNormalSpec* ts = tri->GetMesh().GetSpecifiedNormals();
    EXPECT_EQ(ts && ts->GetNumFaces() > 0, recalc == 0) << "mesh, recalc " << recalc;
  }
}

// The camera modifier's lens distortion reaches the objects it deforms, triangle and poly
// alike. At depth 100 the frame is 41.42 wide and the mapping leaves points in place; a
// vertex at 14.64 sits at a quarter of the frame's radius and moves by 1.375 at 50 %, by
// 0.71875 at -50 %.
TEST_F(Bound, LensDistortionReachesTriangleAndPolyObjects) {
  MNMesh mm;
  mm.SetFromTri(FoldedQuad(0.0f));
  INode* p = ip->CreateObjectNode(new PolyObject(mm), _T("poly"));
  p->SetNodeTM(0, Matrix3::Translation({14.644661f, 0, -100}));
  Bind(p);
  INode* q = Quad(14.644661f, 100);
  Bind(q);
  struct Case {
    float lens, x;
  } cases[] = {{0, 14.644661f}, {50, 20.136409f}, {-50, 10.525850f}};
  for (const Case& c : cases) {
    camMod->GetParamBlock(0)->SetValue(kPcLensDistortion, 0, c.lens);
    EXPECT_NEAR(WorldVert(q, 0).x, c.x, 1e-3f) << "mesh, lens " << c.lens;
    auto* po = dynamic_cast<PolyObject*>(p->EvalWorldState(0).obj);
    ASSERT_TRUE(po);
    EXPECT_NEAR(po->GetMesh().P(0).x, c.x, 1e-3f) << "poly, lens " << c.lens;
  }
}

// Animated settings are read at the time the object is evaluated: the second switch
// point's twist keyed from 0 to 90 degrees and the camera modifier's horizontal start offset
// from 0 to 6, both between frames 0 and 10. A vertex on the second key (depth 200, where
// the frame is 141.42 wide and points shrink to 0.58579) turns; a vertex at depth 50 moves
// by half the offset.
TEST_F(Bound, AnimatedSettingsAreReadAtTheTimeOfTheEvaluation) {
  const TimeValue later = 1600;
  IParamBlock2* second = camMod->GetSWPoint(1)->GetBlock();
  ASSERT_TRUE(second->AssignController(kSwTwist));
  second->SetValue(kSwTwist, later, 90.0f);
  IParamBlock2* mod = camMod->GetParamBlock(0);
  ASSERT_TRUE(mod->AssignController(kPcOffsetH));
  mod->SetValue(kPcOffsetH, later, 6.0f);
  INode* deep = Quad(10, 200, _T("deep"));
  INode* shallow = Quad(10, 50, _T("shallow"));
  Bind(deep);
  Bind(shallow);
  auto vert = [](INode* n, TimeValue t) {
    auto* tri = dynamic_cast<TriObject*>(n->EvalWorldState(t).obj);
    return tri ? n->GetObjTMAfterWSM(t).PointTransform(tri->GetMesh().getVert(0)) : Point3(999, 999, 999);
  };
  struct Case {
    TimeValue t;
    Point3 deep, shallow;
  } cases[] = {
      {0, {5.857864f, 0, -200}, {10, 0, -50}},
      {later, {0, -5.857864f, -200}, {13, 0, -50}},
      {0, {5.857864f, 0, -200}, {10, 0, -50}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(vert(deep, c.t), c.deep, 1e-3f)) << "depth 200, time " << c.t;
    EXPECT_TRUE(Near(vert(shallow, c.t), c.shallow, 1e-3f)) << "depth 50, time " << c.t;
  }
}

// The camera moves by keys from the origin at frame 0 to (10, 0, 0) at frame 10. Evaluated
// at each time, the bound quad is deformed about where the camera is then, not kept as it
// was the first time: at depth 150 sideways distances from the view axis shrink to 0.6796.
TEST_F(Bound, ACameraMovingByKeysDeformsForWhereItIsAtEachTime) {
  NodeMotion motion;
  motion.position.Set(0, Point3(0, 0, 0));
  motion.position.Set(1600, Point3(10, 0, 0));
  cam->SetMotion(motion);
  INode* q = Quad(10, 150);
  Bind(q);
  auto x = [&](TimeValue t) {
    auto* tri = dynamic_cast<TriObject*>(q->EvalWorldState(t).obj);
    return tri ? q->GetObjTMAfterWSM(t).PointTransform(tri->GetMesh().getVert(0)).x : 999.0f;
  };
  struct Case {
    TimeValue t;
    float x;
  } cases[] = {
      {0, 10 * 0.6796f},
      {1600, 10},  // on the view axis
      {800, 5 + 5 * 0.6796f},
      {0, 10 * 0.6796f},
  };
  for (const Case& c : cases) EXPECT_NEAR(x(c.t), c.x, 1e-3f) << "time " << c.t;
}

// A bound object modifier copied on its own (not with nodes) shares the camera modifier:
// the copy deforms as the camera's settings say, before and after they change.
TEST_F(Bound, ACopiedObjectModifierFollowsTheCamerasSettings) {
  INode* q = Quad(10, 150);
  Zvr3PerspectiveObjMod* om = Bind(q);
  RemapDir remap;
  auto* copy = static_cast<Zvr3PerspectiveObjMod*>(om->Clone(remap));
  EXPECT_EQ(copy->GetCamMod(), camMod);
  EXPECT_EQ(copy->GetCameraNode(), cam);
  INode* other = Quad(10, 150, _T("other"));
  ip7->AddModifier(other, copy);
  EXPECT_NEAR(WorldVert(other, 0).x, 10.0f * 0.6796f, 1e-3f);
  // The second range widened from 90 to 120 degrees pulls both further in.
  camMod->GetSWPoint(1)->GetBlock()->SetValue(kSwFov, 0, 120.0f);
  const Point3 moved = WorldVert(q, 0);
  ASSERT_LT(moved.x, 10.0f * 0.6796f - 0.5f);
  EXPECT_TRUE(Near(WorldVert(other, 0), moved));
  // The settings themselves are the copy's own: binding it elsewhere leaves the first.
  copy->BindCameraModifier(camMod, MakeCamera(30.0f));
  EXPECT_NE(copy->GetCameraNode(), cam);
  EXPECT_EQ(om->GetCameraNode(), cam);
}

// The range node is kept outside the switch point's block: undoing or redoing its pick
// must still tell the bound objects, which deform as with the node they had.
TEST_F(Bound, UndoingARangeNodePickDeformsAsBefore) {
  INode* q = Quad(10, 150);
  Bind(q);
  INode* nearMark = ip->CreateObjectNode(nullptr, _T("near"));
  nearMark->SetNodeTM(0, Matrix3::Translation({0, 0, -50}));
  INode* farMark = ip->CreateObjectNode(nullptr, _T("far"));
  farMark->SetNodeTM(0, Matrix3::Translation({0, 0, -120}));
  IParamBlock2* b = camMod->GetSWPoint(0)->GetBlock();
  b->SetValue(kSwRangeType, 0, 1);
  b->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(nearMark));
  const Point3 withNear = WorldVert(q, 0);
  theHold.Begin();
  b->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(farMark));
  theHold.Accept(_T("pick"));
  const Point3 withFar = WorldVert(q, 0);
  ASSERT_GT((withNear - withFar).Length(), 0.1f) << "the two ranges deform differently";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), nearMark);
  EXPECT_EQ(WorldVert(q, 0), withNear);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(WorldVert(q, 0), withFar);
}

// Kept normals are the smoothing-group normals of the shape before the deformation: on the
// folded quad, vertex 0 lies on the flat face alone, (0, 0, 1); vertex 2 on the lifted face
// alone, (-1, -1, 2) / sqrt 6; vertices 1 and 3 on both faces, weighed by the faces' angles
// there, 45 degrees on the flat face and acos(1 / sqrt 2.5) = 50.77 degrees on the lifted one:
// (-0.2270, -0.2270, 0.9470).
TEST_F(Bound, KeptNormalsAreTheUndeformedSmoothingGroupNormals) {
  INode* q = MeshNode(FoldedQuad(0.5f), _T("folded"));
  q->SetNodeTM(0, Matrix3::Translation({10, 0, -150}));
  Bind(q);
  Mesh& m = dynamic_cast<TriObject*>(q->EvalWorldState(0).obj)->GetMesh();
  ASSERT_NEAR(m.getVert(1).x, 11.0f * 0.6796f, 1e-2f) << "deformed, in world space";
  const float flat = 0.78539816f, lifted = std::acos(1.0f / std::sqrt(2.5f));
  const Point3 tilted = Point3(-1, -1, 2) / std::sqrt(6.0f);
  const Point3 shared = Normalize(Point3(0, 0, 1) * flat + tilted * lifted);
  EXPECT_NEAR(shared.x, -0.2270f, 1e-4f);
  EXPECT_NEAR(shared.z, 0.9470f, 1e-4f);
  // Corners as vertices: face 0 is (0, 1, 3), face 1 (1, 2, 3).
  const Point3 expected[2][3] = {{{0, 0, 1}, shared, shared}, {shared, tilted, shared}};
  MeshNormalSpec* s = m.GetSpecifiedNormals();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetNumFaces(), 2);
  EXPECT_EQ(s->GetNumNormals(), 4) << "one per vertex: the faces smooth together";
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(Near(s->Normal(s->Face(f).GetNormalID(k)), expected[f][k], 1e-5f)) << f << " " << k;
      EXPECT_FALSE(s->GetNormalExplicit(s->Face(f).GetNormalID(k)));
    }
  // The renderer's normals are the kept ones, not those of the deformed shape.
  m.buildNormals();
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(Near(m.getCornerNormal(f, k), expected[f][k], 1e-5f)) << f << " " << k;
  Mesh deformed = m;
  deformed.ClearSpecifiedNormals();
  deformed.buildNormals();
  EXPECT_FALSE(Near(deformed.getCornerNormal(1, 1), tilted, 1e-2f));
}

TEST_F(Bound, DeletingTheCameraModifierOrItsNodeUnbindsItsObjects) {
  INode* a = Quad(10, 150, _T("a"));
  INode* b = Quad(10, 150, _T("b"));
  auto* oa = Bind(a);
  Bind(b);
  // An object modifier of another camera node stays.
  INode* otherCam = MakeCamera(30.0f);
  auto* ob = Bind(b, camMod, otherCam);
  std::vector<Modifier*> bound;
  camMod->CollectBoundObjMods(bound, nullptr);
  EXPECT_EQ(bound.size(), 3u);
  camMod->CollectBoundObjMods(bound, cam);
  EXPECT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0], oa);

  ip7->DeleteModifier(cam, camMod);
  EXPECT_EQ(ip7->GetDerivedObject(a)->NumModifiers(), 0);
  ASSERT_EQ(ip7->GetDerivedObject(b)->NumModifiers(), 1);
  EXPECT_EQ(ip7->GetDerivedObject(b)->GetModifier(0), ob);
}

TEST_F(Bound, DeletingTheCameraNodeUnbindsItsObjects) {
  INode* a = Quad(10, 150);
  Bind(a);
  ip7->DeleteNode(cam);
  EXPECT_EQ(ip7->GetDerivedObject(a)->NumModifiers(), 0);
}

TEST_F(Bound, CopiesInsideACloneBracketRebindToTheCopiedCamera) {
  INode* q = Quad(10, 150);
  auto* om = Bind(q);
  // Object first, camera second: the copy's camera node is patched after the clone.
  std::vector<INode*> copies = ip7->CloneNodes({q, cam});
  ASSERT_EQ(copies.size(), 2u);
  auto* copiedOm = dynamic_cast<Zvr3PerspectiveObjMod*>(ip7->GetDerivedObject(copies[0])->GetModifier(0));
  auto* copiedCam = dynamic_cast<Zvr3PerspectiveCamMod*>(ip7->GetDerivedObject(copies[1])->GetModifier(0));
  ASSERT_TRUE(copiedOm && copiedCam);
  EXPECT_NE(copiedCam, camMod);
  EXPECT_EQ(MSTR(copiedCam->GetIdString()), MSTR(camMod->GetIdString())) << "kept inside the bracket";
  EXPECT_EQ(copiedOm->GetCameraNode(), copies[1]);
  EXPECT_EQ(copiedOm->GetCamMod(), copiedCam) << "re-bound when the bracket closed";
  EXPECT_EQ(om->GetCamMod(), camMod);

  // An object copied without its camera keeps the binding it had.
  std::vector<INode*> alone = ip7->CloneNodes({q});
  auto* aloneOm = dynamic_cast<Zvr3PerspectiveObjMod*>(ip7->GetDerivedObject(alone[0])->GetModifier(0));
  EXPECT_EQ(aloneOm->GetCamMod(), camMod);
  EXPECT_EQ(aloneOm->GetCameraNode(), cam);
  // A camera copied on its own gets a new identifier.
  RemapDir remap;
  auto* outside = static_cast<Zvr3PerspectiveCamMod*>(camMod->Clone(remap));
  ReferenceHolder h;
  h.SetRef(outside);
  EXPECT_NE(MSTR(outside->GetIdString()), MSTR(camMod->GetIdString()));
}

TEST_F(Bound, RebindTakesTheFirstModifierWithTheSameIdentifier) {
  INode* q = Quad(10, 150);
  auto* om = Bind(q);
  // Two copies with the same identifier replace the bound one on the camera's stack.
  BroadcastNotification(NOTIFY_PRE_NODES_CLONED);
  RemapDir r1, r2;
  auto* first = static_cast<Zvr3PerspectiveCamMod*>(camMod->Clone(r1));
  auto* second = static_cast<Zvr3PerspectiveCamMod*>(camMod->Clone(r2));
  ip7->AddModifier(cam, second);
  ip7->AddModifier(cam, first);  // on top: index 0
  ReferenceHolder keep;
  keep.SetRef(camMod);
  DerivedObject* d = ip7->GetDerivedObject(cam);
  d->DeleteModifier(d->FindModifier(camMod));
  BroadcastNotification(NOTIFY_POST_NODES_CLONED);
  EXPECT_EQ(om->GetCamMod(), first);
  // Without a match the binding stays.
  first->GenerateIdString();
  second->GenerateIdString();
  BroadcastNotification(NOTIFY_POST_SCENE_LOADED);
  EXPECT_EQ(om->GetCamMod(), first) << "still on the stack: nothing to do";
}

TEST_F(Bound, RenderedFarObjectChangesItsPerspective) {
  // A box far from the camera, off the view axis: the wider second range pulls it in.
  Mesh box;
  BuildBoxMesh(box, 20, 20, 20);
  INode* distant = MeshNode(box, _T("distant"));
  distant->SetNodeTM(0, Matrix3::RotateX(1.5707964f) * Matrix3::Translation({30, 0, -180}));
  RenderSettings s;
  s.width = 64;
  s.height = 48;
  s.threads = 1;
  s.camera = cam;
  auto coverage = [&](float* cx) {
    Bitmap bm(64, 48);
    std::string error;
    EXPECT_TRUE(RenderFrame(s, 0, bm, &error)) << error;
    int n = 0;
    float sx = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (bm.GetPixelColor(x, y).a > 0) {
          ++n;
          sx += float(x);
        }
    if (cx) *cx = n ? sx / float(n) : 0;
    return n;
  };
  float cx0 = 0, cx1 = 0;
  const int before = coverage(&cx0);
  Bind(distant);
  const int after = coverage(&cx1);
  EXPECT_GT(before, 0);
  EXPECT_LT(after, before * 3 / 4) << "seen through the 90 degree range the box is smaller";
  EXPECT_LT(cx1, cx0) << "and nearer the image centre";
}

}  // namespace
