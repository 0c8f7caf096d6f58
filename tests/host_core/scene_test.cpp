#include <gtest/gtest.h>

#include <sstream>

#include "hostmaps.h"
#include "mtl.h"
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
