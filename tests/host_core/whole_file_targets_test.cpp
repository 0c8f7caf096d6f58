// What a whole-file write does to the file a user named: an existing file is written over
// through its name (a symbolic link stays a link and its target takes the bytes, hard links
// stay one file, permission bits stay), a failed write leaves it whole, the new file is made
// where the bytes go whatever form the name takes, and a file another run holds for a
// moment is waited for.
#include <gtest/gtest.h>

#include <process.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <string>

#include "bitmap.h"
#include "filewrite.h"
#include "scenefile.h"
#include "../import_swap.h"
#include "../unix_command.h"

namespace {

// A folder on drive Z: (the machine's root), so that the machine's commands reach it too.
class WholeFileTargets : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = L"Z:\\tmp\\zhost_targets_" + RunTag() + L"\\";
    unix_ = unix_command::UnixName(folder_);
    ASSERT_TRUE(unix_command::Run("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "elsewhere'"));
  }
  void TearDown() override {
    LimitWholeFileWritesForTests(-1);
    EXPECT_TRUE(unix_command::Run("rm -rf '" + unix_ + "'"));
  }
  // A private file elsewhere/target.bin, a symbolic link to it and a second name (hard link).
  void MakeLinkedTarget(const std::string& bytes) {
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && rm -f link.bin hard.bin elsewhere/* && printf '%s' '" + bytes +
                    "' > elsewhere/target.bin && chmod 600 elsewhere/target.bin && "
                    "ln -s elsewhere/target.bin link.bin && ln elsewhere/target.bin hard.bin"));
  }
  // Where the link points, the target's mode and number of names, what each name holds,
  // and every file of both folders.
  std::string State() {
    return unix_command::Output("cd '" + unix_ + "' && printf '%s|' \"$(readlink link.bin)\" "
                  "\"$(stat -c '%a %h' elsewhere/target.bin)\" \"$(cat elsewhere/target.bin)\" "
                  "\"$(cat hard.bin)\" \"$(ls -A elsewhere | sed 's/^~zw.*\\.old$/~zw*.old/' | tr '\\n' ' ')\" "
                  "\"$(ls -A | tr '\\n' ' ')\"");
  }

  std::wstring folder_;
  std::string unix_;
};

TEST_F(WholeFileTargets, AnExistingFileIsWrittenOverThroughEachOfItsNames) {
  const std::string bytes = "the new bytes, longer than the old";
  for (const wchar_t* name : {L"link.bin", L"hard.bin", L"elsewhere\\target.bin"}) {
    SCOPED_TRACE(testing::Message() << "written as " << std::string(name, name + wcslen(name)));
    MakeLinkedTarget("old bytes");
    EXPECT_EQ(WriteWholeFile((folder_ + name).c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(State(), "elsewhere/target.bin|600 2|" + bytes + "|" + bytes +
                           "|target.bin |elsewhere hard.bin link.bin |");
  }
  // A PNG too: the host's writers share the one way.
  MakeLinkedTarget("old bytes");
  Bitmap picture(3, 2);
  std::string why;
  ASSERT_TRUE(picture.WritePNG((folder_ + L"link.bin").c_str(), 8, &why)) << why;
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && readlink link.bin; stat -c '%a %h' elsewhere/target.bin; "
                   "head -c 4 hard.bin | tail -c 3"),
            "elsewhere/target.bin\n600 2\nPNG");
}

TEST_F(WholeFileTargets, ALinkToAFileNotMadeYetMakesItThroughTheLink) {
  const std::string bytes = "the first bytes of the file";
  const std::string look = "cd '" + unix_ + "' && printf '%s|' \"$(readlink link.bin)\" \"$(cat elsewhere/new.bin 2>/dev/null || echo none)\" "
                           "\"$(ls -A elsewhere | tr '\\n' ' ')\" \"$(ls -A | tr '\\n' ' ')\"";
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && ln -s elsewhere/new.bin link.bin"));
  // A write that fails makes nothing, and the link stays.
  LimitWholeFileWritesForTests(4);
  EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), ENOSPC);
  LimitWholeFileWritesForTests(-1);
  EXPECT_EQ(unix_command::Output(look),
            "elsewhere/new.bin|none||elsewhere link.bin |");
  EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(unix_command::Output(look), "elsewhere/new.bin|" + bytes + "|new.bin |elsewhere link.bin |");
}

TEST_F(WholeFileTargets, AWriteThatFailsOverTheFileLeavesItWholeWithItsNamesAndMode) {
  // A private file with a second name is written in place: a copy of its old bytes first,
  // then the new bytes into it, then, should that fail, the old bytes back.
  const std::string old = "the old bytes, all twenty-nine", bytes = "the new bytes, longer than the old";
  struct Case {
    const char* what;
    int wholeFirst, cutFiles;
    bool failing;
    int error;
    bool oldCopyStays;
  } cases[] = {
      {"the copy of the old bytes is cut", 0, 1, false, ENOSPC, false},
      {"the new bytes into the file are cut: the old go back", 1, 1, false, ENOSPC, false},
      {"the new bytes into the file fail outright", 1, 1, true, EIO, false},
      // Both cut: the file keeps what the cut put back, and the copy of its old bytes stays
      // beside it, closed to reading.
      {"the old bytes cannot go back either", 1, 2, false, ENOSPC, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeLinkedTarget(old);
    LimitWholeFileWritesForTests(5, c.wholeFirst, c.cutFiles, c.failing);
    EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), c.error);
    LimitWholeFileWritesForTests(-1);
    const std::string now = c.oldCopyStays ? "the o" : old;
    EXPECT_EQ(State(), "elsewhere/target.bin|600 2|" + now + "|" + now + "|target.bin " +
                           (c.oldCopyStays ? "~zw*.old " : "") + "|elsewhere hard.bin link.bin |");
    if (c.oldCopyStays) {
      EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c %a ~zw*.old && cat ~zw*.old"), "200\n" + old);
      // Under the name tied to the file, where every later write finds it, and refuses the file.
      const std::string copy = unix_command::Output("cd '" + unix_ + "elsewhere' && printf '~zw%016x.old' $(stat -c %i target.bin)");
      EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && ls ~zw*.old"), copy);
      const std::wstring named = OldBytesCopyOf((folder_ + L"link.bin").c_str());
      EXPECT_EQ(named.substr(named.size() - std::min(named.size(), copy.size())), std::wstring(copy.begin(), copy.end()));
      EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), kOldBytesBeside);
      EXPECT_EQ(State(), "elsewhere/target.bin|600 2|" + now + "|" + now + "|target.bin ~zw*.old |elsewhere hard.bin link.bin |");
    }
  }
}

TEST_F(WholeFileTargets, TheNewFileIsMadeWhereTheBytesGoWhateverFormTheNameTakes) {
  // Drive Q: on another file system (a memory one), so that a new file made anywhere else
  // could not be moved there; the current folder is on drive Z:.
  const std::string drive = "/dev/shm/zhost_drive_" + RunTagA();
  const std::string dosdevices = "\"${WINEPREFIX:-$HOME/.wine}/dosdevices\"";
  ASSERT_TRUE(unix_command::Run("rm -rf " + drive + " && mkdir -p " + drive + "/sub && ln -sfn " + drive + " " +
                  dosdevices + "/q:"));
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_TRUE(SetCurrentDirectoryW((folder_ + L"elsewhere").c_str()));
  const struct {
    const wchar_t* name;
    const char* lands;  // under the drive's folder, or the test's (relative.bin)
  } names[] = {
      {L"Q:drive-relative.bin", "drive-relative.bin"},  // the drive's own current folder: its root
      {L"Q:/sub/../slashes.bin", "slashes.bin"},
      {L"\\\\?\\Q:\\sub\\long-form.bin", "sub/long-form.bin"},
      {L"\\\\.\\Q:\\sub\\device-form.bin", "sub/device-form.bin"},
      {L"..\\relative.bin", "relative.bin"},
  };
  for (const auto& n : names) {
    const std::string bytes = std::string("bytes of ") + n.lands;
    // New, then over the existing file.
    EXPECT_EQ(WriteWholeFile(n.name, bytes.data(), bytes.size()), 0) << n.lands;
    EXPECT_EQ(WriteWholeFile(n.name, bytes.data(), bytes.size()), 0) << n.lands;
  }
  SetCurrentDirectoryW(current);
  // A symbolic link on drive Z: into drive Q:.
  ASSERT_TRUE(unix_command::Run("printf old > " + drive + "/linked.bin && ln -s " + drive + "/linked.bin '" + unix_ +
                  "q-link.bin'"));
  const std::string linked = "bytes through a link across drives";
  EXPECT_EQ(WriteWholeFile((folder_ + L"q-link.bin").c_str(), linked.data(), linked.size()), 0);
  const std::string listing = unix_command::Output(
      "cd " + drive + " && for f in drive-relative.bin slashes.bin sub/long-form.bin sub/device-form.bin "
      "linked.bin '" + unix_ + "relative.bin'; do printf '%s|' \"$(cat \"$f\")\"; done; echo; "
      "echo $(ls -A) / $(ls -A sub) / $(ls -A '" + unix_ + "')");
  EXPECT_TRUE(unix_command::Run("rm -f " + dosdevices + "/q: && rm -rf " + drive));
  EXPECT_EQ(listing, "bytes of drive-relative.bin|bytes of slashes.bin|bytes of sub/long-form.bin|"
                     "bytes of sub/device-form.bin|" + linked + "|bytes of relative.bin|\n"
                     "drive-relative.bin linked.bin slashes.bin sub / device-form.bin long-form.bin / "
                     "elsewhere q-link.bin relative.bin");
}

// Holds a file open as another run does (a reader through the C runtime, or a writer alone)
// and lets it go after a moment.
struct Holder {
  HANDLE file;
  DWORD holdMs;
};

unsigned __stdcall LetGo(void* p) {
  auto* h = static_cast<Holder*>(p);
  Sleep(h->holdMs);
  CloseHandle(h->file);
  return 0;
}

TEST_F(WholeFileTargets, AFileAnotherRunHoldsForAMomentIsWaitedFor) {
  const std::wstring target = folder_ + L"held.zsc";
  const std::string old = "the scene as another run reads it", bytes = "the scene this run wrote";
  ASSERT_TRUE(WriteFileBytes(target.c_str(), old));
  // Another run reads it (shared as the C runtime shares), then another writes it over alone.
  for (DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE), DWORD(0)}) {
    SCOPED_TRACE(share ? "read by another run" : "written over by another run");
    Holder holder{CreateFileW(target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr), 300};
    ASSERT_NE(holder.file, INVALID_HANDLE_VALUE);
    HANDLE thread = HANDLE(_beginthreadex(nullptr, 0, LetGo, &holder, 0, nullptr));
    if (share) {
      EXPECT_EQ(WriteWholeFile(target.c_str(), bytes.data(), bytes.size()), 0);
    } else {
      std::string read;
      EXPECT_TRUE(ReadFileBytes(target.c_str(), read));
      EXPECT_EQ(read, bytes);
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  // Held all the while: the write gives up, says why, and the file is as it was.
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const std::string other = "never written";
  EXPECT_EQ(WriteWholeFile(target.c_str(), other.data(), other.size()), EBUSY);
  // A frame written there says the same, in words, not in the C library's.
  std::string why;
  EXPECT_FALSE(Bitmap(4, 4).WritePNG(target.c_str(), 8, &why));
  EXPECT_NE(why.find(": another program (another run?) had it open"), std::string::npos) << why;
  CloseHandle(held);
  std::string now;
  EXPECT_TRUE(ReadFileBytes(target.c_str(), now));
  EXPECT_EQ(now, bytes);
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere held.zsc ");
}

// Another run makes the file while this one writes it anew: the step that would have given
// the name to this run's work file is refused, the work file goes with its handle (it stays
// marked for deletion), and the write goes over the file the other run made.
struct Racer {
  std::wstring folder, target;
  volatile LONG stop = 0;
  bool made = false;
};

unsigned __stdcall MakeOnFirstWorkFile(void* p) {
  auto* r = static_cast<Racer*>(p);
  const std::wstring pattern = r->folder + L"~zw*.tmp";
  while (!r->stop) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    FindClose(find);
    HANDLE h = CreateFileW(r->target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(h, "other", 5, &put, nullptr);
      CloseHandle(h);
      r->made = true;
    }
    return 0;
  }
  return 0;
}

TEST_F(WholeFileTargets, AFileMadeUnderTheNameDuringTheWriteIsWrittenOverAndNoWorkFileStays) {
  const std::wstring target = folder_ + L"race.bin";
  // Long enough to write that the other run's file comes before the move.
  const std::string bytes(48 << 20, 'n');
  Racer racer{folder_, target};
  for (int attempt = 0; attempt < 5 && !racer.made; ++attempt) {
    DeleteFileW(target.c_str());
    racer.stop = 0;
    HANDLE thread = HANDLE(_beginthreadex(nullptr, 0, MakeOnFirstWorkFile, &racer, 0, nullptr));
    EXPECT_EQ(WriteWholeFile(target.c_str(), bytes.data(), bytes.size()), 0);
    InterlockedExchange(&racer.stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  ASSERT_TRUE(racer.made) << "the other run's file never came between the look and the move";
  EXPECT_EQ(unix_command::Output("stat -c %s '" + unix_ + "race.bin'"), std::to_string(bytes.size()));
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere race.bin ");
}

// A named pipe (FIFO) is written into, as a device is: the program reading it gets the bytes,
// and the pipe stays a pipe, not replaced by a plain file that no one reads.
TEST_F(WholeFileTargets, ANamedPipeIsWrittenIntoNotReplaced) {
  // The reader has the pipe open before the write starts (a writer finding no reader would
  // not wait for one); it reads as many bytes as are written.
  const std::string bytes = "the bytes through the pipe";
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && mkfifo pipe.out && exec 3<>pipe.out && (timeout 60 head -c " +
                                std::to_string(bytes.size()) + " <&3 > got.txt &)"));
  EXPECT_EQ(WriteWholeFile((folder_ + L"pipe.out").c_str(), bytes.data(), bytes.size()), 0);
  // The reader ends once it has them (at the latest when its time is up).
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && for i in $(seq 100); do [ \"$(cat got.txt)\" = '" + bytes +
                                 "' ] && break; sleep 0.1; done; stat -c '%F' pipe.out; cat got.txt"),
            "fifo\n" + bytes);
}

TEST_F(WholeFileTargets, APngOnAFailingDiskIsReportedAsNotWrittenAndAReadOnlyOneAsRefused) {
  Bitmap picture(4, 4);
  std::string why;
  const std::wstring target = folder_ + L"frame.png";
  LimitWholeFileWritesForTests(10, 0, -1, true);
  EXPECT_FALSE(picture.WritePNG(target.c_str(), 8, &why));
  LimitWholeFileWritesForTests(-1);
  EXPECT_EQ(why.rfind("the PNG file cannot be written: ", 0), 0u) << why;
  // A read-only file is refused, though Wine would let its owner write it.
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && printf kept > frame.png && chmod 444 frame.png"));
  EXPECT_FALSE(picture.WritePNG(target.c_str(), 8, &why));
  EXPECT_EQ(why.rfind("the PNG file cannot be created: ", 0), 0u) << why;
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && cat frame.png; stat -c ' %a' frame.png"), "kept 444");
}

}  // namespace

// Another process of this program running one of the WholeFileChild cases, its output
// thrown away; null when it cannot start.
HANDLE StartChild(const wchar_t* test, DWORD* pid = nullptr) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_filter=WholeFileChild." + test +
                      L" --gtest_also_run_disabled_tests --child-of-" + RunTag();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL made = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(nul);
  if (!made) return nullptr;
  CloseHandle(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return pi.hProcess;
}

// Bytes that tell which write they came from and where in it.
std::string KilledWriteBytes(char kind) {
  std::string bytes(6 << 20, kind);
  for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char(i >> 12);
  return bytes;
}

// Kills that land at any moment of writes over a file: what they may leave.
class KilledWrites : public WholeFileTargets {
 protected:
  static std::string Content(char kind) { return KilledWriteBytes(kind); }
  // Another process of this program that writes new bytes over path for ever (removing the
  // file before each write when anew).
  HANDLE StartWriter(const std::wstring& path, bool anew) {
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_OVER", path.c_str());
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_ANEW", anew ? (folder_ + L"elsewhere\\target.bin").c_str() : nullptr);
    HANDLE child = StartChild(L"DISABLED_WritesOverAndOver");
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_OVER", nullptr);
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_ANEW", nullptr);
    return child;
  }
  bool HasWorkFile() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder_ + L"elsewhere\\~*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
  }
  std::string WorkFiles(const char* extension) {
    return unix_command::Output("cd '" + unix_ + "' && ls -A elsewhere | grep '^~.*" + extension + "$' | tr '\\n' ' '");
  }
};

// Another process of this program, for the test below (no fixture: it is killed, and leaves
// nothing of its own).
TEST(WholeFileChild, DISABLED_WritesOverAndOver) {
  const wchar_t* path = _wgetenv(L"ZHOST_TEST_WRITE_OVER");
  ASSERT_NE(path, nullptr);
  const wchar_t* anew = _wgetenv(L"ZHOST_TEST_WRITE_ANEW");
  const std::string news[] = {KilledWriteBytes('n'), KilledWriteBytes('w')};
  for (unsigned i = 0;; ++i) {
    if (anew) DeleteFileW(anew);
    WriteWholeFile(path, news[i & 1].data(), news[i & 1].size());
  }
}

TEST_F(KilledWrites, TheFileKeepsWhatItIsAndItsOldBytesOrTheWholeNewOnes) {
  const std::string old = Content('o');
  const std::wstring target = folder_ + L"elsewhere\\target.bin";
  // The file through a symbolic link: an ordinary one (replaced by a new file), a private one
  // with a second name (written in place), and one not made yet.
  const struct {
    const char* what;
    const char* mode;  // of the file before each write; null: made anew by each write
    bool secondName;
  } kinds[] = {{"ordinary", "644", false}, {"private, two names", "600", true}, {"made anew", nullptr, false}};
  // Killed from outside (the machine's signals) or by another program.
  const char* ways[] = {"KILL", "TERM", "windows"};
  int outcomes[3] = {0, 0, 0};  // old bytes, new bytes, part new with the old beside
  int leftovers = 0;
  for (const auto& kind : kinds) {
    for (int round = 0; round < int(std::size(ways)); ++round) {
      const std::string way = ways[round];
      SCOPED_TRACE(std::string(kind.what) + ": " + way + " in round " + std::to_string(round));
      ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && rm -f link.bin hard.bin elsewhere/* && "
                                    "ln -s elsewhere/target.bin link.bin"));
      if (kind.mode) {
        ASSERT_TRUE(WriteFileBytes(target.c_str(), old));
        ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && chmod " + kind.mode + " elsewhere/target.bin" +
                                      (kind.secondName ? " && ln elsewhere/target.bin hard.bin" : "")));
      }
      HANDLE writer = StartWriter(folder_ + L"link.bin", kind.mode == nullptr);
      ASSERT_NE(writer, nullptr);
      // Once the first write has begun: anywhere in it or the next few.
      for (int waited = 0; waited < 60000 && !HasWorkFile(); waited += 2) Sleep(2);
      Sleep(DWORD(7 + 31 * round * round));
      if (way == "windows") {
        TerminateProcess(writer, 9);
      } else {
        ASSERT_TRUE(unix_command::Run("pkill -" + way + " -f 'child-of-" + RunTagA() + "'"));
      }
      ASSERT_EQ(WaitForSingleObject(writer, 30000), WAIT_OBJECT_0);
      CloseHandle(writer);
      EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && readlink link.bin"), "elsewhere/target.bin");
      std::string now;
      const bool there = ReadFileBytes(target.c_str(), now);
      const bool isOld = now == old, isNew = now == Content('n') || now == Content('w');
      const std::string oldCopies = WorkFiles("old");
      if (!kind.mode) {
        // Not there, or there whole: never a part-written file. (Empty only when the kill
        // fell between the two steps that make the file through the link and mark it.)
        EXPECT_TRUE(!there || isNew || now.empty()) << now.size() << " bytes";
        leftovers += there && now.empty();
        EXPECT_EQ(oldCopies, "");
      } else {
        ASSERT_TRUE(there);
        // Mode, owner, group and names as they were.
        EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c '%a %h %U %G' target.bin"),
                  std::string(kind.mode) + (kind.secondName ? " 2 " : " 1 ") + unix_command::Output("id -un") + " " +
                      unix_command::Output("id -gn"));
        if (!isOld && !isNew) {
          // Cut while the new bytes went in: the bytes before them stay beside it, closed to reading.
          ASSERT_TRUE(kind.secondName) << now.size() << " bytes, starting " << now.substr(0, 8);
          ASSERT_EQ(oldCopies.find(' '), oldCopies.size() - 1) << oldCopies;
          std::string kept;
          EXPECT_TRUE(ReadFileBytes((folder_ + L"elsewhere\\" + std::wstring(oldCopies.begin(), oldCopies.end() - 1)).c_str(), kept));
          // (The bytes the file had before that write: the first write's old ones, or a
          // later write's new ones.)
          EXPECT_TRUE(kept == old || kept == Content('n') || kept == Content('w')) << kept.size() << " bytes";
          EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c %a ~*.old"), "200");
          // Under the name tied to the file, where the next write finds it.
          EXPECT_EQ(oldCopies, unix_command::Output("cd '" + unix_ + "elsewhere' && printf '~zw%016x.old ' $(stat -c %i target.bin)"));
        }
        if (kind.secondName) {
          EXPECT_EQ(unix_command::Output("cat '" + unix_ + "hard.bin' | md5sum"),
                    unix_command::Output("cat '" + unix_ + "elsewhere/target.bin' | md5sum"));
        }
        ++outcomes[isOld ? 0 : isNew ? 1 : 2];
      }
      // The system removes a killed program's work files as it closes them: only a kill
      // between two steps leaves one, empty (made, not yet marked) or whole (unmarked, not
      // yet moved). Nothing removes it later: it cannot be told from a file of the user's.
      std::string left;
      for (int waited = 0; waited < 3000 && !(left = WorkFiles("tmp")).empty(); waited += 100) Sleep(100);
      if (!left.empty()) {
        ++leftovers;
        ASSERT_EQ(left.find(' '), left.size() - 1) << left;
        std::string kept;
        EXPECT_TRUE(ReadFileBytes((folder_ + L"elsewhere\\" + std::wstring(left.begin(), left.end() - 1)).c_str(), kept));
        EXPECT_TRUE(kept.empty() || kept == Content('n') || kept == Content('w')) << kept.size() << " bytes";
      }
    }
  }
  // (Not asserted: where the kills land depends on the machine's speed and load.)
  std::printf("killed writes left the old bytes %d times, the new %d, part new with the old beside %d; "
              "a work file or an empty file %d times of %d\n",
              outcomes[0], outcomes[1], outcomes[2], leftovers, int(std::size(kinds) * std::size(ways)));
}

// A write removes nothing but its own work files: no name that looks like one (a link, a name
// in other letter case, a file of the very form a lost run leaves, old or new), nor what a
// link points to.
TEST_F(WholeFileTargets, AWriteRemovesNothingButItsOwnWorkFiles) {
  ASSERT_TRUE(unix_command::Run(
      "cd '" + unix_ + "' && printf thesis > thesis.txt && cd elsewhere && "
      "ln -s ../thesis.txt '~zw7777aaaa.tmp' && printf a > '~ZW0123ABCD.TMP' && printf b > '~zwfff30001.tmp' && "
      "printf c > '~zwfff70002.old' && printf d > '~zvfff30001.tmp' && "
      "touch -d '1 hour ago' '~ZW0123ABCD.TMP' '~zwfff30001.tmp' '~zwfff70002.old' '~zvfff30001.tmp'"));
  const std::string listing = "cd '" + unix_ + "' && cat thesis.txt && cd elsewhere && ls -A | LC_ALL=C sort | tr '\\n' ' '";
  const std::string before = unix_command::Output(listing);
  const std::string bytes = "new";
  for (const wchar_t* name : {L"out.bin", L"out.bin", L"private.bin"}) {
    if (wcscmp(name, L"private.bin") == 0) {
      ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf old > private.bin && chmod 600 private.bin"));
    }
    EXPECT_EQ(WriteWholeFile((folder_ + L"elsewhere\\" + name).c_str(), bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(unix_command::Output(listing),
            "thesisout.bin private.bin ~ZW0123ABCD.TMP ~zvfff30001.tmp ~zw7777aaaa.tmp ~zwfff30001.tmp ~zwfff70002.old ")
      << "before: " << before;
}

// What a write does to a file's rights, owner and group, by the kind of file: one of a single
// name whose rights a new file gets too is replaced by a new file (another file number), with
// the rights it had; any other is written in place and stays the same file.
TEST_F(WholeFileTargets, AFileKeepsItsRightsAndOnlyAnOrdinaryOneIsReplacedByANewFile) {
  const struct {
    const char* mode;
    bool secondName;
    bool replaced;
  } files[] = {
      {"644", false, true},  {"600", false, false}, {"640", false, false}, {"660", false, false},
      {"604", true, false},  {"644", true, false},  {"666", false, false},
  };
  const std::string bytes = "the new bytes";
  for (const auto& f : files) {
    SCOPED_TRACE(std::string(f.mode) + (f.secondName ? " with a second name" : ""));
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f * && printf old > f.bin && chmod " + f.mode +
                                  " f.bin" + (f.secondName ? " && ln f.bin second.bin" : "")));
    const std::string look = "cd '" + unix_ + "elsewhere' && stat -c '%a %h %U %G' f.bin && cat f.bin && ls -A | tr '\\n' ' '";
    const std::string number = unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'");
    EXPECT_EQ(WriteWholeFile((folder_ + L"elsewhere\\f.bin").c_str(), bytes.data(), bytes.size()), 0);
    const std::string owner = unix_command::Output("id -un") + " " + unix_command::Output("id -gn");
    EXPECT_EQ(unix_command::Output(look), std::string(f.mode) + (f.secondName ? " 2 " : " 1 ") + owner + "\n" + bytes +
                                              (f.secondName ? "f.bin second.bin " : "f.bin "));
    EXPECT_EQ(unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'") != number, f.replaced);
  }
}

// A file replaced by a new one keeps its access list and extended attributes exactly (another
// user it shuts out is still shut out of the new bytes), and takes none the new file would have
// had of its own (its folder's default access list).
TEST_F(WholeFileTargets, AReplacedFileKeepsItsAccessListAndExtendedAttributesExactly) {
  const struct {
    const char* what;
    const char* make;  // in elsewhere/, f.bin there (644)
    const char* made;  // what shows the set-up took
  } files[] = {
      {"an access list shutting another user out", "setfacl -m u:nobody:--- f.bin", "getfacl -cp f.bin"},
      {"an access list letting another user write", "setfacl -m u:nobody:rw- f.bin", "getfacl -cp f.bin"},
      {"a user's attribute", "setfattr -n user.note -v kept f.bin", "getfattr -n user.note f.bin"},
      {"none, in a folder whose default list a new file takes", "setfacl -d -m u:nobody:rwx .", "getfacl -cp ."},
  };
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string look = "cd '" + unix_ + "elsewhere' && stat -c '%a %U %G' f.bin && getfacl -cp f.bin && "
                           "getfattr -d -m - --absolute-names f.bin 2>/dev/null | grep -v '^#'";
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    ASSERT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && setfacl -b -k . && rm -f * && printf old > f.bin && "
                                   "chmod 644 f.bin && " + f.make + " && echo ok"),
              "ok");
    const std::string made = unix_command::Output("cd '" + unix_ + "elsewhere' && " + f.made + " 2>&1");
    ASSERT_TRUE(made.find("nobody") != std::string::npos || made.find("kept") != std::string::npos)
        << "the set-up did not take: " << made;
    const std::string before = unix_command::Output(look);
    const std::string number = unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'");
    const std::string bytes = "the new bytes";
    EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(unix_command::Output(look), before);
    // Replaced (the way that must carry them).
    EXPECT_NE(unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'"), number);
    EXPECT_EQ(unix_command::Output(std::string("cd '") + unix_ + "elsewhere' && setpriv --reuid=65534 "
                                   "--regid=65534 --clear-groups cat f.bin 2>/dev/null || echo refused"),
              std::string(f.make).find("u:nobody:---") != std::string::npos ? "refused" : bytes);
  }
  EXPECT_TRUE(unix_command::Run("setfacl -b -k '" + unix_ + "elsewhere'"));
}

// A file replaced by a new one keeps the attributes Windows keeps beside its bytes (a hidden
// output stays hidden).
TEST_F(WholeFileTargets, AReplacedFileKeepsItsHiddenAndSystemAttributes) {
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string bytes = "the new bytes";
  for (DWORD attributes : {DWORD(0), DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                           DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
    SCOPED_TRACE(attributes);
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f * && printf old > f.bin && chmod 644 f.bin"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL));
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_EQ(GetFileAttributesW(path.c_str()) & kKept, attributes);
    const std::string number = unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'");
    EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
    // (Replaced: the way that must carry them.)
    EXPECT_NE(unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'"), number);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & kKept, attributes);
  }
}

// A file written in place is closed to other readers while its old bytes are copied and the new
// ones go in: a reader finds it refused, or whole, old or new. (Writes are repeated until a
// reader has met one; a write that lets readers in never shows that refusal, and fails.)
TEST_F(WholeFileTargets, AFileWrittenInPlaceIsClosedToReadersWhileItsBytesChange) {
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string contents[] = {std::string(8 << 20, 'o'), std::string(8 << 20, 'n')};
  ASSERT_TRUE(WriteFileBytes(path.c_str(), contents[0]));
  ASSERT_TRUE(unix_command::Run("chmod 600 '" + unix_ + "elsewhere/f.bin'"));
  std::atomic<bool> done{false};
  std::atomic<int> refused{0}, whole{0}, part{0};
  std::thread reader([&] {
    std::string got;
    while (!done) {
      HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) ++refused;
        continue;
      }
      got.assign(contents[0].size() + 1, '\0');
      DWORD n = 0, total = 0;
      while (ReadFile(h, &got[total], DWORD(got.size() - total), &n, nullptr) && n > 0) total += n;
      CloseHandle(h);
      got.resize(total);
      ++(got == contents[0] || got == contents[1] ? whole : part);
    }
  });
  int writes = 0;
  for (; writes < 40 && (refused == 0 || writes < 3); ++writes)
    EXPECT_EQ(WriteWholeFile(path.c_str(), contents[(writes + 1) & 1].data(), contents[0].size()), 0);
  done = true;
  reader.join();
  EXPECT_GT(refused.load(), 0) << "no reader refused in " << writes << " writes";
  EXPECT_EQ(part.load(), 0) << "of " << whole.load() << " whole reads";
  EXPECT_EQ(unix_command::Output("stat -c '%a' '" + unix_ + "elsewhere/f.bin'"), "600");
}

// Old bytes a write killed part-way left beside a file (~zw<its number>.old) are never lost to a
// later write: the file is refused, whatever way it would be written, and left as it is with its
// copy, until the copy is gone; then it is written, and nothing stays beside it.
TEST_F(WholeFileTargets, AFileWithItsOldBytesBesideIsRefusedUntilTheCopyIsGone) {
  const struct {
    const char* what;
    const char* make;  // in elsewhere, f.bin there
  } files[] = {
      {"written in place (600)", "chmod 600 f.bin"},
      {"written in place (two names)", "chmod 644 f.bin && ln f.bin second.bin"},
      {"replaced by a new file (644)", "chmod 644 f.bin"},
  };
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string bytes = "the new bytes";
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f * && printf 'part new' > f.bin && " + f.make +
                                  " && printf 'the old bytes' > \"$(printf '~zw%016x.old' $(stat -c %i f.bin))\" && "
                                  "chmod 200 ~zw*.old"));
    const std::string look = "cd '" + unix_ + "elsewhere' && stat -c '%a %h %i' f.bin && cat f.bin && echo && "
                             "stat -c '%n %a' ~zw*.old && cat ~zw*.old && echo && ls -A | tr '\\n' ' '";
    const std::string before = unix_command::Output(look);
    const std::wstring copy = OldBytesCopyOf(path.c_str());
    const std::string leaf = unix_command::Output("cd '" + unix_ + "elsewhere' && ls ~zw*.old");
    ASSERT_EQ(copy.size() > leaf.size() ? copy.substr(copy.size() - leaf.size()) : copy,
              std::wstring(leaf.begin(), leaf.end()));
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), kOldBytesBeside);
      EXPECT_EQ(unix_command::Output(look), before);
    }
    EXPECT_NE(std::string(WholeFileWriteReason(kOldBytesBeside)).find("left its old bytes beside it"),
              std::string::npos);
    // Through a symbolic link too (the copy is beside the file the link points to).
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && ln -sf elsewhere/f.bin link.bin"));
    EXPECT_EQ(OldBytesCopyOf((folder_ + L"link.bin").c_str()), copy);
    EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), kOldBytesBeside);
    EXPECT_EQ(unix_command::Output(look), before);
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f ~zw*.old"));
    EXPECT_EQ(OldBytesCopyOf(path.c_str()), L"");
    EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && cat f.bin && echo && ls -A | tr '\\n' ' '"),
              bytes + "\n" + (std::string(f.what).find("two") != std::string::npos ? "f.bin second.bin " : "f.bin "));
  }
  // A copy of another file's number is not this file's.
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f * && printf old > f.bin && chmod 600 f.bin && "
                                "printf x > \"$(printf '~zw%016x.old' $(( $(stat -c %i f.bin) + 1 )))\""));
  EXPECT_EQ(OldBytesCopyOf(path.c_str()), L"");
  EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
}

// A file of two names in two folders, whose write in place through one name failed twice (the
// new bytes, then the old ones back: the disk failing) and left its old bytes beside that name:
// the copy is found through the other name too, which no write goes through while it is there;
// once it is gone, the file is written again through either.
TEST_F(WholeFileTargets, AFilesOldBytesAreFoundThroughItsOtherNameInAnotherFolder) {
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && mkdir other && printf 'the old bytes' > elsewhere/f.bin && "
                                "chmod 600 elsewhere/f.bin && ln elsewhere/f.bin other/g.bin"));
  const std::wstring first = folder_ + L"elsewhere\\f.bin", second = folder_ + L"other\\g.bin";
  const std::string bytes = "the new bytes, longer";
  // The copy whole, then every later file put down cut short, and refused.
  LimitWholeFileWritesForTests(3, 1, -1, true);
  EXPECT_NE(WriteWholeFile(first.c_str(), bytes.data(), bytes.size()), 0);
  LimitWholeFileWritesForTests(-1);
  const std::string leaf = unix_command::Output("cd '" + unix_ + "elsewhere' && ls ~zw*.old");
  ASSERT_FALSE(leaf.empty()) << "the failing write left no copy";
  const std::wstring copy = OldBytesCopyOf(second.c_str());
  EXPECT_EQ(copy.size() > leaf.size() ? copy.substr(copy.size() - leaf.size()) : copy, std::wstring(leaf.begin(), leaf.end()));
  const std::string look = "cd '" + unix_ + "' && cat other/g.bin && echo && ls -A elsewhere other | tr '\\n' ' '";
  const std::string before = unix_command::Output(look);
  EXPECT_EQ(WriteWholeFile(second.c_str(), bytes.data(), bytes.size()), kOldBytesBeside);
  EXPECT_EQ(unix_command::Output(look), before);
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f ~zw*.old"));
  EXPECT_EQ(OldBytesCopyOf(second.c_str()), L"");
  EXPECT_EQ(WriteWholeFile(second.c_str(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && cat elsewhere/f.bin && echo && stat -c %h other/g.bin"),
            bytes + "\n2");
}

// A file of one name keeps its mode, owner and group exactly, whichever way it is written: one
// whose rights a new file gets (as far as Wine shows them: 644, 664, 755, 604, set-group-ID, a
// group of its own) is replaced by a new file given its group and mode, any other is written
// in place.
TEST_F(WholeFileTargets, AFileKeepsItsModeOwnerAndGroupExactly) {
  const struct {
    const char* mode;
    const char* group;  // null: the user's
    bool replaced;
  } files[] = {
      {"600", nullptr, false}, {"640", nullptr, false}, {"644", nullptr, true},  {"664", nullptr, true},
      {"755", nullptr, true},  {"604", nullptr, true},  {"2755", nullptr, true}, {"640", "12345", false},
      {"644", "12345", true},  {"2775", "12345", true}, {"660", "12345", false},
  };
  const std::string bytes = "the new bytes";
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  for (const auto& f : files) {
    SCOPED_TRACE(std::string(f.mode) + (f.group ? std::string(" of group ") + f.group : ""));
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && rm -f * && printf old > f.bin" +
                                  (f.group ? std::string(" && chgrp ") + f.group + " f.bin" : std::string()) +
                                  " && chmod " + f.mode + " f.bin"));
    const std::string look = "cd '" + unix_ + "elsewhere' && stat -c '%a %u %g %h' f.bin";
    const std::string before = unix_command::Output(look);
    ASSERT_EQ(before.substr(0, before.find(' ')), f.mode[0] == '0' ? f.mode + 1 : f.mode);
    const std::string number = unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'");
    EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(unix_command::Output(look), before);
    EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && cat f.bin && echo && ls -A | tr '\\n' ' '"),
              bytes + "\nf.bin ");
    EXPECT_EQ(unix_command::Output("stat -c %i '" + unix_ + "elsewhere/f.bin'") != number, f.replaced);
  }
}


namespace {

// A file written in place is written by one writer at a time, whatever program of the machine
// (a run on another Wine server) writes it: one holding the writers' lock is waited for, and
// given up on after a while with the file as it was.
TEST_F(WholeFileTargets, WritersInPlaceOnAnyServerTakeTurns) {
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf old > f.bin && chmod 600 f.bin"));
  // The lock a writer of another Wine server takes, from a program of the machine's own.
  const std::string hold =
      "cd '" + unix_ + "elsewhere' && (python3 -c 'import fcntl, os, sys, time\n"
      "fd = os.open(\"f.bin\", os.O_RDWR)\nfcntl.lockf(fd, fcntl.LOCK_EX, 1, 1 << 40)\n"
      "open(\"locked\", \"w\").close()\nwhile os.path.exists(\"locked\"): time.sleep(0.02)\n' "
      "> /dev/null 2>&1 &) && for i in $(seq 500); do [ -e locked ] && break; sleep 0.02; done; [ -e locked ]";
  ASSERT_TRUE(unix_command::Run(hold));
  // Its copy of the old bytes, beside the file while its turn lasts, is its write's, not one a
  // kill left: another run's look before any work does not take it for old bytes left behind.
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf old > \"$(printf '~zw%016x.old' "
                                "$(stat -c %i f.bin))\" && chmod 200 ~zw*.old"));
  EXPECT_EQ(OldBytesCopyOf((folder_ + L"elsewhere\\f.bin").c_str()), L"");
  ASSERT_TRUE(unix_command::Run("rm '" + unix_ + "elsewhere/'~zw*.old"));
  const std::string bytes = "new";
  EXPECT_EQ(WriteWholeFile((folder_ + L"elsewhere\\f.bin").c_str(), bytes.data(), bytes.size()), EBUSY);
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && cat f.bin && rm locked && sleep 0.2 && ls -A | tr '\\n' ' '"),
            "oldf.bin ");
  EXPECT_EQ(WriteWholeFile((folder_ + L"elsewhere\\f.bin").c_str(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(unix_command::Output("cat '" + unix_ + "elsewhere/f.bin'"), bytes);
}

}  // namespace

namespace {

// Wine makes no process for a program of the machine's, and what it gives back for the
// process's and the thread's handles is whatever its stack held (the thread's it resumes,
// unless asked to start it suspended): here, a file and a suspended thread of this program's.
HANDLE handedBack[2] = {nullptr, nullptr};
std::atomic<int> machineStarts{0};

BOOL WINAPI StartHandingBackOwnHandles(LPCWSTR application, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                                       LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                       LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
  const BOOL made =
      CreateProcessW(application, line, process, thread, inherit, flags, environment, folder, startup, started);
  if (made) {
    ++machineStarts;
    started->hProcess = handedBack[0];
    started->hThread = handedBack[1];
    if (!(flags & CREATE_SUSPENDED)) ResumeThread(handedBack[1]);
  }
  return made;
}

DWORD WINAPI EndAtOnce(void*) { return 0; }

// Counts the calls that start programs, through the host library's own imports.
std::atomic<int> programStarts{0};
BOOL WINAPI CountedStart(LPCWSTR application, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                         LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR folder,
                         LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
  ++programStarts;
  return CreateProcessW(application, line, process, thread, inherit, flags, environment, folder, startup, started);
}

// What the environment names for the machine's side of the writes: "<process number>|<folder>",
// or nothing.
std::wstring HelperNamed() {
  wchar_t shared[MAX_PATH + 32];
  const DWORD n = GetEnvironmentVariableW(L"ZW_UNIX_SIDE", shared, MAX_PATH + 32);
  return std::wstring(shared, n < MAX_PATH + 32 ? n : 0);
}

// Its folder, from what the environment names.
std::wstring HelperFolder(const std::wstring& named) {
  const size_t bar = named.find(L'|');
  return bar == std::wstring::npos ? std::wstring() : named.substr(bar + 1);
}

// The machine's side of the writes as this process sees it: the folder its environment names,
// what that folder holds, and the programs running.
std::string HelperState() {
  const std::wstring value = HelperNamed(), folder = HelperFolder(value);
  std::string state = "started " + std::to_string(WriteHelperStartedForTests()) + ", named " +
                      std::string(value.begin(), value.end()) + ", holding:";
  WIN32_FIND_DATAW found;
  HANDLE find = folder.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW((folder + L"\\*").c_str(), &found);
  for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
    state += " " + std::string(found.cFileName, found.cFileName + wcslen(found.cFileName));
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  return state + ", running: " + unix_command::Output("pgrep -a zw-unix-side | tr '\\n' ' '");
}

// Replaced files cost no program and leave nothing open each: one program of the machine's
// serves every write of the process, and ends once the process no longer needs it (here: is
// told so; else as it ends), taking its pipes' folder along.
TEST_F(WholeFileTargets, ReplacedFilesShareOneProgramAndLeaveNothingOpen) {
  // This process as the machine knows it: the one, but the Wine server, with a file of its open.
  const std::wstring marker = folder_ + L"elsewhere\\marker.bin";
  ASSERT_TRUE(WriteFileBytes(marker.c_str(), "marker"));
  HANDLE held = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  char got[8];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(held, got, sizeof got, &n, nullptr));
  // (One find over every process's open files: a look that started programs for each process
  // took past its minute when the machine ran several Wine servers under load.)
  const std::string self = unix_command::Output(
      "find /proc/[0-9]*/fd -maxdepth 1 -lname '" + unix_ + "elsewhere/marker.bin' 2>/dev/null | "
      "while IFS=/ read -r _ _ p _; do case $(cat /proc/$p/comm 2>/dev/null) in wineserver*) ;; *) echo $p;; esac; done | "
      "sort -u");
  ASSERT_TRUE(!self.empty() && self.find_first_not_of("0123456789") == std::string::npos) << "not one process: " << self;
  const std::string openFiles = "ls /proc/" + self + "/fd | wc -l";

  EndWriteHelperForTests();
  programStarts = 0;
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string number = "stat -c %i '" + unix_ + "elsewhere/f.bin'";
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf old > f.bin && chmod 664 f.bin"));
  {
    ImportSwap swap(reinterpret_cast<const void*>(&WriteWholeFile), "kernel32.dll", "CreateProcessW",
                    reinterpret_cast<void*>(&CountedStart));
    ASSERT_TRUE(swap.ok());
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(round);
      const std::string bytes = "bytes " + std::to_string(round), before = unix_command::Output(number);
      ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
      // Replaced, given its mode by the machine's side. (Else written in place: whether the
      // machine's side was there to ask says which way it went.)
      ASSERT_NE(unix_command::Output(number), before) << HelperState();
      ASSERT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c %a f.bin && cat f.bin"), "664\n" + bytes);
    }
    // Each of these replaced too, told by the file's number as Wine gives it, which starts no
    // program: compared write by write, as the number one write frees the next may take.
    const auto index = [&path] {
      BY_HANDLE_FILE_INFORMATION info{};
      HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      const bool got = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      return got ? (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
    };
    // (Each look of the test's own starts a program, which Wine leaves a few files open for: about
    // the same number each time, counted by two looks in a row; on a loaded machine one more or
    // less. A write that left one file open would leave 25.)
    const int first = std::stoi(unix_command::Output(openFiles)), second = std::stoi(unix_command::Output(openFiles));
    for (int round = 5; round < 30; ++round) {
      const std::string bytes = "bytes " + std::to_string(round);
      const ULONGLONG was = index();
      ASSERT_NE(was, 0u) << round;
      ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0) << round;
      ASSERT_NE(index(), was) << round << ": " << HelperState();
    }
    const int looks = second - first, grown = std::stoi(unix_command::Output(openFiles)) - second;
    EXPECT_LE(grown, looks + 5) << "files left open by 25 writes (a look leaves " << looks << ")";
    EXPECT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c %a f.bin && cat f.bin"), "664\nbytes 29");
  }
  EXPECT_EQ(programStarts, 1);
  EXPECT_TRUE(WriteHelperStartedForTests());
  CloseHandle(held);

  // Ended with what needs it, its folder gone with it.
  const std::wstring named = HelperNamed(), folder = HelperFolder(named);
  ASSERT_FALSE(named.empty());
  ASSERT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EndWriteHelperForTests();
  bool gone = false;
  for (int waited = 0; waited < 10000 && !gone; waited += 20) {
    gone = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!gone) Sleep(20);
  }
  EXPECT_TRUE(gone) << "the program outlived what needed it";
}

// A write puts nothing in the folder but its work file (the machine's side keeps its pipes in the
// run's own folder), so an interruption at any moment can leave nothing else there. Every name
// made in the folder during writes over a file is recorded (inotify) from a program of the
// machine's.
TEST_F(WholeFileTargets, AReplacingWriteMakesNoNameButItsWorkFileBesideTheFile) {
  const std::string folder = unix_ + "elsewhere";
  ASSERT_TRUE(unix_command::Run("cd '" + folder + "' && printf old > f.bin && chmod 664 f.bin"));
  const std::string recorder =
      "import ctypes, os, select, struct, sys\n"
      "folder = sys.argv[1]\n"
      "libc = ctypes.CDLL(None)\n"
      "fd = libc.inotify_init1(0)\n"
      "libc.inotify_add_watch(fd, folder.encode(), 0x100 | 0x80)\n"
      "log = open(folder + '/../names.log', 'w')\n"
      "open(folder + '/../recording', 'w').close()\n"
      "while True:\n"
      "    if not select.select([fd], [], [], 30)[0]: break\n"
      "    data, at = os.read(fd, 65536), 0\n"
      "    while at < len(data):\n"
      "        n = struct.unpack_from('iIII', data, at)[3]\n"
      "        name = data[at + 16:at + 16 + n].rstrip(b'\\0').decode()\n"
      "        at += 16 + n\n"
      "        if name == 'stop': sys.exit(0)\n"
      "        log.write(name + '\\n'); log.flush()\n";
  ASSERT_EQ(unix_command::Output("cd '" + unix_ + "' && cat > recorder.py << 'EOF'\n" + recorder + "EOF\n" +
                                 "(/usr/bin/python3 recorder.py '" + folder + "' > /dev/null 2>&1 &) && for i in "
                                 "$(seq 500); do [ -e recording ] && break; sleep 0.02; done; [ -e recording ] && echo ok"),
            "ok");
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  for (int round = 0; round < 5; ++round) {
    const std::string bytes = "bytes " + std::to_string(round);
    ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && : > elsewhere/stop && sleep 0.3 && "
                                 "sed 's/^~zw[0-9a-f]\\{8\\}\\.tmp$/WORK/' names.log | sort | uniq -c | tr -s ' '"),
            " 5 WORK\n 5 f.bin");  // (f.bin: each work file moved into the name)
}

// A file replaced by a new one has its group and mode carried over by the machine's side of the
// writes, a program of the machine's: what Wine gives back for its handles is left alone, so that
// no start of it closes a handle of this program's (the file the bytes come from, another part's
// open file) or resumes a thread of it, however many it makes. (Each round ends the one before,
// so that each starts one.)
TEST_F(WholeFileTargets, AWriteThatStartsAProgramOfTheMachineLeavesThisProgramsHandlesAlone) {
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf kept > other.bin && printf old > f.bin && "
                                "chmod 664 f.bin"));
  struct Own {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE thread = CreateThread(nullptr, 0, EndAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
    ~Own() {
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      if (!thread) return;
      for (DWORD count = ResumeThread(thread); count != DWORD(-1) && count > 1;) count = ResumeThread(thread);
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  } own;
  own.file = CreateFileW((folder_ + L"elsewhere\\other.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(own.file, INVALID_HANDLE_VALUE);
  ASSERT_NE(own.thread, nullptr);
  handedBack[0] = own.file;
  handedBack[1] = own.thread;
  const std::wstring path = folder_ + L"elsewhere\\f.bin";
  const std::string number = "stat -c %i '" + unix_ + "elsewhere/f.bin'";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string bytes = "new bytes " + std::to_string(round), before = unix_command::Output(number);
    const int starts = machineStarts;
    EndWriteHelperForTests();
    {
      ImportSwap swap(reinterpret_cast<const void*>(&WriteWholeFile), "kernel32.dll", "CreateProcessW",
                      reinterpret_cast<void*>(&StartHandingBackOwnHandles));
      ASSERT_TRUE(swap.ok());
      ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), 0);
    }
    // Replaced, given its group and mode by the machine's side.
    ASSERT_EQ(machineStarts, starts + 1);
    ASSERT_NE(unix_command::Output(number), before);
    ASSERT_EQ(unix_command::Output("cd '" + unix_ + "elsewhere' && stat -c %a f.bin && cat f.bin"), "664\n" + bytes);
    char got[8] = {};
    DWORD n = 0;
    LARGE_INTEGER start{};
    ASSERT_TRUE(SetFilePointerEx(own.file, start, nullptr, FILE_BEGIN)) << GetLastError();
    ASSERT_TRUE(ReadFile(own.file, got, sizeof got, &n, nullptr)) << GetLastError();
    ASSERT_EQ(std::string(got, n), "kept");
    // Open, and still suspended once.
    ASSERT_EQ(SuspendThread(own.thread), 1u);
    ASSERT_EQ(ResumeThread(own.thread), 2u);
  }
}

}  // namespace
