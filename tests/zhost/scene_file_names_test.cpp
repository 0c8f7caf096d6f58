// Relative file names in a binary scene start in the scene file's folder, as in a JSON
// scene: saved from one folder, the scene loads from its own folder and from another that
// holds a folder of the same name, reads its image and writes its EPS file beside itself.
#include <gtest/gtest.h>

#include "read_file.h"
#include "scene_archive.h"
#include "scenefile.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

const char* const kScene = R"({
  "render": {"size": [40, 30], "camera": "Cam"},
  "camera": {"name": "Cam", "position": [0, -60, 20], "target": [0, 0, 0], "fov": 50},
  "maps": {"Picture": {"class": "ImageMap", "file": "tile.bmp"}},
  "materials": {"Pictured": {"class": "Standardmaterial", "diffuseMap": "Picture"}},
  "objects": [{"name": "Box", "material": "Pictured",
               "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
  "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset",
                "args": [[{"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]}}]]}]},
              {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": "lines.eps"}}]
})";

TEST(SceneFileNames, RelativeNamesStartInTheSceneFilesFolderWhereverLoadRuns) {
  // base/scenes holds the scene, its image and (once rendered) its EPS file; elsewhere/scenes
  // is a folder of the same name that must stay empty.
  const std::wstring base = ScratchFolder() + L"names\\", scenes = base + L"scenes\\",
                     elsewhere = ScratchFolder() + L"names-elsewhere\\";
  for (const std::wstring& f : {base, scenes, elsewhere, elsewhere + L"scenes\\"}) CreateDirectoryW(f.c_str(), nullptr);
  for (const auto& [name, text] : {std::pair{L"s.json", std::string(kScene)}, std::pair{L"tile.bmp", FourColourBmp()}}) {
    FILE* f = _wfopen((scenes + name).c_str(), L"wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // Saved from base, the scene named by a relative path.
  RunResult run = RunZhost(L"save scenes\\s.json scenes\\s.zsc", base);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  run = RunZhost(L"render scenes\\s.json -o direct.png", base);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string direct = ReadFileBytes(base + L"direct.png");
  ASSERT_FALSE(direct.empty());

  struct Load {
    const wchar_t* what;
    std::wstring folder, scene;
  } loads[] = {{L"in the scene's own folder", scenes, L"s.zsc"},
               {L"from a folder with a scenes folder of its own", elsewhere, L"..\\names\\scenes\\s.zsc"},
               {L"from that folder, by the whole path", elsewhere, scenes + L"s.zsc"}};
  for (const Load& l : loads) {
    SCOPED_TRACE(Utf8(l.what));
    DeleteFileW((scenes + L"lines.eps").c_str());
    run = RunZhost(L"load " + Quote(l.scene) + L" -o " + Quote(elsewhere + L"loaded.png"), l.folder);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(Exists(scenes + L"lines.eps")) << run.output;
    EXPECT_FALSE(Exists(elsewhere + L"scenes\\lines.eps")) << run.output;
    EXPECT_TRUE(ReadFileBytes(elsewhere + L"loaded.png") == direct) << "the image was read";
  }
  // Merged from elsewhere into another scene, its image is found beside it too.
  run = RunZhost(L"save " + Quote(WriteScratchFile(L"names-elsewhere\\empty.json", "{}")) + L" empty.zsc", elsewhere);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  DeleteFileW((elsewhere + L"merged.zsc").c_str());
  run = RunZhost(L"merge empty.zsc ..\\names\\scenes\\s.zsc -o merged.zsc", elsewhere);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Exists(elsewhere + L"merged.zsc")) << run.output;
}

// A loaded scene names an image it cannot read in the separator the scene wrote, after the
// folder as the scene file was named; a scene of backslashes (as files before this kept
// every one) shows them.
TEST(SceneFileNames, AnUnreadImageIsNamedInTheSeparatorTheSceneWrote) {
  RegisterArchiveClasses();
  const std::wstring folder = ScratchFolder() + L"names-slash\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"tex").c_str(), nullptr);
  const struct {
    const char* written;
    const char* shown;
  } cases[] = {{"names-slash/tex/red.bmp", "tex/red.bmp"}, {"names-slash\\\\tex\\\\red.bmp", "tex\\red.bmp"}};
  for (const auto& c : cases) {
    ResetHostScene();
    ASSERT_TRUE(WriteFileBytes((folder + L"tex\\red.bmp").c_str(), FourColourBmp()));
    const std::wstring zsc = folder + L"s.zsc";
    {
      std::unique_ptr<SceneLoader> scene = LoadSceneText(std::string(R"({"maps": {"Red": {"class": "ImageMap", "file": ")") +
                                                         c.written + R"("}}, "materials": {"M": {"class": "Standardmaterial", "diffuseMap": "Red"}},
        "objects": [{"name": "Box", "material": "M", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]})");
      std::string error;
      ASSERT_TRUE(SaveSceneArchive(zsc, scene->Settings(), scene->Camera(), error)) << error;
    }
    DeleteFileW((folder + L"tex\\red.bmp").c_str());
    SceneRenderSettings s;
    INode* camera = nullptr;
    std::string error;
    EXPECT_FALSE(LoadSceneArchive(zsc, s, camera, error)) << c.written;
    EXPECT_EQ(error, Utf8(zsc) + ": cannot read the image \"" + Utf8(folder) + c.shown + "\" of the map \"Red\": no such file");
  }
  ResetHostScene();
}

// A file of the first version stored names as the saving run named them: they are read as
// they stand, from the current folder, where a file of today reads them from its own folder.
TEST(SceneFileNames, FilesOfTheFirstVersionReadNamesAsTheyStand) {
  RegisterArchiveClasses();
  ResetHostScene();
  const std::wstring folder = ScratchFolder() + L"names-v1\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::string bmp = FourColourBmp();
  ASSERT_TRUE(WriteFileBytes((folder + L"v1-tile.bmp").c_str(), bmp));
  const std::wstring zsc = folder + L"s.zsc";
  {
    std::unique_ptr<SceneLoader> scene = LoadSceneText(R"({"maps": {"Picture": {"class": "ImageMap", "file": "names-v1/v1-tile.bmp"}},
      "materials": {"Pictured": {"class": "Standardmaterial", "diffuseMap": "Picture"}},
      "objects": [{"name": "Box", "material": "Pictured", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]})");
    std::string error;
    ASSERT_TRUE(SaveSceneArchive(zsc, scene->Settings(), scene->Camera(), error)) << error;
  }
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(zsc.c_str(), bytes));
  SceneRenderSettings s;
  INode* camera = nullptr;
  std::string error;
  EXPECT_TRUE(LoadSceneArchive(zsc, s, camera, error)) << error;

  // Version (bytes 10 to 13) 1: "v1-tile.bmp" is looked for in the test's own folder.
  bytes[10] = 1;
  const std::wstring old = folder + L"old.zsc";
  ASSERT_TRUE(WriteFileBytes(old.c_str(), bytes));
  EXPECT_FALSE(LoadSceneArchive(old, s, camera, error));
  EXPECT_EQ(error, Utf8(old) + ": cannot read the image \"v1-tile.bmp\" of the map \"Picture\": no such file");
  // A file there that is no image says so.
  ASSERT_TRUE(WriteFileBytes(L"v1-tile.bmp", std::string("not an image")));
  EXPECT_FALSE(LoadSceneArchive(old, s, camera, error));
  EXPECT_NE(error.find("\"Picture\": it is not an image zhost reads"), std::string::npos) << error;
  DeleteFileW(L"v1-tile.bmp");
  ResetHostScene();
}

}  // namespace
