/*
 * A zone is a reference target that holds a parameter block, an optional colour map and a variable
 * list of stroke maps referenced from kZoneRefFirstStroke on. Update reads the block at a given
 * time into cached fields: a clamped ID index, a blend code, and start and end as fractions.
 * Render-time calls such as GetCoverageArea, ApplyBlend, ShadeStrokes and TossStrokeCache read
 * those fields, so Update must run first for the time being shaded. Every change to the stroke
 * list goes through SetStrokes, which builds an undo record whose Redo and Restore call
 * ApplyStrokes. Save writes only the stroke count, and Load sizes the list from it so the
 * references the host loads afterwards have slots to land in.
 */
#include "materials/toon/zone.h"

#include <algorithm>

#include "frame/blend_modes.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "isave.h"
#include "materials/maps/stroke_map.h"
#include "materials/maps/stroke_map_id.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone_rollout.h"
#include "resource.h"
#include "shadectx.h"

namespace {

// Not public, so users cannot create zones from the host's class lists; code creates them through
// Create.
class CDescZvr3Zone : public PluginClassDesc {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override {
    PluginObjectCreated = 1;
    return new Zvr3Zone();
  }
  const TCHAR* ClassName() override { return GetString(IDS_CLASS_ZONE); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_ZONE_CLASS_ID; }
  const TCHAR* InternalName() override { return _T("Zevrin3_Zone"); }
};
CDescZvr3Zone zoneDesc;

// Positions are percentages from 0 to 100, and posMin may not exceed posMax; Update turns both
// into fractions. The stroke tables start empty and are resized as the stroke list changes.
ParamBlockDesc2 zoneBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kZoneRefBlock,
    {
        ParamDef(kZoneID, _T("ID"), TYPE_INT, 0, IDS_ZONE_ID)
            .Default(1).Range(1, 8).Ui(UI_SPINNER, {1039, 1040}, EDIT_INT, 1.0f),
        ParamDef(kZonePosMin, _T("posMin"), TYPE_FLOAT, 0, IDS_ZONE_MIN)
            .Default(0.0f).Range(0, 100).NotAbove(kZonePosMax).Ui(UI_SPINNER, {1011, 1014}, EDIT_FLOAT, 0.1f),
        ParamDef(kZonePosMax, _T("posMax"), TYPE_FLOAT, 0, IDS_ZONE_MAX)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1012, 1015}, EDIT_FLOAT, 0.1f),
        ParamDef(kZoneEnable, _T("enable"), TYPE_BOOL, P_ANIMATABLE, IDS_ZONE_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1002}),
        ParamDef(kZoneColor, _T("color"), TYPE_RGBA, P_ANIMATABLE, IDS_ZONE_COLOR)
            .Default(Color(0.5f, 0.5f, 0.5f)).Ui(UI_COLORSWATCH, {1003}),
        ParamDef(kZoneMapOpacity, _T("mapOpacity"), TYPE_FLOAT, P_ANIMATABLE, IDS_ZONE_MAP_OPACITY)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1004, 1005}, EDIT_FLOAT, 0.1f),
        ParamDef(kZoneMapEnable, _T("mapEnable"), TYPE_BOOL, P_ANIMATABLE, IDS_ZONE_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1006}),
        // Combo box 1010 is driven by the zone rollout itself.
        ParamDef(kZoneBlend, _T("blend"), TYPE_INT, 0, IDS_ZONE_BLEND).Default(0).Range(0, 15),
        ParamDef(kZoneAlpha, _T("alpha"), TYPE_FLOAT, P_ANIMATABLE, IDS_ZONE_ALPHA)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1008, 1013}, EDIT_FLOAT, 0.1f),
        ParamDef(kZoneStrokeEnable, _T("strokeEnable"), TYPE_BOOL_TAB, 0, IDS_ZONE_STROKE_ENABLE)
            .TabSize(0).Default(0),
        // The strokes themselves are the zone's references 2 on; the table only counts them.
        ParamDef(kZoneStroke, _T("stroke"), TYPE_REFTARG_TAB, P_NO_REF, IDS_ZONE_STROKES).TabSize(0),
        ParamDef(kZoneColorMap, _T("colorMap"), TYPE_TEXMAP, P_OWNERS_REF, IDS_ZONE_MAP)
            .RefNo(kZoneRefColorMap),
    });

// The rollout is attached once, on the first call, through a function-local static; the registrar
// below gets the same block with its rollout.
ParamBlockDesc2& BlockWithRollout() {
  static ParamBlockDesc2& block = zoneBlock.Rollout(IDD_ZONE, IDS_ZONE_ROLLOUT);
  return block;
}

// Scripted access to the stroke list: setStroke replaces the whole list, getStrokeNum and
// getStroke read it. Invoke dispatches these.
FPInterfaceDesc zoneInterfaceDesc(ZVR3_ZONE_INTERFACE, _T("Zvr3Zone"), 0, FP_MIXIN,
                                  {
                                      {kFnSetStroke, _T("setStroke"), TYPE_VOID,
                                       {{_T("strokes"), TYPE_REFTARG_TAB_BR}}},
                                      {kFnGetStrokeNum, _T("getStrokeNum"), TYPE_INT, {}},
                                      {kFnGetStroke, _T("getStroke"), TYPE_REFTARG,
                                       {{_T("index"), TYPE_INT}}},
                                  });

PluginClassRegistrar registrar({3, &zoneDesc, {&BlockWithRollout()}, {&zoneInterfaceDesc}, 3});

// A stroke count beyond this in a scene file is damage, not data.
constexpr int kMaxLoadedStrokes = 10000;

// GetString may give null; an empty string keeps concatenation and return values valid.
MSTR StringOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

// "ストローク" followed by the stroke's number, which counts from the end of the list.
MSTR StrokeName(int number) {
  // Truncation can leave _sntprintf without a terminator, so the last char is set by hand; 16
  // chars hold any int.
  TCHAR digits[16];
  _sntprintf(digits, 15, _T("%d"), number);
  digits[15] = 0;
  return StringOrEmpty(IDS_ZONE_SLOT_STROKE) + digits;
}

}  // namespace

ClassDesc2* GetZvr3ZoneDesc() { return &zoneDesc; }
ParamBlockDesc2* GetZvr3ZoneBlockDesc() { return &zoneBlock; }
FPInterfaceDesc* GetZvr3ZoneInterfaceDesc() { return &zoneInterfaceDesc; }

bool IsZvr3Zone(Animatable* object) { return IsInstanceOf(object, REF_TARGET_CLASS_ID, ZVR3_ZONE_CLASS_ID); }

// ---------------------------------------------------------------------------------------
// the undo record of one replacement of the stroke list

class StrokeChangeRestore : public RestoreObj {
 public:
  // The order matters: SetStrokes calls Init before Redo, so before_ captures the zone's strokes
  // as they were and after_ holds the new list. Holds are suspended so that filling the holders is
  // not recorded itself. self_ references the zone only when the record will go on the hold.
  void Init(bool hold, Zvr3Zone* zone, const std::vector<ReferenceTarget*>& strokes) {
    HoldSuspend suspend;
    zone_ = zone;
    if (hold) self_.SetRef(zone);
    after_.SetRefs(strokes);
    before_.SetRefs(zone->strokes_);
  }
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  int Size() override { return 24; }
  MSTR Description() override { return _T("StrokeChange"); }

 private:
  // The targets are copied out of the holder before the zone's references change. Holding and
  // macro recording are off, so undo or redo adds no new records or script lines.
  void Apply(ReferenceHolder& list) {
    const std::vector<ReferenceTarget*> strokes = HeldTargets(list);
    HoldSuspend suspend;
    MacroRecorderOff off;
    zone_->ApplyStrokes(strokes);
  }

  Zvr3Zone* zone_ = nullptr;
  ReferenceHolder self_;
  ReferenceHolder before_;
  ReferenceHolder after_;
};

FPStatus Zvr3ZoneInterface::Invoke(FunctionID fid, FPValue& result, FPParams* p) {
  // A call made without parameters reads from an empty set, so the parameter getters report
  // failure instead of reading through null.
  FPParams none;
  if (!p) p = &none;
  switch (fid) {
    case kFnSetStroke: {
      std::vector<ReferenceTarget*>* strokes = p->RefTargTab(0);
      if (p->Failed() || !strokes) return FPS_FAIL;
      setStroke(*strokes);
      return FPS_OK;
    }
    case kFnGetStrokeNum: result = FPValue::OfInt(getStrokeNum()); return FPS_OK;
    case kFnGetStroke: {
      const int index = p->Int(0);
      if (p->Failed()) return FPS_FAIL;
      result = FPValue::OfRefTarg(getStroke(index));
      return FPS_OK;
    }
    default: return FPS_NO_SUCH_FUNCTION;
  }
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3Zone::Zvr3Zone() {
  // The hold is suspended so building the blocks is not undoable. ResetZone needs block_, so the
  // blocks are made first.
  HoldSuspend suspend;
  zoneDesc.MakeAutoParamBlocks(this);
  owner_ = nullptr;
  ResetZone();
}

Zvr3Zone::~Zvr3Zone() = default;

// The stroke references are released while GetStrokeCount still covers them: SetReference ignores
// indices past the count, so clearing strokes_ first would leave the references held.
void Zvr3Zone::ResetZone() {
  zoneDesc.Reset(this);
  ReplaceReference(kZoneRefColorMap, nullptr);
  valid_.SetEmpty();
  if (Zvr3ZoneDlgProc* rollout = OpenRollout()) rollout->RefreshMapButtons();
  for (int i = 0; i < GetStrokeCount(); ++i) ReplaceReference(kZoneRefFirstStroke + i, nullptr);
  strokes_.clear();
  cStrokeSwitch_.clear();
  if (block_) block_->SetCount(kZoneStroke, 0);
  firstVisible_ = 0;
}

// ---------------------------------------------------------------------------------------
// render time

void Zvr3Zone::Update(TimeValue t, Interval& valid) {
  // The cache is only rebuilt when t lies outside its interval. valid_ starts at FOREVER and each
  // read narrows it. Example: posMin 25 gives cStart_ 0.25, ID 9 gives cIndex_ 7, and a blend of
  // 20 falls back to normal.
  if (!valid_.InInterval(t) && block_) {
    valid_ = FOREVER;
    int id = 1, enable = 1, mapEnable = 1, blend = 0;
    float posMin = 0, posMax = 100;
    block_->GetValue(kZoneID, t, id, valid_);
    block_->GetValue(kZonePosMin, t, posMin, valid_);
    block_->GetValue(kZonePosMax, t, posMax, valid_);
    block_->GetValue(kZoneEnable, t, enable, valid_);
    block_->GetValue(kZoneColor, t, cColor_, valid_);
    block_->GetValue(kZoneMapOpacity, t, cMapOpacity_, valid_);
    block_->GetValue(kZoneMapEnable, t, mapEnable, valid_);
    block_->GetValue(kZoneBlend, t, blend, valid_);
    block_->GetValue(kZoneAlpha, t, cAlpha_, valid_);
    // Render code indexes tables by these: keep them inside them whatever a file holds.
    cIndex_ = std::clamp(id, 1, 8) - 1;
    cBlend_ = blend >= 0 && blend < BLENDMODE_COUNT ? blend : BLENDMODE_NORMAL;
    cBlendCode_ = BlendModeCode(cBlend_);
    cStart_ = posMin * 0.01f;
    cEnd_ = posMax * 0.01f;
    cEnable_ = enable;
    cMapEnable_ = mapEnable;
    // The block may hold fewer switches than there are strokes, and any stroke without a switch
    // stays off.
    cStrokeSwitch_.assign(strokes_.size(), 0);
    const int switches = block_->Count(kZoneStrokeEnable);
    for (int i = 0; i < GetStrokeCount(); ++i)
      if (i < switches) block_->GetValue(kZoneStrokeEnable, t, cStrokeSwitch_[i], valid_, i);
    if (colorMap_) colorMap_->Update(t, valid_);
    // Only strokes that are switched on and are texture maps are updated; the rest keep a null map
    // or are skipped.
    strokeMaps_.assign(strokes_.size(), nullptr);
    for (int i = 0; i < GetStrokeCount(); ++i) {
      strokeMaps_[i] = dynamic_cast<Texmap*>(strokes_[i]);
      if (cStrokeSwitch_[i] && strokeMaps_[i]) strokeMaps_[i]->Update(t, valid_);
    }
  }
  // The caller's interval is narrowed even when the cache was already valid.
  valid &= valid_;
}

int Zvr3Zone::CachedStrokeSwitch(int i) const {
  return i >= 0 && i < int(cStrokeSwitch_.size()) ? cStrokeSwitch_[i] : 0;
}

float Zvr3Zone::GetCoverageArea(Zvr3Zone* previous, Zvr3Zone* next, int curve) const {
  float a = previous ? previous->cEnd_ : 0.0f;
  float b = next ? next->cStart_ : 1.0f;
  if (a == b) return 0.0f;
  float s = cStart_, e = cEnd_;
  auto remap = [curve](float& x) {
    if (curve == 1)
      x = 1.0f - (1.0f - x) * (1.0f - x);
    else if (curve == 2)
      x = x * x;
  };
  remap(a), remap(b), remap(s), remap(e);
  return (e - s) + ((s - a) + (b - e)) * 0.5f;
}

// Alpha is a percentage. A disabled zone or a zero alpha leaves out as a plain copy of base.
Color& Zvr3Zone::ApplyBlend(Color& out, const Color& base) const {
  out = base;
  const float amount = cAlpha_ * 0.01f;
  if (cEnable_ && amount != 0.0f) BlendColorAmount(out, cColor_, amount, BlendModeCode(cBlend_));
  return out;
}

// ---------------------------------------------------------------------------------------
// strokes at render time

AColor& Zvr3Zone::ShadeStrokes(AColor& out, const Color& base, float alphaScale, int frameIndex,
                               float strokeScale, ShadeContext& sc) const {
  // current carries the base with the lower strokes blended in, so each stroke's blend mode acts
  // on what lies beneath it. acc starts black and moves towards each blend by its alpha, so the
  // result is premultiplied. accAlpha composites as over: two strokes of 0.5 give 0.75.
  Color current = base;
  Color acc(0, 0, 0);
  float accAlpha = 0.0f;
  // The last stroke lies lowest: each blends over the base with the lower strokes mixed in.
  for (int i = GetStrokeCount() - 1; i >= 0; --i) {
    if (!CachedStrokeSwitch(i) || i >= int(strokeMaps_.size())) continue;
    Texmap* map = strokeMaps_[i];
    if (!map) continue;
    AColor c;
    int blend = 0;
    auto* stroke = map->ClassID() == ZVR3_STROKE_CLASS_ID ? dynamic_cast<Zvr3Stroke*>(map) : nullptr;
    if (stroke) {
      stroke->EvalZoneStroke(sc, c, blend, frameIndex, strokeScale);
    } else {
      // A map that is not a zone stroke is divided by its own alpha, so its colour is blended as
      // straight colour.
      c = map->EvalColor(sc);
      if (c.a > 0.0f) c = AColor(c.r / c.a, c.g / c.a, c.b / c.a, c.a);
    }
    const float a = c.a * alphaScale;
    // Written negated so that a NaN alpha is skipped along with zero and negative ones.
    if (!(a > 0.0f)) continue;
    Color blended = current;
    BlendColor(blended, Color(c.r, c.g, c.b), BlendModeCode(blend));
    Color mixed = acc;
    BlendColor(mixed, blended, BLENDCODE_NORMAL);
    acc += (mixed - acc) * a;
    accAlpha += (1.0f - accAlpha) * a;
    current = blended + (current - blended) * (1.0f - a);
  }
  out = AColor(acc.r, acc.g, acc.b, accAlpha);
  return out;
}

// Visits the same maps that ShadeStrokes evaluates: switched-on strokes with a cached map.
void Zvr3Zone::TossStrokeCache(ShadeContext& sc) const {
  for (int i = 0; i < GetStrokeCount(); ++i)
    if (CachedStrokeSwitch(i) && i < int(strokeMaps_.size()) && strokeMaps_[i]) sc.TossCache(strokeMaps_[i]);
}

// ---------------------------------------------------------------------------------------
// stroke list

ReferenceTarget* Zvr3Zone::GetStrokeRef(int i) const {
  return i >= 0 && i < GetStrokeCount() ? strokes_[i] : nullptr;
}

void Zvr3Zone::SetStrokeRef(int i, ReferenceTarget* stroke) {
  if (i >= 0 && i < GetStrokeCount()) ReplaceReference(kZoneRefFirstStroke + i, stroke);
}

// Only the vectors are resized, not the references. New switches start off.
void Zvr3Zone::ResizeStrokes(int n) {
  strokes_.resize(n, nullptr);
  cStrokeSwitch_.resize(n, 0);
}

// Old references are released under the old count, then the vectors are resized, then the new
// references are set. This order fits SetReference's count check. Each new stroke notifies its
// dependents, the block's stroke table is set to the new count, and the first visible row is
// clamped again.
void Zvr3Zone::ApplyStrokes(const std::vector<ReferenceTarget*>& list) {
  for (int i = 0; i < GetStrokeCount(); ++i) ReplaceReference(kZoneRefFirstStroke + i, nullptr);
  ResizeStrokes(int(list.size()));
  for (int i = 0; i < int(list.size()); ++i) {
    ReplaceReference(kZoneRefFirstStroke + i, list[i]);
    if (list[i]) list[i]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  if (block_) block_->SetCount(kZoneStroke, GetStrokeCount());
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  SetFirstVisibleStroke(firstVisible_);
}

void Zvr3Zone::SetStrokes(const std::vector<ReferenceTarget*>& strokes) {
  // The list is copied because the caller may pass strokes_ itself, which ApplyStrokes rewrites.
  const int oldCount = GetStrokeCount();
  const std::vector<ReferenceTarget*> list = strokes;  // the caller's table may be ours
  // Without an undo hold, or while undoing or redoing, the record is only used to apply the list
  // and is then deleted.
  const bool hold = theHold.Holding() && !theHold.RestoreOrRedoing();
  auto* record = new StrokeChangeRestore();
  record->Init(hold, this, list);
  record->Redo();
  if (hold)
    theHold.Put(record);
  else
    delete record;
  // During undo or redo the block restores its own switches. Otherwise newly added slots are
  // switched on: going from 2 to 4 strokes switches on indices 2 and 3.
  if (!theHold.RestoreOrRedoing() && block_) {
    MacroRecorderOff off;
    const int count = GetStrokeCount();
    block_->SetCount(kZoneStrokeEnable, count);
    for (int i = oldCount; i < count; ++i) block_->SetValue(kZoneStrokeEnable, 0, 1, i);
  }
  cStrokeSwitch_.resize(strokes_.size(), 0);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  SetFirstVisibleStroke(firstVisible_);
}

// Shrinking keeps the last m strokes and their switches: with 5 strokes and m of 2, indices 3 and
// 4 move to 0 and 1. Growing puts new strokes at the front: with 2 strokes and m of 4 the list is
// new, new, old0, old1, and the new ones are named "#4" and "#3".
void Zvr3Zone::SetStrokeNum(int n) {
  const int m = std::min(n, kMaxZoneStrokes);
  const int c = GetStrokeCount();
  if (m < 0 || m == c || !block_) return;
  std::vector<ReferenceTarget*> list(m, nullptr);
  if (m < c) {
    MacroRecorderOff off;
    for (int i = 0; i < m; ++i) block_->SetValue(kZoneStrokeEnable, 0, GetStrokeEnable(c - m + i, 0), i);
    for (int i = 0; i < m; ++i) list[i] = strokes_[c - m + i];
    SetStrokes(list);
    return;
  }
  const int added = m - c;
  for (int k = 0; k < c; ++k) list[added + k] = strokes_[k];
  for (int j = 0; j < added; ++j) {
    Animatable* made = GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID);
    auto* map = dynamic_cast<MtlBase*>(made);
    // A created object that is not a material base is deleted, and its slot stays empty.
    if (!map && made) made->DeleteThis();
    if (map) {
      TCHAR name[16];
      _sntprintf(name, 15, _T("#%d"), m - j);
      name[15] = 0;
      map->SetName(name);
    }
    list[j] = map;
  }
  SetStrokes(list);
  MacroRecorderOff off;
  // Switches are copied from the highest index down, so each source index (i - added, always below
  // i) is read before it is overwritten. After that, the new front slots are switched on.
  for (int i = m - 1; i >= added; --i)
    block_->SetValue(kZoneStrokeEnable, 0, GetStrokeEnable(i - added, 0), i);
  for (int i = 0; i < added; ++i) block_->SetValue(kZoneStrokeEnable, 0, 1, i);
}

void Zvr3Zone::SetFirstVisibleStroke(int row) {
  // Clamped to the stroke count minus 5, and never below 0. With 12 strokes a request for row 10
  // gives 7; with 3 strokes it gives 0.
  firstVisible_ = std::max(std::min(row, GetStrokeCount() - 5), 0);
  if (Zvr3ZoneDlgProc* rollout = OpenRollout()) rollout->RefreshStrokeRows();
}

// Slot 0 is the colour map. Slots 1 to the stroke count are the strokes, and a stroke that is not
// a texture map reads as null.
Texmap* Zvr3Zone::GetZoneSubTexmap(int i) {
  if (i == 0) return colorMap_;
  if (i >= 1 && i <= GetStrokeCount()) return dynamic_cast<Texmap*>(strokes_[i - 1]);
  return nullptr;
}

void Zvr3Zone::SetZoneSubTexmap(int i, Texmap* map) {
  // Out-of-range slots are ignored. A successful set clears the cache so the next Update reads the
  // new map.
  if (i < 0 || i > GetStrokeCount()) return;
  ReplaceReference(i == 0 ? kZoneRefColorMap : i + 1, map);
  valid_.SetEmpty();
  if (Zvr3ZoneDlgProc* rollout = OpenRollout()) rollout->RefreshMapButtons();
}

MSTR Zvr3Zone::GetZoneSubTexmapSlotName(int i) {
  if (i == 0) return StringOrEmpty(IDS_ZONE_SLOT_COLOR_MAP);
  // Strokes are numbered from the end of the list: with 3 strokes, slot 1 is named 3 and slot 3 is
  // named 1.
  if (i >= 1 && i <= GetStrokeCount()) return StrokeName(GetStrokeCount() - (i - 1));
  return MSTR();
}

// ---------------------------------------------------------------------------------------
// parameters

int Zvr3Zone::GetZoneID() { return block_ ? block_->GetInt(kZoneID, 0) : 1; }
void Zvr3Zone::SetZoneID(int id) {
  if (block_) block_->SetValue(kZoneID, 0, id);
}
float Zvr3Zone::GetPosMin() { return block_ ? block_->GetFloat(kZonePosMin, 0) : 0.0f; }
void Zvr3Zone::SetPosMin(float v) {
  if (block_) block_->SetValue(kZonePosMin, 0, v);
}
float Zvr3Zone::GetPosMax() { return block_ ? block_->GetFloat(kZonePosMax, 0) : 100.0f; }
void Zvr3Zone::SetPosMax(float v) {
  if (block_) block_->SetValue(kZonePosMax, 0, v);
}
int Zvr3Zone::GetBlend() { return block_ ? block_->GetInt(kZoneBlend, 0) : 0; }
void Zvr3Zone::SetBlend(int blend) {
  if (block_) block_->SetValue(kZoneBlend, 0, blend);
}
Color Zvr3Zone::GetColor(TimeValue t) { return block_ ? block_->GetColor(kZoneColor, t) : Color(0.5f, 0.5f, 0.5f); }
void Zvr3Zone::SetColor(const Color& c, TimeValue t) {
  if (block_) block_->SetValue(kZoneColor, t, c);
}
int Zvr3Zone::GetStrokeEnable(int i, TimeValue t) {
  // Indices outside the block's switch table read as off, whatever the stroke count is.
  if (!block_ || i < 0 || i >= block_->Count(kZoneStrokeEnable)) return 0;
  return block_->GetInt(kZoneStrokeEnable, t, i);
}
void Zvr3Zone::SetStrokeEnable(int i, int on, TimeValue t) {
  if (block_) block_->SetValue(kZoneStrokeEnable, t, on ? 1 : 0, i);
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3Zone::GetClassName(MSTR& s) { s = StringOrEmpty(IDS_CLASS_ZONE); }

BaseInterface* Zvr3Zone::GetInterface(Interface_ID id) {
  if (id == ZVR3_ZONE_INTERFACE || id == FP_MIXIN_INTERFACE_ID) return static_cast<Zvr3ZoneInterface*>(this);
  return ReferenceTarget::GetInterface(id);
}

MSTR Zvr3Zone::SubAnimName(int i) {
  if (i == 0) return StringOrEmpty(IDS_ZONE_ROLLOUT);
  if (i == 1) return StringOrEmpty(IDS_ZONE_SLOT_COLOR_MAP);
  // Sub-anims are the block, then the colour map, then the strokes, which use the same reversed
  // numbering as the slot names.
  if (i >= 2 && i < NumSubs()) return StrokeName(GetStrokeCount() - (i - 2));
  return MSTR();
}

IParamBlock2* Zvr3Zone::GetParamBlockByID(short id) { return block_ && block_->ID() == id ? block_ : nullptr; }

// ---------------------------------------------------------------------------------------
// references

RefTargetHandle Zvr3Zone::GetReference(int i) {
  if (i == kZoneRefBlock) return block_;
  if (i == kZoneRefColorMap) return colorMap_;
  // Any other index is treated as a stroke slot. An index outside the list, including a negative
  // one, gives null.
  return GetStrokeRef(i - kZoneRefFirstStroke);
}

void Zvr3Zone::SetReference(int i, RefTargetHandle target) {
  // A stroke reference is only stored inside the current count, so callers size the list before
  // they set references (Load, ApplyStrokes).
  if (i == kZoneRefBlock)
    block_ = dynamic_cast<IParamBlock2*>(target);
  else if (i == kZoneRefColorMap)
    colorMap_ = dynamic_cast<Texmap*>(target);
  else if (i >= kZoneRefFirstStroke && i - kZoneRefFirstStroke < GetStrokeCount())
    strokes_[i - kZoneRefFirstStroke] = target;
}

RefResult Zvr3Zone::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message,
                                     bool) {
  switch (message) {
    case REFMSG_CHANGE:
      // Any change clears the cache. For position changes the owner, if there is one, clamps the
      // neighbouring zones, and for position or colour changes it refreshes its gradient controls.
      valid_.SetEmpty();
      if (target == block_ && block_ && owner_) {
        const ParamID id = block_->LastNotifyParamID();
        if (id == kZonePosMin || id == kZonePosMax) owner_->ClampNeighbourZones(this);
        if (id == kZonePosMin || id == kZonePosMax || id == kZoneColor) owner_->RefreshGradCtrls(nullptr);
      }
      if (target == block_ && block_) {
        const ParamID id = block_->LastNotifyParamID();
        // The rollout is only looked up for a blend or switch change, and is only updated if it is
        // open.
        if (Zvr3ZoneDlgProc* rollout = (id == kZoneBlend || id == kZoneStrokeEnable) ? OpenRollout() : nullptr) {
          if (id == kZoneBlend) rollout->UpdateBlendCombo();
          else rollout->UpdateRowChecks();
        }
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A change in structure is passed on to dependents as a plain change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
  }
  return REF_SUCCEED;
}

IOResult Zvr3Zone::Save(ISave* isave) {
  isave->BeginChunk(kZoneChunkStrokeCount);
  const int count = GetStrokeCount();
  const IOResult r = isave->WriteValue(count);
  isave->EndChunk();
  // If the count cannot be written, the error is returned and no base chunk is written.
  if (r != IO_OK) return r;
  // The references and the block are written by the host itself.
  isave->BeginChunk(kZoneChunkBase);
  isave->EndChunk();
  return IO_OK;
}

IOResult Zvr3Zone::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) -> IOResult {
    if (id != kZoneChunkStrokeCount) return IO_OK;
    int n = 0;
    // A count that is negative or above the limit fails the load. Otherwise existing stroke
    // references are released before the list is sized to n empty slots.
    if (iload->ReadValue(n) != IO_OK || n < 0 || n > kMaxLoadedStrokes) return IO_ERROR;
    for (int i = 0; i < GetStrokeCount(); ++i) ReplaceReference(kZoneRefFirstStroke + i, nullptr);
    strokes_.assign(n, nullptr);
    cStrokeSwitch_.assign(n, 0);
    if (block_) block_->SetCount(kZoneStroke, n);
    return IO_OK;
  });
}

// The clone's references are set while holds are suspended. The strokes go through SetStrokes so
// the count, references and block tables stay in step, and then the switches are copied. The copy
// starts with no owner.
ReferenceTarget* Zvr3Zone::Clone(RemapDir& remap) {
  auto* copy = new Zvr3Zone();
  {
    HoldSuspend suspend;
    if (block_) copy->ReplaceReference(kZoneRefBlock, remap.CloneRef(block_));
    if (colorMap_) copy->ReplaceReference(kZoneRefColorMap, remap.CloneRef(colorMap_));
    std::vector<ReferenceTarget*> strokes(strokes_.size(), nullptr);
    for (int i = 0; i < GetStrokeCount(); ++i)
      if (strokes_[i]) strokes[i] = remap.CloneRef(strokes_[i]);
    copy->SetStrokes(strokes);
    for (int i = 0; i < GetStrokeCount(); ++i) copy->SetStrokeEnable(i, GetStrokeEnable(i, 0), 0);
  }
  BaseClone(this, copy, remap);
  copy->SetOwner(nullptr);
  return copy;
}
