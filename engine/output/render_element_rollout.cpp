/*
 * The dialog procedure shared by the element rollouts. PresetDlgProc handles the preset controls
 * first, and the preset file reads and writes the element's block through PresetFilter. The
 * element can be swapped for another with SetThing, and the window is tracked from its creation to
 * its destruction.
 */
#include "engine/output/render_element_rollout.h"

#include "engine/output/render_element_base.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "hold.h"
#include "iparamb2.h"

RenderElementDlgProc::RenderElementDlgProc(BaseRenderElement* element, MemIniHandler* presets)
    : element_(element) {
  presets_ = presets;
}

INT_PTR RenderElementDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                      WPARAM wParam, LPARAM lParam) {
  // A message the preset base answers returns 1 at once, skipping the window tracking below.
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  // The window is kept from WM_INITDIALOG and cleared only when that same window is destroyed.
  if (message == WM_INITDIALOG) window_ = window;
  else if (message == WM_DESTROY && window == window_) window_ = nullptr;
  return 0;
}

void RenderElementDlgProc::SetThing(ReferenceTarget* thing) {
  // A thing that is not an element leaves the current element in place.
  if (auto* element = dynamic_cast<BaseRenderElement*>(thing)) element_ = element;
}

void RenderElementDlgProc::LoadPreset(const wchar_t* name) {
  IParamBlock2* block = element_ ? element_->GetParamBlock(0) : nullptr;
  if (!block || !presets_ || !name) return;
  // Reading the preset and repairing its tables form one undo step.
  theHold.Begin();
  presets_->ReadParamBlock(name, block, PresetFilter, nullptr);
  // A preset's table count may be damaged: the switch tables keep their declared size.
  ParamBlockDesc2* desc = block->GetDesc();
  for (int i = 0; desc && i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    // For example, a linesetID read with 5 entries is set back to its 8.
    if (PresetFilter(d.id) && d.IsTab() && block->Count(d.id) != d.tabSize)
      block->SetCount(d.id, d.tabSize);
  }
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  // PresetLoaded runs after the undo step is closed.
  PresetLoaded();
}

void RenderElementDlgProc::SavePreset(const wchar_t* name) {
  IParamBlock2* block = element_ ? element_->GetParamBlock(0) : nullptr;
  if (!block || !presets_ || !name) return;
  // Saving leaves the block unchanged, so no undo step is opened.
  presets_->WriteParamBlock(name, block, PresetFilter, nullptr);
}
