// Runs that merge into one scene file at the same time, through any of its names: each takes
// the one before it, so that every merge that says it wrote the file is in it. (The scene is
// large enough that each run's read and write overlap the others'.)
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "test_scene.h"
#include "update_hold.h"
#include "filewrite.h"
#include "zhost_process.h"

namespace {

std::wstring Q(const std::wstring& path) { return L"\"" + path + L"\""; }

// count boxes named name0, name1 ...
std::string Boxes(const std::string& name, int count) {
  std::string objects;
  for (int i = 0; i < count; ++i)
    objects += std::string(i ? "," : "") + R"({"name": ")" + name + std::to_string(i) +
               R"(", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}, "position": [)" +
               std::to_string(3 * (i % 50)) + ", " + std::to_string(3 * (i / 50)) + ", 0]}";
  return R"({"objects": [)" + objects + "]}";
}

// The number of nodes merge reports for the file it wrote.
int Nodes(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex(R"(: (\d+) nodes)")) ? std::stoi(m[1]) : -1;
}

TEST(ConcurrentMerges, EachMergeIntoOneSceneAtOnceIsInIt) {
  const std::wstring folder = ScratchFolder();
  const std::wstring scene = folder + L"shared.zsc", empty = folder + L"nothing.zsc";
  ASSERT_EQ(RunZhost(L"save " + Q(WriteScratchFile(L"base.json", Boxes("Base", 1500))) + L" " + Q(scene)).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save " + Q(WriteScratchFile(L"nothing.json", "{}")) + L" " + Q(empty)).exitCode, 0u);
  constexpr int kRuns = 4;
  std::vector<std::wstring> parts;
  for (int i = 0; i < kRuns; ++i) {
    const std::wstring part = folder + L"part" + std::to_wstring(i) + L".zsc";
    ASSERT_EQ(RunZhost(L"save " + Q(WriteScratchFile(L"part" + std::to_wstring(i) + L".json",
                                                     Boxes("Part" + std::to_string(i) + "_", 1))) +
                       L" " + Q(part)).exitCode, 0u);
    parts.push_back(part);
  }
  const int before = Nodes(RunZhost(L"merge " + Q(scene) + L" " + Q(empty) + L" -o " + Q(folder + L"count.zsc")).output);
  ASSERT_GT(before, 0);

  // One file named four ways: as it is, through a folder and "..", with forward slashes, and
  // (in the second round) by a second name, a hard link. A file of one name is replaced by a
  // new one at each merge, so that the runs waiting meanwhile must find the file anew; one of
  // two names takes each merge in place.
  CreateDirectoryW((folder + L"sub").c_str(), nullptr);
  std::wstring slashes = scene;
  for (wchar_t& c : slashes)
    if (c == L'\\') c = L'/';
  const std::wstring second = folder + L"second.zsc";
  DeleteFileW(second.c_str());
  int expected = before;
  for (bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "one of two names" : "one name");
    if (hardLink) ASSERT_TRUE(CreateHardLinkW(second.c_str(), scene.c_str(), nullptr));
    const std::wstring names[kRuns] = {scene, folder + L"sub\\..\\shared.zsc", slashes, hardLink ? second : scene};
    std::vector<RunResult> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
      threads.emplace_back([&, i] { runs[i] = RunZhost(L"merge " + Q(names[i]) + L" " + Q(parts[i]) + L" -o " + Q(names[i])); });
    for (std::thread& t : threads) t.join();
    int wrote = 0;
    for (const RunResult& run : runs) {
      EXPECT_EQ(run.exitCode, 0u) << run.output;
      if (run.exitCode == 0) ++wrote;
    }
    expected += wrote;
    const RunResult after = RunZhost(L"merge " + Q(scene) + L" " + Q(empty) + L" -o " + Q(folder + L"count.zsc"));
    EXPECT_EQ(Nodes(after.output), expected) << after.output;
    EXPECT_EQ(wrote, kRuns);
  }
}

// A run that waited for the hold of a file the run before then replaced holds the file only
// once no run holds the new one: a third run may have come for it meanwhile (and may hold it
// at once: the first holds only the file it replaced).
TEST(UpdateHolds, AWaitingRunHoldsTheFileTheNameNowStandsFor) {
  const std::wstring scene = WriteScratchFile(L"held.zsc", "the scene as it was");
  // A run in a thread of its own: held, then let go when told (at once, when told before).
  struct Run {
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
    void Start(const std::wstring& path) {
      thread = std::thread([this, path] {
        UpdateHold hold(path);
        held = true;
        while (!release) Sleep(5);
      });
    }
    bool Held(int ms) {
      for (int waited = 0; waited < ms && !held; waited += 5) Sleep(5);
      return held;
    }
  } first, second, third;
  first.Start(scene);
  ASSERT_TRUE(first.Held(10000));
  second.Start(scene);
  EXPECT_FALSE(second.Held(200));
  // The first run writes the scene anew (one name: a new file takes it).
  const std::string bytes = "the scene the first run wrote";
  EXPECT_EQ(WriteWholeFile(scene.c_str(), bytes.data(), bytes.size()), 0);
  third.Start(scene);
  EXPECT_TRUE(third.Held(3000)) << "the third run waited for the first, which holds another file";
  first.release = true;
  EXPECT_FALSE(second.Held(300)) << "held at once with the third run";
  third.release = true;
  EXPECT_TRUE(second.Held(10000));
  second.release = true;
  for (Run* run : {&first, &second, &third}) run->thread.join();
}

}  // namespace
