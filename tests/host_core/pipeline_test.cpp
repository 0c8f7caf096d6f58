#include <gtest/gtest.h>

#include "isave.h"
#include "test_objects.h"

namespace {

bool Near(const Point3& a, const Point3& b, float tol = 1e-4f) { return (a - b).Length() < tol; }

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
  EXPECT_TRUE(Near(tri->GetMesh().getVert(0), {1, 2, 0}));
  EXPECT_TRUE(Near(base->GetMesh().getVert(0), {0, 0, 0}));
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
  EXPECT_TRUE(Near(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {1, 0, 0}));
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
  EXPECT_TRUE(Near(dynamic_cast<TriObject*>(n->EvalWorldState(0).obj)->GetMesh().getVert(0), {1, 0, 1}));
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
  EXPECT_TRUE(Near(wsm->seen, {11, 0, 0}));
  EXPECT_TRUE(Near(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {11, 0, 3}));
  EXPECT_TRUE(n->GetObjTMAfterWSM(0).IsIdentity());
  // Moving the node re-evaluates the world-space result.
  n->SetNodeTM(0, Matrix3::Translation({20, 0, 0}));
  os = n->EvalWorldState(0);
  EXPECT_TRUE(Near(dynamic_cast<TriObject*>(os.obj)->GetMesh().getVert(0), {21, 0, 3}));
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
    EXPECT_TRUE(Near(tri->GetMesh().getVert(0), c.first)) << c.modOn << c.wsmOn;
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
  EXPECT_TRUE(Near(s->Normal(kept), {1, 0, 0}));
  EXPECT_TRUE(s->GetNormalExplicit(kept));
  EXPECT_LT(s->Face(1).GetNormalID(2), s->GetNumNormals());
  m.buildNormals();
  EXPECT_TRUE(Near(m.getCornerNormal(0, 0), {1, 0, 0}));
  EXPECT_FALSE(Near(m.getCornerNormal(0, 1), {1, 0, 0}));

  // Copies are deep; clearing drops the override.
  Mesh copy = m;
  ASSERT_TRUE(copy.GetSpecifiedNormals());
  EXPECT_NE(copy.GetSpecifiedNormals(), s);
  copy.ClearSpecifiedNormals();
  copy.buildNormals();
  EXPECT_FALSE(Near(copy.getCornerNormal(0, 0), {1, 0, 0}));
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
  EXPECT_TRUE(Near(m.getCornerNormal(0, 0), {0, 0, 1}));
  EXPECT_TRUE(Near(m.getCornerNormal(0, 1), {0, 1, 0})) << "the last id in the set is taken";
  EXPECT_TRUE(Near(m.getCornerNormal(0, 2), {0, 0, 1}));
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

  MNMesh back;
  back.SetFromTri(tri);
  EXPECT_EQ(back.numf(), 3);
  EXPECT_EQ(back.selLevel, MNM_SL_FACE);
  EXPECT_TRUE(back.F(2)->GetFlag(MN_SEL));
  EXPECT_EQ(back.M(3)->numf(), 3);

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

class Watcher : public IRefTargMonitor {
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
  Watcher w;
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
  EXPECT_TRUE(Near(gw.Recorded()[0].points[2], {1, 1, 5}));
  EXPECT_EQ(gw.Recorded()[1].kind, GraphicsWindow::Primitive::kSegment);
  EXPECT_TRUE(Near(gw.Recorded()[1].color, GetUIColor(90)));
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
    EXPECT_TRUE(Near(first(a), {1, 0, 0})) << round;
    EXPECT_TRUE(Near(first(b), {1, 2, 0})) << round;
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
    EXPECT_TRUE(Near(first(a), {10, 0, 3})) << round;
    EXPECT_TRUE(Near(first(b), {20, 5, 3})) << round;
  }
  EXPECT_TRUE(Near(own->seen, {20, 0, 3}));

  ASSERT_TRUE(ip7->AddModifier(a, new OffsetMod({1, 0, 0})));
  EXPECT_NE(ip7->GetDerivedObject(a), shared);
  EXPECT_EQ(shared->NumModifiers(), 1);
  EXPECT_TRUE(Near(first(a), {11, 0, 3}));
  EXPECT_TRUE(Near(first(b), {20, 5, 3})) << "the other node is unchanged";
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
