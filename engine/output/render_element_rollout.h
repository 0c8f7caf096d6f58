// The rollout base of the module's render elements: the preset row over the element's
// block. Presets carry every parameter but the host's four (enable, filter, name, bitmap).
#pragma once

#include "frame/preset_dlg_proc.h"

class BaseRenderElement;
class MemIniHandler;

class RenderElementDlgProc : public PresetDlgProc {
 public:
  RenderElementDlgProc(BaseRenderElement* element, MemIniHandler* presets);

  // The preset base first; the dialog window is kept at its opening.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollout shows another element of the same class.
  void SetThing(ReferenceTarget* thing) override;
  // The section's values into the element's block, as one undo step.
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  BaseRenderElement* Element() const { return element_; }
  HWND Window() const { return window_; }

  // Which parameters presets carry: every id above the host's four.
  static int PresetFilter(short id) { return id > 3 ? 1 : 0; }

 protected:
  // After a preset was read into the block.
  virtual void PresetLoaded() {}

  BaseRenderElement* element_ = nullptr;
  HWND window_ = nullptr;
};
