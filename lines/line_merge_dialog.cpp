/*
 * Runs one showing of the merge dialog for each merged line effect. Show either takes the defaults
 * at once in quiet mode, or opens a modal param-map dialog. That dialog's DlgProc fills the
 * controls through Open and, on OK, copies them back into the public choice fields. OfferedChoices
 * clamps the stored action and target index to what the scene allows before either path, so a
 * stale index from an earlier showing never reaches the controls.
 */
#include "lines/line_merge_dialog.h"

#include <windowsx.h>

#include <cstdio>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "render.h"
#include "renderelements.h"
#include "resource.h"

namespace {

MSTR EffectName(ReferenceTarget* t) {
  auto* fx = dynamic_cast<SpecialFX*>(t);
  return fx ? fx->GetName() : MSTR();
}

// Indexed by LineMergeAction, so kActionRadios[action] is that action's radio button and
// CheckedAction's loop index is the matching enum value.
constexpr int kActionRadios[3] = {IDC_MERGE_AS_NEW, IDC_MERGE_INTO_EXISTING, IDC_MERGE_SKIP};

}  // namespace

INT_PTR LineMergeDlgProc::Show(IParamBlock2* block, int index, int count, ReferenceTarget* fx) {
  effectIndex = index;
  effectCount = count;
  effect = fx;
  if (GetCOREInterface()->GetQuietMode() && !ModalAnswerPending()) {
    // As the dialog would open and be accepted at once.
    OfferedChoices();
    // Open leaves these three boxes unchecked, so clearing them matches what an immediate OK would
    // read, while byLinesetName keeps its stored value as its box would.
    applyToRest = sceneMtls = sceneObjects = false;
    return IDOK;
  }
  return CreateModalParamMap2(0, block, GetCOREInterface()->GetTime(), GetModuleInstance(),
                              MAKEINTRESOURCE(IDD_LINE_MERGE), GetCOREInterface()->GetMAXHWnd(), this);
}

void LineMergeDlgProc::OfferedChoices() {
  // Example: with two scene line effects and listIndex 5 the target becomes 0; with none,
  // merge-into-existing falls back to merge-as-new. Any action outside the three values becomes
  // skip.
  if (!existing.empty()) {
    if (listIndex < 0 || listIndex >= int(existing.size())) listIndex = 0;
  } else if (action == kMergeIntoExisting) {
    action = kMergeAsNew;
  }
  if (action != kMergeAsNew && action != kMergeIntoExisting) action = kMergeSkip;
}

void LineMergeDlgProc::Open(HWND w) {
  SetDlgItemText(w, IDC_MERGE_EFFECT_NAME, EffectName(effect).c_str());
  const TCHAR* title = GetString(IDS_LINE_MERGE_TITLE);
  TCHAR text[512];
  // The index is shown one-based, so effect 0 of 3 reads ( 1 / 3 ); at most 511 characters are
  // written and the last slot is terminated explicitly.
  _sntprintf(text, 511, _T("%s ( %d / %d )"), title ? title : _T(""), effectIndex + 1, effectCount);
  text[511] = 0;
  SetWindowText(w, text);

  OfferedChoices();
  HWND list = GetDlgItem(w, IDC_MERGE_TARGET_LIST);
  if (!existing.empty()) {
    for (ReferenceTarget* e : existing) ComboBox_AddString(list, EffectName(e).c_str());
    ComboBox_SetCurSel(list, listIndex);
  } else {
    EnableWindow(list, FALSE);
    EnableWindow(GetDlgItem(w, IDC_MERGE_INTO_EXISTING), FALSE);
    EnableWindow(GetDlgItem(w, IDC_MERGE_BY_LINESET_NAME), FALSE);
  }
  CheckDlgButton(w, kActionRadios[action], BST_CHECKED);
  Enable(w);
  CheckDlgButton(w, IDC_MERGE_BY_LINESET_NAME, byLinesetName ? BST_CHECKED : BST_UNCHECKED);
  for (int id : {IDC_MERGE_SCENE_MTLS, IDC_MERGE_SCENE_OBJECTS, IDC_MERGE_APPLY_TO_REST})
    CheckDlgButton(w, id, BST_UNCHECKED);
  // Apply-to-rest has nothing to apply to when this is the only effect or the last one.
  if (effectCount <= 1 || effectIndex >= effectCount - 1)
    EnableWindow(GetDlgItem(w, IDC_MERGE_APPLY_TO_REST), FALSE);
}

int LineMergeDlgProc::CheckedAction(HWND w) const {
  for (int a = 0; a < 3; ++a)
    if (IsDlgButtonChecked(w, kActionRadios[a]) == BST_CHECKED) return a;
  return action;
}

void LineMergeDlgProc::Enable(HWND w) {
  const int a = CheckedAction(w);
  const BOOL intoExisting = a == kMergeIntoExisting && !existing.empty();
  EnableWindow(GetDlgItem(w, IDC_MERGE_TARGET_LIST), intoExisting);
  EnableWindow(GetDlgItem(w, IDC_MERGE_BY_LINESET_NAME), intoExisting);
  EnableWindow(GetDlgItem(w, IDC_MERGE_SCENE_MTLS), a != kMergeSkip);
  EnableWindow(GetDlgItem(w, IDC_MERGE_SCENE_OBJECTS), a != kMergeSkip);
}

INT_PTR LineMergeDlgProc::DlgProc(TimeValue, IParamMap2*, HWND w, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Open(w);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        action = CheckedAction(w);
        const int sel = int(ComboBox_GetCurSel(GetDlgItem(w, IDC_MERGE_TARGET_LIST)));
        // A negative selection means the combo has none, so the stored target index stays.
        if (sel >= 0) listIndex = sel;
        byLinesetName = IsDlgButtonChecked(w, IDC_MERGE_BY_LINESET_NAME) == BST_CHECKED;
        applyToRest = IsDlgButtonChecked(w, IDC_MERGE_APPLY_TO_REST) == BST_CHECKED;
        sceneMtls = IsDlgButtonChecked(w, IDC_MERGE_SCENE_MTLS) == BST_CHECKED;
        sceneObjects = IsDlgButtonChecked(w, IDC_MERGE_SCENE_OBJECTS) == BST_CHECKED;
        EndDialog(w, IDOK);
        return TRUE;
      }
      // Any other command, such as a radio click, refreshes which controls are enabled; Cancel
      // ends without storing anything, so the choices keep their earlier values.
      Enable(w);
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(w, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
