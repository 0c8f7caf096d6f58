// Runs that merge into one scene file at the same time, through any of its names: each takes
// the one before it, so that every merge that says it wrote the file is in it. (The scene is
// large enough that each run's read and write overlap the others'.)
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "test_scene.h"
#include "text.h"
#include "update_hold.h"
#include "filewrite.h"
#include "scenefile.h"
#include "unix_command.h"
#include "zhost_process.h"

namespace {

// A folder of the machine's (made anew, mode 700) for holds of a test's own, with its unix name.
struct HoldsFolder {
  std::wstring windows;
  std::string unix;
  explicit HoldsFolder(const std::wstring& name) {
    windows = L"Z:\\tmp\\zevrin_holds_" + RunTag() + L"_" + name + L"\\";
    unix = unix_command::UnixName(windows);
    EXPECT_TRUE(unix_command::Run("rm -rf '" + unix + "' && mkdir -m 700 '" + unix + "'"));
  }
  ~HoldsFolder() { EXPECT_TRUE(unix_command::Run("rm -rf '" + unix + "'")); }
  std::string Sh(const std::string& command) { return unix_command::Output("cd '" + unix + "' && " + command); }
};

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
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"base.json", Boxes("Base", 1500))) + L" " + Quote(scene)).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"nothing.json", "{}")) + L" " + Quote(empty)).exitCode, 0u);
  constexpr int kRuns = 4;
  std::vector<std::wstring> parts;
  for (int i = 0; i < kRuns; ++i) {
    const std::wstring part = folder + L"part" + std::to_wstring(i) + L".zsc";
    ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"part" + std::to_wstring(i) + L".json",
                                                     Boxes("Part" + std::to_string(i) + "_", 1))) +
                       L" " + Quote(part)).exitCode, 0u);
    parts.push_back(part);
  }
  const int before = Nodes(RunZhost(L"merge " + Quote(scene) + L" " + Quote(empty) + L" -o " + Quote(folder + L"count.zsc")).output);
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
    if (hardLink) { ASSERT_TRUE(CreateHardLinkW(second.c_str(), scene.c_str(), nullptr)); }
    const std::wstring names[kRuns] = {scene, folder + L"sub\\..\\shared.zsc", slashes, hardLink ? second : scene};
    std::vector<RunResult> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
      threads.emplace_back([&, i] { runs[i] = RunZhost(L"merge " + Quote(names[i]) + L" " + Quote(parts[i]) + L" -o " + Quote(names[i])); });
    for (std::thread& t : threads) t.join();
    int wrote = 0;
    for (const RunResult& run : runs) {
      EXPECT_EQ(run.exitCode, 0u) << run.output;
      if (run.exitCode == 0) ++wrote;
    }
    expected += wrote;
    const RunResult after = RunZhost(L"merge " + Quote(scene) + L" " + Quote(empty) + L" -o " + Quote(folder + L"count.zsc"));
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

// The holds are taken only from a file of the user's alone, in a folder nobody else may make
// files in: any other is refused, saying why, and left as it was (a file another user could
// make or open could be locked by that user, and keep every merge waiting).
TEST(UpdateHolds, OnlyAFileOfTheUsersAloneInAFolderOfTheirOwnIsTaken) {
  const std::wstring scene = WriteScratchFile(L"holds_scene.zsc", "a scene");
  const std::string kHeld;
  struct Case {
    const char* what;
    const char* make;  // run in the folder
    std::string why;   // the refusal's reason; empty when held
    const char* held = nullptr;  // the holds file's mode once held
  } cases[] = {
      {"no holds file yet", ":", kHeld, "200"},
      {"the user's own, 600", "touch .zhost-holds && chmod 600 .zhost-holds", kHeld, "600"},
      {"the user's own, 200", "touch .zhost-holds && chmod 200 .zhost-holds", kHeld, "200"},
      {"in a folder others may read", "chmod 755 . && touch .zhost-holds && chmod 600 .zhost-holds", kHeld, "600"},
      {"another user's, 600", "touch .zhost-holds && chmod 600 .zhost-holds && chown 12345 .zhost-holds",
       "it belongs to another user"},
      {"another user's, 666", "touch .zhost-holds && chmod 666 .zhost-holds && chown 12345 .zhost-holds",
       "it belongs to another user"},
      {"the user's, 644", "touch .zhost-holds && chmod 644 .zhost-holds", "other users may open it"},
      {"the user's, 666", "touch .zhost-holds && chmod 666 .zhost-holds", "other users may open it"},
      {"the user's, 604", "touch .zhost-holds && chmod 604 .zhost-holds", "other users may open it"},
      // (Wine shows no group, nor what it may do: these are seen on the machine's side.)
      {"the user's, 640 in another group", "touch .zhost-holds && chmod 640 .zhost-holds && chgrp nogroup .zhost-holds",
       "members of its group may open it"},
      {"the user's, 620 in another group", "touch .zhost-holds && chmod 620 .zhost-holds && chgrp nogroup .zhost-holds",
       "members of its group may open it"},
      {"the user's, 660 in another group", "touch .zhost-holds && chmod 660 .zhost-holds && chgrp nogroup .zhost-holds",
       "members of its group may open it"},
      {"the user's, 610 in another group (which cannot open it)",
       "touch .zhost-holds && chmod 610 .zhost-holds && chgrp nogroup .zhost-holds", kHeld, "610"},
      {"a second name of another file", "touch other && chmod 600 other && ln other .zhost-holds",
       "it has other names"},
      {"a link to another user's file",
       "touch other && chmod 600 other && chown 12345 other && ln -s other .zhost-holds", "it belongs to another user"},
      {"a file with bytes", "printf x > .zhost-holds && chmod 600 .zhost-holds", "it is not empty"},
      {"a folder", "mkdir .zhost-holds", "it cannot be opened"},
      {"a folder others may write", "chmod 777 .", "other users may make files in it"},
      {"a folder anyone may add to (sticky)", "chmod 1777 .", "other users may make files in it"},
      {"another user's folder", "chown 12345 .", "it belongs to another user"},
      {"a home of 775", "chmod 775 .", "members of its group may make files in it"},
      {"a home of 2770", "chmod 2770 .", "members of its group may make files in it"},
      {"a folder another group may write", "chgrp nogroup . && chmod 730 .", "members of its group may make files in it"},
      {"a folder another group may read", "chgrp nogroup . && chmod 2750 . && touch .zhost-holds && chmod 600 .zhost-holds",
       kHeld, "600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldsFolder folder(L"own");
    ASSERT_EQ(folder.Sh(std::string(c.make) + " && echo made"), "made");
    const std::string state = "stat -c '%a %u %s %h' . .zhost-holds 2>&1";
    const std::string before = folder.Sh(state);
    {
      auto hold = std::make_unique<UpdateHold>(scene, folder.windows, 0);
      if (c.why.empty()) {
        EXPECT_EQ(hold->Problem(), "");
        // Held: a second run gives up at once (one that waits is let in after half a minute, and fails).
        std::atomic<bool> ended{false};
        std::string problem;
        std::thread second([&] {
          UpdateHold run(scene, folder.windows, 0);
          problem = run.Problem();
          ended = true;
        });
        for (int waited = 0; waited < 30000 && !ended; waited += 5) Sleep(5);
        EXPECT_TRUE(ended.load()) << "a second run waited";
        hold.reset();
        second.join();
        EXPECT_EQ(problem.rfind("gave up waiting for ", 0), 0u) << problem;
        EXPECT_EQ(folder.Sh("stat -c '%a %u %s %h' .zhost-holds"), std::string(c.held) + " 0 0 1");
      } else {
        EXPECT_NE(hold->Problem().find("cannot take the hold that keeps merges into one scene apart"),
                  std::string::npos) << hold->Problem();
        EXPECT_NE(hold->Problem().find(c.why), std::string::npos) << hold->Problem();
        EXPECT_EQ(folder.Sh(state), before) << "the refused holds left as they were";
      }
    }
  }
  // A folder that is not there is refused too (not made).
  const std::wstring missing = L"Z:\\tmp\\zevrin_holds_" + RunTag() + L"_missing\\";
  UpdateHold hold(scene, missing, 0);
  EXPECT_NE(hold.Problem().find("it cannot be opened"), std::string::npos) << hold.Problem();
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  // Nor is a file of that name taken for the folder.
  HoldsFolder file(L"file");
  ASSERT_EQ(file.Sh("touch plain && chmod 700 plain && echo made"), "made");
  UpdateHold onFile(scene, file.windows + L"plain", 0);
  EXPECT_NE(onFile.Problem().find("it is not a folder"), std::string::npos) << onFile.Problem();
  // A folder named through a link is judged as the folder it leads to (a home may be a link;
  // named as Wine names a home, without a closing separator).
  HoldsFolder linked(L"linked");
  ASSERT_EQ(linked.Sh("mkdir -m 700 own && ln -s own to_own && mkdir -m 775 open && ln -s open to_open && echo made"),
            "made");
  UpdateHold throughLink(scene, linked.windows + L"to_own", 0);
  EXPECT_EQ(throughLink.Problem(), "");
  UpdateHold toOpen(scene, linked.windows + L"to_open", 0);
  EXPECT_NE(toOpen.Problem().find("members of its group may make files in it"), std::string::npos) << toOpen.Problem();
}

// The holds live in ZHOST_HOLDS_FOLDER where it is set (a machine's path taken as the machine
// names it), else in the home Wine names, else in the user's profile; a refusal names the
// folder as the user knows it.
TEST(UpdateHolds, TheFolderIsTheOneTheEnvironmentNames) {
  const wchar_t* const names[] = {L"ZHOST_HOLDS_FOLDER", L"WINEHOMEDIR", L"HOME", L"USERPROFILE"};
  struct Kept {
    std::wstring name;
    std::wstring value;
    bool set;
  };
  std::vector<Kept> kept;
  for (const wchar_t* n : names) {
    wchar_t value[4096];
    const DWORD got = GetEnvironmentVariableW(n, value, 4096);
    kept.push_back({n, got > 0 && got < 4096 ? value : L"", got > 0 && got < 4096});
  }
  struct Restore {
    std::vector<Kept>& kept;
    ~Restore() {
      for (const Kept& k : kept) SetEnvironmentVariableW(k.name.c_str(), k.set ? k.value.c_str() : nullptr);
    }
  } restore{kept};
  const struct {
    const wchar_t *holds, *wineHome, *profile;
    std::wstring folder;
  } cases[] = {
      {L"/tmp/own holds", L"\\??\\Z:\\home\\me", L"C:\\users\\me", L"\\\\?\\unix\\tmp\\own holds"},
      {L"D:\\holds", L"\\??\\Z:\\home\\me", L"C:\\users\\me", L"D:\\holds"},
      {nullptr, L"\\??\\Z:\\home\\me", L"C:\\users\\me", L"\\\\?\\Z:\\home\\me"},
      {nullptr, nullptr, L"C:\\users\\me", L"C:\\users\\me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.folder));
    SetEnvironmentVariableW(L"ZHOST_HOLDS_FOLDER", c.holds);
    SetEnvironmentVariableW(L"WINEHOMEDIR", c.wineHome);
    SetEnvironmentVariableW(L"HOME", L"/elsewhere");
    SetEnvironmentVariableW(L"USERPROFILE", c.profile);
    EXPECT_EQ(UpdateHoldsFolder(), c.folder);
  }
  // A folder named the machine's way is shown so, with its leading slash.
  HoldsFolder open(L"shown");
  ASSERT_EQ(open.Sh("chmod 777 . && echo made"), "made");
  std::string shown = open.unix;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  SetEnvironmentVariableW(L"ZHOST_HOLDS_FOLDER", WideFromUtf8(open.unix).c_str());
  const std::wstring scene = WriteScratchFile(L"shown_scene.zsc", "a scene");
  UpdateHold hold(scene, UpdateHoldsFolder(), 0);
  EXPECT_NE(hold.Problem().find("the folder of the holds, " + shown + ", is not one of this user's alone"),
            std::string::npos)
      << hold.Problem();
}

// A run that waits for another says so once, after a second, and gives up at its limit (a
// limit below a second gives up first, saying nothing): seconds of the clock, however long a
// step takes on a loaded machine.
TEST(UpdateHolds, AWaitIsSaidOnceAndEndsAtItsLimit) {
  const std::wstring scene = WriteScratchFile(L"waited.zsc", "a scene");
  HoldsFolder folder(L"wait");
  std::atomic<bool> held{false}, release{false};
  std::thread first([&] {
    UpdateHold hold(scene, folder.windows);
    held = true;
    // Let go after a minute: a wait that never ends then takes the hold, and fails below.
    for (int waited = 0; waited < 60000 && !release; waited += 5) Sleep(5);
  });
  for (int waited = 0; waited < 10000 && !held; waited += 5) Sleep(5);
  ASSERT_TRUE(held);
  const std::string waiting = "waiting for " + Utf8(scene) + ": another run is updating it";
  struct Case {
    DWORD limitMs;
    int said;
    ULONGLONG stepMs;  // how far the clock moves at each look; 0: the real clock
  } cases[] = {{0, 0, 20},
               {kUpdateHoldSayMs - 20, 0, 20},
               {kUpdateHoldSayMs, 0, 20},
               {kUpdateHoldSayMs + 20, 1, 20},
               {2500, 1, 0},
               // Each step seen taking ten seconds: given up after 30 steps, not 15000.
               {kUpdateHoldLimitMs, 1, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("a limit of " + std::to_string(c.limitMs) + " ms, steps of " + std::to_string(c.stepMs) + " ms");
    std::vector<std::string> said;
    ULONGLONG now = 0;
    std::function<ULONGLONG()> clock;
    if (c.stepMs) clock = [&] { return now += c.stepMs; };
    UpdateHold second(scene, folder.windows, c.limitMs, [&](const std::string& line) { said.push_back(line); }, clock);
    EXPECT_EQ(second.Problem(), "gave up waiting for " + Utf8(scene) + ": another run has been updating it for " +
                                    std::to_string(c.limitMs / 1000) + " s (a run that hangs: end it, and merge again)");
    EXPECT_EQ(said, std::vector<std::string>(c.said, waiting));
  }
  release = true;
  first.join();
}

// A merge whose hold cannot be taken is refused before any work, the scene left as it was; a
// merge whose holds file is not there yet makes it.
TEST(ConcurrentMerges, AMergeWhoseHoldCannotBeTakenIsRefused) {
  const std::wstring folder = ScratchFolder();
  const std::wstring scene = folder + L"refused_hold.zsc", part = folder + L"refused_part.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"refused_part.json", Boxes("Part", 1))) + L" " + Quote(part)).exitCode, 0u);
  struct Case {
    const char* what;
    const char* make;
    bool refused;
  } cases[] = {
      {"a folder of the user's own, no holds file yet", ":", false},
      {"another user's holds file", "touch .zhost-holds && chmod 600 .zhost-holds && chown 12345 .zhost-holds", true},
      {"another user's folder", "chown 12345 .", true},
      {"a home its group may write", "chmod 775 .", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"refused_base.json", Boxes("Base", 2))) + L" " + Quote(scene)).exitCode, 0u);
    std::string before;
    ASSERT_TRUE(ReadFileBytes(scene.c_str(), before));
    HoldsFolder holds(L"run");
    ASSERT_EQ(holds.Sh(std::string(c.make) + " && echo made"), "made");
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZHOST_HOLDS_FOLDER", WideFromUtf8(holds.unix).c_str()));
    const RunResult run = RunZhost(L"merge " + Quote(scene) + L" " + Quote(part) + L" -o " + Quote(scene));
    SetEnvironmentVariableW(L"ZHOST_HOLDS_FOLDER", nullptr);
    std::string after;
    ASSERT_TRUE(ReadFileBytes(scene.c_str(), after));
    if (c.refused) {
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      EXPECT_NE(run.output.find("cannot take the hold that keeps merges into one scene apart"), std::string::npos)
          << run.output;
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(run.exitCode, 0u) << run.output;
      EXPECT_NE(after, before);
      EXPECT_EQ(holds.Sh("stat -c '%a %s' .zhost-holds"), "200 0");
    }
  }
}

}  // namespace
