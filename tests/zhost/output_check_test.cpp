// The files a run writes are checked before any work: an output that would replace an input
// or another output, or that has no folder to go into, ends the run with one message and
// nothing written.
#include "output_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "read_file.h"
#include "read_problem.h"
#include "render_output.h"
#include "test_scene.h"
#include "text.h"
#include "wine_cut.h"
#include "zhost_process.h"

namespace {

// Names of numbered files meet only where the names do: the frame's PNGs number negative
// frames with four digits after the sign, files of render effects as printf's %04d does.
TEST(RunFiles, NumberedOutputsMeetWhereTheirNamesDo) {
  const std::wstring dir = ScratchFolder() + L"names\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"sub").c_str(), nullptr);
  const std::wstring scene = WriteScratchFile(L"names\\S0002.json", "{}");
  WriteScratchFile(L"names\\plain.txt", "a file");
  const std::wstring linked = dir + L"linked.json";
  DeleteFileW(linked.c_str());
  ASSERT_TRUE(CreateHardLinkW(linked.c_str(), scene.c_str(), nullptr));
  using N = FrameNumbering;
  struct Out {
    const wchar_t* name;
    N numbering;
  };
  struct Case {
    std::vector<Out> outputs;
    int first, last;
    std::string message;  // empty: the outputs may be written
  } cases[] = {
      {{{L"a.png", N::kHost}, {L"a.png", N::kEffect}},
       0,
       1,
       "a0000.png: the frame's PNG and the EPS would be the same file"},
      {{{L"a.png", N::kHost}, {L"a.png", N::kEffect}}, -3, -2, ""},  // a-0003.png, a-003.png
      {{{L"a.png", N::kHost}, {L"a.png", N::kEffect}},
       -1235,
       -1234,
       "a-1235.png: the frame's PNG and the EPS would be the same file"},
      // One's frame 10000 is the other's frame 0.
      {{{L"a.png", N::kHost}, {L"a1.png", N::kEffect}},
       0,
       10000,
       "a10000.png: the frame's PNG and the EPS would be the same file"},
      {{{L"a.png", N::kHost}, {L"a1.png", N::kEffect}}, 0, 9999, ""},
      {{{L"out.png", N::kHost}, {L"out_Lines.png", N::kHost}}, 0, 20000, ""},
      {{{L"x.png", N::kHost}, {L"x0003.png", N::kNone}},
       1,
       5,
       "x0003.png: the frame's PNG and the EPS would be the same file"},
      {{{L"x.png", N::kHost}, {L"x0003.png", N::kNone}}, 4, 5, ""},
      // Listed the other way round.
      {{{L"x0003.png", N::kNone}, {L"x.png", N::kHost}},
       1,
       5,
       "x0003.png: the frame's PNG and the EPS would be the same file"},
      {{{L"x0003.png", N::kNone}, {L"x.png", N::kHost}}, 4, 5, ""},
      // Windows compares names without regard to case.
      {{{L"CASE.png", N::kNone}, {L"sub\\..\\case.PNG", N::kNone}},
       0,
       0,
       "CASE.png: the frame's PNG and the EPS (\"" + Utf8(dir) +
           "sub\\..\\case.PNG\") would be the same file"},
      // An input: by its name per frame, in another case, or by a second name of the file.
      {{{L"s.json", N::kHost}}, 1, 3, "s0002.json: the frame's PNG would replace the scene"},
      {{{L"s.json", N::kEffect}}, 3, 4, ""},
      {{{L"s.json", N::kHost}}, 0, 1, ""},  // the frames either side of the input's
      // The last frame's file as much as any other.
      {{{L"s.json", N::kHost}}, 0, 2, "s0002.json: the frame's PNG would replace the scene"},
      {{{L"s.json", N::kEffect}}, 2, 2, "s0002.json: the frame's PNG would replace the scene"},
      {{{L"linked.json", N::kNone}}, 0, 0, "linked.json: the frame's PNG would replace the scene"},
      // Where the files go.
      {{{L"none\\x.png", N::kHost}},
       0,
       0,
       "none\\x.png: the folder \"" + Utf8(dir) + "none\" does not exist"},
      {{{L"plain.txt\\x.png", N::kHost}},
       0,
       0,
       "plain.txt\\x.png: \"" + Utf8(dir) + "plain.txt\" is not a folder"},
      {{{L"sub\\", N::kHost}}, 0, 3, "sub\\: names a folder, not a file"},
      {{{L"sub", N::kHost}}, 0, 3, "sub: names a folder, not a file"},
      {{{L"sub\\x.png", N::kHost}, {L"sub/y.png", N::kEffect}}, 0, 3, ""},
  };
  for (const Case& c : cases) {
    std::vector<RunOutput> outputs;
    const char* what[] = {"the frame's PNG", "the EPS"};
    for (const Out& o : c.outputs) {
      RunOutput out;
      out.path = dir + o.name;
      out.what = what[outputs.size()];
      out.numbering = o.numbering;
      outputs.push_back(out);
    }
    SCOPED_TRACE(Utf8(outputs.front().path) + " " + std::to_string(c.first) + "-" +
                 std::to_string(c.last));
    std::string error;
    const bool ok = CheckRunFiles({{scene, "the scene"}}, outputs, c.first, c.last, error);
    EXPECT_EQ(ok, c.message.empty()) << error;
    if (!c.message.empty()) {
      EXPECT_EQ(error.rfind(Utf8(dir), 0), 0u) << error;
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  // At a drive's root the folder's name ends in its separator: names meet there as anywhere.
  const std::wstring root = L"C:\\zevrin-root-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring input = root + L"0002.json";
  HANDLE h = CreateFileW(input.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no file can be made at C:\\";
  CloseHandle(h);
  const struct {
    int first, last;
    bool refused;
  } frames[] = {{1, 3, true}, {3, 4, false}};
  for (const auto& [first, last, refused] : frames) {
    RunOutput out;
    out.path = root + L".json";
    out.what = "the frame's PNG";
    out.numbering = N::kHost;
    std::string error;
    EXPECT_EQ(CheckRunFiles({{input, "the scene"}}, {out}, first, last, error), !refused) << error;
    if (refused) {
      EXPECT_EQ(error, Utf8(input) + ": the frame's PNG would replace the scene \"" + Utf8(input) + "\"");
    }
  }
  DeleteFileW(input.c_str());
}

// A drive letter that names no drive here.
std::wstring MissingDrive() {
  for (wchar_t d = L'Q'; d <= L'Y'; ++d)
    if (GetDriveTypeW((std::wstring(1, d) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR)
      return std::wstring(1, d) + L":";
  return L"";
}

// The system's common refusals in the user's words, any other in the system's own (no
// closing dot) or by number; a drive letter that names no drive, in each form of a path.
TEST(ReadProblems, SystemRefusalsInWordsAndDrivesThatAreNotThere) {
  const struct {
    unsigned long error;
    const char* words;
  } errors[] = {
      {ERROR_FILE_NOT_FOUND, "the system answered that there is no such file or folder"},
      {ERROR_PATH_NOT_FOUND, "the system answered that there is no such file or folder"},
      {ERROR_ACCESS_DENIED, "access was refused (a read-only folder or disk, or no permission)"},
      {ERROR_WRITE_PROTECT, "the disk is write-protected"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {ERROR_SHARING_VIOLATION, "another program has it open"},
      {ERROR_LOCK_VIOLATION, "another program has it open"},
      {0x2FFFFFFF, "Windows error 805306367"},
  };
  for (const auto& e : errors) EXPECT_EQ(SystemErrorWords(e.error), e.words) << e.error;
  const std::string other = SystemErrorWords(ERROR_INVALID_NAME);
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other.back(), '.') << other;
  EXPECT_NE(other.back(), '\n') << other;
  EXPECT_EQ(other.find("Windows error"), std::string::npos) << "the system has words for it: " << other;

  const std::wstring drive = MissingDrive();
  ASSERT_FALSE(drive.empty());
  const std::string gone = "the drive " + Utf8(drive) + " does not exist";
  const struct {
    std::wstring path;
    std::string problem;
  } paths[] = {
      {drive, gone},                           // the letter and colon alone
      {drive + L"x.png", gone},
      {drive + L"\\x.png", gone},
      {L"\\\\?\\" + drive, gone},
      {L"\\\\.\\" + drive + L"\\x", gone},
      {drive.substr(0, 1), ""},                // a bare letter is a file name
      {L"\\\\?\\" + drive.substr(0, 1), ""},
      {L"C:", ""},                             // a drive that is there
      {L"1:x", ""},
      {L"\u00c4:x", ""},
  };
  for (const auto& p : paths) EXPECT_EQ(::MissingDrive(p.path), p.problem) << Utf8(p.path);
}

// The length of the final name the system gives an existing file or folder (links followed).
size_t FinalLength(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::wstring final(1024, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), 0);
  CloseHandle(h);
  return n < final.size() ? n : 0;
}

// Names Windows or Wine would write as another file, or not at all, and files and folders
// that take no write: each refused by the check, before anything is written, where a name a
// step away passes.
TEST(RunFiles, OutputsThatCannotBeWrittenAsNamedAreRefusedByTheCheck) {
  const std::wstring dir = ScratchFolder() + L"unwritable\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::string unix = UnixPath(dir);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  // Names that differ only in case are two files on the machine: the shell makes them. A
  // link's target whose final name is longer than MAX_PATH; a numbered output's pipe listed
  // before plain files of the same output.
  const size_t folderFinal = FinalLength(dir);
  ASSERT_GT(folderFinal, 0u);
  // The target's final name two characters past MAX_PATH (Wine gives none past 267).
  const size_t targetName = MAX_PATH + 2 - (folderFinal + 5);
  ASSERT_GT(targetName, 4u);
  const std::string longTarget = "imm/" + std::string(targetName - 4, 'l') + ".png";
  ASSERT_TRUE(RunShell(
      "cd '" + unix + "' && chattr -i imm 2>/dev/null; rm -rf * && mkdir sub imm ok co:lon && "
      "echo o > OUT.png && echo b > both.png && echo B > BOTH.png && echo g > G0003.png && "
      "echo r > ro.png && echo r > r0002.png && chmod 444 ro.png r0002.png && "
      "echo t > imm/target.png && ln -s imm/target.png link.png && echo x > sub/x.png && "
      "mkdir -p photos/inner DD dd Photos2 && echo p > photos/x.png && "
      "echo t > " + longTarget + " && ln -s " + longTarget + " longlink.png && "
      "ln -s imm/target.png lk0002.png && mkfifo ff0002.png && "
      "for i in 1 3 4 5 6 7 8 9; do echo p > ff000$i.png; done && "
      "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('sock.png')\" && "
      "chattr +i imm && touch done"));
  struct Unlock {
    std::string folder;
    ~Unlock() { EXPECT_TRUE(RunShell("chattr -i '" + folder + "imm'")); }
  } unlock{unix};
  ASSERT_TRUE(Exists(dir + L"done") && Exists(dir + L"BOTH.png")) << "the shell made no files";
  ASSERT_EQ(FinalLength(dir + L"longlink.png"), size_t(MAX_PATH + 2)) << "the link's target is not where it was meant";
  {
    // The pipe must be listed before a plain file for its case to tell anything.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"ff*.png").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    bool pipe = false, plainAfter = false;
    do {
      if (std::wstring(fd.cFileName) == L"ff0002.png") pipe = true;
      else if (pipe) plainAfter = true;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    ASSERT_TRUE(plainAfter) << "the folder lists the pipe last: the case cannot reach its moment";
  }
  const std::wstring drive = MissingDrive();
  ASSERT_FALSE(drive.empty());
  const std::wstring scene = WriteScratchFile(L"unwritable\\scene.json", "{}");
  // The folder as the machine names it.
  const std::wstring u = WideFromUtf8(unix);
  using N = FrameNumbering;
  struct Case {
    std::wstring name;  // in dir unless it has a drive or starts with a separator
    N numbering;
    int first, last;
    std::string message;  // empty: the output may be written
  } cases[] = {
      {L"x*y.png", N::kNone, 0, 0, "x*y.png: the path holds \"*\", which a Windows file name cannot hold"},
      {L"x?y.png", N::kNone, 0, 0, "the path holds \"?\""},
      {L"x<y.png", N::kHost, 1, 2, "the path holds \"<\""},
      {L"x>y.png", N::kNone, 0, 0, "the path holds \">\""},
      {L"x|y.eps", N::kEffect, 1, 2, "the path holds \"|\""},
      {L"x\"y.png", N::kNone, 0, 0, "the path holds \"\"\""},
      {L"x\ty.png", N::kNone, 0, 0, "the path holds a tab, which a Windows file name cannot hold"},
      {L"x\x01y.png", N::kNone, 0, 0, "the path holds the control character U+0001"},
      {L"x\x1Fy.png", N::kNone, 0, 0, "the path holds the control character U+001F"},
      {L"ab:c.eps", N::kNone, 0, 0, "the path holds \":\", which a Windows file name cannot hold (a colon names a drive)"},
      {L"a*b\\x.png", N::kNone, 0, 0, "the path holds \"*\""},
      // Only a letter of ASCII before a colon names a drive.
      {L"\u00c4:x.png", N::kNone, 0, 0, "the path holds \":\", which a Windows file name cannot hold (a colon names a drive)"},
      {L"C:", N::kNone, 0, 0, "C:: names a folder, not a file"},
      {L"\\\\.\\C:x*y.png", N::kNone, 0, 0, "the path holds \"*\""},
      // A folder of the machine may hold a colon (Wine's own dosdevices/c:).
      {L"co:lon\\x.png", N::kNone, 0, 0, ""},
      {L"x y.png", N::kNone, 0, 0, ""},
      {drive + L"\\x.png", N::kNone, 0, 0, "the drive " + Utf8(drive) + " does not exist"},
      {drive + L"x.png", N::kHost, 1, 3, "the drive " + Utf8(drive) + " does not exist"},
      {L"\\\\?\\" + drive + L"\\x.png", N::kNone, 0, 0, "the drive " + Utf8(drive) + " does not exist"},
      {L"\\\\.\\nul", N::kNone, 0, 0, "\\\\.\\nul: names the device \"nul\", not a file"},
      {L"\\\\nowhere\\share\\..", N::kNone, 0, 0, "\\\\nowhere\\share\\..: names a folder, not a file"},
      {L"sub.\\x.png", N::kNone, 0, 0,
       "sub.\\x.png: the folder name \"sub.\" ends in a dot, which Windows drops: the file would go into \"sub\""},
      {L"sub /x.png", N::kHost, 1, 2, "the folder name \"sub \" ends in a space"},
      {L"sub\\.\\..\\sub\\x.png", N::kNone, 0, 0, ""},
      // Wine drops the dot in the long form too.
      {L"\\\\?\\" + dir + L"sub.\\x.png", N::kNone, 0, 0,
       "sub.\\x.png: the folder name \"sub.\" ends in a dot, which Windows drops: the file would go into \"sub\""},
      {L"out.png", N::kNone, 0, 0,
       "out.png: the name differs only in letter case from OUT.png, which Windows takes for the same file"},
      {L"OUT.png", N::kNone, 0, 0, ""},
      {L"both.png", N::kNone, 0, 0, ""},
      {L"BOTH.png", N::kNone, 0, 0, ""},
      {L"g.png", N::kHost, 1, 3, "g0003.png: the name differs only in letter case from G0003.png"},
      {L"g.png", N::kHost, 4, 5, ""},
      {L"G.png", N::kHost, 1, 3, ""},
      {L"ro.png", N::kNone, 0, 0, "ro.png: is a read-only file"},
      {L"r.png", N::kHost, 1, 3, "r0002.png: is a read-only file"},
      {L"r.png", N::kHost, 3, 4, ""},
      {L"sock.png", N::kNone, 0, 0, "sock.png: is a socket, not a file"},
      {L"imm\\x.png", N::kHost, 1, 2,
       "imm\\x.png: no file can be made in the folder \"" + Utf8(dir) +
           "imm\": access was refused (a read-only folder or disk, or no permission)"},
      // A folder of the machine's that takes no file: named as typed, the reason in words.
      {L"/proc/x.png", N::kNone, 0, 0,
       "/proc/x.png: no file can be made in the folder \"/proc\": the system answered that there is no such file or folder"},
      // A link's target takes the bytes, in its own folder: that folder is named, not the
      // link's (which takes files).
      {L"link.png", N::kNone, 0, 0,
       "link.png: no file can be made in the folder \"" + Utf8(dir) +
           "imm\": access was refused (a read-only folder or disk, or no permission)"},
      {L"longlink.png", N::kNone, 0, 0,
       "longlink.png: no file can be made in the folder \"" + Utf8(dir) + "imm\": access was refused"},
      {L"lk.png", N::kHost, 1, 3,
       "lk.png: no file can be made in the folder \"" + Utf8(dir) + "imm\": access was refused"},
      {L"lk.png", N::kHost, 3, 4, ""},
      // A pipe among a numbered output's files, whatever is listed after it.
      {L"ff.png", N::kHost, 1, 9, "ff0002.png: is a pipe (FIFO), not a file"},
      {L"ok\\x.png", N::kHost, 1, 2, ""},
      // A folder part in another case in a path of the machine names another folder there,
      // the same one to Windows; where both are there, each is itself.
      {u + L"Photos/x.png", N::kNone, 0, 0,
       "Photos/x.png: the folder name \"Photos\" differs only in letter case from the folder \"" +
           unix + "photos\", which Windows takes for the same folder"},
      {u + L"PHOTOS/new.png", N::kHost, 1, 2, "the folder name \"PHOTOS\" differs only in letter case"},
      {u + L"photos/INNER/x.eps", N::kEffect, 1, 2,
       "the folder name \"INNER\" differs only in letter case from the folder \"" + unix + "photos/inner\""},
      {u + L"SUB/\u01302.png", N::kNone, 0, 0, "from the folder \"" + unix + "sub\""},
      {u + L"photos/inner/x.png", N::kNone, 0, 0, ""},
      {u + L"Photos/../ok/x.png", N::kNone, 0, 0, ""},
      {u + L"Photos/../Photos2/x.png", N::kNone, 0, 0, ""},
      {u + L"DD/x.png", N::kNone, 0, 0, ""},
      // In a path with a drive the folder in another case is the one there, to the user too.
      {L"Photos\\x.png", N::kNone, 0, 0, ""},
      {L"PHOTOS/new.png", N::kHost, 1, 2, ""},
      {L"photos\\INNER\\x.eps", N::kEffect, 1, 2, ""},
      {L"SUB\\\u01302.png", N::kNone, 0, 0, ""},
      {L"photos\\inner\\x.png", N::kNone, 0, 0, ""},
      {L"Photos\\..\\ok\\x.png", N::kNone, 0, 0, ""},
      {L"DD\\x.png", N::kNone, 0, 0, ""},
      {L"dd\\x.png", N::kHost, 1, 2, ""},
  };
  for (const Case& c : cases) {
    RunOutput out;
    const bool placed = c.name.size() > 1 && (c.name[1] == L':' || c.name[0] == L'\\' || c.name[0] == L'/');
    out.path = placed ? c.name : dir + c.name;
    out.what = "the frame's PNG";
    out.numbering = c.numbering;
    SCOPED_TRACE(Utf8(out.path) + " " + std::to_string(c.first) + "-" + std::to_string(c.last));
    std::string error;
    const bool ok = CheckRunFiles({{scene, "the scene"}}, {out}, c.first, c.last, error);
    EXPECT_EQ(ok, c.message.empty()) << error;
    if (!c.message.empty()) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  // A folder's short (8.3) name names it on Windows too: taken in a path of the machine, not
  // refused for its case.
  {
    const std::wstring longer = dir + L"photos of the summer";
    CreateDirectoryW(longer.c_str(), nullptr);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(longer.c_str(), shortName, MAX_PATH), 0u);
    const std::wstring leaf = std::wstring(shortName).substr(std::wstring(shortName).find_last_of(L'\\') + 1);
    ASSERT_NE(leaf, L"photos of the summer") << "no short name";
    RunOutput out;
    out.path = u + leaf + L"/x.png";
    out.what = "the frame's PNG";
    std::string error;
    EXPECT_TRUE(CheckRunFiles({{scene, "the scene"}}, {out}, 0, 0, error)) << Utf8(out.path) << ": " << error;
  }
  // Names relative to the current folder: a bare name, and a one-letter folder (a link to a
  // folder of the machine's that takes no file) named as typed.
  {
    ASSERT_TRUE(RunShell("cd '" + unix + "' && ln -sfn /proc p"));
    wchar_t was[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, was);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    struct Back {
      const wchar_t* to;
      ~Back() { SetCurrentDirectoryW(to); }
    } back{was};
    const struct {
      const wchar_t* name;
      std::string error;  // empty: the output may be written
    } relative[] = {
        {L"x.png", ""},
        {L"", ": an empty file name"},
        {L"ab:c.png", "ab:c.png: the path holds \":\", which a Windows file name cannot hold"},
        {L"p/x.png",
         "p/x.png: no file can be made in the folder \"p\": the system answered that there is no such file or folder"},
        {L"p\\x.png", "p\\x.png: no file can be made in the folder \"p\":"},
    };
    for (const auto& r : relative) {
      RunOutput out;
      out.path = r.name;
      out.what = "the frame's PNG";
      std::string error;
      EXPECT_EQ(CheckRunFiles({{scene, "the scene"}}, {out}, 0, 0, error), r.error.empty()) << Utf8(r.name) << ": " << error;
      EXPECT_EQ(error.substr(0, r.error.size()), r.error) << Utf8(r.name);
    }
  }
  // A drive's root that takes no file (the folder imm) keeps its separator where it is named.
  // (A letter this process never asked about: the system keeps its first answer.)
  {
    const std::string link = "\"${WINEPREFIX:-$HOME/.wine}/dosdevices/w:\"";
    // Free, or left by an earlier run of these tests.
    ASSERT_TRUE(RunShell("case \"$(readlink " + link + ")\" in ''|*/zhost-tests-*) ln -sfn '" + unix + "imm' " +
                         link + " ;; *) exit 1 ;; esac"))
        << "W: is taken";
    struct Gone {
      std::string link;
      ~Gone() { EXPECT_TRUE(RunShell("rm -f " + link)); }
    } gone{link};
    for (const std::wstring& root : {std::wstring(L"W:\\"), std::wstring(L"\\\\?\\W:\\")}) {
      RunOutput out;
      out.path = root + L"x.png";
      out.what = "the frame's PNG";
      std::string error;
      EXPECT_FALSE(CheckRunFiles({{scene, "the scene"}}, {out}, 0, 0, error)) << Utf8(out.path);
      EXPECT_NE(error.find(Utf8(out.path) + ": no file can be made in the folder \"" + Utf8(root) + "\": "),
                std::string::npos)
          << error;
    }
  }
  // A folder that holds every name the check's look may give its file still takes files.
  {
    const std::wstring taken = dir + L"taken\\";
    CreateDirectoryW(taken.c_str(), nullptr);
    char made[64];
    std::snprintf(made, sizeof made, "~zc%04lx", GetCurrentProcessId() & 0xFFFF);
    ASSERT_TRUE(RunShell("cd '" + UnixPath(taken) + "' && python3 -c \"for i in range(65536): "
                         "open('" + std::string(made) + "%04x.tmp' % i, 'w')\""));
    ASSERT_TRUE(Exists(taken + WideFromUtf8(made) + L"ffff.tmp")) << "the names were not made";
    RunOutput out;
    out.path = taken + L"x.png";
    out.what = "the frame's PNG";
    std::string error;
    EXPECT_TRUE(CheckRunFiles({{scene, "the scene"}}, {out}, 0, 0, error)) << error;
    EXPECT_TRUE(RunShell("rm -rf '" + UnixPath(taken) + "'"));
  }
  // Nothing was left behind by the check's look at the folders.
  for (const wchar_t* folder : {L"", L"ok\\", L"sub\\"}) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + folder + L"~zc*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << Utf8(folder);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
}

// After a write, "wrote" is said only of a file under the name given: not of one Wine put
// under the name cut short, nor of a name with no file.
TEST(RunFiles, AFileIsTakenForWrittenOnlyUnderItsOwnName) {
  using namespace wine_cut;
  // Wine's answer stood in for, so that a cut is seen whether or not this Wine cuts.
  const std::wstring tag = L"check_" + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = MachineFolder(tag, L"AbC");
  const TreeGone gone{L"/tmp/zevrin_cut_" + tag + L"/"};
  const StandInCut standIn(reinterpret_cast<const void*>(&NotWrittenAsNamed), 50);
  ASSERT_TRUE(standIn.ok());
  const std::wstring whole = folder + Stem(46) + L".png", over = folder + Stem(47) + L".png";
  const std::wstring cut = StandInCut::Cut(Stem(47) + L".png");
  for (const std::wstring& made : {whole, folder + cut}) {
    HANDLE h = CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  const struct {
    std::wstring path;
    std::string problem;  // empty: written as named
  } cases[] = {
      {whole, ""},
      {folder + cut, ""},
      {over, "the file is not under this name after the write: Wine cut the name to \"" + Utf8(cut) + "\""},
      {folder + L"none.png", "no file is under this name after the write"},
  };
  for (const auto& c : cases) EXPECT_EQ(NotWrittenAsNamed(c.path), c.problem) << Utf8(c.path);
}

// The refusal of a name Wine would cut counts both the cut name and the name in bytes: a name
// of Japanese characters takes three for each.
TEST(RunFiles, ANameWineWouldCutIsRefusedCountingBytes) {
  using namespace wine_cut;
  const CutFolder found = FindCutFolder(L"bytes_" + std::to_wstring(GetCurrentProcessId()), L"AbC", L".png");
  const TreeGone gone{found.parent};
  ASSERT_FALSE(found.bound.cut.empty()) << "Wine cut no name here: the refusal was never reached";
  const std::wstring name = Stem(found.bound.whole + 1) + L".png";
  RunOutput out;
  out.path = found.folder + name;
  out.what = "the frame's PNG";
  std::string error;
  EXPECT_FALSE(CheckRunFiles({}, {out}, 0, 0, error));
  EXPECT_NE(error.find("Wine would write the file as \"" + Utf8(found.bound.cut) + "\" (" +
                       std::to_string(Utf8(found.bound.cut).size()) + " of the name's " +
                       std::to_string(Utf8(name).size()) + " bytes)"),
            std::string::npos)
      << error;
}

// A file not under its name after the write is named in the message that says so.
TEST(RunFiles, AFileNotUnderItsNameAfterTheWriteIsNamed) {
  const std::wstring written = WriteScratchFile(L"written-as-named.png", "png");
  const std::wstring none = ScratchFolder() + L"never-written.png";
  std::string error = "before";
  EXPECT_TRUE(WrittenAsNamed(written, error));
  EXPECT_EQ(error, "before");
  EXPECT_FALSE(WrittenAsNamed(none, error));
  EXPECT_EQ(error, Utf8(none) + ": no file is under this name after the write");
}

// Paths listed as the user would type them: dots folded, and forward slashes for the
// machine's own paths.
TEST(RunFiles, ShownPathsFoldDotsAndUseTheUsersSeparators) {
  struct Case {
    const wchar_t* path;
    const wchar_t* shown;
  } cases[] = {
      {L"..\\scenes\\s10\\..\\..\\out\\s10_lines.eps", L"../out/s10_lines.eps"},
      {L"scenes/./a.eps", L"scenes/a.eps"},
      {L"a/../../x.eps", L"../x.eps"},
      {L"../../x.eps", L"../../x.eps"},
      {L"/tmp/a/../b.eps", L"/tmp/b.eps"},
      {L"\\tmp\\..\\..\\b.eps", L"/b.eps"},
      {L"sub\\", L"sub/"},
      {L"a/..", L"."},
      {L"x.eps", L"x.eps"},
      {L"C:\\a\\..\\b\\x.eps", L"C:\\b\\x.eps"},
      {L"Z:/home/me/../x.eps", L"Z:/home/x.eps"},
      {L"Z:\\scenes/../out/x.eps", L"Z:\\out/x.eps"},
      {L"C:..\\x.eps", L"C:..\\x.eps"},
      {L"\\\\server\\share\\a\\..\\x.eps", L"\\\\server\\share\\x.eps"},
      {L"\\\\?\\C:\\a\\..\\x.eps", L"\\\\?\\C:\\a\\..\\x.eps"},
      // Roots alone.
      {L"C:\\", L"C:\\"},
      {L"/", L"/"},
      {L"\\\\", L"\\\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(ShownPath(c.path)), Utf8(c.shown)) << Utf8(c.path);
}

// A lined box, small; "effects" and "elements" are spliced in.
std::string BoxScene(
    const std::string& effects, const std::string& elements = "[]",
    const std::string& mesh = R"({"primitive": "box", "width": 20, "length": 20, "height": 20})") {
  return R"({
  "render": {"size": [16, 12]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": )" +
         mesh + R"(}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]})" +
         effects + R"(],
  "elements": )" +
         elements + "}";
}

std::string NamedFileOutput(const std::wstring& name) {
  return R"(, {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": ")" +
         JsonPath(name) + R"("}})";
}

// Each refusal leaves the inputs as they were and writes nothing.
TEST(ZhostOutputs, AnOutputThatIsAnInputOrAnotherOutputIsRefusedNamingBoth) {
  const std::wstring dir = ScratchFolder() + L"same\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring sub = L"same\\";
  const std::wstring plain = WriteScratchFile(sub + L"plain.json", BoxScene(""));
  const std::wstring mesh =
      WriteScratchFile(sub + L"tri.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n");
  const std::wstring meshed =
      WriteScratchFile(sub + L"meshed.json", BoxScene("", "[]", R"({"file": "tri.obj"})"));
  const std::wstring selfEps = dir + L"self-eps.json";
  WriteScratchFile(sub + L"self-eps.json", BoxScene(NamedFileOutput(selfEps)));
  const std::wstring pngEps =
      WriteScratchFile(sub + L"png-eps.json", BoxScene(NamedFileOutput(dir + L"f.png")));
  const std::wstring elementEps =
      WriteScratchFile(sub + L"element-eps.json",
                       BoxScene(NamedFileOutput(dir + L"g_Lines.png"),
                                R"([{"class": "Zevrin3_LineRenderElement", "name": "Lines"}])"));
  const std::wstring a = dir + L"a.zsc", b = dir + L"b.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(plain) + L" " + Quote(a)).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save " + Quote(plain) + L" " + Quote(b)).exitCode, 0u);
  // A box whose material reads an image; a binary scene names the image inside it.
  const std::wstring image = dir + L"tex.png", textured = dir + L"textured.zsc";
  ASSERT_EQ(RunZhost(L"render " + Quote(plain) + L" -o " + Quote(image)).exitCode, 0u);
  const std::wstring texturedJson = WriteScratchFile(
      sub + L"textured.json",
      R"({"maps": {"T": {"class": "ImageMap", "file": "tex.png"}},
  "materials": {"M": {"class": "Standardmaterial", "diffuseMap": "T"}},)" +
          BoxScene("", "[]",
                   R"({"primitive": "box", "width": 20, "length": 20, "height": 20}, "material": "M")")
              .substr(1));
  ASSERT_EQ(RunZhost(L"save " + Quote(texturedJson) + L" " + Quote(textured)).exitCode, 0u);

  struct Case {
    std::wstring args;
    std::string message;
    std::vector<std::wstring> kept;       // files whose bytes stay
    std::vector<std::wstring> unwritten;  // files that must not appear
  } cases[] = {
      {L"render " + Quote(plain) + L" -o " + Quote(plain),
       "plain.json: the frame's PNG would replace the scene file",
       {plain},
       {}},
      {L"render " + Quote(plain) + L" -o " + Quote(dir + L"PLAIN.JSON"),
       "PLAIN.JSON: the frame's PNG would replace the scene file",
       {plain},
       {}},
      {L"save " + Quote(plain) + L" " + Quote(plain),
       "plain.json: the binary scene would replace the scene file",
       {plain},
       {}},
      {L"ui " + Quote(meshed) + L" Box --screenshot " + Quote(dir + L"TRI.obj"),
       "TRI.obj: the screenshot would replace the mesh file",
       {meshed, mesh},
       {}},
      {L"save " + Quote(meshed) + L" " + Quote(dir + L"Tri.obj"),
       "Tri.obj: the binary scene would replace the mesh file",
       {meshed, mesh},
       {}},
      {L"render " + Quote(meshed) + L" -o " + Quote(dir + L"tri.OBJ"),
       "tri.OBJ: the frame's PNG would replace the mesh file",
       {meshed, mesh},
       {}},
      {L"render " + Quote(selfEps) + L" -o " + Quote(dir + L"e.png"),
       // Named by the message already: no second naming in brackets.
       "self-eps.json: the file of render effect \"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87"
       "\xba\xe5\x8a\x9b\" would replace the scene file \"" + Utf8(selfEps) + "\"\n",
       {selfEps},
       {dir + L"e.png"}},
      {L"render " + Quote(pngEps) + L" -o " + Quote(dir + L"f.png"),
       "f.png: the frame's PNG and the file of render effect",
       {},
       {dir + L"f.png"}},
      {L"render " + Quote(pngEps) + L" -o " + Quote(dir + L"F.png") + L" --frames 2-3",
       "F0002.png: the frame's PNG and the file of render effect",
       {},
       {dir + L"F0002.png", dir + L"F0003.png"}},
      {L"render " + Quote(elementEps) + L" -o " + Quote(dir + L"g.png"),
       "g_Lines.png: the PNG of render element \"Lines\" and the file of render effect",
       {},
       {dir + L"g.png"}},
      {L"load " + Quote(a) + L" -o " + Quote(a),
       "a.zsc: the frame's PNG would replace the scene file",
       {a},
       {}},
      {L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(b),
       "b.zsc: the binary scene would replace the merged scene file",
       {a, b},
       {}},
      {L"render " + Quote(texturedJson) + L" -o " + Quote(dir + L"Tex.png"),
       "Tex.png: the frame's PNG would replace the image file",
       {image},
       {}},
      {L"load " + Quote(textured) + L" -o " + Quote(dir + L"TEX.png"),
       "TEX.png: the frame's PNG would replace the image file",
       {textured, image},
       {}},
      {L"merge " + Quote(a) + L" " + Quote(textured) + L" -o " + Quote(image),
       "tex.png: the binary scene would replace the image file",
       {a, textured, image},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.args));
    for (const std::wstring& f : c.unwritten) DeleteFileW(f.c_str());
    std::vector<std::string> before;
    for (const std::wstring& f : c.kept) before.push_back(ReadFileBytes(f));
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Refusals(run.output), 1) << run.output;
    EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(ReadFileBytes(c.kept[i]), before[i]) << Utf8(c.kept[i]);
    for (const std::wstring& f : c.unwritten) EXPECT_FALSE(Exists(f)) << Utf8(f);
  }

  // Writing over the open scene is how a merge is kept.
  const RunResult merged = RunZhost(L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(a));
  EXPECT_EQ(merged.exitCode, 0u) << merged.output;
}

// A refused file of an effect with several is told with the parameter that names that file.
TEST(ZhostOutputs, AnEffectsRefusedFileIsToldWithTheParameterNamingIt) {
  RegisterTestWidget();
  ResetHostScene();
  // The label looks like a file name, so it counts as one; the file goes into a missing folder.
  std::unique_ptr<SceneLoader> scene = LoadSceneText(R"({"render": {"size": [4, 3]}, "effects": [{"class":
    "TestWidget", "params": {"label": "kept.txt", "file": "no-such-widget-folder/b.txt"}}]})");
  testing::internal::CaptureStderr();
  const int exit = RenderToFiles(scene->Settings(), scene->Camera(), ScratchFolder() + L"widget.png", {}, false,
                                 scene->OutputFiles());
  const std::string said = testing::internal::GetCapturedStderr();
  scene.reset();
  ResetHostScene();
  EXPECT_EQ(exit, 1);
  EXPECT_NE(said.find("no-such-widget-folder\" does not exist (the file of render effect \"Test Widget\": its file)\n"),
            std::string::npos)
      << said;
}

// A folder that is missing, or a folder given for a file, ends the run before its first frame.
TEST(ZhostOutputs, OutputsWithoutAFolderToGoIntoEndTheRunBeforeTheFirstFrame) {
  const std::wstring dir = ScratchFolder() + L"folders\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"anim").c_str(), nullptr);
  const std::wstring eps = dir + L"lines.eps";
  const std::wstring scene = WriteScratchFile(L"folders\\scene.json", BoxScene(NamedFileOutput(eps)));
  const std::wstring lost =
      WriteScratchFile(L"folders\\lost.json", BoxScene(NamedFileOutput(dir + L"gone/lines.eps")));
  struct Case {
    std::wstring args;
    std::string message;
  } cases[] = {
      {L"render " + Quote(scene) + L" --frames 1-24 -o " + Quote(dir + L"nodir\\x.png"),
       "nodir\\x.png: the folder \"" + Utf8(dir) + "nodir\" does not exist"},
      {L"render " + Quote(scene) + L" --frames 1-24 -o " + Quote(dir + L"anim/"),
       "anim/: names a folder, not a file"},
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"anim"),
       "anim: names a folder, not a file"},
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"scene.json\\x.png"),
       "scene.json\" is not a folder"},
      {L"render " + Quote(lost) + L" --frames 1-2 -o " + Quote(dir + L"x.png"),
       "gone/lines.eps: the folder \"" + JsonPath(dir) + "gone\" does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.args));
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Refusals(run.output), 1) << run.output;
    EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
    for (const wchar_t* f :
         {L"lines0001.eps", L"lines.eps", L"x0001.png", L"anim0001.png", L"anim\\0001"})
      EXPECT_FALSE(Exists(dir + f)) << Utf8(f);
  }
}

// Shading carries the values of at most 32 enabled render elements: one more is refused by
// name before anything is rendered; 32 are all written.
TEST(ZhostOutputs, RenderElementsPastTheShadingSlotsAreRefusedByName) {
  const std::wstring dir = ScratchFolder() + L"elements\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  struct Case {
    int count;
    int disabled;  // an element switched off (0: none)
    std::string refused;
  } cases[] = {{40, 0, "E33"}, {34, 5, "E34"}, {33, 33, ""}, {32, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::string elements = "[";
    for (int i = 1; i <= c.count; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "E%02d", i);
      elements += std::string(i > 1 ? ", " : "") +
                  R"({"class": "Zevrin3_LineRenderElement", "name": ")" + name +
                  R"(", "enabled": )" + (i == c.disabled ? "false" : "true") + "}";
      DeleteFileW((dir + L"out_" + WideFromUtf8(name) + L".png").c_str());
    }
    const std::wstring scene =
        WriteScratchFile(L"elements\\many.json", BoxScene("", elements + "]"));
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(dir + L"out.png"));
    if (c.refused.empty()) {
      ASSERT_EQ(run.exitCode, 0u) << run.output;
      for (int i = 1; i <= c.count; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "E%02d", i);
        EXPECT_EQ(Exists(dir + L"out_" + WideFromUtf8(name) + L".png"), i != c.disabled) << name;
      }
    } else {
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      EXPECT_NE(run.output.find(
                    "many.json: render element \"" + c.refused +
                    "\" and those after it do not fit: a render takes at most 32 enabled elements"),
                std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
      EXPECT_FALSE(Exists(dir + L"out_E01.png"));
    }
  }
}

}  // namespace
