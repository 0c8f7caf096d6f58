// The material render element's rollout on a real render-effects dialog: the selection
// radios and their undo steps, the enable rules (also after undo and scripts), and presets
// carrying every setting from selectType to alphaStroke from one element to another.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "host.h"
#include "hostui.h"
#include "materials/mtl_render_element.h"
#include "materials/mtl_render_element_rollout.h"
#include "module_text.h"
#include "renderelements.h"
#include "resource.h"

namespace {

struct MtlElementRollout : testing::Test {
  // Preset storage is redirected to a fresh temporary file and emptied, so earlier runs and the
  // user's own presets cannot change the results; both elements are registered with the manager
  // before the first one is shown.
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    GetRenderElementMgr()->Clear();
    // Kept so that TearDown can point the preset store back at the original file.
    savedPath = MtlElemPresetFile().GetPath();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    presetPath = std::wstring(temp) + L"zevrin-mtlelem-presets.txt";
    // Removes a file left by an earlier run, since the preset test loads this path and checks its
    // sections.
    DeleteFileW(presetPath.c_str());
    MtlElemPresetFile().SetPath(presetPath.c_str());
    MtlElemPresetFile().Clear();
    for (auto*& e : elements) {
      e = static_cast<Zvr3MtlRendElem*>(
          GetClassRegistry().Create(RENDER_ELEMENT_CLASS_ID, ZVR3_MTL_REND_ELEM_CLASS_ID));
      GetRenderElementMgr()->AddRenderElement(e);
    }
    Show(elements[0]);
    // Cleared after Show, so each test starts at undo depth 0 whatever opening the dialog
    // recorded.
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    // The rollout is closed before the elements it edits are removed.
    EditInRenderEffectsDialog(nullptr);
    GetRenderElementMgr()->Clear();
    theHold.ClearUndoStack();
    MtlElemPresetFile().SetPath(savedPath.c_str());
    // Reloading brings the in-memory presets back in line with the restored file.
    MtlElemPresetFile().Load(MtlElemPresetFile().GetPath());
    GetCOREInterface()->ResetScene();
  }
  void Show(Zvr3MtlRendElem* e) {
    // A failed ASSERT here only leaves this helper, so callers go on with whatever window was set
    // before.
    ASSERT_TRUE(EditInRenderEffectsDialog(e));
    IParamMap2* map = e->GetParamBlock(0)->GetMap();
    ASSERT_NE(map, nullptr);
    window = map->GetHWnd();
    // The checks below rely on the element's own dialog procedure handling the rollout's messages.
    ASSERT_NE(dynamic_cast<Zvr3MtlRendElemDlgProc*>(map->GetUserDlgProc()), nullptr);
  }
  IParamBlock2* Block(int i) { return elements[i]->GetParamBlock(0); }
  // These helpers act on the most recently shown rollout, so Show must run first.
  HWND Item(int id) { return GetDlgItem(window, id); }
  void Click(int id) { SendMessage(Item(id), BM_CLICK, 0, 0); }
  bool Checked(int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
  // The controls that follow the selection: those of material IDs first, then object IDs.
  ::testing::AssertionResult SelectsBy(bool material) {
    const int byMtl[] = {IDC_MRE_MATID_EDIT, IDC_MRE_MATID_SPIN, IDC_MRE_EXA_OBJID_ENABLE,
                         IDC_MRE_EXA_OBJID_EDIT, IDC_MRE_EXA_OBJID_SPIN};
    const int byObj[] = {IDC_MRE_OBJID_EDIT, IDC_MRE_OBJID_SPIN, IDC_MRE_EXA_MATID_ENABLE,
                         IDC_MRE_EXA_MATID_EDIT, IDC_MRE_EXA_MATID_SPIN};
    // The two radios must be exclusive: exactly the one that matches the selection is checked.
    if (Checked(IDC_MRE_BY_MATID) != material || Checked(IDC_MRE_BY_OBJID) == material)
      return ::testing::AssertionFailure() << "radios out of step";
    // The result names the first control in the wrong state, so a failing EXPECT_TRUE points at
    // it.
    for (int id : byMtl)
      if (Enabled(id) != material) return ::testing::AssertionFailure() << "control " << id;
    for (int id : byObj)
      if (Enabled(id) == material) return ::testing::AssertionFailure() << "control " << id;
    return ::testing::AssertionSuccess();
  }

  Zvr3MtlRendElem* elements[2] = {};
  HWND window = nullptr;
  std::wstring savedPath, presetPath;
};

TEST_F(MtlElementRollout, RadiosChooseTheSelectionAsOneStepAndEnableItsControls) {
  EXPECT_TRUE(SelectsBy(true));

  Click(IDC_MRE_BY_OBJID);
  // Select type 1 means selection by object ID, 0 by material ID.
  EXPECT_EQ(Block(0)->GetInt(kMreSelectType, 0), 1);
  // One click gives exactly one undo record, labelled as a parameter change.
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_TRUE(SelectsBy(false));

  // The radio already on records nothing.
  Click(IDC_MRE_BY_OBJID);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_TRUE(SelectsBy(false));

  // Undo and scripts move the radios and enables too.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Block(0)->GetInt(kMreSelectType, 0), 0);
  EXPECT_TRUE(SelectsBy(true));
  // A plain block change, as a script would make, still updates the radios and the enables.
  Block(0)->SetValue(kMreSelectType, 0, 1);
  EXPECT_TRUE(SelectsBy(false));
}

TEST_F(MtlElementRollout, AnyAlphaZoneOnGreysOutAlphaStrokeAndZoneMap) {
  // All alpha zone IDs are on by default.
  EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_STROKE));
  EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_ZONEMAP));
  const int boxes[] = {IDC_MRE_ALPHA_ZONE1, IDC_MRE_ALPHA_ZONE2, IDC_MRE_ALPHA_ZONE3, IDC_MRE_ALPHA_ZONE4,
                       IDC_MRE_ALPHA_ZONE5, IDC_MRE_ALPHA_ZONE6, IDC_MRE_ALPHA_ZONE7, IDC_MRE_ALPHA_ZONE8};
  // Stroke and zone map stay grey while any of the eight entries is on, so only the eighth click
  // frees them.
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_STROKE)) << i;
    Click(boxes[i]);
    // Each click turns its table entry from 1 to 0.
    EXPECT_EQ(Block(0)->GetInt(kMreAlphaZoneID, 0, i), 0);
  }
  EXPECT_TRUE(Enabled(IDC_MRE_ALPHA_STROKE));
  EXPECT_TRUE(Enabled(IDC_MRE_ALPHA_ZONEMAP));
  // Other controls stay as they were.
  EXPECT_TRUE(Enabled(IDC_MRE_ALPHA_HI));
  EXPECT_TRUE(Enabled(IDC_MRE_COLOR_STROKE));

  // One entry on again (here by undo) greys them out.
  ASSERT_TRUE(theHold.Undo());
  // Undo reverts only the last click (entry 7), so each box records a step of its own.
  EXPECT_EQ(Block(0)->GetInt(kMreAlphaZoneID, 0, 7), 1);
  EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_STROKE));
  EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_ZONEMAP));
}

TEST_F(MtlElementRollout, PresetCopiesEverySettingButTheHostsFourToAnotherElement) {
  IParamBlock2* a = Block(0);
  a->SetValue(kMreSelectType, 0, 1);
  a->SetValue(kMreMatID, 0, 7);
  a->SetValue(kMreObjID, 0, 4321);
  a->SetValue(kMreBackgroundColorEnable, 0, 1);
  a->SetValue(kMreBackgroundColor, 0, Color(0.5f, 0.25f, 1.0f));
  a->SetValue(kMreColorHi, 0, 0);
  a->SetValue(kMreColorStroke, 0, 0);
  a->SetValue(kMreColorReflec, 0, 0);
  a->SetValue(kMreColorZoneMap, 0, 0);
  a->SetValue(kMreColorZoneBG, 0, 0);
  a->SetValue(kMreAlphaHi, 0, 0);
  a->SetValue(kMreAlphaStroke, 0, 0);
  a->SetValue(kMreAlphaZoneMap, 0, 0);
  for (int i = 0; i < 8; ++i) {
    // Colour entries alternate 0, 1, so a per-entry copy shows up in the checked boxes; all alpha
    // entries off frees the alpha stroke on the target.
    a->SetValue(kMreColorZoneID, 0, i % 2, i);
    a->SetValue(kMreAlphaZoneID, 0, 0, i);
  }
  a->SetValue(kMreExaMatidEnable, 0, 1);
  a->SetValue(kMreExaMatid, 0, 12);
  a->SetValue(kMreExaObjidEnable, 0, 1);
  a->SetValue(kMreExaObjid, 0, 65535);
  // The two host settings are changed on the source, so their unchanged values on the target show
  // that they were left out of the preset.
  a->SetValue(kElemEnabled, 0, 0);
  a->SetValue(kElemFilterOn, 0, 0);
  elements[0]->SetElementName(_T("Source"));
  // The name typed into the combo becomes the preset's section name when Add is clicked.
  SetWindowText(Item(IDC_PRESET_COMBO), _T("ゾーンのみ"));
  Click(IDC_PRESET_ADD);

  MemIniHandler file;
  ASSERT_TRUE(file.Load(presetPath.c_str()));
  ASSERT_NE(file.FindSection(L"ゾーンのみ", false), nullptr);
  // None of the host's keys may be written into the preset section.
  for (const wchar_t* key : {L"enabled", L"filterOn", L"elementName", L"bitmap"})
    EXPECT_EQ(file.FindKey(L"ゾーンのみ", key, false), nullptr) << key;

  Show(elements[1]);
  elements[1]->SetElementName(_T("Target"));
  EXPECT_TRUE(SelectsBy(true));
  // Cleared so that the undo checks count only the preset load.
  theHold.ClearUndoStack();
  HWND combo = Item(IDC_PRESET_COMBO);
  // The drop-down notification comes first, as when a user opens the list; the row is then found
  // by its exact text.
  SendMessage(window, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN), LPARAM(combo));
  const LRESULT row = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(_T("ゾーンのみ")));
  ASSERT_NE(row, CB_ERR);
  // CB_SETCURSEL sends no CBN_SELCHANGE itself, so the notification is sent by hand on the next
  // line.
  SendMessage(combo, CB_SETCURSEL, WPARAM(row), 0);
  SendMessage(window, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_SELCHANGE), LPARAM(combo));
  // Applying the whole preset makes a single undo step.
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  // Every parameter from 4 to 22 arrives, table entries included.
  IParamBlock2* b = Block(1);
  ParamBlockDesc2* desc = b->GetDesc();
  int compared = 0;
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    // IDs 0 to 3 are the host's four and are skipped; the remaining IDs 4 to 22 make the 19
    // compared.
    if (d.id <= 3) continue;
    SCOPED_TRACE(d.id);
    ++compared;
    if (d.type == TYPE_RGBA) {
      EXPECT_EQ(b->GetColor(d.id, 0), a->GetColor(d.id, 0));
      continue;
    }
    ASSERT_EQ(b->Count(d.id), a->Count(d.id));
    // Scalars go through the loop once; tables compare each entry, after the counts have been
    // asserted equal.
    for (int k = 0; k < (d.IsTab() ? b->Count(d.id) : 1); ++k)
      EXPECT_EQ(b->GetInt(d.id, 0, k), a->GetInt(d.id, 0, k)) << k;
  }
  EXPECT_EQ(compared, 19);
  // The host's four stay the element's own.
  EXPECT_STREQ(elements[1]->ElementName(), _T("Target"));
  EXPECT_TRUE(elements[1]->IsEnabled());
  EXPECT_TRUE(elements[1]->IsFilterEnabled());
  // The rollout follows: selection by object, alpha stroke free again.
  EXPECT_TRUE(SelectsBy(false));
  EXPECT_TRUE(Enabled(IDC_MRE_ALPHA_STROKE));
  // Entry 0 was set to 0 and entry 1 to 1 by i % 2, so box 1 is clear and box 2 checked.
  EXPECT_FALSE(Checked(IDC_MRE_COLOR_ZONE1));
  EXPECT_TRUE(Checked(IDC_MRE_COLOR_ZONE2));

  // A single undo reverts the whole preset: select type, object ID and alpha zone entries alike,
  // and the rollout follows.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetInt(kMreSelectType, 0), 0);
  EXPECT_EQ(b->GetInt(kMreObjID, 0), 0);
  EXPECT_EQ(b->GetInt(kMreAlphaZoneID, 0, 3), 1);
  EXPECT_TRUE(SelectsBy(true));
  EXPECT_FALSE(Enabled(IDC_MRE_ALPHA_STROKE));
}

}  // namespace
