/*
 * Tests parameter blocks end to end. A ParamBlockDesc2 declares each parameter's id, type, flags
 * and defaults; an owner class builds its auto blocks through its class descriptor and keeps them
 * as references; the tests then drive sets, reads, tables, controllers and undo through theHold.
 * Cloning goes through RemapDir and storage through MemSave and MemLoad or the scene file, and the
 * tests run the post-load callbacks before deleting a loaded block. A middle group checks keyed
 * controllers and PointKeys at and between their keys. The Kinds group takes one parameter of each
 * kind to its index bounds and refusals, and feeds the loader hand-written damaged chunks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "host.h"
#include "iparamb2.h"
#include "isave.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

// Id of ownerBlock, which Owner keeps in its reference 0.
enum { kBlock = 0 };
// Parameter ids in declaration order; IndexToId(2) answering kColor depends on that order.
enum { kCount, kSize, kColor, kName, kNodeTab, kIntTab, kMap, kOn, kMtlTab };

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

// kCount resets with P_RESET_DEFAULT, is limited to 0..10 and uses a spinner on dialog ids 1001
// and 1002. kSize goes through sizeAccessor, and kIntTab starts with two entries of 7. kMap is
// held in the owner's reference 1 through P_OWNERS_REF with RefNo(1), not in the block.
ParamBlockDesc2 ownerBlock(
    kBlock, _T("basic"), 0, &ownerDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kCount, _T("count"), TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT)
            .Default(3).Range(0, 10).Ui(UI_SPINNER, {1001, 1002}, EDIT_INT, 1.0f),
        ParamDef(kSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE).Default(1.5f).Accessor(&sizeAccessor),
        ParamDef(kColor, _T("color"), TYPE_RGBA, P_ANIMATABLE).Default(Color(1, 0, 0)),
        ParamDef(kName, _T("name"), TYPE_STRING).Default(_T("abc")),
        ParamDef(kNodeTab, _T("nodes"), TYPE_INODE_TAB, P_VARIABLE_SIZE),
        ParamDef(kIntTab, _T("ints"), TYPE_INT_TAB).Default(7).TabSize(2),
        ParamDef(kMap, _T("map"), TYPE_TEXMAP, P_OWNERS_REF).RefNo(1),
        ParamDef(kOn, _T("on"), TYPE_BOOL).Default(1),
        ParamDef(kMtlTab, _T("mtls"), TYPE_MTL_TAB, P_VARIABLE_SIZE),
    });

class Owner : public ReferenceTarget {
 public:
  // MakeAutoParamBlocks builds ownerBlock and sets it through SetReference(0).
  Owner() { ownerDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return ownerDesc.ClassID(); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : i == 1 ? map : nullptr; }
  // Reference 0 is the block; reference 1 is whatever the block's kMap parameter puts there.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
    if (i == 1) map = t;
  }
  // Records only messages from the block, with the parameter it last notified about, so a test can
  // tell which set sent a change.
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

// An empty Texmap subclass, enough for kMap, which takes maps only.
class Map : public Texmap {};

struct ParamBlocks : testing::Test {
  static void SetUpTestSuite() { GetClassRegistry().Add(&ownerDesc); }
  // The holder's reference keeps the new owner for the test. Teardown drops that reference before
  // it clears the undo stack and resets the scene.
  void SetUp() override { owner = new Owner(); holder->ReplaceReference(0, owner); }
  void TearDown() override {
    holder->DeleteReference(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // Each fixture instance makes a fresh holder with one reference slot.
  TestTarget* holder = new TestTarget(1);
  Owner* owner = nullptr;
  // Reads the current block each time, since a replaced reference or a load can change it.
  IParamBlock2* pb() { return owner->block; }
};

TEST_F(ParamBlocks, AutoBlockStartsFromTheDefaults) {
  ASSERT_NE(pb(), nullptr);
  EXPECT_EQ(pb()->GetOwner(), owner);
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kSize), 1.5f);
  EXPECT_EQ(pb()->GetColor(kColor), Color(1, 0, 0));
  EXPECT_EQ(MSTR(pb()->GetStr(kName)), MSTR(_T("abc")));
  EXPECT_EQ(pb()->Count(kIntTab), 2);
  EXPECT_EQ(pb()->GetInt(kIntTab, 0, 1), 7);
  EXPECT_EQ(pb()->Count(kNodeTab), 0);
  EXPECT_EQ(pb()->GetParameterType(kIntTab), 0x801);
  EXPECT_EQ(pb()->GetParameterType(kOn), 4);
  EXPECT_EQ(ownerBlock.IndexToId(2), kColor);
  // The dialog ids declared with Ui() come back from the descriptor's definition.
  EXPECT_EQ(ownerBlock.GetParamDef(kCount)->ui.ids, (std::vector<int>{1001, 1002}));
}

TEST_F(ParamBlocks, SetsAreUndoableAndNameTheParameter) {
  // Both sets between Begin and Accept form one undo step: one Undo takes count back to 3 and
  // colour back to red together.
  theHold.Begin();
  EXPECT_TRUE(pb()->SetValue(kCount, 0, 5));
  EXPECT_TRUE(pb()->SetValue(kColor, 0, Color(0, 1, 0)));
  theHold.Accept(_T("Edit"));
  ASSERT_FALSE(owner->messages.empty());
  EXPECT_EQ(owner->messages.back().message, REFMSG_CHANGE);
  // The last message names kColor, the parameter of the last set.
  EXPECT_EQ(owner->messages.back().param, kColor);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_EQ(pb()->GetColor(kColor), Color(1, 0, 0));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(pb()->GetInt(kCount), 5);

  // Refused: unknown ids, wrong types, indices outside a table.
  EXPECT_FALSE(pb()->SetValue(99, 0, 1));
  // kName holds text, so a float is refused.
  EXPECT_FALSE(pb()->SetValue(kName, 0, 1.0f));
  // Index 5 is past kIntTab's two entries.
  EXPECT_FALSE(pb()->SetValue(kIntTab, 0, 1, 5));
  // A node table refuses a material.
  EXPECT_FALSE(pb()->SetValue(kNodeTab, 0, static_cast<ReferenceTarget*>(new StdMtl())));
  Interval v;
  const TCHAR* s = nullptr;
  // Reading an int as text fails.
  EXPECT_FALSE(pb()->GetValue(kCount, 0, s, v));
}

TEST_F(ParamBlocks, ValuesOfAnotherFamilyConvertOrAreRefused) {
  // A float into an int parameter drops its fraction, as a C cast does.
  struct {
    float given;
    int kept;
  } const toInt[] = {{2.7f, 2}, {6.5f, 6}, {9.0f, 9}};
  for (const auto& c : toInt) {
    // Each set answers true: the value is converted, not refused.
    EXPECT_TRUE(pb()->SetValue(kCount, 0, c.given));
    EXPECT_EQ(pb()->GetInt(kCount), c.kept) << c.given;
  }
  // A map slot takes maps only: a material or a node is refused and the slot stays empty.
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(), _T("n"));
  ASSERT_NE(node, nullptr);
  for (ReferenceTarget* wrong : {static_cast<ReferenceTarget*>(new StdMtl()),
                                 static_cast<ReferenceTarget*>(node)}) {
    EXPECT_FALSE(pb()->SetValue(kMap, 0, wrong));
    // Neither the owner's reference 1 nor the block's read sees the refused target.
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
  // Halfway between the key of 1.5 at 0 and the key of 10 at 4800: (1.5 + 10) / 2 = 5.75.
  EXPECT_FLOAT_EQ(f, 5.75f);
  // Between keys the value holds for that instant only.
  EXPECT_EQ(valid, Interval(2400, 2400));
  valid = FOREVER;
  pb()->GetValue(kSize, 9600, f, valid);
  EXPECT_FLOAT_EQ(f, 10.0f);
  // After the last key the value holds from that key onward.
  EXPECT_EQ(valid, Interval(4800, TIME_POS_INFINITY));
  EXPECT_TRUE(pb()->KeyFrameAtTime(kSize, 4800));
  EXPECT_FALSE(pb()->KeyFrameAtTime(kSize, 2400));

  valid = FOREVER;
  // kCount has no controller, so valid stays FOREVER.
  pb()->GetValue(kCount, 100, f, valid);
  EXPECT_TRUE(valid.IsInfinite()) << "constant values hold forever";
  EXPECT_FALSE(pb()->AssignController(kName)) << "strings do not animate";
}

TEST_F(ParamBlocks, ClonesKeepTheirAnimation) {
  ASSERT_TRUE(pb()->AssignController(kSize));
  ASSERT_TRUE(pb()->SetValue(kSize, 4800, 5.0f));
  RemapDir remap;
  // The clone's controller is a copy, not the original, yet it reads the same at 0 and 4800. The
  // test owns the copy and deletes it.
  auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pb()));
  ASSERT_NE(copy->GetController(kSize), nullptr);
  EXPECT_NE(copy->GetController(kSize), pb()->GetController(kSize)) << "a copy of the controller";
  EXPECT_FLOAT_EQ(copy->GetFloat(kSize, 4800), pb()->GetFloat(kSize, 4800));
  EXPECT_FLOAT_EQ(copy->GetFloat(kSize, 0), pb()->GetFloat(kSize, 0));
  delete copy;
}

TEST_F(ParamBlocks, AccessorRunsOnSetsButNotOnResetOrClone) {
  sizeAccessor.sets = 0;
  // 2.0 goes through the accessor and is stored as 4.0.
  pb()->SetValue(kSize, 0, 2.0f);
  EXPECT_EQ(sizeAccessor.sets, 1);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kSize), 4.0f);

  auto* copy = static_cast<Owner*>(nullptr);
  RemapDir remap;
  // The clone holds 4.0 and the counter stays at 1: cloning copies the stored value without
  // calling Set.
  auto* blockCopy = static_cast<IParamBlock2*>(remap.CloneRef(pb()));
  EXPECT_FLOAT_EQ(blockCopy->GetFloat(kSize), 4.0f);
  delete blockCopy;
  (void)copy;

  pb()->SetValue(kCount, 0, 9);
  pb()->SetValue(kOn, 0, 0);
  // With true, Reset touches only P_RESET_DEFAULT parameters: kCount goes back to 3 and kOn keeps
  // its 0.
  ownerDesc.Reset(owner, true);
  EXPECT_EQ(pb()->GetInt(kCount), 3);
  EXPECT_EQ(pb()->GetInt(kOn), 0) << "only flagged parameters reset";
  // A full reset puts back every default, kSize's 1.5 included, still without the accessor: sets
  // stays 1.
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
  // Append answers the new count.
  EXPECT_EQ(pb()->Append(kNodeTab, 2, add), 2);
  PB2Value mid;
  mid.r = c;
  // Inserting C at 1 gives A, C, B; Insert answers the new count, 3.
  EXPECT_EQ(pb()->Insert(kNodeTab, 1, 1, &mid), 3);
  theHold.Accept(_T("Add"));
  EXPECT_EQ(pb()->GetINode(kNodeTab, 0, 1), c);
  EXPECT_TRUE(a->HasDependent(pb())) << "the table references the node";

  theHold.Begin();
  // Deleting two from index 0 removes A and C and leaves B alone.
  EXPECT_EQ(pb()->Delete(kNodeTab, 0, 2), 1);
  theHold.Accept(_T("Remove"));
  EXPECT_EQ(pb()->GetINode(kNodeTab, 0, 0), b);
  // The first Undo restores the deletion step whole: A, C, B.
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(pb()->Count(kNodeTab), 3);
  EXPECT_EQ(pb()->GetINode(kNodeTab, 0, 0), a);
  EXPECT_EQ(pb()->GetINode(kNodeTab, 0, 1), c);
  // The second Undo takes back the add step, Append and Insert together.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->Count(kNodeTab), 0);

  // Index 5 is past the end of the empty table: refused, and the answer is the count, 0.
  EXPECT_EQ(pb()->Insert(kNodeTab, 5, 1, &mid), 0) << "no insert past the end";
  const int ints = pb()->Count(kIntTab);
  ASSERT_NE(ints, 4);
  theHold.Begin();
  // Growing from 2 to 4 fills entries 2 and 3 with the declared default 7.
  EXPECT_EQ(pb()->SetCount(kIntTab, 4), 4);
  theHold.Accept(_T("Count"));
  EXPECT_EQ(pb()->GetInt(kIntTab, 0, 3), 7) << "new entries take the default";
  // A negative count is refused; the answer is the unchanged count, 4.
  EXPECT_EQ(pb()->SetCount(kIntTab, -1), 4);
  EXPECT_EQ(pb()->Count(kCount), 0) << "not a table";
  ASSERT_TRUE(theHold.Undo());
  // Undoing the SetCount step brings back the size read before it.
  EXPECT_EQ(pb()->Count(kIntTab), ints) << "undoing a new count gives the table its old size";
}

TEST_F(ParamBlocks, DeletedTargetEmptiesItsTableEntry) {
  auto* m = new StdMtl();
  PB2Value v;
  v.r = m;
  pb()->Append(kMtlTab, 1, &v);
  owner->messages.clear();
  // The table keeps its count: the deletion empties the entry instead of removing it, and the
  // owner hears message 562 naming kMtlTab.
  m->DeleteMe();
  EXPECT_EQ(pb()->Count(kMtlTab), 1);
  EXPECT_EQ(pb()->GetMtl(kMtlTab, 0, 0), nullptr);
  ASSERT_FALSE(owner->messages.empty());
  EXPECT_EQ(owner->messages.back().message, RefMessage(562));
  EXPECT_EQ(owner->messages.back().param, kMtlTab);
}

TEST_F(ParamBlocks, OwnersReferenceHoldsTheMap) {
  auto* m = new Map();
  // The set lands in the owner's reference 1, which both owner->map and the block read.
  EXPECT_TRUE(pb()->SetValue(kMap, 0, static_cast<ReferenceTarget*>(m)));
  EXPECT_EQ(owner->map, m);
  EXPECT_EQ(pb()->GetTexmap(kMap), m);
  EXPECT_EQ(pb()->NumRefs(), 3) << "one controller slot each for count, size and colour; "
                                  "the map is the owner's reference";
}

TEST_F(ParamBlocks, DefaultsAndNamesChangeAtRunTime) {
  // SetCreationDefault changes what objects made afterwards start from.
  ownerBlock.SetCreationDefault(kCount, 8);
  auto* fresh = new Owner();
  // Replacing the holder's reference lets the test's first owner go.
  holder->ReplaceReference(0, fresh);  // owner goes, fresh stays
  EXPECT_EQ(fresh->block->GetInt(kCount), 8) << "new objects start from the saved default";
  auto* other = new Owner();
  // Restored to the declared 3 for later tests; other was already made with 8.
  ownerBlock.SetCreationDefault(kCount, 3);
  EXPECT_EQ(other->block->GetInt(kCount), 8) << "existing objects keep their values";
  delete other;
  // Teardown now releases fresh through the holder.
  owner = fresh;

  // Renaming changes what FindParamByName matches. RestoreParamName brings back the declared
  // "nodes", and the temporary name no longer matches anything.
  ownerBlock.SetParamName(kNodeTab, _T("edgeOutlineVisible"));
  EXPECT_EQ(ownerBlock.FindParamByName(_T("edgeOutlineVisible")), ownerBlock.GetParamDef(kNodeTab));
  ownerBlock.RestoreParamName(kNodeTab);
  EXPECT_EQ(ownerBlock.GetParamDef(kNodeTab)->internalName, MSTR(_T("nodes")));
  EXPECT_EQ(ownerBlock.FindParamByName(_T("edgeOutlineVisible")), nullptr);
}

TEST_F(ParamBlocks, SaveAndLoadRoundTripsValuesAndTables) {
  pb()->SetValue(kCount, 0, 4);
  pb()->SetValue(kName, 0, _T("日本"));
  pb()->SetCount(kIntTab, 3);
  pb()->SetValue(kIntTab, 0, 42, 2);
  MemSave save;
  // Save answers IO_OK and leaves every chunk closed.
  ASSERT_EQ(pb()->Save(&save), IO_OK);
  ASSERT_TRUE(save.Balanced());

  // A blank block learns its descriptor from the data: GetDesc afterwards is ownerBlock.
  auto* loaded = new IParamBlock2();
  MemLoad load(save.Bytes());
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  // The post-load callbacks run after Load, as a loader runs them, before any value is read.
  load.RunPostLoadCallbacks();
  EXPECT_EQ(loaded->GetDesc(), &ownerBlock);
  EXPECT_EQ(loaded->GetInt(kCount), 4);
  EXPECT_EQ(MSTR(loaded->GetStr(kName)), MSTR(_T("日本")));
  EXPECT_EQ(loaded->Count(kIntTab), 3);
  EXPECT_EQ(loaded->GetInt(kIntTab, 0, 2), 42);
  delete loaded;

  // Every cut of the file fails cleanly or loads what is whole.
  for (size_t cut = 0; cut < save.Bytes().size(); cut += 3) {
    // Prefixes at every third byte. Nothing is asserted about the result, only that Load, the
    // callbacks and the deletion finish for each one.
    auto* partial = new IParamBlock2();
    MemLoad bad(save.Bytes().substr(0, cut));
    partial->Load(&bad);
    bad.RunPostLoadCallbacks();
    delete partial;
  }
}

}  // namespace

namespace {

// Same setup as ParamBlocks: a holder with a fresh Owner.
struct SceneFile : ParamBlocks {};

TEST_F(SceneFile, SaveThenLoadKeepsTheGraphItsSharingTablesAndKeys) {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  // B is made as a child of A, and the load must keep that link.
  INode* b = ip->CreateObjectNode(nullptr, _T("B"), a);
  auto* red = new StdMtl();
  red->diffuse = Color(1, 0, 0);
  red->SetName(_T("赤"));
  // Red is shared: it is sub-material 0 of the multi on A and also B's own material.
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, red);
  a->SetMtl(multi);
  b->SetMtl(red);
  // C's object is the test's owner, so C depends on the owner's block.
  INode* c = ip->CreateObjectNode(owner, _T("C"));
  PB2Value loop;
  loop.r = c;
  EXPECT_EQ(pb()->Append(kNodeTab, 1, &loop), 0) << "C holds the block's owner: a loop";
  pb()->AssignController(kSize);
  pb()->SetValue(kSize, 4800, 5.0f);  // doubled by the accessor
  PB2Value nodes[2];
  nodes[0].r = b;
  nodes[1].r = a;
  // Appended after the refused loop, so the table holds B, then A.
  pb()->Append(kNodeTab, 2, nodes);
  pb()->SetValue(kName, 0, _T("日本"));

  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"zhost_scene_test.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  ip->ResetScene();
  holder->DeleteReference(0);  // the old owner goes with the old scene
  EXPECT_EQ(ip->GetINodeByName(_T("A")), nullptr);

  // Loading recreates Owner through the registered OwnerDesc; the loaded objects are found again
  // by node name.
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
  // From the saved keys, 1.5 at 0 and 10 at 4800, halfway gives 5.75.
  EXPECT_FLOAT_EQ(block->GetFloat(kSize, 2400), 5.75f);
  EXPECT_TRUE(block->KeyFrameAtTime(kSize, 4800));
  ASSERT_EQ(block->Count(kNodeTab), 2);
  EXPECT_EQ(block->GetINode(kNodeTab, 0, 0), b2);
  EXPECT_EQ(block->GetINode(kNodeTab, 0, 1), a2);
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
  // The graph under the root node goes into bytes, which the loops below cut and alter.
  ASSERT_TRUE(SaveReferenceGraph({ip->GetRootNode()}, bytes));

  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  // Every seventh prefix short of the whole file must fail with a message and return no roots.
  for (size_t cut = 0; cut + 1 < bytes.size(); cut += 7) {
    error.clear();
    EXPECT_FALSE(LoadReferenceGraph(bytes.substr(0, cut), roots, &error)) << cut;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(roots.empty());
  }
  // Every fifth byte is XOR-ed with 0x5A. Such a load may succeed or fail, and any roots it
  // returns are deleted.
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
  // A first byte of 0x7F turns that ID into one the registry has no class for.
  unknown[at] = 0x7F;
  EXPECT_FALSE(LoadReferenceGraph(unknown, roots, &error));
  EXPECT_NE(error.find(L"unknown class"), std::wstring::npos);
}

// Keys an object keeps inside itself: linear between keys at a quarter and three quarters of
// the way (a midpoint reads the same either way round), held before the first and after the
// last; keying a keyed time replaces that key.
TEST(PointKeysTest, BetweenKeysAndKeyingAKeyedTime) {
  // Keys go in out of time order; At reads them in time order.
  PointKeys k;
  EXPECT_EQ(k.At(50), Point3(0, 0, 0)) << "no keys";
  k.Set(400, Point3(40, 20, 0));
  k.Set(0, Point3(0, 0, 0));
  k.Set(100, Point3(10, 20, -30));
  // 25 lies a quarter of the way from 0 to 100: (10, 20, -30) / 4 = (2.5, 5, -7.5). 175 lies a
  // quarter of the way from 100 to 400: x = 10 + 30 / 4 = 17.5 and z = -30 + 30 / 4 = -22.5.
  const struct {
    TimeValue t;
    Point3 want;
  } cases[] = {
      {-50, {0, 0, 0}},        {0, {0, 0, 0}},          {25, {2.5f, 5, -7.5f}},
      {75, {7.5f, 15, -22.5f}}, {100, {10, 20, -30}},    {175, {17.5f, 20, -22.5f}},
      {325, {32.5f, 20, -7.5f}}, {400, {40, 20, 0}},     {900, {40, 20, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(k.At(c.t), c.want) << c.t;

  // Replaces the key at 100 instead of adding one. Count stays 3, and 75 reads three quarters of
  // the new (10, 40, 0).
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
  // Keys 2 at 0, 10 at 100 and -6 at 400, set out of order; only x is checked.
  auto* c = new Control(Control::kFloat);
  c->SetValue(0, Point3(2, 0, 0));
  c->SetValue(400, Point3(-6, 0, 0));
  c->SetValue(100, Point3(10, 0, 0));
  // 25 reads 2 + 8 / 4 = 4, 175 reads 10 - 16 / 4 = 6 and 325 reads 10 - 16 * 3 / 4 = -2. At or
  // before the first key the validity reaches back to negative infinity; at or after the last it
  // runs on to positive infinity.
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
  // The key at 100 becomes 6, so 75 reads 2 + 4 * 3 / 4 = 5.
  c->SetValue(100, Point3(6, 0, 0));
  EXPECT_EQ(c->NumKeys(), 3);
  Interval valid = FOREVER;
  EXPECT_EQ(c->GetValue(75, valid).x, 5.0f) << "approaching the replaced key";
  c->DeleteMe();

  // An int controller going from 0 to 10 over 100 ticks: 13 gives 1.3, rounded to 1; 17 gives 1.7,
  // rounded to 2; 84 and 86 give 8 and 9.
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
  // Each case keys a at 0 and b at 200, then reads t; the int lines note the unrounded value. The
  // second colour case, at 100, is the midpoint, where 0.25 and 1 average to 0.625.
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
    // b goes in before a, so every case also checks ordering by time.
    ctrl->SetValue(200, c.b);
    ctrl->SetValue(0, c.a);
    RemapDir remap;
    auto* copy = static_cast<Control*>(remap.CloneRef(ctrl));
    MemSave save;
    ctrl->Save(&save);
    MemLoad load(save.Bytes());
    // Built as kFloat, so the right kind afterwards shows that Load restores the kind from the
    // data.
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

  // A single key at 100 gives its value at -500 and 900 too.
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
  // Keys at 0, 100 and 200 with values 0, 10 and 40.
  auto* c = new Control(Control::kFloat);
  c->SetValue(0, Point3(0, 0, 0));
  c->SetValue(100, Point3(10, 0, 0));
  c->SetValue(200, Point3(40, 0, 0));
  auto at = [&](TimeValue t) {
    Interval valid = FOREVER;
    return c->GetValue(t, valid).x;
  };
  theHold.Begin();
  // Inside a hold, the deletion is one undo step. Time 100 then lies halfway between 0 and 40: 20.
  c->DeleteKeyAtTime(100);
  theHold.Accept(_T("delete key"));
  EXPECT_FALSE(c->IsKeyAtTime(100));
  EXPECT_EQ(c->NumKeys(), 2);
  EXPECT_EQ(at(100), 20.0f) << "halfway between the keys left";
  EXPECT_EQ(at(50), 10.0f);
  c->DeleteKeyAtTime(150);  // no key there: nothing changes
  EXPECT_EQ(c->NumKeys(), 2);

  theHold.Begin();
  // A key at 50 falls between 0 and 200, so it becomes key 1. 25 reads 15, and 125 reads 30 + 10 *
  // 75 / 150 = 35.
  c->SetValue(50, Point3(30, 0, 0));
  theHold.Accept(_T("set key"));
  EXPECT_EQ(c->GetKeyTime(1), 50) << "inserted in time order";
  EXPECT_EQ(at(25), 15.0f);
  EXPECT_EQ(at(125), 35.0f);

  // The first Undo removes the key at 50 and leaves 0 and 200. The second brings back the key at
  // 100, so 50 reads 5 and 150 reads 25.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(c->NumKeys(), 2);
  EXPECT_EQ(at(100), 20.0f);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(c->IsKeyAtTime(100));
  EXPECT_EQ(at(50), 5.0f);
  EXPECT_EQ(at(150), 25.0f);
  // Redo reapplies both steps in their order.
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
    // The chunk that PointKeys::Load reads: a count, then each key's time and point, with key i at
    // (i, 0, 0).
    save.BeginChunk(1);
    save.WriteValue(int(c.times.size()));
    for (size_t i = 0; i < c.times.size(); ++i) {
      save.WriteValue(c.times[i]);
      save.WriteValue(Point3(float(i), 0, 0));
    }
    save.EndChunk();
    MemLoad load(save.Bytes());
    // The chunk is opened here, so Load reads from inside it.
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    PointKeys keys;
    EXPECT_EQ(keys.Load(&load), c.want) << c.times.size() << " keys, the last at " << c.times.back();
    if (c.want == IO_OK) {
      ASSERT_EQ(keys.Count(), int(c.times.size()));
      // The last key, read at its own time, gives its own point.
      EXPECT_EQ(keys.At(c.times.back()), Point3(float(c.times.size() - 1), 0, 0));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// One parameter of each kind: every index at its bounds, every refusal, and every value
// through clone, save and load.

namespace {

// Ids of kindsBlock in declaration order, so each id equals its index, which the IdToIndex checks
// rely on.
enum {
  kkInt, kkTime, kkAColor, kkImage, kkPointer, kkTex, kkNode, kkMtl, kkGuarded, kkTable,
  kkOwnerMap, kkMaps, kkPointers, kkImages, kkFile,
};
// Number of parameters in kindsBlock.
constexpr int kKindsParams = 15;
constexpr int kKindsSlots = 4;  // the int's controller, the map, the node and the material

// Refuses one word; counts reads of the time.
struct KindsAccessor : PBAccessor {
  int gets = 0;
  MSTR given;  // a text the owner gives on each read of the guarded one, when set
  // Refuses with a reason only the text "bad" for kkGuarded; every other set passes unchanged.
  bool TrySet(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue, MSTR& reason) override {
    if (id != kkGuarded || v.s != _T("bad")) return true;
    reason = _T("not that word");
    return false;
  }
  // Counts reads of kkTime. For kkGuarded it replaces the value read with given when given is not
  // empty.
  void Get(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue, Interval&) override {
    if (id == kkTime) ++gets;
    if (id == kkGuarded && !given.empty()) v.s = given;
  }
} kindsAccessor;

class KindsDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Kinds"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0C); }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("TestKinds"); }
} kindsDesc;

// Only kkInt and kkTime are flagged animatable. kkPointer and kkPointers hold targets without
// references, kkOwnerMap lives in the owner's reference 2, and kkTable starts as two 7s. The
// block's own reference slots are kkInt's controller, then kkTex, kkNode and kkMtl, with each
// entry of a table of maps adding one more.
ParamBlockDesc2 kindsBlock(
    0, _T("kinds"), 0, &kindsDesc, P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(kkInt, _T("int"), TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT).Default(3),
        ParamDef(kkTime, _T("time"), TYPE_TIMEVALUE, P_ANIMATABLE).Default(160).Accessor(&kindsAccessor),
        ParamDef(kkAColor, _T("acolor"), TYPE_FRGBA).Default(AColor(0.1f, 0.2f, 0.3f, 0.4f)),
        ParamDef(kkImage, _T("image"), TYPE_BITMAP),
        ParamDef(kkPointer, _T("pointer"), TYPE_REFTARG, P_NO_REF),
        ParamDef(kkTex, _T("tex"), TYPE_TEXMAP),
        ParamDef(kkNode, _T("node"), TYPE_INODE),
        ParamDef(kkMtl, _T("mtl"), TYPE_MTL),
        ParamDef(kkGuarded, _T("guarded"), TYPE_STRING).Default(_T("fine")).Accessor(&kindsAccessor),
        ParamDef(kkTable, _T("table"), TYPE_INT_TAB, P_VARIABLE_SIZE).Default(7).TabSize(2),
        ParamDef(kkOwnerMap, _T("ownerMap"), TYPE_TEXMAP, P_OWNERS_REF).RefNo(2),
        ParamDef(kkMaps, _T("maps"), TYPE_TEXMAP_TAB, P_VARIABLE_SIZE),
        ParamDef(kkPointers, _T("pointers"), TYPE_REFTARG_TAB, P_VARIABLE_SIZE | P_NO_REF),
        ParamDef(kkImages, _T("images"), TYPE_BITMAP | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kkFile, _T("file"), TYPE_FILENAME),
    });

// A block the owner makes itself, when it wants one.
ParamBlockDesc2 kindsManual(1, _T("manual"), 0, &kindsDesc, 0, 1,
                            {ParamDef(0, _T("level"), TYPE_INT).Default(2),
                             ParamDef(kkMaps, _T("count"), TYPE_INT).Default(1)});

class Kinds : public ReferenceTarget {
 public:
  Kinds() { kindsDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return kindsDesc.ClassID(); }
  // Block, manual block and the owner's map, in that order.
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override {
    return i == 0 ? block : i == 1 ? manual : i == 2 ? map : nullptr;
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle t, PartID&, RefMessage m,
                             bool) override {
    // Notes only messages from the current block, and none while block is null.
    if (t == block && block) messages.push_back({m, block->LastNotifyParamID()});
    return REF_SUCCEED;
  }
  IParamBlock2* block = nullptr;
  ReferenceTarget* manual = nullptr;
  ReferenceTarget* map = nullptr;
  struct Note {
    RefMessage message;
    ParamID param;
  };
  std::vector<Note> messages;

 protected:
  // Slot 0 keeps only a parameter block, of any descriptor; slots 1 and 2 keep any target.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
    if (i == 1) manual = t;
    if (i == 2) map = t;
  }
};

void* KindsDesc::Create(BOOL) { return new Kinds(); }

// A map that counts its deletions.
class CountedMap : public Texmap {
 public:
  // gone_ goes up on destruction, so a test sees when a map is really freed and not just let go.
  explicit CountedMap(int* gone) : gone_(gone) {}
  ~CountedMap() override { ++*gone_; }

 private:
  int* gone_;
};

struct ParamKinds : testing::Test {
  static void SetUpTestSuite() {
    GetClassRegistry().Add(&kindsDesc);
    // New objects start apart from what a reset gives.
    kindsBlock.SetCreationDefault(kkInt, 5);
  }
  static void TearDownTestSuite() { GetClassRegistry().Remove(&kindsDesc); }
  void SetUp() override {
    kinds = new Kinds();
    holder->ReplaceReference(0, kinds);
  }
  void TearDown() override {
    holder->DeleteReference(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  TestTarget* holder = new TestTarget(1);
  Kinds* kinds = nullptr;
  IParamBlock2* pb() { return kinds->block; }
};

TEST_F(ParamKinds, DescriptorLookupsStopAtTheirBounds) {
  const int n = kindsBlock.Count();
  ASSERT_EQ(n, kKindsParams);
  const struct {
    int index;
    ParamID id;  // -1: none
  } cases[] = {{-1, -1}, {0, kkInt}, {1, kkTime}, {n - 1, kkFile}, {n, -1}, {n + 1, -1}};
  // -1, n and n + 1 are out of range: no id, no definition and an empty sub-anim name. 0, 1 and n
  // - 1 are the first, second and last declared parameters.
  for (const auto& c : cases) {
    EXPECT_EQ(kindsBlock.IndexToId(c.index), c.id) << c.index;
    const ParamDef* d = kindsBlock.GetParamDefByIndex(c.index);
    EXPECT_EQ(d ? d->id : ParamID(-1), c.id) << c.index;
    EXPECT_EQ(pb()->SubAnimName(c.index).empty(), c.id < 0) << c.index;
  }
  for (ParamID id : {ParamID(kkInt), ParamID(kkTime), ParamID(kkFile)}) {
    EXPECT_EQ(kindsBlock.IdToIndex(id), id);
    ASSERT_NE(kindsBlock.GetParamDef(id), nullptr) << id;
    EXPECT_EQ(kindsBlock.GetParamDef(id)->id, id);
    EXPECT_NE(pb()->GetParameterType(id), -1) << id;
  }
  // Negative, just past the last or unused ids all give index -1 and no definition, and
  // GetParameterType answers -1.
  for (ParamID id : {ParamID(-1), ParamID(n), ParamID(n + 1), ParamID(99)}) {
    EXPECT_EQ(kindsBlock.IdToIndex(id), -1) << id;
    EXPECT_EQ(kindsBlock.GetParamDef(id), nullptr) << id;
    EXPECT_EQ(pb()->GetParameterType(id), -1) << id;
  }
  // A null name finds nothing.
  EXPECT_EQ(kindsBlock.FindParamByName(nullptr), nullptr);
  EXPECT_EQ(kindsBlock.FindParamByName(_T("images")), kindsBlock.GetParamDef(kkImages));
}

TEST_F(ParamKinds, SubAnimsAndReferencesStopAtTheirBounds) {
  ASSERT_TRUE(pb()->AssignController(kkInt));
  auto* mtl = new StdMtl();
  ASSERT_TRUE(pb()->SetValue(kkMtl, 0, static_cast<ReferenceTarget*>(mtl)));
  // One sub-anim per parameter, 15, whether or not it holds anything.
  const int subs = pb()->NumSubs();
  ASSERT_EQ(subs, kKindsParams);
  ASSERT_EQ(pb()->Count(kkMaps), 0);
  const struct {
    int index;
    Animatable* want;
  } anims[] = {{-1, nullptr}, {0, pb()->GetController(kkInt)}, {kkMtl, mtl},
               {kkMaps, nullptr},  // an empty table
               {subs - 1, nullptr}, {subs, nullptr}, {subs + 1, nullptr}};
  for (const auto& c : anims) EXPECT_EQ(pb()->SubAnim(c.index), c.want) << c.index;

  // Four reference slots: slot 0 is kkInt's controller and the last, slot 3, is kkMtl's material.
  // Outside 0..3, GetReference answers null.
  const int refs = pb()->NumRefs();
  ASSERT_EQ(refs, kKindsSlots);
  const struct {
    int index;
    ReferenceTarget* want;
  } slots[] = {{-1, nullptr}, {0, pb()->GetController(kkInt)}, {refs - 1, mtl},
               {refs, nullptr}, {refs + 1, nullptr}};
  for (const auto& c : slots) EXPECT_EQ(pb()->GetReference(c.index), c.want) << c.index;
}

// A table of n entries: reads, sets, inserts, deletes and counts at -1, n - 1, n and n + 1.
TEST_F(ParamKinds, TableIndicesAtEveryBound) {
  // Three entries: 10, 11 and 12.
  const int n = 3;
  ASSERT_EQ(pb()->SetCount(kkTable, n), n);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(pb()->SetValue(kkTable, 0, 10 + i, i));
  auto entries = [&] {
    std::vector<int> v;
    for (int i = 0; i < pb()->Count(kkTable); ++i) v.push_back(pb()->GetInt(kkTable, 0, i));
    return v;
  };
  const std::vector<int> start = {10, 11, 12};
  // Only 0 and n - 1 are inside. Reads there answer TRUE with the entry; reads at -1, n and n + 1
  // answer FALSE and leave v at -99. A set inside is put back at once, so the table is {10, 11,
  // 12} again for the next index.
  for (int i : {-1, 0, n - 1, n, n + 1}) {
    const bool inside = i >= 0 && i < n;
    int v = -99;
    Interval valid = FOREVER;
    EXPECT_EQ(pb()->GetValue(kkTable, 0, v, valid, i), inside ? TRUE : FALSE) << i;
    EXPECT_EQ(v, inside ? 10 + i : -99) << i;
    EXPECT_EQ(pb()->SetValue(kkTable, 0, 50, i), inside ? TRUE : FALSE) << i;
    if (inside) pb()->SetValue(kkTable, 0, 10 + i, i);
    EXPECT_EQ(entries(), start) << i;
  }

  // Edits that are refused, or change nothing, leave the table and make no undo step.
  PB2Value one(4);
  const struct {
    const char* what;
    std::function<int()> edit;
  } refused[] = {
      {"insert at -1", [&] { return pb()->Insert(kkTable, -1, 1, &one); }},
      {"insert one past the end", [&] { return pb()->Insert(kkTable, n + 1, 1, &one); }},
      {"insert of no entries", [&] { return pb()->Insert(kkTable, 1, 0, &one); }},
      {"delete at -1", [&] { return pb()->Delete(kkTable, -1, 1); }},
      {"delete at the end", [&] { return pb()->Delete(kkTable, n, 1); }},
      {"delete one past the end", [&] { return pb()->Delete(kkTable, n + 1, 1); }},
      {"delete of no entries", [&] { return pb()->Delete(kkTable, 0, 0); }},
      {"a negative count", [&] { return pb()->SetCount(kkTable, -1); }},
      {"the same count", [&] { return pb()->SetCount(kkTable, n); }},
  };
  // Each refused edit answers the count n, adds no undo step and sends the owner no message.
  for (const auto& c : refused) {
    const int depth = theHold.UndoDepth();
    kinds->messages.clear();
    theHold.Begin();
    EXPECT_EQ(c.edit(), n) << c.what;
    theHold.Accept(_T("edit"));
    EXPECT_EQ(entries(), start) << c.what;
    EXPECT_EQ(theHold.UndoDepth(), depth) << c.what;
    EXPECT_TRUE(kinds->messages.empty()) << c.what;
  }

  // Edits at the bounds that are taken.
  const struct {
    const char* what;
    std::function<int()> edit;
    std::vector<int> after;
  } taken[] = {
      {"insert at the end", [&] { return pb()->Insert(kkTable, n, 1, &one); }, {10, 11, 12, 4}},
      {"insert at n - 1", [&] { return pb()->Insert(kkTable, n - 1, 1, &one); }, {10, 11, 4, 12}},
      {"insert at 0", [&] { return pb()->Insert(kkTable, 0, 1, &one); }, {4, 10, 11, 12}},
      {"delete the last", [&] { return pb()->Delete(kkTable, n - 1, 1); }, {10, 11}},
      {"delete past the end", [&] { return pb()->Delete(kkTable, n - 2, 5); }, {10}},
      {"delete the first", [&] { return pb()->Delete(kkTable, 0, 1); }, {11, 12}},
      {"count n - 1", [&] { return pb()->SetCount(kkTable, n - 1); }, {10, 11}},
      {"count n + 1", [&] { return pb()->SetCount(kkTable, n + 1); }, {10, 11, 12, 7}},
  };
  // Each taken edit answers the new count and is undone right after, so every case starts from
  // {10, 11, 12}. Deleting five from index 1 removes the two there are and leaves {10}; growing to
  // n + 1 adds the default 7.
  for (const auto& c : taken) {
    theHold.Begin();
    EXPECT_EQ(c.edit(), int(c.after.size())) << c.what;
    theHold.Accept(_T("edit"));
    EXPECT_EQ(entries(), c.after) << c.what;
    ASSERT_TRUE(theHold.Undo()) << c.what;
    EXPECT_EQ(entries(), start) << c.what;
  }

  // A single parameter is no table.
  EXPECT_EQ(pb()->Count(kkTime), 0);
  // A single parameter has no count to change and nothing to insert into: both answer 0.
  EXPECT_EQ(pb()->SetCount(kkTime, 3), 0);
  EXPECT_EQ(pb()->Insert(kkTime, 0, 1, &one), 0);
  Interval valid = FOREVER;
  float f = 0;
  EXPECT_TRUE(pb()->GetValue(kkTime, 0, f, valid, 0));
  EXPECT_FALSE(pb()->GetValue(kkTime, 0, f, valid, 1)) << "a single parameter has one entry";
}

TEST_F(ParamKinds, RefusedValuesLeaveTheParameter) {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(new MeshObject(), _T("n"));
  auto* mtl = new StdMtl();
  auto* map = new Checker();
  ASSERT_TRUE(pb()->SetValue(kkNode, 0, static_cast<ReferenceTarget*>(node)));
  ASSERT_TRUE(pb()->SetValue(kkMtl, 0, static_cast<ReferenceTarget*>(mtl)));
  ASSERT_TRUE(pb()->SetValue(kkTex, 0, static_cast<ReferenceTarget*>(map)));
  auto* otherMtl = new StdMtl();
  auto* otherMap = new Checker();
  INode* otherNode = ip->CreateObjectNode(new MeshObject(), _T("o"));
  const struct {
    ParamID id;
    ReferenceTarget* wrong;
    ReferenceTarget* kept;
  } wrongClass[] = {
      {kkNode, otherMtl, node}, {kkNode, otherMap, node}, {kkMtl, otherNode, mtl},
      {kkMtl, otherMap, mtl},   {kkTex, otherMtl, map},   {kkTex, otherNode, map},
  };
  // Reference slot by parameter id: kkTex (5) is slot 1, kkNode (6) is slot 2 and kkMtl (7) is
  // slot 3. -1 marks ids this table is never asked about.
  const int slotOf[] = {-1, -1, -1, -1, -1, 1, 2, 3};  // by parameter id
  for (const auto& c : wrongClass) {
    EXPECT_FALSE(pb()->SetValue(c.id, 0, c.wrong)) << c.id;
    EXPECT_EQ(pb()->GetReferenceTarget(c.id), c.kept) << c.id;
    // Through the block's reference, as a damaged file would put it.
    EXPECT_NE(pb()->ReplaceReference(slotOf[c.id], c.wrong), REF_SUCCEED) << c.id;
    EXPECT_EQ(pb()->GetReferenceTarget(c.id), c.kept) << c.id;
    // A refused target does not get the block as a dependent.
    EXPECT_FALSE(c.wrong->HasDependent(pb())) << c.id;
  }
  // A table of maps takes no material; a table of pointers takes even its owner.
  PB2Value add[2];
  add[0].r = map;
  add[1].r = otherMtl;
  // The material makes the whole Append fail; even the map before it is not added.
  EXPECT_EQ(pb()->Append(kkMaps, 2, add), 0);
  EXPECT_EQ(pb()->Count(kkMaps), 0);
  PB2Value self;
  self.r = kinds;
  EXPECT_EQ(pb()->Append(kkPointers, 1, &self), 1) << "a pointer is no reference: no loop";
  EXPECT_EQ(pb()->Count(kkPointers), 1);

  // A controller slot takes controllers only.
  ASSERT_TRUE(pb()->AssignController(kkInt));
  Control* ctrl = pb()->GetController(kkInt);
  // A map is refused in slot 0, and the controller stays.
  EXPECT_NE(pb()->ReplaceReference(0, otherMap), REF_SUCCEED);
  EXPECT_EQ(pb()->GetController(kkInt), ctrl);
  EXPECT_FALSE(otherMap->HasDependent(pb()));

  // The owner's accessor refuses a value and says why; a later set clears the reason.
  EXPECT_FALSE(pb()->SetValue(kkGuarded, 0, _T("bad")));
  EXPECT_EQ(MSTR(pb()->GetStr(kkGuarded)), MSTR(_T("fine")));
  // LastRefusal holds the accessor's reason until the next accepted set empties it.
  EXPECT_EQ(pb()->LastRefusal(), MSTR(_T("not that word")));
  EXPECT_TRUE(pb()->SetValue(kkGuarded, 0, _T("good")));
  EXPECT_EQ(MSTR(pb()->GetStr(kkGuarded)), MSTR(_T("good")));
  EXPECT_TRUE(pb()->LastRefusal().empty());

  // Values of an unrelated family, and reads as one.
  EXPECT_FALSE(pb()->SetValue(kkGuarded, 0, 5));
  EXPECT_FALSE(pb()->SetValue(kkTime, 0, _T("5")));
  EXPECT_FALSE(pb()->SetValue(kkAColor, 0, 1.0f));
  EXPECT_FALSE(pb()->SetValue(kkTable, 0, Point3(1, 2, 3), 0));
  EXPECT_EQ(MSTR(pb()->GetStr(kkGuarded)), MSTR(_T("good")));
  EXPECT_FLOAT_EQ(pb()->GetFloat(kkTime), 160.0f);
  Interval valid = FOREVER;
  const TCHAR* text = nullptr;
  // Reading a time as text fails and leaves text null; reading text as an int fails as well.
  EXPECT_FALSE(pb()->GetValue(kkTime, 0, text, valid));
  EXPECT_EQ(text, nullptr);
  int i = -1;
  EXPECT_FALSE(pb()->GetValue(kkGuarded, 0, i, valid));

  // Only numbers, points and colours animate; a second controller keeps the first.
  EXPECT_FALSE(pb()->AssignController(kkTime)) << "times do not animate";
  EXPECT_FALSE(pb()->AssignController(kkGuarded));
  EXPECT_FALSE(pb()->AssignController(kkTable, 0)) << "not flagged animatable";
  ASSERT_TRUE(pb()->SetValue(kkInt, 4800, 9));
  // A second AssignController still answers true, but it keeps the first controller, with its key
  // at 4800, and adds no slot.
  EXPECT_TRUE(pb()->AssignController(kkInt));
  EXPECT_EQ(pb()->GetController(kkInt), ctrl);
  EXPECT_TRUE(pb()->KeyFrameAtTime(kkInt, 4800));
  EXPECT_EQ(pb()->NumRefs(), kKindsSlots);
}

TEST_F(ParamKinds, ValuesConvertAndAnimatedIntsFollowTheirKeys) {
  EXPECT_EQ(pb()->GetInt(kkInt), 5) << "the creation default";
  // An int into a time (a float), a colour into a colour with alpha, and back.
  ASSERT_TRUE(pb()->SetValue(kkTime, 0, 320));
  // The time keeps 320 as a float and reads back as the int 320.
  EXPECT_FLOAT_EQ(pb()->GetFloat(kkTime), 320.0f);
  EXPECT_EQ(pb()->GetInt(kkTime), 320);
  ASSERT_TRUE(pb()->SetValue(kkAColor, 0, Color(1.0f, 0.5f, 0.25f)));
  // A Color becomes an AColor with alpha 1. Read back as a Color or a Point3, the alpha is
  // dropped.
  EXPECT_EQ(pb()->GetAColor(kkAColor), AColor(1.0f, 0.5f, 0.25f, 1.0f));
  ASSERT_TRUE(pb()->SetValue(kkAColor, 0, AColor(0.75f, 0.5f, 0.25f, 0.125f)));
  EXPECT_EQ(pb()->GetColor(kkAColor), Color(0.75f, 0.5f, 0.25f));
  EXPECT_EQ(pb()->GetPoint3(kkAColor), Point3(0.75f, 0.5f, 0.25f));

  // The owner's accessor hears every read.
  kindsAccessor.gets = 0;
  pb()->GetFloat(kkTime);
  pb()->GetInt(kkTime);
  // Both reads of kkTime went through Get, whatever type was asked for.
  EXPECT_EQ(kindsAccessor.gets, 2);
  // A text read is the one the accessor gives.
  kindsAccessor.given = _T("made on reading");
  EXPECT_EQ(MSTR(pb()->GetStr(kkGuarded)), MSTR(_T("made on reading")));
  // Cleared so that later reads of kkGuarded give the stored text.
  kindsAccessor.given.clear();

  // An animated int: its first key is the value it had; reads follow the keys.
  ASSERT_TRUE(pb()->AssignController(kkInt));
  ASSERT_TRUE(pb()->SetValue(kkInt, 4800, 9));
  // The first key is 5, the creation default, at 0, and the second is 9 at 4800; 2400 is halfway,
  // 7.
  const struct {
    TimeValue t;
    int want;
  } keys[] = {{0, 5}, {2400, 7}, {4800, 9}, {9600, 9}};
  for (const auto& k : keys) {
    EXPECT_EQ(pb()->GetInt(kkInt, k.t), k.want) << k.t;
    EXPECT_FLOAT_EQ(pb()->GetFloat(kkInt, k.t), float(k.want)) << k.t;
  }
}

TEST_F(ParamKinds, PointersAreNoReferencesAndUndoAndKeepThroughTableEdits) {
  // Targets for pointer parameters; none of them gets referenced.
  auto* a = new TestTarget();
  auto* b = new TestTarget();
  auto* c = new TestTarget();
  ASSERT_TRUE(pb()->SetValue(kkPointer, 0, static_cast<ReferenceTarget*>(a)));
  theHold.Begin();
  ASSERT_TRUE(pb()->SetValue(kkPointer, 0, static_cast<ReferenceTarget*>(b)));
  theHold.Accept(_T("pointer"));
  EXPECT_EQ(pb()->GetReferenceTarget(kkPointer), b);
  // The pointer set inside a hold undoes back to a and redoes to b.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb()->GetReferenceTarget(kkPointer), a);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(pb()->GetReferenceTarget(kkPointer), b);

  PB2Value add[2];
  add[0].r = a;
  add[1].r = b;
  ASSERT_EQ(pb()->Append(kkPointers, 2, add), 2);
  PB2Value first;
  first.r = c;
  // Inserting c at 0 gives c, a, b. Growing to 4 adds an empty entry, and deleting index 3 removes
  // it again.
  ASSERT_EQ(pb()->Insert(kkPointers, 0, 1, &first), 3);
  ASSERT_EQ(pb()->SetCount(kkPointers, 4), 4);
  ASSERT_EQ(pb()->Delete(kkPointers, 3, 1), 3);
  const ReferenceTarget* want[] = {c, a, b};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pb()->GetReferenceTarget(kkPointers, 0, i), want[i]) << i;
  for (TestTarget* t : {a, b, c}) EXPECT_FALSE(t->HasDependent(pb())) << "pointed at, not referenced";
  EXPECT_EQ(pb()->NumRefs(), kKindsSlots);
  // The undo stack is cleared and every pointer entry emptied before the targets are deleted. With
  // no reference, the block is not told when they go.
  theHold.ClearUndoStack();
  ASSERT_EQ(pb()->SetCount(kkPointers, 0), 0);
  pb()->SetValue(kkPointer, 0, static_cast<ReferenceTarget*>(nullptr));
  for (TestTarget* t : {a, b, c}) delete t;
}

TEST_F(ParamKinds, RemovedTargetsGoAndDeletedOnesAreTold) {
  int gone = 0;
  auto* only = new CountedMap(&gone);
  auto* shared = new CountedMap(&gone);
  auto* keep = new TestTarget(1);
  // keep's reference holds shared apart from the table.
  keep->ReplaceReference(0, shared);
  PB2Value add[2];
  add[0].r = only;
  add[1].r = shared;
  ASSERT_EQ(pb()->Append(kkMaps, 2, add), 2);
  // Deleting both entries frees only `only`, so gone reaches 1.
  ASSERT_EQ(pb()->Delete(kkMaps, 0, 2), 0);
  EXPECT_EQ(gone, 1) << "the map only the table held goes; the one held elsewhere stays";
  // Releasing keep's reference, the last one held, frees shared, so gone reaches 2.
  keep->DeleteReference(0);
  EXPECT_EQ(gone, 2);

  // A deleted map of a table empties its entry and says so; of a single parameter it does not.
  auto* inTable = new CountedMap(&gone);
  auto* single = new CountedMap(&gone);
  PB2Value one;
  one.r = inTable;
  ASSERT_EQ(pb()->Append(kkMaps, 1, &one), 1);
  ASSERT_TRUE(pb()->SetValue(kkTex, 0, static_cast<ReferenceTarget*>(single)));
  // The message number the block sends its owner when a table entry's target is deleted, as the
  // checks below show.
  const RefMessage nulled = RefMessage(562);
  kinds->messages.clear();
  // Deleting the single map empties kkTex without that message.
  single->DeleteMe();
  EXPECT_EQ(pb()->GetTexmap(kkTex), nullptr);
  for (const auto& m : kinds->messages) EXPECT_NE(m.message, nulled);
  kinds->messages.clear();
  // Deleting the table's map keeps the entry, now empty, and sends the message naming kkMaps.
  inTable->DeleteMe();
  EXPECT_EQ(pb()->Count(kkMaps), 1);
  EXPECT_EQ(pb()->GetTexmap(kkMaps, 0, 0), nullptr);
  ASSERT_FALSE(kinds->messages.empty());
  EXPECT_EQ(kinds->messages.back().message, nulled);
  EXPECT_EQ(kinds->messages.back().param, kkMaps);
  delete keep;
}

TEST_F(ParamKinds, ResetPutsTheDefaultsBackInTheirBlockOnly) {
  EXPECT_EQ(kinds->manual, nullptr) << "a block not flagged to be made with its object";
  ASSERT_EQ(pb()->GetInt(kkInt), 5);
  ASSERT_EQ(pb()->Count(kkTable), 2);
  pb()->SetValue(kkInt, 0, 8);
  pb()->SetValue(kkAColor, 0, AColor(1, 1, 1, 1));
  pb()->SetCount(kkTable, 4);
  auto* map = new Checker();
  ASSERT_TRUE(pb()->SetValue(kkOwnerMap, 0, static_cast<ReferenceTarget*>(map)));
  ASSERT_EQ(kinds->map, map);

  kindsDesc.Reset(kinds, true);  // flagged parameters only
  EXPECT_EQ(pb()->GetInt(kkInt), 3) << "the default, not the creation default";
  EXPECT_EQ(pb()->GetAColor(kkAColor), AColor(1, 1, 1, 1));
  EXPECT_EQ(pb()->Count(kkTable), 4);
  EXPECT_EQ(kinds->map, map);

  // A full reset puts back the colour's declared default and kkTable's two 7s, and releases the
  // owner's map reference.
  kindsDesc.Reset(kinds);
  EXPECT_EQ(pb()->GetAColor(kkAColor), AColor(0.1f, 0.2f, 0.3f, 0.4f));
  ASSERT_EQ(pb()->Count(kkTable), 2) << "the declared size";
  EXPECT_EQ(pb()->GetInt(kkTable, 0, 1), 7);
  EXPECT_EQ(kinds->map, nullptr);
  EXPECT_EQ(pb()->GetTexmap(kkOwnerMap), nullptr);

  // Only the descriptor's own block is reset: another block in its place (a damaged
  // scene) keeps its values.
  IParamBlock2* manual = CreateParameterBlock2(&kindsManual, kinds);
  ASSERT_TRUE(manual->SetValue(0, 0, 9));
  ASSERT_EQ(kinds->ReplaceReference(0, manual), REF_SUCCEED);
  kindsDesc.Reset(kinds);
  // Reset leaves a block of another descriptor as it is, so 9 stays.
  EXPECT_EQ(manual->GetInt(0), 9);
}

TEST_F(ParamKinds, CloneCopiesEveryParameter) {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(new MeshObject(), _T("n"));
  auto* mtl = new StdMtl();
  mtl->SetName(_T("m"));
  auto* map = new Checker();
  auto* shared = new Checker();
  auto* p1 = new TestTarget();
  auto* p2 = new TestTarget();
  // A local bitmap; the entries that point at it are cleared before the test ends.
  Bitmap image(2, 2);
  ASSERT_TRUE(pb()->AssignController(kkInt));
  ASSERT_TRUE(pb()->SetValue(kkInt, 4800, 9));
  pb()->SetValue(kkTime, 0, 480.0f);
  pb()->SetValue(kkAColor, 0, AColor(0.5f, 0.25f, 0.125f, 0.75f));
  pb()->SetValue(kkImage, 0, &image);
  pb()->SetValue(kkPointer, 0, static_cast<ReferenceTarget*>(p1));
  pb()->SetValue(kkTex, 0, static_cast<ReferenceTarget*>(map));
  pb()->SetValue(kkNode, 0, static_cast<ReferenceTarget*>(node));
  pb()->SetValue(kkMtl, 0, static_cast<ReferenceTarget*>(mtl));
  pb()->SetValue(kkGuarded, 0, _T("word"));
  pb()->SetCount(kkTable, 3);
  for (int i = 0; i < 3; ++i) pb()->SetValue(kkTable, 0, i * 5 - 2, i);
  PB2Value maps[2];
  maps[0].r = shared;
  maps[1].r = shared;
  ASSERT_EQ(pb()->Append(kkMaps, 2, maps), 2);
  PB2Value pointers[2];
  pointers[0].r = p2;
  pointers[1].r = p1;
  ASSERT_EQ(pb()->Append(kkPointers, 2, pointers), 2);
  pb()->SetCount(kkImages, 2);
  pb()->SetValue(kkImages, 0, &image, 1);

  RemapDir remap;
  // One RemapDir serves the whole clone, so both kkMaps entries that name shared map to one copy.
  auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pb()));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetDesc(), &kindsBlock);
  // The copied controller gives the same values at 0, 2400 and 4800.
  for (TimeValue t : {0, 2400, 4800}) EXPECT_EQ(copy->GetInt(kkInt, t), pb()->GetInt(kkInt, t)) << t;
  ASSERT_NE(copy->GetController(kkInt), nullptr);
  EXPECT_NE(copy->GetController(kkInt), pb()->GetController(kkInt));
  EXPECT_FLOAT_EQ(copy->GetFloat(kkTime), 480.0f);
  EXPECT_EQ(copy->GetAColor(kkAColor), AColor(0.5f, 0.25f, 0.125f, 0.75f));
  EXPECT_EQ(copy->GetBitmap(kkImage), nullptr) << "the image belongs to the original's owner";
  // Image tables keep their size but not their images.
  EXPECT_EQ(copy->GetBitmap(kkImages, 0, 1), nullptr);
  EXPECT_EQ(copy->Count(kkImages), 2);
  EXPECT_EQ(copy->GetReferenceTarget(kkPointer), p1) << "a pointer points at the same target";
  EXPECT_FALSE(p1->HasDependent(copy));
  Texmap* mapCopy = copy->GetTexmap(kkTex);
  ASSERT_NE(mapCopy, nullptr);
  EXPECT_NE(mapCopy, map) << "a map is copied";
  EXPECT_EQ(copy->GetINode(kkNode), node) << "a node is shared";
  Mtl* mtlCopy = copy->GetMtl(kkMtl);
  ASSERT_NE(mtlCopy, nullptr);
  EXPECT_NE(mtlCopy, mtl);
  EXPECT_EQ(MSTR(copy->GetStr(kkGuarded)), MSTR(_T("word")));
  ASSERT_EQ(copy->Count(kkTable), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->GetInt(kkTable, 0, i), i * 5 - 2) << i;
  ASSERT_EQ(copy->Count(kkMaps), 2);
  Texmap* sharedCopy = copy->GetTexmap(kkMaps, 0, 0);
  ASSERT_NE(sharedCopy, nullptr);
  EXPECT_NE(sharedCopy, shared);
  EXPECT_EQ(copy->GetTexmap(kkMaps, 0, 1), sharedCopy) << "entries sharing a map share its copy";
  ASSERT_EQ(copy->Count(kkPointers), 2);
  EXPECT_EQ(copy->GetReferenceTarget(kkPointers, 0, 0), p2);
  EXPECT_EQ(copy->GetReferenceTarget(kkPointers, 0, 1), p1);
  // The two kkMaps entries add two slots to the four.
  EXPECT_EQ(copy->NumRefs(), kKindsSlots + 2);
  copy->DeleteMe();

  // A node the same operation copies as well is the copy's.
  INode* nodeCopy = ip->CreateObjectNode(new MeshObject(), _T("n2"));
  RemapDir withNode;
  // AddEntry tells the remap that node's copy is nodeCopy, so the clone's kkNode takes nodeCopy
  // instead of sharing node.
  withNode.AddEntry(node, nodeCopy);
  auto* second = static_cast<IParamBlock2*>(withNode.CloneRef(pb()));
  EXPECT_EQ(second->GetINode(kkNode), nodeCopy);
  second->DeleteMe();

  // Clears the image and pointer entries before image goes out of scope and p1 and p2 are deleted.
  pb()->SetValue(kkImage, 0, static_cast<Bitmap*>(nullptr));
  pb()->SetCount(kkImages, 0);
  pb()->SetCount(kkPointers, 0);
  pb()->SetValue(kkPointer, 0, static_cast<ReferenceTarget*>(nullptr));
  delete p1;
  delete p2;
}

TEST_F(ParamKinds, SaveAndLoadKeepEveryValue) {
  pb()->SetValue(kkInt, 0, -4);
  pb()->SetValue(kkTime, 0, 480.0f);
  pb()->SetValue(kkAColor, 0, AColor(0.5f, 0.25f, 0.125f, 0.75f));
  pb()->SetValue(kkGuarded, 0, _T("word"));
  pb()->SetCount(kkTable, 3);
  for (int i = 0; i < 3; ++i) pb()->SetValue(kkTable, 0, i * 5 - 2, i);
  // The tables of maps, pointers and images are saved with counts alone; their entries are empty.
  pb()->SetCount(kkMaps, 2);
  pb()->SetCount(kkPointers, 3);
  pb()->SetCount(kkImages, 1);
  MemSave save;
  ASSERT_EQ(pb()->Save(&save), IO_OK);
  auto* loaded = new IParamBlock2();
  MemLoad load(save.Bytes());
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  // Damaged stays false for a well-formed block.
  EXPECT_FALSE(load.Damaged());
  EXPECT_EQ(loaded->GetDesc(), &kindsBlock);
  EXPECT_EQ(loaded->GetInt(kkInt), -4);
  EXPECT_FLOAT_EQ(loaded->GetFloat(kkTime), 480.0f);
  EXPECT_EQ(loaded->GetAColor(kkAColor), AColor(0.5f, 0.25f, 0.125f, 0.75f));
  EXPECT_EQ(MSTR(loaded->GetStr(kkGuarded)), MSTR(_T("word")));
  ASSERT_EQ(loaded->Count(kkTable), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded->GetInt(kkTable, 0, i), i * 5 - 2) << i;
  EXPECT_EQ(loaded->Count(kkMaps), 2);
  EXPECT_EQ(loaded->Count(kkPointers), 3);
  EXPECT_EQ(loaded->Count(kkImages), 1);
  // The two empty kkMaps entries still take two reference slots after loading.
  EXPECT_EQ(loaded->NumRefs(), kKindsSlots + 2);
  load.RunPostLoadCallbacks();
  delete loaded;
}

// A file's name is stored relative to the scene's folder and read against the folder the
// scene is read from; other text is kept as it is.
TEST_F(ParamKinds, FileNamesFollowTheScenesFolder) {
  pb()->SetValue(kkFile, 0, _T("Z:\\a\\b\\sub\\t.png"));
  pb()->SetValue(kkGuarded, 0, _T("Z:\\a\\b\\sub\\t.png"));
  MemSave save;
  save.SetSceneFolder(L"Z:\\a\\b\\");
  ASSERT_EQ(pb()->Save(&save), IO_OK);
  auto* loaded = new IParamBlock2();
  MemLoad load(save.Bytes());
  load.SetSceneFolder(L"Y:\\c\\", true);
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  EXPECT_EQ(MSTR(loaded->GetStr(kkFile)), MSTR(_T("Y:\\c\\sub\\t.png")));
  EXPECT_EQ(MSTR(loaded->GetStr(kkGuarded)), MSTR(_T("Z:\\a\\b\\sub\\t.png")));
  load.RunPostLoadCallbacks();
  delete loaded;
}

// A block's chunks written by hand, to damage them one field at a time.
struct BlockBytes {
  // The bytes build up in s. Each method appends one chunk and returns *this, so a case is one
  // chained expression.
  MemSave s;
  // Header chunk 0x0200: super class ID, class ID parts A and B, then the block id. The defaults
  // name block 0 of KindsDesc's class, and any other partB or block id names something else.
  BlockBytes& Header(BlockID block = 0, uint32_t partB = 0x0C) {
    s.BeginChunk(0x0200);
    s.WriteValue(uint32_t(REF_TARGET_CLASS_ID));
    s.WriteValue(uint32_t(0x7E57));
    s.WriteValue(partB);
    s.WriteValue(block);
    s.EndChunk();
    return *this;
  }
  // Parameter chunk 0x0210: id, type, entry count, then the values as given. The count and the
  // values need not agree, and the damaged cases use that.
  BlockBytes& Ints(ParamID id, int type, int count, std::vector<int> values) {
    s.BeginChunk(0x0210);
    s.WriteValue(id);
    s.WriteValue(type);
    s.WriteValue(count);
    for (int v : values) s.WriteValue(v);
    s.EndChunk();
    return *this;
  }
  // A one-entry parameter chunk holding a float.
  BlockBytes& Float(ParamID id, int type, float value) {
    s.BeginChunk(0x0210);
    s.WriteValue(id);
    s.WriteValue(type);
    s.WriteValue(1);
    s.WriteValue(value);
    s.EndChunk();
    return *this;
  }
  // A slot map chunk 0x0220 with its count and no lines.
  BlockBytes& SlotCount(int n) {
    s.BeginChunk(0x0220);
    s.WriteValue(n);
    s.EndChunk();
    return *this;
  }
  // Slot map 0x0220: a count, then for each reference slot the parameter id, the table entry and,
  // as one byte, whether the slot is the parameter's controller.
  BlockBytes& Slots(std::vector<std::tuple<ParamID, int, bool>> lines) {
    s.BeginChunk(0x0220);
    s.WriteValue(int(lines.size()));
    for (auto [id, entry, ctrl] : lines) {
      s.WriteValue(id);
      s.WriteValue(entry);
      s.WriteValue(uint8_t(ctrl));
    }
    s.EndChunk();
    return *this;
  }
};

TEST_F(ParamKinds, DamagedBlocksAreRefusedAndBoundsTaken) {
  const int bare = 1 << 20;  // the most entries a file may give a table it holds no bytes for
  struct Case {
    const char* what;
    std::string bytes;
    IOResult want;
    std::function<void(IParamBlock2*)> check;
  };
  // Makes a check that the loaded table id has n entries.
  const auto count = [](ParamID id, int n) {
    return [id, n](IParamBlock2* b) { EXPECT_EQ(b->Count(id), n) << id; };
  };
  // A table of maps may not hold more entries than the slot map has lines: 2 and 2 load, while 3
  // and 2 are refused. Slot lines with a bad entry or past the last slot are passed over. A
  // parameter saved under another type or as a table is skipped and keeps its default: 160 for the
  // time, the creation default 5 for the int.
  const Case cases[] = {
      {"whole", BlockBytes().Header().Ints(kkTable, TYPE_INT_TAB, 2, {4, 5}).s.Bytes(), IO_OK,
       [](IParamBlock2* b) {
         EXPECT_EQ(b->GetInt(kkTable, 0, 0), 4);
         EXPECT_EQ(b->GetInt(kkTable, 0, 1), 5);
       }},
      {"a block id the class does not have", BlockBytes().Header(7).s.Bytes(), IO_ERROR, nullptr},
      {"a second header naming a block the class does not have",
       BlockBytes().Header().Header(7).Ints(kkTable, TYPE_INT_TAB, 1, {4}).s.Bytes(), IO_ERROR, nullptr},
      {"a second header naming the class's other block",
       BlockBytes().Header().Ints(kkMaps, TYPE_TEXMAP_TAB, 3, {}).Header(1)
           .Slots({{kkMaps, 0, false}, {kkMaps, 1, false}, {kkMaps, 2, false}}).s.Bytes(),
       IO_ERROR, nullptr},
      {"a class this host does not know", BlockBytes().Header(0, 0x0D).s.Bytes(), IO_ERROR, nullptr},
      {"no header", BlockBytes().Slots({{kkInt, 0, true}}).s.Bytes(), IO_ERROR, nullptr},
      {"a negative table count", BlockBytes().Header().Ints(kkTable, TYPE_INT_TAB, -1, {}).s.Bytes(),
       IO_ERROR, nullptr},
      {"a negative count of a table of maps",
       BlockBytes().Header().Ints(kkMaps, TYPE_TEXMAP_TAB, -1, {}).s.Bytes(), IO_ERROR, nullptr},
      {"more entries than the chunk holds",
       BlockBytes().Header().Ints(kkTable, TYPE_INT_TAB, 3, {4, 5}).s.Bytes(), IO_ERROR, nullptr},
      {"a single parameter of no entries", BlockBytes().Header().Ints(kkInt, TYPE_INT, 0, {}).s.Bytes(),
       IO_ERROR, nullptr},
      {"a single parameter of two entries",
       BlockBytes().Header().Ints(kkInt, TYPE_INT, 2, {4, 5}).s.Bytes(), IO_ERROR, nullptr},
      {"a parameter saved as another type of its family is skipped",
       BlockBytes().Header().Float(kkTime, TYPE_FLOAT, 5.0f).s.Bytes(), IO_OK,
       [](IParamBlock2* b) { EXPECT_FLOAT_EQ(b->GetFloat(kkTime), 160.0f); }},
      {"a parameter saved as a table is skipped",
       BlockBytes().Header().Ints(kkInt, TYPE_INT_TAB, 2, {4, 5}).s.Bytes(), IO_OK,
       [](IParamBlock2* b) { EXPECT_EQ(b->GetInt(kkInt), 5); }},
      {"a table the file has no chunk for keeps its declared size", BlockBytes().Header().s.Bytes(),
       IO_OK, count(kkTable, 2)},
      {"a table of maps as long as the slot map",
       BlockBytes().Header().Ints(kkMaps, TYPE_TEXMAP_TAB, 2, {})
           .Slots({{kkMaps, 0, false}, {kkMaps, 1, false}}).s.Bytes(),
       IO_OK, count(kkMaps, 2)},
      {"a table of maps one longer than the slot map",
       BlockBytes().Header().Ints(kkMaps, TYPE_TEXMAP_TAB, 3, {})
           .Slots({{kkMaps, 0, false}, {kkMaps, 1, false}}).s.Bytes(),
       IO_ERROR, nullptr},
      {"a negative slot count", BlockBytes().Header().SlotCount(-1).s.Bytes(), IO_ERROR, nullptr},
      {"a slot count past the lines", BlockBytes().Header().SlotCount(1).s.Bytes(), IO_ERROR, nullptr},
      {"a slot map line of entry -1",
       BlockBytes().Header().Slots({{kkInt, -1, true}, {kkInt, 0, true}}).s.Bytes(), IO_OK, nullptr},
      {"a slot map line past the last slot",
       BlockBytes().Header().Slots({{kkMaps, 0, false}, {kkMtl, 1, false}}).s.Bytes(), IO_OK, nullptr},
      {"pointers, at the most", BlockBytes().Header().Ints(kkPointers, TYPE_REFTARG_TAB, bare, {}).s.Bytes(),
       IO_OK, count(kkPointers, bare)},
      {"pointers, one past the most",
       BlockBytes().Header().Ints(kkPointers, TYPE_REFTARG_TAB, bare + 1, {}).s.Bytes(), IO_ERROR, nullptr},
      {"images, at the most",
       BlockBytes().Header().Ints(kkImages, TYPE_BITMAP | TYPE_TAB, bare, {}).s.Bytes(), IO_OK,
       count(kkImages, bare)},
      {"images, one past the most",
       BlockBytes().Header().Ints(kkImages, TYPE_BITMAP | TYPE_TAB, bare + 1, {}).s.Bytes(), IO_ERROR,
       nullptr},
  };
  // Each case gets a fresh block and loader. The callbacks run whether the load succeeded or not,
  // before the block is deleted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* b = new IParamBlock2();
    MemLoad load(c.bytes);
    EXPECT_EQ(b->Load(&load), c.want);
    if (c.want == IO_OK) {
      // What the host's loader asks of each reference before it restores them.
      for (int i = 0; i < b->NumRefs(); ++i) EXPECT_EQ(b->GetReference(i), nullptr) << i;
      if (c.check) c.check(b);
    }
    load.RunPostLoadCallbacks();
    delete b;
  }
}

// References arrive by the file's slot numbers: a parameter this version lacks, or holds as
// another kind (a map where it now animates a number), keeps its slots until the load ends,
// then lets go of their targets.
TEST_F(ParamKinds, ReferencesOfParametersThisVersionLacksAreLetGo) {
  // An id that no parameter of kindsBlock has.
  const ParamID gone = 99;
  // Slot 0 is kkInt's controller and slots 2 and 5 belong to the unknown id. Slot 6 holds kkInt as
  // a non-controller, a kind the parameter does not have.
  BlockBytes bytes;
  bytes.Header().Slots({{kkInt, 0, true}, {kkTex, 0, false}, {gone, 0, false}, {kkNode, 0, false},
                        {kkMtl, 0, false}, {gone, 1, false}, {kkInt, 0, false}});
  auto* b = new IParamBlock2();
  MemLoad load(bytes.s.Bytes());
  ASSERT_EQ(b->Load(&load), IO_OK);
  ASSERT_EQ(b->NumRefs(), 7) << "the file's slots, while it loads";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b->GetReference(i), nullptr) << i;
  int deletions = 0;
  // lost counts its deletion into the same counter as the CountedMap put in slot 6.
  auto* lost = new TestTarget(0, &deletions);
  auto* map = new Checker();
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(), _T("n"));
  // These are the file's slot numbers: 1 fills kkTex, 3 fills kkNode and 2 goes to the unknown
  // parameter.
  ASSERT_EQ(b->ReplaceReference(1, map), REF_SUCCEED);
  ASSERT_EQ(b->ReplaceReference(2, lost), REF_SUCCEED);
  ASSERT_EQ(b->ReplaceReference(3, node), REF_SUCCEED);
  EXPECT_EQ(b->GetReference(2), lost);
  EXPECT_EQ(b->GetTexmap(kkTex), map);
  EXPECT_EQ(b->GetINode(kkNode), node);
  EXPECT_NE(b->ReplaceReference(4, node), REF_SUCCEED) << "a material slot";
  ASSERT_EQ(b->ReplaceReference(6, new CountedMap(&deletions)), REF_SUCCEED) << "no controller slot";
  EXPECT_EQ(b->GetController(kkInt), nullptr);
  // The callbacks drop the file's extra slots. lost and the map in slot 6 are freed, the slots go
  // back to four, and the node moves to slot 2.
  load.RunPostLoadCallbacks();
  EXPECT_EQ(deletions, 2) << "the targets of the slots this version lacks are let go";
  EXPECT_EQ(b->NumRefs(), kKindsSlots);
  EXPECT_EQ(b->GetReference(1), map);
  EXPECT_EQ(b->GetReference(2), node);
  delete b;
}

}  // namespace
