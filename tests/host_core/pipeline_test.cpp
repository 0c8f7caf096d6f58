#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "classdesc.h"
#include "isave.h"
#include "notify.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

bool PointsNear(const Point3& a, const Point3& b, float tol = 1e-4f) { return (a - b).Length() < tol; }

// Two triangles forming the unit square in z = 0, folded: the second lifted at its far
// corner so that the two faces' normals differ.
Mesh FoldedQuad(DWORD sm0 = 1, DWORD sm1 = 1) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, {0, 0, 0});
  m.setVert(1, {1, 0, 0});
  m.setVert(2, {1, 1, 0.5f});
  m.setVert(3, {0, 1, 0});
  m.setNumFaces(2);
  m.face(0).setVerts(0, 1, 3);
  m.face(0).smGroup = sm0;
  m.face(1).setVerts(1, 2, 3);
  m.face(1).smGroup = sm1;
  return m;
}

// Moves every vertex by an offset; records what it saw.
class OffsetMod : public Modifier {
 public:
  explicit OffsetMod(Point3 d, std::vector<std::string>* log = nullptr, const char* name = "")
      : d_(d), log_(log), name_(name) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x10); }
  ChannelMask ChannelsUsed() override { return CHANNEL_MASK_GEOMETRY; }
  ChannelMask ChannelsChanged() override { return CHANNEL_MASK_GEOMETRY; }
  Interval LocalValidity(TimeValue t) override { return valid; }
  void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
    ++calls;
    if (log_) log_->push_back(name_);
    auto* tri = dynamic_cast<TriObject*>(os->obj);
    if (!tri) return;
    seenFirstVertex = tri->GetMesh().getVert(0);
    for (int i = 0; i < tri->GetMesh().numVerts(); ++i)
      tri->GetMesh().setVert(i, tri->GetMesh().getVert(i) + d_);
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* c = new OffsetMod(d_, log_, name_);
    BaseClone(this, c, remap);
    return c;
  }
  int calls = 0;
  Point3 seenFirstVertex;
  Interval valid = FOREVER;

 private:
  Point3 d_;
  std::vector<std::string>* log_;
  const char* name_;
};

class OffsetWSM : public WSModifier {
 public:
  explicit OffsetWSM(Point3 d) : d_(d) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x11); }
  ChannelMask ChannelsUsed() override { return CHANNEL_MASK_GEOMETRY; }
  ChannelMask ChannelsChanged() override { return CHANNEL_MASK_GEOMETRY; }
  void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
    auto* tri = dynamic_cast<TriObject*>(os->obj);
    seen = tri ? tri->GetMesh().getVert(0) : Point3();
    if (tri)
      for (int i = 0; i < tri->GetMesh().numVerts(); ++i)
        tri->GetMesh().setVert(i, tri->GetMesh().getVert(i) + d_);
  }
  Point3 seen;

 private:
  Point3 d_;
};

struct Pipeline : testing::Test {
  Interface* ip = GetCOREInterface();
  Interface7* ip7 = GetCOREInterface7();
  void TearDown() override {
    ip7->ClearNodeSelection();
    ip->ResetScene();
  }
  INode* MeshNode(const Mesh& m, const TCHAR* name = _T("obj")) {
    return ip->CreateObjectNode(new MeshObject(m), name);
  }
};

TEST_F(Pipeline, StackRunsBottomUpAndLeavesTheBaseObjectAlone) {
  INode* n = MeshNode(FoldedQuad());
  auto* base = dynamic_cast<MeshObject*>(n->GetObjectRef());
  std::vector<std::string> log;
  auto* lower = new OffsetMod({1, 0, 0}, &log, "lower");
  auto* upper = new OffsetMod({0, 2, 0}, &log, "upper");
  ASSERT_TRUE(ip7->AddModifier(n, lower));
  ASSERT_TRUE(ip7->AddModifier(n, upper));  // on top: index 0
  DerivedObject* d = ip7->GetDerivedObject(n);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetObjRef(), base);
  EXPECT_EQ(d->GetModifier(0), upper);
  EXPECT_EQ(d->GetModifier(1), lower);

  ObjectState os = n->EvalWorldState(0);
  auto* tri = dynamic_cast<TriObject*>(os.obj);
  ASSERT_TRUE(tri && tri != base);
  EXPECT_EQ(log, (std::vector<std::string>{"lower", "upper"}));
  EXPECT_TRUE(PointsNear(tri->GetMesh().getVert(0), {1, 2, 0}));
  EXPECT_TRUE(PointsNear(base->GetMesh().getVert(0), {0, 0, 0}));
  EXPECT_FALSE(os.worldSpace);

  // Cached while valid; a change of a modifier evaluates again.
  n->EvalWorldState(0);
  EXPECT_EQ(upper->calls, 1);
  upper->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  n->EvalWorldState(0);
  EXPECT_EQ(upper->calls, 2);
  // A modifier valid only at one instant narrows the geometry channel.
  upper->valid = Interval(0, 0);
  upper->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  os = n->EvalWorldState(0);
  EXPECT_EQ(os.obj->ChannelValidity(0, OBJ_CHAN_GEOMETRY), Interval(0, 0));
  n->EvalWorldState(160);
  EXPECT_EQ(upper->calls, 4);

  // Disabled modifiers are skipped; deleting takes them out of the stack.
  upper->DisableMod();
  os = n->EvalWorldState(0);
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {1, 0, 0}));
  EXPECT_TRUE(ip7->DeleteModifier(n, lower));
  EXPECT_EQ(d->NumModifiers(), 1);
  EXPECT_FALSE(ip7->DeleteModifier(n, lower));
}

struct CountedData : LocalModData {
  explicit CountedData(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedData() override { --*alive_; }
  LocalModData* Clone() override { return new CountedData(alive_); }
  int* alive_;
};

TEST_F(Pipeline, StackEditsInsideAHoldAreUndoneWithTheirContexts) {
  INode* n = MeshNode(FoldedQuad());
  auto* top = new OffsetMod({0, 0, 1});
  auto* bottom = new OffsetMod({1, 0, 0});
  ip7->AddModifier(n, bottom);
  ip7->AddModifier(n, top);
  DerivedObject* d = ip7->GetDerivedObject(n);
  int alive = 0;
  d->GetModContext(1)->localData = new CountedData(&alive);
  auto bottomAlive = bottom->WeakSelf();

  // Deleting the only reference to a modifier inside a hold: the step keeps it and its data.
  theHold.Begin();
  EXPECT_TRUE(ip7->DeleteModifier(n, bottom));
  theHold.Accept(_T("delete"));
  EXPECT_EQ(d->NumModifiers(), 1);
  ASSERT_TRUE(*bottomAlive);
  EXPECT_EQ(alive, 1);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(d->NumModifiers(), 2);
  EXPECT_EQ(d->GetModifier(1), bottom) << "back in its place";
  EXPECT_TRUE(dynamic_cast<CountedData*>(d->GetModContext(1)->localData));
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(n->EvalWorldState(0).obj)->GetMesh().getVert(0), {1, 0, 1}));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(d->FindModifier(bottom), -1);
  EXPECT_EQ(alive, 1);

  // An add inside a hold is undone; a cancelled delete puts the modifier back at once.
  auto* extra = new OffsetMod({0, 5, 0});
  theHold.Begin();
  ip7->AddModifier(n, extra, 1);
  theHold.Accept(_T("add"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(d->NumModifiers(), 1);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(d->GetModifier(1), extra);
  theHold.Begin();
  ip7->DeleteModifier(n, top);
  theHold.Cancel();
  EXPECT_EQ(d->GetModifier(0), top);

  // Dropping the steps frees what only they kept.
  theHold.ClearUndoStack();
  EXPECT_FALSE(*bottomAlive);
  EXPECT_EQ(alive, 0);
}

TEST_F(Pipeline, WorldSpaceModifiersSeeWorldPointsAndTheNodeTransformDropsOut) {
  INode* n = MeshNode(FoldedQuad());
  n->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
  auto* wsm = new OffsetWSM({0, 0, 3});
  ip7->AddModifier(n, new OffsetMod({1, 0, 0}));
  ip7->AddModifier(n, wsm, 1);  // below the object-space one: still runs after it
  ObjectState os = n->EvalWorldState(0);
  EXPECT_TRUE(os.worldSpace);
  EXPECT_TRUE(PointsNear(wsm->seen, {11, 0, 0}));
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {11, 0, 3}));
  EXPECT_TRUE(n->GetObjTMAfterWSM(0).IsIdentity());
  // Moving the node re-evaluates the world-space result.
  n->SetNodeTM(0, Matrix3::Translation({20, 0, 0}));
  os = n->EvalWorldState(0);
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {21, 0, 3}));
}

// Each kind of modifier switched off and on alone: an object-space one drops its offset, a
// world-space one its offset and the move to world space. The switch is saved and read back.
TEST_F(Pipeline, EachKindOfModifierSwitchesOffAloneAndKeepsTheSwitchInAFile) {
  INode* n = MeshNode(FoldedQuad());
  n->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
  auto* mod = new OffsetMod({1, 0, 0});
  auto* wsm = new OffsetWSM({0, 0, 3});
  ip7->AddModifier(n, mod);
  ip7->AddModifier(n, wsm);
  const struct {
    bool modOn, wsmOn;
    Point3 first;  // the first vertex as evaluated
    bool world;
  } cases[] = {
      {true, true, {11, 0, 3}, true},
      {true, false, {1, 0, 0}, false},
      {false, true, {10, 0, 3}, true},
      {false, false, {0, 0, 0}, false},
      {true, true, {11, 0, 3}, true},
  };
  for (const auto& c : cases) {
    c.modOn ? mod->EnableMod() : mod->DisableMod();
    c.wsmOn ? wsm->EnableMod() : wsm->DisableMod();
    const ObjectState os = n->EvalWorldState(0);
    auto* tri = dynamic_cast<TriObject*>(os.obj);
    ASSERT_NE(tri, nullptr);
    EXPECT_TRUE(PointsNear(tri->GetMesh().getVert(0), c.first)) << c.modOn << c.wsmOn;
    EXPECT_EQ(os.worldSpace, c.world) << c.modOn << c.wsmOn;
  }

  for (bool on : {false, true}) {
    on ? mod->EnableMod() : mod->DisableMod();
    MemSave save;
    ASSERT_EQ(mod->Save(&save), IO_OK);
    auto* loaded = new OffsetMod({0, 0, 0});
    on ? loaded->DisableMod() : loaded->EnableMod();  // the file's switch wins
    MemLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_EQ(bool(loaded->IsEnabled()), on);
    loaded->DeleteMe();
  }
}

TEST_F(Pipeline, RendererDrawsTheEvaluatedObject) {
  Mesh m;
  BuildPlaneMesh(m, 20, 20);
  INode* n = MeshNode(m);
  RenderSettings s;
  s.width = 32;
  s.height = 32;
  s.threads = 1;
  s.viewTM = Matrix3::Translation({0, 0, -100});
  s.background = Color(0, 0, 0);
  // A plane filling the view, then moved out of it by a modifier.
  auto count = [&] {
    Bitmap bm(32, 32);
    std::string error;
    EXPECT_TRUE(RenderFrame(s, 0, bm, &error)) << error;
    int lit = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) lit += bm.GetPixelColor(x, y).a > 0 ? 1 : 0;
    return lit;
  };
  const int before = count();
  ip7->AddModifier(n, new OffsetMod({500, 0, 0}));
  EXPECT_GT(before, 0);
  EXPECT_EQ(count(), 0);
}

TEST_F(Pipeline, CheckNormalsSharesNormalsWhereSmoothingGroupsMeet) {
  struct Case {
    DWORD sm0, sm1;
    int normals;
  };
  // Smoothed together the two shared vertices have one normal each; apart, each face keeps
  // its own normals at them.
  for (const Case& c : {Case{1, 1, 4}, Case{1, 2, 6}, Case{0, 0, 6}}) {
    Mesh m = FoldedQuad(c.sm0, c.sm1);
    auto* s = static_cast<MeshNormalSpec*>(m.GetInterface(MESH_NORMAL_SPEC_INTERFACE));
    ASSERT_TRUE(s);
    EXPECT_EQ(m.GetInterface(Interface_ID(1, 2)), nullptr);
    s->SetParent(&m);
    s->CheckNormals();
    EXPECT_EQ(s->GetNumFaces(), 2);
    EXPECT_EQ(s->GetNumNormals(), c.normals) << c.sm0 << " " << c.sm1;
    EXPECT_TRUE(s->GetFlag(MESH_NORMAL_NORMALS_COMPUTED));
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 3; ++k) {
        const int id = s->Face(f).GetNormalID(k);
        ASSERT_TRUE(id >= 0 && id < s->GetNumNormals());
        EXPECT_NEAR(s->Normal(id).Length(), 1.0f, 1e-5f);
      }
  }
}

TEST_F(Pipeline, SpecifiedNormalsOverrideTheBuiltOnesAndSurviveCompletion) {
  Mesh m = FoldedQuad();
  m.SpecifyNormals();
  MeshNormalSpec* s = m.GetSpecifiedNormals();
  s->SetParent(&m);
  s->CheckNormals();
  // Specify corner 0 of face 0 as pointing along +x, explicitly.
  const int id = s->GetNumNormals();
  s->SetNumNormals(id + 1);
  s->Normal(id) = Point3(1, 0, 0);
  s->SetNormalExplicit(id);
  s->Face(0).SetNormalID(0, id);
  s->Face(0).SetSpecified(0);
  // A corner with an id out of range is completed, never read.
  s->Face(1).SetNormalID(2, 999);
  s->Face(1).SetSpecified(2);
  s->CheckNormals();
  const int kept = s->Face(0).GetNormalID(0);
  EXPECT_TRUE(PointsNear(s->Normal(kept), {1, 0, 0}));
  EXPECT_TRUE(s->GetNormalExplicit(kept));
  EXPECT_LT(s->Face(1).GetNormalID(2), s->GetNumNormals());
  m.buildNormals();
  EXPECT_TRUE(PointsNear(m.getCornerNormal(0, 0), {1, 0, 0}));
  EXPECT_FALSE(PointsNear(m.getCornerNormal(0, 1), {1, 0, 0}));

  // Copies are deep; clearing drops the override.
  Mesh copy = m;
  ASSERT_TRUE(copy.GetSpecifiedNormals());
  EXPECT_NE(copy.GetSpecifiedNormals(), s);
  copy.ClearSpecifiedNormals();
  copy.buildNormals();
  EXPECT_FALSE(PointsNear(copy.getCornerNormal(0, 0), {1, 0, 0}));
  EXPECT_TRUE(m.GetSpecifiedNormals());
}

// A specified normal id one past the set (a damaged file, a modifier's slip) is passed over:
// the corner keeps its built normal. The set is cut from three normals to two so that the
// third's value still lies past the end, where a read one too far would find it.
TEST_F(Pipeline, ASpecifiedNormalIdOnePastTheEndIsPassedOver) {
  Mesh m = FoldedQuad(0, 0);  // faceted: each corner has its face's normal
  m.SpecifyNormals();
  MeshNormalSpec* s = m.GetSpecifiedNormals();
  s->SetParent(&m);
  s->CheckNormals();
  const int n = s->GetNumNormals();
  s->SetNumNormals(n + 2);
  s->Normal(n) = Point3(0, 1, 0);
  s->Normal(n + 1) = Point3(1, 0, 0);
  s->SetNumNormals(n + 1);
  s->Face(0).SetNormalID(0, n + 1);
  s->Face(0).SetNormalID(1, n);
  s->Face(0).SetNormalID(2, -1);
  m.buildNormals();
  EXPECT_TRUE(PointsNear(m.getCornerNormal(0, 0), {0, 0, 1}));
  EXPECT_TRUE(PointsNear(m.getCornerNormal(0, 1), {0, 1, 0})) << "the last id in the set is taken";
  EXPECT_TRUE(PointsNear(m.getCornerNormal(0, 2), {0, 0, 1}));
}

TEST_F(Pipeline, PolyMeshConvertsBothWaysWithMapsSelectionAndNormals) {
  MNMesh mm;
  for (Point3 p : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(2, 0, 0)})
    mm.NewVert(p);
  mm.NewFace({0, 1, 2, 3});
  mm.NewFace({1, 4, 2});
  mm.FillInMesh();
  EXPECT_EQ(mm.nume(), 6);
  mm.F(1)->SetFlag(MN_SEL);
  mm.selLevel = MNM_SL_FACE;
  mm.SetMapNum(4);
  mm.InitMap(3);
  EXPECT_EQ(mm.M(3)->numf(), 2);
  EXPECT_EQ(mm.M(3)->F(0)->deg, 4);
  mm.SpecifyNormals();
  mm.GetSpecifiedNormals()->SetParent(&mm);
  mm.GetSpecifiedNormals()->CheckNormals();
  EXPECT_EQ(mm.GetSpecifiedNormals()->GetNumNormals(), 5) << "one smoothing group: one per vertex";

  Mesh tri;
  mm.OutToTri(tri);
  EXPECT_EQ(tri.numFaces(), 3);
  EXPECT_TRUE(tri.Validate());
  EXPECT_EQ(tri.selLevel, MESH_FACE);
  EXPECT_FALSE(tri.faceSel[0]);
  EXPECT_TRUE(tri.faceSel[2]);
  EXPECT_TRUE(tri.mapSupport(3));
  ASSERT_TRUE(tri.GetSpecifiedNormals());
  EXPECT_EQ(tri.GetSpecifiedNormals()->Face(1).GetNormalID(2), mm.GetSpecifiedNormals()->Face(0).GetNormalID(3));
  // The fan's diagonal is hidden.
  EXPECT_FALSE(tri.face(0).getEdgeVis(2));
  EXPECT_TRUE(tri.face(0).getEdgeVis(0));

  // Vertex data (a soft selection in channel 0, weights in channel 2) goes over as it is.
  for (int ch : {VDATA_SELECT, 2}) {
    tri.setVDataSupport(ch);
    for (int i = 0; i < tri.numVerts(); ++i) tri.vertexFloat(ch)[i] = 0.125f * float(i + ch);
  }

  MNMesh back;
  back.SetFromTri(tri);
  EXPECT_EQ(back.numf(), 3);
  EXPECT_EQ(back.selLevel, MNM_SL_FACE);
  EXPECT_TRUE(back.F(2)->GetFlag(MN_SEL));
  EXPECT_EQ(back.M(3)->numf(), 3);
  for (int ch : {VDATA_SELECT, 1, 2}) {
    ASSERT_EQ(back.vDataSupport(ch), ch != 1) << ch;
    for (int i = 0; ch != 1 && i < back.numv(); ++i) EXPECT_EQ(back.vertexFloat(ch)[i], 0.125f * float(i + ch)) << ch;
  }

  // Objects convert into each other through the pipeline's conversion.
  PolyObject po(mm);
  EXPECT_TRUE(po.CanConvertToType(triObjectClassID));
  Object* t = po.ConvertToType(0, triObjectClassID);
  ASSERT_TRUE(dynamic_cast<TriObject*>(t));
  EXPECT_TRUE(t->IsObjLocked());
  t->DeleteThis();
  EXPECT_EQ(po.ConvertToType(0, polyObjectClassID), &po);
  EXPECT_EQ(po.GetRenderMesh(0)->numFaces(), 3);
}

TEST_F(Pipeline, SoftSelectionAndVertexData) {
  Mesh m = FoldedQuad();
  EXPECT_FALSE(m.vDataSupport(VDATA_SELECT));
  EXPECT_EQ(m.vertexFloat(VDATA_SELECT), nullptr);
  m.setVDataSupport(VDATA_SELECT);
  ASSERT_TRUE(m.vertexFloat(VDATA_SELECT));
  EXPECT_EQ(m.vertexFloat(VDATA_SELECT)[3], 1.0f);
  // Data that no longer matches the vertices is not handed out.
  m.setNumVerts(5);
  EXPECT_FALSE(m.vDataSupport(VDATA_SELECT));
}

class MonitorMessageLog : public IRefTargMonitor {
 public:
  RefResult ProcessRefTargMonitorMsg(const Interval&, RefTargetHandle target, PartID& part,
                                     RefMessage message, bool) override {
    messages.push_back(message);
    parts.push_back(part);
    return REF_SUCCEED;
  }
  std::vector<RefMessage> messages;
  std::vector<PartID> parts;
};

TEST_F(Pipeline, MonitorForwardsMessagesOfItsTargetAndLetsGoWhenItDies) {
  MonitorMessageLog w;
  INode* n = ip->CreateObjectNode(nullptr, _T("watched"));
  {
    RefTargMonitorRefMaker mon(w, n);
    EXPECT_EQ(mon.GetRefTarg(), n);
    n->SetNodeTM(0, Matrix3::Translation({1, 2, 3}));
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], REFMSG_CHANGE);
    EXPECT_TRUE(w.parts[0] & PART_TM);
    n->DeleteMe();
    EXPECT_EQ(w.messages.back(), REFMSG_TARGET_DELETED);
    EXPECT_EQ(mon.GetRefTarg(), nullptr);
  }
}

TEST_F(Pipeline, GraphicsWindowRecordsThroughItsTransform) {
  GraphicsWindow gw;
  gw.setTransform(Matrix3::Translation({0, 0, 5}));
  gw.setColor(GetUIColor(90));
  const Point3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  gw.polyline(3, pts, true);
  gw.segment(pts);  // outside a segment bracket: ignored
  gw.startSegments();
  gw.segment(pts);
  gw.endSegments();
  ASSERT_EQ(gw.Recorded().size(), 2u);
  EXPECT_TRUE(gw.Recorded()[0].closed);
  EXPECT_TRUE(PointsNear(gw.Recorded()[0].points[2], {1, 1, 5}));
  EXPECT_EQ(gw.Recorded()[1].kind, GraphicsWindow::Primitive::kSegment);
  EXPECT_TRUE(PointsNear(gw.Recorded()[1].color, GetUIColor(90)));
}

// At 10 pixels per unit about pixel (100, 100), world (2, 0) is pixel (120, 100), (8, 0) is
// (180, 100) and (8, -6) is (180, 160). Only the primitive's own points and edges are hit: not
// a line from the viewport's corner to its first point, nor a closing edge to any other point.
TEST_F(Pipeline, HitRegionTakesThePrimitivesOwnPointsAndEdges) {
  const Point3 pts[3] = {{2, 0, 0}, {8, 0, 0}, {8, -6, 0}};
  enum Draw { kMarker, kSegment, kOpen, kClosed };
  const struct {
    Draw draw;
    IPoint2 at;
    bool hit;
  } cases[] = {
      {kMarker, {124, 100}, true},  {kMarker, {125, 100}, false},
      {kMarker, {60, 50}, false},   // on the way from the corner to the marker
      {kSegment, {150, 104}, true}, {kSegment, {150, 105}, false},
      {kSegment, {60, 50}, false},
      {kOpen, {180, 130}, true},    {kOpen, {150, 130}, false},  // where a closing edge would pass
      {kClosed, {150, 130}, true},  {kClosed, {180, 130}, true},
      {kClosed, {60, 50}, false},
  };
  GraphicsWindow gw;
  gw.setView(Matrix3(), 10.0f, IPoint2(100, 100));
  for (const auto& c : cases) {
    const HitRegion region{c.at, 4};
    gw.setHitRegion(&region);
    switch (c.draw) {
      case kMarker: gw.marker(pts[0]); break;
      case kSegment:
        gw.startSegments();
        gw.segment(pts);
        gw.endSegments();
        break;
      case kOpen: gw.polyline(3, pts, false); break;
      case kClosed: gw.polyline(3, pts, true); break;
    }
    EXPECT_EQ(gw.checkHitCode(), c.hit) << c.draw << " at " << c.at.x << "," << c.at.y;
    gw.setHitRegion(nullptr);
  }
  EXPECT_TRUE(gw.Recorded().empty()) << "hit testing draws nothing";
}

// Instances share one stack; a modifier added to one of them alone goes into a stack of its
// own resting on the shared one, which the others keep as it was.
TEST_F(Pipeline, AModifierOnOneInstanceGetsAStackOverTheSharedOne) {
  INode* a = MeshNode(FoldedQuad(), _T("a"));
  auto* sharedMod = new OffsetMod({1, 0, 0});
  ASSERT_TRUE(ip7->AddModifier(a, sharedMod));
  DerivedObject* shared = ip7->GetDerivedObject(a);
  INode* b = ip->CreateObjectNode(shared, _T("b"));
  auto* own = new OffsetMod({0, 2, 0});
  ASSERT_TRUE(ip7->AddModifier(b, own));
  DerivedObject* top = ip7->GetDerivedObject(b);
  ASSERT_NE(top, shared);
  EXPECT_EQ(top->GetObjRef(), shared);
  EXPECT_EQ(top->NumModifiers(), 1);
  EXPECT_EQ(ip7->GetDerivedObject(a), shared);
  EXPECT_EQ(shared->NumModifiers(), 1);
  // Evaluated in turn, each node gets its own result, the shared stack's first.
  auto first = [](INode* n) { return dynamic_cast<TriObject*>(n->EvalWorldState(0).obj)->GetMesh().getVert(0); };
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(PointsNear(first(a), {1, 0, 0})) << round;
    EXPECT_TRUE(PointsNear(first(b), {1, 2, 0})) << round;
  }
  EXPECT_EQ(own->seenFirstVertex, Point3(1, 0, 0));
  DerivedObject* where = nullptr;
  int index = -1;
  EXPECT_TRUE(ip7->FindModifier(b, sharedMod, &where, &index));
  EXPECT_EQ(where, shared);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(ip7->FindModifier(a, own));
  EXPECT_EQ(ip7->FindNodeFromModifier(own), b);
  // A change below reaches the node above.
  const int calls = own->calls;
  sharedMod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  first(b);
  EXPECT_EQ(own->calls, calls + 1);
}

// Instances a at x = 10 and b at x = 20 share a stack that lifts by 3 in world space; b has
// a world-space stack of its own over it that moves by 5 along y. Each node's points come
// out in world space once: b's stack takes the shared result as it is. A modifier added to
// a then goes into a stack of a's own, since b's stack rests on the shared one.
TEST_F(Pipeline, StacksOverASharedWorldSpaceStackAndModifiersAddedBelowThem) {
  INode* a = MeshNode(FoldedQuad(), _T("a"));
  a->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
  ASSERT_TRUE(ip7->AddModifier(a, new OffsetWSM({0, 0, 3})));
  DerivedObject* shared = ip7->GetDerivedObject(a);
  INode* b = ip->CreateObjectNode(shared, _T("b"));
  b->SetNodeTM(0, Matrix3::Translation({20, 0, 0}));
  auto* own = new OffsetWSM({0, 5, 0});
  ASSERT_TRUE(ip7->AddModifier(b, own));
  ASSERT_NE(ip7->GetDerivedObject(b), shared);
  auto first = [](INode* n) {
    const ObjectState os = n->EvalWorldState(0);
    EXPECT_TRUE(os.worldSpace) << n->GetName();
    return dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0);
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(PointsNear(first(a), {10, 0, 3})) << round;
    EXPECT_TRUE(PointsNear(first(b), {20, 5, 3})) << round;
  }
  EXPECT_TRUE(PointsNear(own->seen, {20, 0, 3}));

  ASSERT_TRUE(ip7->AddModifier(a, new OffsetMod({1, 0, 0})));
  EXPECT_NE(ip7->GetDerivedObject(a), shared);
  EXPECT_EQ(shared->NumModifiers(), 1);
  EXPECT_TRUE(PointsNear(first(a), {11, 0, 3}));
  EXPECT_TRUE(PointsNear(first(b), {20, 5, 3})) << "the other node is unchanged";
}

TEST_F(Pipeline, StacksAreCopiedWithTheirNodes) {
  INode* n = MeshNode(FoldedQuad(), _T("stacked"));
  ip7->AddModifier(n, new OffsetMod({0, 0, 1}));
  std::vector<INode*> copies = ip7->CloneNodes({n});
  ASSERT_EQ(copies.size(), 1u);
  DerivedObject* d = ip7->GetDerivedObject(copies[0]);
  ASSERT_TRUE(d);
  EXPECT_NE(d, ip7->GetDerivedObject(n));
  EXPECT_EQ(d->NumModifiers(), 1);
  EXPECT_NE(d->GetModifier(0), ip7->GetDerivedObject(n)->GetModifier(0));
  EXPECT_EQ(ip7->FindNodeFromModifier(d->GetModifier(0)), copies[0]);
}

}  // namespace

namespace {

// Names a modifier for the stack tables; does nothing to the object.
class NamedMod : public Modifier {
 public:
  explicit NamedMod(char name) : name(name) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x12); }
  ChannelMask ChannelsUsed() override { return 0; }
  ChannelMask ChannelsChanged() override { return 0; }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* c = new NamedMod(name);
    BaseClone(this, c, remap);
    return c;
  }
  // The host's base data (the switch) in a chunk of its own, then the name.
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(0x7E01);
    Modifier::Save(isave);
    isave->EndChunk();
    isave->BeginChunk(0x7E02);
    isave->WriteValue(name);
    isave->EndChunk();
    return IO_OK;
  }
  IOResult Load(ILoad* iload) override {
    return iload->ReadChunks([&](unsigned short id) {
      if (id == 0x7E01) return Modifier::Load(iload);
      return id == 0x7E02 ? iload->ReadValue(name) : IO_OK;
    });
  }
  char name;
};

class NamedModDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new NamedMod('?'); }
  const TCHAR* ClassName() override { return _T("NamedMod"); }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x12); }
  const TCHAR* Category() override { return _T(""); }
};

// The stack's modifiers top first, by name ('-' for an empty place).
std::string Order(DerivedObject* d) {
  std::string s;
  for (int i = 0; i < d->NumModifiers(); ++i) {
    auto* m = dynamic_cast<NamedMod*>(d->GetModifier(i));
    s += m ? m->name : '-';
  }
  return s;
}

struct Data : LocalModData {
  explicit Data(int v) : v(v) {}
  LocalModData* Clone() override { return new Data(v); }
  int v;
};

// A stack of three, a, b, c from the top, each with its own context data.
DerivedObject* StackOfThree() {
  auto* d = new DerivedObject(new MeshObject(FoldedQuad()));
  for (char name : {'c', 'b', 'a'}) {
    auto* mc = new ModContext();
    mc->localData = new Data(name);
    d->AddModifier(new NamedMod(name), mc, 0);
  }
  return d;
}

// Modifiers and contexts by index at every bound; adding before each index (clamped into
// the stack) and deleting at each (refused outside it).
TEST_F(Pipeline, StackIndicesHoldTheirBounds) {
  DerivedObject* d = StackOfThree();
  ASSERT_EQ(Order(d), "abc");
  const struct {
    int index;
    char name;  // 0: none
  } reads[] = {{-2, 0}, {-1, 0}, {0, 'a'}, {1, 'b'}, {2, 'c'}, {3, 0}, {4, 0}};
  for (const auto& r : reads) {
    auto* m = dynamic_cast<NamedMod*>(d->GetModifier(r.index));
    EXPECT_EQ(m ? m->name : 0, r.name) << r.index;
    ModContext* mc = d->GetModContext(r.index);
    EXPECT_EQ(mc ? static_cast<Data*>(mc->localData)->v : 0, r.name) << r.index;
    if (r.index >= 0) {
      EXPECT_EQ(d->GetReference(1 + r.index), static_cast<ReferenceTarget*>(m)) << r.index;
    }
  }
  d->DeleteThis();

  const struct {
    int before;
    const char* order;
  } adds[] = {{-2, "xabc"}, {-1, "xabc"}, {0, "xabc"}, {1, "axbc"}, {2, "abxc"}, {3, "abcx"}, {4, "abcx"}, {9, "abcx"}};
  for (const auto& a : adds) {
    d = StackOfThree();
    d->AddModifier(new NamedMod('x'), nullptr, a.before);
    EXPECT_EQ(Order(d), a.order) << a.before;
    const int at = d->FindModifier(d->GetModifier(int(std::string(a.order).find('x'))));
    ASSERT_GE(at, 0);
    ASSERT_NE(d->GetModContext(at), nullptr) << a.before;
    EXPECT_EQ(d->GetModContext(at)->localData, nullptr) << "a new context";
    d->DeleteThis();
  }

  const struct {
    int index;
    const char* order;
  } deletes[] = {{-2, "abc"}, {-1, "abc"}, {0, "bc"}, {1, "ac"}, {2, "ab"}, {3, "abc"}, {4, "abc"}};
  for (const auto& del : deletes) {
    d = StackOfThree();
    d->DeleteModifier(del.index);
    EXPECT_EQ(Order(d), del.order) << del.index;
    // The contexts go with their modifiers.
    for (int i = 0; i < d->NumModifiers(); ++i)
      EXPECT_EQ(static_cast<Data*>(d->GetModContext(i)->localData)->v, del.order[i]) << del.index;
    d->DeleteThis();
  }

  // No modifier is no change: the context offered goes.
  d = StackOfThree();
  d->AddModifier(nullptr, new ModContext(), 1);
  EXPECT_EQ(Order(d), "abc");
  d->DeleteThis();
}

// Stack steps undone and redone after the stack changed outside them: a modifier goes back
// no further than the stack's last place, and a step finds a modifier already where it
// would put it (or already gone) and leaves it so.
TEST_F(Pipeline, StackStepsMeetAStackThatChangedSinceThem) {
  DerivedObject* d = StackOfThree();
  Modifier* c = d->GetModifier(2);
  theHold.Begin();
  d->DeleteModifier(2);
  theHold.Accept(_T("delete"));
  d->DeleteModifier(0);
  d->DeleteModifier(0);
  ASSERT_EQ(d->NumModifiers(), 0);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Order(d), "c");
  ASSERT_NE(d->GetModContext(0), nullptr);
  EXPECT_EQ(static_cast<Data*>(d->GetModContext(0)->localData)->v, 'c') << "back with its context";
  EXPECT_EQ(d->GetModifier(0), c);

  auto* x = new NamedMod('x');
  TestTarget keep(1);
  keep.ReplaceReference(0, x);
  theHold.Begin();
  d->AddModifier(x);
  theHold.Accept(_T("add"));
  d->DeleteModifier(d->FindModifier(x));  // gone before the undo
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Order(d), "c");
  d->AddModifier(x, nullptr, 1);  // back before the redo
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Order(d), "cx");
  theHold.ClearUndoStack();
  d->DeleteThis();
}

// A copied stack: a copy of the base object, copies of the modifiers in the same order,
// each with a copy of its context's data and its own switch.
TEST_F(Pipeline, StacksCloneEveryModifierInOrderWithItsContext) {
  DerivedObject* d = StackOfThree();
  d->GetModifier(1)->DisableMod();
  RemapDir remap;
  auto* copy = dynamic_cast<DerivedObject*>(remap.CloneRef(d));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Order(copy), "abc");
  ASSERT_NE(copy->GetObjRef(), nullptr);
  EXPECT_NE(copy->GetObjRef(), d->GetObjRef());
  EXPECT_TRUE(dynamic_cast<MeshObject*>(copy->GetObjRef()));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(copy->GetModifier(i), d->GetModifier(i));
    EXPECT_EQ(copy->GetModifier(i)->IsEnabled(), d->GetModifier(i)->IsEnabled());
    ASSERT_NE(copy->GetModContext(i), nullptr);
    auto* data = dynamic_cast<Data*>(copy->GetModContext(i)->localData);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, d->GetModContext(i)->localData);
    EXPECT_EQ(data->v, "abc"[i]);
  }
  copy->DeleteThis();
  d->DeleteThis();
}

// A stack through a file: its base object, its modifiers in order, each with its switch,
// and a context for each.
TEST_F(Pipeline, StacksSaveAndLoadTheirModifiersInOrderWithTheirSwitches) {
  NamedModDesc desc;
  GetClassRegistry().Add(&desc);
  DerivedObject* d = StackOfThree();
  d->GetModifier(1)->DisableMod();
  TestTarget keep(1);
  keep.ReplaceReference(0, d);
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({d}, bytes));
  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error)) << std::string(error.begin(), error.end());
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = dynamic_cast<DerivedObject*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Order(loaded), "abc");
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(loaded->GetModifier(i), nullptr) << i;
    EXPECT_EQ(loaded->GetModifier(i)->IsEnabled(), i != 1) << i;
    EXPECT_NE(loaded->GetModContext(i), nullptr) << i;
  }
  auto* base = dynamic_cast<MeshObject*>(loaded->GetObjRef());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetMesh().getVert(2), Point3(1, 1, 0.5f));
  DropLoadedRoots(roots);
  GetClassRegistry().Remove(&desc);
}

// A world-space modifier switched off stays out while another world-space one runs.
TEST_F(Pipeline, ASwitchedOffWorldSpaceModifierStaysOutBesideOneThatRuns) {
  INode* n = MeshNode(FoldedQuad());
  n->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
  auto* on = new OffsetWSM({0, 0, 3});
  auto* off = new OffsetWSM({0, 7, 0});
  ip7->AddModifier(n, on);
  ip7->AddModifier(n, off);
  off->DisableMod();
  const ObjectState os = n->EvalWorldState(0);
  ASSERT_NE(dynamic_cast<TriObject*>(os.obj), nullptr);
  EXPECT_TRUE(os.worldSpace);
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {10, 0, 3}));
}

// The saved switch is the modifier's on/off alone, whatever other flags it has; a file's
// other flags are not taken.
TEST_F(Pipeline, OnlyTheModifiersSwitchIsSavedAndRead) {
  const struct {
    DWORD had, file;  // the modifier's flags; the flags a file gives
    DWORD saved, read;  // what is saved of had; what the modifier has after reading file
  } cases[] = {
      {0, 0, 0, 0},
      {A_MOD_BEING_EDITED, A_MOD_DISABLED | A_MOD_BEING_EDITED, 0, A_MOD_DISABLED | A_MOD_BEING_EDITED},
      {A_MOD_DISABLED | A_MOD_BEING_EDITED, 0, A_MOD_DISABLED, A_MOD_BEING_EDITED},
      {0, 0xFFFFFFFF, 0, A_MOD_DISABLED},
      {A_MOD_DISABLED, A_MOD_BEING_EDITED, A_MOD_DISABLED, 0},
  };
  for (const auto& c : cases) {
    NamedMod mod('m');
    mod.SetAFlag(c.had);
    MemSave save;
    ASSERT_EQ(mod.Modifier::Save(&save), IO_OK);
    MemLoad saved(save.Bytes());
    DWORD written = ~0u;
    ASSERT_EQ(saved.OpenChunk(), IO_OK);
    ASSERT_EQ(saved.ReadValue(written), IO_OK);
    EXPECT_EQ(written, c.saved) << c.had;

    MemSave file;
    file.BeginChunk(0x0600);
    file.WriteValue(c.file);
    file.EndChunk();
    NamedMod read('r');
    read.SetAFlag(c.had);
    MemLoad load(file.Bytes());
    ASSERT_EQ(read.Modifier::Load(&load), IO_OK);
    EXPECT_EQ(read.TestAFlag(A_MOD_DISABLED), (c.read & A_MOD_DISABLED) != 0) << c.had << " " << c.file;
    EXPECT_EQ(read.TestAFlag(A_MOD_BEING_EDITED), (c.read & A_MOD_BEING_EDITED) != 0) << c.had << " " << c.file;
    EXPECT_FALSE(read.TestAFlag(0x1)) << c.file;
  }
}

}  // namespace

namespace {

// A modifier that references a target (a loop when the target is its own stack), works on
// the input type it is given and may hand back no object.
class InputMod : public NamedMod {
 public:
  explicit InputMod(Class_ID input = defObjectClassID) : NamedMod('i'), input_(input) {}
  Class_ID InputType() override { return input_; }
  ChannelMask ChannelsChanged() override { return changes; }
  Interval LocalValidity(TimeValue) override { return valid; }
  void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
    ++calls;
    if (dropObject) os->obj = nullptr;
  }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return ref_; }
  int calls = 0;
  bool dropObject = false;
  ChannelMask changes = 0;
  Interval valid = FOREVER;

 protected:
  void SetReference(int, RefTargetHandle target) override { ref_ = target; }

 private:
  Class_ID input_;
  ReferenceTarget* ref_ = nullptr;
};

// An object the pipeline cannot copy: the stack hands it on itself.
class UncopiedObject : public Object {
 public:
  ~UncopiedObject() override {
    // Deleted while still referenced: what would follow uses freed memory, so stop here.
    if (mustLive) {
      std::fprintf(stderr, "an object still referenced was deleted\n");
      std::abort();
    }
  }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x13); }
  Object* CopyForPipeline() override { return nullptr; }
  bool mustLive = false;
};

// A modifier that depends on the stack it is offered to is refused: the stack stays as it
// was, no empty place, and an undo step made meanwhile does not take the modifier over.
TEST_F(Pipeline, AModifierThatWouldLoopIsRefusedAndLeftToItsOwner) {
  DerivedObject* d = StackOfThree();
  auto* looping = new InputMod();
  ASSERT_EQ(looping->ReplaceReference(0, d), REF_SUCCEED);
  auto alive = looping->WeakSelf();
  theHold.Begin();
  d->AddModifier(looping, nullptr, 1);
  theHold.Accept(_T("add"));
  EXPECT_EQ(Order(d), "abc");
  EXPECT_EQ(d->FindModifier(looping), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<Data*>(d->GetModContext(i)->localData)->v, "abc"[i]);
  theHold.ClearUndoStack();
  EXPECT_TRUE(*alive) << "the refused modifier is still its owner's";
  looping->DeleteMe();  // the stack goes with it: nothing else references it
}

// The stack's slots take an object below and modifiers above, nothing else.
TEST_F(Pipeline, StackSlotsRefuseOtherClassesAndKeepTheirTargets) {
  DerivedObject* d = StackOfThree();
  TestTarget keep(3);
  auto* other = new TestTarget();
  auto* mesh = new MeshObject(FoldedQuad());
  auto* mod = new NamedMod('n');
  keep.ReplaceReference(0, other);
  keep.ReplaceReference(1, mesh);
  keep.ReplaceReference(2, mod);
  const struct {
    const char* what;
    int ref;
    ReferenceTarget* offered;
    bool taken;
  } cases[] = {
      {"base <- no object", 0, other, false},
      {"base <- a modifier", 0, mod, false},
      {"modifier <- no modifier", 1, other, false},
      {"bottom modifier <- an object", 3, mesh, false},
      {"base <- mesh", 0, mesh, true},
      {"bottom modifier <- modifier", 3, mod, true},
  };
  for (const auto& c : cases) {
    ReferenceTarget* before = d->GetReference(c.ref);
    EXPECT_EQ(d->ReplaceReference(c.ref, c.offered), c.taken ? REF_SUCCEED : REF_FAIL) << c.what;
    EXPECT_EQ(d->GetReference(c.ref), c.taken ? c.offered : before) << c.what;
  }
  EXPECT_EQ(d->NumModifiers(), 3);
  d->DeleteThis();
}

// A stack whose result is its base object itself (one the pipeline cannot copy) lets go of
// that object whole when it gets another base: the object lives on with its other owners.
TEST_F(Pipeline, ABaseObjectHandedOnAsTheResultOutlivesTheStack) {
  auto* uncopied = new UncopiedObject();
  TestTarget keep(1);
  keep.ReplaceReference(0, uncopied);
  auto alive = uncopied->WeakSelf();
  uncopied->mustLive = true;
  auto* d = new DerivedObject(uncopied);
  d->AddModifier(new NamedMod('a'));
  EXPECT_EQ(d->Eval(0, nullptr).obj, uncopied);
  d->ReplaceReference(0, new MeshObject(FoldedQuad()));
  ASSERT_TRUE(*alive);
  EXPECT_EQ(keep.GetReference(0), uncopied);
  EXPECT_NE(d->Eval(0, nullptr).obj, uncopied);
  d->DeleteThis();
  EXPECT_TRUE(*alive);
  uncopied->mustLive = false;
}

// What a modifier can take, what it hands back and how long it holds: a modifier of an
// input type the object cannot become is passed over; one that hands back no object leaves
// the object it was given; the narrowest channel (the display, the last) narrows the result;
// a result that holds outside the time asked is kept for that time alone.
TEST_F(Pipeline, ModifiersRunOnlyOnWhatTheyTakeAndNarrowEveryChannel) {
  INode* n = MeshNode(FoldedQuad());
  auto* patch = new InputMod(patchObjectClassID);
  auto* tri = new InputMod(triObjectClassID);
  auto* dropping = new InputMod();
  dropping->dropObject = true;
  ASSERT_TRUE(ip7->AddModifier(n, patch));
  ASSERT_TRUE(ip7->AddModifier(n, tri));
  ASSERT_TRUE(ip7->AddModifier(n, dropping));
  ObjectState os = n->EvalWorldState(0);
  EXPECT_EQ(patch->calls, 0);
  EXPECT_EQ(tri->calls, 1);
  EXPECT_EQ(dropping->calls, 1);
  ASSERT_NE(os.obj, nullptr);
  EXPECT_TRUE(PointsNear(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(2), {1, 1, 0.5f}));

  tri->changes = CHANNEL_MASK_DISPLAY;
  tri->valid = Interval(0, 40);
  tri->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  os = n->EvalWorldState(0);
  EXPECT_EQ(os.obj->ChannelValidity(0, OBJ_CHAN_DISPLAY), Interval(0, 40));
  EXPECT_EQ(os.obj->ChannelValidity(0, OBJ_CHAN_GEOMETRY), FOREVER);

  // A stack over it for an instance copies every channel's validity.
  INode* instance = ip->CreateObjectNode(ip7->GetDerivedObject(n), _T("instance"));
  ASSERT_TRUE(ip7->AddModifier(instance, new NamedMod('o')));
  ASSERT_NE(ip7->GetDerivedObject(instance), ip7->GetDerivedObject(n));
  os = instance->EvalWorldState(0);
  ASSERT_NE(os.obj, nullptr);
  EXPECT_EQ(os.obj->ChannelValidity(0, OBJ_CHAN_DISPLAY), Interval(0, 40));

  tri->valid = Interval(100, 200);
  tri->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  const int calls = tri->calls;
  n->EvalWorldState(0);
  n->EvalWorldState(0);
  EXPECT_EQ(tri->calls, calls + 1) << "kept at the time asked";
  n->EvalWorldState(1);
  EXPECT_EQ(tri->calls, calls + 2) << "and for no other";
}

// What the interface refuses: no modifier, a node without an object, a modifier the node
// does not carry; a stack asked for without creating one is not made.
TEST_F(Pipeline, TheInterfaceRefusesWhatItCannotDoAndMakesNoStackForIt) {
  INode* n = MeshNode(FoldedQuad());
  ReferenceTarget* object = n->GetObjectRef();
  EXPECT_EQ(ip7->GetDerivedObject(n, false), nullptr);
  EXPECT_EQ(n->GetObjectRef(), object);
  EXPECT_FALSE(ip7->AddModifier(n, nullptr));
  EXPECT_EQ(n->GetObjectRef(), object) << "no stack for no modifier";

  INode* empty = ip->CreateObjectNode(nullptr, _T("empty"));
  auto* mod = new NamedMod('m');
  TestTarget keep(1);
  keep.ReplaceReference(0, mod);
  EXPECT_FALSE(ip7->AddModifier(empty, mod));
  EXPECT_EQ(empty->GetObjectRef(), nullptr);

  struct Told {
    static void Count(void* param, NotifyInfo*) { ++*static_cast<int*>(param); }
  };
  int told = 0;
  RegisterNotification(Told::Count, &told, NOTIFY_PRE_MODIFIER_DELETED);
  EXPECT_FALSE(ip7->DeleteModifier(n, mod));
  EXPECT_EQ(told, 0);
  ASSERT_TRUE(ip7->AddModifier(n, mod));
  EXPECT_TRUE(ip7->DeleteModifier(n, mod));
  EXPECT_EQ(told, 1);
  UnRegisterNotification(Told::Count, &told, NOTIFY_PRE_MODIFIER_DELETED);
}

}  // namespace
