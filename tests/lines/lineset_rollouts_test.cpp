// The selected line set's rollouts under the line effect's: the bank tabs with their edge
// child, the wire and angle enable rules, and the reduction child's enable rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "curve.h"
#include "frame/curve_clipboard.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "hostui.h"
#include "lines/brush.h"
#include "lines/brush_button.h"
#include "lines/brush_clipboard.h"
#include "lines/brush_params.h"
#include "lines/line_effect.h"
#include "lines/lineset_rollouts.h"
#include "module_text.h"
#include "primitives.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// Each test starts with one line effect in the effect list, holding two new line sets, and opens
// the effect in the render effects dialog so the line sets' rollouts exist. The bank on show is
// set to 0 both before and after each test.
struct LinesetRollouts : testing::Test {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    SetVisibilityOnShow(0);
    effect = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
    GetRenderEffectList()->Add(effect);
    std::vector<ReferenceTarget*> list{effect->createLineset(), effect->createLineset()};
    effect->SetLinesets(list, 0, {true, false});
    ASSERT_TRUE(EditInRenderEffectsDialog(effect));
  }
  // The time and the curve clipboard are reset and the dialog is closed before the effect list is
  // cleared and the held references are dropped.
  void TearDown() override {
    GetCOREInterface()->SetTime(0);
    CurveClipboardCopy(0, nullptr, nullptr);
    EditInRenderEffectsDialog(nullptr);
    GetRenderEffectList()->Clear();
    keep.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
    SetVisibilityOnShow(0);
  }
  Zvr3Lineset* Ls(int i) { return effect->getLineset(i); }
  // No block, or a block with no map, gives null, which tests read as "that rollout is not shown".
  HWND MapWindow(IParamBlock2* block) {
    IParamMap2* map = block ? block->GetMap(0) : nullptr;
    return map ? map->GetHWnd() : nullptr;
  }
  // v is the bank: 0 matches LINE_VISIBLE and 1 matches LINE_HIDDEN, as the tests below use them.
  HWND Edge(Zvr3Lineset* ls, int v) { return MapWindow(ls->GetEdgeBlock(v)); }
  HWND Damp(Zvr3Lineset* ls, int v) { return MapWindow(ls->GetDampBlock(v)); }
  // The user picks a tab of the basic rollout.
  void ChooseTab(Zvr3Lineset* ls, int v) {
    HWND basic = MapWindow(ls->GetBlock(kRefBasic));
    HWND tab = GetDlgItem(basic, IDC_LS_TAB);
    // TabCtrl_SetCurSel sends no TCN_SELCHANGE, so the notification the rollout acts on is sent by
    // hand, as a user's click would produce it.
    TabCtrl_SetCurSel(tab, v);
    NMHDR header{tab, UINT_PTR(IDC_LS_TAB), UINT(TCN_SELCHANGE)};
    SendMessage(basic, WM_NOTIFY, IDC_LS_TAB, LPARAM(&header));
  }
  Zvr3Brush* NewBrush(const TCHAR* name) {
    auto* b = static_cast<Zvr3Brush*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, BRUSH_CLASS_ID));
    b->SetName(name);
    return b;
  }
  // IsWindowEnabled returns a BOOL; comparing it with FALSE gives EXPECT_EQ a bool.
  static bool Enabled(HWND window, int id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

  Zvr3Line* effect = nullptr;
  ReferenceHolder keep;
};

TEST_F(LinesetRollouts, TheSelectedLinesetShowsItsBankAndTabsSwitchIt) {
  IRollupWindow* rollup = GetRenderEffectsDialog()->GetIRollup();
  HWND basic = MapWindow(Ls(0)->GetBlock(kRefBasic));
  HWND roll = MapWindow(Ls(0)->GetBlock(kRefDampRoll));
  ASSERT_NE(basic, nullptr);
  ASSERT_NE(roll, nullptr);
  // Both pages belong to the effects dialog's rollup, which finds them through their windows.
  EXPECT_EQ(rollup->GetPageTitle(rollup->GetPanelIndex(basic)), Str(IDS_LINESET_ROLLOUT_BASIC));
  EXPECT_EQ(rollup->GetPageTitle(rollup->GetPanelIndex(roll)), Str(IDS_LINESET_ROLLOUT_DAMP));
  EXPECT_FALSE(rollup->IsPanelOpen(rollup->GetPanelIndex(roll))) << "the reduction starts closed";
  HWND tab = GetDlgItem(basic, IDC_LS_TAB);
  // There is one tab per bank, and the first is selected.
  ASSERT_EQ(TabCtrl_GetItemCount(tab), 2);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  EXPECT_NE(Edge(Ls(0), 0), nullptr);
  EXPECT_EQ(Edge(Ls(0), 1), nullptr);
  EXPECT_NE(Damp(Ls(0), 0), nullptr);
  EXPECT_EQ(GetParent(Edge(Ls(0), 0)), basic) << "the edge settings live inside the basic rollout";

  ChooseTab(Ls(0), 1);
  // Picking tab 1 sets the bank on show to 1, removes bank 0's edge map and shows bank 1's edge
  // and reduction maps.
  EXPECT_EQ(GetVisibilityOnShow(), 1);
  EXPECT_EQ(Edge(Ls(0), 0), nullptr);
  EXPECT_NE(Edge(Ls(0), 1), nullptr);
  EXPECT_NE(Damp(Ls(0), 1), nullptr);

  // Another line set opens on the hidden-line bank too; the rollouts are the same pages.
  effect->SelectLineset(1);
  // Selecting the other line set reuses the same rollout pages: its basic map lands in the same
  // window, and it opens on bank 1, the bank last shown.
  EXPECT_EQ(MapWindow(Ls(1)->GetBlock(kRefBasic)), basic);
  EXPECT_NE(Edge(Ls(1), 1), nullptr);
  EXPECT_EQ(Edge(Ls(0), 1), nullptr);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);

  // Closing the effect's rollout removes the line set's rollouts.
  EditInRenderEffectsDialog(nullptr);
  EXPECT_EQ(MapWindow(Ls(1)->GetBlock(kRefBasic)), nullptr);
  // The selection survives the dialog closing.
  EXPECT_EQ(effect->GetSelectedLineset(), 1);
}

TEST_F(LinesetRollouts, WireAndAngleControlsFollowTheNormalEdgeBrush) {
  Zvr3Brush* main = NewBrush(_T("Main"));
  // The main slot holds a known brush so the cases can rely on it.
  Ls(0)->SetSlotBrush(LINE_VISIBLE, EDGE_MAIN, main);
  IParamBlock2* pb = Ls(0)->GetEdgeBlock(LINE_VISIBLE);
  HWND edge = Edge(Ls(0), 0);
  ASSERT_NE(edge, nullptr);
  struct Case {
    const char* what;
    int normal, respective, wire;
    bool normalBrush;
    bool radios, angles;
  };
  // The wire and angle radios need normal edges on and a brush to draw them: the main brush when
  // respective brushes are off, and the normal slot's own brush when they are on. The angle
  // spinners also need wire off.
  const Case cases[] = {
      {"normal edges off", 0, 0, 0, false, false, false},
      {"main brush draws them", 1, 0, 0, false, true, true},
      {"wire keeps only the radios", 1, 0, 1, false, true, false},
      {"own slot empty though the main brush exists", 1, 1, 0, false, false, false},
      {"own slot filled", 1, 1, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null clears the normal slot, so the "own slot empty" case tests the respective rule alone.
    Ls(0)->SetSlotBrush(LINE_VISIBLE, EDGE_NORMAL, c.normalBrush ? NewBrush(_T("Normal")) : nullptr);
    pb->SetValue(kEdgeNormal, 0, c.normal);
    pb->SetValue(kRespectiveNormalEnable, 0, c.respective);
    pb->SetValue(kEdgeNormalWire, 0, c.wire);
    EXPECT_EQ(Enabled(edge, IDC_EDGE_WIRE), c.radios);
    EXPECT_EQ(Enabled(edge, IDC_EDGE_ANGLE), c.radios);
    for (int id : {IDC_EDGE_NORMAL_MIN_EDIT, IDC_EDGE_NORMAL_MIN_SPIN, IDC_EDGE_NORMAL_MAX_EDIT,
                   IDC_EDGE_NORMAL_MAX_SPIN})
      EXPECT_EQ(Enabled(edge, id), c.angles) << id;
    // The radios' check state follows the wire switch whether or not they are enabled.
    EXPECT_EQ(IsDlgButtonChecked(edge, IDC_EDGE_WIRE), c.wire ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(edge, IDC_EDGE_ANGLE), c.wire ? BST_UNCHECKED : BST_CHECKED);
  }
  // Clearing the undo stack makes the depth count below start at zero, and the last case left wire
  // off, so the first click changes it.
  theHold.ClearUndoStack();
  SendMessage(edge, WM_COMMAND, MAKEWPARAM(IDC_EDGE_WIRE, BN_CLICKED), 0);
  EXPECT_EQ(pb->GetInt(kEdgeNormalWire, 0), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  SendMessage(edge, WM_COMMAND, MAKEWPARAM(IDC_EDGE_WIRE, BN_CLICKED), 0);
  EXPECT_EQ(theHold.UndoDepth(), 1) << "the same value makes no step";
  // Undo returns wire to 0 and leaves the angle radio checked.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(IsDlgButtonChecked(edge, IDC_EDGE_ANGLE), BST_CHECKED);
}

TEST_F(LinesetRollouts, BrushButtonsNameTheirSlots) {
  HWND edge = Edge(Ls(0), 0);
  ASSERT_NE(edge, nullptr);
  auto caption = [&](int id) {
    TCHAR text[64] = {};
    GetWindowText(GetDlgItem(edge, id), text, 64);
    return MSTR(text);
  };
  // A new line set fills every slot with a brush of its own.
  EXPECT_EQ(caption(IDC_EDGE_BRUSH_OUTLINE), MSTR(Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_OUTLINE)->GetName()));
  Ls(0)->SetSlotBrush(LINE_VISIBLE, EDGE_OUTLINE, nullptr);
  // An empty slot shows "None" on its button.
  EXPECT_EQ(caption(IDC_EDGE_BRUSH_OUTLINE), _T("None"));
  Ls(0)->SetSlotBrush(LINE_VISIBLE, EDGE_OUTLINE, NewBrush(_T("Ink")));
  EXPECT_EQ(caption(IDC_EDGE_BRUSH_OUTLINE), _T("Ink"));
  const MSTR isect = caption(IDC_EDGE_BRUSH_ISECT);
  Ls(0)->SetSlotBrush(LINE_HIDDEN, EDGE_ISECT, NewBrush(_T("Hidden")));
  EXPECT_EQ(caption(IDC_EDGE_BRUSH_ISECT), isect) << "another bank's slot";

}

TEST_F(LinesetRollouts, ReductionControlsFollowTheirSwitches) {
  HWND damp = Damp(Ls(0), 0);
  ASSERT_NE(damp, nullptr);
  IParamBlock2* pb = Ls(0)->GetDampBlock(LINE_VISIBLE);
  struct Group {
    ParamID enable, objectEnable;
    int minEdit, objectCheck, node, curve;
  };
  // There is one entry per reduction group, size and then alpha, naming its switches and the
  // controls they govern.
  const Group groups[] = {
      {kZScaleEnable, kZScaleObjectEnable, IDC_ZSCALE_MIN_EDIT, IDC_ZSCALE_OBJECT_ENABLE,
       IDC_ZSCALE_OBJECT_NODE, IDC_DAMP_SIZE_CURVE},
      {kZAlphaEnable, kZAlphaObjectEnable, IDC_ZALPHA_MIN_EDIT, IDC_ZALPHA_OBJECT_ENABLE,
       IDC_ZALPHA_OBJECT_NODE, IDC_DAMP_ALPHA_CURVE},
  };
  // All four combinations of the group switch and its object switch are tried: the minimum edit,
  // the object check and the curve button follow the group switch, and the node picker needs both
  // switches on.
  for (const Group& g : groups) {
    for (int on = 0; on < 2; ++on)
      for (int object = 0; object < 2; ++object) {
        SCOPED_TRACE(testing::Message() << "enable " << on << " object " << object);
        pb->SetValue(g.enable, 0, on);
        pb->SetValue(g.objectEnable, 0, object);
        EXPECT_EQ(Enabled(damp, g.minEdit), on == 1);
        EXPECT_EQ(Enabled(damp, g.objectCheck), on == 1);
        EXPECT_EQ(Enabled(damp, g.curve), on == 1);
        EXPECT_EQ(Enabled(damp, g.node), on == 1 && object == 1);
      }
  }
  // The loop leaves both groups on, and the copy and paste buttons are enabled in that state.
  EXPECT_TRUE(Enabled(damp, IDC_DAMP_SIZE_COPY)) << "copy and paste stay enabled";
  EXPECT_TRUE(Enabled(damp, IDC_DAMP_ALPHA_PASTE));
}

// The curve buttons open the reduction curve's own editor window; a paste over the shown
// curve puts the pasted one in its place, in a window of its own.
TEST_F(LinesetRollouts, CurveButtonsOpenTheCurveWindowAndAPasteTakesItOver) {
  HWND damp = Damp(Ls(0), 0);
  ASSERT_NE(damp, nullptr);
  // The size group is switched on so that its curve button is enabled.
  Ls(0)->GetDampBlock(LINE_VISIBLE)->SetValue(kZScaleEnable, 0, 1);
  ICurveCtl* size = Ls(0)->GetSizeCurveControl(LINE_VISIBLE);
  ASSERT_NE(size, nullptr);
  SendMessage(damp, WM_COMMAND, MAKEWPARAM(IDC_DAMP_SIZE_CURVE, BN_CLICKED), 0);
  HWND window = GetCurveEditorWindow(size);
  ASSERT_NE(window, nullptr);
  TCHAR title[256] = {};
  GetWindowText(window, title, 256);
  // The window title joins the line set's name and the size curve's string with " / ", and the
  // control turns active while shown.
  EXPECT_EQ(MSTR(title), MSTR(Ls(0)->GetName()) + _T(" / ") + Str(IDS_LS_CURVE_SIZE));
  EXPECT_TRUE(size->IsActive());

  // Copying the size group and pasting it back over itself still makes a new curve control, so the
  // open window moves to that control and the old one goes inactive.
  SendMessage(damp, WM_COMMAND, MAKEWPARAM(IDC_DAMP_SIZE_COPY, BN_CLICKED), 0);
  SendMessage(damp, WM_COMMAND, MAKEWPARAM(IDC_DAMP_SIZE_PASTE, BN_CLICKED), 0);
  ICurveCtl* pasted = Ls(0)->GetSizeCurveControl(LINE_VISIBLE);
  ASSERT_NE(pasted, size);
  EXPECT_FALSE(size->IsActive());
  EXPECT_EQ(GetCurveEditorWindow(size), nullptr);
  HWND now = GetCurveEditorWindow(pasted);
  ASSERT_NE(now, nullptr);
  GetWindowText(now, title, 256);
  EXPECT_EQ(MSTR(title), MSTR(Ls(0)->GetName()) + _T(" / ") + Str(IDS_LS_CURVE_SIZE));
  // Undone, the first curve is back in its window.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Ls(0)->GetSizeCurveControl(LINE_VISIBLE), size);
  EXPECT_NE(GetCurveEditorWindow(size), nullptr);
  EXPECT_EQ(GetCurveEditorWindow(pasted), nullptr);
  // Closing the window deactivates the control.
  SendMessage(GetCurveEditorWindow(size), WM_CLOSE, 0, 0);
  EXPECT_FALSE(size->IsActive());
}

TEST_F(LinesetRollouts, WireAndAngleControlsFollowAnimatedSwitchesAsTimeChanges) {
  IParamBlock2* pb = Ls(0)->GetEdgeBlock(LINE_VISIBLE);
  HWND edge = Edge(Ls(0), 0);
  ASSERT_NE(edge, nullptr);
  // With respective brushes off, the main brush decides, and normal edges are on at time 0.
  pb->SetValue(kRespectiveNormalEnable, 0, 0);
  pb->SetValue(kEdgeNormal, 0, 1);
  // With a controller assigned, the switch can be 1 at time 0 and 0 at time 100, as the check
  // below confirms.
  ASSERT_TRUE(pb->AssignController(kEdgeNormal));
  pb->SetValue(kEdgeNormal, 100, 0);
  ASSERT_EQ(pb->GetInt(kEdgeNormal, 100), 0);
  EXPECT_TRUE(Enabled(edge, IDC_EDGE_WIRE));
  // Only the scene time changes here; the edge controls must update without any parameter being
  // set.
  GetCOREInterface()->SetTime(100);
  EXPECT_FALSE(Enabled(edge, IDC_EDGE_WIRE)) << "normal edges are off at the new time";
  EXPECT_FALSE(Enabled(edge, IDC_EDGE_NORMAL_MIN_EDIT));
  GetCOREInterface()->SetTime(0);
  EXPECT_TRUE(Enabled(edge, IDC_EDGE_WIRE));
  EXPECT_TRUE(Enabled(edge, IDC_EDGE_NORMAL_MAX_SPIN));
}

TEST_F(LinesetRollouts, EdgeBrushButtonsAnswerForTheirBanksSlots) {
  ChooseTab(Ls(0), 1);
  // The hidden bank's edge rollout exists only after its tab is chosen.
  Zvr3LinesetEdgeDlgProc* proc = FindEdgeRollout(Ls(0), LINE_HIDDEN);
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->GetButtonCount(), 7);
  EXPECT_EQ(proc->GetButton(0), nullptr) << "the main brush has its own rollout";
  EXPECT_EQ(proc->GetButton(7), nullptr);
  EXPECT_EQ(proc->GetButton(EDGE_OUTLINE), GetDlgItem(proc->GetHWnd(), IDC_EDGE_BRUSH_OUTLINE));
  EXPECT_EQ(proc->GetButton(EDGE_NORMAL), GetDlgItem(proc->GetHWnd(), IDC_EDGE_BRUSH_NORMAL));
  // Slot kinds 0 to 10 answer with the hidden bank's references, which follow the visible bank's
  // EDGE_SLOT_COUNT references from kRefFirstBrush, and each button's owner is the brush it shows.
  // Kinds 11 and −1 lie outside that range and give null.
  for (int kind = 0; kind <= 10; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(proc->GetButtonObject(kind), Ls(0)->GetReference(int(kRefFirstBrush) + EDGE_SLOT_COUNT + kind));
    EXPECT_EQ(proc->GetOwner(kind), proc->GetButtonObject(kind));
  }
  EXPECT_EQ(proc->GetButtonObject(11), nullptr);
  EXPECT_EQ(proc->GetButtonObject(-1), nullptr);
  // The button accepts objects of the brush class under the texmap superclass.
  EXPECT_EQ(proc->GetAcceptedClassID(EDGE_SMOOTH), BRUSH_CLASS_ID);
  EXPECT_EQ(proc->GetAcceptedSuperClassID(EDGE_SMOOTH), TEXMAP_CLASS_ID);

  Zvr3Brush* brush = NewBrush(_T("Dropped"));
  // Dropping a brush on the smooth button fills the hidden bank's smooth slot and renames the
  // button, leaving the visible bank alone.
  proc->SetButtonObject(EDGE_SMOOTH, brush);
  EXPECT_EQ(Ls(0)->GetSlotBrush(LINE_HIDDEN, EDGE_SMOOTH), brush);
  TCHAR text[64] = {};
  GetWindowText(GetDlgItem(proc->GetHWnd(), IDC_EDGE_BRUSH_SMOOTH), text, 64);
  EXPECT_EQ(MSTR(text), _T("Dropped"));
  EXPECT_EQ(Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_SMOOTH) == brush, false) << "the visible bank keeps its brush";
  proc->SetButtonObject(11, brush);  // no such slot: nothing changes
  // The last brush reference, kRefFirstBrush + 2 × EDGE_SLOT_COUNT − 1, is still filled after the
  // refused set.
  EXPECT_NE(Ls(0)->GetReference(kRefFirstBrush + 2 * EDGE_SLOT_COUNT - 1), nullptr);
}

// ChooseMenuItem is installed through SetBrushButtonMenuChooser and returns this value as the
// chosen menu item, so a right click needs no user.
int menuChoice = 0;
int ChooseMenuItem(HMENU) { return menuChoice; }

TEST_F(LinesetRollouts, EdgeBrushButtonsCopyAndPasteThroughTheBrushClipboard) {
  SetBrushButtonMenuChooser(&ChooseMenuItem);
  BrushClipboardClear();
  HWND edge = Edge(Ls(0), 0);
  Zvr3LinesetEdgeDlgProc* proc = FindEdgeRollout(Ls(0), LINE_VISIBLE);
  ASSERT_NE(proc, nullptr);
  EXPECT_TRUE(proc->IsRegistered());
  // Mimics a right click on a button: the menu choice is set first, then BN_RIGHTCLICK is sent
  // with the button's handle. In this test choice 1 copies and choice 3 pastes as an instance.
  auto rightClick = [&](int id, int choice) {
    menuChoice = choice;
    SendMessage(edge, WM_COMMAND, MAKEWPARAM(id, BN_RIGHTCLICK), LPARAM(GetDlgItem(edge, id)));
  };
  Zvr3Brush* outline = Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_OUTLINE);
  rightClick(IDC_EDGE_BRUSH_OUTLINE, 1);
  EXPECT_EQ(BrushClipboardGet(), outline);
  // The undo stack is cleared after the copy so that the paste's step is the only one.
  theHold.ClearUndoStack();
  rightClick(IDC_EDGE_BRUSH_SMOOTH, 3);
  EXPECT_EQ(Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_SMOOTH), outline) << "pasted as an instance";
  TCHAR text[64] = {};
  GetWindowText(GetDlgItem(edge, IDC_EDGE_BRUSH_SMOOTH), text, 64);
  EXPECT_EQ(MSTR(text), outline->GetName());
  // The paste is one parameter undo step, and undoing it takes the shared brush out of the smooth
  // slot.
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NE(Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_SMOOTH), outline);
  // Clears the clipboard and the menu chooser so later tests start without them.
  BrushClipboardClear();
  SetBrushButtonMenuChooser(nullptr);
}

TEST_F(LinesetRollouts, TheBanksMainBrushShowsAsAChildAndFollowsItsSlot) {
  HWND basic = MapWindow(Ls(0)->GetBlock(kRefBasic));
  Zvr3LinesetBasicDlgProc* proc = FindBasicRollout(Ls(0));
  ASSERT_NE(proc, nullptr);
  Zvr3Brush* main = Ls(0)->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
  ASSERT_NE(main, nullptr);
  // The basic rollout shows the bank's main brush through a child parameter map on the brush's
  // first block, and the brush reports the line set as the owner of that map.
  IParamMap2* child = proc->GetBrushChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetParamBlock(), main->GetParamBlock(0));
  EXPECT_EQ(main->GetLinesetRolloutOwner(child), Ls(0));
  EXPECT_EQ(GetParent(child->GetHWnd()), basic);
  // Placed at the frame, above the edge settings.
  RECT frame{}, shown{}, edge{};
  // The child's top aligns with the frame control, and its bottom stays above the edge map.
  GetWindowRect(GetDlgItem(basic, IDC_LS_BRUSH_FRAME), &frame);
  GetWindowRect(child->GetHWnd(), &shown);
  GetWindowRect(Edge(Ls(0), 0), &edge);
  EXPECT_EQ(shown.top, frame.top);
  EXPECT_LE(shown.bottom, edge.top) << "the brush child does not cover the edge settings";

  // Another brush in the slot: the same child shows it.
  Zvr3Brush* other = NewBrush(_T("Other"));
  // Replacing the main brush rebinds the same child to the new brush's block rather than making a
  // new map.
  Ls(0)->SetSlotBrush(LINE_VISIBLE, EDGE_MAIN, other);
  EXPECT_EQ(proc->GetBrushChild(), child);
  EXPECT_EQ(child->GetParamBlock(), other->GetParamBlock(0));
  EXPECT_EQ(other->GetLinesetMap(), child);

  // The hidden bank shows its own main brush.
  ChooseTab(Ls(0), 1);
  ASSERT_NE(proc->GetBrushChild(), nullptr);
  EXPECT_EQ(proc->GetBrushChild()->GetParamBlock(), Ls(0)->GetSlotBrush(LINE_HIDDEN, EDGE_MAIN)->GetParamBlock(0));

  // No brush in the slot: the brush that was shown forgets the child, nothing else changes
  // until the bank is shown again.
  Zvr3Brush* hidden = Ls(0)->GetSlotBrush(LINE_HIDDEN, EDGE_MAIN);
  // The holder keeps a reference to the hidden brush after it leaves its slot, so its map pointer
  // can still be read.
  ReferenceHolder keepHidden;
  keepHidden.SetRef(hidden);
  IParamMap2* hiddenChild = proc->GetBrushChild();
  ASSERT_EQ(hidden->GetLinesetMap(), hiddenChild);
  // Emptying the slot only detaches the brush from the child; the child still shows the old block
  // until the bank is shown again, and then it shows none.
  Ls(0)->SetSlotBrush(LINE_HIDDEN, EDGE_MAIN, nullptr);
  EXPECT_EQ(proc->GetBrushChild(), hiddenChild);
  EXPECT_EQ(hiddenChild->GetParamBlock(), hidden->GetParamBlock(0));
  EXPECT_EQ(hidden->GetLinesetMap(), nullptr);
  // Switching away and back rebuilds the child for the now-empty bank.
  ChooseTab(Ls(0), 0);
  EXPECT_NE(proc->GetBrushChild(), nullptr);
  ChooseTab(Ls(0), 1);
  EXPECT_EQ(proc->GetBrushChild(), nullptr) << "a bank without a main brush shows none";
}

struct ReductionPaste : LinesetRollouts {
  // These are the clipboard kinds that a size copy and an alpha copy leave, as CurveClipboardKind
  // reports them.
  static constexpr int kSize = 8, kAlpha = 9;
  // Gives the reduction map of the bank on show, so clicks follow the tab the test last chose.
  HWND DampChild(Zvr3Lineset* ls) { return Damp(ls, GetVisibilityOnShow()); }
  void Click(Zvr3Lineset* ls, int id) {
    HWND damp = DampChild(ls);
    ASSERT_NE(damp, nullptr);
    // The control's handle is passed as lParam, as a real button click sends it.
    SendMessage(damp, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(damp, id)));
  }
  // Size settings of line set 0 that differ from every default.
  void MakeSizeSettings(INode* node) {
    IParamBlock2* pb = Ls(0)->GetDampBlock(LINE_VISIBLE);
    pb->SetValue(kZScaleEnable, 0, 1);
    pb->SetValue(kZScaleMin, 0, 12.5f);
    pb->SetValue(kZScaleMax, 0, 340.0f);
    pb->SetValue(kZScaleObjectEnable, 0, 1);
    pb->SetValue(kZScaleObjectNode, 0, node);
  }
  // Makes a named mesh node, usable as a reduction group's reference object.
  INode* Node(const TCHAR* name) { return GetCOREInterface()->CreateObjectNode(new MeshObject(), name, nullptr); }
};

TEST_F(ReductionPaste, SizeSettingsPastedIntoAnotherLinesetsAlphaWithTheCurveAndOneUndoStep) {
  INode* node = Node(_T("Ref"));
  MakeSizeSettings(node);
  ReferenceTarget* sizeCurve = Ls(0)->GetReference(kRefSizeCurveVisible);
  // The clipboard refers to the source's own block and size curve; copies are made only when
  // pasting.
  Click(Ls(0), IDC_DAMP_SIZE_COPY);
  EXPECT_EQ(CurveClipboardKind(), kSize);
  EXPECT_EQ(CurveClipboard().GetReference(0), Ls(0)->GetReference(kRefDampVisible)) << "the block itself";
  EXPECT_EQ(CurveClipboard().GetReference(1), sizeCurve);

  // The second line set is selected so that its rollouts are the ones shown when pasting.
  effect->SelectLineset(1);
  IParamBlock2* before = Ls(1)->GetDampBlock(LINE_VISIBLE);
  ReferenceTarget* alphaCurveBefore = Ls(1)->GetReference(kRefAlphaCurveVisible);
  const float alphaMinBefore = before->GetFloat(kZAlphaMin);
  const int depth = theHold.UndoDepth();
  // Pasting size settings into the alpha group replaces the whole block. The alpha group takes the
  // size values and node, the size group keeps the target's values, and the curve arrives as a new
  // copy.
  Click(Ls(1), IDC_DAMP_ALPHA_PASTE);
  IParamBlock2* after = Ls(1)->GetDampBlock(LINE_VISIBLE);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before) << "a new block replaces the old one";
  EXPECT_EQ(after->GetInt(kZAlphaEnable), 1);
  EXPECT_FLOAT_EQ(after->GetFloat(kZAlphaMin), 12.5f);
  EXPECT_FLOAT_EQ(after->GetFloat(kZAlphaMax), 340.0f);
  EXPECT_EQ(after->GetInt(kZAlphaObjectEnable), 1);
  EXPECT_EQ(after->GetINode(kZAlphaObjectNode), node);
  EXPECT_EQ(after->GetInt(kZScaleEnable), before->GetInt(kZScaleEnable)) << "the size group stays";
  ReferenceTarget* alphaCurve = Ls(1)->GetReference(kRefAlphaCurveVisible);
  EXPECT_NE(alphaCurve, alphaCurveBefore);
  EXPECT_NE(alphaCurve, sizeCurve) << "a copy of the copied curve";
  // All of this is one parameter undo step.
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  // The open child shows the new block and follows it.
  HWND damp = DampChild(Ls(1));
  ASSERT_NE(damp, nullptr);
  EXPECT_TRUE(Enabled(damp, IDC_ZALPHA_OBJECT_NODE));
  // The open child follows the new block: switching alpha off disables its minimum edit.
  after->SetValue(kZAlphaEnable, 0, 0);
  EXPECT_FALSE(Enabled(damp, IDC_ZALPHA_MIN_EDIT));
  after->SetValue(kZAlphaEnable, 0, 1);

  // Undo restores the original block and curve, and the source line set's curve and minimum stay
  // as they were.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Ls(1)->GetDampBlock(LINE_VISIBLE), before);
  EXPECT_FLOAT_EQ(Ls(1)->GetDampBlock(LINE_VISIBLE)->GetFloat(kZAlphaMin), alphaMinBefore);
  EXPECT_EQ(Ls(1)->GetReference(kRefAlphaCurveVisible), alphaCurveBefore);
  // The source is untouched.
  EXPECT_EQ(Ls(0)->GetReference(kRefSizeCurveVisible), sizeCurve);
  EXPECT_FLOAT_EQ(Ls(0)->GetDampBlock(LINE_VISIBLE)->GetFloat(kZScaleMin), 12.5f);
}

TEST_F(ReductionPaste, AnimationIsPastedWithTheValue) {
  IParamBlock2* pb = Ls(0)->GetDampBlock(LINE_VISIBLE);
  pb->SetValue(kZAlphaMin, 0, 5.0f);
  // The controller holds 5 at time 0 and 50 at time 100.
  ASSERT_TRUE(pb->AssignController(kZAlphaMin));
  pb->SetValue(kZAlphaMin, 100, 50.0f);
  Click(Ls(0), IDC_DAMP_ALPHA_COPY);
  // Alpha settings pasted into the same line set's size group bring both keyed values and a
  // controller of their own.
  Click(Ls(0), IDC_DAMP_SIZE_PASTE);
  IParamBlock2* after = Ls(0)->GetDampBlock(LINE_VISIBLE);
  EXPECT_FLOAT_EQ(after->GetFloat(kZScaleMin, 0), 5.0f);
  EXPECT_FLOAT_EQ(after->GetFloat(kZScaleMin, 100), 50.0f);
  EXPECT_NE(after->GetController(kZScaleMin), nullptr);
  EXPECT_NE(after->GetController(kZScaleMin), pb->GetController(kZAlphaMin)) << "a copy of the animation";
}

// A point added in one line set's curve window goes with a copy of its reduction settings
// into another line set's curve on show, whose window then shows the pasted curve; and back
// the other way. Each paste is one undo step that puts the shown curve back in its window.
TEST_F(ReductionPaste, CurvesEditedInTheirWindowsArePastedIntoTheOpenWindowsBothWays) {
  // Each group names its switches, buttons, curve getter and title string, so one loop body serves
  // both directions.
  struct Group {
    ParamID enable, min;
    int curveButton, copy, paste;
    ICurveCtl* (Zvr3Lineset::*curve)(int);
    int titleString;
  };
  const Group size{kZScaleEnable, kZScaleMin, IDC_DAMP_SIZE_CURVE, IDC_DAMP_SIZE_COPY,
                   IDC_DAMP_SIZE_PASTE, &Zvr3Lineset::GetSizeCurveControl, IDS_LS_CURVE_SIZE};
  const Group alpha{kZAlphaEnable, kZAlphaMin, IDC_DAMP_ALPHA_CURVE, IDC_DAMP_ALPHA_COPY,
                    IDC_DAMP_ALPHA_PASTE, &Zvr3Lineset::GetAlphaCurveControl, IDS_LS_CURVE_ALPHA};
  struct Way {
    const char* what;
    int from;
    const Group& source;
    int to;
    const Group& target;
    float min;
  };
  // Each way pastes a different minimum, so the value that arrives can be told apart.
  const Way ways[] = {{"size of the first into alpha of the second", 0, size, 1, alpha, 21.5f},
                      {"alpha of the second into size of the first", 1, alpha, 0, size, 64.0f}};
  // The second line set gets a name so that the two window titles differ.
  Ls(1)->GetBlock(kRefBasic)->SetValue(kLsName, 0, _T("Second"));
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    // Both curves shown in their windows, as the curve buttons open them.
    auto open = [&](int ls, const Group& g) {
      effect->SelectLineset(ls);
      Ls(ls)->GetDampBlock(LINE_VISIBLE)->SetValue(g.enable, 0, 1);
      Click(Ls(ls), g.curveButton);
      return (Ls(ls)->*g.curve)(LINE_VISIBLE);
    };
    // The target opens first, so the source's line set is still selected when its point is added
    // and copied.
    ICurveCtl* target = open(w.to, w.target);
    ICurveCtl* source = open(w.from, w.source);
    ASSERT_NE(GetCurveEditorWindow(target), nullptr);
    HWND window = GetCurveEditorWindow(source);
    ASSERT_NE(window, nullptr);
    // The source's minimum is set after opening, so the paste must carry it.
    Ls(w.from)->GetDampBlock(LINE_VISIBLE)->SetValue(w.source.min, 0, w.min);

    // The user adds a point in the middle of the source's view.
    HWND view = FindWindowEx(window, nullptr, _T("ZHostCurveEditor"), nullptr);
    ASSERT_NE(view, nullptr);
    RECT r;
    GetClientRect(view, &r);
    ICurve* edited = source->GetControlCurve(0);
    const int points = edited->GetNumPts();
    // A Ctrl left click in the view, half way across and a third of the way down, adds one point
    // to the source curve.
    SendMouse(view, MouseAction::LeftDown, {r.right / 2, r.bottom / 3}, INPUT_CTRL);
    SendMouse(view, MouseAction::LeftUp, {r.right / 2, r.bottom / 3}, INPUT_CTRL);
    ASSERT_EQ(edited->GetNumPts(), points + 1);

    // Copies from the source, then pastes into the target with the target's line set selected.
    Click(Ls(w.from), w.source.copy);
    effect->SelectLineset(w.to);
    IParamBlock2* blockBefore = Ls(w.to)->GetDampBlock(LINE_VISIBLE);
    const int depth = theHold.UndoDepth();
    Click(Ls(w.to), w.target.paste);
    ICurveCtl* pasted = (Ls(w.to)->*w.target.curve)(LINE_VISIBLE);
    ASSERT_NE(pasted, target);
    EXPECT_FLOAT_EQ(Ls(w.to)->GetDampBlock(LINE_VISIBLE)->GetFloat(w.target.min), w.min);
    ICurve* arrived = pasted->GetControlCurve(0);
    // The point count and every point must match the edited source, including the added point.
    ASSERT_EQ(arrived->GetNumPts(), edited->GetNumPts());
    for (int i = 0; i < edited->GetNumPts(); ++i)
      EXPECT_TRUE(arrived->GetPoint(0, i) == edited->GetPoint(0, i)) << "point " << i;
    // The target's window shows the pasted curve, under the target's title.
    EXPECT_EQ(GetCurveEditorWindow(target), nullptr);
    HWND shown = GetCurveEditorWindow(pasted);
    ASSERT_NE(shown, nullptr);
    TCHAR title[256] = {};
    GetWindowText(shown, title, 256);
    EXPECT_EQ(MSTR(title), MSTR(Ls(w.to)->GetName()) + _T(" / ") + Str(w.target.titleString));
    EXPECT_EQ(theHold.UndoDepth(), depth + 1);

    // Undo puts back the target's control, block and window, while the source keeps its added
    // point.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ((Ls(w.to)->*w.target.curve)(LINE_VISIBLE), target);
    EXPECT_EQ(Ls(w.to)->GetDampBlock(LINE_VISIBLE), blockBefore);
    EXPECT_NE(GetCurveEditorWindow(target), nullptr);
    EXPECT_EQ(GetCurveEditorWindow(pasted), nullptr);
    EXPECT_EQ(source->GetControlCurve(0)->GetNumPts(), points + 1) << "the source keeps its point";
    // Closes both windows so the next way opens them afresh.
    for (ICurveCtl* c : {source, target}) SendMessage(GetCurveEditorWindow(c), WM_CLOSE, 0, 0);
  }
}

TEST_F(ReductionPaste, NothingToPasteChangesNothing) {
  IParamBlock2* block = Ls(0)->GetDampBlock(LINE_VISIBLE);
  ReferenceTarget* curve = Ls(0)->GetReference(kRefSizeCurveVisible);
  const int depth = theHold.UndoDepth();
  struct Case {
    const char* what;
    int kind;
  };
  // An empty clipboard, and curves of other rollouts copied there: the brush detail's and the
  // stroke map's curve pages keep to their own kinds.
  for (const Case& c : {Case{"empty", 0}, Case{"another clip kind", 3}, Case{"another clip kind", 10},
                        Case{"a brush detail's size curve", 4}, Case{"a stroke map's alpha curve", 7}}) {
    SCOPED_TRACE(c.what);
    // Kind 0 stores nothing. The other kinds store the second line set's damp block and size curve
    // under a kind that is neither the size kind nor the alpha kind.
    CurveClipboardCopy(c.kind, c.kind ? Ls(1)->GetReference(kRefDampVisible) : nullptr,
                       c.kind ? Ls(1)->GetReference(kRefSizeCurveVisible) : nullptr);
    // Both pastes must leave the block, the curve and the undo depth unchanged.
    Click(Ls(0), IDC_DAMP_SIZE_PASTE);
    Click(Ls(0), IDC_DAMP_ALPHA_PASTE);
    EXPECT_EQ(Ls(0)->GetDampBlock(LINE_VISIBLE), block);
    EXPECT_EQ(Ls(0)->GetReference(kRefSizeCurveVisible), curve);
    EXPECT_EQ(theHold.UndoDepth(), depth);
  }
}

TEST_F(ReductionPaste, TheBankOnShowIsCopiedAndPasted) {
  // Tab 1 puts the hidden bank on show, so the copy takes its block and its invisible size curve.
  ChooseTab(Ls(0), 1);
  IParamBlock2* hidden = Ls(0)->GetDampBlock(LINE_HIDDEN);
  hidden->SetValue(kZScaleMax, 0, 77.0f);
  Click(Ls(0), IDC_DAMP_SIZE_COPY);
  EXPECT_EQ(CurveClipboard().GetReference(0), hidden);
  EXPECT_EQ(CurveClipboard().GetReference(1), Ls(0)->GetReference(kRefSizeCurveInvisible));
  IParamBlock2* visible = Ls(0)->GetDampBlock(LINE_VISIBLE);
  // Back on tab 0, the paste goes to the visible bank's alpha group.
  ChooseTab(Ls(0), 0);
  Click(Ls(0), IDC_DAMP_ALPHA_PASTE);
  EXPECT_FLOAT_EQ(Ls(0)->GetDampBlock(LINE_VISIBLE)->GetFloat(kZAlphaMax), 77.0f);
  EXPECT_NE(Ls(0)->GetDampBlock(LINE_VISIBLE), visible);
  EXPECT_EQ(Ls(0)->GetDampBlock(LINE_HIDDEN), hidden) << "the hidden bank keeps its block";
}

}  // namespace
