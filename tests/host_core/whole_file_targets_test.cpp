// What a whole-file write does to the file a user named: an existing file is written over
// through its name (a symbolic link stays a link and its target takes the bytes, hard links
// stay one file, permission bits stay), a failed write leaves it whole, the new file is made
// where the bytes go whatever form the name takes, and a file another run holds for a
// moment is waited for.
#include <gtest/gtest.h>

#include <process.h>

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
  LimitWholeFileWritesForTests(4, 1);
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
      {"the new file is cut", 0, 1, false, ENOSPC, nullptr},
      {"the copy of the old bytes is cut", 1, 1, false, ENOSPC, nullptr},
      {"the new bytes over the old are cut: the old go back", 2, 1, false, ENOSPC, nullptr},
      {"the new bytes over the old fail outright", 2, 1, true, EIO, nullptr},
      // Both cut: the whole copy of the old bytes takes the target's name, a file of its own;
      // the other name keeps what the cut put back.
      {"the old bytes cannot go back either", 2, 2, false, ENOSPC, "apart"},
  };
  // A file made anew has the mode the umask leaves.
  const std::string fresh = unix_command::Output("cd '" + unix_ + "' && touch fresh && stat -c %a fresh && rm fresh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeLinkedTarget(old);
    LimitWholeFileWritesForTests(5, c.wholeFirst, c.cutFiles, c.failing);
    EXPECT_EQ(WriteWholeFile((folder_ + L"link.bin").c_str(), bytes.data(), bytes.size()), c.error);
    LimitWholeFileWritesForTests(-1);
    const bool linked = c.apart == nullptr;
    EXPECT_EQ(State(), "elsewhere/target.bin|" + (linked ? std::string("600 2") : fresh + " 1") + "|" + old +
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
  CloseHandle(held);
  std::string now;
  EXPECT_TRUE(ReadFileBytes(target.c_str(), now));
  EXPECT_EQ(now, bytes);
  EXPECT_EQ(unix_command::Output("ls -A '" + unix_ + "' | tr '\\n' ' '"), "elsewhere held.zsc ");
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
