/*
 * The map's rollouts and how they follow its blocks. CreateParamDlg builds one automatic rollout
 * per block and gives each its procedure. The basic procedure fills the blend combo box and writes
 * blendType under an undo hold. The colour-range procedure feeds ColorModDlgProc with the
 * replacement colour from the basic block and the amounts and type from the colour block.
 * RefreshRollouts, called from NotifyRefChanged, updates the open controls that the blocks do not
 * bind themselves.
 */
#include "materials/maps/reflection_map_rollouts.h"

#include "frame/blend_modes.h"
#include "materials/maps/map_plugin.h"
#include "resource.h"

// ---------------------------------------------------------------------------------------
// the map's side

ParamDlg* Zvr3RefMap::CreateParamDlg(HWND, IMtlParams* imp) {
  IAutoParamDlg* set = CreateAutoParamDlgs(GetRefMapDesc(), imp, this);
  // If the host makes no rollouts, there is no dialog.
  if (!set) return nullptr;
  // A procedure is made for each block id; any other id gets none.
  InstallRolloutProcs(set, [this](BlockID id) -> ParamMap2UserDlgProc* {
    switch (id) {
      case kRefMapRefBasic: return new Zvr3RefMapBasicDlgProc(this);
      case kRefMapRefColorMod: return new Zvr3RefMapColorModDlgProc(this);
    }
    return nullptr;
  });
  RestoreRolloutState(GetRefMapDesc());
  return set;
}

void Zvr3RefMap::RefreshRollouts(ReferenceTarget* sender) {
  auto* block = dynamic_cast<IParamBlock2*>(sender);
  if (!block) return;
  // Null while the colour-range rollout is closed.
  auto* colorRange = OpenRolloutProc<Zvr3RefMapColorModDlgProc>(GetBlock(kRefMapRefColorMod));
  if (block == GetBlock(kRefMapRefBasic)) {
    const ParamID changed = block->LastNotifyParamID();
    // blendType has no bound control, so the combo box is reselected by hand. The replacement
    // colour is the colour-range preview's base, so a change to it redraws the preview.
    if (changed == kRefMapBlendType) {
      if (auto* p = OpenRolloutProc<Zvr3RefMapBasicDlgProc>(block)) p->SelectBlend();
    } else if (changed == kRefMapColorReplaceColor && colorRange) {
      colorRange->Update(EditorTime());
    }
  } else if (block == GetBlock(kRefMapRefColorMod) && colorRange) {
    colorRange->Update(EditorTime());
  }
}

// ---------------------------------------------------------------------------------------
// basic settings

INT_PTR Zvr3RefMapBasicDlgProc::DlgProc(TimeValue, IParamMap2*, HWND window, UINT message,
                                        WPARAM wParam, LPARAM lParam) {
  // Cleared on WM_DESTROY, so SelectBlend does nothing once the window is gone.
  window_ = message == WM_DESTROY ? nullptr : window;
  switch (message) {
    case WM_INITDIALOG:
      FillBlendModeCombo(GetDlgItem(window, IDC_REFMAP_BLEND));
      SelectBlend();
      return 1;
    case WM_COMMAND: {
      if (LOWORD(wParam) != IDC_REFMAP_BLEND) return 0;
      IParamBlock2* block = map_ ? map_->GetBlock(kRefMapRefBasic) : nullptr;
      if (HIWORD(wParam) == CBN_SELCHANGE && block) {
        const int index = int(SendMessage(HWND(lParam), CB_GETCURSEL, 0, 0));
        // Index -1 means nothing is selected. An unchanged index is skipped so no empty undo step
        // is recorded.
        if (index >= 0 && index != block->GetInt(kRefMapBlendType, 0)) {
          theHold.Begin();
          // Written at time 0 inside a hold, so the change can be undone as one parameter step.
          block->SetValue(kRefMapBlendType, 0, index);
          theHold.Accept(GetString(IDS_UNDO_PARAMETER));
        }
      }
      return 1;
    }
  }
  return 0;
}

// When the rollout is switched to another map, the combo box follows that map's blendType.
void Zvr3RefMapBasicDlgProc::SetThing(ReferenceTarget* thing) {
  map_ = dynamic_cast<Zvr3RefMap*>(thing);
  SelectBlend();
}

void Zvr3RefMapBasicDlgProc::SelectBlend() {
  IParamBlock2* block = map_ ? map_->GetBlock(kRefMapRefBasic) : nullptr;
  if (!block || !window_) return;
  SendDlgItemMessage(window_, IDC_REFMAP_BLEND, CB_SETCURSEL, block->GetInt(kRefMapBlendType, 0), 0);
}

// ---------------------------------------------------------------------------------------
// colour range

Color Zvr3RefMapColorModDlgProc::GetBaseColor(TimeValue t) {
  // Black when there is no owning map or no basic block.
  IParamBlock2* b = Map() ? Map()->GetBlock(kRefMapRefBasic) : nullptr;
  return b ? b->GetColor(kRefMapColorReplaceColor, t) : Color(0, 0, 0);
}

Point3 Zvr3RefMapColorModDlgProc::GetColorModAmounts(TimeValue t) {
  IParamBlock2* b = GetColorModParamBlock();
  if (!b) return Point3(0, 0, 0);
  // Percentages become fractions with the same scaling as Update: 50 gives 0.5.
  return Point3(b->GetFloat(kRefMapColorModR, t), b->GetFloat(kRefMapColorModG, t),
                b->GetFloat(kRefMapColorModB, t)) * 0.01f;
}

int Zvr3RefMapColorModDlgProc::GetColorModType(TimeValue t) {
  IParamBlock2* b = GetColorModParamBlock();
  return b ? b->GetInt(kRefMapColorModType, t) : 0;
}

void Zvr3RefMapColorModDlgProc::SetColorModType(int type, TimeValue t) {
  if (IParamBlock2* b = GetColorModParamBlock()) b->SetValue(kRefMapColorModType, t, type);
}

IParamBlock2* Zvr3RefMapColorModDlgProc::GetColorModParamBlock() {
  return Map() ? Map()->GetBlock(kRefMapRefColorMod) : nullptr;
}
