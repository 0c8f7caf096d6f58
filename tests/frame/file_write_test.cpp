// The module's whole-file writes (vector files, line-set and preset files, the settings file)
// as the user sees the file named: an existing file is written over through its name (a
// symbolic link stays a link, hard links stay one file, permission bits stay); a write that
// fails leaves it whole and says why; the work file is made where the bytes go.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filewrite.h"
#include "frame/file_write.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "unix_side.h"
#include "whole_file.h"
#include "../module_file_writers.h"
#include "../unix_command.h"

namespace {

// A folder on drive Z: (the machine's root), so that the machine's commands reach it too.
class ModuleFileWrites : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = L"Z:\\tmp\\zevrin3_writes_" + RunTag() + L"\\";
    unix_ = unix_command::UnixName(folder_);
    ASSERT_TRUE(unix_command::Run("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "elsewhere'"));
  }
  void TearDown() override {
    LimitFileWritesForTests(-1);
    for (const wchar_t* name : {L"link.ini", L"hard.ini", L"elsewhere\\target.ini", L"plain.ini"})
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, (folder_ + name).c_str());
    EXPECT_TRUE(unix_command::Run("rm -rf '" + unix_ + "'"));
  }
  // A private file elsewhere/target.ini, a symbolic link to it and a second name (hard link).
  void MakeLinkedTarget(const std::string& bytes) {
    for (const wchar_t* name : {L"link.ini", L"hard.ini", L"elsewhere\\target.ini"})
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, (folder_ + name).c_str());
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && rm -f link.ini hard.ini elsewhere/* && printf '" + bytes +
                    "' > elsewhere/target.ini && chmod 600 elsewhere/target.ini && "
                    "ln -s elsewhere/target.ini link.ini && ln elsewhere/target.ini hard.ini"));
  }
  // Where the link points, the target's mode and number of names, whether the second name
  // holds what the target does, and every file of both folders.
  std::string State() {
    return unix_command::Output("cd '" + unix_ + "' && printf '%s|' \"$(readlink link.ini)\" "
                  "\"$(stat -c '%a %h' elsewhere/target.ini)\" \"$(cmp -s hard.ini elsewhere/target.ini && echo same)\" "
                  "\"$(ls -A elsewhere | tr '\\n' ' ')\" \"$(ls -A | tr '\\n' ' ')\"");
  }
  std::string Target() { return Get(folder_ + L"elsewhere\\target.ini"); }
  static std::string Get(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
  }

  std::wstring folder_;
  std::string unix_;
};

const char* const kOld = "[Kept]\\r\\nname=the file as it was\\r\\n";  // printf's escapes
const char* const kOldBytes = "[Kept]\r\nname=the file as it was\r\n";

// Each way the module writes a whole file, given the name it writes.
using Writer = NamedFileWriter;

std::vector<Writer> Writers(MemIniHandler& presets, IniHandler& settings) {
  std::vector<Writer> writers = {
      {"vector file", [](const std::wstring& p) {
         const std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%EOF\r\n";
         return WriteFileWhole(p.c_str(), bytes.data(), bytes.size()) == 0;
       }},
  };
  for (NamedFileWriter& w : IniFileWriters(presets, settings)) writers.push_back(std::move(w));
  return writers;
}

TEST_F(ModuleFileWrites, EveryWriterWritesAnExistingFileOverThroughEachOfItsNames) {
  MemIniHandler presets;
  presets.WriteString(L"Soft", L"color", L"1 0 0");
  IniHandler settings;
  for (const Writer& w : Writers(presets, settings)) {
    for (const wchar_t* name : {L"link.ini", L"hard.ini"}) {
      SCOPED_TRACE(testing::Message() << w.what << " as " << std::string(name, name + wcslen(name)));
      MakeLinkedTarget(kOld);
      EXPECT_TRUE(w.write(folder_ + name));
      EXPECT_EQ(State(), "elsewhere/target.ini|600 2|same|target.ini |elsewhere hard.ini link.ini |");
      const std::string now = Target();
      EXPECT_NE(now, kOldBytes);
      EXPECT_GT(now.size(), 20u);
    }
  }
}

TEST_F(ModuleFileWrites, EveryWriterMakesTheFileALinkPointsToThroughTheLink) {
  MemIniHandler presets;
  presets.WriteString(L"Soft", L"color", L"1 0 0");
  IniHandler settings;
  const std::string look = "cd '" + unix_ + "' && printf '%s|' \"$(readlink link.ini)\" "
                           "\"$(ls -A elsewhere | tr '\\n' ' ')\" \"$(ls -A | tr '\\n' ' ')\"";
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && ln -s elsewhere/new.ini link.ini"));
  // A write that fails makes nothing, and the link stays.
  const std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%EOF\r\n";
  LimitFileWritesForTests(4);
  EXPECT_EQ(WriteFileWhole((folder_ + L"link.ini").c_str(), bytes.data(), bytes.size()), ENOSPC);
  LimitFileWritesForTests(-1);
  EXPECT_EQ(unix_command::Output(look), "elsewhere/new.ini||elsewhere link.ini |");
  for (const Writer& w : Writers(presets, settings)) {
    SCOPED_TRACE(w.what);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, (folder_ + L"link.ini").c_str());
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && rm -f link.ini elsewhere/* && ln -s elsewhere/new.ini link.ini"));
    EXPECT_TRUE(w.write(folder_ + L"link.ini"));
    EXPECT_EQ(unix_command::Output(look), "elsewhere/new.ini|new.ini |elsewhere link.ini |");
    EXPECT_GT(Get(folder_ + L"elsewhere\\new.ini").size(), 20u);
  }
}

TEST_F(ModuleFileWrites, AWriteThatFailsOverTheFileLeavesItWholeWithItsNamesAndMode) {
  MemIniHandler presets;
  presets.WriteString(L"Soft", L"color", L"1 0 0");
  IniHandler settings;
  // A write puts down a copy of the old bytes, then the new bytes into the file (after the
  // profile functions' copy, for the settings).
  const struct {
    const char* what;
    int wholeFirst;
  } cuts[] = {{"the copy of the old bytes is cut", 0}, {"the new bytes into the file are cut", 1}};
  for (const Writer& w : Writers(presets, settings)) {
    for (const auto& c : cuts) {
      SCOPED_TRACE(std::string(w.what) + ": " + c.what);
      MakeLinkedTarget(kOld);
      LimitFileWritesForTests(12, w.filesBefore + c.wholeFirst, 1);
      EXPECT_FALSE(w.write(folder_ + L"link.ini"));
      LimitFileWritesForTests(-1);
      EXPECT_EQ(State(), "elsewhere/target.ini|600 2|same|target.ini |elsewhere hard.ini link.ini |");
      EXPECT_EQ(Target(), kOldBytes);
    }
  }
}

TEST_F(ModuleFileWrites, SettingsCutShortOrRefusedAreNotReportedWritten) {
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && printf '" + std::string(kOld) + "' > plain.ini"));
  IniHandler settings;
  settings.SetPath((folder_ + L"plain.ini").c_str());
  // A disk that takes the first 40 bytes of each file and calls it whole: the setting's line
  // is past them.
  LimitFileWritesForTests(40);
  EXPECT_EQ(settings.WriteString(L"Kept", L"added", L"a value past the first forty bytes"), 0);
  LimitFileWritesForTests(-1);
  EXPECT_EQ(Get(folder_ + L"plain.ini"), kOldBytes);
  // A read-only file: copied and changed beside it, it still cannot be replaced.
  ASSERT_TRUE(unix_command::Run("chmod 444 '" + unix_ + "plain.ini'"));
  EXPECT_EQ(settings.WriteString(L"Kept", L"added", L"1"), 0);
  EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && stat -c %a plain.ini; ls -A | tr '\\n' ' '"), "444\nelsewhere plain.ini ");
  EXPECT_EQ(Get(folder_ + L"plain.ini"), kOldBytes);
}

TEST_F(ModuleFileWrites, APresetFileThatCannotBeSavedSaysWhy) {
  MemIniHandler presets;
  presets.WriteString(L"Soft", L"color", L"1 0 0");
  const std::wstring path = folder_ + L"presets.ini";
  struct Case {
    const char* what;
    long long limit;
    bool failing;
    const wchar_t* error;
  } cases[] = {
      {"a full disk", 8, false, L"the file could not be written whole"},
      {"a failing disk", 8, true, L"the file could not be written whole"},
      {"a missing folder", -1, false, L"the file cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LimitFileWritesForTests(c.limit, 0, -1, c.failing);
    EXPECT_FALSE(presets.Save(c.limit < 0 ? (folder_ + L"none\\presets.ini").c_str() : path.c_str()));
    LimitFileWritesForTests(-1);
    EXPECT_EQ(presets.LastError(), c.error);
  }
  // Held open by another program (another run reading it) for a moment: waited for.
  ASSERT_TRUE(presets.Save(path.c_str()));
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  std::thread letGo([reader] {
    Sleep(300);
    CloseHandle(reader);
  });
  presets.WriteString(L"Soft", L"size", L"2");
  EXPECT_TRUE(presets.Save(path.c_str())) << std::string(presets.LastError().begin(), presets.LastError().end());
  letGo.join();
  EXPECT_NE(Get(path).find("size = 2"), std::string::npos);
  // Held all the while the save waits.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(presets.Save(path.c_str()));
  CloseHandle(held);
  EXPECT_EQ(presets.LastError(), L"the file is in use by another program");
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere presets.ini ");
}

TEST_F(ModuleFileWrites, TheWorkFileIsMadeWhereTheBytesGo) {
  MakeLinkedTarget(kOld);
  // Drive Q: on another file system (a memory one): the current folder is on drive Z:.
  const std::string drive = "/dev/shm/zevrin3_drive_" + RunTagA();
  const std::string dosdevices = "\"${WINEPREFIX:-$HOME/.wine}/dosdevices\"";
  ASSERT_TRUE(unix_command::Run("rm -rf " + drive + " && mkdir -p " + drive + " && ln -sfn " + drive + " " + dosdevices + "/r:"));
  const struct {
    std::wstring name;
    std::wstring folder;  // where the work file is made
  } cases[] = {
      {folder_ + L"elsewhere\\new.ini", folder_ + L"elsewhere\\"},
      {folder_ + L"elsewhere\\target.ini", folder_ + L"elsewhere\\"},
      {folder_ + L"link.ini", folder_ + L"elsewhere\\"},
      {L"R:new.ini", L"R:\\"},
      {L"R:/sub/../new.ini", L"R:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    int error = -1;
    std::wstring made = NewFileBeside(c.name.c_str(), error);
    EXPECT_EQ(error, 0);
    EXPECT_NE(GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(made.c_str());
    if (made.rfind(L"\\\\?\\", 0) == 0) made.erase(0, 4);
    const size_t cut = made.find_last_of(L'\\');
    EXPECT_EQ(_wcsicmp(made.substr(0, cut + 1).c_str(), c.folder.c_str()), 0)
        << std::string(made.begin(), made.end());
    EXPECT_EQ(made.substr(cut + 1, 3), L"~zv");
  }
  // And a drive-relative file is written there whole.
  const std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
  EXPECT_EQ(WriteFileWhole(L"R:lines.eps", bytes.data(), bytes.size()), 0);
  const std::string there = unix_command::Output("ls -A " + drive + " | tr '\\n' ' '");
  EXPECT_TRUE(unix_command::Run("rm -f " + dosdevices + "/r: && rm -rf " + drive));
  EXPECT_EQ(there, "lines.eps ");
}

TEST(TextFileBytes, ALineOfAnyLengthIsKeptWhole) {
  // Around the formatter's own buffer of 256 characters.
  for (size_t length : {255u, 256u, 257u, 1000u}) {
    std::string line(length - 1, 'x');
    line += 'E';
    TextFileBytes f;
    f.Printf("%s", line.c_str());
    EXPECT_EQ(f.Bytes(), line) << length;
    TextFileBytes g;
    g.Printf("%.*s\n", int(length - 1), line.c_str());
    EXPECT_EQ(g.Bytes(), line.substr(0, length - 1) + "\r\n") << length;
  }
}

}  // namespace

namespace {

// The record that moves a work file into its name counts the name's bytes (Wine reads the
// name to its closing zero and would pass a count of characters; Windows would cut the name).
TEST(WholeFileRenameRecord, CountsTheNamesBytesWithoutTheClosingZero) {
  for (bool replace : {true, false}) {
    const std::wstring name = L"Z:\\tmp\\\u3042\u3044\\out.png";
    const std::vector<unsigned char> record = whole_file::RenameRecord(name, replace);
    const auto* info = reinterpret_cast<const FILE_RENAME_INFO*>(record.data());
    EXPECT_EQ(info->ReplaceIfExists, replace ? TRUE : FALSE);
    EXPECT_EQ(info->RootDirectory, nullptr);
    EXPECT_EQ(info->FileNameLength, name.size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(info->FileName, name.size()), name);
    EXPECT_EQ(info->FileName[name.size()], L'\0');
    EXPECT_GE(record.size(), sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  }
}

// Whether anyone but the owner may write a file, as the system tells it.
bool OthersMayWrite(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  std::vector<unsigned char> descriptor(4096);
  DWORD needed = 0;
  PSID owner = nullptr;
  PACL access = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  const bool known = GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.data(),
                                             DWORD(descriptor.size()), &needed) &&
                     GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) &&
                     GetSecurityDescriptorDacl(descriptor.data(), &present, &access, &defaulted) && present && access;
  CloseHandle(h);
  if (!known) return true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
  bool others = false;
  for (DWORD i = 0; i < access->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(access, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        !EqualSid(&ace->SidStart, owner) && !EqualSid(&ace->SidStart, system) &&
        (ace->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL)))
      others = true;
  }
  FreeSid(system);
  return others;
}

// The copy a step that writes by name works on (the settings file's) is open to no one the
// file is not open to, should a kill leave it; and the file keeps its mode.
TEST_F(ModuleFileWrites, TheWorkCopyOfAFileIsClosedToWhomTheFileIs) {
  // (Others never write a new file under the umask of 022; what the system is asked for shows in
  // the rights it keeps.)
  for (const char* mode : {"600", "644", "666", "604"}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && printf '[a]\\r\\nb=1\\r\\n' > plain.ini && chmod " +
                                  std::string(mode) + " plain.ini"));
    int error = 0;
    const std::wstring copy = NewFileBeside((folder_ + L"plain.ini").c_str(), error);
    ASSERT_FALSE(copy.empty()) << error;
    const std::wstring leaf = copy.substr(copy.find_last_of(L"\\") + 1);
    const std::string others = unix_command::Output("stat -c %a '" + unix_ + std::string(leaf.begin(), leaf.end()) + "' | cut -c3");
    EXPECT_EQ(others, mode[2] == '0' ? "0" : "4");
    EXPECT_EQ(OthersMayWrite(copy), false);
    // Still so once the settings step has copied the file's bytes into it.
    ASSERT_TRUE(CopyFileW((folder_ + L"plain.ini").c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(unix_command::Output("stat -c %a '" + unix_ + std::string(leaf.begin(), leaf.end()) + "' | cut -c3"), others);
    EXPECT_EQ(ReplaceWithFile(copy.c_str(), (folder_ + L"plain.ini").c_str()), 0);
    EXPECT_EQ(unix_command::Output("cd '" + unix_ + "' && stat -c %a plain.ini; ls -A | tr '\\n' ' '"),
              std::string(mode) + "\nelsewhere plain.ini ");
  }
}

// A work file by name is made only beside a name (none is made in the current folder for an
// empty one), and says no error once made; a file of bytes is not put on a device (it has no
// file to take them), and goes all the same.
TEST_F(ModuleFileWrites, AWorkFileByNameNeedsANameAndADeviceTakesNoFile) {
  auto workFilesHere = [] {
    int n = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(L"~zv*", &found);
    if (find == INVALID_HANDLE_VALUE) return n;
    do ++n;
    while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
  };
  const int before = workFilesHere();
  for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
    SCOPED_TRACE(name ? "an empty name" : "no name");
    int error = 0;
    EXPECT_EQ(NewFileBeside(name, error), L"");
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(workFilesHere(), before);
  }
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "' && printf '[a]\\r\\nb=1\\r\\n' > plain.ini"));
  int error = EINVAL;
  const std::wstring copy = NewFileBeside((folder_ + L"plain.ini").c_str(), error);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(CopyFileW((folder_ + L"plain.ini").c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(ReplaceWithFile(copy.c_str(), L"Z:\\dev\\null"), EIO);
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere plain.ini ");
}

// The module's copy of the write code and the host's, in one process, share one program of the
// machine's: the second finds the first's under this process's number in the environment.
TEST_F(ModuleFileWrites, TheModuleAndTheHostShareOneWriteProgram) {
  unix_side::EndForTests();
  EndWriteHelperForTests();
  ASSERT_TRUE(unix_command::Run("cd '" + unix_ + "elsewhere' && printf old > a.bin && printf old > b.bin"));
  const std::string bytes = "new bytes";
  ASSERT_EQ(WriteWholeFile((folder_ + L"elsewhere\\a.bin").c_str(), bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(WriteHelperStartedForTests());
  ASSERT_EQ(WriteFileWhole((folder_ + L"elsewhere\\b.bin").c_str(), bytes.data(), bytes.size()), 0);
  EXPECT_FALSE(unix_side::StartedForTests()) << "the module's copy started a program of its own";
  EXPECT_EQ(Get(folder_ + L"elsewhere\\b.bin"), bytes);
}

}  // namespace

namespace {

// A program that makes a work file by name and ends by itself without using it leaves none.
TEST(WholeFileChild, DISABLED_MakesAWorkFileAndEnds) {
  int error = 0;
  const wchar_t* path = _wgetenv(L"ZEVRIN_TEST_WORK_BESIDE");
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(NewFileBeside(path, error).empty());
}

TEST_F(ModuleFileWrites, AWorkFileMadeByNameGoesWithAProgramThatEndsWithoutUsingIt) {
  const std::wstring path = folder_ + L"plain.ini";
  SetEnvironmentVariableW(L"ZEVRIN_TEST_WORK_BESIDE", path.c_str());
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) +
                      L"\" --gtest_filter=WholeFileChild.DISABLED_MakesAWorkFileAndEnds --gtest_also_run_disabled_tests";
  // (Its output thrown away.)
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{sizeof si};
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(nul);
  ASSERT_TRUE(started);
  SetEnvironmentVariableW(L"ZEVRIN_TEST_WORK_BESIDE", nullptr);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere ");
}

}  // namespace
