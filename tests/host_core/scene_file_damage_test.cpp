// Damaged scene files written by hand: each fails with a message, quickly, and leaves the
// current scene as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "control.h"
#include "primitives.h"
#include "scene_file_bytes.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

struct DamagedSceneFile : testing::Test {
  Interface* ip = GetCOREInterface();
  void SetUp() override {
    ip->ResetScene();
    ip->CreateObjectNode(nullptr, _T("Before"));
  }
  void TearDown() override { ip->ResetScene(); }

  // Loads bytes as a scene file; the error text, empty when it loaded.
  std::string Load(const std::string& bytes) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + L"zhost_damaged_scene.zsc";
    EXPECT_TRUE(WriteFileBytes(path.c_str(), bytes));
    std::wstring error;
    const bool loaded = LoadSceneFile(path.c_str(), &error);
    DeleteFileW(path.c_str());
    if (loaded) return std::string();
    return error.empty() ? "(no message)" : std::string(error.begin(), error.end());
  }
  bool SceneUntouched() {
    return ip->GetRootNode()->NumberOfChildren() == 1 && ip->GetINodeByName(_T("Before"));
  }
};

TEST_F(DamagedSceneFile, EmptyChildSlotsFailInsteadOfSpinning) {
  // The root's only child slot is empty; then a child that is flagged as a root.
  const std::string empty = Load(SceneFileBytes({NodeObject("Root", {-1, -1, -1}, true)}, {0}));
  EXPECT_NE(empty.find("damaged scene file: child 0 of node 0 is missing"), std::string::npos) << empty;
  EXPECT_TRUE(SceneUntouched());

  const std::string good = Load(SceneFileBytes(
      {NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {-1, -1})}, {0}));
  EXPECT_EQ(good, "");
  EXPECT_NE(ip->GetINodeByName(_T("A")), nullptr);
}

// The header's version and the format mark, each at its bounds: a file of a version or
// format never written is damaged; one of a newer version or format is refused as written by
// a newer zhost, before anything of it is made; the rest read.
TEST_F(DamagedSceneFile, VersionsAndFormatsAreReadUpToThisBuildsAndNewerOnesSaySo) {
  const struct {
    uint32_t version;
    int mark;  // -1: none
    const char* says;  // "" when it loads
  } table[] = {
      {0, -1, "damaged scene file header: version 0 was never written"},
      {1, -1, ""},
      {2, -1, ""},
      {3, -1, "written by a newer zhost (scene file version 3; this zhost reads versions up to 2)"},
      {2, 2, "damaged scene file: format mark 2 was never written"},
      {2, 3, ""},
      {2, 4, "written by a newer zhost (scene file format 4; this zhost reads formats up to 3)"},
      {1, 3, ""},
      {3, 3, "written by a newer zhost (scene file version 3; this zhost reads versions up to 2)"},
      {2, 255, "written by a newer zhost (scene file format 255; this zhost reads formats up to 3)"},
  };
  // A chunk of a mark's id that holds bytes is no mark: the node's reader leaves its bytes.
  MemSave notMark;
  notMark.BeginChunk(0x5B04);
  notMark.WriteValue(uint16_t(0));
  notMark.EndChunk();
  FileObject root = NodeObject("Root", {-1, -1, 1}, true);
  root.data = notMark.Bytes() + root.data;
  EXPECT_EQ(Load(SceneFileBytes({root, NodeObject("A", {-1, -1})}, {0}, 2)).substr(0, 78),
            "damaged scene file: object 0 (class 0x1, 0x5a480010, 0x00000000): chunk 0x5b04");
  EXPECT_TRUE(SceneUntouched());
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << "version " << row.version << ", mark " << row.mark);
    const std::string bytes = SceneFileBytes(
        {NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {-1, -1})}, {0}, row.version, row.mark);
    const std::string error = Load(bytes);
    if (*row.says) {
      EXPECT_EQ(error, row.says);
      EXPECT_TRUE(SceneUntouched());
    } else {
      EXPECT_EQ(error, "");
      EXPECT_NE(ip->GetINodeByName(_T("A")), nullptr);
      ip->ResetScene();
      ip->CreateObjectNode(nullptr, _T("Before"));
    }
  }
}

// A root index names one of the file's objects or none (-1): each bound of the range, one
// inside and one outside.
TEST_F(DamagedSceneFile, RootIndicesOutsideTheObjectsAreDamage) {
  const struct {
    int root;
    bool loads;
  } table[] = {{-2, false}, {-1, true}, {0, true}, {1, true}, {2, false}, {3, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.root);
    const std::string bytes =
        SceneFileBytes({NodeObject("Root", {-1, -1}, true), NodeObject("A", {-1, -1})}, {0, row.root});
    std::vector<ReferenceTarget*> roots;
    std::wstring error;
    EXPECT_EQ(LoadReferenceGraph(bytes, roots, &error), row.loads);
    if (row.loads) {
      ASSERT_EQ(roots.size(), 2u);
      EXPECT_EQ(roots[1] == nullptr, row.root == -1);
    } else {
      EXPECT_EQ(error, L"damaged scene file header");
      EXPECT_TRUE(roots.empty());
    }
    DropLoadedRoots(roots);
  }
}

// What this build writes: the header at version 2, so that builds before the format mark read
// it, and the mark of format 3 as an empty chunk first in the first object's data, where those
// builds pass over it.
TEST_F(DamagedSceneFile, FilesOfThisBuildCarryTheirFormatWhereOlderReadersPassOverIt) {
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({ip->GetRootNode()}, bytes));
  uint32_t version = 0;
  ASSERT_GT(bytes.size(), 30u);
  std::memcpy(&version, &bytes[10], 4);
  EXPECT_EQ(version, 2u);
  // header (6 + 16 + 4 for the one root), then the root node's object, class and refs chunks
  size_t at = 26;
  unsigned short id = 0;
  uint32_t length = 0;
  std::memcpy(&id, &bytes[at], 2);
  ASSERT_EQ(id, 0x5A10);
  at += 6;
  for (;;) {
    ASSERT_LT(at + 6, bytes.size());
    std::memcpy(&id, &bytes[at], 2);
    std::memcpy(&length, &bytes[at + 2], 4);
    if (id == 0x5A13) break;
    at += length;
  }
  std::memcpy(&id, &bytes[at + 6], 2);
  std::memcpy(&length, &bytes[at + 8], 4);
  EXPECT_EQ(id, 0x5B03);
  EXPECT_EQ(length, 6u) << "an empty chunk";
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  DropLoadedRoots(roots);
}

}  // namespace

namespace {

// Hierarchies far deeper than any stack of calls could follow.
struct DeepHierarchy : testing::Test {
  Interface* ip = GetCOREInterface();
  void TearDown() override { ip->ResetScene(); }
  static constexpr int kDepth = 20000;

  // A chain of nodes, each one unit along x from its parent, each holding a counted object
  // (none without a count).
  INode* Chain(int* deletions) {
    INode* parent = nullptr;
    for (int i = 0; i < kDepth; ++i) {
      TCHAR name[32];
      _stprintf(name, _T("N%d"), i);
      INode* node =
          ip->CreateObjectNode(deletions ? new TestTarget(0, deletions) : nullptr, name, parent);
      node->SetNodeTM(0, Matrix3::Translation({float(i), 0, 0}));
      parent = node;
    }
    return parent;
  }
};

TEST_F(DeepHierarchy, ChainsPlaceFindMoveAndDeleteWithoutRecursion) {
  int deletions = 0;
  INode* deepest = Chain(&deletions);
  EXPECT_EQ(ip->GetINodeByName(_T("N19999")), deepest);
  EXPECT_EQ(deepest->GetNodeTM(0).GetTrans(), Point3(kDepth - 1, 0, 0));
  // Moving the top moves everything under it.
  INode* top = ip->GetINodeByName(_T("N0"));
  top->SetNodeTM(0, Matrix3::Translation({0, 5, 0}));
  EXPECT_EQ(deepest->GetNodeTM(0).GetTrans(), Point3(kDepth - 1, 5, 0));

  // A change is heard by what references the node, not by every ancestor.
  auto* nearWatcher = new TestTarget(1);
  auto* topWatcher = new TestTarget(1);
  nearWatcher->ReplaceReference(0, deepest);
  topWatcher->ReplaceReference(0, top);
  deepest->SetNodeTM(0, Matrix3::Translation({1, 2, 3}));
  EXPECT_EQ(nearWatcher->messages.size(), 1u);
  EXPECT_TRUE(topWatcher->messages.empty());
  delete nearWatcher;
  delete topWatcher;

  ip->ResetScene();
  EXPECT_EQ(deletions, kDepth);
}

TEST_F(DeepHierarchy, SharedTargetsPassAMessageOnOnce) {
  // Each level references the one below through two targets: a message that went both
  // ways at every level would reach the top 2^40 times.
  auto* bottom = new TestTarget(0);
  auto* top = new TestTarget(1);
  ReferenceTarget* below = bottom;
  for (int level = 0; level < 40; ++level) {
    auto* left = new TestTarget(1);
    auto* right = new TestTarget(1);
    left->ReplaceReference(0, below);
    right->ReplaceReference(0, below);
    auto* join = new TestTarget(2);
    join->ReplaceReference(0, left);
    join->ReplaceReference(1, right);
    below = join;
  }
  top->ReplaceReference(0, below);
  bottom->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(top->messages.size(), 1u);
  delete top;  // the whole lattice goes with it
}

TEST_F(DeepHierarchy, SceneFilesOfDeepChainsSaveAndLoad) {
  Chain(nullptr);
  ip->GetINodeByName(_T("N0"))->SetNodeTM(0, Matrix3::Translation({0, 0, 7}));
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"zhost_deep_scene.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
  ip->ResetScene();
  ASSERT_TRUE(LoadSceneFile(path.c_str(), &error));
  DeleteFileW(path.c_str());
  INode* deepest = ip->GetINodeByName(_T("N19999"));
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->GetParentNode(), ip->GetINodeByName(_T("N19998")));
  EXPECT_EQ(deepest->GetNodeTM(0).GetTrans(), Point3(kDepth - 1, 0, 7));
}

}  // namespace

namespace {

// A material class that says it is of another superclass: a map, as far as slots go.
class MtlOfAnotherSuperclass : public Mtl {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x5B); }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  void Shade(ShadeContext&) override {}
};

TEST_F(DamagedSceneFile, HostSlotsRefuseOtherClassesAndKeepTheirTargets) {
  INode* node = ip->CreateObjectNode(nullptr, _T("N"));
  INode* child = ip->CreateObjectNode(nullptr, _T("C"), node);
  INode* elsewhere = ip->CreateObjectNode(nullptr, _T("E"));
  auto* material = new StdMtl();
  auto* multi = new MultiMtl(1);
  auto* checker = new Checker();
  auto* mesh = new MeshObject();
  auto* odd = new MtlOfAnotherSuperclass();
  TestTarget keep(5);  // whatever a case lets go of stays for the next
  keep.ReplaceReference(4, odd);
  keep.ReplaceReference(0, material);
  keep.ReplaceReference(1, multi);
  keep.ReplaceReference(2, checker);
  keep.ReplaceReference(3, mesh);
  node->SetMtl(material);
  struct Case {
    const char* slot;
    ReferenceMaker* maker;
    int ref;
    ReferenceTarget* offered;
    bool taken;
  } cases[] = {
      {"node object <- material", node, INode::kObjectRef, material, false},
      {"node object <- node", node, INode::kObjectRef, elsewhere, false},
      {"node object <- effect list", node, INode::kObjectRef, GetRenderEffectList(), false},
      {"node object <- mesh", node, INode::kObjectRef, mesh, true},
      {"node material <- map", node, INode::kMtlRef, checker, false},
      {"node material <- a material of another superclass", node, INode::kMtlRef, odd, false},
      {"node material <- multi-material", node, INode::kMtlRef, multi, true},
      {"node child <- material", node, INode::kFirstChildRef, material, false},
      {"node child <- the root", node, INode::kFirstChildRef, ip->GetRootNode(), false},
      {"node child <- another's child", node, INode::kFirstChildRef, elsewhere, false},
      {"material map <- material", material, 0, multi, false},
      {"material map <- map", material, 0, checker, true},
      {"sub-material <- map", multi, 0, checker, false},
      {"map coordinates <- map", checker, 0, new Checker(), false},
  };
  for (const Case& c : cases) {
    ReferenceTarget* before = c.maker->GetReference(c.ref);
    const RefResult r = c.maker->ReplaceReference(c.ref, c.offered);
    EXPECT_EQ(r, c.taken ? REF_SUCCEED : REF_FAIL) << c.slot;
    EXPECT_EQ(c.maker->GetReference(c.ref), c.taken ? c.offered : before) << c.slot;
  }
  EXPECT_EQ(child->GetParentNode(), node);
}

TEST_F(DamagedSceneFile, RefusedReferencesAndLoopsFailTheLoad) {
  struct Case {
    const char* what;
    std::vector<FileObject> objects;
    const char* message;
  } cases[] = {
      {"a node as a material",
       {NodeObject("Root", {-1, 1}, true), NodeObject("A", {-1, -1})},
       "damaged scene file: object 0 (class 0x1, 0x5a480010, 0x00000000) refused object 1 "
       "(class 0x1, 0x5a480010, 0x00000000) as its reference 1"},
      {"a child of two parents",
       {NodeObject("Root", {-1, -1, 1, 2}, true), NodeObject("A", {-1, -1, 2}),
        NodeObject("B", {-1, -1})},
       "refused object 2"},
      {"a node its own child", {NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {-1, -1, 1})},
       "damaged scene file: the references of object 1 loop"},
      {"the root a node's child", {NodeObject("Root", {-1, -1}, true), NodeObject("A", {-1, -1, 0})},
       "damaged scene file: object 1 (class 0x1, 0x5a480010, 0x00000000) refused object 0 "
       "(class 0x1, 0x5a480010, 0x00000000) as its reference 2"},
  };
  for (const Case& c : cases) {
    const std::string error = Load(SceneFileBytes(c.objects, {0}));
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(SceneUntouched()) << c.what;
  }
}

}  // namespace

namespace {

// A controller's own chunks: its kind, then its keys as written (time, value), in the order
// given, after their count (unless another is given).
std::string ControlData(const std::vector<std::pair<TimeValue, Point3>>& keys, std::optional<int> count = {}) {
  MemSave save;
  save.BeginChunk(0x0100);
  save.WriteValue(int(Control::kPoint3));
  save.EndChunk();
  save.BeginChunk(0x0110);
  save.WriteValue(count ? *count : int(keys.size()));
  for (const auto& [t, v] : keys) {
    save.WriteValue(t);
    save.WriteValue(v);
  }
  save.EndChunk();
  return save.Bytes();
}

TEST_F(DamagedSceneFile, DamagedKeysFailTheLoadNamingTheObject) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string good = ControlData({{0, {1, 2, 3}}, {160, {4, 5, 6}}});
  // The keys chunk is the last of the controller's: its length sits 2 bytes into it.
  std::string longKeys = good;
  const size_t keysAt = 10;
  uint32_t length = 0;
  std::memcpy(&length, &longKeys[keysAt + 2], 4);
  length += 4;
  std::memcpy(&longKeys[keysAt + 2], &length, 4);
  // Cameras with two lens keys, saved as the host saves them: one whose second key is no
  // number, one whose count of keys says one (the keys chunk is the file's last).
  auto savedCamera = [](float secondFov) {
    auto* camera = new CameraObject();
    camera->fovKeys.Set(0, Point3(0.7f, 0, 0));
    camera->fovKeys.Set(160, Point3(secondFov, 0, 0));
    std::string bytes;
    EXPECT_TRUE(SaveReferenceGraph({camera}, bytes));
    camera->DeleteMe();
    return bytes;
  };
  const std::string cameraBytes = savedCamera(nan);
  std::string shortLens = savedCamera(0.9f);
  const size_t lensAt = shortLens.rfind(std::string("\x31\x05", 2));
  ASSERT_NE(lensAt, std::string::npos);
  int lensCount = 0;
  std::memcpy(&lensCount, &shortLens[lensAt + 6], 4);
  ASSERT_EQ(lensCount, 2);
  lensCount = 1;
  std::memcpy(&shortLens[lensAt + 6], &lensCount, 4);
  // A node's placement keys: one position key, no turn, scale or target, and then the bytes of
  // a target key its count does not take.
  MemSave motion;
  motion.BeginChunk(0x0330);
  for (int count : {1, 0, 0, 0}) {
    motion.WriteValue(count);
    if (count) motion.WriteValue(TimeValue(0)), motion.WriteValue(Point3(1, 2, 3));
  }
  motion.WriteValue(TimeValue(0));
  motion.WriteValue(Point3(0, 0, 0));
  motion.EndChunk();
  const FileObject movingRoot = {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1},
                                 NodeData("Root", 0, true) + motion.Bytes()};
  const FileObject root = NodeObject("Root", {-1, -1}, true);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // empty: loads
  } cases[] = {
      {"two keys in order", SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, good}}, {0, 1}), ""},
      {"a keys chunk longer than the controller's",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, longKeys}}, {0, 1}),
       "damaged scene file: a chunk of object 1 (class 0x9000, 0x5a480020, 0x00000000) does not fit "
       "the chunk around it"},
      {"bytes after the last chunk that are no chunk",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, good + "zz"}}, {0, 1}),
       "damaged scene file: a chunk of object 1"},
      {"a node's chunks followed by a cut header",
       SceneFileBytes({{BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("Root", 0, true) + "abc"}}, {0}),
       "damaged scene file: a chunk of object 0"},
      {"a key value that is no number",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{0, {nan, 0, 0}}})}}, {0, 1}),
       "object 1 could not be loaded"},
      {"two keys at one time",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{160, {1, 0, 0}}, {160, {2, 0, 0}}})}}, {0, 1}),
       "object 1 could not be loaded"},
      {"keys out of order",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{160, {1, 0, 0}}, {0, {2, 0, 0}}})}}, {0, 1}),
       "object 1 could not be loaded"},
      {"a lens key that is no number", cameraBytes, "object 0 could not be loaded"},
      {"a key count one short",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{0, {1, 0, 0}}, {160, {2, 0, 0}}}, 1)}}, {0, 1}),
       "object 1 could not be loaded"},
      {"a lens key count one short", shortLens, "object 0 could not be loaded"},
      // Read as a count of keys to make room for, 0xFFFFFFFF would ask for more than there is.
      {"a key count of -1",
       SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{0, {1, 0, 0}}}, -1)}}, {0, 1}),
       "object 1 could not be loaded"},
      {"placement keys followed by a key no count takes", SceneFileBytes({movingRoot}, {0}),
       "object 0 could not be loaded"},
  };
  for (const Case& c : cases) {
    std::vector<ReferenceTarget*> roots;
    std::wstring error;
    const bool loaded = LoadReferenceGraph(c.bytes, roots, &error);
    const std::string text(error.begin(), error.end());
    if (!*c.message) {
      ASSERT_TRUE(loaded) << c.what << ": " << text;
      auto* ctrl = dynamic_cast<Control*>(roots[1]);
      ASSERT_NE(ctrl, nullptr);
      EXPECT_EQ(ctrl->NumKeys(), 2);
      EXPECT_EQ(ctrl->GetKeyValue(1), Point3(4, 5, 6));
    } else {
      EXPECT_FALSE(loaded) << c.what;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
      EXPECT_TRUE(roots.empty()) << c.what;
    }
    DropLoadedRoots(roots);
  }
}

}  // namespace

namespace {

// Each object's data chunk (offset of its header) in saved bytes, in object order; -1 for
// an object without one.
std::vector<long long> DataChunkOffsets(const std::string& bytes) {
  std::vector<long long> at;
  auto header = [&](size_t pos, uint16_t& id, uint32_t& length) {
    std::memcpy(&id, &bytes[pos], 2);
    std::memcpy(&length, &bytes[pos + 2], 4);
  };
  uint16_t id = 0;
  uint32_t length = 0;
  for (size_t pos = 0; pos + 6 <= bytes.size() && (header(pos, id, length), length >= 6); pos += length) {
    if (id != 0x5A10) continue;
    at.push_back(-1);
    uint16_t childId = 0;
    uint32_t childLength = 0;
    for (size_t c = pos + 6; c + 6 <= pos + length && (header(c, childId, childLength), childLength >= 6);
         c += childLength)
      if (childId == 0x5A13) at.back() = (long long)c;
  }
  return at;
}

// A node holding a box mesh with a material, saved as the host saves it.
std::string SavedBoxScene() {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  Mesh mesh;
  EXPECT_TRUE(BuildBoxMesh(mesh, 2, 3, 4));
  INode* box = ip->CreateObjectNode(new MeshObject(mesh), _T("Box"));
  box->SetMtl(new StdMtl());
  box->SetNodeTM(0, Matrix3::Translation({5, 6, 7}));
  std::string bytes;
  EXPECT_TRUE(SaveReferenceGraph({ip->GetRootNode()}, bytes));
  ip->ResetScene();
  return bytes;
}

std::string LoadError(const std::string& bytes) {
  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  const bool loaded = LoadReferenceGraph(bytes, roots, &error);
  DropLoadedRoots(roots);
  return loaded ? std::string() : error.empty() ? "(no message)" : std::string(error.begin(), error.end());
}

TEST(DamagedSceneFiles, ADataChunkCutToItsHeaderFailsInsteadOfLosingTheObject) {
  const std::string good = SavedBoxScene();
  ASSERT_EQ(LoadError(good), "");
  const std::vector<long long> data = DataChunkOffsets(good);
  int cut = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    ASSERT_GE(data[i], 0) << "object " << i << " has a data chunk";
    uint32_t length = 0;
    std::memcpy(&length, &good[size_t(data[i]) + 2], 4);
    if (length == 6) continue;  // nothing inside to tile the object's chunk with
    // Its own chunks now follow it at the object's level, tiling the object's chunk exactly.
    std::string bytes = good;
    const uint32_t header = 6;
    std::memcpy(&bytes[size_t(data[i]) + 2], &header, 4);
    const std::string error = LoadError(bytes);
    char expected[96];
    std::snprintf(expected, sizeof expected, "damaged scene file: object %d (class ", int(i));
    EXPECT_EQ(error.find(expected), 0u) << "object " << i << ": " << error;
    std::snprintf(expected, sizeof expected, "has a chunk outside its data (id 0x");
    EXPECT_NE(error.find(expected), std::string::npos) << "object " << i << ": " << error;
    std::snprintf(expected, sizeof expected, " at byte %d)", int(data[i]) + 6);
    EXPECT_NE(error.find(expected), std::string::npos) << "object " << i << ": " << error;
    ++cut;
  }
  EXPECT_GE(cut, 3) << "the root, the box's node, its mesh and its material hold data";
}

// An object's data comes last: a chunk of the object's own after it is damage (there a data
// chunk cut short would leave its contents), even one the object had not had before.
TEST(DamagedSceneFiles, AnObjectsOwnChunkAfterItsDataFailsTheLoad) {
  const std::string good = SavedBoxScene();
  auto header = [&](size_t pos, uint16_t& id, uint32_t& length) {
    std::memcpy(&id, &good[pos], 2);
    std::memcpy(&length, &good[pos + 2], 4);
  };
  uint16_t id = 0, childId = 0;
  uint32_t length = 0, childLength = 0;
  int object = -1, moved = -1;
  size_t name = 0, nameLength = 0, data = 0, dataLength = 0;
  for (size_t pos = 0; moved < 0 && pos + 6 <= good.size() && (header(pos, id, length), length >= 6); pos += length) {
    if (id != 0x5A10) continue;
    ++object;
    name = 0;
    for (size_t c = pos + 6; c + 6 <= pos + length && (header(c, childId, childLength), childLength >= 6);
         c += childLength) {
      if (childId == 0x5A14) name = c, nameLength = childLength;
      if (childId == 0x5A13) data = c, dataLength = childLength;
    }
    if (name) moved = object;
  }
  ASSERT_GE(moved, 0) << "the material keeps its name in a chunk of its own";
  ASSERT_EQ(name + nameLength, data) << "the name comes just before the data";
  // The material's name moved after its data: the object's chunk keeps its length.
  const std::string bytes = good.substr(0, name) + good.substr(data, dataLength) +
                            good.substr(name, nameLength) + good.substr(data + dataLength);
  const std::string error = LoadError(bytes);
  EXPECT_EQ(error.find("damaged scene file: object " + std::to_string(moved) + " (class "), 0u) << error;
  EXPECT_NE(error.find("has a chunk outside its data (id 0x5a14 at byte " + std::to_string(name + dataLength) + ")"),
            std::string::npos)
      << error;
}

// The chunk layer's own check, whatever the reader makes of what it left: even one byte.
TEST(DamagedSceneFiles, BytesAChunksReaderLeavesAreDamage) {
  for (int left : {0, 1, 2, 5}) {
    MemSave save;
    save.BeginChunk(0x0330);
    save.WriteValue(int32_t(7));
    const std::string after(size_t(left), '\x5A');
    save.Write(after.data(), (unsigned long)after.size(), nullptr);
    save.EndChunk();
    MemLoad load(save.Bytes());
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    int32_t value = 0;
    ASSERT_EQ(load.ReadValue(value), IO_OK);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.Damage(), left ? L"chunk 0x0330 holds " + std::to_wstring(left) +
                                        L" bytes its reader did not take (at byte 10)"
                                  : std::wstring())
        << left;
  }
}

TEST(DamagedSceneFiles, AMeshVertexThatIsNoNumberFailsTheLoadWhereverItLies) {
  const std::string good = SavedBoxScene();
  Mesh mesh;
  ASSERT_TRUE(BuildBoxMesh(mesh, 2, 3, 4));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The box's last vertex: its z is the last of the vertex chunk's floats.
  const Point3 last = mesh.verts()[mesh.numVerts() - 1];
  const std::string pattern(reinterpret_cast<const char*>(&last), sizeof last);
  const size_t at = good.find(pattern);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(good.rfind(pattern), at);
  std::string bytes = good;
  std::memcpy(&bytes[at + 8], &nan, 4);
  const std::string error = LoadError(bytes);
  EXPECT_NE(error.find("a value that is not a finite number (at byte " + std::to_string(at + 8) + ")"),
            std::string::npos)
      << error;
}

TEST(DamagedSceneFiles, BytesAfterTheLastObjectFailTheLoad) {
  const std::string good = SavedBoxScene();
  std::string emptyChunks;
  for (int i = 0; i < 200000; ++i) emptyChunks.append("\x10\x5A\x06\x00\x00\x00", 6);
  const struct {
    const char* what;
    std::string after;
  } cases[] = {
      {"one stray byte", std::string(1, '\x5A')},
      {"random bytes", "\x13\x5A\x09\x00\x00\x00\x01\x02\x03\xFF"},
      {"six zeros", std::string(6, '\0')},
      {"the file twice", good},
      {"empty object chunks", emptyChunks},
  };
  for (const auto& c : cases) {
    const std::string error = LoadError(good + c.after);
    EXPECT_EQ(error, "damaged scene file: " + std::to_string(c.after.size()) +
                         " bytes after the last object (at byte " + std::to_string(good.size()) + ")")
        << c.what;
  }
}

TEST_F(DamagedSceneFile, AKeyThatIsNoNumberIsNamedWithItsObjectAndPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const FileObject root = NodeObject("Root", {-1, -1}, true);
  // The controller's data follows the root's object chunk and its own class and references.
  const size_t rootChunk = SceneFileBytes({root}, {0, 1}).size();
  struct Case {
    const char* what;
    std::vector<std::pair<TimeValue, Point3>> keys;
    const char* why;
  } cases[] = {
      {"x of the first key", {{0, {nan, 0, 0}}, {160, {1, 2, 3}}}, "key 1 (at tick 0) has a value that is not a number"},
      {"z of the second key", {{0, {1, 2, 3}}, {320, {4, 5, inf}}}, "key 2 (at tick 320) has a value that is not a number"},
      {"a key before the one before it", {{160, {1, 0, 0}}, {0, {2, 0, 0}}}, "key 2 (at tick 0) is not after the key before it"},
  };
  for (const Case& c : cases) {
    const std::string bytes =
        SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData(c.keys)}}, {0, 1});
    // object chunk header, class chunk (6 + 12), references chunk (6 + 4)
    const size_t dataAt = rootChunk + 6 + 18 + 10;
    EXPECT_EQ(LoadError(bytes), "damaged scene file: object 1 could not be loaded (class 0x9000, 0x5a480020, "
                                "0x00000000; its data at byte " + std::to_string(dataAt) + "): " + c.why)
        << c.what;
  }
  // A camera's lens keys say the same.
  auto* camera = new CameraObject();
  camera->fovKeys.Set(0, Point3(0.7f, 0, 0));
  camera->fovKeys.Set(160, Point3(0.8f, 0, nan));
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({camera}, bytes));
  camera->DeleteMe();
  const std::string error = LoadError(bytes);
  EXPECT_NE(error.find("could not be loaded (class 0x20, "), std::string::npos) << error;
  EXPECT_NE(error.find("): key 2 (at tick 160) has a value that is not a number"), std::string::npos) << error;
}

}  // namespace

namespace {

// Damage inside an object's data ends the reading of that object: whatever follows in its
// chunk is not read as if the damage were not there.
TEST_F(DamagedSceneFile, DamageInsideAnObjectsDataStopsTheReadingThere) {
  const FileObject root = NodeObject("Root", {-1, -1}, true);
  // The controller's chunks end in two bytes that are no chunk.
  std::string bytes =
      SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ControlData({{0, {1, 2, 3}}}) + "zz"}}, {0, 1});
  // The controller is the file's last object: a second class chunk goes at the end of its
  // object chunk, after the data.
  size_t last = 0;
  for (size_t pos = 0; pos + 6 <= bytes.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &bytes[pos + 2], 4);
    last = pos;
    pos += length;
  }
  uint32_t length = 0;
  std::memcpy(&length, &bytes[last + 2], 4);
  ASSERT_EQ(last + length, bytes.size());
  length += 6 + 12;
  std::memcpy(&bytes[last + 2], &length, 4);
  bytes += std::string("\x11\x5A\x12\x00\x00\x00", 6) + std::string(12, '\0');
  EXPECT_EQ(LoadError(bytes),
            "damaged scene file: a chunk of object 1 (class 0x9000, 0x5a480020, 0x00000000) does not fit the "
            "chunk around it");
}

}  // namespace

namespace {

TEST_F(DamagedSceneFile, AnObjectWithoutItsDataChunkIsIncomplete) {
  const FileObject root = NodeObject("Root", {-1, -1}, true);
  // An empty controller's data chunk is the file's last six bytes; without it (and its
  // object chunk that much shorter) the object would load with nothing read.
  std::string bytes = SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ""}}, {0, 1});
  ASSERT_EQ(LoadError(bytes), "");
  ASSERT_EQ(bytes.substr(bytes.size() - 6), std::string("\x13\x5A\x06\x00\x00\x00", 6));
  bytes.resize(bytes.size() - 6);
  const size_t object = bytes.size() - (6 + 18 + 10);
  uint32_t length = 0;
  std::memcpy(&length, &bytes[object + 2], 4);
  length -= 6;
  std::memcpy(&bytes[object + 2], &length, 4);
  EXPECT_EQ(LoadError(bytes), "object 1 is incomplete");
}

}  // namespace

namespace {

// A plug-in class whose Load answers what its data says: a plug-in that finds its own data
// cut short or wrong may say so with any answer but IO_OK.
class SaysWhatItsDataSays : public ReferenceTarget {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x10AD); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  IOResult Load(ILoad* iload) override {
    int said = IO_ERROR;
    unsigned long read = 0;
    if (iload->Read(&said, sizeof said, &read) != IO_OK) return IO_ERROR;
    return IOResult(said);
  }
};

class SaysWhatItsDataSaysDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new SaysWhatItsDataSays(); }
  const TCHAR* ClassName() override { return _T("SaysWhatItsDataSays"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x10AD); }
  const TCHAR* Category() override { return _T(""); }
};

TEST(DamagedSceneFiles, AnObjectWhoseLoadSaysAnythingButOkFailsTheLoad) {
  SaysWhatItsDataSaysDesc desc;
  GetClassRegistry().Add(&desc);
  const struct {
    IOResult said;
    const char* error;
  } cases[] = {
      {IO_OK, ""},
      {IO_END, "damaged scene file: object 0 could not be loaded (class 0x200, 0x00007e57, 0x000010ad; its data at byte "},
      {IO_ERROR, "damaged scene file: object 0 could not be loaded (class 0x200, 0x00007e57, 0x000010ad; its data at byte "},
  };
  for (const auto& c : cases)
    for (int mark : {-1, 3}) {  // the format mark never reaches the object's own reader
      const int said = c.said;
      const std::string bytes = SceneFileBytes(
          {{REF_TARGET_CLASS_ID, Class_ID(0x7E57, 0x10AD), {}, std::string(reinterpret_cast<const char*>(&said), sizeof said)}},
          {0}, 2, mark);
      const std::string error = LoadError(bytes);
      if (*c.error)
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << "Load said " << said << ", mark " << mark << ": " << error;
      else
        EXPECT_EQ(error, "") << "mark " << mark;
    }
  GetClassRegistry().Remove(&desc);
}

// Each of an object's own chunks comes once: a second class chunk would make a second object
// in the place of the first, a second references chunk replace the first's slots.
TEST(DamagedSceneFiles, AnObjectsChunkTwiceFailsTheLoad) {
  const FileObject root = NodeObject("Root", {-1, -1}, true);
  const std::string good = SceneFileBytes({root, {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ""}}, {0, 1});
  ASSERT_EQ(LoadError(good), "");
  // The controller's object chunk ends the file: its header, class chunk (6 + 12),
  // references chunk (6 + 4) and empty data chunk (6).
  const size_t object = good.size() - (6 + 18 + 10 + 6);
  const size_t classAt = object + 6, refsAt = classAt + 18;
  const struct {
    const char* what;
    size_t at, length;
    const char* id;
  } cases[] = {
      {"class", classAt, 18, "0x5a11"},
      {"references", refsAt, 10, "0x5a12"},
  };
  for (const auto& c : cases) {
    // The chunk again right after itself, in an object chunk that much longer.
    std::string bytes = good.substr(0, c.at + c.length) + good.substr(c.at);
    uint32_t length = 0;
    std::memcpy(&length, &bytes[object + 2], 4);
    length += uint32_t(c.length);
    std::memcpy(&bytes[object + 2], &length, 4);
    const std::string error = LoadError(bytes);
    EXPECT_EQ(error.find("damaged scene file: object 1 (class "), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(std::string("has a chunk outside its data (id ") + c.id + " at byte " +
                         std::to_string(c.at + c.length) + ")"),
              std::string::npos)
        << c.what << ": " << error;
  }
}

}  // namespace

namespace {

// A stack's own chunk: its number of modifiers.
std::string StackData(int count) {
  MemSave save;
  save.BeginChunk(0x0610);
  save.WriteValue(count);
  save.EndChunk();
  return save.Bytes();
}

// The counts that size a node's children and a stack's modifiers, each at its bounds: a
// negative one and one past the most are damage in the object itself; the most is taken
// (empty child slots then fail as missing children, empty modifier places are no damage).
TEST(DamagedSceneFiles, ChildAndModifierCountsAreDamageOnlyPastTheirBounds) {
  const int most = 1 << 20;
  const char* refusedNode = "damaged scene file: object 0 could not be loaded (class 0x1, 0x5a480010";
  const char* refusedStack = "damaged scene file: object 0 could not be loaded (class 0x2, 0x5a480208";
  const char* missing = "damaged scene file: child 0 of node 0 is missing";
  const struct {
    const char* what;
    FileObject object;
    const char* error;  // the start of the message; "" when it loads
  } cases[] = {
      {"node, -1 children", {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("N", -1)}, refusedNode},
      {"node, no children", {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("N", 0)}, ""},
      {"node, 1 child not there", {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("N", 1)}, missing},
      {"node, the most children", {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("N", most)}, missing},
      {"node, one past the most", {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, NodeData("N", most + 1)}, refusedNode},
      {"stack, -1 modifiers", {GEN_DERIVOB_CLASS_ID, derivObjClassID, {-1}, StackData(-1)}, refusedStack},
      {"stack, no modifiers", {GEN_DERIVOB_CLASS_ID, derivObjClassID, {-1}, StackData(0)}, ""},
      {"stack, 1 modifier", {GEN_DERIVOB_CLASS_ID, derivObjClassID, {-1, -1}, StackData(1)}, ""},
      {"stack, the most modifiers", {GEN_DERIVOB_CLASS_ID, derivObjClassID, {-1}, StackData(100000)}, ""},
      {"stack, one past the most", {GEN_DERIVOB_CLASS_ID, derivObjClassID, {-1}, StackData(100001)}, refusedStack},
  };
  for (const auto& c : cases) {
    const std::string error = LoadError(SceneFileBytes({c.object}, {0}));
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.what << ": " << error;
    if (!*c.error) {
      EXPECT_EQ(error, "") << c.what;
    }
  }
}

}  // namespace
