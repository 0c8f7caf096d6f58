/*
 * Keeps the line element's preset file as one static, loaded when first used, and gives it to each
 * element dialog procedure.
 */
#include "engine/output/line_render_element_rollout.h"

#include "engine/output/line_render_element.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"

MemIniHandler& LineElemPresetFile() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_lineelem.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());  // missing: empty
  return file;
}

namespace {
// Calling it at namespace scope loads the file when the module loads, not at the first dialog.
[[maybe_unused]] const bool loadedWithTheModule = (LineElemPresetFile(), true);
}  // namespace

Zvr3LineRendElemDlgProc::Zvr3LineRendElemDlgProc(Zvr3LineRendElem* element)
    : RenderElementDlgProc(element, &LineElemPresetFile()) {}
