// The line render element's rollout: its switches through the parameter map, and presets
// kept in the settings folder's line-element preset file.
#pragma once

#include "engine/output/render_element_rollout.h"

class MemIniHandler;
class Zvr3LineRendElem;

// "<settings folder>\zevrin3_preset_lineelem.txt", read when the module loads and never
// written back at unload (Add and Delete write it).
MemIniHandler& LineElemPresetFile();

class Zvr3LineRendElemDlgProc : public RenderElementDlgProc {
 public:
  explicit Zvr3LineRendElemDlgProc(Zvr3LineRendElem* element);
};
