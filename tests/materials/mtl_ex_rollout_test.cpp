// The advanced-settings rollout in the material editor: its controls, the two blend-mode
// combo boxes, the polygon editor over its frame and the highlight-design presets.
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
#include "materials/toon/mtl_ex.h"
#include "materials/toon/mtl_ex_rollout.h"
#include "materials/toon/polygon_editor.h"
#include "resource.h"

namespace {

// SetUp points the highlight-design preset list at a freshly deleted file in a temp folder and
// remembers the old path. TearDown clears the list and puts that path back, so the tests never
// touch the real preset file.
class MtlExRolloutTest : public testing::Test {
 protected:
  void SetUp() override {
    theHold.ClearUndoStack();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"zevrin-mtlex-rollout";
    CreateDirectoryW(dir.c_str(), nullptr);
    path = dir + L"\\hidesign.txt";
    DeleteFileW(path.c_str());
    presetsPath = GetHiDesignPresets().GetPath();
    GetHiDesignPresets().Clear();
    GetHiDesignPresets().SetPath(path.c_str());
    // The rollout host window is shown without taking activation.
    ShowWindow(GetRolloutHostWindow(GetMaterialEditor()), SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    EditInMaterialEditor(nullptr);
    GetHiDesignPresets().Clear();
    GetHiDesignPresets().SetPath(presetsPath.c_str());
    // The holders are released before the undo stack is cleared. This drops the materials that the
    // tests made.
    holders.clear();
    theHold.ClearUndoStack();
    GetCOREInterface()->EnableAccelerators();
    PumpHostMessages();
  }

  // Created through the class registry and kept alive by a ReferenceHolder. Popping the holder
  // releases the material, which one test uses to drop the shown material.
  Zvr3MtlEx* NewEx() {
    auto* ex = static_cast<Zvr3MtlEx*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID));
    holders.push_back(std::make_unique<ReferenceHolder>());
    holders.back()->SetRef(ex);
    return ex;
  }
  // Shows ex in the material editor as the host does; the rollout's map and procedure.
  void Open(Zvr3MtlEx* ex) {
    ASSERT_TRUE(EditInMaterialEditor(ex));
    // Messages are pumped after opening so that the rollout is built before its map and procedure
    // are read.
    PumpHostMessages();
    map = ex->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    proc = dynamic_cast<Zvr3MtlExDlgProc*>(map->GetUserDlgProc());
    ASSERT_NE(proc, nullptr);
  }
  HWND Item(int id) { return GetDlgItem(map->GetHWnd(), id); }
  int Selected(int combo) { return int(SendMessage(Item(combo), CB_GETCURSEL, 0, 0)); }
  // The user picks entry index of a drop-down list.
  void Choose(int combo, int index) {
    // Sets the selection, then sends the CBN_SELCHANGE command by hand, because CB_SETCURSEL alone
    // does not notify the rollout.
    SendMessage(Item(combo), CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(map->GetHWnd(), WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), LPARAM(Item(combo)));
  }
  bool Checked(int id) { return SendMessage(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  MSTR ButtonText(int id) {
    ICustButton* b = GetICustButton(Item(id));
    // A window with no custom button gives placeholder text, so the comparison fails visibly
    // instead of dereferencing null.
    MSTR text = b ? b->GetText() : MSTR(_T("<no button>"));
    if (b) ReleaseICustButton(b);
    return text;
  }
  void Click(int id) {
    RECT r;
    GetClientRect(Item(id), &r);
    SendMouse(Item(id), MouseAction::LeftClick, {r.right / 2, r.bottom / 2});
  }

  std::wstring path, presetsPath;
  std::vector<std::unique_ptr<ReferenceHolder>> holders;
  IParamMap2* map = nullptr;
  Zvr3MtlExDlgProc* proc = nullptr;
};

TEST_F(MtlExRolloutTest, OpensWithTheBlockTheBlendModesAndThePolygonEditor) {
  Zvr3MtlEx* ex = NewEx();
  IParamBlock2* b = ex->GetParamBlock(0);
  {
    // The values are set with undo recording suspended, so they add no steps.
    HoldSuspend suspend;
    b->SetValue(kExSblendBlend, 0, 3);
    b->SetValue(kExLightcolBlend, 0, 5);
    b->SetValue(kExGradOffsetEnable, 0, 1);
    // Sets entry 6 of the zone table to 0. That entry's check box is ZONE_ID7, which is therefore
    // unchecked.
    b->SetValue(kExLightcolZoneID, 0, 0, 6);
  }
  Open(ex);
  EXPECT_EQ(proc->GetHWnd(), map->GetHWnd());
  for (int combo : {IDC_MTLEX_SBLEND_BLEND, IDC_MTLEX_LIGHTCOL_BLEND})
    EXPECT_EQ(SendMessage(Item(combo), CB_GETCOUNT, 0, 0), 16) << combo;
  EXPECT_EQ(Selected(IDC_MTLEX_SBLEND_BLEND), 3);
  EXPECT_EQ(Selected(IDC_MTLEX_LIGHTCOL_BLEND), 5);
  EXPECT_TRUE(Checked(IDC_MTLEX_GRAD_OFFSET_ENABLE));
  EXPECT_FALSE(Checked(IDC_MTLEX_ZONE_ID7));
  EXPECT_TRUE(Checked(IDC_MTLEX_ZONE_ID8));
  EXPECT_TRUE(Checked(IDC_MTLEX_ZONEANTI_ENABLE));

  // The polygon editor fills the frame.
  KvPolygonCtrl* poly = ex->GetPolygon();
  ASSERT_NE(poly->EditorMap(), nullptr);
  HWND editor = poly->EditorMap()->GetHWnd();
  HWND frame = Item(IDC_POLY_FRAME);
  EXPECT_EQ(GetParent(editor), frame);
  RECT fr, er;
  GetClientRect(frame, &fr);
  GetClientRect(editor, &er);
  // The editor's client area is one pixel wider and one pixel taller than the frame's.
  EXPECT_EQ(er.right, fr.right + 1);
  EXPECT_EQ(er.bottom, fr.bottom + 1);
  EXPECT_TRUE(IsWindowVisible(editor));

  // A zone-ID check box edits its table entry.
  Click(IDC_MTLEX_ZONE_ID7);
  EXPECT_EQ(b->GetInt(kExLightcolZoneID, 0, 6), 1);

  EditInMaterialEditor(nullptr);
  EXPECT_EQ(poly->EditorMap(), nullptr) << "the editor closes with the rollout";
}

TEST_F(MtlExRolloutTest, BlendCombosWriteOneUndoStepAndFollowTheBlock) {
  Zvr3MtlEx* ex = NewEx();
  IParamBlock2* b = ex->GetParamBlock(0);
  Open(ex);
  // The depth is taken after opening, so the counts below ignore anything that opening recorded.
  const int depth = theHold.UndoDepth();
  Choose(IDC_MTLEX_SBLEND_BLEND, 4);
  EXPECT_EQ(b->GetInt(kExSblendBlend), 4);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  Choose(IDC_MTLEX_SBLEND_BLEND, 4);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1) << "the same mode again records nothing";
  Choose(IDC_MTLEX_LIGHTCOL_BLEND, 9);
  EXPECT_EQ(b->GetInt(kExLightcolBlend), 9);
  EXPECT_EQ(b->GetInt(kExSblendBlend), 4);
  EXPECT_EQ(theHold.UndoDepth(), depth + 2);

  // Undo and scripts change the block: the combo boxes show it.
  theHold.Undo();
  EXPECT_EQ(b->GetInt(kExLightcolBlend), 0);
  EXPECT_EQ(Selected(IDC_MTLEX_LIGHTCOL_BLEND), 0);
  theHold.Undo();
  EXPECT_EQ(Selected(IDC_MTLEX_SBLEND_BLEND), 0);
  b->SetValue(kExSblendBlend, 0, 12);
  EXPECT_EQ(Selected(IDC_MTLEX_SBLEND_BLEND), 12);
  b->SetValue(kExLightcolBlend, 0, 15);
  EXPECT_EQ(Selected(IDC_MTLEX_LIGHTCOL_BLEND), 15);
}

TEST_F(MtlExRolloutTest, MapSlotsShowOnTheirButtonsAndSwitches) {
  Zvr3MtlEx* ex = NewEx();
  Open(ex);
  auto* map0 = new Checker();
  map0->SetName(_T("オフセット"));
  auto* map1 = new Checker();
  map1->SetName(_T("影"));
  struct Case {
    int slot;
    Texmap* map;
    int button, check;
  } cases[] = {{0, map0, IDC_MTLEX_GRAD_OFFSET_MAP, IDC_MTLEX_GRAD_OFFSET_ENABLE},
               {1, map1, IDC_MTLEX_SBLEND_MAP, IDC_MTLEX_SBLEND_MAP_ENABLE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Assigning a map shows its name on the button and checks the slot's switch. Clearing the map
    // shows "None" and unchecks the switch.
    ex->SetSubTexmap(c.slot, c.map);
    EXPECT_EQ(ButtonText(c.button), c.map->GetName());
    EXPECT_TRUE(Checked(c.check));
    ex->SetSubTexmap(c.slot, nullptr);
    EXPECT_EQ(ButtonText(c.button), MSTR(_T("None")));
    EXPECT_FALSE(Checked(c.check));
  }
}

TEST_F(MtlExRolloutTest, AnotherMaterialTakesTheRolloutAndItsEditor) {
  Zvr3MtlEx* first = NewEx();
  Zvr3MtlEx* second = NewEx();
  {
    HoldSuspend suspend;
    second->GetParamBlock(0)->SetValue(kExSblendBlend, 0, 7);
    // The second material gets 4 nodes without recording an undo step.
    second->GetPolygon()->ResetNodes(4);
  }
  Open(first);
  Zvr3MtlExDlgProc* before = proc;
  Open(second);
  // Opening another material of the class keeps the same procedure and rebinds it. The polygon
  // editor moves into the frame for the second material and leaves the first.
  EXPECT_EQ(proc, before) << "the same rollout, rebound";
  EXPECT_EQ(proc->GetMaterial(), second);
  EXPECT_EQ(first->GetPolygon()->EditorMap(), nullptr);
  ASSERT_NE(second->GetPolygon()->EditorMap(), nullptr);
  EXPECT_EQ(GetParent(second->GetPolygon()->EditorMap()->GetHWnd()), Item(IDC_POLY_FRAME));
  EXPECT_EQ(Selected(IDC_MTLEX_SBLEND_BLEND), 7);
  auto* ed = dynamic_cast<KvPolygonCtrlDlgProc*>(second->GetPolygon()->EditorMap()->GetUserDlgProc());
  ASSERT_NE(ed, nullptr);
  ASSERT_TRUE(ed->UpdateScreenPoints());
  // With 4 nodes the editor computes 3 times 4 plus 1, which is 13 screen points.
  EXPECT_EQ(ed->ScreenPoints().size(), 3u * 4 + 1);

  // The shown material goes: the rollout lets go of it.
  holders.pop_back();
  EXPECT_EQ(proc->GetMaterial(), nullptr);
  // These run while no material is bound to the rollout.
  Choose(IDC_MTLEX_SBLEND_BLEND, 2);
  Click(IDC_PRESET_ADD);
  proc->UpdateBlendControls();
}

TEST_F(MtlExRolloutTest, PresetsHoldTheShapeOnly) {
  Zvr3MtlEx* ex = NewEx();
  IParamBlock2* b = ex->GetParamBlock(0);
  KvPolygonCtrl* poly = ex->GetPolygon();
  Open(ex);
  // The preset name goes into the preset combo's edit child, as a user would type it.
  HWND edit = GetWindow(Item(IDC_PRESET_COMBO), GW_CHILD);
  SetFocus(edit);
  SendText(edit, _T("六角"));
  Click(IDC_PRESET_ADD);
  MemIniHandler file;
  ASSERT_TRUE(file.Load(path.c_str()));
  int n = 0;
  // Adding wrote a count of 6 from the polygon, and every key in the section starts with "hi_".
  EXPECT_TRUE(file.ReadInt(L"六角", L"hi_num", n));
  EXPECT_EQ(n, 6);
  ASSERT_NE(file.FindSection(L"六角", false), nullptr);
  for (auto& e : file.FindSection(L"六角", false)->entries) EXPECT_EQ(e->key.rfind(L"hi_", 0), 0u) << e->key;

  {
    HoldSuspend suspend;
    poly->ResetNodes(4);
    b->SetValue(kExHiDesignAmount, 0, 40.0f);
  }
  const int depth = theHold.UndoDepth();
  // Selecting entry 0 loads the preset. The node count returns to 6, while the amount parameter
  // keeps 40.
  SendMessage(Item(IDC_PRESET_COMBO), CB_SETCURSEL, 0, 0);
  SendMessage(map->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_SELCHANGE), LPARAM(Item(IDC_PRESET_COMBO)));
  EXPECT_EQ(poly->GetNodeCount(), 6);
  EXPECT_EQ(b->GetFloat(kExHiDesignAmount), 40.0f) << "parameters are not part of a preset";
  // The load is one parameter undo step; undoing it gives back the 4 nodes.
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  theHold.Undo();
  EXPECT_EQ(poly->GetNodeCount(), 4);

  // A preset without its count changes nothing but is still one (empty) step.
  GetHiDesignPresets().WriteString(L"壊れ", L"hi_0a", L"0.5");
  proc->LoadPreset(L"壊れ");
  EXPECT_EQ(poly->GetNodeCount(), 4);
}

}  // namespace
