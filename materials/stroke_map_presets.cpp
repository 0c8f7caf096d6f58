#include "materials/stroke_map_presets.h"

#include "frame/strings.h"

MemIniHandler& StrokeMapPresetFile() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_stroke.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());  // missing: empty
  return file;
}

namespace {
// Preset lists are read while the module loads, which also makes the settings folder; the
// texture-coordinate settings of every preset are kept in this one.
[[maybe_unused]] const bool loadedWithTheModule =
    (IniHandler::SetUVGenFile(&StrokeMapPresetFile()), true);
}  // namespace
