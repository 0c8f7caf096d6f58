// The material render element: an extra image that receives a chosen part of the toon
// material's shading (highlight, strokes, reflection, zone maps, the colours of chosen zone
// IDs) for samples of one material ID or one object ID, over an optional background. It
// shades nothing itself: the toon material asks it, as one of its output channels, how to
// compose each sample it accepts. Its answers come from a cache refreshed before each frame.
#pragma once

#include "engine/output/render_element_base.h"
#include "frame/module.h"
#include "materials/toon/shade_user.h"

struct NotifyInfo;

// Parameters of block 0, after the base's 0 to 3.
enum MtlRendElemParam {
  kMreSelectType = 4,  // 0 by material ID, 1 by object ID
  kMreMatID = 5,
  kMreObjID = 6,
  kMreBackgroundColorEnable = 7,
  kMreBackgroundColor = 8,
  kMreColorHi = 9,
  kMreColorStroke = 10,
  kMreColorReflec = 11,
  kMreColorZoneMap = 12,
  kMreColorZoneID = 13,  // table of 8, zone IDs 1 to 8
  kMreColorZoneBG = 14,
  kMreAlphaHi = 15,
  kMreAlphaZoneMap = 16,
  kMreAlphaZoneID = 17,  // table of 8
  kMreExaMatidEnable = 18,
  kMreExaMatid = 19,
  kMreExaObjidEnable = 20,
  kMreExaObjid = 21,
  kMreAlphaStroke = 22,
};

constexpr int kMreZoneIDs = 8;

class Zvr3MtlRendElem : public BaseRenderElement, public Zvr3MtlShadeUser {
 public:
  Zvr3MtlRendElem();
  ~Zvr3MtlRendElem() override;

  // reference target
  Class_ID ClassID() override { return ZVR3_MTL_REND_ELEM_CLASS_ID; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // render element
  // Samples the toon material does not fill: the background colour with alpha 0 while the
  // background is on, else (0, 0, 0, 0).
  void PostIllum(ShadeContext& sc, IllumParams& ip) override;

  // Refreshes the cache for t unless t lies inside its validity.
  void UpdateCache(TimeValue t);
  const Interval& CacheValidity() const { return valid_; }

  // output channel (read from the cache only)
  BOOL AcceptSample(int mtlChannel, int objChannel) override;
  float GetZoneColorWeight(int mtlChannel, int objChannel, int zone, int count,
                           const float* weights, const int* ids) override;
  float GetZoneAlphaWeight(int mtlChannel, int objChannel, int zone, int count,
                           const float* weights, const int* ids) override;
  BOOL UseZoneColor() override { return anyColorZone_; }
  BOOL UseZoneAlpha() override { return anyAlphaZone_; }
  BOOL UseZoneMapColor() override { return colorZoneMap_; }
  BOOL UseZoneMapAlpha() override { return alphaZoneMap_; }
  BOOL UseReflectionColor() override { return colorReflec_; }
  BOOL UseStrokeColor() override { return colorStroke_; }
  BOOL UseStrokeAlpha() override { return anyAlphaZone_ || alphaStroke_; }
  BOOL UseHighlightColor() override { return colorHi_; }
  BOOL UseHighlightAlpha() override { return alphaHi_; }
  BOOL UseBackground() override { return backgroundEnable_; }
  Color GetBackgroundColor() override { return background_; }

  // The cached excluded IDs; -1 when not in use.
  int ExcludedMtlID() const { return exMtlID_; }
  int ExcludedObjID() const { return exObjID_; }

 protected:
  ParamBlockDesc2* BlockDesc() override;
  ParamMap2UserDlgProc* NewDlgProc() override;

 private:
  static void OnPreRenderFrame(void* param, NotifyInfo* info);
  // A zone's ID switch; zone indices outside 0..7 count as off.
  static BOOL ZoneOn(const BOOL (&table)[kMreZoneIDs], int id) {
    return id >= 0 && id < kMreZoneIDs ? table[id] : FALSE;
  }

  // the cache
  BOOL enabled_ = FALSE;
  int selectType_ = 0;
  int mtlID_ = -1;
  int objID_ = -1;
  BOOL backgroundEnable_ = FALSE;
  Color background_{0, 0, 0};
  BOOL colorHi_ = FALSE, colorStroke_ = FALSE, colorReflec_ = FALSE, colorZoneMap_ = FALSE;
  BOOL colorZoneID_[kMreZoneIDs] = {};
  BOOL colorZoneBG_ = FALSE;
  BOOL alphaHi_ = FALSE, alphaStroke_ = FALSE, alphaZoneMap_ = FALSE;
  BOOL alphaZoneID_[kMreZoneIDs] = {};
  int exMtlID_ = -1;
  int exObjID_ = -1;
  BOOL anyColorZone_ = FALSE, anyAlphaZone_ = FALSE;
  Interval valid_ = NEVER;
};

using CDescZvr3MtlRendElem = PluginObjectClassDesc<Zvr3MtlRendElem>;

CDescZvr3MtlRendElem* GetZvr3MtlRendElemDesc();

// True for a material render element (superclass 0x1150 and its class ID).
bool IsZvr3MtlRendElem(Animatable* object);
