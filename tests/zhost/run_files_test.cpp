// Files a scene's plug-ins read and write when their parameters are set (a line set's
// settings file), and outputs that are no plain files (devices, pipes, looping links, names
// Windows would change): checked with the run's other files before anything is written.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "read_file.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

constexpr DWORD kGiveUp = 180000;  // a run blocked on a pipe ends the case, not the suite

std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Refusals(const std::string& output) {
  int n = 0;
  for (size_t at = 0; (at = output.find("zhost:", at)) != std::string::npos; ++at) ++n;
  return n;
}

std::string Slashes(const std::wstring& name) {
  std::string path = Utf8(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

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
      sub + L"eps-over-settings.json", LinedBox("\"save\": \"" + Slashes(settings + L"ZEVRIN3.INI") + "\""));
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
                       "ln -s loop.png loop2.png"));
  const std::wstring scene = WriteScratchFile(L"notfiles\\scene.json", LinedBox(""));
  const std::wstring unrelated = WriteScratchFile(L"notfiles\\mesh.obj", "v 0 0 0\n");
  auto withFile = [&](const wchar_t* name, const std::string& lineSet, const std::string& eps) {
    return WriteScratchFile(std::wstring(L"notfiles\\") + name, LinedBox(lineSet, eps));
  };
  const std::wstring epsAux = withFile(L"eps-aux.json", "", FileOutput("aux.eps"));
  const std::wstring savedCon = withFile(L"saved-con.json", R"("save": "con.zl3")", "");
  const std::wstring epsFifo = withFile(L"eps-fifo.json", "", FileOutput("fifo.eps"));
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
  RunShell("rm -f " + dosdevices + "/s:");
  for (const wchar_t* name : {L"long.png", L"device.png", L"sub\\long-sub.png"})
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
  const std::string offText = LinedBox("", FileOutput(Slashes(off), false) + FileOutput("", false));
  WriteScratchFile(L"unnamed\\off.json", offText);
  run = RunZhost(L"render " + Quote(off) + L" -o " + Quote(dir + L"b.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(off), offText);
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
       "jpg.json: render effect \"Zevrin 3 ファイル出力\" (/effects/2): " + Utf8(dir) +
           "lines.jpg: its fileName is written as an EPS file: give it the extension .eps",
       {},
       {dir + L"a.png", dir + L"lines.jpg"}},
      {L"render " + Quote(bare) + L" -o " + Quote(dir + L"a.png"),
       "bare.json: render effect \"Zevrin 3 ファイル出力\": " + Utf8(dir) +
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
    EXPECT_NE(run.output.find("render effect \"Zevrin 3 ファイル出力\" (" + std::string(place) +
                              ") writes no file: its fileName is empty"),
              std::string::npos)
        << place << ": " << run.output;
}

}  // namespace
