// The brush defaults file: saved values that new brush details start from.
#include <map>
#include <string>
#include <vector>

#include "curve.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "iparamb2.h"
#include "lines/brush_detail.h"
#include "lines/brush_detail_pages.h"

namespace {

// The file is read once, on first use, and kept in memory: every new brush detail reads
// its default curves from it, and a line set makes twenty-two details. Writes go to the
// file and, once it has taken them, to the memory copy.
class BrushDetailIniHandler : public MemIniHandler {
 public:
  BrushDetailIniHandler() : MemIniHandler(GetSettingsFolder(), L"\\zevrin3_brush.ini") {}

  int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) override {
    Loaded();
    // The copy follows the file: a value the file did not take is no default.
    if (!IniHandler::WriteString(section, key, value)) return 0;
    // Inside a batch the file takes the write only at its end: so does the copy.
    if (Batching() && section) {
      held_.push_back({section, key != nullptr, key ? key : L"", value != nullptr, value ? value : L""});
      return 1;
    }
    ToCopy(section, key, value);
    return 1;
  }
  int EndWrites() override {
    const int ok = IniHandler::EndWrites();
    if (Batching()) return ok;
    std::vector<Held> held;
    held.swap(held_);
    if (!ok) {
      // Some sections may have reached the file: read it again rather than guess; one
      // that cannot be read back leaves the copy, the defaults the session had, as it was.
      curves_.clear();
      Load(GetPath());
      return 0;
    }
    for (const Held& h : held)
      ToCopy(h.section.c_str(), h.hasKey ? h.key.c_str() : nullptr, h.hasValue ? h.value.c_str() : nullptr);
    return 1;
  }
  int ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                 int size) override {
    Loaded();
    return MemIniHandler::ReadString(section, key, buffer, size);
  }

  // Reads the file again at the next use.
  void Reload() {
    loaded_ = false;
    curves_.clear();
  }

  // The section's curve, parsed once per change of the file; false when it holds none.
  bool Curve(const wchar_t* section, std::vector<CurvePoint>& points) {
    auto it = curves_.find(section);
    if (it == curves_.end()) {
      Cached c;
      c.found = ReadCurvePoints(section, L"", c.points) != 0;
      it = curves_.emplace(section, std::move(c)).first;
    }
    if (it->second.found) points = it->second.points;
    return it->second.found;
  }

 private:
  struct Held {
    std::wstring section;
    bool hasKey;
    std::wstring key;
    bool hasValue;
    std::wstring value;
  };
  void ToCopy(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    curves_.clear();
    // The profile functions' meaning of null: a null key removes the section, a null value
    // the key (which then reads as absent).
    if (!key)
      DeleteSection(section);
    else
      MemIniHandler::WriteString(section, key, value);
  }
  struct Cached {
    bool found = false;
    std::vector<CurvePoint> points;
  };
  void Loaded() {
    if (loaded_) return;
    loaded_ = true;
    // A file that cannot be read or is too large leaves the compiled-in defaults.
    if (!Load(GetPath())) Clear();
  }

  bool loaded_ = false;
  std::map<std::wstring, Cached> curves_;
  std::vector<Held> held_;
};

BrushDetailIniHandler& File() {
  static BrushDetailIniHandler file;
  return file;
}

// Sections of the six detail blocks, by block id.
const wchar_t* const kBlockSections[] = {
    L"BrushDetailBasic",     L"BrushDetailStroke",    L"BrushDetailNoise",
    L"BrushDetailDampSize",  L"BrushDetailDampAlpha", L"BrushDetailColorRange",
};

}  // namespace

IniHandler& BrushDefaultsFile() { return File(); }

bool BrushDefaultCurve(const wchar_t* section, std::vector<CurvePoint>& points) {
  return File().Curve(section, points);
}

void LoadBrushIniDefaults() {
  File().Reload();
  IniHandler& file = BrushDefaultsFile();
  for (int id = 0; id < kDetailNumBlocks; ++id)
    if (ParamBlockDesc2* desc = GetBrushDetailBlockDesc(id)) file.ReadParamDefaults(kBlockSections[id], desc);
}

// ---------------------------------------------------------------------------------------
// preset lists of the tip page and of the stroke page

MemIniHandler& BrushPresetFile() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_line_brush.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());  // missing: empty
  return file;
}

MemIniHandler& StrokePresetFile() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_line_stroke.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());
  return file;
}

namespace {
// Preset lists are read while the module loads, which also makes the settings folder.
[[maybe_unused]] const bool presetsLoadedWithTheModule = (BrushPresetFile(), StrokePresetFile(), true);
}  // namespace
