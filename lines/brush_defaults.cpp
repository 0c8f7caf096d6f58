// The brush defaults file: saved values that new brush details start from.
#include "frame/ini_handler.h"
#include "frame/strings.h"
#include "iparamb2.h"
#include "lines/brush_detail.h"

namespace {

// An ini handler that only knows its path.
class BrushDetailIniHandler : public IniHandler {
 public:
  BrushDetailIniHandler() : IniHandler(GetSettingsFolder(), L"\\zevrin3_brush.ini") {}
};

// Sections of the six detail blocks, by block id.
const wchar_t* const kBlockSections[] = {
    L"BrushDetailBasic",     L"BrushDetailStroke",    L"BrushDetailNoise",
    L"BrushDetailDampSize",  L"BrushDetailDampAlpha", L"BrushDetailColorRange",
};

}  // namespace

IniHandler& BrushDefaultsFile() {
  static BrushDetailIniHandler file;
  return file;
}

void LoadBrushIniDefaults() {
  IniHandler& file = BrushDefaultsFile();
  for (int id = 0; id < kDetailNumBlocks; ++id)
    if (ParamBlockDesc2* desc = GetBrushDetailBlockDesc(id)) file.ReadParamDefaults(kBlockSections[id], desc);
}
