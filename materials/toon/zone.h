// One band of the toon material's gradient: a range of the shade value with a colour, an
// optional colour map, a blend mode and alpha, a zone ID and a list of hatching strokes.
#pragma once

#include <algorithm>
#include <vector>

#include "frame/blend_modes.h"
#include "frame/module.h"
#include "ifnpub.h"
#include "iparamb2.h"
#include "mtl.h"

class Zvr3Mtl;
class ShadeContext;
class IParamMap2;
class IMtlParams;
class ParamDlg;
class Zvr3ZoneDlgProc;

constexpr Class_ID ZVR3_ZONE_CLASS_ID(0x20101757, 0x08140210);
constexpr Interface_ID ZVR3_ZONE_INTERFACE(0x75a156a0, 0x19017a72);

// Parameters of block "basic" (block id 0); ids 6 and 10 are unused.
enum ZoneParam {
  kZonePosMin = 0,  // 0..100, read and written at time 0
  kZonePosMax = 1,
  kZoneEnable = 2,
  kZoneColor = 3,
  kZoneMapOpacity = 4,  // percent
  kZoneMapEnable = 5,
  kZoneBlend = 7,  // BlendMode index
  kZoneAlpha = 8,  // percent
  kZoneStrokeEnable = 9,  // one switch per stroke
  kZoneID = 11,  // 1..8
  kZoneStroke = 12,  // count only: the strokes live in references 2 on
  kZoneColorMap = 13,
};

enum ZoneRef { kZoneRefBlock = 0, kZoneRefColorMap = 1, kZoneRefFirstStroke = 2 };

// Save chunks.
enum ZoneChunk : unsigned short { kZoneChunkBase = 0x1000, kZoneChunkStrokeCount = 0x2000 };

enum ZoneFunction { kFnSetStroke = 0, kFnGetStrokeNum = 1, kFnGetStroke = 2 };

constexpr int kMaxZoneStrokes = 100;

FPInterfaceDesc* GetZvr3ZoneInterfaceDesc();

// "Zvr3Zone": the stroke list, for scripts.
class Zvr3ZoneInterface : public FPMixinInterface {
 public:
  virtual void setStroke(std::vector<ReferenceTarget*>& strokes) = 0;
  virtual int getStrokeNum() = 0;
  virtual ReferenceTarget* getStroke(int index) = 0;

  FPInterfaceDesc* GetDesc() override { return GetZvr3ZoneInterfaceDesc(); }
  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override;
};

class Zvr3Zone : public ReferenceTarget, public Zvr3ZoneInterface {
 public:
  Zvr3Zone();
  ~Zvr3Zone() override;

  // owner: the toon material whose zone list took the zone first
  Zvr3Mtl* GetOwner() const { return owner_; }
  void SetOwner(Zvr3Mtl* owner) { owner_ = owner; }

  // render time: Update first, then the rest reads only the caches
  void Update(TimeValue t, Interval& valid);
  // Weight at a shade value between the neighbouring zones (null at the ends); with
  // antiAlias, the integral of that weight over value ± width. Inline, as the zone pass
  // asks it of every zone for every sample.
  float GetCoverage(float v, BOOL antiAlias, float w, Zvr3Zone* previous, Zvr3Zone* next) const {
    float a = previous ? previous->cEnd_ : 0.0f;
    float b = next ? next->cStart_ : 1.0f;
    if (a == b) return 0.0f;
    float s = cStart_, e = cEnd_;
    // The ends of the axis reach on: a zone touching 0 or 1 covers everything beyond.
    if (a == 0.0f && s == 0.0f) a = s = -10000.0f;
    if (b == 1.0f && e == 1.0f) b = e = 10000.0f;
    if (!antiAlias) {
      if (a > v || b <= v) return 0.0f;
      float r = 0.0f;
      if (v < s) {
        if (s != a) r = (v - a) / (s - a);
        if (v <= e) return r;
      }
      if (v >= s && v <= e) return 1.0f;
      if (v > e && e != b) r += (b - v) / (b - e);
      return r;
    }
    const float lo = v - w, hi = v + w;
    if (a > hi || b <= lo) return 0.0f;
    float r = 0.0f;
    if (lo < s && s != a) {
      const float x0 = std::max(lo, a), x1 = std::min(s, hi);
      r += ((x1 - a) * (x1 - a) - (x0 - a) * (x0 - a)) / (2.0f * (s - a));
    }
    if (hi >= s && lo <= e) r += std::min(e, hi) - std::max(s, lo);
    if (hi > e && e != b) {
      const float y0 = std::max(lo, e), y1 = std::min(b, hi);
      r += ((b - y0) * (b - y0) - (b - y1) * (b - y1)) / (2.0f * (b - e));
    }
    return r;
  }
  // Area under the coverage curve; curve 1 and 2 first remap positions by 1 - (1 - x)²
  // and x².
  float GetCoverageArea(Zvr3Zone* previous, Zvr3Zone* next, int curve) const;
  void EvalZoneColor(ShadeContext& sc, float& alpha, int& blend, Color& color, AColor& map) const {
    color = cColor_;
    blend = cBlend_;
    alpha = cAlpha_ * 0.01f;
    if (cMapEnable_ && colorMap_) {
      const float k = cMapOpacity_ * 0.01f;
      map = colorMap_->EvalColor(sc) * k;
    } else {
      map = AColor(cColor_.r, cColor_.g, cColor_.b, 0.0f);
    }
  }
  Color& ApplyBlend(Color& out, const Color& base) const;
  // The enabled strokes composited over transparent black (colour premultiplied), the
  // last stroke lowest; base is the colour under them.
  AColor& ShadeStrokes(AColor& out, const Color& base, float alphaScale, int frameIndex, float strokeScale,
                       ShadeContext& sc) const;
  // Drops the sample's cached value of every enabled stroke.
  void TossStrokeCache(ShadeContext& sc) const;

  // cached values (positions as fractions)
  int CachedIndex() const { return cIndex_; }
  float CachedStart() const { return cStart_; }
  float CachedEnd() const { return cEnd_; }
  int CachedEnable() const { return cEnable_; }
  const Color& CachedColor() const { return cColor_; }
  float CachedMapOpacity() const { return cMapOpacity_; }
  int CachedMapEnable() const { return cMapEnable_; }
  int CachedBlend() const { return cBlend_; }
  int CachedBlendCode() const { return cBlendCode_; }
  float CachedAlpha() const { return cAlpha_; }
  int CachedStrokeSwitch(int i) const;

  // stroke list
  void SetStrokes(const std::vector<ReferenceTarget*>& strokes);
  // Grows (new stroke maps in front, named by their number) or shrinks (keeps the last)
  // the list to count, at most 100; negative counts are ignored.
  void SetStrokeNum(int count);
  int GetStrokeCount() const { return int(strokes_.size()); }
  ReferenceTarget* GetStrokeRef(int i) const;
  void SetStrokeRef(int i, ReferenceTarget* stroke);
  int GetFirstVisibleStroke() const { return firstVisible_; }
  void SetFirstVisibleStroke(int row);

  // "Zvr3Zone"
  void setStroke(std::vector<ReferenceTarget*>& strokes) override { SetStrokes(strokes); }
  int getStrokeNum() override { return GetStrokeCount(); }
  ReferenceTarget* getStroke(int index) override { return GetStrokeRef(index); }

  // the zone's maps as the toon material publishes them: 0 the colour map, i stroke i - 1
  int NumZoneSubTexmaps() const { return 1 + GetStrokeCount(); }
  Texmap* GetZoneSubTexmap(int i);
  void SetZoneSubTexmap(int i, Texmap* map);
  MSTR GetZoneSubTexmapSlotName(int i);

  // rollout: one per material editor, following the selected zone
  IParamMap2* CreateParamDlg(HWND mtlEditor, IMtlParams* mtlParams, ParamDlg* master);
  // Points the rollout's map at this zone; 0 for a null map.
  int AttachToParamMap(IParamMap2* map);
  // Spinner ranges of the positions: posMin within [previous's posMin or 0, own posMax],
  // posMax within [own posMin, next's posMax or 100].
  void SetPositionLimits(IParamMap2* map, Zvr3Zone* previous, Zvr3Zone* next);
  // The rollout procedure while the zone rollout shows this zone, else null.
  Zvr3ZoneDlgProc* OpenRollout();

  // parameters; positions at time 0, setters undoable while the hold holds
  int GetZoneID();
  void SetZoneID(int id);
  float GetPosMin();
  void SetPosMin(float v);
  float GetPosMax();
  void SetPosMax(float v);
  int GetBlend();
  void SetBlend(int blend);
  Color GetColor(TimeValue t);
  void SetColor(const Color& c, TimeValue t);
  int GetStrokeEnable(int i, TimeValue t);
  void SetStrokeEnable(int i, int on, TimeValue t);
  Texmap* GetColorMap() const { return colorMap_; }

  // animatable
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_ZONE_CLASS_ID; }
  BaseInterface* GetInterface(Interface_ID id) override;
  int NumSubs() override { return 2 + GetStrokeCount(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return 2 + GetStrokeCount(); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class StrokeChangeRestore;
  void ResetZone();
  // Replaces the stroke references by the list, without undo.
  void ApplyStrokes(const std::vector<ReferenceTarget*>& strokes);
  void ResizeStrokes(int n);

  IParamBlock2* block_ = nullptr;
  Texmap* colorMap_ = nullptr;
  std::vector<ReferenceTarget*> strokes_;
  Interval valid_;
  Zvr3Mtl* owner_ = nullptr;
  int cIndex_ = 0;
  float cStart_ = 0.0f;
  float cEnd_ = 1.0f;
  int cEnable_ = 1;
  Color cColor_{0.5f, 0.5f, 0.5f};
  float cMapOpacity_ = 100.0f;
  int cMapEnable_ = 1;
  int cBlend_ = 0;
  int cBlendCode_ = BLENDCODE_NORMAL;
  float cAlpha_ = 100.0f;
  std::vector<int> cStrokeSwitch_;
  std::vector<Texmap*> strokeMaps_;  // the strokes as maps, taken at the update
  int firstVisible_ = 0;
};

ClassDesc2* GetZvr3ZoneDesc();
ParamBlockDesc2* GetZvr3ZoneBlockDesc();

// True for a zone (superclass 0x200 and its class ID).
bool IsZvr3Zone(Animatable* object);

// The cubic ease s(x) = (0.375 - (x - 0.5)(x + 0.5)(x - 1.5)) * 4/3: s(0) = 0,
// s(0.5) = 0.5, s(1) = 1.
inline float ZoneEase(float x) {
  return (0.375f - (x - 0.5f) * (x + 0.5f) * (x - 1.5f)) * 1.3333334f;
}
