// Indirect links (kept outside a maker's reference slots) in the scene file.
#include <gtest/gtest.h>

#include "refmonitor.h"
#include "scene_file_bytes.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

constexpr Class_ID WATCHER_CLASS_ID(0x7E57, 0x1D1);

// Two indirect links held as plain pointers; the second is never persisted when
// keepSecond is off.
class Watcher : public ReferenceTarget, public IIndirectReferenceMaker {
 public:
  Class_ID ClassID() override { return WATCHER_CLASS_ID; }
  int NumRefs() override { return 0; }
  RefTargetHandle GetReference(int) override { return nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, bool) override {
    return REF_SUCCEED;
  }
  int NumIndirectRefs() override { return count; }
  RefTargetHandle GetIndirectReference(int i) override { return i >= 0 && i < 2 ? links[i] : nullptr; }
  void SetIndirectReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < 2) links[i] = t;
    ++sets;
    ++setsOfAll;
  }
  bool ShouldPersistIndirectRef(RefTargetHandle t) override { return t != links[1] || keepSecond; }

  RefTargetHandle links[2] = {nullptr, nullptr};
  bool keepSecond = true;
  int sets = 0;
  int count = 2;  // what the watcher says it holds
  static inline int setsOfAll = 0;  // of every watcher, those gone too

 protected:
  void SetReference(int, RefTargetHandle) override {}
};

class WatcherDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new Watcher(); }
  const TCHAR* ClassName() override { return _T("Watcher"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return WATCHER_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
};
WatcherDesc watcherDesc;

struct IndirectLinks : testing::Test {
  Interface* ip = GetCOREInterface();
  std::wstring path;
  void SetUp() override {
    GetClassRegistry().Add(&watcherDesc);
    ip->ResetScene();
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path = std::wstring(dir) + L"zhost_indirect_links.zsc";
  }
  void TearDown() override {
    ip->ResetScene();
    DeleteFileW(path.c_str());
    GetClassRegistry().Remove(&watcherDesc);
  }
  Watcher* SavedWatcher() { return dynamic_cast<Watcher*>(ip->GetINodeByName(_T("W"))->GetObjectRef()); }
  std::string Load(const std::string& bytes) {
    EXPECT_TRUE(WriteFileBytes(path.c_str(), bytes));
    std::wstring error;
    return LoadSceneFile(path.c_str(), &error) ? std::string() : std::string(error.begin(), error.end());
  }
};

TEST_F(IndirectLinks, SavedTargetsComeBackAndOthersAsNone) {
  auto* w = new Watcher();
  ip->CreateObjectNode(w, _T("W"));
  INode* a = ip->CreateObjectNode(nullptr, _T("A"));
  INode* b = ip->CreateObjectNode(nullptr, _T("B"));
  // Linked to a scene node and to a target outside the scene: the latter is not saved.
  TestTarget outside;
  w->links[0] = a;
  w->links[1] = &outside;
  ASSERT_TRUE(SaveSceneFile(path.c_str()));
  ASSERT_TRUE(LoadSceneFile(path.c_str()));
  Watcher* loaded = SavedWatcher();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->links[0], ip->GetINodeByName(_T("A")));
  EXPECT_EQ(loaded->links[1], nullptr);

  // A link the maker does not want kept is saved as none.
  loaded->links[1] = ip->GetINodeByName(_T("B"));
  loaded->keepSecond = false;
  ASSERT_TRUE(SaveSceneFile(path.c_str()));
  ASSERT_TRUE(LoadSceneFile(path.c_str()));
  EXPECT_EQ(SavedWatcher()->links[0], ip->GetINodeByName(_T("A")));
  EXPECT_EQ(SavedWatcher()->links[1], nullptr);
  (void)b;

  // A maker that answers a count below none saves none, and the file reads.
  SavedWatcher()->count = -1;
  ASSERT_TRUE(SaveSceneFile(path.c_str()));
  std::wstring error;
  EXPECT_TRUE(LoadSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  ASSERT_NE(SavedWatcher(), nullptr);
  EXPECT_EQ(SavedWatcher()->links[0], nullptr);
  EXPECT_EQ(SavedWatcher()->sets, 0);
}

TEST_F(IndirectLinks, HandWrittenLinksAreCheckedAndNeverDangle) {
  // Root (0) with children W (1) and A (3); W holds the watcher (2); object 4 is a loose
  // target nothing references, which the loader drops.
  auto file = [](std::vector<int> indirect, std::vector<int> loose = {}) {
    return SceneFileBytes({NodeObject("Root", {-1, -1, 1, 3}, true), NodeObject("W", {2, -1}),
                           {REF_TARGET_CLASS_ID, WATCHER_CLASS_ID, {}, "", indirect},
                           NodeObject("A", {-1, -1}), {REF_TARGET_CLASS_ID, WATCHER_CLASS_ID, {}, "", loose}},
                          {0});
  };
  EXPECT_EQ(Load(file({3, 4, 3})), "") << "links past the maker's count are ignored";
  EXPECT_EQ(SavedWatcher()->links[0], ip->GetINodeByName(_T("A")));
  EXPECT_EQ(SavedWatcher()->links[1], nullptr) << "a link to a dropped object is not restored";
  EXPECT_EQ(SavedWatcher()->sets, 1);
  // The loose watcher's own links: it goes with the load, and is handed none.
  const int setsBefore = Watcher::setsOfAll;
  EXPECT_EQ(Load(file({3}, {3})), "");
  EXPECT_EQ(SavedWatcher()->links[0], ip->GetINodeByName(_T("A")));
  EXPECT_EQ(Watcher::setsOfAll - setsBefore, 1) << "only the watcher the roots reach";

  for (const std::vector<int>& bad : std::vector<std::vector<int>>{{5}, {-2}}) {
    const std::string error = Load(file(bad));
    EXPECT_NE(error.find("damaged indirect references of object 2"), std::string::npos) << error;
    EXPECT_NE(ip->GetINodeByName(_T("A")), nullptr) << "the scene stays as it was";
  }
  // Counts the file cannot hold: below none, then far past the chunk.
  const std::string good = file({3});
  // The chunk: id 0x5A15, its length (4 bytes), the count, the link.
  const size_t at = good.find(std::string("\x15\x5a\x0e\x00\x00\x00\x01\x00\x00\x00", 10));
  ASSERT_NE(at, std::string::npos);
  for (const char* count : {"\xff\xff\xff\xff", "\xff\xff\xff\x7f"}) {
    std::string bytes = good;
    bytes.replace(at + 6, 4, std::string(count, 4));
    const std::string error = Load(bytes);
    EXPECT_NE(error.find("damaged indirect references of object 2"), std::string::npos) << error;
  }
}

}  // namespace
