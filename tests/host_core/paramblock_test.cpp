#include <gtest/gtest.h>

#include "host.h"
#include "iparamb2.h"
#include "isave.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

enum { kBlock = 0 };
enum { kCount, kSize, kColor, kName, kNodes, kInts, kMap, kOn, kMtls };

class Owner;

// Doubles what scripts set into kSize and counts the calls.
struct SizeAccessor : PBAccessor {
  int sets = 0, gets = 0;
  void Set(PB2Value& v, ReferenceMaker*, ParamID, int, TimeValue) override {
    ++sets;
    v.f *= 2;
  }
  void Get(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue, Interval&) override { ++gets; }
} sizeAccessor;

class OwnerDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Owner"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0B); }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("TestOwner"); }
} ownerDesc;

ParamBlockDesc2 ownerBlock(
    kBlock, _T("basic"), 0, &ownerDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kCount, _T("count"), TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT)
            .Default(3).Range(0, 10).Ui(UI_SPINNER, {1001, 1002}, EDIT_INT, 1.0f),
        ParamDef(kSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE).Default(1.5f).Accessor(&sizeAccessor),
        ParamDef(kColor, _T("color"), TYPE_RGBA, P_ANIMATABLE).Default(Color(1, 0, 0)),
        ParamDef(kName, _T("name"), TYPE_STRING).Default(_T("abc")),
        ParamDef(kNodes, _T("nodes"), TYPE_INODE_TAB, P_VARIABLE_SIZE),
        ParamDef(kInts, _T("ints"), TYPE_INT_TAB).Default(7).TabSize(2),
        ParamDef(kMap, _T("map"), TYPE_TEXMAP, P_OWNERS_REF).RefNo(1),
        ParamDef(kOn, _T("on"), TYPE_BOOL).Default(1),
        ParamDef(kMtls, _T("mtls"), TYPE_MTL_TAB, P_VARIABLE_SIZE),
    });

class Owner : public ReferenceTarget {
 public:
  Owner() { ownerDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return ownerDesc.ClassID(); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : i == 1 ? map : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
    if (i == 1) map = t;
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle t, PartID&, RefMessage m,
                             bool) override {
    if (t == block) messages.push_back({m, block->LastNotifyParamID()});
    return REF_SUCCEED;
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }

  IParamBlock2* block = nullptr;
  ReferenceTarget* map = nullptr;
  struct Note {
    RefMessage message;
    ParamID param;
  };
  std::vector<Note> messages;
};

void* OwnerDesc::Create(BOOL) { return new Owner(); }

class Map : public Texmap {};

struct ParamBlocks : testing::Test {
  static void SetUpTestSuite() { GetClassRegistry().Add(&ownerDesc); }
  void SetUp() override { owner = new Owner(); holder->ReplaceReference(0, owner); }
  void TearDown() override {
    holder->DeleteReference(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  TestTarget* holder = new TestTarget(1);
  Owner* owner = nullptr;
  IParamBlock2* pb() { return owner->block; }
};

TEST_F(ParamBlocks, AutoBlockStartsFromTheDefaults) {
  ASSERT_NE(pb(), nullptr);
  EXPECT_EQ(pb()->GetOwner(), owner);
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kSize), 1.5f);
  EXPECT_EQ(pb()->GetColor(kColor), Color(1, 0, 0));
  EXPECT_EQ(MSTR(pb()->GetStr(kName)), MSTR(_T("abc")));
  EXPECT_EQ(pb()->Count(kInts), 2);
  EXPECT_EQ(pb()->GetInt(kInts, 0, 1), 7);
  EXPECT_EQ(pb()->Count(kNodes), 0);
  EXPECT_EQ(pb()->GetParameterType(kInts), 0x801);
  EXPECT_EQ(pb()->GetParameterType(kOn), 4);
  EXPECT_EQ(ownerBlock.IndexToId(2), kColor);
  EXPECT_EQ(ownerBlock.GetParamDef(kCount)->ui.ids, (std::vector<int>{1001, 1002}));
}

TEST_F(ParamBlocks, SetsAreUndoableAndNameTheParameter) {
  theHold.Begin();
  EXPECT_TRUE(pb()->SetValue(kCount, 0, 5));
  EXPECT_TRUE(pb()->SetValue(kColor, 0, Color(0, 1, 0)));
  theHold.Accept(_T("Edit"));
  ASSERT_FALSE(owner->messages.empty());
  EXPECT_EQ(owner->messages.back().message, REFMSG_CHANGE);
  EXPECT_EQ(owner->messages.back().param, kColor);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_EQ(pb()->GetColor(kColor), Color(1, 0, 0));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(pb()->GetInt(kCount), 5);

  // Refused: unknown ids, wrong types, indices outside a table.
  EXPECT_FALSE(pb()->SetValue(99, 0, 1));
  EXPECT_FALSE(pb()->SetValue(kName, 0, 1.0f));
  EXPECT_FALSE(pb()->SetValue(kInts, 0, 1, 5));
  EXPECT_FALSE(pb()->SetValue(kNodes, 0, static_cast<ReferenceTarget*>(new StdMtl())));
  Interval v;
  const TCHAR* s = nullptr;
  EXPECT_FALSE(pb()->GetValue(kCount, 0, s, v));
}

TEST_F(ParamBlocks, ValuesOfAnotherFamilyConvertOrAreRefused) {
  // A float into an int parameter drops its fraction, as a C cast does.
  struct {
    float given;
    int kept;
  } const toInt[] = {{2.7f, 2}, {6.5f, 6}, {9.0f, 9}};
  for (const auto& c : toInt) {
    EXPECT_TRUE(pb()->SetValue(kCount, 0, c.given));
    EXPECT_EQ(pb()->GetInt(kCount), c.kept) << c.given;
  }
  // A map slot takes maps only: a material or a node is refused and the slot stays empty.
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(), _T("n"));
  ASSERT_NE(node, nullptr);
  for (ReferenceTarget* wrong : {static_cast<ReferenceTarget*>(new StdMtl()),
                                 static_cast<ReferenceTarget*>(node)}) {
    EXPECT_FALSE(pb()->SetValue(kMap, 0, wrong));
    EXPECT_EQ(owner->map, nullptr);
    EXPECT_EQ(pb()->GetTexmap(kMap), nullptr);
  }
}

TEST_F(ParamBlocks, AnimatedValuesNarrowTheirValidity) {
  ASSERT_TRUE(pb()->AssignController(kSize));  // first key: the current value at time 0
  ASSERT_TRUE(pb()->SetValue(kSize, 4800, 5.0f));  // the accessor doubles it: 10
  float f = 0;
  Interval valid = FOREVER;
  ASSERT_TRUE(pb()->GetValue(kSize, 2400, f, valid));
  EXPECT_FLOAT_EQ(f, 5.75f);
  EXPECT_EQ(valid, Interval(2400, 2400));
  valid = FOREVER;
  pb()->GetValue(kSize, 9600, f, valid);
  EXPECT_FLOAT_EQ(f, 10.0f);
  EXPECT_EQ(valid, Interval(4800, TIME_POS_INFINITY));
  EXPECT_TRUE(pb()->KeyFrameAtTime(kSize, 4800));
  EXPECT_FALSE(pb()->KeyFrameAtTime(kSize, 2400));

  valid = FOREVER;
  pb()->GetValue(kCount, 100, f, valid);
  EXPECT_TRUE(valid.IsInfinite()) << "constant values hold forever";
  EXPECT_FALSE(pb()->AssignController(kName)) << "strings do not animate";
}

TEST_F(ParamBlocks, ClonesKeepTheirAnimation) {
  ASSERT_TRUE(pb()->AssignController(kSize));
  ASSERT_TRUE(pb()->SetValue(kSize, 4800, 5.0f));
  RemapDir remap;
  auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pb()));
  ASSERT_NE(copy->GetController(kSize), nullptr);
  EXPECT_NE(copy->GetController(kSize), pb()->GetController(kSize)) << "a copy of the controller";
  EXPECT_FLOAT_EQ(copy->GetFloat(kSize, 4800), pb()->GetFloat(kSize, 4800));
  EXPECT_FLOAT_EQ(copy->GetFloat(kSize, 0), pb()->GetFloat(kSize, 0));
  delete copy;
}

TEST_F(ParamBlocks, AccessorRunsOnSetsButNotOnResetOrClone) {
  sizeAccessor.sets = 0;
  pb()->SetValue(kSize, 0, 2.0f);
  EXPECT_EQ(sizeAccessor.sets, 1);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kSize), 4.0f);

  auto* copy = static_cast<Owner*>(nullptr);
  RemapDir remap;
  auto* blockCopy = static_cast<IParamBlock2*>(remap.CloneRef(pb()));
  EXPECT_FLOAT_EQ(blockCopy->GetFloat(kSize), 4.0f);
  delete blockCopy;
  (void)copy;

  pb()->SetValue(kCount, 0, 9);
  pb()->SetValue(kOn, 0, 0);
  ownerDesc.Reset(owner, true);
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_EQ(pb()->GetInt(kOn), 0) << "only flagged parameters reset";
  ownerDesc.Reset(owner);
  EXPECT_EQ(pb()->GetInt(kOn), 1);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kSize), 1.5f);
  EXPECT_EQ(sizeAccessor.sets, 1);
}

TEST_F(ParamBlocks, TableEditsAreUndoableAndKeepTheirTargets) {
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  INode* b = ip->CreateObjectNode(nullptr, _T("B"));
  INode* c = ip->CreateObjectNode(nullptr, _T("C"));
  PB2Value add[2];
  add[0].r = a;
  add[1].r = b;

  theHold.Begin();
  EXPECT_EQ(pb()->Append(kNodes, 2, add), 2);
  PB2Value mid;
  mid.r = c;
  EXPECT_EQ(pb()->Insert(kNodes, 1, 1, &mid), 3);
  theHold.Accept(_T("Add"));
  EXPECT_EQ(pb()->GetINode(kNodes, 0, 1), c);
  EXPECT_TRUE(a->HasDependent(pb())) << "the table references the node";

  theHold.Begin();
  EXPECT_EQ(pb()->Delete(kNodes, 0, 2), 1);
  theHold.Accept(_T("Remove"));
  EXPECT_EQ(pb()->GetINode(kNodes, 0, 0), b);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(pb()->Count(kNodes), 3);
  EXPECT_EQ(pb()->GetINode(kNodes, 0, 0), a);
  EXPECT_EQ(pb()->GetINode(kNodes, 0, 1), c);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->Count(kNodes), 0);

  EXPECT_EQ(pb()->Insert(kNodes, 5, 1, &mid), 0) << "no insert past the end";
  const int ints = pb()->Count(kInts);
  ASSERT_NE(ints, 4);
  theHold.Begin();
  EXPECT_EQ(pb()->SetCount(kInts, 4), 4);
  theHold.Accept(_T("Count"));
  EXPECT_EQ(pb()->GetInt(kInts, 0, 3), 7) << "new entries take the default";
  EXPECT_EQ(pb()->SetCount(kInts, -1), 4);
  EXPECT_EQ(pb()->Count(kCount), 0) << "not a table";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->Count(kInts), ints) << "undoing a new count gives the table its old size";
}

TEST_F(ParamBlocks, DeletedTargetEmptiesItsTableEntry) {
  auto* m = new StdMtl();
  PB2Value v;
  v.r = m;
  pb()->Append(kMtls, 1, &v);
  owner->messages.clear();
  m->DeleteMe();
  EXPECT_EQ(pb()->Count(kMtls), 1);
  EXPECT_EQ(pb()->GetMtl(kMtls, 0, 0), nullptr);
  ASSERT_FALSE(owner->messages.empty());
  EXPECT_EQ(owner->messages.back().message, RefMessage(562));
  EXPECT_EQ(owner->messages.back().param, kMtls);
}

TEST_F(ParamBlocks, OwnersReferenceHoldsTheMap) {
  auto* m = new Map();
  EXPECT_TRUE(pb()->SetValue(kMap, 0, static_cast<ReferenceTarget*>(m)));
  EXPECT_EQ(owner->map, m);
  EXPECT_EQ(pb()->GetTexmap(kMap), m);
  EXPECT_EQ(pb()->NumRefs(), 3) << "one controller slot each for count, size and colour; "
                                  "the map is the owner's reference";
}

TEST_F(ParamBlocks, DefaultsAndNamesChangeAtRunTime) {
  ownerBlock.SetCreationDefault(kCount, 8);
  auto* fresh = new Owner();
  holder->ReplaceReference(0, fresh);  // owner goes, fresh stays
  EXPECT_EQ(fresh->block->GetInt(kCount), 8) << "new objects start from the saved default";
  auto* other = new Owner();
  ownerBlock.SetCreationDefault(kCount, 3);
  EXPECT_EQ(other->block->GetInt(kCount), 8) << "existing objects keep their values";
  delete other;
  owner = fresh;

  ownerBlock.SetParamName(kNodes, _T("edgeOutlineVisible"));
  EXPECT_EQ(ownerBlock.FindParamByName(_T("edgeOutlineVisible")), ownerBlock.GetParamDef(kNodes));
  ownerBlock.RestoreParamName(kNodes);
  EXPECT_EQ(ownerBlock.GetParamDef(kNodes)->internalName, MSTR(_T("nodes")));
  EXPECT_EQ(ownerBlock.FindParamByName(_T("edgeOutlineVisible")), nullptr);
}

TEST_F(ParamBlocks, SaveAndLoadRoundTripsValuesAndTables) {
  pb()->SetValue(kCount, 0, 4);
  pb()->SetValue(kName, 0, _T("日本"));
  pb()->SetCount(kInts, 3);
  pb()->SetValue(kInts, 0, 42, 2);
  MemSave save;
  ASSERT_EQ(pb()->Save(&save), IO_OK);
  ASSERT_TRUE(save.Balanced());

  auto* loaded = new IParamBlock2();
  MemLoad load(save.Bytes());
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  load.RunPostLoadCallbacks();
  EXPECT_EQ(loaded->GetDesc(), &ownerBlock);
  EXPECT_EQ(loaded->GetInt(kCount), 4);
  EXPECT_EQ(MSTR(loaded->GetStr(kName)), MSTR(_T("日本")));
  EXPECT_EQ(loaded->Count(kInts), 3);
  EXPECT_EQ(loaded->GetInt(kInts, 0, 2), 42);
  delete loaded;

  // Every cut of the file fails cleanly or loads what is whole.
  for (size_t cut = 0; cut < save.Bytes().size(); cut += 3) {
    auto* partial = new IParamBlock2();
    MemLoad bad(save.Bytes().substr(0, cut));
    partial->Load(&bad);
    bad.RunPostLoadCallbacks();
    delete partial;
  }
}

}  // namespace

namespace {

struct SceneFile : ParamBlocks {};

TEST_F(SceneFile, SaveThenLoadKeepsTheGraphItsSharingTablesAndKeys) {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  INode* b = ip->CreateObjectNode(nullptr, _T("B"), a);
  auto* red = new StdMtl();
  red->diffuse = Color(1, 0, 0);
  red->SetName(_T("赤"));
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, red);
  a->SetMtl(multi);
  b->SetMtl(red);
  INode* c = ip->CreateObjectNode(owner, _T("C"));
  PB2Value loop;
  loop.r = c;
  EXPECT_EQ(pb()->Append(kNodes, 1, &loop), 0) << "C holds the block's owner: a loop";
  pb()->AssignController(kSize);
  pb()->SetValue(kSize, 4800, 5.0f);  // doubled by the accessor
  PB2Value nodes[2];
  nodes[0].r = b;
  nodes[1].r = a;
  pb()->Append(kNodes, 2, nodes);
  pb()->SetValue(kName, 0, _T("日本"));

  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"zhost_scene_test.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  ip->ResetScene();
  holder->DeleteReference(0);  // the old owner goes with the old scene
  EXPECT_EQ(ip->GetINodeByName(_T("A")), nullptr);

  ASSERT_TRUE(LoadSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  DeleteFileW(path.c_str());
  INode* a2 = ip->GetINodeByName(_T("A"));
  INode* b2 = ip->GetINodeByName(_T("B"));
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(b2->GetParentNode(), a2);
  auto* multi2 = dynamic_cast<MultiMtl*>(a2->GetMtl());
  ASSERT_NE(multi2, nullptr);
  ASSERT_EQ(multi2->NumSubMtls(), 2);
  EXPECT_EQ(multi2->GetSubMtl(0), b2->GetMtl()) << "a shared material stays shared";
  EXPECT_EQ(multi2->GetSubMtl(0)->GetDiffuse(), Color(1, 0, 0));
  EXPECT_EQ(multi2->GetSubMtl(0)->GetName(), MSTR(_T("赤")));

  INode* c2 = ip->GetINodeByName(_T("C"));
  ASSERT_NE(c2, nullptr);
  auto* owner2 = dynamic_cast<Owner*>(c2->GetObjectRef());
  ASSERT_NE(owner2, nullptr);
  IParamBlock2* block = owner2->block;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetOwner(), owner2);
  EXPECT_FLOAT_EQ(block->GetFloat(kSize, 2400), 5.75f);
  EXPECT_TRUE(block->KeyFrameAtTime(kSize, 4800));
  ASSERT_EQ(block->Count(kNodes), 2);
  EXPECT_EQ(block->GetINode(kNodes, 0, 0), b2);
  EXPECT_EQ(block->GetINode(kNodes, 0, 1), a2);
  EXPECT_EQ(MSTR(block->GetStr(kName)), MSTR(_T("日本")));
  owner = owner2;  // teardown lets go of the holder's empty slot only
  holder->ReplaceReference(0, owner2);
}

TEST_F(SceneFile, DamagedFilesFailCleanly) {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  INode* n = ip->CreateObjectNode(owner, _T("N"));
  n->SetMtl(new StdMtl());
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({ip->GetRootNode()}, bytes));

  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  for (size_t cut = 0; cut + 1 < bytes.size(); cut += 7) {
    error.clear();
    EXPECT_FALSE(LoadReferenceGraph(bytes.substr(0, cut), roots, &error)) << cut;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(roots.empty());
  }
  for (size_t at = 0; at < bytes.size(); at += 5) {
    std::string bad = bytes;
    bad[at] = char(bad[at] ^ 0x5A);
    if (LoadReferenceGraph(bad, roots, &error))
      for (ReferenceTarget* r : roots) if (r) r->DeleteMe();
  }

  // An object of a class this host does not know.
  std::string unknown = bytes;
  const std::string stdId("\x01\x00\x48\x5A", 4);  // part A of the standard material's ID
  const size_t at = unknown.find(stdId);
  ASSERT_NE(at, std::string::npos);
  unknown[at] = 0x7F;
  EXPECT_FALSE(LoadReferenceGraph(unknown, roots, &error));
  EXPECT_NE(error.find(L"unknown class"), std::wstring::npos);
}

// Keys an object keeps inside itself: linear between keys at a quarter and three quarters of
// the way (a midpoint reads the same either way round), held before the first and after the
// last; keying a keyed time replaces that key.
TEST(PointKeysTest, BetweenKeysAndKeyingAKeyedTime) {
  PointKeys k;
  EXPECT_EQ(k.At(50), Point3(0, 0, 0)) << "no keys";
  k.Set(400, Point3(40, 20, 0));
  k.Set(0, Point3(0, 0, 0));
  k.Set(100, Point3(10, 20, -30));
  const struct {
    TimeValue t;
    Point3 want;
  } cases[] = {
      {-50, {0, 0, 0}},        {0, {0, 0, 0}},          {25, {2.5f, 5, -7.5f}},
      {75, {7.5f, 15, -22.5f}}, {100, {10, 20, -30}},    {175, {17.5f, 20, -22.5f}},
      {325, {32.5f, 20, -7.5f}}, {400, {40, 20, 0}},     {900, {40, 20, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(k.At(c.t), c.want) << c.t;

  k.Set(100, Point3(10, 40, 0));
  ASSERT_EQ(k.Count(), 3);
  EXPECT_EQ(k.KeyTime(1), 100);
  EXPECT_EQ(k.At(75), Point3(7.5f, 30, 0)) << "approaching the replaced key";
  EXPECT_EQ(k.At(100), Point3(10, 40, 0));
  EXPECT_EQ(k.At(175), Point3(17.5f, 35, 0));
}

// A keyed controller between its keys as well as at them, with the time its value holds:
// an instant between keys, up to the first key before it, from the last one after it.
// Integers round the interpolated value; a key set at a keyed time replaces it.
TEST(ControlTest, ValuesAndValidityBetweenKeys) {
  auto* c = new Control(Control::kFloat);
  c->SetValue(0, Point3(2, 0, 0));
  c->SetValue(400, Point3(-6, 0, 0));
  c->SetValue(100, Point3(10, 0, 0));
  const struct {
    TimeValue t;
    float want;
    Interval valid;
  } cases[] = {
      {-80, 2, Interval(TIME_NEG_INFINITY, 0)},  {0, 2, Interval(TIME_NEG_INFINITY, 0)},
      {25, 4, Interval(25, 25)},                 {75, 8, Interval(75, 75)},
      {100, 10, Interval(100, 100)},             {175, 6, Interval(175, 175)},
      {325, -2, Interval(325, 325)},             {400, -6, Interval(400, TIME_POS_INFINITY)},
      {999, -6, Interval(400, TIME_POS_INFINITY)},
  };
  for (const auto& k : cases) {
    Interval valid = FOREVER;
    EXPECT_EQ(c->GetValue(k.t, valid).x, k.want) << k.t;
    EXPECT_EQ(valid, k.valid) << k.t;
  }
  c->SetValue(100, Point3(6, 0, 0));
  EXPECT_EQ(c->NumKeys(), 3);
  Interval valid = FOREVER;
  EXPECT_EQ(c->GetValue(75, valid).x, 5.0f) << "approaching the replaced key";
  c->DeleteMe();

  auto* n = new Control(Control::kInt);
  n->SetValue(0, Point3(0, 0, 0));
  n->SetValue(100, Point3(10, 0, 0));
  for (auto [t, want] : {std::pair{13, 1.0f}, {17, 2.0f}, {84, 8.0f}, {86, 9.0f}}) {
    valid = FOREVER;
    EXPECT_EQ(n->GetValue(t, valid).x, want) << t;
  }
  n->DeleteMe();
}

// Every kind of controller between its keys: points and colours move each component on its
// own, integers round half away from zero on both sides of it; one key holds for all time.
// The kind and the keys carry through a copy and through saving and loading.
TEST(ControlTest, EachKindBetweenKeysThroughCopyAndFile) {
  const struct {
    Control::Kind kind;
    Point3 a, b;    // keys at 0 and 200
    TimeValue t;
    Point3 want;
  } cases[] = {
      {Control::kPoint3, {0, 10, -4}, {8, -10, 4}, 50, {2, 5, -2}},
      {Control::kPoint3, {0, 10, -4}, {8, -10, 4}, 150, {6, -5, 2}},
      {Control::kColor, {1, 0, 0.5f}, {0, 1, 0.5f}, 50, {0.75f, 0.25f, 0.5f}},
      {Control::kColor, {0, 0.25f, 1}, {0, 1, 0.25f}, 100, {0, 0.625f, 0.625f}},
      {Control::kFloat, {0, 0, 0}, {-6, 0, 0}, 50, {-1.5f, 0, 0}},
      {Control::kInt, {0, 0, 0}, {-6, 0, 0}, 50, {-2, 0, 0}},   // -1.5
      {Control::kInt, {0, 0, 0}, {-6, 0, 0}, 25, {-1, 0, 0}},   // -0.75
      {Control::kInt, {0, 0, 0}, {-2, 0, 0}, 25, {0, 0, 0}},    // -0.25
      {Control::kInt, {0, 0, 0}, {6, 0, 0}, 50, {2, 0, 0}},     // 1.5
      {Control::kInt, {3, 0, 0}, {5, 0, 0}, 50, {4, 0, 0}},     // 3.5
  };
  for (const auto& c : cases) {
    auto* ctrl = new Control(c.kind);
    ctrl->SetValue(200, c.b);
    ctrl->SetValue(0, c.a);
    RemapDir remap;
    auto* copy = static_cast<Control*>(remap.CloneRef(ctrl));
    MemSave save;
    ctrl->Save(&save);
    MemLoad load(save.Bytes());
    auto* loaded = new Control(Control::kFloat);
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    for (Control* k : {ctrl, copy, loaded}) {
      const char* which = k == ctrl ? "keyed" : k == copy ? "copy" : "loaded";
      EXPECT_EQ(k->GetKind(), c.kind) << which;
      Interval valid = FOREVER;
      EXPECT_EQ(k->GetValue(c.t, valid), c.want) << which << " kind " << c.kind << " at " << c.t;
      valid = FOREVER;
      EXPECT_EQ(k->GetValue(0, valid), c.a) << which;
      EXPECT_EQ(k->GetValue(200, valid), c.b) << which;
    }
    for (Control* k : {ctrl, copy, loaded}) k->DeleteMe();
  }

  auto* one = new Control(Control::kPoint3);
  one->SetValue(100, Point3(1, 2, 3));
  for (TimeValue t : {-500, 100, 900}) {
    Interval valid = FOREVER;
    EXPECT_EQ(one->GetValue(t, valid), Point3(1, 2, 3)) << t;
    EXPECT_TRUE(valid.IsInfinite()) << "one key holds for all time: " << t;
  }
  one->DeleteMe();
}

// Deleting a key joins its neighbours; setting and deleting keys undo and redo as a whole.
TEST(ControlTest, DeletingAndSettingKeysUndoAndRedo) {
  auto* c = new Control(Control::kFloat);
  c->SetValue(0, Point3(0, 0, 0));
  c->SetValue(100, Point3(10, 0, 0));
  c->SetValue(200, Point3(40, 0, 0));
  auto at = [&](TimeValue t) {
    Interval valid = FOREVER;
    return c->GetValue(t, valid).x;
  };
  theHold.Begin();
  c->DeleteKeyAtTime(100);
  theHold.Accept(_T("delete key"));
  EXPECT_FALSE(c->IsKeyAtTime(100));
  EXPECT_EQ(c->NumKeys(), 2);
  EXPECT_EQ(at(100), 20.0f) << "halfway between the keys left";
  EXPECT_EQ(at(50), 10.0f);
  c->DeleteKeyAtTime(150);  // no key there: nothing changes
  EXPECT_EQ(c->NumKeys(), 2);

  theHold.Begin();
  c->SetValue(50, Point3(30, 0, 0));
  theHold.Accept(_T("set key"));
  EXPECT_EQ(c->GetKeyTime(1), 50) << "inserted in time order";
  EXPECT_EQ(at(25), 15.0f);
  EXPECT_EQ(at(125), 35.0f);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(c->NumKeys(), 2);
  EXPECT_EQ(at(100), 20.0f);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(c->IsKeyAtTime(100));
  EXPECT_EQ(at(50), 5.0f);
  EXPECT_EQ(at(150), 25.0f);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(at(100), 20.0f);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(at(25), 15.0f);
  theHold.ClearUndoStack();
  c->DeleteMe();
}

// Keys read back from a file only in strictly rising time: two at one time, or one going
// back, is a damaged file.
TEST(PointKeysTest, LoadRefusesKeysNotStrictlyRising) {
  const struct {
    std::vector<TimeValue> times;
    IOResult want;
  } cases[] = {
      {{0, 160, 320}, IO_OK},
      {{0, 160, 160}, IO_ERROR},
      {{160, 160}, IO_ERROR},
      {{160, 0}, IO_ERROR},
      {{-160}, IO_OK},
  };
  for (const auto& c : cases) {
    MemSave save;
    save.BeginChunk(1);
    save.WriteValue(int(c.times.size()));
    for (size_t i = 0; i < c.times.size(); ++i) {
      save.WriteValue(c.times[i]);
      save.WriteValue(Point3(float(i), 0, 0));
    }
    save.EndChunk();
    MemLoad load(save.Bytes());
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    PointKeys keys;
    EXPECT_EQ(keys.Load(&load), c.want) << c.times.size() << " keys, the last at " << c.times.back();
    if (c.want == IO_OK) {
      ASSERT_EQ(keys.Count(), int(c.times.size()));
      EXPECT_EQ(keys.At(c.times.back()), Point3(float(c.times.size() - 1), 0, 0));
    }
  }
}

}  // namespace
