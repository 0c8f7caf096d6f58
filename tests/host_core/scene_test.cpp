#include <gtest/gtest.h>

#include <sstream>

#include "geomobject.h"
#include "hostmaps.h"
#include "modifier.h"
#include "mtl.h"
#include "notify.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

struct Scene : testing::Test {
  Interface* ip = GetCOREInterface();
  void TearDown() override { ip->ResetScene(); }
};

bool Near(const Point3& a, const Point3& b) { return (a - b).Length() < 1e-4f; }

TEST_F(Scene, NodesFormATreeUnderTheRoot) {
  INode* root = ip->GetRootNode();
  ASSERT_TRUE(root && root->IsRootNode());
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  INode* b = ip->CreateObjectNode(nullptr, _T("B"), a);
  EXPECT_EQ(a->GetParentNode(), root);
  EXPECT_EQ(b->GetParentNode(), a);
  EXPECT_EQ(a->GetChildNode(0), b);
  EXPECT_EQ(ip->GetINodeByName(_T("B")), b);
  EXPECT_EQ(ip->GetINodeByName(_T("missing")), nullptr);

  root->AttachChild(b);  // moves b up, keeping its place in the world
  EXPECT_EQ(b->GetParentNode(), root);
  EXPECT_EQ(a->NumberOfChildren(), 0);
  b->AttachChild(b);
  b->AttachChild(root);
  EXPECT_EQ(b->NumberOfChildren(), 0) << "a node cannot adopt itself or an ancestor";
}

TEST_F(Scene, ChildTransformsFollowTheParent) {
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  INode* b = ip->CreateObjectNode(nullptr, _T("B"), a);
  b->SetNodeTM(0, Matrix3::Translation({1, 0, 0}));
  a->SetNodeTM(0, Matrix3::RotateZ(1.5707964f) * Matrix3::Translation({0, 0, 5}));
  // b keeps its offset from a: rotated a quarter turn about z, then lifted.
  EXPECT_TRUE(Near(b->GetNodeTM(0).GetTrans(), {0, 1, 5}));
  b->SetObjOffset(Matrix3::Translation({0, 0, 1}));
  EXPECT_TRUE(Near(b->GetObjectTM(0).GetTrans(), {0, 1, 6}));

  Matrix3 m = Matrix3::RotateX(0.3f) * Matrix3::Scale({2, 3, 4}) * Matrix3::Translation({1, 2, 3});
  Point3 p(0.5f, -1, 2);
  EXPECT_TRUE(Near(Inverse(m).PointTransform(m.PointTransform(p)), p));
}

// A transform holds for as long as nothing above it moves by keys: a still node's holds
// forever; one that moves, or hangs below one that does, holds at the time asked only, and
// a still node beside them is not narrowed by them.
TEST_F(Scene, TransformsOfMovingNodesHoldAtTheirTimeOnly) {
  INode* still = ip->CreateObjectNode(nullptr, _T("still"));
  INode* moving = ip->CreateObjectNode(nullptr, _T("moving"));
  INode* below = ip->CreateObjectNode(nullptr, _T("below"), moving);
  still->SetNodeTM(0, Matrix3::Translation({3, 0, 0}));
  below->SetNodeTM(0, Matrix3::Translation({0, 1, 0}));
  NodeMotion motion;
  motion.position.Set(0, Point3(0, 0, 0));
  motion.position.Set(1600, Point3(10, 0, 0));
  moving->SetMotion(motion);
  struct Case {
    INode* node;
    Point3 at800;
    bool narrowed;
  } cases[] = {
      {still, {3, 0, 0}, false},
      {moving, {5, 0, 0}, true},
      {below, {5, 1, 0}, true},
  };
  for (int round = 0; round < 2; ++round)  // the second with the still transforms known
    for (const Case& c : cases) {
      SCOPED_TRACE(c.node->GetName());
      Interval node = FOREVER, object = FOREVER;
      EXPECT_TRUE(Near(c.node->GetNodeTM(800, &node).GetTrans(), c.at800));
      c.node->GetObjectTM(800, &object);
      EXPECT_EQ(node, c.narrowed ? Interval(800, 800) : FOREVER);
      EXPECT_EQ(object, node);
    }
}

TEST_F(Scene, DeletedNodeComesBackWithUndo) {
  int deleted = 0;
  INode* group = ip->CreateObjectNode(nullptr, _T("G"));
  INode* member = ip->CreateObjectNode(new TestTarget(0, &deleted), _T("M"), group);
  theHold.Begin();
  ip->DeleteNode(group);
  theHold.Accept(_T("Delete"));
  EXPECT_EQ(ip->GetINodeByName(_T("G")), nullptr);
  EXPECT_EQ(member->GetParentNode(), ip->GetRootNode()) << "children move up";

  theHold.Begin();
  ip->DeleteNode(member);
  theHold.Accept(_T("Delete"));
  EXPECT_EQ(deleted, 0) << "the undo step keeps the node and its object";

  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ip->GetINodeByName(_T("G")), group);
  EXPECT_EQ(ip->GetINodeByName(_T("M")), member);
  EXPECT_EQ(member->GetParentNode(), group);

  ASSERT_TRUE(theHold.Redo());
  ASSERT_TRUE(theHold.Redo());
  theHold.ClearUndoStack();
  EXPECT_EQ(deleted, 1) << "gone for good once no step holds it";
}

TEST_F(Scene, GroupFlagsAndRenames) {
  INode* head = ip->CreateObjectNode(nullptr, _T("Head"));
  INode* member = ip->CreateObjectNode(nullptr, _T("Member"), head);
  head->SetGroupHead(true);
  member->SetGroupMember(true);
  EXPECT_FALSE(member->IsOpenGroupMember());
  head->SetGroupHeadOpen(true);
  EXPECT_TRUE(head->IsOpenGroupHead());
  EXPECT_TRUE(member->IsOpenGroupMember());

  auto* watcher = new TestTarget(1);
  watcher->ReplaceReference(0, member);
  member->SetName(_T("Renamed"));
  ASSERT_FALSE(watcher->messages.empty());
  EXPECT_EQ(watcher->messages.back().message, REFMSG_NODE_NAMECHANGE);
  delete watcher;
}

// The object ID travels through files and copies; nodes without one write what they always
// wrote.
TEST_F(Scene, ObjectIDsAreSavedOnlyWhenSetAndKeptByCopies) {
  INode* plain = ip->CreateObjectNode(nullptr, _T("Plain"));
  std::string before;
  ASSERT_TRUE(SaveReferenceGraph({plain}, before));
  plain->SetGBufID(0);
  std::string same;
  ASSERT_TRUE(SaveReferenceGraph({plain}, same));
  EXPECT_EQ(same, before);

  INode* tagged = ip->CreateObjectNode(nullptr, _T("Tagged"));
  EXPECT_EQ(tagged->GetGBufID(), 0);
  tagged->SetGBufID(70000);
  EXPECT_EQ(tagged->GetGBufID(), 65535);
  tagged->SetGBufID(-3);
  EXPECT_EQ(tagged->GetGBufID(), 0);
  tagged->SetGBufID(12);
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({tagged}, bytes));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(static_cast<INode*>(roots[0])->GetGBufID(), 12);
  DropLoadedRoots(roots);
  auto* copy = static_cast<INode*>(CloneRefHierarchy(tagged));
  EXPECT_EQ(copy->GetGBufID(), 12);
  copy->DeleteThis();
}

TEST_F(Scene, MaterialsAndTheirSubMaterials) {
  auto* multi = new MultiMtl(3);
  auto* red = new StdMtl();
  red->diffuse = Color(1, 0, 0);
  multi->SetSubMtl(0, red);
  multi->SetSubMtl(2, red);
  EXPECT_TRUE(multi->IsMultiMtl());
  EXPECT_FALSE(red->IsMultiMtl());
  EXPECT_EQ(multi->GetSubMtl(2), red);
  EXPECT_EQ(multi->GetSubMtl(3), nullptr);
  EXPECT_EQ(multi->GetDiffuse(), Color(1, 0, 0));

  INode* n = ip->CreateObjectNode(nullptr, _T("N"));
  n->SetMtl(multi);
  EXPECT_EQ(n->GetMtl(), multi);

  MtlList list;
  EXPECT_EQ(list.AddMtl(multi), 0);
  EXPECT_EQ(list.AddMtl(red), 1);
  EXPECT_EQ(list.AddMtl(red), 1);
  EXPECT_EQ(list.AddMtl(nullptr), -1);
  EXPECT_EQ(list.Count(), 2);

  multi->SetNumSubMtls(1);
  EXPECT_EQ(multi->NumSubMtls(), 1);
  EXPECT_EQ(red->NumDependents(), 1);

  auto* copy = static_cast<MultiMtl*>(CloneRefHierarchy(multi));
  EXPECT_NE(copy->GetSubMtl(0), red);
  EXPECT_EQ(copy->GetSubMtl(0)->GetDiffuse(), Color(1, 0, 0));
  delete copy;
}

// Every field of a standard material, for comparing a copy with its original.
std::string StdMtlFields(StdMtl* m) {
  std::ostringstream s;
  auto colour = [&](const Color& c) { s << c.r << ' ' << c.g << ' ' << c.b << " | "; };
  s << std::string(m->GetName().begin(), m->GetName().end()) << " | gbuf " << m->GetGBufID() << " | ";
  colour(m->ambient);
  colour(m->diffuse);
  colour(m->specular);
  s << "locks " << m->lockAmbientDiffuse << m->lockAmbientDiffuseMap << " | " << m->glossiness << ' '
    << m->specularLevel << ' ' << m->selfIllumination << ' ' << m->opacity << " | two-sided " << m->twoSided
    << " | maps on " << m->SubTexmapOn(0) << m->SubTexmapOn(1) << " | reflection " << m->reflectionAmount
    << " | samples " << m->superSample << " | ";
  for (int i = 0; i < 2; ++i) {
    auto* c = dynamic_cast<Checker*>(m->GetSubTexmap(i));
    s << "map " << i << ": ";
    if (c) {
      colour(c->GetColor(0));
      colour(c->GetColor(1));
    } else {
      s << "none | ";
    }
  }
  return s.str();
}

// A standard material with no field at its default, each way its two ambient locks can be
// set: a clone and a saved and loaded copy hold every field (the maps as copies of their own),
// and each answers the ambient colour its lock says.
TEST_F(Scene, StandardMaterialsCloneSaveAndLoadEveryField) {
  for (auto [colourLock, mapLock] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(testing::Message() << "locks " << colourLock << mapLock);
    auto* m = new StdMtl();
    m->SetName(_T("Tried"));
    m->SetGBufID(7);
    m->ambient = Color(0.1f, 0.2f, 0.3f);
    m->diffuse = Color(0.4f, 0.5f, 0.6f);
    m->specular = Color(0.7f, 0.8f, 0.05f);
    m->lockAmbientDiffuse = colourLock;
    m->lockAmbientDiffuseMap = mapLock;
    m->glossiness = 0.35f;
    m->specularLevel = 0.45f;
    m->selfIllumination = 0.55f;
    m->opacity = 0.65f;
    m->twoSided = true;
    m->reflectionAmount = 0.75f;
    m->superSample = 3;
    for (int i = 0; i < 2; ++i) {
      auto* c = new Checker();
      c->SetColor(0, Color(0.1f * float(i + 1), 0, 0));
      c->SetColor(1, Color(0, 0.2f * float(i + 1), 0));
      m->SetSubTexmap(i, c);
    }
    m->SetDiffuseMapOn(false);
    m->SetReflectionMapOn(false);
    const std::string fields = StdMtlFields(m);
    EXPECT_EQ(m->GetAmbient(), colourLock ? m->diffuse : m->ambient);

    auto* clone = static_cast<StdMtl*>(CloneRefHierarchy(m));
    EXPECT_EQ(StdMtlFields(clone), fields);
    EXPECT_NE(clone->GetSubTexmap(0), m->GetSubTexmap(0));
    EXPECT_EQ(clone->GetAmbient(), m->GetAmbient());

    std::string bytes;
    ASSERT_TRUE(SaveReferenceGraph({m}, bytes));
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<StdMtl*>(roots[0]);
    EXPECT_EQ(StdMtlFields(loaded), fields);
    EXPECT_EQ(loaded->GetAmbient(), m->GetAmbient());
    DropLoadedRoots(roots);
    clone->DeleteThis();
    m->DeleteThis();
  }
}

// The counts a material's file gives, each at its bounds: a multi-material's slots (at most
// 100000) and a standard material's sample points a side (0 to 8, beyond that the nearest).
TEST_F(Scene, MaterialFileCountsHoldTheirBounds) {
  auto chunk = [](unsigned short id, int32_t value) {
    MemSave save;
    save.BeginChunk(1);
    save.BeginChunk(id);
    save.WriteValue(value);
    save.EndChunk();
    save.EndChunk();
    return save.Bytes();
  };
  const struct {
    int32_t slots;
    bool loads;
  } multis[] = {{-1, false}, {0, true}, {1, true}, {99999, true}, {100000, true}, {100001, false}};
  for (const auto& row : multis) {
    SCOPED_TRACE(row.slots);
    MultiMtl m(2);
    const bool loaded = LoadInto(&m, chunk(0x0410, row.slots)) == IO_OK;
    EXPECT_EQ(loaded, row.loads);
    EXPECT_EQ(m.NumSubMtls(), row.loads ? row.slots : 2);
  }
  const struct {
    int32_t stored, kept;
  } samplers[] = {{-1, 0}, {0, 0}, {1, 1}, {7, 7}, {8, 8}, {9, 8}};
  for (const auto& row : samplers) {
    SCOPED_TRACE(row.stored);
    StdMtl m;
    ASSERT_EQ(LoadInto(&m, chunk(0x0402, row.stored)), IO_OK);
    EXPECT_EQ(m.superSample, row.kept);
  }
}

// A multi-material's name, effects channel and slots, an empty one and a shared one among
// them, held by a clone and by a saved and loaded copy.
TEST_F(Scene, MultiMaterialsCloneSaveAndLoadEveryField) {
  auto* multi = new MultiMtl(4);
  multi->SetName(_T("Mixed"));
  multi->SetGBufID(5);
  auto* red = new StdMtl();
  red->diffuse = Color(1, 0, 0);
  auto* green = new StdMtl();
  green->diffuse = Color(0, 1, 0);
  multi->SetSubMtl(0, red);
  multi->SetSubMtl(1, green);
  multi->SetSubMtl(3, red);
  auto fields = [](MultiMtl* m) {
    std::ostringstream s;
    s << std::string(m->GetName().begin(), m->GetName().end()) << " | gbuf " << m->GetGBufID() << " |";
    for (int i = 0; i < m->NumSubMtls(); ++i) {
      Mtl* sub = m->GetSubMtl(i);
      s << ' ' << (sub ? sub->GetDiffuse().g : -1.0f);
    }
    s << " | shared " << (m->GetSubMtl(0) == m->GetSubMtl(3));
    return s.str();
  };
  const std::string want = fields(multi);
  ASSERT_EQ(want, "Mixed | gbuf 5 | 0 1 -1 0 | shared 1");
  auto* clone = static_cast<MultiMtl*>(CloneRefHierarchy(multi));
  EXPECT_EQ(fields(clone), want);
  EXPECT_NE(clone->GetSubMtl(0), red);
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({multi}, bytes));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(fields(static_cast<MultiMtl*>(roots[0])), want);
  DropLoadedRoots(roots);
  clone->DeleteThis();
  multi->DeleteThis();
}

// A camera with no field at its default, perspective and orthographic, with and without lens
// keys: a clone and a saved and loaded copy hold every field.
TEST_F(Scene, CamerasCloneSaveAndLoadEveryField) {
  auto fields = [](const CameraObject* c) {
    std::ostringstream s;
    s << "fov " << c->fov << " | clip " << c->hither << ' ' << c->yon << " | orthographic " << c->orthographic
      << ' ' << c->orthoWidth << " | target " << c->targetDistance << " | lens at 80 " << c->FovAt(80);
    return s.str();
  };
  for (bool ortho : {true, false}) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "orthographic " << ortho << ", keyed " << keyed);
      auto* camera = new CameraObject();
      camera->fov = 0.5f;
      camera->hither = 2.5f;
      camera->yon = 750;
      camera->orthographic = ortho;
      camera->orthoWidth = 240;
      camera->targetDistance = 35;
      if (keyed) {
        camera->fovKeys.Set(0, Point3(0.6f, 0, 0));
        camera->fovKeys.Set(160, Point3(1.0f, 0, 0));
      }
      const std::string want = fields(camera);
      auto* clone = static_cast<CameraObject*>(CloneRefHierarchy(camera));
      EXPECT_EQ(fields(clone), want);
      std::string bytes;
      ASSERT_TRUE(SaveReferenceGraph({camera}, bytes));
      std::vector<ReferenceTarget*> roots;
      ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
      ASSERT_EQ(roots.size(), 1u);
      EXPECT_EQ(fields(static_cast<CameraObject*>(roots[0])), want);
      DropLoadedRoots(roots);
      clone->DeleteThis();
      camera->DeleteThis();
    }
  }
}

// A material that tells what it was asked and answers what marks it.
struct RecordingMtl : Mtl {
  RecordingMtl(int mark, Interval validity) : mark(mark), validity(validity) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, mark); }
  void Update(TimeValue t, Interval& valid) override {
    ++updates;
    valid &= validity;
  }
  Interval Validity(TimeValue) override { return validity; }
  ULONG Requirements(int) override { return ULONG(1) << mark; }
  Sampler* GetPixelSampler(int, BOOL) override { return &sampler; }
  void LocalMappingsRequired(int, MapChannelSet& mapreq, MapChannelSet& bumpreq) override {
    mapreq.set(size_t(mark));
    bumpreq.set(size_t(mark) + 10);
  }
  struct : Sampler {
    int GetNSamples() override { return 4; }
    void GetSample(int, float& x, float& y) override { x = y = 0.5f; }
  } sampler;
  int mark, updates = 0;
  Interval validity;
};

// Faces of a multi-material are its sub-materials' faces: the renderer's questions about a
// material number are answered by the sub-material that shades it (modulo each level's count,
// at any depth), and an update or validity reaches every sub-material once.
TEST_F(Scene, MultiMaterialsHandEveryQuestionToTheSubMaterialOfTheFace) {
  auto* a = new RecordingMtl(1, Interval(0, 400));
  auto* b = new RecordingMtl(2, Interval(-100, 300));
  auto* c = new RecordingMtl(3, Interval(100, 900));
  auto* inner = new MultiMtl(2);
  inner->SetSubMtl(0, b);
  inner->SetSubMtl(1, c);
  auto* outer = new MultiMtl(5);
  outer->SetSubMtl(0, a);
  outer->SetSubMtl(1, inner);
  outer->SetSubMtl(2, a);
  outer->SetSubMtl(4, a);  // slot 3 stays empty
  const struct {
    int number;
    RecordingMtl* by;  // null: the empty slot
  } table[] = {{0, a},  {1, c},  {2, a}, {3, nullptr}, {4, a},  {5, a},
               {6, b},  {11, c}, {8, nullptr},  {-1, a},  {-4, b}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(outer->Requirements(row.number), row.by ? ULONG(1) << row.by->mark : 0u);
    EXPECT_EQ(outer->GetPixelSampler(row.number, FALSE), row.by ? &row.by->sampler : nullptr);
    MapChannelSet maps, bumps;
    outer->LocalMappingsRequired(row.number, maps, bumps);
    MapChannelSet wantMaps, wantBumps;
    if (row.by) {
      wantMaps.set(size_t(row.by->mark));
      wantBumps.set(size_t(row.by->mark) + 10);
    }
    EXPECT_EQ(maps, wantMaps);
    EXPECT_EQ(bumps, wantBumps);
  }
  Interval valid = FOREVER;
  outer->Update(0, valid);
  EXPECT_EQ(a->updates, 1) << "a sub-material in two slots is updated once";
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(c->updates, 1);
  EXPECT_EQ(valid.Start(), 100);
  EXPECT_EQ(valid.End(), 300);
  const Interval v = outer->Validity(0);
  EXPECT_EQ(v.Start(), 100);
  EXPECT_EQ(v.End(), 300);
  delete outer;
}

}  // namespace

namespace {

TEST(SceneDelete, NodeDeletedOutrightLeavesItsParent) {
  Interface* ip = GetCOREInterface();
  INode* parent = ip->CreateObjectNode(nullptr, _T("P"));
  INode* child = ip->CreateObjectNode(nullptr, _T("C"), parent);
  auto* held = new TestTarget(1);
  INode* grandchild = ip->CreateObjectNode(nullptr, _T("G"), child);
  held->ReplaceReference(0, grandchild);
  child->DeleteMe();
  EXPECT_EQ(parent->NumberOfChildren(), 0);
  EXPECT_EQ(ip->GetINodeByName(_T("C")), nullptr);
  EXPECT_EQ(grandchild->GetParentNode(), nullptr) << "a held descendant lets go of its parent";
  ip->ResetScene();
  EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
  delete held;
}

}  // namespace

namespace {

// Children by index at every bound: one before the first, the first, the last and one past
// it; the child slots of the references follow the same indices.
TEST_F(Scene, ChildIndicesHoldTheirBounds) {
  INode* parent = ip->CreateObjectNode(nullptr, _T("P"));
  INode* kids[3] = {ip->CreateObjectNode(nullptr, _T("C0"), parent), ip->CreateObjectNode(nullptr, _T("C1"), parent),
                    ip->CreateObjectNode(nullptr, _T("C2"), parent)};
  ASSERT_EQ(parent->NumberOfChildren(), 3);
  const struct {
    int index;
    INode* child;
  } cases[] = {{-2, nullptr}, {-1, nullptr}, {0, kids[0]}, {1, kids[1]}, {2, kids[2]}, {3, nullptr}, {4, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(parent->GetChildNode(c.index), c.child) << c.index;
    if (c.index >= 0) {
      EXPECT_EQ(parent->GetReference(INode::kFirstChildRef + c.index), c.child) << c.index;
    }
  }
  // Detaching the first and the last keeps the indices of the rest in order.
  TestTarget keep(1);  // the first lives on outside the scene
  keep.ReplaceReference(0, kids[0]);
  kids[0]->Detach();
  kids[2]->Detach();
  EXPECT_EQ(parent->NumberOfChildren(), 1);
  EXPECT_EQ(parent->GetChildNode(0), kids[1]);
  EXPECT_EQ(parent->GetChildNode(1), nullptr);
  EXPECT_EQ(kids[0]->GetParentNode(), nullptr);
}

// A link that would make a node its own ancestor is refused, however few children stand
// between: the node keeps its parent and the would-be parent its children.
TEST_F(Scene, LinksThatWouldLoopAreRefused) {
  INode* root = ip->GetRootNode();
  const struct {
    const char* what;
    int children;  // of the node linked: 0, 1 or 2, the second one's own child below the first
    bool grandchild;  // linked below the first child's child instead of the first child
    bool refused;
  } cases[] = {
      {"below a node without children", 0, false, false},
      {"below its only child", 1, false, true},
      {"below one of its two children", 2, false, true},
      {"below its only grandchild", 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    INode* a = ip->CreateObjectNode(nullptr, _T("a"));
    INode* other = ip->CreateObjectNode(nullptr, _T("other"));
    INode* below = other;
    if (c.children > 0) {
      below = ip->CreateObjectNode(nullptr, _T("child"), a);
      if (c.children > 1) ip->CreateObjectNode(nullptr, _T("second"), a);
      if (c.grandchild) below = ip->CreateObjectNode(nullptr, _T("grandchild"), below);
    }
    INode* before = a->GetParentNode();
    const int kids = below->NumberOfChildren();
    below->AttachChild(a);
    EXPECT_EQ(a->GetParentNode(), c.refused ? before : below);
    EXPECT_EQ(below->NumberOfChildren(), kids + (c.refused ? 0 : 1));
    EXPECT_EQ(a->NumberOfChildren(), c.children);
    ip->ResetScene();
  }
  // No node, the node itself and the scene's root are refused too.
  INode* n = ip->CreateObjectNode(nullptr, _T("n"));
  INode* m = ip->CreateObjectNode(nullptr, _T("m"), n);
  n->AttachChild(nullptr);
  n->AttachChild(n);
  m->AttachChild(m);
  m->AttachChild(root);
  EXPECT_EQ(n->NumberOfChildren(), 1);
  EXPECT_EQ(m->NumberOfChildren(), 0);
  EXPECT_EQ(n->GetParentNode(), root);
  EXPECT_EQ(m->GetParentNode(), n);
  EXPECT_EQ(root->GetParentNode(), nullptr);
  // Not even a node outside the scene, which has the root for no ancestor, takes the root.
  auto* outside = static_cast<INode*>(CloneRefHierarchy(m));
  ASSERT_EQ(outside->GetParentNode(), nullptr);
  outside->AttachChild(root);
  EXPECT_EQ(outside->NumberOfChildren(), 0);
  EXPECT_EQ(root->GetParentNode(), nullptr);
  outside->DeleteMe();
}

// Grouping takes each node named once, never the scene's root, and makes every level below
// the head a member; ungrouping hands every child to the head's parent as no member and takes
// only group heads. The root is never deleted nor told as deleted.
TEST_F(Scene, GroupsTakeEachNodeOnceAndMarkEveryLevelBelowTheHead) {
  Interface7* ip7 = GetCOREInterface7();
  INode* root = ip->GetRootNode();
  INode* a = ip->CreateObjectNode(nullptr, _T("a"));
  INode* a1 = ip->CreateObjectNode(nullptr, _T("a1"), a);
  INode* a2 = ip->CreateObjectNode(nullptr, _T("a2"), a1);
  INode* b = ip->CreateObjectNode(nullptr, _T("b"));
  INode* b1 = ip->CreateObjectNode(nullptr, _T("b1"), b);
  INode* b2 = ip->CreateObjectNode(nullptr, _T("b2"), b);
  INode* loose = ip->CreateObjectNode(nullptr, _T("loose"));
  const int before = root->NumberOfChildren();

  EXPECT_EQ(ip7->GroupNodes({}, _T("none")), nullptr);
  EXPECT_EQ(ip7->GroupNodes({nullptr, root}, _T("none")), nullptr);
  EXPECT_EQ(root->NumberOfChildren(), before) << "no head made for nothing";

  INode* head = ip7->GroupNodes({a, nullptr, b, root, a}, _T("group"));
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->IsGroupHead());
  ASSERT_EQ(head->NumberOfChildren(), 2);
  EXPECT_EQ(head->GetChildNode(0), a);
  EXPECT_EQ(head->GetChildNode(1), b);
  EXPECT_EQ(root->GetParentNode(), nullptr);
  const struct {
    INode* node;
    bool member;
  } marks[] = {{a, true}, {a1, true}, {a2, true}, {b, true}, {b1, true}, {b2, true}, {loose, false}, {head, false}};
  for (const auto& m : marks) EXPECT_EQ(m.node->IsGroupMember(), m.member) << m.node->GetName();

  EXPECT_FALSE(ip7->Ungroup(loose));
  EXPECT_FALSE(ip7->Ungroup(a)) << "a member heads no group";
  EXPECT_EQ(a->GetParentNode(), head);
  // A root flagged as a head by a damaged file makes no members of its children.
  root->SetGroupHead(true);
  ASSERT_TRUE(ip7->Ungroup(head));
  root->SetGroupHead(false);
  EXPECT_EQ(a->GetParentNode(), root);
  EXPECT_EQ(b->GetParentNode(), root);
  for (INode* n : {a, a1, a2, b, b1, b2}) EXPECT_FALSE(n->IsGroupMember()) << n->GetName();
  EXPECT_EQ(ip->GetINodeByName(_T("group")), nullptr);

  struct Told {
    static void Count(void* param, NotifyInfo* info) {
      if (info->callParam == GetCOREInterface()->GetRootNode()) ++*static_cast<int*>(param);
    }
  };
  int told = 0;
  RegisterNotification(Told::Count, &told, NOTIFY_PRE_NODE_DELETED);
  ip7->DeleteNode(root);
  UnRegisterNotification(Told::Count, &told, NOTIFY_PRE_NODE_DELETED);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(ip->GetRootNode(), root);
  EXPECT_EQ(root->NumberOfChildren(), before);
}

// The selection holds each node once and never a null one.
TEST_F(Scene, SelectionHoldsEachNodeOnce) {
  Interface7* ip7 = GetCOREInterface7();
  ip7->ClearNodeSelection();
  INode* a = ip->CreateObjectNode(nullptr, _T("a"));
  INode* b = ip->CreateObjectNode(nullptr, _T("b"));
  const struct {
    INode* node;
    bool select;
    int count;
  } steps[] = {{a, true, 1}, {a, true, 1}, {nullptr, true, 1}, {b, true, 2}, {a, false, 1}, {a, false, 1}, {nullptr, false, 1}};
  for (const auto& s : steps) {
    ip7->SelectNode(s.node, s.select);
    EXPECT_EQ(ip7->GetSelNodeCount(), s.count);
  }
  EXPECT_FALSE(ip7->IsNodeSelected(a));
  EXPECT_TRUE(ip7->IsNodeSelected(b));
  EXPECT_FALSE(ip7->IsNodeSelected(nullptr));
  ip7->ClearNodeSelection();
  EXPECT_EQ(ip7->GetSelNodeCount(), 0);
}

// Undoing and redoing links after the scene changed outside the steps: a child goes back
// no further than its parent's last place, and a step finds a child that has moved on
// where it now is and leaves it there.
TEST_F(Scene, LinkStepsMeetAHierarchyThatChangedSinceThem) {
  INode* p = ip->CreateObjectNode(nullptr, _T("p"));
  INode* kids[3] = {ip->CreateObjectNode(nullptr, _T("k0"), p), ip->CreateObjectNode(nullptr, _T("k1"), p),
                    ip->CreateObjectNode(nullptr, _T("k2"), p)};
  theHold.Begin();
  kids[2]->Detach();  // from index 2
  theHold.Accept(_T("unlink"));
  ip->DeleteNode(kids[0]);
  ip->DeleteNode(kids[1]);
  ASSERT_EQ(p->NumberOfChildren(), 0);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(p->NumberOfChildren(), 1);
  EXPECT_EQ(p->GetChildNode(0), kids[2]);
  EXPECT_EQ(kids[2]->GetParentNode(), p);

  INode* q = ip->CreateObjectNode(nullptr, _T("q"));
  INode* r = ip->CreateObjectNode(nullptr, _T("r"));
  theHold.Begin();
  q->AttachChild(kids[2]);  // leaves p, joins q
  theHold.Accept(_T("link"));
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(kids[2]->GetParentNode(), p);
  r->AttachChild(kids[2]);  // outside the steps
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(kids[2]->GetParentNode(), r);
  EXPECT_EQ(r->NumberOfChildren(), 1);
  EXPECT_EQ(q->NumberOfChildren(), 0);
  EXPECT_EQ(p->NumberOfChildren(), 0);
  theHold.ClearUndoStack();
}

// A node placed by hand stands still: its keys go.
TEST_F(Scene, PlacingANodeByHandDropsItsKeys) {
  INode* n = ip->CreateObjectNode(nullptr, _T("n"));
  NodeMotion motion;
  motion.position.Set(0, Point3(0, 0, 0));
  motion.position.Set(160, Point3(16, 0, 0));
  n->SetMotion(motion);
  n->SetNodeTM(80, Matrix3::Translation({0, 3, 0}));
  EXPECT_EQ(n->GetMotion(), nullptr);
  for (TimeValue t : {0, 160}) EXPECT_EQ(n->GetNodeTM(t).GetTrans(), Point3(0, 3, 0)) << t;
}

// A node writes its name and its own chunk, then the object ID only when it has one and the
// keys only when it moves: files of nodes without them keep their bytes. The root's flag
// goes through the file and a plain node's does not turn into it.
TEST_F(Scene, ANodeWritesOnlyTheChunksItNeedsAndItsRootFlag) {
  NodeMotion motion;
  motion.position.Set(0, Point3(1, 0, 0));
  const struct {
    const char* what;
    bool root;
    int gbuf;
    bool moving;
    std::vector<unsigned short> chunks;
  } cases[] = {
      {"plain", false, 0, false, {0x0310, 0x0300}},
      {"with an ID", false, 1, false, {0x0310, 0x0300, 0x0320}},
      {"moving", false, 0, true, {0x0310, 0x0300, 0x0330}},
      {"the root", true, 0, false, {0x0310, 0x0300}},
  };
  for (const auto& c : cases) {
    INode* n = c.root ? ip->GetRootNode() : ip->CreateObjectNode(nullptr, _T("n"));
    if (!c.root) {
      n->SetGBufID(c.gbuf);
      if (c.moving) n->SetMotion(motion);
    }
    MemSave save;
    ASSERT_EQ(n->Save(&save), IO_OK) << c.what;
    std::vector<unsigned short> ids;
    MemLoad chunks(save.Bytes());
    while (chunks.OpenChunk() == IO_OK) {
      ids.push_back(chunks.CurChunkID());
      chunks.CloseChunk();
    }
    EXPECT_EQ(ids, c.chunks) << c.what;

    auto* loaded = new INode();
    MemLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK) << c.what;
    EXPECT_EQ(loaded->IsRootNode(), c.root) << c.what;
    EXPECT_EQ(loaded->NumberOfChildren(), n->NumberOfChildren()) << c.what;
    EXPECT_EQ(loaded->GetGBufID(), c.root ? 0 : c.gbuf) << c.what;
    EXPECT_EQ(loaded->GetMotion() != nullptr, !c.root && c.moving) << c.what;
    delete loaded;
  }
}

// What a node keeps, for comparing a node with its copy or its loaded self field by field.
void ExpectSameNodeFields(INode* want, INode* got) {
  EXPECT_EQ(MSTR(got->GetName()), MSTR(want->GetName()));
  EXPECT_EQ(got->GetObjOffset(), want->GetObjOffset());
  EXPECT_EQ(got->GetGBufID(), want->GetGBufID());
  EXPECT_EQ(got->IsGroupHead(), want->IsGroupHead());
  EXPECT_EQ(got->IsGroupMember(), want->IsGroupMember());
  EXPECT_EQ(got->IsOpenGroupHead(), want->IsOpenGroupHead());
  EXPECT_FALSE(got->IsRootNode());
  ASSERT_EQ(got->GetMotion() != nullptr, want->GetMotion() != nullptr);
  if (!want->GetMotion()) return;
  const NodeMotion& w = *want->GetMotion();
  const NodeMotion& g = *got->GetMotion();
  const std::pair<const PointKeys*, const PointKeys*> tracks[] = {
      {&w.position, &g.position}, {&w.rotation, &g.rotation}, {&w.scale, &g.scale}, {&w.target, &g.target}};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(tracks[k].second->Count(), tracks[k].first->Count()) << "track " << k;
    for (int i = 0; i < tracks[k].first->Count(); ++i) {
      const TimeValue t = tracks[k].first->KeyTime(i);
      EXPECT_EQ(tracks[k].second->KeyTime(i), t) << "track " << k;
      EXPECT_EQ(tracks[k].second->At(t), tracks[k].first->At(t)) << "track " << k << " key " << i;
    }
  }
}

// Every field of a node through a copy and through a file: name, transform, keys (each
// track apart), object offset, object ID, the group switches in each combination that
// tells them apart, object and material; the copy keeps the visibility too (files do not
// hold it).
TEST_F(Scene, NodesCloneSaveAndLoadEveryField) {
  auto* material = new StdMtl();
  NodeMotion turning;  // every track keyed, each differently, no target
  turning.position.Set(0, Point3(1, 2, 3));
  turning.position.Set(160, Point3(4, 5, 6));
  turning.rotation.Set(0, Point3(0.1f, 0.2f, 0.3f));
  turning.rotation.Set(320, Point3(0.4f, 0.5f, 0.6f));
  turning.scale.Set(80, Point3(2, 3, 4));
  NodeMotion looking;  // position and target
  looking.position.Set(0, Point3(0, -5, 1));
  looking.target.Set(0, Point3(1, 1, 1));
  looking.target.Set(480, Point3(-1, 2, 0));
  const struct {
    const TCHAR* name;
    bool head, member, open;
    int gbuf;
    const NodeMotion* motion;
    bool primary, secondary;  // seen by the camera; by reflections
  } cases[] = {
      {_T("head open"), true, false, true, 12, nullptr, true, false},
      {_T("head closed"), true, false, false, 0, nullptr, false, true},
      {_T("member"), false, true, false, 65535, &turning, false, false},
      {_T("member of an open group"), false, true, true, 1, &looking, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    mesh.setNumVerts(1);
    mesh.setVert(0, {7, 8, 9});
    INode* n = ip->CreateObjectNode(new MeshObject(mesh), c.name);
    n->SetNodeTM(0, Matrix3::RotateZ(0.5f) * Matrix3::Translation({3, -4, 5}));
    n->SetObjOffset(Matrix3::Scale({1, 2, 3}) * Matrix3::Translation({0, 0, -1}));
    n->SetGBufID(c.gbuf);
    n->SetGroupHead(c.head);
    n->SetGroupMember(c.member);
    n->SetGroupHeadOpen(c.open);
    n->SetMtl(material);
    n->SetPrimaryVisibility(c.primary);
    n->SetSecondaryVisibility(c.secondary);
    if (c.motion) n->SetMotion(*c.motion);

    auto* copy = static_cast<INode*>(CloneRefHierarchy(n));
    ASSERT_NE(copy, nullptr);
    ExpectSameNodeFields(n, copy);
    for (TimeValue t : {0, 100, 480}) EXPECT_EQ(copy->GetNodeTM(t), n->GetNodeTM(t)) << t;
    EXPECT_EQ(copy->GetMtl(), material);
    EXPECT_EQ(copy->GetPrimaryVisibility(), c.primary);
    EXPECT_EQ(copy->GetSecondaryVisibility(), c.secondary);
    ASSERT_NE(copy->GetObjectRef(), nullptr);
    EXPECT_NE(copy->GetObjectRef(), n->GetObjectRef());
    auto* copied = dynamic_cast<MeshObject*>(copy->GetObjectRef());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetMesh().getVert(0), Point3(7, 8, 9));
    copy->DeleteMe();

    std::string bytes;
    ASSERT_TRUE(SaveReferenceGraph({n}, bytes));
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<INode*>(roots[0]);
    ExpectSameNodeFields(n, loaded);
    // Under the root at rest, the node's transform is its own.
    for (TimeValue t : {0, 100, 480}) EXPECT_EQ(loaded->GetNodeTM(t), n->GetNodeTM(t)) << t;
    EXPECT_NE(dynamic_cast<StdMtl*>(loaded->GetMtl()), nullptr);
    auto* read = dynamic_cast<MeshObject*>(loaded->GetObjectRef());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMesh().getVert(0), Point3(7, 8, 9));
    DropLoadedRoots(roots);
  }
}

// A copy has no parent: keys relative to the scene's root mean the same for it, keys
// relative to another node do not, and the copy stays where the node is now.
TEST_F(Scene, CopiesKeepKeysOnlyWhereTheyMeanTheSame) {
  INode* parent = ip->CreateObjectNode(nullptr, _T("parent"));
  parent->SetNodeTM(0, Matrix3::Translation({0, 10, 0}));
  NodeMotion motion;
  motion.position.Set(0, Point3(0, 0, 0));
  motion.position.Set(160, Point3(16, 0, 0));
  INode* underRoot = ip->CreateObjectNode(nullptr, _T("under the root"));
  INode* underParent = ip->CreateObjectNode(nullptr, _T("under a node"), parent);
  underRoot->SetMotion(motion);
  underParent->SetMotion(motion);
  ip->SetTime(80);
  auto* a = static_cast<INode*>(CloneRefHierarchy(underRoot));
  auto* b = static_cast<INode*>(CloneRefHierarchy(underParent));
  ip->SetTime(0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetMotion(), nullptr);
  EXPECT_EQ(a->GetNodeTM(160).GetTrans(), Point3(16, 0, 0));
  EXPECT_EQ(b->GetMotion(), nullptr);
  EXPECT_EQ(b->GetNodeTM(160).GetTrans(), Point3(8, 10, 0)) << "held where it was when copied";
  a->DeleteMe();
  b->DeleteMe();
}

}  // namespace
