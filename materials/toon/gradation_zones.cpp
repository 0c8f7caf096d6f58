// Zone sets as ini text: the default zones every new toon material takes, and presets.
#include <cstdio>

#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "hold.h"
#include "materials/toon/grad_rollout.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "resource.h"

namespace {

// Stroke switches belong to strokes, which a zone set does not carry.
int SkipStrokeSwitches(short id) { return id != kZoneStrokeEnable; }

void ZonePrefix(wchar_t* prefix, int i) {
  _snwprintf(prefix, 15, L"%d_", i);
  prefix[15] = 0;
}

// Both files are read while the module loads, which also makes the settings folder.
[[maybe_unused]] const bool loadedWithTheModule = (GetGradationDefaults(), GetGradationPresets(), true);

}  // namespace

MemIniHandler& GetGradationDefaults() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_gradation.ini");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());
  return file;
}

MemIniHandler& GetGradationPresets() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_gradation.txt");
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());
  return file;
}

void SaveGradationZones(IniHandler* handler, Zvr3Mtl* material, const wchar_t* section) {
  if (!handler || !material || !section) return;
  const int count = material->getZoneNum();
  handler->WriteInt(section, L"ZoneNum", count);
  for (int i = 0; i < count; ++i) {
    auto* zone = dynamic_cast<Zvr3Zone*>(material->getZone(i));
    if (!zone || !zone->GetParamBlock(0)) continue;
    wchar_t prefix[16];
    ZonePrefix(prefix, i);
    handler->WriteParamBlock(section, zone->GetParamBlock(0), SkipStrokeSwitches, prefix);
  }
}

bool LoadGradationZones(IniHandler* handler, Zvr3Mtl* material, const wchar_t* section, bool withUndo) {
  if (!handler || !material || !section) return false;
  wchar_t text[IniHandler::kValueSize] = {};
  if (!handler->ReadString(section, L"ZoneNum", text, IniHandler::kValueSize)) return false;
  int count = 0;
  if (swscanf(text, L"%d", &count) != 1 || count < 1) return false;
  // More than the list can hold is cut by the list itself, with its warning; a file
  // cannot make us build more than that plus one.
  if (count > kMaxZones + 1) count = kMaxZones + 1;
  std::vector<ReferenceTarget*> zones;
  for (int j = 0; j < count; ++j) zones.push_back(material->CreateZone());
  if (withUndo) theHold.Begin();
  for (int j = 0; j < count; ++j) {
    wchar_t prefix[16];
    ZonePrefix(prefix, j);
    auto* zone = static_cast<Zvr3Zone*>(zones[j]);
    HoldSuspend suspend;  // the new zones' values need no undo: they go with the list
    handler->ReadParamBlock(section, zone->GetParamBlock(0), SkipStrokeSwitches, prefix);
  }
  material->SetZonesCopy(zones);
  material->SelectZone(0);
  if (withUndo) theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  return true;
}

bool SaveGradationDefaults(MemIniHandler& file, Zvr3Mtl* material) {
  if (!material) return false;
  // Written aside first: only a file that reached the disk replaces what is in memory.
  MemIniHandler written;
  written.SetPath(file.GetPath());
  SaveGradationZones(&written, material, L"Default");
  if (!written.Save(written.GetPath())) return false;
  file.Clear();
  SaveGradationZones(&file, material, L"Default");
  return true;
}
