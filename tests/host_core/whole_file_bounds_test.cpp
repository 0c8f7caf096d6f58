// The whole-file writer's bounds and refusals, with the system's answers given by stand-ins for
// its calls (in the host library's imports alone): how many names, moves and waits a write
// tries, the reason it gives for each refusal of the system, and that no refusal costs the file
// its bytes. Waits are counted in the steps asked of Sleep, which the stand-in does not sleep.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filewrite.h"
#include "scenefile.h"
#include "../import_swap.h"
#include "../unix_command.h"

namespace {

// What the stand-ins answer; names are answered otherwise only when they hold `within`.
struct Answers {
  std::wstring within;
  bool on = false;  // only during the write under test
  // Work files (made CREATE_NEW): the first so many refused with createCode (all when -1),
  // those of one extension alone when only is set.
  int createFails = 0;
  DWORD createCode = ERROR_FILE_EXISTS;
  const wchar_t* only = nullptr;
  int creates = 0;
  int opensAlways = 0;  // the file made through a link to nothing
  bool removeBeforeOpen = false;  // the file a replacing write opens goes just before
  bool deviceAtOpen = false;  // the file a replacing write opens is a device by then
  HANDLE opened = INVALID_HANDLE_VALUE;
  DWORD markCode = 0, unmarkCode = 0;  // refusals of the mark to go with the handle, and its clearing
  int renameFails = 0;
  DWORD renameCode = 0;
  int renames = 0;
  DWORD writeCode = 0;
  bool writeNothing = false;
  int writes = 0;
  bool flushFails = false;
  bool readNothing = false;
  int reads = 0;
  bool noSecondNames = false;  // hard links refused, as FAT refuses them
  std::function<void(const wchar_t*)> onLink;  // just before a second name is made
  std::function<void()> onOldWork;  // as the work file for a copy of old bytes is made
  bool noFinalNames = false;
  const wchar_t* machineLine = nullptr;  // the line a program of the machine's runs instead
  bool noStart = false;
  int starts = 0;
  bool skipRightsWait = false;  // the 2 ms steps of the wait for that program not slept
  std::vector<DWORD> sleeps;
  std::function<void(int)> onSleep;  // after the n-th step counted

  bool Ours(const wchar_t* name) const { return on && name && wcsstr(name, within.c_str()); }
  int Slept(DWORD ms) const {
    int n = 0;
    for (DWORD s : sleeps) n += s == ms;
    return n;
  }
};
Answers answers;

// The system's own answers from now on, counts cleared.
void Fresh() {
  const std::wstring within = answers.within;
  answers = Answers();
  answers.within = within;
}

bool EndsWith(const wchar_t* name, const wchar_t* end) {
  const size_t n = wcslen(name), e = wcslen(end);
  return n >= e && _wcsicmp(name + n - e, end) == 0;
}

// (The calls below go through this program's own imports: the system's.)
HANDLE WINAPI CreateFileStandIn(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model) {
  if (answers.Ours(name)) {
    if (disposition == CREATE_NEW && wcsstr(name, L"\\~zw") && (!answers.only || EndsWith(name, answers.only))) {
      ++answers.creates;
      if (answers.createFails < 0 || answers.creates <= answers.createFails) {
        SetLastError(answers.createCode);
        return INVALID_HANDLE_VALUE;
      }
    }
    if (disposition == CREATE_NEW && EndsWith(name, L".old") && answers.onOldWork) {
      const auto once = std::move(answers.onOldWork);
      answers.onOldWork = nullptr;
      once();
    }
    if (disposition == OPEN_ALWAYS) ++answers.opensAlways;
    if (disposition == OPEN_EXISTING && access == (GENERIC_READ | READ_CONTROL)) {
      if (answers.removeBeforeOpen) {
        answers.removeBeforeOpen = false;
        DeleteFileW(name);
      }
      const HANDLE h = CreateFileW(name, access, share, security, disposition, flags, model);
      if (answers.deviceAtOpen) answers.opened = h;
      return h;
    }
  }
  return CreateFileW(name, access, share, security, disposition, flags, model);
}

DWORD WINAPI FileTypeStandIn(HANDLE h) {
  if (answers.on && answers.deviceAtOpen && h == answers.opened && h != INVALID_HANDLE_VALUE) return FILE_TYPE_CHAR;
  return GetFileType(h);
}

BOOL WINAPI SetInformationStandIn(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  if (answers.on && kind == FileDispositionInfo) {
    const DWORD code = static_cast<FILE_DISPOSITION_INFO*>(info)->DeleteFile ? answers.markCode : answers.unmarkCode;
    if (code) {
      SetLastError(code);
      return FALSE;
    }
  }
  if (answers.on && kind == FileRenameInfo && answers.renameCode) {
    ++answers.renames;
    if (answers.renameFails < 0 || answers.renames <= answers.renameFails) {
      SetLastError(answers.renameCode);
      return FALSE;
    }
  }
  return SetFileInformationByHandle(h, kind, info, size);
}

// (The disk's answers: the pipes to the machine's side of the writes are not a disk.)
BOOL WINAPI WriteStandIn(HANDLE h, LPCVOID data, DWORD size, LPDWORD wrote, LPOVERLAPPED at) {
  if (answers.on && (answers.writeCode || answers.writeNothing) && GetFileType(h) != FILE_TYPE_PIPE) {
    ++answers.writes;
    if (answers.writeCode) {
      SetLastError(answers.writeCode);
      return FALSE;
    }
    // (A write that went round for ever ends, by a failure of another kind.)
    if (answers.writes > 1000) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    if (wrote) *wrote = 0;
    return TRUE;
  }
  return WriteFile(h, data, size, wrote, at);
}

BOOL WINAPI FlushStandIn(HANDLE h) {
  if (answers.on && answers.flushFails) {
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return FlushFileBuffers(h);
}

BOOL WINAPI ReadStandIn(HANDLE h, LPVOID data, DWORD size, LPDWORD got, LPOVERLAPPED at) {
  if (answers.on && answers.readNothing && GetFileType(h) != FILE_TYPE_PIPE) {
    if (++answers.reads > 1000) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    if (got) *got = 0;
    return TRUE;
  }
  return ReadFile(h, data, size, got, at);
}

// A new file's second name, given through its open work file (the record's name: \??\Z:\...).
NTSTATUS NTAPI LinkStandIn(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS kind) {
  constexpr int kLink = 11;
  const wchar_t* name = kind == static_cast<FILE_INFORMATION_CLASS>(kLink)
                            ? reinterpret_cast<const FILE_RENAME_INFO*>(info)->FileName
                            : nullptr;
  if (answers.Ours(name) && answers.onLink) {
    const auto once = std::move(answers.onLink);
    answers.onLink = nullptr;
    once(name);
  }
  constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
  if (answers.Ours(name) && answers.noSecondNames) return kAccessDenied;
  return NtSetInformationFile(h, io, info, size, kind);
}

DWORD WINAPI FinalNameStandIn(HANDLE h, LPWSTR name, DWORD size, DWORD flags) {
  if (answers.on && answers.noFinalNames) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return GetFinalPathNameByHandleW(h, name, size, flags);
}

BOOL WINAPI StartStandIn(LPCWSTR application, LPWSTR line, LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread,
                         BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                         LPPROCESS_INFORMATION started) {
  if (answers.on) {
    ++answers.starts;
    if (answers.noStart) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    if (answers.machineLine) {
      std::wstring instead = answers.machineLine;
      return CreateProcessW(application, instead.data(), process, thread, inherit, flags, environment, folder, startup,
                            started);
    }
  }
  return CreateProcessW(application, line, process, thread, inherit, flags, environment, folder, startup, started);
}

// The clock, during the write under test: it goes on only by the steps asked of Sleep.
ULONGLONG fakeClock = 0;
ULONGLONG WINAPI ClockStandIn() { return answers.on ? fakeClock : GetTickCount64(); }

void WINAPI SleepStandIn(DWORD ms) {
  if (!answers.on) return Sleep(ms);
  fakeClock += ms;
  answers.sleeps.push_back(ms);
  if (answers.onSleep) answers.onSleep(int(answers.sleeps.size()));
  if (ms == 2 && !answers.skipRightsWait) Sleep(ms);
}

// A folder on drive Z: (so that the machine's commands reach it), the writer's calls answered
// by the stand-ins while the fixture lives (as the system answers them unless a case asks
// otherwise).
class WholeFileBounds : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = L"Z:\\tmp\\zhost_bounds_" + RunTag() + L"\\";
    unix_ = unix_command::UnixName(folder_);
    ASSERT_TRUE(unix_command::Run("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "'"));
    answers = Answers();
    answers.within = L"zhost_bounds_" + RunTag();
    const void* writer = reinterpret_cast<const void*>(&WriteWholeFile);
    const struct {
      const char* name;
      void* standIn;
    } calls[] = {
        {"CreateFileW", reinterpret_cast<void*>(&CreateFileStandIn)},
        {"GetFileType", reinterpret_cast<void*>(&FileTypeStandIn)},
        {"SetFileInformationByHandle", reinterpret_cast<void*>(&SetInformationStandIn)},
        {"WriteFile", reinterpret_cast<void*>(&WriteStandIn)},
        {"FlushFileBuffers", reinterpret_cast<void*>(&FlushStandIn)},
        {"ReadFile", reinterpret_cast<void*>(&ReadStandIn)},

        {"GetFinalPathNameByHandleW", reinterpret_cast<void*>(&FinalNameStandIn)},
        {"CreateProcessW", reinterpret_cast<void*>(&StartStandIn)},
        {"Sleep", reinterpret_cast<void*>(&SleepStandIn)},
        {"GetTickCount64", reinterpret_cast<void*>(&ClockStandIn)},
    };
    for (const auto& c : calls) {
      swaps_.push_back(std::make_unique<ImportSwap>(writer, "kernel32.dll", c.name, c.standIn));
      ASSERT_TRUE(swaps_.back()->ok()) << c.name << " is not among the writer's imports";
    }
    swaps_.push_back(std::make_unique<ImportSwap>(writer, "ntdll.dll", "NtSetInformationFile",
                                                  reinterpret_cast<void*>(&LinkStandIn)));
    ASSERT_TRUE(swaps_.back()->ok()) << "NtSetInformationFile is not among the writer's imports";
  }
  void TearDown() override {
    answers.on = false;
    swaps_.clear();
    EXPECT_TRUE(unix_command::Run("rm -rf '" + unix_ + "'"));
  }
  // A write with the stand-ins answering as set, counted afresh.
  int Write(const std::wstring& name, const std::string& bytes) {
    answers.creates = answers.opensAlways = answers.renames = answers.writes = answers.reads = answers.starts = 0;
    answers.sleeps.clear();
    answers.on = true;
    const int error = WriteWholeFile((folder_ + name).c_str(), bytes.data(), bytes.size());
    answers.on = false;
    return error;
  }
  std::string Run(const std::string& command) { return unix_command::Output("cd '" + unix_ + "' && " + command); }
  // Every name of the folder, and what f.bin holds.
  std::string Folder() { return Run("ls -A | tr '\\n' ' '; cat f.bin 2>/dev/null || echo '<none>'"); }

  std::wstring folder_;
  std::string unix_;
  std::vector<std::unique_ptr<ImportSwap>> swaps_;
};

const std::string kNew = "the new bytes", kOld = "the old bytes";

// A work file's name is tried a hundred times over names another file has, then the write
// takes the name through itself (as for a link to nothing) and tries a hundred more; a write
// tries its name three times so: a folder where no work name is free is refused, and nothing
// is left in it.
TEST_F(WholeFileBounds, AWorkNameIsTriedAHundredTimesAndAWriteTriesItsNameThreeTimes) {
  const struct {
    int taken;  // of the names tried, in turn; -1: all
    DWORD code;
    int error, tries, throughTheName;
  } cases[] = {
      {99, ERROR_FILE_EXISTS, 0, 100, 0},   {100, ERROR_FILE_EXISTS, 0, 101, 1},
      {101, ERROR_FILE_EXISTS, 0, 102, 1},  {199, ERROR_FILE_EXISTS, 0, 200, 1},
      {200, ERROR_FILE_EXISTS, 0, 201, 1},  {-1, ERROR_FILE_EXISTS, EEXIST, 600, 3},
      {-1, ERROR_ALREADY_EXISTS, EEXIST, 600, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taken << " names taken, refused with " << c.code);
    ASSERT_TRUE(Run("rm -f * && echo ok") == "ok");
    answers.createFails = c.taken;
    answers.createCode = c.code;
    EXPECT_EQ(Write(L"f.bin", kNew), c.error);
    EXPECT_EQ(answers.creates, c.tries);
    EXPECT_EQ(answers.opensAlways, c.throughTheName);
    EXPECT_EQ(Folder(), c.error ? "<none>" : "f.bin " + kNew);
  }
}

// Each refusal of the system is told by its reason (the errno value the callers put in words),
// a write whose bytes did not reach the disk as such, and the file is as it was, nothing beside
// it: a new file, one replaced by a new one (644) and one written in place (600).
TEST_F(WholeFileBounds, EachRefusalOfTheSystemIsToldByItsReasonAndTheFileKept) {
  const struct {
    DWORD code;
    int error;
  } made[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},       {ERROR_PATH_NOT_FOUND, ENOENT},   {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_SHARING_VIOLATION, EBUSY},     {ERROR_LOCK_VIOLATION, EBUSY},    {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_WRITE_PROTECT, EACCES},        {ERROR_DISK_FULL, ENOSPC},        {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG}, {ERROR_INVALID_NAME, EINVAL}, {ERROR_BAD_PATHNAME, EINVAL},
      {ERROR_DIRECTORY, EINVAL},            {ERROR_GEN_FAILURE, EIO},
  };
  const struct {
    const char* mode;  // null: made new
    bool secondName;
  } kinds[] = {{nullptr, false}, {"644", false}, {"600", false}, {"644", true}};
  for (const auto& kind : kinds) {
    const char* mode = kind.mode;
    const std::string before = !mode ? "<none>" : (kind.secondName ? "f.bin second.bin " : "f.bin ") + kOld;
    auto reset = [&] {
      Fresh();
      ASSERT_TRUE(Run(std::string("rm -f * && ") +
                      (mode ? "printf '" + kOld + "' > f.bin && chmod " + mode + " f.bin && " : "") +
                      (kind.secondName ? "ln f.bin second.bin && " : "") + "echo ok") == "ok");
    };
    for (const auto& m : made) {
      SCOPED_TRACE(testing::Message() << (mode ? mode : "new") << (kind.secondName ? " of two names" : "")
                                      << ": a work file refused with " << m.code);
      reset();
      answers.createFails = -1;
      answers.createCode = m.code;
      EXPECT_EQ(Write(L"f.bin", kNew), m.error);
      EXPECT_EQ(Folder(), before);
    }
    const struct {
      const char* what;
      std::function<void()> set;
      int error;
      std::function<void()> check;
    } writes[] = {
        {"a write refused (access denied)", [] { answers.writeCode = ERROR_ACCESS_DENIED; }, EIO, nullptr},
        {"a write refused (disk full)", [] { answers.writeCode = ERROR_DISK_FULL; }, ENOSPC, nullptr},
        {"writes that take nothing", [] { answers.writeNothing = true; }, ENOSPC,
         [] { EXPECT_EQ(answers.writes, 1); }},
        {"a flush refused", [] { answers.flushFails = true; }, EIO, nullptr},
    };
    for (const auto& w : writes) {
      SCOPED_TRACE(testing::Message() << (mode ? mode : "new") << (kind.secondName ? " of two names" : "") << ": "
                                      << w.what);
      reset();
      w.set();
      EXPECT_EQ(Write(L"f.bin", kNew), w.error);
      if (w.check) w.check();
      EXPECT_EQ(Folder(), before);
    }
  }
  // The copy of a file's old bytes read short (another program cut it): given up at once.
  Fresh();
  ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 600 f.bin && echo ok"), "ok");
  answers.readNothing = true;
  EXPECT_EQ(Write(L"f.bin", kNew), EIO);
  EXPECT_EQ(answers.reads, 1);
  EXPECT_EQ(Folder(), "f.bin " + kOld);
}

// The move of a new file into the name is tried again while the folder refuses it, five times
// when nobody has the file open; it never costs the file: a work file that cannot be marked to
// go with its handle is not used, and one that cannot be cleared to stay is not moved.
TEST_F(WholeFileBounds, AMoveTheFolderRefusesIsTriedFiveTimesAndNeverCostsTheFile) {
  const struct {
    int refusals;
    DWORD code;
    int error, moves;
  } cases[] = {
      {4, ERROR_ACCESS_DENIED, 0, 5},           {5, ERROR_ACCESS_DENIED, EACCES, 5},
      {6, ERROR_ACCESS_DENIED, EACCES, 5},      {4, ERROR_SHARING_VIOLATION, 0, 5},
      {5, ERROR_SHARING_VIOLATION, EACCES, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refusals << " refusals with " << c.code);
    Fresh();
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 644 f.bin && echo ok"), "ok");
    answers.renameFails = c.refusals;
    answers.renameCode = c.code;
    EXPECT_EQ(Write(L"f.bin", kNew), c.error);
    EXPECT_EQ(answers.renames, c.moves);
    EXPECT_EQ(answers.Slept(20), 4);
    EXPECT_EQ(Folder(), "f.bin " + (c.error ? kOld : kNew));
  }
  const struct {
    const char* what;
    const char* make;  // f.bin, or nothing
    bool noSecondNames;
    DWORD markCode, unmarkCode;
  } refusals[] = {
      {"new: the mark refused", nullptr, false, ERROR_ACCESS_DENIED, 0},
      {"644: the mark refused", "644", false, ERROR_ACCESS_DENIED, 0},
      {"644: the clearing refused", "644", false, 0, ERROR_ACCESS_DENIED},
      {"new, no second names: the clearing refused", nullptr, true, 0, ERROR_ACCESS_DENIED},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    Fresh();
    ASSERT_EQ(Run(std::string("rm -f * && ") + (r.make ? "printf '" + kOld + "' > f.bin && chmod " + r.make + " f.bin && " : "") +
                  "echo ok"),
              "ok");
    answers.noSecondNames = r.noSecondNames;
    answers.markCode = r.markCode;
    answers.unmarkCode = r.unmarkCode;
    EXPECT_EQ(Write(L"f.bin", kNew), EACCES);
    EXPECT_EQ(Folder(), r.make ? "f.bin " + kOld : "<none>");
  }
}

// A file another run makes under the name while a new one is written there is written over as
// such (a private one in place, keeping its number and mode), though it is still empty; where
// hard links are refused (FAT) a new file takes its name by a move that replaces nothing.
TEST_F(WholeFileBounds, AFileAnotherRunMakesUnderTheNameMeanwhileIsWrittenOverAsSuch) {
  answers.noSecondNames = true;
  EXPECT_EQ(Write(L"f.bin", kNew), 0);
  EXPECT_EQ(Folder(), "f.bin " + kNew);
  for (bool secondNames : {true, false}) {
    for (const char* made : {"other", ""}) {
      SCOPED_TRACE(testing::Message() << (secondNames ? "" : "no second names: ") << "'" << made << "' made there");
      Fresh();
      ASSERT_EQ(Run("rm -f * && echo ok"), "ok");
      answers.noSecondNames = !secondNames;
      std::string number;
      answers.onLink = [&](const wchar_t*) {
        ASSERT_EQ(Run(std::string("printf '") + made + "' > f.bin && chmod 600 f.bin && echo ok"), "ok");
        number = Run("stat -c %i f.bin");
      };
      EXPECT_EQ(Write(L"f.bin", kNew), 0);
      ASSERT_FALSE(number.empty()) << "the other run's file was never made";
      EXPECT_EQ(Folder(), "f.bin " + kNew);
      EXPECT_EQ(Run("stat -c '%i %a' f.bin"), number + " 600");
    }
  }
}

// Waits for other programs, counted in the steps asked of Sleep: a file held open all the while
// is waited for three seconds in steps of 20 ms at each place a write may meet it, a copy of
// the old bytes another writer may be closing ten steps, a program of the machine's that sets a
// replacing file's group and mode twenty seconds in steps of 2 ms, after which (or when it
// cannot start, or says no) the file is written in place.
TEST_F(WholeFileBounds, WaitsForOtherProgramsAreCountedInSteps) {
  const std::wstring path = folder_ + L"f.bin";
  {
    SCOPED_TRACE("a file another program has to itself");
    ASSERT_EQ(Run("printf '" + kOld + "' > f.bin && chmod 644 f.bin && echo ok"), "ok");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(L"f.bin", kNew), EBUSY);
    EXPECT_EQ(answers.Slept(20), 150);
    CloseHandle(held);
  }
  {
    SCOPED_TRACE("a file another program reads (its name cannot be replaced)");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(L"f.bin", kNew), EBUSY);
    EXPECT_EQ(answers.Slept(20), 150);
    CloseHandle(held);
    EXPECT_EQ(Folder(), "f.bin " + kOld);
  }
  {
    SCOPED_TRACE("a file another server's writer in place holds");
    ASSERT_EQ(Run("chmod 600 f.bin && echo ok"), "ok");
    ASSERT_TRUE(unix_command::Run(
        "cd '" + unix_ + "' && (python3 -c 'import fcntl, os, time\n"
        "fd = os.open(\"f.bin\", os.O_RDWR)\nfcntl.lockf(fd, fcntl.LOCK_EX, 1, 1 << 40)\n"
        "open(\"locked\", \"w\").close()\nwhile os.path.exists(\"locked\"): time.sleep(0.02)\n' "
        "> /dev/null 2>&1 &) && for i in $(seq 500); do [ -e locked ] && break; sleep 0.02; done; [ -e locked ]"));
    EXPECT_EQ(Write(L"f.bin", kNew), EBUSY);
    EXPECT_EQ(answers.Slept(20), 150);
    EXPECT_EQ(Run("cat f.bin && rm locked && sleep 0.2 && echo && ls -A | tr '\\n' ' '"), kOld + "\nf.bin ");
  }
  {
    SCOPED_TRACE("the copy of the old bytes beside it stays, or goes at the tenth step");
    for (int goesAt : {0, 10}) {
      Fresh();
      ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 600 f.bin && "
                    "printf x > \"$(printf '~zw%016x.old' $(stat -c %i f.bin))\" && chmod 200 ~zw*.old && echo ok"),
                "ok");
      const std::wstring copy = OldBytesCopyOf(path.c_str());
      ASSERT_FALSE(copy.empty());
      answers.onSleep = [&](int n) {
        if (n == goesAt) DeleteFileW(copy.c_str());
      };
      EXPECT_EQ(Write(L"f.bin", kNew), goesAt ? 0 : kOldBytesBeside);
      EXPECT_EQ(answers.Slept(20), 10);
      EXPECT_EQ(Run("cat f.bin"), goesAt ? kNew : kOld);
    }
  }
  {
    SCOPED_TRACE("a copy of the old bytes that comes between the look and the move");
    Fresh();
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 600 f.bin && echo ok"), "ok");
    const std::string plant = "printf x > \"$(printf '~zw%016x.old' $(stat -c %i f.bin))\" && chmod 200 ~zw*.old";
    answers.onOldWork = [&] { ASSERT_EQ(Run(plant + " && echo ok"), "ok"); };
    EXPECT_EQ(Write(L"f.bin", kNew), kOldBytesBeside);
    EXPECT_FALSE(answers.onOldWork) << "no copy was made";
    // (Refused by the move, not by the look, which would have waited for the copy to go.)
    EXPECT_EQ(answers.Slept(20), 0);
    EXPECT_EQ(Run("ls -A | grep -c '^~zw.*old$'; cat f.bin"), "1\n" + kOld);
  }
  // The machine's side of the writes, which gives a replacing file its group and mode: one that
  // never makes its pipes is waited for 20 s in 2 ms steps, then the file is written in place.
  const struct {
    const char* what;
    const wchar_t* line;
    bool noStart;
    int steps;
  } programs[] = {
      {"never gets ready", L"zw-unix-side never", false, 10000},
      {"cannot start", nullptr, true, 0},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(std::string("the machine's side of the writes ") + p.what);
    Fresh();
    EndWriteHelperForTests();
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 664 f.bin && echo ok"), "ok");
    const std::string number = Run("stat -c %i f.bin");
    answers.machineLine = p.line;
    answers.noStart = p.noStart;
    answers.skipRightsWait = p.steps > 0;
    EXPECT_EQ(Write(L"f.bin", kNew), 0);
    EXPECT_EQ(answers.starts, 1);
    if (p.steps >= 0) {
      EXPECT_EQ(answers.Slept(2), p.steps);
    }
    // In place: the same file, its mode as it was.
    EXPECT_EQ(Run("stat -c '%i %a' f.bin && cat f.bin && echo && ls -A | tr '\\n' ' '"),
              number + " 664\n" + kNew + "\nf.bin ");
    // Never asked again by this process: the next write goes in place at once.
    EXPECT_EQ(Write(L"f.bin", kOld), 0);
    EXPECT_EQ(answers.starts, 0);
    EXPECT_EQ(answers.Slept(2), 0);
    EndWriteHelperForTests();
  }
}

// Names that cannot take a file are refused with the reason and left as they were; a file
// another run removes between the look and the write is made anew.
TEST_F(WholeFileBounds, NamesThatCannotTakeAFileAreRefusedAndLeftAsTheyWere) {
  EXPECT_EQ(WriteWholeFile(nullptr, kNew.data(), kNew.size()), EINVAL);
  EXPECT_EQ(WriteWholeFile(L"", kNew.data(), kNew.size()), EINVAL);
  EXPECT_EQ(WriteWholeFile((folder_ + L"f.bin").c_str(), nullptr, 5), EINVAL);
  EXPECT_EQ(Run("ls -A | tr '\\n' ' '"), "");
  EXPECT_EQ(WriteWholeFile((folder_ + L"f.bin").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Run("ls -A | tr '\\n' ' '; wc -c < f.bin"), "f.bin 0");
  const std::string links = "ls -A | tr '\\n' ' '; readlink a.bin b.bin link.bin | tr '\\n' ' '";
  {
    SCOPED_TRACE("a loop of links");
    ASSERT_EQ(Run("rm -f * && ln -s b.bin a.bin && ln -s a.bin b.bin && echo ok"), "ok");
    EXPECT_EQ(Write(L"a.bin", kNew), EINVAL);
    EXPECT_EQ(Run(links), "a.bin b.bin b.bin a.bin ");
  }
  {
    SCOPED_TRACE("a link into a folder that does not exist");
    ASSERT_EQ(Run("rm -f * && ln -s nowhere/f.bin link.bin && echo ok"), "ok");
    EXPECT_EQ(Write(L"link.bin", kNew), ENOENT);
    EXPECT_EQ(Run(links), "link.bin nowhere/f.bin ");
  }
  {
    SCOPED_TRACE("a link to nothing, the made file's name not given by the system");
    ASSERT_EQ(Run("rm -f * && ln -s f.bin link.bin && echo ok"), "ok");
    answers.noFinalNames = true;
    EXPECT_EQ(Write(L"link.bin", kNew), EIO);
    EXPECT_EQ(answers.opensAlways, 1) << "the file was never made through the link";
    answers.noFinalNames = false;
    EXPECT_EQ(Run(links), "link.bin f.bin ");
    EXPECT_EQ(Write(L"link.bin", kNew), 0);
    EXPECT_EQ(Run(links + "; cat f.bin"), "f.bin link.bin f.bin " + kNew);
  }
  {
    SCOPED_TRACE("a file removed between the look and the write");
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 644 f.bin && echo ok"), "ok");
    answers.removeBeforeOpen = true;
    EXPECT_EQ(Write(L"f.bin", kNew), 0);
    EXPECT_FALSE(answers.removeBeforeOpen) << "the file was never removed";
    EXPECT_EQ(Folder(), "f.bin " + kNew);
  }
  {
    SCOPED_TRACE("a file that is a device by the time it is opened");
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > f.bin && chmod 644 f.bin && echo ok"), "ok");
    answers.deviceAtOpen = true;
    EXPECT_EQ(Write(L"f.bin", kNew), EIO);
    answers.deviceAtOpen = false;
    EXPECT_NE(answers.opened, INVALID_HANDLE_VALUE) << "the file was never opened";
    EXPECT_EQ(Folder(), "f.bin " + kOld);
  }
  {
    SCOPED_TRACE("a named pipe has no copy of old bytes, whatever is beside it");
    ASSERT_EQ(Run("rm -f * && mkfifo f.bin && printf x > \"$(printf '~zw%016x.old' $(stat -c %i f.bin))\" && echo ok"),
              "ok");
    // (Open at both ends meanwhile, so that no opening of it waits.)
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && (exec 3<>f.bin; while [ -e f.bin ]; do sleep 0.1; done) "
                                  "> /dev/null 2>&1 &"));
    EXPECT_EQ(OldBytesCopyOf((folder_ + L"f.bin").c_str()), L"");
    Run("rm -f f.bin");
  }
}

// A link to a file of a long name (its whole name about MAX_PATH characters, on either side)
// stays a link: the name the file is written under is asked of the system again when the first
// guess is too short.
TEST_F(WholeFileBounds, ALinkToAFileOfALongNameStaysALink) {
  ASSERT_EQ(Run("printf x > probe.bin && echo ok"), "ok");
  HANDLE h = CreateFileW((folder_ + L"probe.bin").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  wchar_t final[1024];
  const DWORD probe = GetFinalPathNameByHandleW(h, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  ASSERT_GT(probe, 9u);
  ASSERT_LT(probe, MAX_PATH - 40u);
  for (int length = MAX_PATH - 2; length <= MAX_PATH + 2; ++length) {
    SCOPED_TRACE(length);
    // probe.bin's leaf (9 characters) grown so that the whole name has length characters.
    const std::string leaf = std::string(size_t(length - int(probe) + 5), 'n') + ".bin";
    ASSERT_EQ(Run("rm -f * && printf '" + kOld + "' > " + leaf + " && ln -s " + leaf + " link.bin && echo ok"), "ok");
    h = CreateFileW((folder_ + std::wstring(leaf.begin(), leaf.end())).c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const DWORD n = GetFinalPathNameByHandleW(h, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    ASSERT_EQ(n, DWORD(length));
    EXPECT_EQ(Write(L"link.bin", kNew), 0);
    EXPECT_EQ(Run("readlink link.bin && cat " + leaf + " && echo && ls -A | wc -l"), leaf + "\n" + kNew + "\n2");
  }
}

// Another user's file is written in place: it keeps its owner, number, group and mode.
TEST_F(WholeFileBounds, AnotherUsersFileIsWrittenInPlaceAndKeepsItsOwner) {
  ASSERT_EQ(Run("printf '" + kOld + "' > f.bin && chown 12345 f.bin && chmod 644 f.bin && echo ok"), "ok");
  const std::string before = Run("stat -c '%i %u %g %a' f.bin");
  EXPECT_EQ(Write(L"f.bin", kNew), 0);
  EXPECT_EQ(Run("stat -c '%i %u %g %a' f.bin"), before);
  EXPECT_EQ(Folder(), "f.bin " + kNew);
}

}  // namespace
