// The toon material's rollouts in the host's material editor: the basic rollout's combo,
// labels and enable rules, the zone rollout's tabs, stroke rows, stroke commands, copy and
// paste, and the hand-over between two toon materials.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "hold.h"
#include "host.h"
#include "hostdlgids.h"
#include "hostmaps.h"
#include "hostui.h"
#include "lines/mtl_line.h"
#include "materials/toon/grad_rollout.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_mtl_rollouts.h"
#include "materials/toon/zone.h"
#include "materials/toon/zone_rollout.h"
#include "module_text.h"
#include "notify.h"
#include "resource.h"
#include "toon_fixture.h"

namespace {

// Formats n as decimal text so it can be compared with the stroke count the zone rollout shows;
// the 16-character buffer holds any int with its sign and terminator.
MSTR Num(int n) {
  TCHAR t[16] = {};
  _sntprintf(t, 15, _T("%d"), n);
  return t;
}

// Reads at most 255 characters of a control's text; the zeroed buffer makes a failed read come
// back as an empty string.
MSTR WindowText(HWND w) {
  TCHAR text[256] = {};
  GetWindowText(w, text, 255);
  return text;
}

// Returns a fixed marker when the window is not a custom button, so a wrong control fails the
// comparison instead of crashing; the text is copied before the interface is released.
MSTR ButtonText(HWND w) {
  ICustButton* b = GetICustButton(w);
  if (!b) return _T("(no button)");
  const MSTR text = b->GetText();
  ReleaseICustButton(b);
  return text;
}

// Each test starts from a reset scene with a fresh toon material open in the material editor, with
// the basic rollout's window and the zone rollout's map and window cached. A test that moves the
// editor elsewhere and back must look the basic window up again.
class ToonRollouts : public testing::Test {
 protected:
  // The order matters: the material must exist and the undo stack be cleared before it is opened,
  // because its rollouts only exist once the editor shows it, and later undo depths are counted
  // from an empty stack.
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    EnsureStrokeClass();
    mtl = NewMaterial();
    theHold.ClearUndoStack();
    ASSERT_TRUE(EditInMaterialEditor(mtl));
    IParamMap2* basic = mtl->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(basic, nullptr);
    basicWnd = basic->GetHWnd();
    // The rollout's own object must be registered, not just its parameter map.
    ASSERT_NE(FindBasicRollout(mtl), nullptr);
    zoneMap = mtl->GetZoneRollout();
    ASSERT_NE(zoneMap, nullptr);
    zoneWnd = zoneMap->GetHWnd();
    ASSERT_NE(zoneWnd, nullptr);
  }
  // The editor is closed before the holders in keep drop the materials, so no rollout still shows
  // one. The stroke set clipboard is global and would otherwise carry copied strokes into the next
  // test.
  void TearDown() override {
    EditInMaterialEditor(nullptr);
    keep.clear();
    GetStrokeSetClipboard().Clear();
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // Each material gets its own ReferenceHolder in keep, so it stays referenced until TearDown
  // whichever material the editor shows.
  Zvr3Mtl* NewMaterial() {
    auto* m = static_cast<Zvr3Mtl*>(GetZvr3MtlDesc()->Create(FALSE));
    keep.push_back(std::make_unique<ReferenceHolder>());
    keep.back()->SetRef(m);
    return m;
  }
  // Parameter block 0 is the one the basic rollout's map edits.
  IParamBlock2* Basic() { return mtl->GetParamBlock(0); }
  HWND B(int id) { return GetDlgItem(basicWnd, id); }
  HWND Z(int id) { return GetDlgItem(zoneWnd, id); }
  bool Enabled(HWND w) { return IsWindowEnabled(w) != FALSE; }
  // Reads the WS_VISIBLE style bit instead of IsWindowVisible, so a row counts as shown even when
  // its rollout is scrolled away or its parent is hidden.
  bool Visible(HWND w) { return (GetWindowLongPtr(w, GWL_STYLE) & WS_VISIBLE) != 0; }
  // Sends what a control sends its parent, with the control's handle in lParam, so the dialog
  // procedure handles it as a real click or notification.
  void Command(HWND dialog, int id, int code = BN_CLICKED) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
  }
  // CB_SETCURSEL raises no notification, so CBN_SELCHANGE is sent by hand to make the dialog react
  // as it would to the user.
  void ChooseCombo(HWND dialog, int id, int index) {
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
    Command(dialog, id, CBN_SELCHANGE);
  }
  int ComboSel(HWND dialog, int id) { return int(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }
  // TCM_SETCURSEL does not notify the parent either, so the TCN_SELCHANGE header is built here and
  // sent to the zone rollout.
  void ChooseTab(int index) {
    HWND tabs = Z(IDC_ZR_TABS);
    SendMessage(tabs, TCM_SETCURSEL, WPARAM(index), 0);
    NMHDR hdr{tabs, UINT_PTR(IDC_ZR_TABS), UINT(TCN_SELCHANGE)};
    SendMessage(zoneWnd, WM_NOTIFY, IDC_ZR_TABS, LPARAM(&hdr));
  }
  // Gives the zone the rollout's dialog procedure currently displays, or null if the procedure is
  // of another class.
  Zvr3Zone* Shown() {
    auto* proc = dynamic_cast<Zvr3ZoneDlgProc*>(zoneMap->GetUserDlgProc());
    return proc ? proc->GetZone() : nullptr;
  }
  // Strokes without undo, switches as given.
  void GiveStrokes(Zvr3Zone* zone, int n, std::vector<int> switches = {}) {
    // With holding suspended, setting up strokes leaves no undo records. Switches are applied, at
    // time 0, only to the first switches.size() strokes.
    HoldSuspend suspend;
    zone->SetStrokeNum(n);
    for (int i = 0; i < int(switches.size()); ++i) zone->SetStrokeEnable(i, switches[i], 0);
  }
  // Enable switches at time 0, in stroke index order.
  std::vector<int> Switches(Zvr3Zone* zone) {
    std::vector<int> s;
    for (int i = 0; i < zone->GetStrokeCount(); ++i) s.push_back(zone->GetStrokeEnable(i, 0));
    return s;
  }
  // Stroke references in index order, compared by identity to tell instances from copies.
  std::vector<ReferenceTarget*> Strokes(Zvr3Zone* zone) {
    std::vector<ReferenceTarget*> s;
    for (int i = 0; i < zone->GetStrokeCount(); ++i) s.push_back(zone->GetStrokeRef(i));
    return s;
  }

  std::vector<std::unique_ptr<ReferenceHolder>> keep;  // one per material
  Zvr3Mtl* mtl = nullptr;
  // Replaced after the editor has gone down to a sub-object and back up.
  HWND basicWnd = nullptr;
  IParamMap2* zoneMap = nullptr;
  HWND zoneWnd = nullptr;
};

// Index r is the r-th row from the top of the zone rollout; there are always five rows, whatever
// the stroke count.
const int kRowLabels[5] = {IDC_ZR_ROW0_LABEL, IDC_ZR_ROW1_LABEL, IDC_ZR_ROW2_LABEL, IDC_ZR_ROW3_LABEL,
                           IDC_ZR_ROW4_LABEL};
const int kRowChecks[5] = {IDC_ZR_ROW0_CHECK, IDC_ZR_ROW1_CHECK, IDC_ZR_ROW2_CHECK, IDC_ZR_ROW3_CHECK,
                           IDC_ZR_ROW4_CHECK};
const int kRowMaps[5] = {IDC_ZR_ROW0_MAP, IDC_ZR_ROW1_MAP, IDC_ZR_ROW2_MAP, IDC_ZR_ROW3_MAP, IDC_ZR_ROW4_MAP};

// The two sub-material buttons keep their slot names even after a named material is placed in one.
TEST_F(ToonRollouts, SubMaterialButtonsNameTheirSlotsWhateverTheyHold) {
  EXPECT_EQ(ButtonText(B(IDC_MTLB_EXT_MTL)), Str(IDS_MTL_SLOT_EXT));
  EXPECT_EQ(ButtonText(B(IDC_MTLB_LINE_MTL)), Str(IDS_MTL_SLOT_LINE));
  auto* ex = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID));
  ex->SetName(_T("other settings"));
  Basic()->SetValue(kMtlExtMaterial, 0, static_cast<ReferenceTarget*>(ex));
  // Invalidate makes the map refresh its controls from the block before the text is read.
  mtl->GetParamBlock(0)->GetMap(0)->Invalidate();
  EXPECT_EQ(ButtonText(B(IDC_MTLB_EXT_MTL)), Str(IDS_MTL_SLOT_EXT));
  EXPECT_EQ(ButtonText(B(IDC_MTLB_LINE_MTL)), Str(IDS_MTL_SLOT_LINE));
}

// The sub-material and map buttons take the editor down to what they hold; its bar goes up.
TEST_F(ToonRollouts, SubMaterialAndMapButtonsOpenWhatTheyHoldAndTheEditorGoesBackUp) {
  // Messages are pumped after the click because the move to the held object is posted, not done
  // during the press.
  auto click = [&](int id) {
    SendMessage(basicWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(B(id)));
    PumpHostMessages();
  };
  HWND editor = GetRolloutHostWindow(GetMaterialEditor());
  auto up = [&] {
    SendMessage(editor, WM_COMMAND, MAKEWPARAM(IDC_HOST_MTL_PARENT, BN_CLICKED), 0);
    PumpHostMessages();
  };
  auto* ex = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID));
  auto* line = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
  ASSERT_NE(ex, nullptr);
  ASSERT_NE(line, nullptr);
  Basic()->SetValue(kMtlExtMaterial, 0, static_cast<ReferenceTarget*>(ex));
  Basic()->SetValue(kMtlLineMaterial, 0, static_cast<ReferenceTarget*>(line));
  // Cleared so the depth check after the click shows that opening a sub-material records nothing.
  theHold.ClearUndoStack();
  click(IDC_MTLB_EXT_MTL);
  EXPECT_EQ(GetMaterialEditorObject(), ex);
  ASSERT_NE(ex->GetParamBlock(0), nullptr);
  EXPECT_NE(ex->GetParamBlock(0)->GetMap(0), nullptr) << "the advanced settings' rollout shows";
  EXPECT_EQ(theHold.UndoDepth(), 0);
  up();
  ASSERT_EQ(GetMaterialEditorObject(), mtl);
  // Going down and back up rebuilds the material's rollouts, so the cached basic window is looked
  // up again.
  basicWnd = mtl->GetParamBlock(0)->GetMap(0)->GetHWnd();

  click(IDC_MTLB_LINE_MTL);
  EXPECT_EQ(GetMaterialEditorObject(), line);
  up();
  basicWnd = mtl->GetParamBlock(0)->GetMap(0)->GetHWnd();

  // A bump map in its slot: the button goes to it.
  auto* bump = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, CHECKER_CLASS_ID));
  Basic()->SetValue(kMtlBumpMap, 0, static_cast<ReferenceTarget*>(bump));
  click(IDC_MTLB_BUMP_MAP);
  EXPECT_EQ(GetMaterialEditorObject(), bump);
  up();
  EXPECT_EQ(GetMaterialEditorObject(), mtl);
  // Reads the window from the map directly, because basicWnd was not refreshed after this last
  // trip.
  EXPECT_EQ(ButtonText(GetDlgItem(mtl->GetParamBlock(0)->GetMap(0)->GetHWnd(), IDC_MTLB_EXT_MTL)),
            Str(IDS_MTL_SLOT_EXT));
}

// A zone's stroke map dragged from its row's button onto another row's is put in that row.
// The host's button asked for the map under it with no drag type, which the map buttons'
// manager answers with nothing, so no drag began; and the drop found the rows' group box.
TEST_F(ToonRollouts, AStrokeMapDraggedOntoAnotherRowGoesThere) {
  Zvr3Zone* zone = Shown();
  ASSERT_NE(zone, nullptr);
  GiveStrokes(zone, 2);
  ChooseTab(0);
  const std::vector<ReferenceTarget*> before = Strokes(zone);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NE(before[0], nullptr);
  ASSERT_NE(before[0], before[1]);
  // The map buttons of rows 0 and 1, which show strokes 0 and 1 because the first visible stroke
  // is 0.
  HWND from = Z(kRowMaps[0]), to = Z(kRowMaps[1]);
  ASSERT_TRUE(Visible(from) && Visible(to));
  // The rows scrolled into the editor's view: a drop finds only what is in it.
  IRollupWindow* rollup = GetMaterialEditor()->GetIRollup();
  RECT a, b, view;
  GetWindowRect(from, &a);
  GetWindowRect(rollup->GetHwnd(), &view);
  // Moves the rollup by the distance between the row's top and the view's top, less 10 pixels. For
  // example, a row at 500 under a view top of 200 raises the scroll position by 290, leaving the
  // row 10 pixels below the view's top.
  rollup->SetScrollPos(rollup->GetScrollPos() + (a.top - view.top) - 10);
  GetWindowRect(from, &a);
  GetWindowRect(to, &b);
  // The target row must also fall inside the view, or the drop would find nothing.
  ASSERT_LT(b.bottom, view.bottom);
  const POINT start{6, 6};
  // The end point is in the source button's coordinates: b's corner minus a's gives the target's
  // offset, so a at (100, 300) and b at (100, 330) give (8, 36).
  const POINT end{b.left + 8 - a.left, b.top + 6 - a.top};
  SendMouse(from, MouseAction::LeftDown, start);
  SendMouse(from, MouseAction::Move, end);
  SendMouse(from, MouseAction::LeftUp, end);
  // Row 0 keeps its stroke, and row 1 now holds that same map rather than a copy.
  EXPECT_EQ(Strokes(zone)[0], before[0]);
  EXPECT_EQ(Strokes(zone)[1], before[0]);
}

// Unlike the slot-named buttons above, this one shows the held material's name and stops showing
// it once the slot is cleared.
TEST_F(ToonRollouts, BasicMaterialButtonFollowsSetSubMtl) {
  auto* plain = new StdMtl();
  plain->SetName(_T("plain"));
  mtl->SetSubMtl(0, plain);
  EXPECT_EQ(ButtonText(B(1000)), MSTR(_T("plain")));
  mtl->SetSubMtl(0, nullptr);
  EXPECT_NE(ButtonText(B(1000)), MSTR(_T("plain")));
}

// The level and glossiness buttons show "M" only while their slot holds a map, with the map's full
// name as tooltip; sub-texmap 1 drives only the level button.
TEST_F(ToonRollouts, LevelAndGlossinessButtonsShowWhetherAMapIsThere) {
  EXPECT_EQ(ButtonText(B(IDC_MTLB_HI_LEVEL_MAP)), MSTR());
  EXPECT_EQ(ButtonText(B(IDC_MTLB_HI_GROSS_MAP)), MSTR());
  auto* map = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID));
  map->SetName(_T("level"));
  mtl->SetSubTexmap(1, map);
  EXPECT_EQ(ButtonText(B(IDC_MTLB_HI_LEVEL_MAP)), MSTR(_T("M")));
  ICustButton* b = GetICustButton(B(IDC_MTLB_HI_LEVEL_MAP));
  EXPECT_EQ(b->GetTooltip(), MapFullName(map));
  ReleaseICustButton(b);
  EXPECT_EQ(ButtonText(B(IDC_MTLB_HI_GROSS_MAP)), MSTR());
  mtl->SetSubTexmap(1, nullptr);
  EXPECT_EQ(ButtonText(B(IDC_MTLB_HI_LEVEL_MAP)), MSTR());
}

// The bump and reflection maps sit in the material's own references: undo and redo put them
// back there, and their buttons name what the slots hold then.
TEST_F(ToonRollouts, MapButtonsFollowUndoAndRedoOfTheirSlots) {
  // Each pair is a parameter ID and the button that shows it.
  for (const auto& [id, control] : {std::pair{kMtlBumpMap, IDC_MTLB_BUMP_MAP},
                                    std::pair{kMtlReflecMap, IDC_MTLB_REFLEC_MAP}}) {
    // Tags failures with the control ID, since both slots run through the same steps.
    SCOPED_TRACE(control);
    theHold.ClearUndoStack();
    // Remembers what the empty slot's button says, so both undo and redo can be checked against
    // it.
    const MSTR none = ButtonText(B(control));
    auto* map = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID));
    map->SetName(_T("undone"));
    theHold.Begin();
    Basic()->SetValue(id, 0, map);
    theHold.Accept(_T("map"));
    // Another parameter changes after it, so the block last spoke of something else.
    theHold.Begin();
    Basic()->SetValue(kMtlBumpAmount, 0, Basic()->GetFloat(kMtlBumpAmount) + 1.0f);
    theHold.Accept(_T("amount"));
    const MSTR named = ButtonText(B(control));
    EXPECT_NE(named, none);
    // The first undo removes the amount change, the second the map.
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(ButtonText(B(control)), none);
    // One redo brings back only the map; the amount stays undone.
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(ButtonText(B(control)), named);
  }
}

// Each rule names a switch and the controls that must be enabled exactly when it is on.
TEST_F(ToonRollouts, DependentControlsFollowTheirSwitches) {
  struct Rule {
    ParamID sw;
    std::vector<int> controls;
  };
  const Rule rules[] = {
      {kMtlHiMapchEnable, {IDC_MTLB_HI_MAPCH_CHANNEL_EDIT, IDC_MTLB_HI_MAPCH_CHANNEL_SPIN}},
      {kMtlBumpEnable, {IDC_MTLB_BUMP_HI_DISABLE}},
      {kMtlRndAuto, {IDC_MTLB_RND_INTERVAL_EDIT, IDC_MTLB_RND_INTERVAL_SPIN, IDC_MTLB_RND_MOVE_DETECT}},
      {kMtlStrokeOnly, {IDC_MTLB_STROKE_HFACE}},
  };
  for (const Rule& r : rules) {
    // Turning off, on, then off again checks both directions and leaves every switch off for the
    // next rule.
    for (int on : {0, 1, 0}) {
      Basic()->SetValue(r.sw, 0, on);
      for (int id : r.controls) EXPECT_EQ(Enabled(B(id)), on != 0) << "switch " << r.sw << " control " << id;
    }
  }
  // Through the check box as the user clicks it.
  SendMessage(B(IDC_MTLB_RND_AUTO), BM_CLICK, 0, 0);
  EXPECT_EQ(Basic()->GetInt(kMtlRndAuto, 0), 1);
  EXPECT_TRUE(Enabled(B(IDC_MTLB_RND_MOVE_DETECT)));
}

TEST_F(ToonRollouts, HighlightBlendComboIsOneUndoStepAndFollowsUndo) {
  // The combo holds 16 blend modes and starts on the first.
  EXPECT_EQ(SendMessage(B(IDC_MTLB_HI_BLEND), CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(ComboSel(basicWnd, IDC_MTLB_HI_BLEND), 0);
  ChooseCombo(basicWnd, IDC_MTLB_HI_BLEND, 1);
  EXPECT_EQ(Basic()->GetInt(kMtlHiBlend, 0), 1);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  // Choosing the mode already set leaves the undo depth at 1.
  ChooseCombo(basicWnd, IDC_MTLB_HI_BLEND, 1);
  EXPECT_EQ(theHold.UndoDepth(), 1) << "the same mode records nothing";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Basic()->GetInt(kMtlHiBlend, 0), 0);
  EXPECT_EQ(ComboSel(basicWnd, IDC_MTLB_HI_BLEND), 0);
  // Set straight on the block, outside any hold: the combo still follows.
  Basic()->SetValue(kMtlHiBlend, 0, 7);
  EXPECT_EQ(ComboSel(basicWnd, IDC_MTLB_HI_BLEND), 7);
}

TEST_F(ToonRollouts, TabsSelectZonesAndPositionsKeepToTheirNeighbours) {
  const int n = mtl->GetZoneCount();
  ASSERT_GE(n, 3);
  HWND tabs = Z(IDC_ZR_TABS);
  // One tab per zone.
  ASSERT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), n);
  TCHAR text[32] = {};
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 31;
  SendMessage(tabs, TCM_GETITEM, 1, LPARAM(&item));
  EXPECT_EQ(MSTR(text), mtl->GetZoneName(1));
  EXPECT_EQ(Shown(), mtl->GetZone(0));
  EXPECT_FALSE(Enabled(Z(IDC_ZR_MIN_EDIT))) << "the first zone starts at 0";
  EXPECT_TRUE(Enabled(Z(IDC_ZR_MAX_EDIT)));

  ChooseTab(1);
  EXPECT_EQ(mtl->GetSelectedZone(), 1);
  EXPECT_EQ(Shown(), mtl->GetZone(1));
  EXPECT_EQ(zoneMap->GetParamBlock(), mtl->GetZone(1)->GetParamBlock(0));
  EXPECT_TRUE(Enabled(Z(IDC_ZR_MIN_EDIT)));
  // The min spinner ranges from the previous zone's min to this zone's max, and the max spinner
  // from this zone's min to the next zone's max. With zone 1 shown, zone 1's ends can move only
  // within zones 0 and 2.
  ISpinnerControl* lo = GetISpinner(Z(IDC_ZR_MIN_SPIN));
  ISpinnerControl* hi = GetISpinner(Z(IDC_ZR_MAX_SPIN));
  EXPECT_FLOAT_EQ(lo->GetMin(), mtl->GetZone(0)->GetPosMin());
  EXPECT_FLOAT_EQ(lo->GetMax(), mtl->GetZone(1)->GetPosMax());
  EXPECT_FLOAT_EQ(hi->GetMin(), mtl->GetZone(1)->GetPosMin());
  EXPECT_FLOAT_EQ(hi->GetMax(), mtl->GetZone(2)->GetPosMax());
  EXPECT_FLOAT_EQ(lo->GetFVal(), mtl->GetZone(1)->GetPosMin());

  // Selecting through the material moves the tab selection too.
  mtl->SelectZone(n - 1);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), n - 1);
  EXPECT_FALSE(Enabled(Z(IDC_ZR_MAX_EDIT))) << "the last zone ends at 100";
  EXPECT_FLOAT_EQ(hi->GetMax(), 100.0f);
  ReleaseISpinner(lo);
  ReleaseISpinner(hi);

  // A new zone refills the tabs.
  mtl->InsertZoneAt(99.0f);
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), n + 1);
}

// A new list's ends are forced before the zone is shown: the spinner limits come from the
// final ends, after the replacement and after its undo and redo.
TEST_F(ToonRollouts, ReplacedListShowsItsForcedEndsInTheLimits) {
  // Index 1 is selected first so that, after the replacement, list[1] is the zone shown.
  mtl->SelectZone(1);
  std::vector<ReferenceTarget*> list;
  // The ends are 10 and 90; the expected limits of 0 and 100 show that the outer ends were forced
  // before the zone was shown.
  for (auto [lo, hi] : {std::pair{10.0f, 40.0f}, {40.0f, 70.0f}, {70.0f, 90.0f}}) {
    Zvr3Zone* z = mtl->CreateZone();
    z->SetPosMin(lo);
    z->SetPosMax(hi);
    list.push_back(z);
  }
  // One hold makes the replacement a single step for the undo and redo below.
  theHold.Begin();
  mtl->SetZones(list);
  theHold.Accept(_T("zones"));
  ASSERT_EQ(Shown(), list[1]);
  ISpinnerControl* lo = GetISpinner(Z(IDC_ZR_MIN_SPIN));
  ISpinnerControl* hi = GetISpinner(Z(IDC_ZR_MAX_SPIN));
  EXPECT_FLOAT_EQ(lo->GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(hi->GetMax(), 100.0f);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Redo());
  // Undo and redo must again show list[1] with the forced limits, not the ends given at creation.
  ASSERT_EQ(Shown(), list[1]);
  EXPECT_FLOAT_EQ(lo->GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(hi->GetMax(), 100.0f);
  ReleaseISpinner(lo);
  ReleaseISpinner(hi);
}

// Editing another toon material hands the same zone rollout over, opened on the other material's
// selected zone, and the first material forgets it.
TEST_F(ToonRollouts, SwitchingToAnotherToonMaterialKeepsTheZoneRolloutOpen) {
  Zvr3Mtl* other = NewMaterial();
  other->SelectZone(2);
  ASSERT_TRUE(EditInMaterialEditor(other));
  EXPECT_EQ(other->GetZoneRollout(), zoneMap) << "the same rollout";
  EXPECT_EQ(mtl->GetZoneRollout(), nullptr);
  EXPECT_EQ(Shown(), other->GetZone(2));
  EXPECT_EQ(zoneMap->GetParamBlock(), other->GetZone(2)->GetParamBlock(0));
  EXPECT_EQ(SendMessage(Z(IDC_ZR_TABS), TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(FindBasicRollout(other)->GetMaterial(), other);
  // basicWnd from SetUp still answers, so the basic rollout's window is kept across the switch as
  // well.
  EXPECT_EQ(ButtonText(B(IDC_MTLB_EXT_MTL)), Str(IDS_MTL_SLOT_EXT));
  // Selecting in the first material no longer moves the rollout.
  EXPECT_EQ(mtl->SelectZone(1), 0);
  EXPECT_EQ(Shown(), other->GetZone(2));
  EXPECT_EQ(other->SelectZone(0), 1);
  EXPECT_EQ(Shown(), other->GetZone(0));
}

TEST_F(ToonRollouts, TheGradationRolloutShowsTheMaterialsGradientEditor) {
  // The gradation rollout is the map of the block at kMtlRefGradBlock; its procedure holds the
  // material and the gradient control the material hands out.
  IParamMap2* grad = mtl->GetParamBlock(kMtlRefGradBlock)->GetMap(0);
  ASSERT_NE(grad, nullptr);
  auto* proc = dynamic_cast<Zvr3MtlGradDlgProc*>(grad->GetUserDlgProc());
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->GetMaterial(), mtl);
  EXPECT_EQ(mtl->GetRolloutGradCtrl(), &proc->Control());
  Zvr3Mtl* other = NewMaterial();
  ASSERT_TRUE(EditInMaterialEditor(other));
  // The same procedure is moved over to the material now being edited.
  EXPECT_EQ(proc->GetMaterial(), other);
}

TEST_F(ToonRollouts, MapButtonPressesGoToTheMapOnceThePressIsOver) {
  Zvr3Zone* zone = mtl->GetZone(0);
  GiveStrokes(zone, 1);
  // An empty slot: the editor browses; cancelled, nothing changes.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  Command(zoneWnd, IDC_ZR_COLOR_MAP);
  PumpHostMessages();
  EXPECT_EQ(zone->GetColorMap(), nullptr);
  EXPECT_EQ(mtl->GetZoneRollout(), zoneMap);
  // A cancelled browse leaves the slot empty, the rollout open and nothing recorded.
  EXPECT_EQ(theHold.UndoDepth(), 0);
  // A stroke: the editor shows it instead of the material.
  Command(zoneWnd, IDC_ZR_ROW0_MAP);
  EXPECT_EQ(mtl->GetZoneRollout(), zoneMap) << "posted: nothing closes during the press";
  PumpHostMessages();
  // After the posted move, the editor shows the stroke, and the material's zone and basic maps are
  // both gone.
  EXPECT_EQ(mtl->GetZoneRollout(), nullptr);
  EXPECT_EQ(mtl->GetParamBlock(0)->GetMap(0), nullptr);
}

TEST_F(ToonRollouts, ClosingTheEditorForgetsTheZoneRollout) {
  EditInMaterialEditor(nullptr);
  EXPECT_EQ(mtl->GetZoneRollout(), nullptr);
  // With no rollout, selecting returns 0.
  EXPECT_EQ(mtl->SelectZone(1), 0);
}

TEST_F(ToonRollouts, StrokeRowsShowTheVisibleStrokesAndTheScrollBarItsRange) {
  Zvr3Zone* zone = mtl->GetZone(0);
  struct Case {
    int count, first;
    std::vector<const TCHAR*> labels;
    bool scroll;
  };
  // The stroke with index i is numbered count - i, so 7 strokes from 2 label row 0 as 7 - 2 = 5. A
  // row is shown while first + r < count, hidden rows get empty labels, and the scroll bar is
  // enabled only above five strokes.
  const Case cases[] = {
      {7, 2, {_T("5 :"), _T("4 :"), _T("3 :"), _T("2 :"), _T("1 :")}, true},
      {3, 0, {_T("3 :"), _T("2 :"), _T("1 :"), _T(""), _T("")}, false},
      {6, 0, {_T("6 :"), _T("5 :"), _T("4 :"), _T("3 :"), _T("2 :")}, true},
      {0, 0, {_T(""), _T(""), _T(""), _T(""), _T("")}, false},
  };
  for (const Case& c : cases) {
    // Each case replaces the previous stroke count on the same zone.
    GiveStrokes(zone, c.count);
    zone->SetFirstVisibleStroke(c.first);
    EXPECT_EQ(zone->GetFirstVisibleStroke(), c.first);
    EXPECT_EQ(WindowText(Z(IDC_ZR_STROKE_COUNT)), Num(c.count));
    for (int r = 0; r < 5; ++r) {
      EXPECT_EQ(WindowText(Z(kRowLabels[r])), MSTR(c.labels[r])) << c.count << " strokes, row " << r;
      const bool shown = c.first + r < c.count;
      EXPECT_EQ(Visible(Z(kRowMaps[r])), shown) << c.count << " strokes, row " << r;
      EXPECT_EQ(Visible(Z(kRowChecks[r])), shown) << c.count << " strokes, row " << r;
    }
    EXPECT_EQ(Enabled(Z(IDC_ZR_SCROLL)), c.scroll) << c.count;
    EXPECT_EQ(Enabled(Z(IDC_ZR_DELETE)), c.count > 0);
    EXPECT_EQ(Enabled(Z(IDC_ZR_COPY)), c.count > 0);
    if (c.scroll) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_ALL;
      GetScrollInfo(Z(IDC_ZR_SCROLL), SB_CTL, &info);
      // A range of 0 to count with a page of 6 leaves count - 5 as the last position: for 7
      // strokes, 7 - 6 + 1 = 2.
      EXPECT_EQ(info.nMax, c.count);
      EXPECT_EQ(int(info.nPage), 6);
      EXPECT_EQ(info.nPos, c.first);
    }
  }
  // 7 strokes from 2: the last five show, one line down is refused.
  GiveStrokes(zone, 7);
  zone->SetFirstVisibleStroke(2);
  SendMessage(zoneWnd, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), LPARAM(Z(IDC_ZR_SCROLL)));
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 2);
  SendMessage(zoneWnd, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), LPARAM(Z(IDC_ZR_SCROLL)));
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 1);
  SendMessage(zoneWnd, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), LPARAM(Z(IDC_ZR_SCROLL)));
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 0);
  // The thumb position travels in the high word of wParam.
  SendMessage(zoneWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), LPARAM(Z(IDC_ZR_SCROLL)));
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 2);
  EXPECT_EQ(WindowText(Z(IDC_ZR_ROW0_LABEL)), MSTR(_T("5 :")));
  // The buttons name the strokes, the colour map button its map.
  EXPECT_EQ(ButtonText(Z(IDC_ZR_ROW0_MAP)), MapFullName(zone->GetStrokeRef(2)));
  // An empty colour map slot shows "None".
  EXPECT_EQ(ButtonText(Z(IDC_ZR_COLOR_MAP)), MSTR(_T("None")));
}

TEST_F(ToonRollouts, AddStopsAtAHundredAndTheCountDialogCannotPassIt) {
  Zvr3Zone* zone = mtl->GetZone(0);
  // Each add records one parameter step and adds one stroke.
  Command(zoneWnd, IDC_ZR_ADD);
  EXPECT_EQ(zone->GetStrokeCount(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  MSTR title;
  ModalAnswer answer;
  // The count dialog is answered with 150, but the count stops at 100, which also disables Add.
  answer.texts = {{IDC_SC_EDIT, _T("150")}};
  answer.seenTitle = &title;
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  Command(zoneWnd, IDC_ZR_SET_COUNT);
  EXPECT_EQ(title, Str(IDS_STROKE_COUNT_TITLE));
  EXPECT_EQ(zone->GetStrokeCount(), 100);
  EXPECT_FALSE(Enabled(Z(IDC_ZR_ADD)));
  const int depth = theHold.UndoDepth();
  // A cancelled dialog leaves the count and the undo depth as they were, even with 3 typed.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.texts = {{IDC_SC_EDIT, _T("3")}}, .end = IDCANCEL}));
  Command(zoneWnd, IDC_ZR_SET_COUNT);
  EXPECT_EQ(zone->GetStrokeCount(), 100);
  EXPECT_EQ(theHold.UndoDepth(), depth);
  // The whole count change is one step: a single undo returns to 1 stroke.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(zone->GetStrokeCount(), 1);
  EXPECT_TRUE(Enabled(Z(IDC_ZR_ADD)));
}

TEST_F(ToonRollouts, RowCheckBoxesAndBlendComboAreUndoableAndFollowTheZone) {
  Zvr3Zone* zone = mtl->GetZone(0);
  GiveStrokes(zone, 2, {1, 1});
  theHold.ClearUndoStack();
  // Row 1 is stroke 1 (number 1).
  SendMessage(Z(IDC_ZR_ROW1_CHECK), BM_CLICK, 0, 0);
  EXPECT_EQ(Switches(zone), (std::vector<int>{1, 0}));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Switches(zone), (std::vector<int>{1, 1}));
  EXPECT_EQ(IsDlgButtonChecked(zoneWnd, IDC_ZR_ROW1_CHECK), BST_CHECKED);
  // Switches set on the zone, outside the rollout, also reach the check boxes.
  zone->SetStrokeEnable(0, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(zoneWnd, IDC_ZR_ROW0_CHECK), BST_UNCHECKED);

  theHold.ClearUndoStack();
  ChooseCombo(zoneWnd, IDC_ZR_BLEND, 3);
  EXPECT_EQ(zone->GetBlend(), 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // Choosing the blend already set adds no step, as in the basic rollout's combo.
  ChooseCombo(zoneWnd, IDC_ZR_BLEND, 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ComboSel(zoneWnd, IDC_ZR_BLEND), 0);
}

TEST_F(ToonRollouts, DeletingStrokesKeepsTheOthersInOrderWithTheirSwitches) {
  Zvr3Zone* zone = mtl->GetZone(0);
  GiveStrokes(zone, 4, {1, 0, 1, 0});
  const auto before = Strokes(zone);
  theHold.ClearUndoStack();
  // Cancel and an empty choice change nothing.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.listSelections = {{IDC_DS_LIST, 3}}, .end = IDCANCEL}));
  Command(zoneWnd, IDC_ZR_DELETE);
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{}));
  Command(zoneWnd, IDC_ZR_DELETE);
  EXPECT_EQ(Strokes(zone), before);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  // Numbers 1 and 3 are lines 3 and 1.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.listSelections = {{IDC_DS_LIST, 3}, {IDC_DS_LIST, 1}}}));
  Command(zoneWnd, IDC_ZR_DELETE);
  // Deleting indices 1 and 3 leaves strokes 0 and 2 in order, with their switches, both on. With 2
  // strokes left, row 0 is numbered 2.
  EXPECT_EQ(Strokes(zone), (std::vector<ReferenceTarget*>{before[0], before[2]}));
  EXPECT_EQ(Switches(zone), (std::vector<int>{1, 1}));
  EXPECT_EQ(WindowText(Z(IDC_ZR_ROW0_LABEL)), MSTR(_T("2 :")));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Strokes(zone), before);
  EXPECT_EQ(Switches(zone), (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ToonRollouts, StrokeSetsPasteAsInstancesOrCopiesAndTheClipboardEmptiesOnOpen) {
  Zvr3Zone* a = mtl->GetZone(0);
  Zvr3Zone* b = mtl->GetZone(1);
  GiveStrokes(a, 4, {1, 0, 1, 1});
  theHold.ClearUndoStack();
  // Paste stays disabled while the clipboard holds no strokes.
  EXPECT_FALSE(Enabled(Z(IDC_ZR_PASTE)));
  Command(zoneWnd, IDC_ZR_COPY);
  EXPECT_TRUE(Enabled(Z(IDC_ZR_PASTE)));
  EXPECT_EQ(theHold.UndoDepth(), 0) << "copying is no edit";

  ChooseTab(1);
  ASSERT_EQ(Shown(), b);
  MSTR title;
  // OK with the dialog's default choice pastes instances, with the copied switches.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDOK, .seenTitle = &title}));
  Command(zoneWnd, IDC_ZR_PASTE);
  EXPECT_EQ(title, Str(IDS_PASTE_STROKES_TITLE));
  EXPECT_EQ(Strokes(b), Strokes(a)) << "instances: the same maps";
  EXPECT_EQ(Switches(b), (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // The paste was one step; undoing it leaves zone b with no strokes.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetStrokeCount(), 0);

  // Clicking the copy option before OK pastes new maps, none of them the originals.
  ASSERT_TRUE(AnswerNextModalDialog([](HWND dialog) {
    SendDlgItemMessage(dialog, IDC_COPY, BM_CLICK, 0, 0);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  }));
  Command(zoneWnd, IDC_ZR_PASTE);
  ASSERT_EQ(b->GetStrokeCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(b->GetStrokeRef(i), a->GetStrokeRef(i));
    EXPECT_NE(b->GetStrokeRef(i), nullptr);
  }
  EXPECT_EQ(StrokePasteChoice().choice, 1) << "the choice is remembered";
  // A cancelled paste records nothing.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  const int depth = theHold.UndoDepth();
  Command(zoneWnd, IDC_ZR_PASTE);
  EXPECT_EQ(theHold.UndoDepth(), depth);

  // Opening a file empties the stroke set clipboard.
  BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
  EXPECT_FALSE(GetStrokeSetClipboard().HasStrokes());
  b->SetFirstVisibleStroke(0);  // any refresh of the rows
  EXPECT_FALSE(Enabled(Z(IDC_ZR_PASTE)));
}

TEST_F(ToonRollouts, MapButtonsResolveToTheMaterialsSubMapSlots) {
  Zvr3Zone* zone = mtl->GetZone(1);
  GiveStrokes(zone, 2);
  ChooseTab(1);
  auto* proc = dynamic_cast<Zvr3ZoneDlgProc*>(zoneMap->GetUserDlgProc());
  ParamDlg* dlg = proc->GetZoneParamDlg();
  // The colour map is the zone's sub-map 0 and a stroke with index i is i + 1, so row 1, showing
  // stroke 1, resolves to 2; a hidden row resolves to -1.
  EXPECT_EQ(dlg->FindSubTexFromHWND(Z(IDC_ZR_COLOR_MAP)), mtl->GetZoneSubTexmapIndex(zone, 0));
  EXPECT_EQ(dlg->FindSubTexFromHWND(Z(IDC_ZR_ROW1_MAP)), mtl->GetZoneSubTexmapIndex(zone, 2));
  EXPECT_EQ(dlg->FindSubTexFromHWND(Z(IDC_ZR_ROW2_MAP)), -1) << "a hidden row";
  EXPECT_EQ(dlg->GetThing(), mtl);
  // A map dropped on the colour map button lands in the zone's colour map.
  auto* map = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID));
  map->SetName(_T("dropped"));
  ICustButton* b = GetICustButton(Z(IDC_ZR_COLOR_MAP));
  DADMgr* dad = b->GetDADMgr();
  ASSERT_NE(dad, nullptr);
  // The colour map button's drag manager accepts a texmap and drops it into the zone's colour map.
  EXPECT_TRUE(dad->OkToDrop(map, nullptr, Z(IDC_ZR_COLOR_MAP), POINT{2, 2}, TEXMAP_CLASS_ID));
  dad->Drop(map, Z(IDC_ZR_COLOR_MAP), POINT{2, 2}, TEXMAP_CLASS_ID);
  EXPECT_EQ(zone->GetColorMap(), map);
  EXPECT_EQ(ButtonText(Z(IDC_ZR_COLOR_MAP)), MapFullName(map));
  // The same manager gives row 0's stroke when asked for the map under row 0's button.
  EXPECT_EQ(dad->GetInstance(Z(IDC_ZR_ROW0_MAP), POINT{2, 2}, TEXMAP_CLASS_ID), zone->GetStrokeRef(0));
  ReleaseICustButton(b);
}

TEST_F(ToonRollouts, ZoneColourPickerOpensOnTheSelectedZone) {
  // The picker must edit the zone of the selected tab, here zone 2.
  ChooseTab(2);
  ModalAnswer red;
  // The answer fills three of the picker's fields with 255, 0 and 0; zone 2's colour reads back
  // with red 1 and green 0, so 255 maps to 1.0.
  red.texts = {{706, _T("255")}, {707, _T("0")}, {708, _T("0")}};
  ASSERT_TRUE(AnswerNextModalDialog(red));
  mtl->OpenZoneColorPicker();
  const Color c = mtl->GetZone(2)->GetColor(0);
  EXPECT_NEAR(c.r, 1.0f, 1e-6);
  EXPECT_NEAR(c.g, 0.0f, 1e-6);
}

}  // namespace
