// The toon material's update: the slot check of sub-materials 4 and 5, the parameter
// caches, the advanced-settings copy, the viewport colours and the legacy viewport mode.
#include <algorithm>

#include "colorutil.h"
#include "coreinterface.h"
#include "frame/blend_modes.h"
#include "frame/ini_handler.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "lines/mtl_line.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/mtl_shader.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "notify.h"
#include "resource.h"

namespace {

// Starts at 0 and keeps its value when the ini lacks the key or holds no number.
int legacyViewportMode = 0;

void LegacyModeNotify(void*, NotifyInfo*) { ReadLegacyViewportMode(); }

// Re-reads the mode at start-up, before a reset, a new scene and a file open.
class LegacyModeRegistrar {
 public:
  // Each registrar subscribes when it is constructed during static initialisation and unsubscribes
  // when destroyed. Copying is deleted so no registration is ever removed twice.
  explicit LegacyModeRegistrar(int code) : code_(code) { RegisterNotification(LegacyModeNotify, nullptr, code_); }
  ~LegacyModeRegistrar() { UnRegisterNotification(LegacyModeNotify, nullptr, code_); }
  LegacyModeRegistrar(const LegacyModeRegistrar&) = delete;
  LegacyModeRegistrar& operator=(const LegacyModeRegistrar&) = delete;

 private:
  int code_;
};
LegacyModeRegistrar onStartup(NOTIFY_SYSTEM_STARTUP);
LegacyModeRegistrar onReset(NOTIFY_SYSTEM_PRE_RESET);
LegacyModeRegistrar onOpen(NOTIFY_FILE_PRE_OPEN);
LegacyModeRegistrar onNew(NOTIFY_SYSTEM_PRE_NEW);

Color Clamp01(Color c) {
  for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k], 0.0f, 1.0f);
  return c;
}

}  // namespace

int GetLegacyViewportMode() { return legacyViewportMode; }
void SetLegacyViewportMode(int mode) { legacyViewportMode = mode; }

void ReadLegacyViewportMode() {
  ZevrinIni ini;
  wchar_t text[IniHandler::kValueSize] = {};
  if (!ini.ReadString(L"Material", L"legacyViewportMode", text, IniHandler::kValueSize)) return;
  int mode = 0;
  // Only a text that starts with an integer changes the mode; "2x" gives 2, while "x" leaves it as
  // it was.
  if (swscanf(text, L"%d", &mode) == 1) legacyViewportMode = mode;
}

// Bit 1 warns about the advanced-settings slot and bit 2 about the line slot. With both set the
// two texts are joined by a newline, and with neither no box appears. The box is titled with the
// material's name.
void Zvr3Mtl::ShowSlotWarning(int bits) {
  MSTR text;
  if (bits & 1) {
    const TCHAR* s = GetString(IDS_MTL_SLOT_EXT_WARNING);
    text += s ? s : _T("");
  }
  if (bits & 2) {
    const TCHAR* s = GetString(IDS_MTL_SLOT_LINE_WARNING);
    if (!text.empty()) text += _T("\n");
    text += s ? s : _T("");
  }
  if (text.empty()) return;
  ToonMessageBox(GetCOREInterface()->GetMAXHWnd(), text.c_str(), GetName().c_str(),
                 MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

void Zvr3Mtl::Update(TimeValue t, Interval& valid) {
  // Slots 4 and 5 must hold the advanced settings and the line functions; a wrong object
  // there gives way to the last valid one, when one was kept.
  if (!IsZvr3MtlEx(subMtls_[1]) || !IsZvr3MtlLine(subMtls_[2])) {
    // The mutex keeps the check and the swap together.
    WaitForSingleObject(updateMutex_, INFINITE);
    int bits = 0;
    ReferenceTarget* ext = lastValidExt_.GetReference(0);
    ReferenceTarget* line = lastValidLine_.GetReference(0);
    // A slot is replaced only when it is wrong and a replacement was kept; with nothing kept the
    // wrong object stays and the update goes on as usual.
    if (!IsZvr3MtlEx(subMtls_[1]) && ext) {
      ReplaceReference(kMtlRefExtMtl, ext);
      bits |= 1;
    }
    if (!IsZvr3MtlLine(subMtls_[2]) && line) {
      ReplaceReference(kMtlRefLineMtl, line);
      bits |= 2;
    }
    // After a swap the warning shows, the caches are marked invalid and the update returns without
    // reading parameters or narrowing the caller's interval.
    if (bits) {
      ShowSlotWarning(bits);
      ivalid_.SetEmpty();
      NotifyChanged(this);
      ReleaseMutex(updateMutex_);
      return;
    }
    ReleaseMutex(updateMutex_);
  }

  // The caches are rebuilt only when t lies outside the last validity. ivalid_ starts at FOREVER
  // and every read narrows it.
  if (!ivalid_.InInterval(t) && blocks_[0]) {
    ivalid_ = FOREVER;
    IParamBlock2* b = blocks_[0];
    auto readInt = [&](ParamID id) {
      int v = 0;
      b->GetValue(id, t, v, ivalid_);
      return v;
    };
    auto readFloat = [&](ParamID id) {
      float v = 0.0f;
      b->GetValue(id, t, v, ivalid_);
      return v;
    };
    // Percent parameters become fractions, so a shade of 50 is stored as 0.5.
    c_.shade = readFloat(kMtlShade) * 0.01f;
    b->GetValue(kMtlHiColor, t, c_.hiColor, ivalid_);
    c_.hiBlend = readInt(kMtlHiBlend);
    c_.hiAlpha = readFloat(kMtlHiAlpha) * 0.01f;
    c_.hiLevel = float(readInt(kMtlHiLevel)) * 0.01f;
    c_.hiGross = float(readInt(kMtlHiGross)) * 0.01f;
    c_.hiAniso = float(readInt(kMtlHiAniso)) * 0.01f;
    c_.hiOrient = float(readInt(kMtlHiOrient)) * 0.01f;
    c_.hiDiff = float(readInt(kMtlHiDiff)) * 0.01f;
    c_.hiDiffRange = float(readInt(kMtlHiDiffRange)) * 0.01f;
    c_.hiSharp = float(readInt(kMtlHiSharp)) * 0.0099f;  // 100 gives 0.99, never a full 1
    c_.hiSquash = float(readInt(kMtlHiSquash)) * 0.01f;
    c_.hiMapOpacity = readFloat(kMtlHiMapOpacity);
    c_.hiMapEnable = readInt(kMtlHiMapEnable);
    c_.hiMapchEnable = readInt(kMtlHiMapchEnable);
    c_.hiMapchChannel = readInt(kMtlHiMapchChannel);
    c_.bumpEnable = readInt(kMtlBumpEnable);
    c_.bumpAmount = float(readInt(kMtlBumpAmount)) * 0.01f;
    c_.bumpHiDisable = readInt(kMtlBumpHiDisable);
    c_.reflecEnable = readInt(kMtlReflecEnable);
    c_.reflecAmount = float(readInt(kMtlReflecAmount)) * 0.01f;
    c_.rndAuto = readInt(kMtlRndAuto);
    c_.rndInterval = readInt(kMtlRndInterval);
    c_.rndMoveDetect = readInt(kMtlRndMoveDetect);
    c_.strokeOnly = readInt(kMtlStrokeOnly);
    c_.strokeHiddenFace = readInt(kMtlStrokeHiddenFace);
    // The scale is kept as a reciprocal, so a scale of 200 gives 1 / 2.0 = 0.5.
    c_.strokeScale = 1.0f / (readFloat(kMtlStrokeScale) * 0.01f);

    // Zones, sub-materials and maps narrow the same interval, so the caches stay valid only where
    // all of them do.
    for (Zvr3Zone* zone : zones_)
      if (zone) zone->Update(t, ivalid_);
    for (Mtl* m : subMtls_)
      if (m) m->Update(t, ivalid_);
    // Without an advanced-settings material the copy falls back to a value-initialised cache.
    extMaterial_ = subMtls_[1];
    if (IsZvr3MtlEx(extMaterial_))
      extCopy_ = static_cast<Zvr3MtlEx*>(extMaterial_)->Cache();
    else
      extCopy_ = Zvr3MtlExCache{};
    for (Texmap* map : maps_)
      if (map) map->Update(t, ivalid_);
    // The shadow blend code is taken after extCopy_ is refreshed, so it comes from the new copy.
    hiBlendCode_ = BlendModeCode(c_.hiBlend);
    sblendBlendCode_ = BlendModeCode(extCopy_.sblendBlend);
    // FeedShader reads both the caches and extCopy_, and ComputeViewportColors reads the zone
    // caches updated above, so both run last.
    FeedShader(t);
    ComputeViewportColors(t);
  }
  valid &= ivalid_;
}

void Zvr3Mtl::FeedShader(TimeValue t) {
  if (!shader_) return;
  {
    // Undo and macro recording are suspended so that an update adds no undo records or script
    // lines.
    HoldSuspend suspend;
    MacroRecorderOff off;
    shader_->SetSpecularLevel(c_.hiLevel, 0);
    shader_->SetGlossiness(c_.hiGross, 0);
    if (IParamBlock2* b = shader_->GetParamBlock(0)) {
      b->SetValue(kShAnisotropy, 0, c_.hiAniso);
      b->SetValue(kShOrientation, 0, c_.hiOrient);
    }
    shader_->designAmount = extCopy_.hiDesignEnable ? extCopy_.hiDesignAmount : 0.0f;
    shader_->designAngle = extCopy_.hiDesignAngle;
    // Both amounts use 1 - (1 - x)^2, which rises fast near 0; a hiDiff of 0.5 gives 0.75.
    shader_->viewAngleAmount = 1.0f - (1.0f - c_.hiDiff) * (1.0f - c_.hiDiff);
    shader_->viewAngleOffset = c_.hiDiffRange;
    shader_->squashAmount = 1.0f - (1.0f - c_.hiSquash) * (1.0f - c_.hiSquash);
    shader_->designPolygon = extCopy_.polygonCtrl;
  }
  // The shader's own update runs outside the suspension and narrows the same interval.
  shader_->Update(t, ivalid_);
}

// Runs a full Update and returns the material's own interval rather than v.
Interval Zvr3Mtl::Validity(TimeValue t) {
  Interval v = FOREVER;
  Update(t, v);
  return ivalid_;
}

void Zvr3Mtl::ComputeViewportColors(TimeValue t) {
  Color base(0, 0, 0);
  if (Mtl* basic = subMtls_[0]) {
    base = basic->GetDiffuse();
    if (basic->GetSelfIllumColorOn()) base = Clamp01(base + basic->GetSelfIllumColor());
  }
  auto darkEnd = [](float x) { return 1.0f - (1.0f - x) * (1.0f - x); };
  auto litEnd = [](float x) { return x * x; };
  Color shadowSum(0, 0, 0), litSum(0, 0, 0);
  float shadowWeight = 0.0f, litWeight = 0.0f;
  const int n = GetZoneCount();
  for (int i = 0; i < n; ++i) {
    Zvr3Zone* zone = zones_[i];
    if (!zone) continue;
    Color c = base;
    // The zone alpha is a percent. At 50 the colour lies halfway between the base and the blended
    // colour, and a disabled zone or zero alpha leaves the base.
    const float alpha = zone->CachedAlpha() / 100.0f;
    if (zone->CachedEnable() && alpha != 0.0f) {
      Color blended = base;
      BlendColor(blended, zone->CachedColor(), BlendModeCode(zone->CachedBlend()));
      c = base + (blended - base) * alpha;
    }
    c = Clamp01(c);
    const float p0 = zone->CachedStart(), p1 = zone->CachedEnd();
    Zvr3Zone* prev = GetZone(i - 1);
    Zvr3Zone* next = GetZone(i + 1);
    // The gap ends are the previous zone's end, or 0, and the next zone's start, or 1. A middle
    // zone whose neighbours meet at one point is skipped.
    const float a = prev ? prev->CachedEnd() : 0.0f;
    const float b = next ? next->CachedStart() : 1.0f;
    if (a == b) continue;
    // The zone's own range plus half of each neighbouring gap, with densities that favour
    // the dark and the lit end of the gradient.
    const float w = (darkEnd(p1) - darkEnd(p0)) + ((darkEnd(p0) - darkEnd(a)) + (darkEnd(b) - darkEnd(p1))) * 0.5f;
    // For a zone from 0.2 to 0.4 with a = 0 and b = 0.6, w = 0.28 + (0.36 + 0.2) × 0.5 = 0.56 and
    // v = 0.12 + (0.04 + 0.2) × 0.5 = 0.24.
    const float v = (litEnd(p1) - litEnd(p0)) + ((litEnd(p0) - litEnd(a)) + (litEnd(b) - litEnd(p1))) * 0.5f;
    shadowSum += c * w;
    litSum += c * v;
    shadowWeight += w;
    litWeight += v;
  }
  // A total weight of zero divides by 1, which leaves black.
  const Color shadow = shadowSum * (1.0f / (shadowWeight != 0.0f ? shadowWeight : 1.0f));
  const Color lit = litSum * (1.0f / (litWeight != 0.0f ? litWeight : 1.0f));
  const Color shadowHsv = RGBtoHSV(shadow);
  Color litHsv = RGBtoHSV(lit);
  // A lit value above the shadow's moves further away from it by 75% of the gap. With a shadow of
  // 0.4 and a lit value of 0.6, the lit value becomes 0.75, clamped to 1 below.
  if (shadowHsv.b < litHsv.b) litHsv.b += 0.75f * (litHsv.b - shadowHsv.b);
  vpDiffuse_ = HSVtoRGB(Clamp01(litHsv));
  // The difference is not clamped, so a channel can be negative where the shadow colour is
  // brighter there.
  vpSelfIllum_ = lit - shadow;
}
