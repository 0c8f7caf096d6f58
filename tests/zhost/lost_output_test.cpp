// A render that loses an output fails: an EPS file the file output cannot write ends
// zhost render (and load) with exit code 1 and a message naming the file.
#include <gtest/gtest.h>

#include <string>

#include "test_scene.h"
#include "zhost_process.h"
#include "text.h"

namespace {


std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// JSON text of a path, with forward slashes.
// A lined box with a file output writing the plain or the layered flavour to name.
std::string FileOutputScene(const std::string& name, int fileType) {
  return R"({
  "render": {"size": [64, 48]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 30, "length": 30, "height": 30}}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]},
    {"class": "Zevrin3_Fileout", "params": {"fileType": )" +
         std::to_string(fileType) + R"(, "fileName": ")" + name + R"("}}]
})";
}

TEST(LostOutput, AnEpsFileThatCannotBeWrittenFailsTheRenderNamingIt) {
  const std::wstring folder = ScratchFolder() + L"lost\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"taken.eps").c_str(), nullptr);
  WriteScratchFile(L"lost\\plain.txt", "a file, not a folder");
  const std::string dir = JsonPath(folder);
  // zhost refuses a name without a folder to go into before the render; the module reports
  // the files it fails to write.
  struct Case {
    const char* what;
    std::string name;
    const char* by;
    std::string cause;
    bool bothFlavours;  // the two writers open and close their files alike
  } cases[] = {
      {"missing folder", dir + "no such folder/lines.eps", "zhost: ",
       "the folder \"" + dir + "no such folder\" does not exist", true},
      {"a folder's name", dir + "taken.eps", "zhost: ", "names a folder, not a file", false},
      {"a path through a file", dir + "plain.txt/lines.eps", "zhost: ", "plain.txt\" is not a folder",
       false},
      // Names no file can have, and devices, are refused with the rest before the render.
      {"a name over 255 characters", dir + std::string(300, 'n') + ".eps", "zhost: ",
       "the file name is too long (304 characters", false},
      {"a name past the name buffer", dir + std::string(1100, 'n') + ".eps", "zhost: ",
       "the file name is too long (1104 characters", false},
      {"a full device", "Z:/dev/full", "zhost: ", "is a device, not a file", true},
  };
  for (const Case& c : cases) {
    for (int type : {1, 0}) {
      if (type == 0 && !c.bothFlavours) continue;
      SCOPED_TRACE(std::string(c.what) + (type ? ", plain" : ", layered"));
      const std::wstring scene = WriteScratchFile(L"lost.json", FileOutputScene(c.name, type));
      const RunResult run = RunZhost(L"render " + Quoted(scene) + L" -o " + Quoted(folder + L"lost.png"));
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      const std::string shown = c.name.size() > 1024 ? c.name.substr(0, 60) : c.name;
      EXPECT_NE(run.output.find(c.by + shown), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(c.cause), std::string::npos) << run.output;
    }
  }

  // The same through a saved scene, which names the file from its own folder; a writable name
  // still renders with exit code 0.
  const std::wstring scene =
      WriteScratchFile(L"lost.json", FileOutputScene(dir + "no such folder/lines.eps", 1));
  const std::wstring saved = folder + L"lost.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quoted(scene) + L" " + Quoted(saved)).exitCode, 0u);
  const RunResult loaded = RunZhost(L"load " + Quoted(saved) + L" -o " + Quoted(folder + L"lost.png"));
  EXPECT_EQ(loaded.exitCode, 1u) << loaded.output;
  EXPECT_NE(loaded.output.find("lines.eps: the folder \"" + Utf8(folder) + "no such folder\" does not exist"),
            std::string::npos)
      << loaded.output;
  const std::wstring good = WriteScratchFile(L"good.json", FileOutputScene(dir + "good.eps", 1));
  const RunResult written = RunZhost(L"render " + Quoted(good) + L" -o " + Quoted(folder + L"good.png"));
  EXPECT_EQ(written.exitCode, 0u) << written.output;
  EXPECT_NE(GetFileAttributesW((folder + L"good.eps").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
