// Parameter tables of every kind through the scene file, at sizes on both sides of the
// limits a count check once put on them.
#include <gtest/gtest.h>

#include <map>

#include "host.h"
#include "iparamb2.h"
#include "isave.h"
#include "scenefile.h"

namespace {

// Its two parts reappear in hex in the refusal message that the damaged-file test expects, so
// changing them means changing that text.
constexpr Class_ID TABLES_CLASS_ID(0x7E57, 0x7AB);

// Parameter ids of tablesBlock. Fill and the loaded-count check walk them with ++id from kNodes to
// kKeyed, so they must stay contiguous with kKeyed last.
enum {
  kNodes, kMtls, kMaps, kTargets, kPointers, kInts, kBools, kFloats, kPercents, kWorlds,
  kPoints, kColors, kAColors, kStrings, kFiles, kKeyed,
};

// Registered for the suite so that loading a scene can create Tables objects by class ID.
class TablesDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Tables"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return TABLES_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("TestTables"); }
} tablesDesc;

// Block id 0, kept in reference 0 and built with each object. Every parameter is a variable-sized
// table. kPointers, with P_NO_REF, holds targets without referencing them, and kKeyed, being
// animatable, lets any entry take a controller of its own.
ParamBlockDesc2 tablesBlock(
    0, _T("tables"), 0, &tablesDesc, P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(kNodes, _T("nodes"), TYPE_INODE_TAB, P_VARIABLE_SIZE),
        ParamDef(kMtls, _T("mtls"), TYPE_MTL_TAB, P_VARIABLE_SIZE),
        ParamDef(kMaps, _T("maps"), TYPE_TEXMAP_TAB, P_VARIABLE_SIZE),
        ParamDef(kTargets, _T("targets"), TYPE_REFTARG_TAB, P_VARIABLE_SIZE),
        ParamDef(kPointers, _T("pointers"), TYPE_REFTARG_TAB, P_VARIABLE_SIZE | P_NO_REF),
        ParamDef(kInts, _T("ints"), TYPE_INT_TAB, P_VARIABLE_SIZE),
        ParamDef(kBools, _T("bools"), TYPE_BOOL_TAB, P_VARIABLE_SIZE),
        ParamDef(kFloats, _T("floats"), TYPE_FLOAT_TAB, P_VARIABLE_SIZE),
        ParamDef(kPercents, _T("percents"), TYPE_PCNT_FRAC | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kWorlds, _T("worlds"), TYPE_WORLD | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kPoints, _T("points"), TYPE_POINT3_TAB, P_VARIABLE_SIZE),
        ParamDef(kColors, _T("colors"), TYPE_RGBA | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kAColors, _T("acolors"), TYPE_FRGBA | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kStrings, _T("strings"), TYPE_STRING | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kFiles, _T("files"), TYPE_FILENAME | TYPE_TAB, P_VARIABLE_SIZE),
        ParamDef(kKeyed, _T("keyed"), TYPE_FLOAT_TAB, P_VARIABLE_SIZE | P_ANIMATABLE),
    });

// A second block of the same class, in reference 1.
ParamBlockDesc2 extraBlock(1, _T("extra"), 0, &tablesDesc, P_AUTO_CONSTRUCT, 1,
                           {ParamDef(0, _T("level"), TYPE_INT).Default(2)});

// Takes whatever block it is given, as plug-ins do: the host checks what a file puts there.
class Tables : public ReferenceTarget {
 public:
  // MakeAutoParamBlocks builds both blocks and hands them in through SetReference, which fills
  // block and extra.
  Tables() { tablesDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return TABLES_CLASS_ID; }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : i == 1 ? extra : nullptr; }
  int NumParamBlocks() override { return 2; }
  // Same order as the references, so block index and reference index agree.
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : i == 1 ? extra : nullptr; }
  IParamBlock2* block = nullptr;
  IParamBlock2* extra = nullptr;

 protected:
  // A target that is not a parameter block leaves the member null. A block of any descriptor is
  // kept, and the damaged-file test relies on this to put a misplaced block there.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
    if (i == 1) extra = dynamic_cast<IParamBlock2*>(t);
  }
};

void* TablesDesc::Create(BOOL) { return new Tables(); }

// Another class with a block of the same id.
constexpr Class_ID OTHER_CLASS_ID(0x7E57, 0x7AC);
class OtherDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Other"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return OTHER_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
} otherDesc;

// Same block id 0 as tablesBlock, so only the class tells the two blocks apart in a file.
ParamBlockDesc2 otherBlock(0, _T("other"), 0, &otherDesc, P_AUTO_CONSTRUCT, 0,
                           {ParamDef(0, _T("width"), TYPE_FLOAT).Default(1.0f)});

class Other : public ReferenceTarget {
 public:
  Other() { otherDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return OTHER_CLASS_ID; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* block = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
  }
};

void* OtherDesc::Create(BOOL) { return new Other(); }

// What entry i of each table holds: shared targets in turn, an empty entry now and then.
struct Pool {
  std::vector<INode*> nodes;
  std::vector<Mtl*> mtls;
  std::vector<Texmap*> maps;
  // Entries with i % 7 == 3 (3, 10, 17 and so on) are empty; the others cycle through the pool by
  // i modulo its size, so every vector must be non-empty. Tables of general targets also rotate
  // the kind by i % 3: i = 4 gives mtls[1], and i = 5 gives maps[2].
  ReferenceTarget* Target(ParamID id, int i) const {
    if (i % 7 == 3) return nullptr;
    switch (id) {
      case kNodes: return nodes[i % nodes.size()];
      case kMtls: return mtls[i % mtls.size()];
      case kMaps: return maps[i % maps.size()];
      default: {  // any class goes in a table of targets
        const size_t k = size_t(i) % 3;
        return k == 0 ? static_cast<ReferenceTarget*>(nodes[i % nodes.size()])
               : k == 1 ? static_cast<ReferenceTarget*>(mtls[i % mtls.size()])
                        : maps[i % maps.size()];
      }
    }
  }
};

// Appends i in decimal to the stem: ("N", 12) gives "N12". The buffer takes 31 characters plus a
// terminator.
MSTR Text(const TCHAR* stem, int i) {
  TCHAR n[32];
  _sntprintf(n, 31, _T("%d"), i);
  n[31] = 0;
  return MSTR(stem) + n;
}

// Names the object by kind and name. Entries of the saved and the loaded scene are different
// objects, so this is how they compare equal when they hold the same thing. "-" marks an empty
// entry and "?" any other class.
MSTR Describe(ReferenceTarget* t) {
  if (!t) return _T("-");
  if (auto* n = dynamic_cast<INode*>(t)) return MSTR(_T("node ")) + n->GetName();
  if (auto* m = dynamic_cast<Mtl*>(t)) return MSTR(_T("material ")) + m->GetName();
  if (auto* m = dynamic_cast<Texmap*>(t)) return MSTR(_T("map ")) + m->GetName();
  return _T("?");
}

// Sizes every table before writing entries, since a set outside a table's count is refused. ASSERT
// here only returns from Fill, so the caller checks HasFailure afterwards.
void Fill(IParamBlock2* b, int size, const Pool& pool) {
  for (ParamID id = kNodes; id <= kKeyed; ++id) ASSERT_EQ(b->SetCount(id, size), size) << id;
  for (int i = 0; i < size; ++i) {
    for (ParamID id : {kNodes, kMtls, kMaps, kTargets, kPointers})
      ASSERT_TRUE(b->SetValue(id, 0, pool.Target(id, i), i)) << id << " " << i;
    b->SetValue(kInts, 0, i * 3 - 7, i);
    b->SetValue(kBools, 0, i % 2, i);
    b->SetValue(kFloats, 0, i * 0.25f, i);
    b->SetValue(kPercents, 0, float(i % 101), i);
    b->SetValue(kWorlds, 0, -1.5f * i, i);
    b->SetValue(kPoints, 0, Point3(float(i), 2.0f, -float(i)), i);
    b->SetValue(kColors, 0, Color(0.5f, float(i % 3), 1.0f), i);
    b->SetValue(kAColors, 0, AColor(0.25f, 0.5f, float(i % 2), 0.75f), i);
    b->SetValue(kStrings, 0, Text(_T("項目"), i).c_str(), i);
    b->SetValue(kFiles, 0, Text(_T("C:\\maps\\map"), i).c_str(), i);
    b->SetValue(kKeyed, 0, float(i), i);
    if (i % 5 == 0) {  // every fifth entry animated: its controller has a slot of its own
      b->AssignController(kKeyed, i);
      // A key at 4800 on top of the value at 0. After loading, time 4800 must read i + 0.5 for
      // these entries and plain i for the rest.
      b->SetValue(kKeyed, 4800, i + 0.5f, i);
    }
  }
}

// The classes are registered once for the suite so that files can recreate Tables and Other. Each
// test starts and ends with an empty scene and removes its temp file.
struct ParamTables : testing::Test {
  static void SetUpTestSuite() {
    GetClassRegistry().Add(&tablesDesc);
    GetClassRegistry().Add(&otherDesc);
  }
  static void TearDownTestSuite() {
    GetClassRegistry().Remove(&tablesDesc);
    GetClassRegistry().Remove(&otherDesc);
  }
  void SetUp() override {
    ip->ResetScene();
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path = std::wstring(dir) + L"zhost_param_tables.zsc";
  }
  void TearDown() override {
    ip->ResetScene();
    DeleteFileW(path.c_str());
  }
  Interface* ip = GetCOREInterface();
  std::wstring path;
};

TEST_F(ParamTables, EveryKindRoundTripsAtEverySize) {
  for (int size : {0, 1, 16, 17, 300, 1000}) {
    SCOPED_TRACE(size);
    ip->ResetScene();
    Pool pool;
    // Five nodes and three each of materials and maps. With the empty entry every seventh index,
    // these counts make the i + 105 sharing check hold.
    for (int k = 0; k < 5; ++k) pool.nodes.push_back(ip->CreateObjectNode(nullptr, Text(_T("N"), k).c_str()));
    for (int k = 0; k < 3; ++k) {
      pool.mtls.push_back(new StdMtl());
      pool.mtls.back()->SetName(Text(_T("M"), k));
      pool.maps.push_back(new Checker());
      pool.maps.back()->SetName(Text(_T("C"), k));
    }
    auto* tables = new Tables();
    ip->CreateObjectNode(tables, _T("T"));
    Fill(tables->block, size, pool);
    // Stops this size when Fill failed, since Fill's ASSERTs could not stop the test.
    ASSERT_FALSE(HasFailure());
    if (size == 0) {  // nothing took the pool's materials and maps
      for (Mtl* m : pool.mtls) m->DeleteThis();
      for (Texmap* m : pool.maps) m->DeleteThis();
    }

    // The loaded scene has objects of its own: entries are compared by what they hold.
    std::map<ParamID, std::vector<MSTR>> saved;
    // Descriptions are taken before saving, while the original objects still exist.
    for (ParamID id : {kNodes, kMtls, kMaps, kTargets})
      for (int i = 0; i < size; ++i) saved[id].push_back(Describe(tables->block->GetReferenceTarget(id, 0, i)));
    std::wstring error;
    ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
    std::string first;
    // The first file's bytes, kept for the comparison with the re-saved file.
    ASSERT_TRUE(ReadFileBytes(path.c_str(), first));
    ASSERT_TRUE(LoadSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());

    // The loaded object is found by its node's name, T.
    auto* loaded = dynamic_cast<Tables*>(ip->GetINodeByName(_T("T"))->GetObjectRef());
    ASSERT_TRUE(loaded && loaded->block);
    IParamBlock2* b = loaded->block;
    // Every table, pointers included, comes back at the saved size.
    for (ParamID id = kNodes; id <= kKeyed; ++id) ASSERT_EQ(b->Count(id), size) << id;
    for (int i = 0; i < size; ++i) {
      for (ParamID id : {kNodes, kMtls, kMaps, kTargets})
        ASSERT_EQ(Describe(b->GetReferenceTarget(id, 0, i)), saved[id][i]) << id << " " << i;
      // A pointer table keeps its size; its owner fills the entries in.
      ASSERT_EQ(b->GetReferenceTarget(kPointers, 0, i), nullptr) << i;
      ASSERT_EQ(b->GetInt(kInts, 0, i), i * 3 - 7) << i;
      ASSERT_EQ(b->GetInt(kBools, 0, i), i % 2) << i;
      ASSERT_EQ(b->GetFloat(kFloats, 0, i), i * 0.25f) << i;
      ASSERT_EQ(b->GetFloat(kPercents, 0, i), float(i % 101)) << i;
      ASSERT_EQ(b->GetFloat(kWorlds, 0, i), -1.5f * i) << i;
      ASSERT_EQ(b->GetPoint3(kPoints, 0, i), Point3(float(i), 2.0f, -float(i))) << i;
      ASSERT_EQ(b->GetColor(kColors, 0, i), Color(0.5f, float(i % 3), 1.0f)) << i;
      ASSERT_EQ(b->GetAColor(kAColors, 0, i), AColor(0.25f, 0.5f, float(i % 2), 0.75f)) << i;
      ASSERT_EQ(MSTR(b->GetStr(kStrings, 0, i)), Text(_T("項目"), i)) << i;
      ASSERT_EQ(MSTR(b->GetStr(kFiles, 0, i)), Text(_T("C:\\maps\\map"), i)) << i;
      // Controllers exactly where Fill assigned them: i = 0, 5, 10 and so on.
      ASSERT_EQ(b->GetController(kKeyed, i) != nullptr, i % 5 == 0) << i;
      ASSERT_EQ(b->GetFloat(kKeyed, 4800, i), i % 5 == 0 ? i + 0.5f : float(i)) << i;
    }
    // Shared targets stay shared: entries naming one object hold one loaded object.
    for (int i = 0; i + 105 < size; ++i)
      for (ParamID id : {kNodes, kMtls, kMaps, kTargets})
        if (pool.Target(id, i)) {
          // 105 is a multiple of 7, 5 and 3. So i and i + 105 fall on the same empty-or-not case
          // and the same pool object in each table, and pointer equality proves the loader made
          // one object per saved one.
          ASSERT_EQ(b->GetReferenceTarget(id, 0, i), b->GetReferenceTarget(id, 0, i + 105)) << id << " " << i;
        }

    // Saved again, the loaded scene writes the same file.
    ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
    std::string second;
    ASSERT_TRUE(ReadFileBytes(path.c_str(), second));
    // Byte equality, so anything the load loses or reorders shows up here.
    EXPECT_TRUE(first == second) << "re-saved file differs (" << first.size() << " and "
                                 << second.size() << " bytes)";
  }
}

// A damaged file whose block slot holds a block of another class or another block id: the
// owner would read it by its own parameter table. Refused naming both objects.
TEST_F(ParamTables, ABlockSlotTakesOnlyItsOwnBlock) {
  // One damaged layout: which reference gets the wrong block, and whether that block comes from
  // Other.
  struct Case {
    const char* what;
    int slot;
    bool otherClass;  // else the owner's own block of the other id
  } cases[] = {
      {"another class's block", 0, true},
      {"another class's block in the second slot", 1, true},
      {"the owner's other block", 0, false},
      {"the owner's first block in the second slot", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ip->ResetScene();
    auto* tables = new Tables();
    auto* other = new Other();
    ip->CreateObjectNode(tables, _T("T"));
    ip->CreateObjectNode(other, _T("O"));
    // For the owner's own blocks the two are swapped: slot 0 gets the id-1 block and slot 1 the
    // id-0 block.
    IParamBlock2* wrong = c.otherClass ? other->block : c.slot == 0 ? tables->extra : tables->block;
    ASSERT_EQ(tables->ReplaceReference(c.slot, wrong), REF_SUCCEED);  // the damage
    std::wstring error;
    ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
    ip->ResetScene();
    // A node made after the reset. Finding it after the refused load shows the scene was left
    // alone.
    ip->CreateObjectNode(nullptr, _T("Kept"));
    EXPECT_FALSE(LoadSceneFile(path.c_str(), &error));
    const std::string text(error.begin(), error.end());
    EXPECT_NE(text.find("damaged scene file: object "), std::string::npos) << text;
    // The owner is named by its class IDs in hex, eight digits each. The next check names the
    // refused block's class and the slot that the case damaged.
    EXPECT_NE(text.find("(class 0x200, 0x00007e57, 0x000007ab) refused object "), std::string::npos) << text;
    EXPECT_NE(text.find("(class 0x9200, 0x5a480030, 0x00000000) as its reference " + std::to_string(c.slot)),
              std::string::npos)
        << text;
    EXPECT_NE(ip->GetINodeByName(_T("Kept")), nullptr) << "the scene stays as it was";
  }
  // The blocks where they belong load.
  ip->ResetScene();
  // Both objects with their own blocks in place save and load without error, which ties the
  // refusals above to the misplacement alone.
  ip->CreateObjectNode(new Tables(), _T("T"));
  ip->CreateObjectNode(new Other(), _T("O"));
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
  EXPECT_TRUE(LoadSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
}

}  // namespace
