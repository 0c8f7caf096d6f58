// Files a scene's plug-ins read and write when their parameters are set (a line set's
// settings file), and outputs that are no plain files (devices, pipes, looping links, names
// Windows would change): checked with the run's other files before anything is written.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cwctype>
#include <string>
#include <vector>

#include "read_file.h"
#include "run_tag.h"
#include "test_scene.h"
#include "text.h"
#include "unix_command.h"
#include "zhost_process.h"

namespace {

constexpr DWORD kGiveUp = 180000;  // a run blocked on a pipe ends the case, not the suite

const char kBox[] = R"({"primitive": "box", "width": 20, "length": 20, "height": 20})";

// A lined box whose line set takes lineSet's parameters (its settings file to save or load),
// with render effects after the line effect and render elements.
std::string LinedBox(const std::string& lineSet, const std::string& effects = "",
                     const std::string& mesh = kBox, const std::string& elements = "[]") {
  return R"({
  "render": {"size": [16, 12]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": )" +
         mesh + R"(}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"])" +
         (lineSet.empty() ? "" : ", " + lineSet) + R"(},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]})" +
         effects + R"(],
  "elements": )" +
         elements + "}";
}

std::string FileOutput(const std::string& name, bool active = true) {
  return R"(, {"class": "Zevrin3_Fileout", "active": )" + std::string(active ? "true" : "false") +
         R"(, "params": {"fileType": 1)" + (name.empty() ? "" : R"(, "fileName": ")" + name + "\"") +
         "}}";
}

const char kSaveAt[] = "/effects/0/calls/0/args/0/0/params/save";
const char kLoadAt[] = "/effects/0/calls/0/args/0/0/params/load";

struct Refused {
  std::wstring args;
  std::string message;
  std::vector<std::wstring> kept;       // files whose bytes stay
  std::vector<std::wstring> unwritten;  // files that must not appear
};

// Each run ends 1 with one message, before anything is written.
void ExpectRefused(const std::vector<Refused>& cases, const std::wstring& folder = std::wstring()) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(Utf8(c.args));
    for (const std::wstring& f : c.unwritten) DeleteFileW(f.c_str());
    std::vector<std::string> before;
    for (const std::wstring& f : c.kept) before.push_back(ReadFileBytes(f));
    const RunResult run = RunZhost(c.args, folder, kGiveUp);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Refusals(run.output), 1) << run.output;
    EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(ReadFileBytes(c.kept[i]), before[i]) << Utf8(c.kept[i]);
    for (const std::wstring& f : c.unwritten) EXPECT_FALSE(Exists(f)) << Utf8(f);
  }
}

// A line set's `save` names a file it writes as soon as the scene sets it, `load` one it
// reads: both are among the run's files, and nothing is saved before the check has passed.
TEST(RunFiles, LineSetFilesAreCheckedWithTheRunsOtherFilesBeforeAnythingIsWritten) {
  const std::wstring dir = ScratchFolder() + L"lsfiles\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring sub = L"lsfiles\\";
  const std::wstring mesh =
      WriteScratchFile(sub + L"tri.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n");
  // A settings file to load, saved by a run that passes.
  const std::wstring base = dir + L"base.zl3";
  DeleteFileW(base.c_str());
  const std::wstring maker = WriteScratchFile(sub + L"maker.json", LinedBox(R"("save": "base.zl3")"));
  const RunResult made = RunZhost(L"render " + Quote(maker) + L" -o " + Quote(dir + L"maker.png"));
  ASSERT_EQ(made.exitCode, 0u) << made.output;
  EXPECT_NE(made.output.find("wrote " + Utf8(base)), std::string::npos) << made.output;
  ASSERT_TRUE(Exists(base));

  const std::wstring self = WriteScratchFile(sub + L"self.json", LinedBox(R"("save": "self.json")"));
  const std::wstring overMesh = WriteScratchFile(
      sub + L"over-mesh.json", LinedBox(R"("save": "tri.obj")", "", R"({"file": "tri.obj"})"));
  const std::wstring overFrame =
      WriteScratchFile(sub + L"over-frame.json", LinedBox(R"("save": "f.png")"));
  // A settings file under an EPS's name, so that the file output may name it.
  const std::wstring loadedEps = dir + L"loaded.eps";
  ASSERT_TRUE(CopyFileW(base.c_str(), loadedEps.c_str(), FALSE));
  const std::wstring epsOverLoaded = WriteScratchFile(
      sub + L"eps-over-loaded.json", LinedBox(R"("load": "loaded.eps")", FileOutput("loaded.eps")));
  const std::wstring late = WriteScratchFile(sub + L"late.json", LinedBox(R"("save": "late.zl3")"));
  const std::wstring epsAndSaved = WriteScratchFile(
      sub + L"eps-and-saved.json", LinedBox(R"("save": "both.eps")", FileOutput("both.eps")));
  const std::wstring savedScene =
      WriteScratchFile(sub + L"saved-scene.json", LinedBox(R"("save": "x.zsc")"));
  const std::wstring savedLoaded = WriteScratchFile(
      sub + L"saved-loaded.json", LinedBox(R"("load": "base.zl3", "save": "base.zl3")"));
  // The module's own settings file, read by every run.
  wchar_t docs[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, TRUE));
  const std::wstring settings = std::wstring(docs) + L"\\KALDO\\Zevrin3\\";
  CreateDirectoryW((std::wstring(docs) + L"\\KALDO").c_str(), nullptr);
  CreateDirectoryW(settings.c_str(), nullptr);
  // (An EPS takes the extension .eps: the line set's save is what may name the settings file.)
  const std::wstring epsOverSettings = WriteScratchFile(
      sub + L"eps-over-settings.json", LinedBox("\"save\": \"" + JsonPath(settings + L"ZEVRIN3.INI") + "\""));
  const std::wstring unrelated = WriteScratchFile(sub + L"unrelated.obj", "v 0 0 0\n");
  WriteScratchFile(sub + L"read-only.png", "not a screenshot");
  SetFileAttributesW((dir + L"read-only.png").c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string save = kSaveAt, load = kLoadAt;
  ExpectRefused({
      {L"render " + Quote(self) + L" -o " + Quote(dir + L"a.png"),
       "self.json: the file written by " + save + " would replace the scene file",
       {self},
       {dir + L"a.png"}},
      {L"render " + Quote(overMesh) + L" -o " + Quote(dir + L"a.png"),
       "tri.obj: the file written by " + save + " would replace the mesh file",
       {mesh},
       {dir + L"a.png"}},
      {L"render " + Quote(overFrame) + L" -o " + Quote(dir + L"F.png"),
       "F.png: the frame's PNG and the file written by " + save,
       {},
       {dir + L"f.png"}},
      {L"render " + Quote(epsOverLoaded) + L" -o " + Quote(dir + L"a.png"),
       "loaded.eps: the file of render effect \"",
       {loadedEps},
       {dir + L"a.png"}},
      {L"render " + Quote(late) + L" -o " + Quote(dir + L"gone\\a.png"),
       "the folder \"" + Utf8(dir) + "gone\" does not exist",
       {},
       {dir + L"late.zl3"}},
      {L"render " + Quote(epsAndSaved) + L" -o " + Quote(dir + L"a.png"),
       "\" and the file written by " + save + " would be the same file",
       {},
       {dir + L"both.eps", dir + L"a.png"}},
      {L"save " + Quote(savedScene) + L" " + Quote(dir + L"X.zsc"),
       "X.zsc: the binary scene and the file written by " + save,
       {},
       {dir + L"x.zsc"}},
      {L"save " + Quote(savedLoaded) + L" " + Quote(dir + L"y.zsc"),
       "base.zl3: the file written by " + save + " would replace the file read by " + load,
       {base},
       {dir + L"y.zsc"}},
      {L"render " + Quote(epsOverSettings) + L" -o " + Quote(dir + L"a.png"),
       "would replace the module's settings file", {}, {dir + L"a.png"}},
      {L"ui " + Quote(self) + L" Box --screenshot " + Quote(dir + L"shot.png"),
       "self.json: the file written by " + save + " would replace the scene file",
       {self},
       {dir + L"shot.png"}},
      // A screenshot follows the frame's rules.
      {L"ui " + Quote(late) + L" Box --screenshot " + Quote(dir + L"unrelated.obj"),
       "unrelated.obj: the screenshot is written as a PNG file: give it the extension .png",
       {unrelated},
       {dir + L"late.zl3"}},
      {L"ui " + Quote(late) + L" Box --screenshot " + Quote(dir + L"shot.jpg"),
       "shot.jpg: the screenshot is written as a PNG file: give it the extension .png",
       {},
       {dir + L"shot.jpg", dir + L"late.zl3"}},
      {L"ui " + Quote(late) + L" Box --screenshot " + Quote(dir + L"read-only.png"),
       "read-only.png: is a read-only file",
       {dir + L"read-only.png"},
       {dir + L"late.zl3"}},
      {L"ui " + Quote(late) + L" Box --screenshot " + Quote(dir + L"gone\\shot.png"),
       "the folder \"" + Utf8(dir) + "gone\" does not exist",
       {},
       {dir + L"late.zl3"}},
  });
  // The run names both files as the user wrote them in the scene.
  const RunResult run = RunZhost(L"render " + Quote(epsOverLoaded) + L" -o " + Quote(dir + L"a.png"));
  EXPECT_NE(run.output.find("would replace the file read by " + load + " \"" + Utf8(loadedEps) + "\""),
            std::string::npos)
      << run.output;
}

// Relative names in a scene start beside it, wherever zhost runs: meshes, images, a file
// output's file and a line set's settings files alike.
TEST(RunFiles, RelativeFileNamesInASceneAreFoundBesideTheScene) {
  const std::wstring dir = ScratchFolder() + L"beside\\";
  const std::wstring elsewhere = ScratchFolder() + L"elsewhere\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  for (const wchar_t* f : {L"kept.zl3", L"lines.eps"}) {
    DeleteFileW((dir + f).c_str());
    DeleteFileW((elsewhere + f).c_str());
  }
  const std::wstring saving = WriteScratchFile(
      L"beside\\saving.json", LinedBox(R"("save": "kept.zl3")", FileOutput("lines.eps")));
  RunResult run = RunZhost(L"render " + Quote(saving) + L" -o " + Quote(dir + L"saving.png"), elsewhere);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  for (const wchar_t* f : {L"kept.zl3", L"lines.eps"}) {
    EXPECT_TRUE(Exists(dir + f)) << Utf8(f);
    EXPECT_FALSE(Exists(elsewhere + f)) << Utf8(f);
    EXPECT_NE(run.output.find("wrote " + Utf8(dir + f)), std::string::npos) << run.output;
  }
  // Read back from beside the scene the same way.
  const std::wstring loading =
      WriteScratchFile(L"beside\\loading.json", LinedBox(R"("load": "kept.zl3")"));
  run = RunZhost(L"render " + Quote(loading) + L" -o " + Quote(dir + L"loading.png"), elsewhere);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
}

// Outputs that are no plain files are refused as a folder is: devices by their Windows names
// in any folder and with any extension, pipes, links that loop, names Windows would change or
// cannot hold, and names that promise another format. Nothing is written, nothing blocks.
TEST(RunFiles, OutputsThatAreNoPlainFilesAreRefusedBeforeAnyWork) {
  const std::wstring dir = ScratchFolder() + L"notfiles\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"sub").c_str(), nullptr);
  const std::string unix = UnixPath(dir);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  ASSERT_TRUE(RunShell("cd '" + unix + "' && rm -f fifo.png fifo.zsc fifo.eps fifo.zl3 f0002.png "
                       "zero.png loop.png loop2.png && mkfifo fifo.png fifo.zsc fifo.eps fifo.zl3 "
                       "f0002.png && ln -s /dev/zero zero.png && ln -s loop2.png loop.png && "
                       "ln -s loop.png loop2.png && rm -f sock.png && "
                       "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('sock.png')\""));
  const std::wstring scene = WriteScratchFile(L"notfiles\\scene.json", LinedBox(""));
  const std::wstring unrelated = WriteScratchFile(L"notfiles\\mesh.obj", "v 0 0 0\n");
  auto withFile = [&](const wchar_t* name, const std::string& lineSet, const std::string& eps) {
    return WriteScratchFile(std::wstring(L"notfiles\\") + name, LinedBox(lineSet, eps));
  };
  const std::wstring epsAux = withFile(L"eps-aux.json", "", FileOutput("aux.eps"));
  const std::wstring savedCon = withFile(L"saved-con.json", R"("save": "con.zl3")", "");
  const std::wstring epsFifo = withFile(L"eps-fifo.json", "", FileOutput("fifo.eps"));
  const std::wstring epsColon = withFile(L"eps-colon.json", "", FileOutput("ab:c.eps"));
  const std::wstring epsDrive = withFile(L"eps-drive.json", "", FileOutput("a:b.eps"));
  const std::wstring savedFifo = withFile(L"saved-fifo.json", R"("save": "fifo.zl3")", "");
  const std::wstring elements = WriteScratchFile(
      L"notfiles\\elements.json",
      LinedBox("", "", kBox, R"([{"class": "Zevrin3_LineRenderElement", "name": "Lines"}])"));
  const std::wstring png = dir + L"x.png";
  const std::wstring r = L"render " + Quote(scene) + L" -o ";
  // The element's file passes 255 characters where the frame's does not.
  const std::wstring longStem = dir + std::wstring(246, L'n');
  // 84 characters but 256 bytes in UTF-8, the limit below Wine.
  std::wstring wide;
  for (int i = 0; i < 84; ++i) wide += L"\u7DDA";
  ExpectRefused({
      {r + Quote(dir + L"nul.png"), "nul.png: names the device \"nul\", not a file", {}, {}},
      {r + L"NUL", "NUL: names the device \"NUL\", not a file", {}, {}},
      {r + Quote(dir + L"sub\\COM1.png"), "COM1.png: names the device \"COM1\"", {}, {}},
      {L"save " + Quote(scene) + L" " + Quote(dir + L"Nul.zsc"), "names the device \"Nul\"", {}, {}},
      {L"render " + Quote(epsAux) + L" -o " + Quote(png), "aux.eps: names the device \"aux\"", {}, {png}},
      {L"render " + Quote(savedCon) + L" -o " + Quote(png), "con.zl3: names the device \"con\"", {}, {png}},
      {r + Quote(dir + L"fifo.png"), "fifo.png: is a pipe (FIFO), not a file", {}, {}},
      {L"save " + Quote(scene) + L" " + Quote(dir + L"fifo.zsc"), "fifo.zsc: is a pipe (FIFO)", {}, {}},
      {L"render " + Quote(epsFifo) + L" -o " + Quote(png), "fifo.eps: is a pipe (FIFO)", {}, {png}},
      {L"render " + Quote(savedFifo) + L" -o " + Quote(png), "fifo.zl3: is a pipe (FIFO)", {}, {png}},
      // A numbered frame's file, found among the folder's files.
      {r + Quote(dir + L"f.png") + L" --frames 1-3", "f0002.png: is a pipe (FIFO)", {},
       {dir + L"f0001.png"}},
      {r + Quote(dir + L"zero.png"), "zero.png: is a device, not a file", {}, {}},
      {r + Quote(dir + L"sock.png"), "sock.png: is a socket, not a file", {}, {}},
      {r + L"\\\\.\\nul", "\\\\.\\nul: names the device \"nul\", not a file", {}, {}},
      {r + Quote(dir + L"x\ty.png"), "the path holds a tab, which a Windows file name cannot hold", {}, {}},
      {r + Quote(dir + L"x|y.png"), "the path holds \"|\"", {}, {}},
      {L"save " + Quote(scene) + L" " + Quote(dir + L"x*y.zsc"), "the path holds \"*\"", {}, {}},
      // A colon in a name; before it, a drive (a drive-relative name) that is not there.
      {L"render " + Quote(epsColon) + L" -o " + Quote(png), "ab:c.eps: the path holds \":\"", {}, {png}},
      {L"render " + Quote(epsDrive) + L" -o " + Quote(png), "a:b.eps: the drive a: does not exist", {}, {png}},
      {r + Quote(dir + L"loop.png"), "loop.png: is a symbolic link that leads round in a loop", {}, {}},
      // Windows would write other names than those asked for.
      {L"save " + Quote(scene) + L" " + Quote(dir + L"x."),
       "x.: a file name cannot end in a dot or a space: Windows would write \"x\"", {}, {dir + L"x"}},
      {r + Quote(dir + L"y.png. "), "Windows would write \"y.png\"", {}, {dir + L"y.png"}},
      {L"render " + Quote(elements) + L" -o " + Quote(longStem + L".png"),
       "_Lines.png: the file name is too long (256 characters, 256 bytes): a file name has at most 255",
       {}, {longStem + L".png"}},
      {r + Quote(dir + wide + L".png"), "the file name is too long (88 characters, 256 bytes)", {}, {}},
      // Numbered frames: the last frame's longer number passes the limit where the first's does not.
      {r + Quote(dir + std::wstring(247, L'n') + L".png") + L" --frames 9999-10000",
       "n10000.png: the file name is too long (256 characters, 256 bytes)", {},
       {dir + std::wstring(247, L'n') + L"9999.png"}},
      // The frame is a PNG whatever it is called.
      {r + Quote(dir + L"frame.jpg"), "frame.jpg: the frame is written as a PNG file: give it the extension .png",
       {}, {dir + L"frame.jpg"}},
      {r + Quote(unrelated), "mesh.obj: the frame is written as a PNG file", {unrelated}, {}},
      {r + Quote(dir + L"frame"), "frame: the frame is written as a PNG file", {}, {dir + L"frame"}},
      {r + L"\"\"", "-o needs a file name", {}, {}},
      {r + L"-", "-o -: zhost writes files, not to standard output", {}, {}},
  }, dir);

  // Just within the limits, and a PNG however its extension is spelled.
  for (const std::wstring& args :
       {L"render " + Quote(elements) + L" -o " + Quote(dir + std::wstring(245, L'n') + L".png"),
        r + Quote(dir + wide.substr(1) + L".png"), r + Quote(dir + L"UP.PNG")}) {
    SCOPED_TRACE(Utf8(args));
    const RunResult run = RunZhost(args, dir, kGiveUp);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
  }
  EXPECT_TRUE(Exists(dir + std::wstring(245, L'n') + L"_Lines.png"));
}

// Every form of a path Windows takes names a file to write, at a drive's root too: the long
// form's root ("\\?\S:\") lost its separator and was taken for a folder that does not exist,
// and a path on a device ("\\.\S:\x.png") for the device itself.
TEST(RunFiles, OutputsInTheLongAndDeviceFormsAreWrittenAtADrivesRoot) {
  const std::wstring dir = ScratchFolder() + L"forms\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::string drive = UnixPath(dir);
  ASSERT_FALSE(drive.empty()) << "needs Wine";
  const std::string dosdevices = "\"${WINEPREFIX:-$HOME/.wine}/dosdevices\"";
  ASSERT_TRUE(RunShell("mkdir -p '" + drive + "sub' && ln -sfn '" + drive + "' " + dosdevices + "/s:"));
  const std::wstring scene = WriteScratchFile(L"forms\\scene.json", LinedBox(""));
  for (const wchar_t* out : {L"\\\\?\\S:\\long.png", L"\\\\.\\S:\\sub\\..\\device.png",
                             L"\\\\?\\S:\\sub\\long-sub.png"}) {
    SCOPED_TRACE(Utf8(out));
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out), dir, kGiveUp);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
  }
  // A file output's name relative to a drive's folder is written there and listed so.
  const std::wstring relative =
      WriteScratchFile(L"forms\\relative.json", LinedBox("", FileOutput("s:relative.eps")));
  const RunResult run =
      RunZhost(L"render " + Quote(relative) + L" -o " + Quote(dir + L"relative.png"), dir, kGiveUp);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find(Wrote(L"s:relative.eps") + "\n"), std::string::npos) << run.output;
  EXPECT_TRUE(RunShell("rm -f " + dosdevices + "/s:"));
  for (const wchar_t* name : {L"long.png", L"device.png", L"sub\\long-sub.png", L"relative.eps"})
    EXPECT_TRUE(Exists(dir + name)) << Utf8(name);
}

// A line set loads settings from plain files only: anything else is named for what it is.
TEST(RunFiles, ALineSetLoadSaysWhatItsFileIsWhenItIsNoPlainFile) {
  const std::wstring dir = ScratchFolder() + L"loadnot\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"folder.zl3").c_str(), nullptr);
  const std::string unix = UnixPath(dir);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  ASSERT_TRUE(RunShell("cd '" + unix + "' && rm -f fifo.zl3 loop.zl3 loop2.zl3 && mkfifo fifo.zl3 && "
                       "ln -s loop2.zl3 loop.zl3 && ln -s loop.zl3 loop2.zl3"));
  struct Case {
    std::string file;
    std::string why;
  } cases[] = {
      {"Z:/dev/zero", "it is a device, not a file"},
      {"fifo.zl3", "it is a pipe (FIFO), not a file"},
      {"loop.zl3", "it is a symbolic link that leads round in a loop"},
      {"folder.zl3", "the path names a folder"},
      {"missing.zl3", "the file does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring scene =
        WriteScratchFile(L"loadnot\\scene.json", LinedBox(R"("load": ")" + c.file + "\""));
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(dir + L"x.png"), dir, kGiveUp);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(std::string(kLoadAt) + ": cannot load the line-set file"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\": " + c.why), std::string::npos) << run.output;
  }
}

// A file output with no file name writes nothing and says so; one switched off is no output
// at all, so the file it names is not checked.
TEST(RunFiles, FileOutputsWithoutAFileNameAreToldAndSwitchedOffOnesAreNoOutputs) {
  const std::wstring dir = ScratchFolder() + L"unnamed\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring unnamed = WriteScratchFile(L"unnamed\\unnamed.json", LinedBox("", FileOutput("")));
  RunResult run = RunZhost(L"render " + Quote(unnamed) + L" -o " + Quote(dir + L"a.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("unnamed.json: render effect \""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\" writes no file: its fileName is empty"), std::string::npos) << run.output;

  const std::wstring off = dir + L"off.json";
  const std::string offText = LinedBox("", FileOutput(JsonPath(off), false) + FileOutput("", false));
  WriteScratchFile(L"unnamed\\off.json", offText);
  run = RunZhost(L"render " + Quote(off) + L" -o " + Quote(dir + L"b.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(off), offText);
}

// Puts bytes of its own into each file, so that a write over it shows.
void Mark(const std::wstring& dir, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    SetFileAttributesW((dir + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    FILE* f = _wfopen((dir + name).c_str(), L"wb");
    ASSERT_NE(f, nullptr) << Utf8(name);
    const std::string mark = "old " + Utf8(name);
    fwrite(mark.data(), 1, mark.size(), f);
    fclose(f);
  }
}

// A run with several outputs that cannot write one of them (read-only, in a folder that
// takes no file) writes none of the others: every output is checked before the render.
TEST(RunFiles, ARunRefusedForOneOfItsOutputsChangesNoneOfTheOthers) {
  const std::wstring dir = ScratchFolder() + L"several\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"imm").c_str(), nullptr);
  const std::string unix = UnixPath(dir);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  const std::string element = R"([{"class": "Zevrin3_LineRenderElement", "name": "Lines"}])";
  const std::wstring scene = WriteScratchFile(
      L"several\\scene.json", LinedBox(R"("save": "set.zl3")", FileOutput("lines.eps"), kBox, element));
  const std::wstring locked = WriteScratchFile(
      L"several\\locked.json", LinedBox(R"("save": "set.zl3")", FileOutput("imm/lines.eps"), kBox, element));
  const std::wstring png = Quote(dir + L"out.png");
  for (const wchar_t* frames : {L"", L" --frames 1-2"}) {
    const RunResult made = RunZhost(L"render " + Quote(scene) + L" -o " + png + frames);
    ASSERT_EQ(made.exitCode, 0u) << made.output;
  }
  const std::vector<std::wstring> one{L"out.png", L"out_Lines.png", L"lines.eps", L"set.zl3"};
  const std::vector<std::wstring> two{L"out0001.png", L"out0002.png", L"out_Lines0001.png",
                                      L"out_Lines0002.png", L"lines0001.eps", L"lines0002.eps", L"set.zl3"};
  for (const std::wstring& name : two) ASSERT_TRUE(Exists(dir + name)) << Utf8(name);
  struct Case {
    std::wstring scene, frames, readOnly;  // readOnly: empty for none
    std::string message;
    std::vector<std::wstring> outputs;
  } cases[] = {
      {scene, L"", L"out.png", "out.png: is a read-only file", one},
      {scene, L"", L"out_Lines.png", "out_Lines.png: is a read-only file", one},
      {scene, L"", L"lines.eps", "lines.eps: is a read-only file", one},
      {scene, L"", L"set.zl3", "set.zl3: is a read-only file", one},
      {scene, L" --frames 1-2", L"out_Lines0002.png", "out_Lines0002.png: is a read-only file", two},
      {scene, L" --frames 1-2", L"lines0002.eps", "lines0002.eps: is a read-only file", two},
      {locked, L"", L"", "imm\\lines.eps: no file can be made in the folder \"" + Utf8(dir) + "imm\"", one},
  };
  ASSERT_TRUE(RunShell("chattr +i '" + unix + "imm'"));
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.readOnly + c.frames));
    Mark(dir, c.outputs);
    if (!c.readOnly.empty()) SetFileAttributesW((dir + c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    const RunResult run = RunZhost(L"render " + Quote(c.scene) + L" -o " + png + c.frames);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Refusals(run.output), 1) << run.output;
    EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
    for (const std::wstring& name : c.outputs)
      EXPECT_EQ(ReadFileBytes(dir + name), "old " + Utf8(name)) << Utf8(name);
    if (!c.readOnly.empty()) SetFileAttributesW((dir + c.readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  EXPECT_TRUE(RunShell("chattr -i '" + unix + "imm'"));
  // The folder takes files again: the same run writes them all.
  Mark(dir, one);
  const RunResult run = RunZhost(L"render " + Quote(locked) + L" -o " + png);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Exists(dir + L"imm\\lines.eps"));
  EXPECT_NE(ReadFileBytes(dir + L"out.png"), "old out.png");
}

// An output that is a symbolic link to nothing is made where the link points: a link into a
// folder that is not there refuses the run before any work, as a missing folder of its own
// does; a link into a folder that is there is written through, and the look before the work
// leaves nothing where it points.
TEST(RunFiles, ALinkToNothingIsWrittenWhereItPointsOrRefusedBeforeAnyWork) {
  const std::wstring dir = ScratchFolder() + L"dangling\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::string unix = UnixPath(dir);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  ASSERT_TRUE(RunShell("cd '" + unix + "' && rm -rf there lost.png lost.eps lost.zl3 lost.zsc good.png good.eps && "
                       "mkdir there && ln -s nowhere/x.png lost.png && ln -s nowhere/y.eps lost.eps && "
                       "ln -s nowhere/z.zl3 lost.zl3 && ln -s nowhere/s.zsc lost.zsc && ln -s there/x.png good.png && "
                       "ln -s there/y.eps good.eps"));
  ASSERT_TRUE(RunShell("test -L '" + unix + "lost.png' && test ! -e '" + unix + "lost.png'"));
  const std::string element = R"([{"class": "Zevrin3_LineRenderElement", "name": "Lines"}])";
  const std::wstring scene = WriteScratchFile(
      L"dangling\\scene.json", LinedBox(R"("save": "set.zl3")", FileOutput("lines.eps"), kBox, element));
  const std::wstring epsLost = WriteScratchFile(L"dangling\\eps-lost.json", LinedBox("", FileOutput("lost.eps")));
  const std::wstring savedLost = WriteScratchFile(L"dangling\\saved-lost.json", LinedBox(R"("save": "lost.zl3")"));
  const std::wstring epsBad = WriteScratchFile(L"dangling\\eps-bad.json", LinedBox("", FileOutput("a|b.eps")));
  const std::wstring epsGood = WriteScratchFile(L"dangling\\eps-good.json", LinedBox("", FileOutput("good.eps")));
  const std::wstring png = dir + L"x.png";
  const char kNowhere[] = ": is a symbolic link to a file in a folder that does not exist";
  ExpectRefused({
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"lost.png"), std::string("lost.png") + kNowhere, {},
       {dir + L"lost_Lines.png", dir + L"lines.eps", dir + L"set.zl3"}},
      {L"render " + Quote(epsLost) + L" -o " + Quote(png), std::string("lost.eps") + kNowhere, {}, {png}},
      {L"render " + Quote(savedLost) + L" -o " + Quote(png), std::string("lost.zl3") + kNowhere, {}, {png}},
      {L"save " + Quote(scene) + L" " + Quote(dir + L"lost.zsc"), std::string("lost.zsc") + kNowhere, {},
       {dir + L"set.zl3"}},
      // Refused for another file after the look through the link: nothing is left where it points.
      {L"render " + Quote(epsBad) + L" -o " + Quote(dir + L"good.png"), "the path holds \"|\"", {},
       {dir + L"there\\x.png", dir + L"good_Lines.png"}},
  }, dir);
  ASSERT_TRUE(RunShell("test -L '" + unix + "good.png' && test ! -e '" + unix + "good.png'"));
  const RunResult run = RunZhost(L"render " + Quote(epsGood) + L" -o " + Quote(dir + L"good.png"), dir, kGiveUp);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(RunShell("test -L '" + unix + "good.png' && test -s '" + unix + "there/x.png' && test -L '" + unix +
                       "good.eps' && test -s '" + unix + "there/y.eps'"));
}

// A file not on drive Z: (the machine's root) is in Wine's prefix, not among the user's own
// folders (drive C: is the prefix's drive_c): each "wrote" gives the machine's name of it too.
TEST(RunFiles, FilesOffDriveZAreListedWithTheMachinesNameToo) {
  const std::wstring offZ = ScratchFolder() + L"offz\\";
  const std::wstring onZ = L"Z:\\tmp\\zevrin_onz_" + RunTag() + L"\\";
  for (const std::wstring& dir : {offZ, onZ}) ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_NE(std::towupper(offZ[0]), L'Z') << Utf8(offZ);
  // Wine names it through the prefix's link dosdevices/c:; the user finds it in drive_c.
  ASSERT_NE(MachineName(offZ).find("/drive_c/"), std::string::npos) << MachineName(offZ);
  const std::string element = R"([{"class": "Zevrin3_LineRenderElement", "name": "Lines"}])";
  for (const std::wstring& dir : {offZ, onZ}) {
    const bool z = dir == onZ;
    SCOPED_TRACE(Utf8(dir));
    const std::wstring scene = dir + L"scene.json";
    {
      FILE* f = _wfopen(scene.c_str(), L"wb");
      ASSERT_TRUE(f);
      const std::string text = LinedBox(R"("save": "set.zl3")", FileOutput("lines.eps"), kBox, element);
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    auto wrote = [&](const std::wstring& shown, const std::wstring& name) {
      EXPECT_TRUE(RunShell("test -s '" + MachineName(dir + name) + "'")) << MachineName(dir + name);
      return "wrote " + Utf8(shown) + (z ? std::string() : " (" + MachineName(dir + name) + ")");
    };
    RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(dir + L"out.png"), L"", kGiveUp);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    for (const wchar_t* name : {L"out.png", L"out_Lines.png", L"lines.eps", L"set.zl3"})
      EXPECT_NE(run.output.find(wrote(dir + name, name) + "\n"), std::string::npos) << Utf8(name) << run.output;
    // A name relative to a working folder on that drive.
    run = RunZhost(L"save " + Quote(scene) + L" s.zsc", dir, kGiveUp);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find(wrote(L"s.zsc", L"s.zsc") + "\n"), std::string::npos) << run.output;
    run = RunZhost(L"merge s.zsc s.zsc -o m.zsc", dir, kGiveUp);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find(wrote(L"m.zsc", L"m.zsc") + ": "), std::string::npos) << run.output;
  }
  EXPECT_TRUE(RunShell("rm -rf '" + UnixPath(onZ) + "'"));
}

// Names Windows takes for another file are refused before any work, for every writer: one
// that differs only in letter case from a file in its folder (Windows would write that file
// and keep its spelling), and one whose folder ends in a dot (Windows drops it).
TEST(RunFiles, NamesWindowsTakesForAnotherFileAreRefusedBeforeAnyWork) {
  const std::wstring dir = ScratchFolder() + L"spelled\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"sub").c_str(), nullptr);
  const std::wstring scene = WriteScratchFile(L"spelled\\scene.json", LinedBox(""));
  const std::wstring eps =
      WriteScratchFile(L"spelled\\eps.json", LinedBox("", FileOutput("lines.eps")));
  const std::wstring epsDot =
      WriteScratchFile(L"spelled\\eps-dot.json", LinedBox("", FileOutput("sub./lines.eps")));
  const std::wstring savedCase =
      WriteScratchFile(L"spelled\\saved-case.json", LinedBox(R"("save": "set.zl3")"));
  const std::wstring a = dir + L"a.zsc", b = dir + L"b.zsc";
  for (const std::wstring& z : {a, b}) ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(z)).exitCode, 0u);
  Mark(dir, {L"OUT.png", L"Notes.zsc", L"LINES.eps", L"SEQ0002.png", L"Set.zl3", L"sub\\x.png",
             L"sub\\lines.eps"});
  const std::wstring png = dir + L"a.png";
  const std::string casing = ", which Windows takes for the same file";
  ExpectRefused({
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"out.png"),
       "out.png: the name differs only in letter case from OUT.png" + casing, {dir + L"OUT.png"}, {}},
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"seq.png") + L" --frames 1-2",
       "seq0002.png: the name differs only in letter case from SEQ0002.png" + casing,
       {dir + L"SEQ0002.png"}, {dir + L"seq0001.png"}},
      {L"save " + Quote(scene) + L" " + Quote(dir + L"notes.zsc"),
       "notes.zsc: the name differs only in letter case from Notes.zsc" + casing, {dir + L"Notes.zsc"}, {}},
      {L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(dir + L"NOTES.zsc"),
       "NOTES.zsc: the name differs only in letter case from Notes.zsc" + casing,
       {dir + L"Notes.zsc", a}, {}},
      {L"render " + Quote(eps) + L" -o " + Quote(png),
       "lines.eps: the name differs only in letter case from LINES.eps" + casing, {dir + L"LINES.eps"}, {png}},
      {L"render " + Quote(savedCase) + L" -o " + Quote(png),
       "set.zl3: the name differs only in letter case from Set.zl3" + casing, {dir + L"Set.zl3"}, {png}},
      {L"render " + Quote(scene) + L" -o " + Quote(dir + L"sub.\\x.png"),
       "the folder name \"sub.\" ends in a dot, which Windows drops: the file would go into \"sub\"",
       {dir + L"sub\\x.png"}, {}},
      {L"render " + Quote(epsDot) + L" -o " + Quote(png), "sub.\\lines.eps: the folder name \"sub.\" ends in a dot",
       {dir + L"sub\\lines.eps"}, {png}},
      // Wine drops the dot in the long form too.
      {L"render " + Quote(scene) + L" -o " + Quote(L"\\\\?\\" + dir + L"sub.\\x.png"),
       "the folder name \"sub.\" ends in a dot, which Windows drops: the file would go into \"sub\"",
       {dir + L"sub\\x.png"}, {}},
  }, dir);
  // Spelled as the folder spells them, they are written.
  const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(dir + L"OUT.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(ReadFileBytes(dir + L"OUT.png"), "old OUT.png");
}

// A path with a drive is Windows' own: a folder named there in another letter case is the
// folder there, to the user too, and the file goes into it. The same look-alike in a path of
// the machine names another folder there, and is refused.
TEST(RunFiles, DrivePathsTakeTheirFoldersInAnyCase) {
  const std::wstring scene = WriteScratchFile(L"drive-case.json", LinedBox(""));
  const std::wstring leaf = L"zevrin-drive-case-" + std::to_wstring(GetCurrentProcessId()) + L".zsc";
  const std::string folder = UnixPath(L"C:\\users\\Public\\");
  ASSERT_GT(folder.size(), 14u) << "needs Wine";
  ASSERT_EQ(folder.substr(folder.size() - 14), "/users/Public/");
  const std::string file = folder + Utf8(leaf);
  // Whether the file is there as the machine names it, with the bytes of a scene.
  auto there = [&] { return unix_command::Ran("test -s '" + file + "'").ok(); };
  for (const wchar_t* drive : {L"C:\\Users\\Public\\", L"c:\\users\\public\\", L"C:\\USERS\\PUBLIC\\",
                               L"c:/Users/PUBLIC/"}) {
    SCOPED_TRACE(Utf8(drive));
    ASSERT_TRUE(RunShell("rm -f '" + file + "'"));
    const RunResult run = RunZhost(L"save " + Quote(scene) + L" " + Quote(drive + leaf));
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("wrote " + Utf8(drive + leaf)), std::string::npos) << run.output;
    EXPECT_TRUE(there());
  }
  ASSERT_TRUE(RunShell("rm -f '" + file + "'"));
  const std::string users = folder.substr(0, folder.size() - 7);
  const std::wstring lookAlike = WideFromUtf8(users + "PUBLIC/") + leaf;
  ExpectRefused({{L"save " + Quote(scene) + L" " + Quote(lookAlike),
                  "the folder name \"PUBLIC\" differs only in letter case from the folder \"" + users + "Public\"",
                  {}, {}}});
  EXPECT_FALSE(there());
}

// The name a folder lists for a file, when one is spelled exactly so.
bool NamedExactly(const std::wstring& dir, const std::wstring& name) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
  bool found = false;
  if (h == INVALID_HANDLE_VALUE) return false;
  do found = found || name == fd.cFileName;
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

#ifdef UNICODE
constexpr bool kWideTexts = true;
#else
constexpr bool kWideTexts = false;
#endif

// Long names in UTF-8 up to the 255 bytes a name has below Wine are written under the name
// given, by every writer (Wine cuts a longer one, or fails): one character more is refused
// before any work.
TEST(RunFiles, LongNamesAreWrittenAsNamedOrRefusedBeforeAnyWork) {
  const std::wstring dir = ScratchFolder() + L"longnames\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring scene = WriteScratchFile(L"longnames\\scene.json", LinedBox(""));
  const std::wstring b = dir + L"b.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(b)).exitCode, 0u);
  struct Stem {
    std::wstring unit;
    int count;  // with a four-character extension: 252 to 255 bytes
  } stems[] = {{L"\u3042", 83}, {L"\u00e9", 125}, {L"\U0001F600", 62}, {L"n", 251}};
  for (const Stem& st : stems) {
    std::wstring stem;
    for (int i = 0; i < st.count; ++i) stem += st.unit;
    SCOPED_TRACE(Utf8(stem.substr(0, st.unit.size())) + " x " + std::to_string(st.count));
    const std::wstring epsScene =
        WriteScratchFile(L"longnames\\eps.json", LinedBox("", FileOutput(Utf8(stem) + ".eps")));
    const std::wstring png = dir + stem + L".png", zsc = dir + stem + L".zsc";
    // The 2012 host's texts (the system code page) hold no "é": a file a scene names with one
    // is refused as the scene loads.
    const bool textHolds = kWideTexts || st.unit == L"\u3042" || st.unit == L"n";
    const std::string lacks = "which this host's texts (its system code page) cannot hold";
    for (const std::wstring& args :
         {L"render " + Quote(scene) + L" -o " + Quote(png), L"save " + Quote(scene) + L" " + Quote(zsc),
          L"merge " + Quote(zsc) + L" " + Quote(b) + L" -o " + Quote(zsc),
          L"render " + Quote(epsScene) + L" -o " + Quote(dir + L"eps.png")}) {
      const RunResult run = RunZhost(args);
      if (!textHolds && args.find(L"eps.json") != std::wstring::npos) {
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_NE(run.output.find(lacks), std::string::npos) << run.output;
        continue;
      }
      EXPECT_EQ(run.exitCode, 0u) << run.output;
      EXPECT_NE(run.output.find("wrote " + Utf8(dir + stem)), std::string::npos) << run.output;
    }
    for (const wchar_t* ext : {L".png", L".zsc", L".eps"}) {
      EXPECT_EQ(NamedExactly(dir, stem + ext), textHolds || ext != std::wstring(L".eps")) << Utf8(ext);
      DeleteFileW((dir + stem + ext).c_str());
    }
    // Nothing else was written.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
      const std::wstring name = fd.cFileName;
      EXPECT_TRUE(name == L"." || name == L".." || name == L"scene.json" || name == L"eps.json" ||
                  name == L"eps-longer.json" || name == L"b.zsc" || name == L"eps.png")
          << Utf8(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);

    // One character more.
    const std::wstring longer = stem + st.unit;
    const std::wstring epsLonger =
        WriteScratchFile(L"longnames\\eps-longer.json", LinedBox("", FileOutput(Utf8(longer) + ".eps")));
    ExpectRefused({
        {L"render " + Quote(scene) + L" -o " + Quote(dir + longer + L".png"), "the file name is too long", {}, {}},
        {L"save " + Quote(scene) + L" " + Quote(dir + longer + L".zsc"), "the file name is too long", {}, {}},
        {L"merge " + Quote(b) + L" " + Quote(b) + L" -o " + Quote(dir + longer + L".zsc"),
         "the file name is too long", {b}, {}},
        {L"render " + Quote(epsLonger) + L" -o " + Quote(dir + L"x.png"),
         textHolds ? "the file name is too long" : lacks, {}, {dir + L"x.png"}},
    });
  }
}

// Files a scene names are listed as the user would type them: from the folder zhost runs in,
// with the dots of the scene's own path and the scene's names folded.
TEST(RunFiles, FilesASceneNamesAreListedAsTheUserWouldTypeThem) {
  const std::wstring dir = ScratchFolder() + L"listed\\";
  for (const wchar_t* f : {L"", L"work", L"scenes", L"scenes\\s10", L"out"})
    CreateDirectoryW((dir + f).c_str(), nullptr);
  WriteScratchFile(L"listed\\scenes\\s10\\s10.json",
                   LinedBox(R"("save": "../../out/s10.zl3")", FileOutput("../../out/s10_lines.eps")));
  RunResult run = RunZhost(L"render ../scenes/s10/s10.json -o ../out/s10.png", dir + L"work");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  for (const wchar_t* name : {L"s10.png", L"s10_lines.eps", L"s10.zl3"}) {
    const std::string line = Wrote(L"../out/" + std::wstring(name), dir + L"out\\" + name) + "\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  // A path with a drive keeps its own separators.
  run = RunZhost(L"render " + Quote(dir + L"scenes\\s10\\s10.json") + L" -o " + Quote(dir + L"out\\s10.png"));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find(Wrote(dir + L"out\\s10_lines.eps") + "\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(Wrote(dir + L"out\\s10.zl3") + "\n"), std::string::npos) << run.output;
}

// An effect's file and a saved scene are written in their format whatever their names say:
// a name without the format's extension is refused before anything is written, as -o x.jpg
// is; file outputs alike are told apart by their place in the scene.
TEST(RunFiles, EffectFilesAndSavedScenesTakeTheirFormatsExtension) {
  const std::wstring dir = ScratchFolder() + L"formats\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring jpg = WriteScratchFile(
      L"formats\\jpg.json", LinedBox("", FileOutput("") + FileOutput("lines.jpg")));
  const std::wstring bare = WriteScratchFile(L"formats\\bare.json", LinedBox("", FileOutput("lines")));
  ExpectRefused({
      {L"render " + Quote(jpg) + L" -o " + Quote(dir + L"a.png"),
       "jpg.json: render effect \"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87\xba\xe5\x8a\x9b" "\" (/effects/2): " + Utf8(dir) +
           "lines.jpg: its fileName is written as an EPS file: give it the extension .eps",
       {},
       {dir + L"a.png", dir + L"lines.jpg"}},
      {L"render " + Quote(bare) + L" -o " + Quote(dir + L"a.png"),
       "bare.json: render effect \"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87\xba\xe5\x8a\x9b" "\": " + Utf8(dir) +
           "lines: its fileName is written as an EPS file: give it the extension .eps",
       {},
       {dir + L"a.png", dir + L"lines"}},
      {L"save " + Quote(bare) + L" " + Quote(dir + L"scene.zip"),
       Utf8(dir) + "scene.zip: the scene is written as a binary scene file: give it the extension .zsc",
       {},
       {dir + L"scene.zip"}},
      {L"save " + Quote(bare) + L" " + Quote(dir + L"scene"),
       Utf8(dir) + "scene: the scene is written as a binary scene file: give it the extension .zsc",
       {},
       {dir + L"scene"}},
  });
  // A scene named by a relative path of the machine names its file the same way.
  ExpectRefused({{L"render formats/jpg.json -o formats/a.png",
                  "formats/lines.jpg: its fileName is written as an EPS file: give it the extension .eps",
                  {},
                  {dir + L"a.png", dir + L"lines.jpg"}}},
                ScratchFolder());
  // The extension in any case, and a file output switched off names nothing it writes.
  const std::wstring fine = WriteScratchFile(
      L"formats\\fine.json", LinedBox("", FileOutput("lines.EPS") + FileOutput("off.jpg", false)));
  RunResult run = RunZhost(L"render " + Quote(fine) + L" -o " + Quote(dir + L"b.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Exists(dir + L"lines.EPS")) << run.output;
  run = RunZhost(L"save " + Quote(fine) + L" " + Quote(dir + L"fine.ZSC"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  ExpectRefused({{L"merge " + Quote(dir + L"fine.ZSC") + L" " + Quote(dir + L"fine.ZSC") + L" -o " +
                      Quote(dir + L"merged.zip"),
                  Utf8(dir) + "merged.zip: the scene is written as a binary scene file: give it the extension .zsc",
                  {dir + L"fine.ZSC"},
                  {dir + L"merged.zip"}}});
  // Two file outputs without a file name: each told by its place.
  const std::wstring two = WriteScratchFile(L"formats\\two.json", LinedBox("", FileOutput("") + FileOutput("")));
  run = RunZhost(L"render " + Quote(two) + L" -o " + Quote(dir + L"c.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  for (const char* place : {"/effects/1", "/effects/2"})
    EXPECT_NE(run.output.find("render effect \"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87\xba\xe5\x8a\x9b" "\" (" + std::string(place) +
                              ") writes no file: its fileName is empty"),
              std::string::npos)
        << place << ": " << run.output;
}

}  // namespace
