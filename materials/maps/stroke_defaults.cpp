// The stroke defaults file: saved values that new stroke maps start from.
#include "frame/ini_handler.h"
#include "frame/strings.h"
#include "iparamb2.h"
#include "materials/maps/stroke_map.h"

namespace {

// An ini handler that only knows its path.
class StrokeIniHandler : public IniHandler {
 public:
  StrokeIniHandler() : IniHandler(GetSettingsFolder(), L"\\zevrin3_stroke.ini") {}
};

}  // namespace

IniHandler& StrokeDefaultsFile() {
  static StrokeIniHandler file;
  return file;
}

void LoadStrokeIniDefaults() {
  StrokeIniHandler file;
  const struct {
    const wchar_t* section;
    int block;
  } kSections[] = {
      {kStrokeColorRangeSection, kStrokeRefColorMod},
      {kStrokeDampSizeSection, kStrokeRefDampSize},
      {kStrokeDampAlphaSection, kStrokeRefDampAlpha},
  };
  for (const auto& s : kSections)
    if (ParamBlockDesc2* desc = GetStrokeBlockDesc(s.block)) file.ReadParamDefaults(s.section, desc);
}
