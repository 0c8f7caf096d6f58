// The advanced settings of the toon material: gradient offset, shadow blend, light colour,
// highlight design and zone antialiasing. A material in form only: it never shades, and
// its update turns its parameters into one plain record the toon material copies.
#pragma once

#include "frame/module.h"
#include "iparamb2.h"
#include "mtl.h"

class KvPolygonCtrl;

constexpr Class_ID ZVR3_MTLEX_CLASS_ID(0x20101757, 0x08140140);

// Parameters of block "basic" (block id 0); ids 12 to 14 are unused.
enum MtlExParam {
  kExGradOffsetEnable = 0,
  kExGradOffsetAmount = 1,  // percent, integer
  kExGradOffsetMap = 2,
  kExSblendEnable = 3,
  kExSblendColor = 4,
  kExSblendMapOpacity = 5,
  kExSblendMapEnable = 6,
  kExSblendMap = 7,
  kExSblendBlend = 8,  // BlendMode index
  kExSblendAlpha = 9,
  kExLightcolEnable = 10,
  kExLightcolAlpha = 11,
  kExHiDesignEnable = 15,
  kExHiDesignAmount = 16,
  kExHiDesignAngle = 17,  // degrees
  kExLightcolZoneID = 18,  // 8 switches, entry k for zone ID k + 1
  kExZoneAnti = 19,
  kExLightcolBlend = 20,  // BlendMode index
  kExLightcolRelpaceEnable = 21,
  kExLightcolRelpaceColor = 22,
  kExLightcolReplaceAmount = 23,
  kExZoneAntiEnable = 24,
  kExGradOffsetMapOfs = 25,
};

enum MtlExRef {
  kExRefBlock = 0,
  kExRefGradOffsetMap = 1,
  kExRefSblendMap = 2,
  kExRefPolygon = 3,
  kExNumRefs = 4,
};

// The material base data (effects channel) is the only chunk; the rest lives in the references.
enum MtlExChunk : unsigned short { kExChunkBase = 0x1000 };

// What shading reads of the advanced settings, copied by value into the toon material.
// Percentages are fractions here.
struct Zvr3MtlExCache {
  float gradOffsetAmount;
  int gradOffsetEnable;  // off without an amount or a map
  float gradOffsetMapOfs;
  int sblendEnable;
  Color sblendColor;
  float sblendMapOpacity;
  int sblendMapEnable;
  int sblendBlend;
  float sblendAlpha;
  int lightcolEnable;
  int lightcolBlend;
  float lightcolAlpha;
  int lightcolZoneID[8];
  int lightcolRelpaceEnable;
  Color lightcolRelpaceColor;
  float lightcolReplaceAmount;
  int hiDesignEnable;     // off for an amount of exactly 0
  float hiDesignAmount;   // 0 while the design is off
  float hiDesignAngle;    // (angle + 90) degrees, in radians
  float zoneAnti;         // 0 while antialiasing is off
  KvPolygonCtrl* polygonCtrl;
};

// Empty base naming the reference layout.
class Zvr3MtlExRefsDef {};

class Zvr3MtlEx : public Mtl, public Zvr3MtlExRefsDef {
 public:
  Zvr3MtlEx();
  ~Zvr3MtlEx() override;

  const Zvr3MtlExCache& Cache() const { return cache_; }
  KvPolygonCtrl* GetPolygon();

  // animatable
  void GetClassName(MSTR& s) override;
  Class_ID ClassID() override { return ZVR3_MTLEX_CLASS_ID; }
  int NumSubs() override { return kExNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kExNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // sub-texmaps
  int NumSubTexmaps() override { return 2; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  int SubTexmapOn(int i) override { return 1; }
  MSTR GetSubTexmapSlotName(int i) override;

  // material base
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  // The automatic rollout of block "basic" with the advanced-settings procedure.
  ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

  // material: never shades, black in viewports
  void Shade(ShadeContext& sc) override {}
  ULONG Requirements(int subMtlNum) override { return 0; }
  Color GetAmbient() override { return Color(0, 0, 0); }
  Color GetDiffuse() override { return Color(0, 0, 0); }
  Color GetSpecular() override { return Color(0, 0, 0); }
  float GetShininess() override { return 0.0f; }
  float GetShinStr() override { return 0.0f; }
  float GetXParency() override { return 0.0f; }
  float GetSelfIllum() override { return 0.0f; }
  BOOL GetSelfIllumColorOn() override { return FALSE; }
  Color GetSelfIllumColor() override { return Color(0, 0, 0); }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void ResetToDefaults();

  IParamBlock2* block_ = nullptr;
  Texmap* gradOffsetMap_ = nullptr;
  Texmap* sblendMap_ = nullptr;
  KvPolygonCtrl* polygon_ = nullptr;
  Interval valid_;
  Zvr3MtlExCache cache_{};
};

ClassDesc2* GetZvr3MtlExDesc();
ParamBlockDesc2* GetZvr3MtlExBlockDesc();

// True for an advanced-settings sub-material (superclass 0xC00 and its class ID).
bool IsZvr3MtlEx(Animatable* object);
