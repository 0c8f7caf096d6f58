// Writes in a folder another user may write (a 777 folder, a group's 2775 project folder),
// with that user acting against them: a symbolic link of theirs put under a name at the very
// moment the write steps on it (told by inotify), or left on the way to the file. No step of a
// write follows such a link, nor changes a file the write did not make: a private file of the
// user (600, in a 700 folder) keeps its bytes and mode, whatever the other user does. The other
// user is the machine's `nobody`, acting through a program of the machine's run as them.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <cwchar>
#include <string>

#include "filewrite.h"
#include "../import_swap.h"
#include "../unix_command.h"

namespace {

// The other user: waits (inotify) for a name matching its cue to appear in the folder, then puts
// a symbolic link to link_to in place of its victim ("-": the name that cued it; "glob:PATTERN":
// the name there that matches), says so in attacker.done and ends.
const char kAttacker[] = R"(import ctypes, fnmatch, os, select, struct, sys, time
folder, cue, victim, link_to = sys.argv[1:5]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), 0x100 | 0x80) < 0:
    sys.exit(1)
open(os.path.join(folder, "attacker.ready"), "w").close()
end = time.time() + 120
while time.time() < end:
    if not select.select([fd], [], [], 1)[0]:
        continue
    data, at = os.read(fd, 65536), 0
    while at < len(data):
        n = struct.unpack_from("iIII", data, at)[3]
        name = data[at + 16:at + 16 + n].rstrip(b"\0").decode()
        at += 16 + n
        if not fnmatch.fnmatchcase(name, cue):
            continue
        target = name if victim == "-" else victim
        if target.startswith("glob:"):
            target = [f for f in os.listdir(folder) if fnmatch.fnmatchcase(f, target[5:])][0]
        planted = os.path.join(folder, ".planted")
        os.symlink(link_to, planted)
        os.rename(planted, os.path.join(folder, target))
        with open(os.path.join(folder, "attacker.done"), "w") as f:
            f.write(target)
        sys.exit(0)
sys.exit(2)
)";

// The step of a write at which it waits for the other user to act (the host library's own
// calls, swapped): as its work file is made, or just before the work file takes the name.
enum class Moment { kNone, kWorkFileMade, kBeforeTheName };
struct Hold {
  Moment at = Moment::kNone;
  std::wstring folder;  // the shared folder, with its separator
  bool cued = false, acted = false;

  bool Within(const wchar_t* name) const {
    // (By the time of its steps a write names the folder as the system resolved it: \\?\Z:\...)
    return at != Moment::kNone && name && wcsstr(name, folder.c_str() + 2);
  }
  // Once: the cue (for a moment the other user cannot see by itself), then its act waited for.
  void Wait(bool cue) {
    if (cued) return;
    cued = true;
    if (cue) {
      HANDLE h = CreateFileW((folder + L"victim.at-move").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    const std::wstring done = folder + L"attacker.done";
    for (int waited = 0; waited < 20000 && !acted; waited += 10) {
      acted = GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (!acted) Sleep(10);
    }
  }
};
Hold hold;

HANDLE WINAPI CreateThenHold(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE model) {
  HANDLE h = CreateFileW(name, access, share, security, disposition, flags, model);
  const size_t n = name ? wcslen(name) : 0;
  if (h != INVALID_HANDLE_VALUE && hold.at == Moment::kWorkFileMade && hold.Within(name) &&
      disposition == CREATE_NEW && n > 4 && _wcsicmp(name + n - 4, L".tmp") == 0)
    hold.Wait(false);
  return h;
}

BOOL WINAPI SetInformationThenHold(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  if (hold.at == Moment::kBeforeTheName && kind == FileRenameInfo) hold.Wait(true);
  return SetFileInformationByHandle(h, kind, info, size);
}

// (A new file takes its name as a second name of its work file, through the system's own call.)
NTSTATUS NTAPI LinkThenHold(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS kind) {
  constexpr int kLink = 11;
  if (hold.at == Moment::kBeforeTheName && kind == static_cast<FILE_INFORMATION_CLASS>(kLink)) hold.Wait(true);
  return NtSetInformationFile(h, io, info, size, kind);
}

constexpr char kNobody[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Z:\tmp\zhost_shared_<tag>: shared/ (others may write it), private/secret (the user's, 600 in
// a 700 folder) and own/ (the user's, 755).
class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = L"Z:\\tmp\\zhost_shared_" + RunTag() + L"\\";
    unix_ = unix_command::UnixName(folder_);
    ASSERT_EQ(Run("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "shared' '" + unix_ + "private' '" + unix_ +
                  "own' && cd '" + unix_ + "' && chmod 755 . own && chmod 700 private && chmod 777 shared && "
                  "printf 'secret bytes' > private/secret && chmod 600 private/secret && echo ok"),
              "ok");
    hold = Hold();
    hold.folder = folder_ + L"shared\\";
    const void* writer = reinterpret_cast<const void*>(&WriteWholeFile);
    swaps_.push_back(std::make_unique<ImportSwap>(writer, "kernel32.dll", "CreateFileW",
                                                  reinterpret_cast<void*>(&CreateThenHold)));
    swaps_.push_back(std::make_unique<ImportSwap>(writer, "kernel32.dll", "SetFileInformationByHandle",
                                                  reinterpret_cast<void*>(&SetInformationThenHold)));
    swaps_.push_back(std::make_unique<ImportSwap>(writer, "ntdll.dll", "NtSetInformationFile",
                                                  reinterpret_cast<void*>(&LinkThenHold)));
    for (const auto& swap : swaps_) ASSERT_TRUE(swap->ok());
  }
  void TearDown() override {
    hold = Hold();
    swaps_.clear();
    Run("rm -rf '" + unix_ + "'");
  }
  static std::string Run(const std::string& command) { return unix_command::Output(command); }
  std::string InShared(const std::string& command) { return Run("cd '" + unix_ + "shared' && " + command); }
  // The private file as it must stay.
  std::string Secret() { return Run("cd '" + unix_ + "private' && stat -c '%a %h' secret && cat secret"); }
  // The other user, watching the shared folder, started and ready.
  void StartAttacker(const std::string& cue, const std::string& victim) {
    ASSERT_EQ(Run("cd '" + unix_ + "' && cat > attacker.py << 'EOF'\n" + std::string(kAttacker) + "EOF\n" +
                  "chmod 644 attacker.py && (" + kNobody + "/usr/bin/python3 attacker.py '" + unix_ + "shared' '" + cue +
                  "' '" + victim + "' '" + unix_ + "private/secret' > /dev/null 2>&1 &) && "
                  "for i in $(seq 1000); do [ -e shared/attacker.ready ] && break; sleep 0.02; done; "
                  "[ -e shared/attacker.ready ] && echo ok"),
              "ok");
  }
  int Write(const wchar_t* name, const std::string& bytes) {
    return WriteWholeFile((folder_ + name).c_str(), bytes.data(), bytes.size());
  }

  std::wstring folder_;
  std::string unix_;
  std::vector<std::unique_ptr<ImportSwap>> swaps_;
};

const std::string kSecret = "600 1\nsecret bytes";

// The other user puts a link to the private file in place of the write's work file, or of the
// file itself, at each step where the write acts on a name: the private file is never given a
// mode, a group or bytes; a name that holds another file by the step is refused, and a link the
// other user left is never written through later either.
TEST_F(SharedFolder, ALinkPutInPlaceOfANameDuringTheWriteIsNeverFollowed) {
  const struct {
    const char* what;
    const char* folderMode;
    const char* make;  // the output, in shared/
    Moment at;
    const char* cue;
    const char* victim;
    int error;
  } cases[] = {
      {"the work file, as it is made", "777", "printf old > out.bin && chmod 644 out.bin", Moment::kWorkFileMade,
       "~zw*.tmp", "-", 0},
      {"the work file, before it takes the name", "777", "printf old > out.bin && chmod 644 out.bin",
       Moment::kBeforeTheName, "victim.at-move", "glob:~zw*.tmp", kNotThisRunsFile},
      {"a new file's work file, before it takes the name", "2775", ":", Moment::kBeforeTheName, "victim.at-move",
       "glob:~zw*.tmp", kNotThisRunsFile},
      {"the file itself, as the work file is made", "2775", "printf old > out.bin && chmod 644 out.bin",
       Moment::kWorkFileMade, "~zw*.tmp", "out.bin", kNotThisRunsFile},
      {"the file itself, one written in place (600)", "777", "printf old > out.bin && chmod 600 out.bin",
       Moment::kWorkFileMade, "~zw*.tmp", "out.bin", kNotThisRunsFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(InShared(std::string("rm -rf ./* ./.[!.]* ~zw* && chgrp nogroup . && chmod ") + c.folderMode + " . && " +
                       c.make + " && printf 'secret bytes' > ../private/secret && chmod 600 ../private/secret && "
                       "echo ok"),
              "ok");
    StartAttacker(c.cue, c.victim);
    hold.at = c.at;
    hold.cued = hold.acted = false;
    const std::string bytes = "the new bytes";
    EXPECT_EQ(Write(L"shared\\out.bin", bytes), c.error);
    hold.at = Moment::kNone;
    ASSERT_TRUE(hold.acted) << "the other user never acted";
    EXPECT_EQ(Secret(), kSecret);
    if (c.error == 0) {
      // Written in place of its work file, which the other user took.
      EXPECT_EQ(InShared("[ -L out.bin ] || cat out.bin"), bytes);
    } else {
      // What the other user left under the name stays theirs, and is never written through.
      EXPECT_EQ(InShared("stat -c %U out.bin"), "nobody");
      EXPECT_EQ(Write(L"shared\\out.bin", bytes), kUntrustedLink);
      EXPECT_EQ(Secret(), kSecret);
    }
    // (A name the other user took from a work file is theirs.)
    EXPECT_EQ(InShared("find . -name '~z*' -user root | wc -l"), "0") << "a work file was left";
  }
}

// A symbolic link is followed only where no other user could have pointed it elsewhere: one
// another user made in a folder others may write (the rule Linux keeps for sticky folders) is
// not, whether it names the file, a file not made yet or a folder on the way.
TEST_F(SharedFolder, ALinkAnotherUserMadeInAFolderOthersMayWriteIsNotFollowed) {
  const struct {
    const char* what;
    const char* make;  // in the fixture's folder
    const wchar_t* written;
    int error;
    const char* landed;  // where the bytes must be, or the file that must not be
  } cases[] = {
      {"another user's link to the file", "ln -s ../private/secret shared/out.bin", L"shared\\out.bin",
       kUntrustedLink, nullptr},
      {"another user's link to a file not made yet", "ln -s ../private/made.bin shared/out.bin", L"shared\\out.bin",
       kUntrustedLink, "private/made.bin"},
      {"another user's link to a folder on the way", "ln -s ../private shared/dir", L"shared\\dir\\secret",
       kUntrustedLink, nullptr},
      {"another user's link in a sticky folder", "chmod 1777 shared && ln -s ../private/secret shared/out.bin",
       L"shared\\out.bin", kUntrustedLink, nullptr},
      {"another user's link in a group's folder",
       "chgrp nogroup shared && chmod 2775 shared && ln -s ../private/secret shared/out.bin", L"shared\\out.bin",
       kUntrustedLink, nullptr},
      {"the user's own link", "ROOT ln -s ../own/target.bin shared/out.bin", L"shared\\out.bin", 0, "own/target.bin"},
      {"the link of the folder's owner, in their folder others may write",
       "chown nobody shared && ln -s ../own/target.bin shared/out.bin", L"shared\\out.bin", 0, "own/target.bin"},
      {"another user's link in a folder only they may write",
       "chown nobody shared && chmod 755 shared && ln -s ../own/target.bin shared/out.bin", L"shared\\out.bin", 0,
       "own/target.bin"},
  };
  const std::string bytes = "the new bytes";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string make = c.make;
    const bool asUser = make.rfind("ROOT ", 0) == 0;
    if (asUser) make = make.substr(5);
    // (Mode and owner of the folder first, as the user; the link as whoever makes it.)
    const size_t link = make.rfind("ln -s");
    const std::string setUp = make.substr(0, link), linking = make.substr(link);
    ASSERT_EQ(Run("cd '" + unix_ + "' && rm -rf shared own/* && mkdir shared && chmod 777 shared && printf old > "
                  "own/target.bin && " + setUp + (asUser ? "" : kNobody) + linking + " && echo ok"),
              "ok");
    EXPECT_EQ(Write(c.written, bytes), c.error);
    EXPECT_EQ(Secret(), kSecret);
    if (c.landed) {
      EXPECT_EQ(Run("cd '" + unix_ + "' && cat " + c.landed + " 2>/dev/null || echo none"),
                c.error == 0 ? bytes : "none");
    }
    EXPECT_EQ(Run("cd '" + unix_ + "' && ls -A shared | tr '\\n' ' '"), c.written[7] == L'd' ? "dir " : "out.bin ");
  }
  EXPECT_NE(std::string(WholeFileWriteReason(kUntrustedLink)).find("another user"), std::string::npos);
  EXPECT_NE(std::string(WholeFileWriteReason(kNotThisRunsFile)).find("something else under its name"),
            std::string::npos);
}

}  // namespace

namespace {

// A copy of a file's old bytes counts only as a write in place makes it: a plain file of the
// user's, of one name, closed to reading (200). Anything else under its name (another user's
// file or link, planted where the user cannot remove it, or a file of the user's of another
// kind) is not the write's: it neither keeps the file from being written nor is offered back.
TEST_F(SharedFolder, OnlyACopyAsAWriteMakesItCountsForAFilesOldBytes) {
  const struct {
    const char* what;
    const char* mode;  // the file's
    const char* plant;  // COPY: the copy's name
    bool counts;
  } cases[] = {
      {"another user's file", "600", "NOBODY printf planted > COPY && chmod 200 COPY", false},
      {"another user's link to the user's private file", "600", "NOBODY ln -s ../private/secret COPY", false},
      {"another user's link to nothing", "600", "NOBODY ln -s nowhere COPY", false},
      {"another user's file, beside one replaced", "644", "NOBODY printf planted > COPY && chmod 200 COPY",
       false},
      {"the user's file open to reading", "600", "printf planted > COPY && chmod 644 COPY", false},
      {"the user's file of two names", "600", "printf planted > COPY && chmod 200 COPY && ln COPY ../own/x",
       false},
      {"a copy as a write makes it", "600", "printf oldbytes > COPY && chmod 200 COPY", true},
  };
  const std::wstring path = folder_ + L"shared\\out.bin";
  const std::string bytes = "the new bytes";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string plant = c.plant;
    const bool asOther = plant.rfind("NOBODY ", 0) == 0;
    if (asOther) plant = "sh -c '" + plant.substr(7) + "'";
    for (size_t at; (at = plant.find("COPY")) != std::string::npos;) plant.replace(at, 4, "\"$copy\"");
    ASSERT_EQ(InShared(std::string("rm -f ../own/x && find . -mindepth 1 -delete && chmod 1777 . && printf old > "
                                   "out.bin && chmod ") + c.mode + " out.bin && export copy=$(printf '~zw%016x.old' "
                                   "$(stat -c %i out.bin)) && " + (asOther ? kNobody : "") + plant + " && echo ok"),
              "ok");
    const std::string copyLeaf = InShared("ls -A | grep '^~zw'");
    std::wstring notOurs;
    const std::wstring copy = OldBytesCopyOf(path.c_str(), &notOurs);
    const std::wstring named = c.counts ? copy : notOurs;
    // (A link to nothing is not looked at: nothing is there to be taken for the old bytes.)
    const bool toNothing = std::string(c.plant).find("nowhere") != std::string::npos;
    EXPECT_EQ(named.size() > copyLeaf.size() ? named.substr(named.size() - copyLeaf.size()) : named,
              toNothing ? L"" : std::wstring(copyLeaf.begin(), copyLeaf.end()));
    EXPECT_EQ(copy.empty(), !c.counts);
    EXPECT_EQ(notOurs.empty(), c.counts || toNothing);
    EXPECT_EQ(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()), c.counts ? kOldBytesBeside : 0);
    EXPECT_EQ(InShared("cat out.bin"), c.counts ? "old" : bytes);
    // What was under the copy's name is left as it was.
    EXPECT_EQ(InShared("ls -A | tr '\\n' ' '"), "out.bin " + copyLeaf + " ");
    EXPECT_EQ(Secret(), kSecret);
  }
}

}  // namespace
