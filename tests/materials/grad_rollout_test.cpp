// The gradation rollout in the material editor: the gradient editor on its frame following
// the material and the time, the zone-position buttons, zone-set presets and set as default.
#include <gtest/gtest.h>

#include <memory>

#include "coreinterface.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "hold.h"
#include "hostmaps.h"
#include "hostui.h"
#include "iparamm2.h"
#include "materials/toon/grad_rollout.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "materials/toon/zone_paste.h"
#include "resource.h"
#include "toon_fixture.h"

namespace {

using Ranges = ZoneRanges;

// Creates the folder under the temp directory, or reuses it if it already exists, and deletes
// presets.txt and defaults.ini from an earlier run, so each test starts without those files on
// disk.
std::wstring FreshFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring dir = std::wstring(temp) + name;
  CreateDirectoryW(dir.c_str(), nullptr);
  for (const wchar_t* file : {L"\\presets.txt", L"\\defaults.ini"}) DeleteFileW((dir + file).c_str());
  return dir;
}

// Keys of a section in file order.
std::vector<std::wstring> KeysOf(MemIniHandler& ini, const wchar_t* section) {
  std::vector<std::wstring> keys;
  // A missing section gives an empty list, which the deleted-material test compares against.
  if (MemIniSection* s = ini.FindSection(section, false))
    for (auto& e : s->entries) keys.push_back(e->key);
  return keys;
}

// Each test starts with an empty undo stack, an empty zone clipboard and the gradation preset and
// default stores emptied and pointed at files in a fresh temp folder. TearDown puts back the paths
// saved in SetUp, so later tests and the host use their earlier files again.
class GradRolloutTest : public testing::Test {
 protected:
  void SetUp() override {
    theHold.ClearUndoStack();
    ZoneClipboard().clear();
    ZonePasteChoice() = 0;
    folder = FreshFolder(L"zevrin-grad-rollout");
    // The current paths are read before Clear and SetPath so TearDown can restore them.
    presetsPath = GetGradationPresets().GetPath();
    defaultsPath = GetGradationDefaults().GetPath();
    GetGradationPresets().Clear();
    GetGradationPresets().SetPath((folder + L"\\presets.txt").c_str());
    GetGradationDefaults().Clear();
    GetGradationDefaults().SetPath((folder + L"\\defaults.ini").c_str());
    // Shows the host window without activating it, so the rollouts opened here sit on a visible
    // window when the simulated clicks reach their controls.
    ShowWindow(GetRolloutHostWindow(GetMaterialEditor()), SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    // Close runs before holders is cleared, so the map is destroyed while the material it shows
    // still exists. The map's control lets go of the material on close, as the first test checks.
    Close();
    GetGradationPresets().Clear();
    GetGradationPresets().SetPath(presetsPath.c_str());
    GetGradationDefaults().Clear();
    GetGradationDefaults().SetPath(defaultsPath.c_str());
    holders.clear();
    theHold.ClearUndoStack();
    // Tests move the slider time, so it goes back to 0 here and the next test reads colours at
    // time 0.
    GetCOREInterface()->SetTime(0);
    GetCOREInterface()->EnableAccelerators();
    // Handles messages still queued from the closed rollout before the next test begins.
    PumpHostMessages();
  }

  // Materials made here are owned through holders and live until holders is cleared. When greys
  // are given, each zone gets its grey as its colour, in order.
  Zvr3Mtl* Material(const Ranges& ranges, const std::vector<float>& greys = {}) {
    return ZonedMaterial(holders, ranges, greys);
  }
  // n zones of equal width.
  Zvr3Mtl* Even(int n) {
    Ranges r;
    // Float division keeps the widths equal. For example, n = 4 gives
    // {0,25},{25,50},{50,75},{75,100}, and n = 3 gives boundaries near 33.33 and 66.67.
    for (int i = 0; i < n; ++i) r.push_back({100.0f * i / n, 100.0f * (i + 1) / n});
    return Material(r);
  }

  // The rollout as the material's rollout set makes it: a map of block "grad" on dialog 103
  // in the material editor, given the gradation procedure.
  void Open(Zvr3Mtl* m) {
    // The param map is built on the grad block. CreateGradationRollout then installs the gradation
    // procedure, which the cast below gets back from the map.
    map = CreateMParamMap2(0, m->GetParamBlock(kMtlRefGradBlock), GetMaterialEditor(), GetModuleHandle(nullptr),
                           MAKEINTRESOURCE(IDD_MTL_GRAD), GetString(IDS_MTL_GRAD_ROLLOUT), 0);
    ASSERT_NE(map, nullptr);
    CreateGradationRollout(map, m, GetMaterialEditor());
    proc = dynamic_cast<Zvr3MtlGradDlgProc*>(map->GetUserDlgProc());
    ASSERT_NE(proc, nullptr);
    // Processes the dialog's setup messages before the tests read the control.
    PumpHostMessages();
  }
  void Close() {
    // A second call does nothing because the fields are null after the first, which matters when a
    // test closed the rollout before TearDown.
    if (map) DestroyParamMap2(map);
    map = nullptr;
    proc = nullptr;
  }
  // The editor shows another toon material, as the host rebinds its maps.
  void Show(Zvr3Mtl* m) {
    // The block is rebound first, then the thing. The procedure then moves its control from the
    // old material to the new one.
    map->SetParamBlock(m->GetParamBlock(kMtlRefGradBlock));
    map->SetThing(m);
  }
  HWND Item(int id) { return GetDlgItem(map->GetHWnd(), id); }
  void Click(int id) {
    RECT r;
    GetClientRect(Item(id), &r);
    // Clicks the centre of the control's client rectangle; for example, an 80x20 button is clicked
    // at (40,10).
    SendMouse(Item(id), MouseAction::LeftClick, {r.right / 2, r.bottom / 2});
  }
  void AddPreset(const TCHAR* name) {
    // The combo's child window is its edit box. It is emptied first so the typed name replaces any
    // earlier text before Add is clicked.
    HWND edit = GetWindow(Item(IDC_PRESET_COMBO), GW_CHILD);
    SetFocus(edit);
    SendMessage(edit, WM_SETTEXT, 0, LPARAM(_T("")));
    SendText(edit, name);
    Click(IDC_PRESET_ADD);
  }
  // Picks the combo's entry of that name as the user would.
  void ChoosePreset(const TCHAR* name) {
    HWND combo = Item(IDC_PRESET_COMBO);
    // A start index of -1 searches the whole list. CB_SETCURSEL sends no notification to the
    // parent, so the CBN_SELCHANGE the dialog reacts to is sent by hand.
    const LRESULT i = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
    ASSERT_NE(i, CB_ERR) << "no entry";
    SendMessage(combo, CB_SETCURSEL, WPARAM(i), 0);
    SendMessage(map->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_SELCHANGE), LPARAM(combo));
  }
  // Returns a copy taken at the time of the call, so reading it again after a time change shows
  // the new values.
  GradCtrlState Model() { return proc->Control().GetModel(); }

  std::wstring folder, presetsPath, defaultsPath;
  std::vector<std::unique_ptr<ReferenceHolder>> holders;
  IParamMap2* map = nullptr;
  Zvr3MtlGradDlgProc* proc = nullptr;
};

TEST_F(GradRolloutTest, TheEditorSitsOnTheFrameAndFollowsMaterialAndTime) {
  Zvr3Mtl* m = Material({{0, 30}, {30, 70}, {70, 100}}, {0.2f, 0.4f, 0.6f});
  Open(m);
  HWND frame = Item(IDC_GRAD_EDITOR);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(proc->Control().GetWindow(), frame);
  // The frame is subclassed: its user data points at the control and its window procedure is
  // GradCtrl::WndProc.
  EXPECT_EQ(GetWindowLongPtr(frame, GWLP_USERDATA), LONG_PTR(&proc->Control()));
  EXPECT_EQ(GetWindowLongPtr(frame, GWLP_WNDPROC), LONG_PTR(&GradCtrl::WndProc));
  EXPECT_EQ(m->GetRolloutGradCtrl(), &proc->Control());
  EXPECT_EQ(proc->GetHWnd(), map->GetHWnd());
  GradCtrlState s = Model();
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.posMax[1], 70.0f);
  EXPECT_EQ(s.colors[2].r, 0.6f);

  // An animated zone colour shows the value at the slider's time.
  IParamBlock2* zb = m->GetZone(1)->GetParamBlock(0);
  {
    // Suspending the hold keeps the controller and its key out of the undo stack.
    HoldSuspend suspend;
    ASSERT_TRUE(zb->AssignController(kZoneColor));
    // The zone's colour is 0.4 at time 0 and white at 4800. Halfway, at 2400, a linear blend gives
    // (0.4+1.0)/2 = 0.7, and the tolerance allows for a non-linear curve.
    zb->SetValue(kZoneColor, 4800, Color(1, 1, 1));
  }
  EXPECT_NEAR(Model().colors[1].r, 0.4f, 1e-6f);
  GetCOREInterface()->SetTime(4800);
  EXPECT_NEAR(Model().colors[1].r, 1.0f, 1e-6f);
  GetCOREInterface()->SetTime(2400);
  EXPECT_NEAR(Model().colors[1].r, 0.7f, 0.05f);
  GetCOREInterface()->SetTime(0);

  // Another material of the class: the same rollout shows it, the first is let go.
  Zvr3Mtl* other = Material({{0, 50}, {50, 100}});
  // The control moves to the shown material, and the first material's pointer to it is cleared.
  Show(other);
  EXPECT_EQ(proc->GetMaterial(), other);
  EXPECT_EQ(Model().Count(), 2);
  EXPECT_EQ(m->GetRolloutGradCtrl(), nullptr);
  EXPECT_EQ(other->GetRolloutGradCtrl(), &proc->Control());
  // Zone edits of the shown material reach the picture through the material.
  {
    HoldSuspend suspend;
    other->GetZone(0)->SetPosMax(40);
  }
  EXPECT_EQ(Model().posMax[0], 40.0f);

  Close();
  EXPECT_EQ(other->GetRolloutGradCtrl(), nullptr);
}

TEST_F(GradRolloutTest, AMaterialDeletedWhileShownLeavesTheButtonsHarmless) {
  Zvr3Mtl* m = Material({{0, 50}, {50, 100}});
  Open(m);
  // Deleting the material while its rollout is open must clear the procedure's pointer. Every
  // button afterwards leaves the clipboard, defaults, presets and undo stack unchanged.
  holders.clear();  // the material goes
  EXPECT_EQ(proc->GetMaterial(), nullptr);
  EXPECT_EQ(Model().Count(), 0);
  const int depth = theHold.UndoDepth();
  Click(IDC_PRESET_COPY);
  EXPECT_TRUE(ZoneClipboard().empty());
  // A one-entry clipboard gives paste something it could apply, so the check shows that paste does
  // nothing without a material.
  ZoneClipboard().push_back({0, 100, 1});
  Click(IDC_PRESET_PASTE);
  Click(IDC_PRESET_SET_DEFAULT);
  EXPECT_EQ(GetGradationDefaults().NumSections(), 0);
  AddPreset(_T("空"));
  EXPECT_EQ(KeysOf(GetGradationPresets(), L"空"), std::vector<std::wstring>{});
  EXPECT_EQ(theHold.UndoDepth(), depth);
  // Refresh, a time change and a repaint with no material only have to return.
  proc->Control().Refresh(true, true);
  GetCOREInterface()->SetTime(160);
  UpdateWindow(Item(IDC_GRAD_EDITOR));
}

TEST_F(GradRolloutTest, CopyAndPasteButtonsCarryZonePositions) {
  Zvr3Mtl* from = Material({{0, 10}, {10, 60}, {60, 100}});
  {
    HoldSuspend suspend;
    // Zone IDs 6, 7 and 8 let the paste check which copied ID reached which zone.
    for (int i = 0; i < 3; ++i) from->GetZone(i)->SetZoneID(6 + i);
  }
  Open(from);
  Click(IDC_PRESET_COPY);
  ASSERT_EQ(ZoneClipboard().size(), 3u);
  EXPECT_EQ(ZoneClipboard()[1].posMax, 60.0f);
  EXPECT_EQ(ZoneClipboard()[2].id, 8);

  Zvr3Mtl* to = Material({{0, 20}, {20, 40}, {40, 60}, {60, 80}, {80, 100}}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  Show(to);
  bool shown = false;
  // Answers the paste-choice dialog that opens when the clipboard and the material have different
  // zone counts.
  AnswerNextModalDialog([&](HWND dlg) {
    shown = true;
    CheckRadioButton(dlg, IDC_PASTE_OPTION1, IDC_PASTE_OPTION2, IDC_PASTE_OPTION2);  // drop on the left
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  const int depth = theHold.UndoDepth();
  Click(IDC_PRESET_PASTE);
  ASSERT_TRUE(shown);
  EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 10}, {10, 60}, {60, 100}}));
  // With five zones and three pasted, the left two are dropped. The remaining greys 0.3, 0.4 and
  // 0.5 take the pasted positions, so zone 0 now has 0.3.
  EXPECT_EQ(to->GetZone(0)->GetColor(0).r, 0.3f) << "the last three zones stay";
  EXPECT_EQ(to->GetZone(2)->GetZoneID(), 8);
  // The paste is one undo step, and undoing it restores both the five zones and the control's
  // picture.
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_ZONES)));
  EXPECT_EQ(Model().Count(), 3);
  theHold.Undo();
  EXPECT_EQ(to->GetZoneCount(), 5);
  EXPECT_EQ(Model().Count(), 5);
}

TEST_F(GradRolloutTest, PresetsStoreZoneSetsAndLoadAsOneStep) {
  Zvr3Mtl* eight = Even(8);
  {
    HoldSuspend suspend;
    eight->GetZone(3)->SetBlend(2);
  }
  Open(eight);
  AddPreset(_T("八"));
  MemIniHandler file(folder.c_str(), L"\\presets.txt");
  ASSERT_TRUE(file.Load(file.GetPath()));
  std::vector<std::wstring> keys = KeysOf(file, L"八");
  // The count is 73: one ZoneNum key plus nine keys for each of the eight zones, written zone by
  // zone in a fixed order.
  ASSERT_EQ(keys.size(), 1u + 8 * 9);
  EXPECT_EQ(keys[0], L"ZoneNum");
  EXPECT_EQ(std::vector<std::wstring>(keys.begin() + 1, keys.begin() + 10),
            (std::vector<std::wstring>{L"0_ID", L"0_posMin", L"0_posMax", L"0_enable", L"0_color", L"0_mapOpacity",
                                       L"0_mapEnable", L"0_blend", L"0_alpha"}));
  EXPECT_EQ(keys.back(), L"7_alpha");

  // Saved again under the same name from four zones: the count changes, the keys of zones
  // 4 to 7 stay but are never read.
  Zvr3Mtl* four = Even(4);
  Show(four);
  AddPreset(_T("八"));
  ASSERT_TRUE(file.Load(file.GetPath()));
  int count = 0;
  EXPECT_TRUE(file.ReadInt(L"八", L"ZoneNum", count));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(KeysOf(file, L"八").size(), 1u + 8 * 9);
  EXPECT_EQ(KeysOf(file, L"八").back(), L"7_alpha");

  Zvr3Mtl* two = Material({{0, 50}, {50, 100}});
  Zvr3Zone* kept = two->GetZone(0);
  Show(two);
  const int depth = theHold.UndoDepth();
  // Loading reads ZoneNum 4 and takes four zones even though eight zones' keys are in the section.
  ChoosePreset(_T("八"));
  ASSERT_EQ(two->GetZoneCount(), 4);
  EXPECT_EQ(ZoneRangesOf(two), ZoneRangesOf(four));
  EXPECT_EQ(two->GetSelectedZone(), 0);
  EXPECT_EQ(Model().Count(), 4);
  // The whole load is a single undo step. Undoing it brings back the original zone object itself,
  // not a rebuilt copy.
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  theHold.Undo();
  ASSERT_EQ(two->GetZoneCount(), 2);
  EXPECT_EQ(two->GetZone(0), kept);

  // A preset of the eight zones read back keeps what the zones held.
  Show(eight);
  AddPreset(_T("八b"));
  ChoosePreset(_T("八b"));
  // A save and load through a preset keeps a non-default blend on zone 3.
  EXPECT_EQ(eight->GetZone(3)->GetBlend(), 2);
}

TEST_F(GradRolloutTest, SetAsDefaultGivesNewMaterialsTheZonesWithoutMapsOrStrokes) {
  EnsureStrokeClass();
  Zvr3Mtl* m = Material({{0, 25}, {40, 100}}, {0.25f, 0.75f});
  {
    HoldSuspend suspend;
    Zvr3Zone* z = m->GetZone(1);
    z->SetZoneID(7);
    z->SetBlend(3);
    IParamBlock2* b = z->GetParamBlock(0);
    b->SetValue(kZoneEnable, 0, 0);
    b->SetValue(kZoneMapOpacity, 0, 35.0f);
    b->SetValue(kZoneMapEnable, 0, 1);
    b->SetValue(kZoneAlpha, 0, 60.0f);
    z->SetZoneSubTexmap(0, new Checker());
    // This zone carries values the defaults should keep (ID, blend, enable, map opacity and
    // enable, alpha) and a map and strokes they should drop.
    z->SetStrokeNum(2);
  }
  Open(m);
  Click(IDC_PRESET_SET_DEFAULT);
  MemIniHandler file(folder.c_str(), L"\\defaults.ini");
  ASSERT_TRUE(file.Load(file.GetPath()));
  ASSERT_EQ(file.NumSections(), 1);
  EXPECT_EQ(file.GetSection(0)->name, L"Default");
  // The count is 19: one ZoneNum key plus nine keys for each of the two zones, under a single
  // section named Default.
  EXPECT_EQ(KeysOf(file, L"Default").size(), 1u + 2 * 9);

  // A material made through the class registry picks up the saved defaults when it is built.
  auto* fresh = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  ReferenceHolder keep;
  keep.SetRef(fresh);
  ASSERT_EQ(fresh->GetZoneCount(), 2);
  Zvr3Zone* z = fresh->GetZone(1);
  // The gap between 25 and 40 is kept, so positions are stored per zone and not recomputed.
  EXPECT_EQ(ZoneRangesOf(fresh), (Ranges{{0, 25}, {40, 100}}));
  EXPECT_EQ(z->GetZoneID(), 7);
  EXPECT_EQ(z->GetColor(0), Color(0.75f, 0.75f, 0.75f));
  EXPECT_EQ(z->GetBlend(), 3);
  IParamBlock2* b = z->GetParamBlock(0);
  EXPECT_EQ(b->GetInt(kZoneEnable), 0);
  EXPECT_EQ(b->GetFloat(kZoneMapOpacity), 35.0f);
  EXPECT_EQ(b->GetInt(kZoneMapEnable), 1);
  EXPECT_EQ(b->GetFloat(kZoneAlpha), 60.0f);
  EXPECT_EQ(z->GetColorMap(), nullptr);
  EXPECT_EQ(z->GetStrokeCount(), 0);
  EXPECT_EQ(fresh->GetZone(0)->GetColor(0), Color(0.25f, 0.25f, 0.25f));
}

TEST_F(GradRolloutTest, AFailedSetAsDefaultKeepsTheDefaultsInMemory) {
  Zvr3Mtl* saved = Material({{0, 60}, {60, 100}});
  // A successful save first puts a known two-zone set in memory.
  ASSERT_TRUE(SaveGradationDefaults(GetGradationDefaults(), saved));
  // The folder goes away (or there never was a settings folder): nothing can be written.
  for (const wchar_t* path : {L"", L"Z:\\no\\such\\folder\\defaults.ini"}) {
    SCOPED_TRACE(path[0] ? "missing folder" : "empty path");
    // An empty path and a path in a folder that does not exist both make writing fail.
    GetGradationDefaults().SetPath(path);
    Zvr3Mtl* other = Even(5);
    EXPECT_FALSE(SaveGradationDefaults(GetGradationDefaults(), other));
    Open(other);
    Click(IDC_PRESET_SET_DEFAULT);
    Close();
    int count = 0;
    // Even after the failed save and the failed button click, the memory still holds the earlier
    // two-zone section, and loading from it gives its ranges.
    EXPECT_TRUE(GetGradationDefaults().ReadInt(L"Default", L"ZoneNum", count));
    EXPECT_EQ(count, 2);
    Zvr3Mtl* fresh = Material({});
    ASSERT_TRUE(LoadGradationZones(&GetGradationDefaults(), fresh, L"Default", false));
    EXPECT_EQ(ZoneRangesOf(fresh), (Ranges{{0, 60}, {60, 100}}));
  }
  // A null material also makes the save return false.
  EXPECT_FALSE(SaveGradationDefaults(GetGradationDefaults(), nullptr));
}

TEST_F(GradRolloutTest, AHugeZoneCountMakesNoMoreZonesThanTheListHolds) {
  MemIniHandler& ini = GetGradationPresets();
  Zvr3Mtl* m = Material({{0, 100}});
  const int warnings = GetToonMessageLog().count;
  // Each of these counts is above the limit, so the load stops at kMaxZones zones and logs a
  // warning. Only ZoneNum and zone 0's ID are written, yet the load still succeeds and zone 0 gets
  // ID 5.
  for (const wchar_t* count : {L"2147483647", L"201", L"250"}) {
    SCOPED_TRACE(testing::Message() << "ZoneNum " << _wtoi(count));
    ini.WriteString(L"huge", L"ZoneNum", count);
    ini.WriteString(L"huge", L"0_ID", L"5");
    ASSERT_TRUE(LoadGradationZones(&ini, m, L"huge", true));
    EXPECT_EQ(m->GetZoneCount(), kMaxZones);
    EXPECT_EQ(m->GetZone(0)->GetZoneID(), 5);
  }
  EXPECT_GT(GetToonMessageLog().count, warnings) << "the list's limit warns";
  // Exactly the limit is taken whole, without a warning.
  const int before = GetToonMessageLog().count;
  // A ZoneNum of 200 fills the list exactly: the zone count is kMaxZones and no new message is
  // logged.
  ini.WriteString(L"huge", L"ZoneNum", L"200");
  ASSERT_TRUE(LoadGradationZones(&ini, m, L"huge", false));
  EXPECT_EQ(m->GetZoneCount(), kMaxZones);
  EXPECT_EQ(GetToonMessageLog().count, before);
}

}  // namespace
