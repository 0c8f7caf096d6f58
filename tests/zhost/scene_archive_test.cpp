// The host program's binary scenes written by hand: damaged top-level objects fail the load
// with a message, and what the file's root node holds never takes the host's lists with it.
#include <gtest/gtest.h>

#include "scene_archive.h"
#include "scene_file_bytes.h"
#include "scenefile.h"
#include "test_scene.h"
#include "text.h"

namespace {

// The render settings' own chunk: 64×48, frames 0..2 at 30 per second.
std::string SettingsData(int lastFrame = 2) {
  MemSave save;
  save.BeginChunk(0x0100);
  for (int32_t v : {64, 48, 0, lastFrame, 30, 1, 1, 1, 0}) save.WriteValue(v);
  save.WriteValue(Color(0, 0, 0));
  save.WriteValue(Color(0, 0, 0));
  save.EndChunk();
  return save.Bytes();
}

const FileObject kSettings{REF_TARGET_CLASS_ID, Class_ID(0x5A480300, 0), {-1}, SettingsData()};
const FileObject kEffectList{REF_TARGET_CLASS_ID, RENDER_EFFECT_LIST_CLASS_ID, {}, ""};

struct SceneArchive : testing::Test {
  void SetUp() override {
    RegisterArchiveClasses();
    ResetHostScene();
  }
  void TearDown() override { ResetHostScene(); }
  // Loads the bytes as a binary scene; the error, empty when it loaded.
  std::string Load(const std::string& bytes, SceneRenderSettings& settings) {
    const std::wstring path = ScratchFolder() + L"handmade.zsc";
    EXPECT_TRUE(WriteFileBytes(path.c_str(), bytes));
    INode* camera = nullptr;
    std::string error;
    return LoadSceneArchive(path, settings, camera, error) ? std::string() : error;
  }
};

TEST_F(SceneArchive, WhatTheRootNodeHoldsStaysWithTheHost) {
  // The root node holds the settings as its object; the effect list is a root of its own.
  SceneRenderSettings s;
  const std::string error =
      Load(SceneFileBytes({NodeObject("Root", {1, -1}, true), kSettings, kEffectList}, {0, 1, 2, -1}), s);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.lastFrame, 2);
  EXPECT_EQ(GetRenderEffectList()->Count(), 0);
}

TEST_F(SceneArchive, DamagedTopLevelObjectsFailTheLoad) {
  struct Case {
    const char* what;
    std::vector<FileObject> objects;
    std::vector<int> roots;
    const char* message;
  } cases[] = {
      {"the effect list as the root's object",
       {NodeObject("Root", {1, -1}, true), kEffectList}, {0, -1, 1, -1},
       "refused object 1 (class 0x200, 0x5a480210, 0x00000000) as its reference 0"},
      {"a node as the settings", {NodeObject("Root", {-1, -1}, true)}, {0, 0, -1, -1},
       "damaged scene file: a top-level object is of the wrong class"},
      {"frames out of range",
       {NodeObject("Root", {-1, -1}, true),
        {REF_TARGET_CLASS_ID, Class_ID(0x5A480300, 0), {-1}, SettingsData(2147483647)}},
       {0, 1, -1, -1},
       "damaged render settings: frame 2147483647 is out of range"},
      {"a camera outside the scene",
       {NodeObject("Root", {-1, -1}, true),
        {REF_TARGET_CLASS_ID, Class_ID(0x5A480300, 0), {2}, SettingsData()},
        NodeObject("Cam", {-1, -1})},
       {0, 1, -1, -1},
       "damaged scene file: the camera is not in the scene"},
  };
  for (const Case& c : cases) {
    SceneRenderSettings s;
    const std::string error = Load(SceneFileBytes(c.objects, c.roots), s);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// An effect that holds a map, as the line effect holds its brushes' textures.
class MapEffect : public Effect {
 public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? map_ : nullptr; }
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) map_ = target;
  }

 private:
  RefTargetHandle map_ = nullptr;
};

TEST_F(SceneArchive, AnEffectsMapsAreTheScenesImagesAndAMapWithoutAFileNeedsNone) {
  auto* map = new ImageMap();
  map->SetMapName(_T("missing-brush.bmp"));
  auto* effect = new MapEffect();
  effect->ReplaceReference(0, map);
  ASSERT_EQ(GetRenderEffectList()->Add(effect), 0);
  EXPECT_NE(ReadSceneImages().find("cannot read the image \"missing-brush.bmp\""), std::string::npos)
      << ReadSceneImages();
  const std::vector<RunFile> files = SceneImageFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, L"missing-brush.bmp");

  map->SetMapName(_T(""));
  EXPECT_EQ(ReadSceneImages(), "") << "a map that names no file has no image to read";
  EXPECT_TRUE(SceneImageFiles().empty());
}

}  // namespace
