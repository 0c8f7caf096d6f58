// zhost ui end to end: the host program opens a scene's line effect in the render-effects
// dialog and draws the window into a PNG.
#include <gtest/gtest.h>

#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

DWORD RunZhostUi(const std::wstring& args, std::string& output) {
  RunResult run = RunZhost(L"ui " + args, std::wstring(), 120000);
  output = run.output;
  return run.exitCode;
}

const char kLineScene[] = R"({
  "render": {"size": [32, 24]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "materials": {"Red": {"class": "Standardmaterial", "diffuse": [1, 0, 0]}},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}, "material": "Red"}],
  "effects": [{"class": "Zevrin3_Line"}]
})";

TEST(ZhostUi, OpensTheLineEffectInTheRenderEffectsDialogAndWritesTheScreenshot) {
  const std::wstring scene = WriteScratchFile(L"lines.json", kLineScene);
  const std::wstring shot = ScratchFolder() + L"effects.png";
  DeleteFileW(shot.c_str());
  std::string output;
  // The effect is named as the effect list shows it (the scene text itself stays ASCII: the
  // multibyte builds' narrow literals are not UTF-8).
  DWORD code = RunZhostUi(Quote(scene) + L" " + Quote(L"Zevrin 3 ライン") + L" --screenshot " +
                              Quote(shot),
                          output);
  ASSERT_EQ(code, 0u) << output;
  EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
  // What was written is said, as render and save say it.
  EXPECT_NE(output.find(Wrote(shot) + "\n"), std::string::npos) << output;

  // A material opens in the material editor.
  const std::wstring mtlShot = ScratchFolder() + L"material.png";
  code = RunZhostUi(Quote(scene) + L" " + Quote(L"Red") + L" --screenshot " + Quote(mtlShot), output);
  ASSERT_EQ(code, 0u) << output;
  EXPECT_NE(GetFileAttributesW(mtlShot.c_str()), INVALID_FILE_ATTRIBUTES);

  // An empty name (an unset variable in a script) is refused before any window opens:
  // else the window would wait for a person.
  code = RunZhostUi(Quote(scene) + L" Red --screenshot \"\"", output);
  EXPECT_EQ(code, 1u);
  EXPECT_NE(output.find("--screenshot needs a file name"), std::string::npos) << output;

  // A control that is not there cannot be pressed: a message and exit code 1.
  code = RunZhostUi(Quote(scene) + L" " + Quote(L"Zevrin 3 ライン") + L" --press 4242 --screenshot " +
                        Quote(shot),
                    output);
  EXPECT_EQ(code, 1u);
  EXPECT_NE(output.find("no control 4242 to press"), std::string::npos) << output;
  // A page named by its title is opened and scrolled to.
  code = RunZhostUi(Quote(scene) + L" " + Quote(L"Zevrin 3 ライン") + L" --page " +
                        Quote(L"Zevrin 3 ライン パラメータ") + L" --screenshot " + Quote(shot),
                    output);
  EXPECT_EQ(code, 0u) << output;
  // A page that is not there: a message and exit code 1.
  code = RunZhostUi(Quote(scene) + L" " + Quote(L"Zevrin 3 ライン") + L" --page Nowhere --screenshot " +
                        Quote(shot),
                    output);
  EXPECT_EQ(code, 1u);
  EXPECT_NE(output.find("no rollout or tab titled \"Nowhere\"; there are \""), std::string::npos) << output;

  // Nothing of that name: a message and exit code 1.
  code = RunZhostUi(Quote(scene) + L" nothing --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 1u);
  // Nothing near it: the names there are to open are listed.
  EXPECT_NE(output.find("nothing called \"nothing\" (an effect, render element, material, map, modifier, "
                        "object or a row of an effect's list); the names there are \"Box\", \"Cam\", \"Red\", \"Zevrin 3 \xe3\x83\xa9\xe3\x82\xa4\xe3\x83\xb3\"\n"),
            std::string::npos) << output;
  // A near miss is named.
  code = RunZhostUi(Quote(scene) + L" Rde --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 1u);
  EXPECT_NE(output.find("(did you mean \"Red\"?)"), std::string::npos) << output;
}

struct ProcessWindow {
  DWORD process;
  HWND found;
};
BOOL CALLBACK FindShownWindowOf(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<ProcessWindow*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != search->process || !IsWindowVisible(w)) return TRUE;
  search->found = w;
  return FALSE;
}

// Without --screenshot zhost waits for a person until the window is closed, and then ends
// with 0.
TEST(ZhostUi, WithoutAScreenshotTheWindowWaitsUntilClosedAndZhostEndsWithZero) {
  const std::wstring scene = WriteScratchFile(L"lines.json", kLineScene);
  std::wstring line = L"zhost.exe ui " + Quote(scene) + L" " + Quote(L"Zevrin 3 ライン");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(L"zhost.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  // Waits for the window to show, not for a time.
  ProcessWindow search{pi.dwProcessId, nullptr};
  for (int i = 0; i < 1200 && !search.found; ++i) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    EnumWindows(FindShownWindowOf, LPARAM(&search));
  }
  EXPECT_NE(search.found, nullptr) << "zhost showed no window";
  if (search.found) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT) << "zhost waits";
    PostMessageW(search.found, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The toon material's basic material is made unnamed.
const char kToonScene[] = R"({
  "render": {"size": [32, 24]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "materials": {"Toon": {"class": "Zevrin3_Material"}},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}, "material": "Toon"}],
  "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset",
    "args": [[{"class": "Zevrin3_LineSet", "params": {"name": "Set"}}]]}]}]
})";

TEST(ZhostUi, AnEmptyNameCallsNothingThoughUnnamedMaterialsExist) {
  const std::wstring scene = WriteScratchFile(L"toon.json", kToonScene);
  const std::wstring shot = ScratchFolder() + L"unnamed.png";
  DeleteFileW(shot.c_str());
  std::string output;
  const DWORD code = RunZhostUi(Quote(scene) + L" \"\" --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 1u) << output;
  EXPECT_NE(output.find("nothing called \"\""), std::string::npos) << output;
  EXPECT_EQ(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A line set opens by its name: its effect with the set picked in the effect's list, and
// --page picks the set's pages, its hidden lines' tab too.
TEST(ZhostUi, OpensALineSetByItsNameAndItsPages) {
  const std::wstring scene = WriteScratchFile(L"toon.json", kToonScene);
  const std::wstring shot = ScratchFolder() + L"lineset.png";
  for (const wchar_t* page : {L"", L"\u30e9\u30a4\u30f3\u30bb\u30c3\u30c8\u57fa\u672c\u8a2d\u5b9a",
                              L"\u96a0\u308c\u7dda"}) {
    SCOPED_TRACE(Utf8(page));
    DeleteFileW(shot.c_str());
    std::string output;
    const DWORD code = RunZhostUi(Quote(scene) + L" Set" + (*page ? L" --page " + Quote(page) : L"") +
                                      L" --screenshot " + Quote(shot),
                                  output);
    EXPECT_EQ(code, 0u) << output;
    EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// A press that opens a modal dialog draws the dialog and cancels it, and zhost ends.
TEST(ZhostUi, APressThatOpensAModalDialogDrawsItAndEnds) {
  const std::wstring scene = WriteScratchFile(L"toon.json", kToonScene);
  for (int id : {1045, 1053}) {
    SCOPED_TRACE(id);
    const std::wstring shot = ScratchFolder() + L"modal.png";
    DeleteFileW(shot.c_str());
    std::string output;
    const DWORD code = RunZhostUi(Quote(scene) + L" " + Quote(L"Zevrin 3 ライン") + L" --press " +
                                      std::to_wstring(id) + L" --screenshot " + Quote(shot),
                                  output);
    EXPECT_EQ(code, 0u) << output;
    EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(output.find(Wrote(shot) + "\n"), std::string::npos) << output;
  }
}

// PNG width and height from its header, 0 for none.
std::pair<unsigned, unsigned> PngSize(const std::wstring& path) {
  unsigned char h[24] = {};
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return {0, 0};
  const size_t n = fread(h, 1, sizeof h, f);
  fclose(f);
  if (n < sizeof h) return {0, 0};
  auto be = [&](int at) { return unsigned(h[at]) << 24 | unsigned(h[at + 1]) << 16 | unsigned(h[at + 2]) << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

const char kNamedScene[] = R"({
  "render": {"size": [32, 24]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "materials": {"Toon": {"class": "Zevrin3_Material"}},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}, "material": "Toon"}],
  "effects": [{"class": "Zevrin3_Line", "name": "Ink"}]
})";

// An effect goes by its scene name too; a toon material's picture holds its whole column of
// rollouts, taller than the screen.
TEST(ZhostUi, FindsEffectsByTheirSceneNameAndDrawsWholeRolloutColumns) {
  const std::wstring scene = WriteScratchFile(L"named.json", kNamedScene);
  const std::wstring shot = ScratchFolder() + L"ink.png";
  DeleteFileW(shot.c_str());
  std::string output;
  DWORD code = RunZhostUi(Quote(scene) + L" Ink --screenshot " + Quote(shot), output);
  ASSERT_EQ(code, 0u) << output;
  EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);

  const std::wstring toon = ScratchFolder() + L"toon_column.png";
  code = RunZhostUi(Quote(scene) + L" Toon --screenshot " + Quote(toon), output);
  ASSERT_EQ(code, 0u) << output;
  EXPECT_GT(PngSize(toon).second, unsigned(GetSystemMetrics(SM_CYSCREEN))) << "the whole column";
}

const char kModifierScene[] = R"({
  "render": {"size": [32, 24]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40,
    "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier", "name": "persp",
      "lists": {"switchPoints": [{"class": "Zevrin3_PerspectiveSWPoint", "params": {"rangeValue": 100}}],
                "objects": ["Box"]}}]},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}},
              {"name": "Ball", "mesh": {"primitive": "sphere", "radius": 5},
               "modifiers": [{"class": "Zevrin3_NormalCopyModifier", "name": "normals",
                              "params": {"node": "Box"}}]}]
})";

// Each modifier's rollouts open in the command panel: by the modifier's scene name, or as
// the top of a node's stack.
TEST(ZhostUi, OpensModifierRolloutsInTheCommandPanel) {
  const std::wstring scene = WriteScratchFile(L"modifiers.json", kModifierScene);
  for (const wchar_t* name : {L"persp", L"normals", L"Box", L"Ball"}) {
    const std::wstring shot = ScratchFolder() + L"modifier_" + name + L".png";
    DeleteFileW(shot.c_str());
    std::string output;
    const DWORD code = RunZhostUi(Quote(scene) + L" " + name + L" --screenshot " + Quote(shot), output);
    ASSERT_EQ(code, 0u) << output;
    EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
    // A short column is drawn in the panel as it is (640 rows), not stretched to the screen.
    if (std::wstring(name) == L"normals") {
      EXPECT_EQ(PngSize(shot).second, 640u);
    }
  }
}

// Two effects of one name (two file outputs) are told apart by their place in the scene: the
// shared name opens neither and says where they are, a place opens its own effect, and the
// list of names gives the places.
TEST(ZhostUi, EffectsSharingANameOpenByTheirPlaceInTheScene) {
  std::string text = kLineScene;
  const std::string outputs = R"({"class": "Zevrin3_Line"},
                  {"class": "Zevrin3_Fileout", "params": {"fileName": "a.eps"}},
                  {"class": "Zevrin3_Fileout", "params": {"fileName": "b.eps"}}])";
  text.replace(text.find(R"({"class": "Zevrin3_Line"}])"), std::string(R"({"class": "Zevrin3_Line"}])").size(), outputs);
  const std::wstring scene = WriteScratchFile(L"two_outputs.json", text);
  const std::wstring shot = ScratchFolder() + L"second_output.png";
  DeleteFileW(shot.c_str());
  std::string output;
  DWORD code = RunZhostUi(Quote(scene) + L" \"Zevrin 3 ファイル出力\" --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 1u) << output;
  EXPECT_NE(output.find("two_outputs.json: \"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87\xba\xe5\x8a\x9b" "\" names 2 render effects: give one by its "
                        "place in the scene, \"/effects/1\", \"/effects/2\""),
            std::string::npos)
      << output;
  EXPECT_EQ(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);

  code = RunZhostUi(Quote(scene) + L" zz --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 1u) << output;
  EXPECT_NE(output.find("the names there are \"/effects/1\", \"/effects/2\", \"Box\""), std::string::npos)
      << output;

  code = RunZhostUi(Quote(scene) + L" /effects/2 --screenshot " + Quote(shot), output);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
