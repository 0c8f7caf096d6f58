// What a whole-file write does to the file a user named: an existing file is written over
// through its name (a symbolic link stays a link and its target takes the bytes, hard links
// stay one file, permission bits stay), a failed write leaves it whole, the new file is made
// where the bytes go whatever form the name takes, and a file another run holds for a
// moment is waited for.
#include <gtest/gtest.h>

#include <process.h>

#include <iterator>
#include <string>

#include "bitmap.h"
#include "filewrite.h"
#include "scenefile.h"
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
    unix_command::Run("rm -rf '" + unix_ + "'");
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
                  "\"$(cat hard.bin)\" \"$(ls -A elsewhere | tr '\\n' ' ')\" \"$(ls -A | tr '\\n' ' ')\"");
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
  const std::string old = "the old bytes, all twenty-nine", bytes = "the new bytes, longer than the old";
  struct Case {
    const char* what;
    int wholeFirst, cutFiles;
    bool failing;
    int error;
    const char* apart;  // null while the names stay one private file
  } cases[] = {
      {"the copy of the old bytes is cut", 0, 1, false, ENOSPC, nullptr},
      {"the new bytes into the file are cut: the old go back", 1, 1, false, ENOSPC, nullptr},
      {"the new bytes into the file fail outright", 1, 1, true, EIO, nullptr},
      // Both cut: the whole copy of the old bytes keeps the target's name, a file of its own;
      // the other name keeps what the cut put back.
      {"the old bytes cannot go back either", 1, 2, false, ENOSPC, "apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeLinkedTarget(old);
    LimitWholeFileWritesForTests(5, c.wholeFirst, c.cutFiles, c.failing);
    EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), c.error);
    LimitWholeFileWritesForTests(-1);
    const bool linked = c.apart == nullptr;
    // A file apart has the old one's security as the system carries it (under Wine, whose
    // security descriptor knows no group bits: the owner's bits for the group too), so it
    // stays closed to others.
    const std::string mode = linked ? "600 2" : unix_command::Output("stat -c '%a' '" + unix_ + "elsewhere/target.bin'");
    if (!linked) EXPECT_EQ(mode.back(), '0') << mode;
    EXPECT_EQ(State(), "elsewhere/target.bin|" + (linked ? mode : mode + " 1") + "|" + old +
                           "|" + (linked ? old : "the o") + "|target.bin |elsewhere hard.bin link.bin |");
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
  unix_command::Run("rm -f " + dosdevices + "/q: && rm -rf " + drive);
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
  // Another process of this program that writes new bytes over path for ever.
  HANDLE StartWriter(const std::wstring& path) {
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_OVER", path.c_str());
    HANDLE child = StartChild(L"DISABLED_WritesOverAndOver");
    SetEnvironmentVariableW(L"ZHOST_TEST_WRITE_OVER", nullptr);
    return child;
  }
  bool HasWorkFile() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder_ + L"elsewhere\\~*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
  }
  std::string WorkFiles() {
    return unix_command::Output("cd '" + unix_ + "' && ls -A elsewhere | grep '^~' | tr '\\n' ' '");
  }
};

// Other processes of this program, for the tests above and below (no fixture: they are
// killed, and leave nothing of their own).
TEST(WholeFileChild, DISABLED_WaitsForEver) { Sleep(INFINITE); }

TEST(WholeFileChild, DISABLED_WritesOverAndOver) {
  const wchar_t* path = _wgetenv(L"ZHOST_TEST_WRITE_OVER");
  ASSERT_NE(path, nullptr);
  const std::string news[] = {KilledWriteBytes('n'), KilledWriteBytes('w')};
  for (unsigned i = 0;; ++i) WriteWholeFile(path, news[i & 1].data(), news[i & 1].size());
}

TEST_F(KilledWrites, TheFileHoldsTheOldBytesOrTheWholeNewOnesAndNoWorkFileStays) {
  const std::string old = Content('o');
  const std::wstring target = folder_ + L"elsewhere\\target.bin";
  // Killed from outside (the machine's signals) or by another program.
  const char* ways[] = {"KILL", "TERM", "KILL", "TERM", "windows", "windows"};
  int outcomes[2] = {0, 0};  // old bytes, new bytes
  int swept = 0;
  for (int round = 0; round < int(std::size(ways)); ++round) {
    const std::string way = ways[round];
    SCOPED_TRACE(way + " in round " + std::to_string(round));
    ASSERT_TRUE(WriteFileBytes(target.c_str(), old));
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && chmod 600 elsewhere/target.bin && rm -f link.bin && "
                                  "ln -s elsewhere/target.bin link.bin"));
    HANDLE writer = StartWriter(folder_ + L"link.bin");
    ASSERT_NE(writer, nullptr);
    // Once the first write has begun: anywhere in it or the next few.
    for (int waited = 0; waited < 60000 && !HasWorkFile(); waited += 2) Sleep(2);
    Sleep(DWORD(23 * round * round));
    if (way == "windows") {
      TerminateProcess(writer, 9);
    } else {
      ASSERT_TRUE(unix_command::Run("pkill -" + way + " -f 'child-of-" + RunTagA() + "'"));
    }
    ASSERT_EQ(WaitForSingleObject(writer, 30000), WAIT_OBJECT_0);
    CloseHandle(writer);
    std::string now;
    ASSERT_TRUE(ReadFileBytes(target.c_str(), now));
    const bool isOld = now == old, isNew = now == Content('n') || now == Content('w');
    EXPECT_TRUE(isOld || isNew) << now.size() << " bytes, starting " << now.substr(0, 8);
    ++outcomes[isOld ? 0 : 1];
    EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && readlink link.bin"), "elsewhere/target.bin");
    // The file itself takes the new bytes, keeping its mode; a copy of the bytes before them,
    // which stands in for a moment, is closed to others as the file was.
    const std::string mode = unix_command::Output("stat -c %a '" + unix_ + "elsewhere/target.bin'");
    EXPECT_EQ(mode.back(), '0') << mode;
    // The system removes a killed program's work files as it closes them; the few instants
    // when one is not open are left to a later write's sweep, once it has lain a while.
    std::string left;
    for (int waited = 0; waited < 5000 && !(left = WorkFiles()).empty(); waited += 100) Sleep(100);
    if (!left.empty()) {
      ++swept;
      ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && touch -d '1 minute ago' ~*"));
      const std::string bytes = "a later write";
      EXPECT_EQ(WriteWholeFile((folder_ + L"elsewhere\\later.bin").c_str(), bytes.data(), bytes.size()), 0);
      unix_command::Run("rm -f '" + unix_ + "elsewhere/later.bin'");
      EXPECT_EQ(WorkFiles(), "");
    }
  }
  // A kill can land in those few instants, though hardly ever.
  EXPECT_LE(swept, 2);
  // (Not asserted: where the kills land depends on the machine's speed.)
  std::printf("killed writes left the old bytes %d times, the new %d\n", outcomes[0], outcomes[1]);
}

TEST_F(WholeFileTargets, AWriteRemovesWorkFilesALostProcessLeftButNoneInUse) {
  const std::wstring folder = folder_ + L"elsewhere\\";
  // Process ids this system does not run (Wine's are multiples of four), and this one's.
  wchar_t self[16];
  swprintf(self, 16, L"~zw%04lx0001.tmp", GetCurrentProcessId() & 0xFFFF);
  const struct {
    std::wstring name;
    const char* age;  // as touch takes it
    bool stays;
  } files[] = {
      {L"~zwfff30001.tmp", "1 minute ago", false},  // lost
      {L"~zwfff70002.tmp", "now", true},            // maybe another system's, being written
      {self, "1 minute ago", true},                 // this process's own
      {L"~zvfff30001.tmp", "1 minute ago", true},   // the module's: its own writes sweep them
      {L"~zwfff3.tmp", "1 minute ago", true},       // not a work file's name
  };
  for (const auto& f : files) {
    ASSERT_TRUE(WriteFileBytes((folder + f.name).c_str(), "left"));
    ASSERT_TRUE(unix_command::Run("touch -d '" + std::string(f.age) + "' '" +
                                  unix_command::UnixName(folder + f.name) + "'"));
  }
  // Another process, running: its work file is kept however old.
  DWORD pid = 0;
  HANDLE child = StartChild(L"DISABLED_WaitsForEver", &pid);
  ASSERT_NE(child, nullptr);
  wchar_t running[32];
  swprintf(running, 32, L"~zw%04lx0001.tmp", pid & 0xFFFF);
  ASSERT_TRUE(WriteFileBytes((folder + running).c_str(), "running"));
  ASSERT_TRUE(unix_command::Run("touch -d '1 minute ago' '" + unix_command::UnixName(folder + running) + "'"));
  // Held open by another program: kept whatever its name says.
  const std::wstring held = folder + L"~zwfffb0001.tmp";
  ASSERT_TRUE(WriteFileBytes(held.c_str(), "held"));
  ASSERT_TRUE(unix_command::Run("touch -d '1 minute ago' '" + unix_command::UnixName(held) + "'"));
  HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const std::string bytes = "new";
  EXPECT_EQ(WriteWholeFile((folder + L"out.bin").c_str(), bytes.data(), bytes.size()), 0);
  CloseHandle(holder);
  for (const auto& f : files)
    EXPECT_EQ(GetFileAttributesW((folder + f.name).c_str()) != INVALID_FILE_ATTRIBUTES, f.stays)
        << std::string(f.name.begin(), f.name.end());
  EXPECT_NE(GetFileAttributesW(held.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((folder + running).c_str()), INVALID_FILE_ATTRIBUTES);
  TerminateProcess(child, 0);
  WaitForSingleObject(child, INFINITE);
  CloseHandle(child);
}
