// The material render element's rollout: the selection radios (kept here, not by the
// parameter map), the enable rules between selection, exclusions and alpha switches, and
// presets kept in the settings folder's material-element preset file.
#pragma once

#include "engine/output/render_element_rollout.h"

class MemIniHandler;
class Zvr3MtlRendElem;

// "<settings folder>\zevrin3_preset_mtlelem.txt", read when the module loads and never
// written back at unload (Add and Delete write it).
MemIniHandler& MtlElemPresetFile();

class Zvr3MtlRendElemDlgProc : public RenderElementDlgProc {
 public:
  explicit Zvr3MtlRendElemDlgProc(Zvr3MtlRendElem* element);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void SetThing(ReferenceTarget* thing) override;

  // Radios from selectType; the IDs and exclusions of the selected kind enabled, those of
  // the other kind disabled; alphaStroke and alphaZoneMap only while no alpha zone ID is on.
  void UpdateEnables();

 protected:
  void PresetLoaded() override { UpdateEnables(); }

 private:
  IParamMap2* map_ = nullptr;
};
