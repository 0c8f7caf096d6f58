// A file-size limit stands in for a full disk or a quota: a run whose output does not fit
// ends 1 with a message, the file it was to replace is as it was (a merge written over
// its own input included), and nothing is left beside it. Under Wine a write cut short
// by the limit is reported as whole, so only a check of what reached the disk sees it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "scenefile.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

// A lit, lined ball on a checker: its binary scene and its frame are both well past 4 KB.
const char* const kBigScene = R"({
  "render": {"size": [160, 120]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "lights": [{"name": "Key", "type": "omni", "position": [40, -60, 80]}],
  "maps": {"Tiles": {"class": "Checker", "colors": [[1, 0.2, 0.1], [0.1, 0.3, 1]]}},
  "materials": {"Red": {"class": "Standardmaterial", "diffuse": [0.8, 0.1, 0.1], "diffuseMap": "Tiles"}},
  "objects": [{"name": "Ball", "mesh": {"primitive": "sphere", "radius": 30, "segments": 24}, "material": "Red"}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Ball"]},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]}]
})";

// Every file of the folder with its bytes.
std::map<std::wstring, std::string> Contents(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string bytes;
    ReadFileBytes((folder + fd.cFileName).c_str(), bytes);
    files[fd.cFileName] = bytes;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return files;
}

TEST(FailedWrites, OutputPastAFileSizeLimitEndsOneAndKeepsWhatWasThere) {
  if (UnixPath(ScratchFolder()).empty()) GTEST_SKIP() << "file-size limits need Wine";
  const std::wstring folder = ScratchFolder() + L"limited\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteScratchFile(L"limited\\ball.json", kBigScene);
  WriteScratchFile(L"limited\\frame.png", "the frame as it was");
  WriteScratchFile(L"limited\\kept.zsc", "the scene as it was");
  ASSERT_EQ(RunZhost(L"save ball.json a.zsc", folder).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save ball.json b.zsc", folder).exitCode, 0u);
  struct Case {
    const char* what;
    const wchar_t* args;
  } cases[] = {
      {"a binary scene over another", L"save ball.json kept.zsc"},
      {"a merge over its own input", L"merge a.zsc b.zsc -o a.zsc"},
      {"a frame", L"render ball.json -o frame.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Contents(folder);
    const RunResult run = RunZhostWithFileLimit(c.args, folder, 4);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("zhost: "), std::string::npos) << run.output;
    const auto after = Contents(folder);
    EXPECT_EQ(after.size(), before.size()) << "nothing new beside the files";
    for (const auto& [name, bytes] : before) {
      auto it = after.find(name);
      ASSERT_NE(it, after.end()) << Utf8(name);
      EXPECT_TRUE(it->second == bytes) << Utf8(name) << " changed";
    }
  }
}

// The module's EPS file past the limit: the render ends 1 naming it, in the words the host's
// writers use for a disk that did not take the bytes, and no file of that name is left.
TEST(FailedWrites, AnEpsFilePastAFileSizeLimitSaysTheDiskDidNotTakeIt) {
  if (UnixPath(ScratchFolder()).empty()) GTEST_SKIP() << "file-size limits need Wine";
  const std::wstring folder = ScratchFolder() + L"limited-eps\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::string scene = kBigScene;
  scene.insert(scene.rfind("]"), R"(, {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": "lines.eps"}})");
  WriteScratchFile(L"limited-eps\\ball.json", scene);
  DeleteFileW((folder + L"lines.eps").c_str());
  // Its lines take a little over a kilobyte.
  const RunResult run = RunZhostWithFileLimit(L"render ball.json -o frame.png", folder, 1);
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("lines.eps: the EPS file cannot be written: the disk did not take all of it (full, or failing)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(Contents(folder).count(L"lines.eps"), 0u);
}

// An image whose pixels do not fit in the memory left: the render ends 1 saying so, and
// writes nothing. Wine itself takes 1.6 to 2 GB of the limit's address space, which leaves a
// small frame room and not the 2 GB of a 16384 by 16384 one.
TEST(FailedWrites, AnImageBeyondTheMemoryLeftFailsSayingSo) {
  if (UnixPath(ScratchFolder()).empty()) GTEST_SKIP() << "memory limits need Wine";
  const std::wstring folder = ScratchFolder() + L"memory\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteScratchFile(L"memory\\ball.json", kBigScene);
  DeleteFileW((folder + L"big.png").c_str());
  const int kLimit = 3000000;
  const RunResult small = RunZhostWithMemoryLimit(L"render ball.json -o small.png", folder, kLimit);
  ASSERT_EQ(small.exitCode, 0u) << "the limit leaves zhost no room for a small frame: " << small.output;
  const RunResult big = RunZhostWithMemoryLimit(L"render ball.json -o big.png --size 16384x16384", folder, kLimit);
  EXPECT_EQ(big.exitCode, 1u) << big.output;
  EXPECT_NE(big.output.find("zhost: render failed: not enough memory for the image"), std::string::npos)
      << big.output;
  EXPECT_EQ(Contents(folder).count(L"big.png"), 0u);
}

TEST(FailedWrites, ASaveThatCannotReplaceItsFileSaysWhy) {
  const std::wstring folder = ScratchFolder() + L"refused\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteScratchFile(L"refused\\ball.json", kBigScene);
  WriteScratchFile(L"refused\\kept.zsc", "the scene as it was");
  const std::wstring kept = folder + L"kept.zsc";
  ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult run = RunZhost(L"save ball.json kept.zsc", folder);
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  // Found before any work, with the run's other outputs.
  EXPECT_NE(run.output.find("kept.zsc: is a read-only file"), std::string::npos)
      << run.output;
  EXPECT_EQ(Contents(folder).at(L"kept.zsc"), "the scene as it was");
  EXPECT_EQ(Contents(folder).size(), 2u) << "nothing new beside the files";
}

TEST(FailedWrites, MergesIntoTheirOwnInputAtOnceAllEndWhole) {
  const std::wstring folder = ScratchFolder() + L"together\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteScratchFile(L"together\\ball.json", kBigScene);
  ASSERT_EQ(RunZhost(L"save ball.json a.zsc", folder).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save ball.json b.zsc", folder).exitCode, 0u);
  // Each reads the file while another may be replacing it, and replaces it while another
  // may be reading it.
  RunResult runs[4];
  std::vector<std::thread> threads;
  for (RunResult& r : runs)
    threads.emplace_back([&r, &folder] { r = RunZhost(L"merge a.zsc b.zsc -o a.zsc", folder); });
  for (std::thread& t : threads) t.join();
  for (const RunResult& r : runs) {
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("wrote a.zsc"), std::string::npos) << r.output;
  }
  const RunResult load = RunZhost(L"load a.zsc -o a.png", folder);
  EXPECT_EQ(load.exitCode, 0u) << load.output;
  EXPECT_EQ(Contents(folder).size(), 4u) << "nothing left beside the files";
}

}  // namespace
