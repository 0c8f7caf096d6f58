// Damaged scene files written by hand: each fails with a message, quickly, and leaves the
// current scene as it was.
#include <gtest/gtest.h>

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
  EXPECT_NE(empty.find("child 0 of the root node is not a node"), std::string::npos) << empty;
  EXPECT_TRUE(SceneUntouched());

  const std::string good = Load(SceneFileBytes(
      {NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {-1, -1})}, {0}));
  EXPECT_EQ(good, "");
  EXPECT_NE(ip->GetINodeByName(_T("A")), nullptr);
}

}  // namespace
