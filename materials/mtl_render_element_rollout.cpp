/*
 * Opens the material render element's preset file and runs the rollout's two selection radios by
 * hand. A radio click writes selectType as one undoable step, then UpdateEnables sets the radio
 * checks and decides which ID, exclusion and alpha controls are live. The base dialog procedure
 * sees each message first, and any message it handles ends here. map_ is refreshed on each message
 * and cleared on WM_DESTROY, so UpdateEnables does nothing once the dialog is gone.
 */
#include "materials/mtl_render_element_rollout.h"

#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "hold.h"
#include "iparamm2.h"
#include "materials/mtl_render_element.h"
#include "resource.h"

MemIniHandler& MtlElemPresetFile() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_mtlelem.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());  // missing: empty
  return file;
}

namespace {
// Calling the accessor while the module's statics are built reads the file at module load, not at
// the first rollout.
[[maybe_unused]] const bool loadedWithTheModule = (MtlElemPresetFile(), true);
}  // namespace

Zvr3MtlRendElemDlgProc::Zvr3MtlRendElemDlgProc(Zvr3MtlRendElem* element)
    : RenderElementDlgProc(element, &MtlElemPresetFile()) {}

INT_PTR Zvr3MtlRendElemDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                        WPARAM wParam, LPARAM lParam) {
  map_ = map;
  if (RenderElementDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG: UpdateEnables(); return 1;
    case WM_DESTROY: map_ = nullptr; return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Any other control returns 0 so the message goes on to default handling.
      if (id != IDC_MRE_BY_MATID && id != IDC_MRE_BY_OBJID) return 0;
      // Radio notifications other than a click are consumed but change nothing.
      if (HIWORD(wParam) != BN_CLICKED) return 1;
      IParamBlock2* block = element_ ? element_->GetParamBlock(0) : nullptr;
      if (!block) return 1;
      const int type = id == IDC_MRE_BY_MATID ? 0 : 1;
      const TimeValue now = map ? map->GetTime() : t;
      // Writing only on a change keeps a click on the radio already on from adding an empty undo
      // step.
      if (block->GetInt(kMreSelectType, now) != type) {
        theHold.Begin();
        block->SetValue(kMreSelectType, now, type);
        theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      }
      // A click on the radio already on still puts the radios back in step.
      UpdateEnables();
      return 1;
    }
  }
  return 0;
}

void Zvr3MtlRendElemDlgProc::SetThing(ReferenceTarget* thing) {
  RenderElementDlgProc::SetThing(thing);
  UpdateEnables();
}

void Zvr3MtlRendElemDlgProc::UpdateEnables() {
  IParamBlock2* block = element_ ? element_->GetParamBlock(0) : nullptr;
  if (!block || !window_ || !map_) return;
  const TimeValue t = map_->GetTime();
  const bool byMtl = block->GetInt(kMreSelectType, t) == 0;
  CheckDlgButton(window_, IDC_MRE_BY_MATID, byMtl ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, IDC_MRE_BY_OBJID, byMtl ? BST_UNCHECKED : BST_CHECKED);
  map_->Enable(kMreMatID, byMtl);
  map_->Enable(kMreExaObjidEnable, byMtl);
  map_->Enable(kMreExaObjid, byMtl);
  map_->Enable(kMreObjID, !byMtl);
  map_->Enable(kMreExaMatidEnable, !byMtl);
  map_->Enable(kMreExaMatid, !byMtl);
  bool anyAlphaZone = false;
  // The element reports stroke alpha as on whenever an alpha zone ID is on, so these two switches
  // have no effect then and are greyed out.
  for (int i = 0; i < block->Count(kMreAlphaZoneID); ++i)
    anyAlphaZone = anyAlphaZone || block->GetInt(kMreAlphaZoneID, t, i) != 0;
  map_->Enable(kMreAlphaStroke, !anyAlphaZone);
  map_->Enable(kMreAlphaZoneMap, !anyAlphaZone);
}
