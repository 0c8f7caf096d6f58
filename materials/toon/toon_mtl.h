// The toon material: zones laid over the lighting level of a basic sub-material, with a
// stylised highlight, bump, reflection, hatching strokes and advanced settings.
#pragma once

#include <functional>
#include <vector>

#include "frame/blend_modes.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "ifnpub.h"
#include "iparamb2.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/shade_user.h"
#include "mtl.h"
#include "setting_doubts.h"

class Zvr3Zone;
class Zvr3MtlShader;
struct Zvr3MtlIllumParams;
struct Zvr3ZoneIllumParams;
class Zvr3MtlSC;
class GradCtrl;
class IParamMap2;
class MemIniHandler;
class IniHandler;

constexpr Class_ID ZVR3_MTL_CLASS_ID(0x20101757, 0x081454de);
constexpr Interface_ID ZVR3_MTL_INTERFACE(0x6e686977, 0x6ca31003);

// Parameters of block "basic" (block id 0).
enum MtlParam {
  kMtlBasicMaterial = 0,
  kMtlShade = 1,
  kMtlHiColor = 2,
  kMtlHiBlend = 3,
  kMtlHiLevel = 4,
  kMtlHiGross = 5,
  kMtlHiSharp = 6,
  kMtlHiAniso = 7,
  kMtlHiOrient = 8,
  kMtlHiMapOpacity = 9,
  kMtlHiMapEnable = 10,
  kMtlHiMap = 11,
  kMtlHiLevelMap = 12,
  kMtlHiGrossMap = 13,
  kMtlBumpEnable = 14,
  kMtlBumpAmount = 15,
  kMtlBumpMap = 16,
  kMtlReflecEnable = 17,
  kMtlReflecAmount = 18,
  kMtlReflecMap = 19,
  kMtlRndAuto = 20,
  kMtlRndInterval = 21,
  kMtlRndMoveDetect = 22,
  kMtlStrokeScale = 23,
  kMtlStrokeOnly = 24,
  kMtlStrokeHiddenFace = 25,
  kMtlExtMaterial = 26,
  kMtlHiAlpha = 27,
  kMtlHiDiff = 28,
  kMtlHiDiffRange = 29,
  kMtlHiMapchEnable = 30,
  kMtlHiMapchChannel = 31,
  kMtlBumpHiDisable = 32,
  kMtlLineMaterial = 33,
  kMtlZone = 34,  // count only: the zones live in references 11 on
  kMtlHiSquash = 35,
};

// The reference layout.
enum MtlRef {
  kMtlRefBasicBlock = 0,
  kMtlRefGradBlock = 1,
  kMtlRefVersionBlock = 2,
  kMtlRefBasicMtl = 3,
  kMtlRefExtMtl = 4,
  kMtlRefLineMtl = 5,
  kMtlRefHiMap = 6,
  kMtlRefHiLevelMap = 7,
  kMtlRefHiGrossMap = 8,
  kMtlRefBumpMap = 9,
  kMtlRefReflecMap = 10,
  kMtlRefFirstZone = 11,
};

enum MtlChunk : unsigned short { kMtlChunkBase = 0x1000, kMtlChunkZoneCount = 0x2000 };

enum MtlFunction {
  kFnSetZone = 1,
  kFnGetZoneNum = 2,
  kFnGetZone = 3,
  kFnGetZoneSelected = 4,
  kFnSetupGradCtrlWnd = 5,
  kFnReleaseGradCtrlWnd = 6,
  kFnSetupMultiGradCtrlWnd = 7,
  kFnGetGradColorData = 8,
  kFnCreateZone = 9,
};

constexpr int kMaxZones = 200;
constexpr int kMtlNumFixedRefs = 11;

FPInterfaceDesc* GetZvr3MtlInterfaceDesc();

// "Zvr3Mtl": the zone list and the gradient for scripts and other plug-ins.
class Zvr3MtlInterface : public FPMixinInterface {
 public:
  virtual void setZone(std::vector<ReferenceTarget*>& zones) = 0;
  virtual int getZoneNum() = 0;
  virtual ReferenceTarget* getZone(int index) = 0;
  virtual int getZoneSelected() = 0;
  virtual ReferenceTarget* createZone() = 0;
  virtual INT_PTR setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) = 0;
  virtual INT_PTR setupMultiGradCtrlWnd(std::vector<Mtl*>& otherMaterials, HWND hwnd, INT_PTR callback,
                                        INT_PTR callbackUserData) = 0;
  virtual void releaseGradCtrlWnd(INT_PTR instance) = 0;
  virtual void getGradColorData(INT_PTR buffer, int width, int height, TimeValue t) = 0;

  FPInterfaceDesc* GetDesc() override { return GetZvr3MtlInterfaceDesc(); }
  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override;
};

// Empty base naming the reference layout.
class Zvr3MtlRefsDef {};

class Zvr3Mtl final : public Mtl,
                      public Zvr3MtlShadeUser,
                      public Zvr3MtlInterface,
                      public Zvr3MtlRefsDef,
                      public ISettingDoubts {
 public:
  explicit Zvr3Mtl(BOOL loading = FALSE);
  ~Zvr3Mtl() override;

  // setting doubts: zones written as fractions of their percentages, a list that is empty
  // or given out of order, stroke-only without strokes, sub-materials of the wrong class
  void SettingDoubts(std::vector<MSTR>& doubts) override;

  // zone list
  int GetZoneCount() const { return int(zones_.size()); }
  Zvr3Zone* GetZone(int i) const { return i >= 0 && i < GetZoneCount() ? zones_[i] : nullptr; }
  int FindZone(Zvr3Zone* zone) const;
  int GetSelectedZone() const { return selectedZone_; }
  // Replaces the whole list as one undo step; the first 200 entries are used.
  void SetZones(const std::vector<ReferenceTarget*>& zones);
  void SetZonesCopy(const std::vector<ReferenceTarget*>& zones) { SetZones(zones); }
  Zvr3Zone* CreateZone();
  // A new zone at a gradient position 0..100, one undo step; its index or -1.
  int InsertZoneAt(float position);
  // 1 when an open zone rollout was pointed at the zone. selectionFlags: flagCount per-zone
  // selections for the gradient controls (a negative count means one per zone).
  int SelectZone(int index, const int* selectionFlags = nullptr, int flagCount = -1);
  void ClampNeighbourZones(Zvr3Zone* zone);
  void AttachSelectedZoneRollout(Zvr3Mtl* previousMaterial);
  // The open zone rollout's map, kept by the rollout's procedure.
  IParamMap2* GetZoneRollout() const { return zoneRollout_; }
  void SetZoneRollout(IParamMap2* map) { zoneRollout_ = map; }
  void OpenZoneColorPicker();
  MSTR GetZoneName(int n);
  int GetZoneSubTexmapIndex(Zvr3Zone* zone, int i);

  // gradient controls showing this material (not owned)
  void AddGradCtrl(GradCtrl* ctrl);
  void RemoveGradCtrl(GradCtrl* ctrl);
  int NumGradCtrls() const { return int(gradCtrls_.size()); }
  void RefreshGradCtrls(const int* selectionFlags, int flagCount = -1);
  // The gradation rollout's control while that rollout is open (not owned).
  void SetRolloutGradCtrl(GradCtrl* ctrl) { rolloutGradCtrl_ = ctrl; }
  GradCtrl* GetRolloutGradCtrl() const { return rolloutGradCtrl_; }
  // The gradient as 0x00BBGGRR pixels, every row the same.
  void GetGradColorData(DWORD* buffer, int width, int height, TimeValue t);

  void UpdateMapButtons();
  // The open basic rollout follows a change of its block: the blend combo and the enables.
  void RefreshBasicRollout(ParamID changed);
  // The open basic rollout shows the parameter again.
  void RefreshBasicControl(ParamID id);
  // The material editor's rollouts: basic, gradation and the selected zone's.
  ParamDlg* CreateParamDlg(HWND mtlEditor, IMtlParams* mtlParams) override;
  void ShowSlotWarning(int bits);

  // caches (valid after Update)
  struct Caches {
    float shade;
    Color hiColor;
    int hiBlend;
    float hiAlpha;
    float hiLevel;
    float hiGross;
    float hiAniso;
    float hiOrient;
    float hiDiff;
    float hiDiffRange;
    float hiSharp;
    float hiSquash;
    float hiMapOpacity;  // percent
    int hiMapEnable;
    int hiMapchEnable;
    int hiMapchChannel;
    int bumpEnable;
    float bumpAmount;
    int bumpHiDisable;
    int reflecEnable;
    float reflecAmount;
    int rndAuto;
    int rndInterval;
    int rndMoveDetect;
    int strokeOnly;
    int strokeHiddenFace;
    float strokeScale;  // the reciprocal of the scale as a fraction
  };
  const Caches& GetCaches() const { return c_; }
  const Zvr3MtlExCache& GetExtCopy() const { return extCopy_; }
  Mtl* GetExtMaterial() const { return extMaterial_; }
  const Color& GetVPDiffuse() const { return vpDiffuse_; }
  const Color& GetVPSelfIllum() const { return vpSelfIllum_; }
  const Interval& GetCacheValidity() const { return ivalid_; }
  Zvr3MtlShader* GetShader() const { return shader_; }

  // shading (valid after Update)
  // The per-sample pass after the basic sub-material has shaded the sample, into a fresh
  // record (its channel sums cleared).
  void ShadeSample(ShadeContext& sc, Zvr3MtlIllumParams& ip);
  // Adds every zone's contribution to every channel of the sample.
  void ShadeZones(ShadeContext& sc, Zvr3MtlIllumParams& ip, Zvr3ZoneIllumParams& zp, BOOL hasOutsideChannel);
  // Gradient value, its rate of change, highlight level, shadow amount and light-colour
  // deviation at the sample, lit at the highlight normal; answers, when given, are what the
  // lights told the basic material.
  void EvalHighlight(ShadeContext& sc, const Point3& hiNormal, float& shadeValue, float& shadeWidth,
                     float& highlight, float& shadowAmount, Color& lightDeviation,
                     const Zvr3MtlSC* answers = nullptr);
  // The frame number that drives stroke randomness.
  int FrameIndex(ShadeContext& sc);
  // 1 for the material's own channel plus one per accepting or active element.
  int CountChannels(ShadeContext& sc);

  // the material's own channel: in stroke-only mode only strokes give alpha
  BOOL UseZoneAlpha() override { return !c_.strokeOnly; }
  BOOL UseZoneMapAlpha() override { return UseZoneAlpha(); }
  BOOL UseHighlightAlpha() override { return UseZoneAlpha(); }

  // What the holders keep of slots 4 and 5, for inspection.
  ReferenceTarget* GetLastValidExt() { return lastValidExt_.GetReference(0); }
  ReferenceTarget* GetLastValidLine() { return lastValidLine_.GetReference(0); }

  // "Zvr3Mtl"
  void setZone(std::vector<ReferenceTarget*>& zones) override { SetZones(zones); }
  int getZoneNum() override { return GetZoneCount(); }
  ReferenceTarget* getZone(int index) override;
  int getZoneSelected() override { return selectedZone_; }
  ReferenceTarget* createZone() override;
  INT_PTR setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) override;
  INT_PTR setupMultiGradCtrlWnd(std::vector<Mtl*>& otherMaterials, HWND hwnd, INT_PTR callback,
                                INT_PTR callbackUserData) override;
  void releaseGradCtrlWnd(INT_PTR instance) override;
  void getGradColorData(INT_PTR buffer, int width, int height, TimeValue t) override;

  // animatable
  void GetClassName(MSTR& s) override { s = _T("Zevrin 3"); }
  Class_ID ClassID() override { return ZVR3_MTL_CLASS_ID; }
  BaseInterface* GetInterface(Interface_ID id) override;
  int NumSubs() override { return kMtlNumFixedRefs + GetZoneCount(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 3; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kMtlNumFixedRefs + GetZoneCount(); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // sub-materials
  int NumSubMtls() override { return 3; }
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  MSTR GetSubMtlSlotName(int i) override;
  int VPDisplaySubMtl() override;

  // sub-texmaps: the five maps, then each zone's colour map and strokes
  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i) override;

  // material base
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;

  // material
  void Shade(ShadeContext& sc) override;
  ULONG Requirements(int subMtlNum) override;
  void LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) override;
  Color GetAmbient() override;
  Color GetDiffuse() override;
  Color GetSpecular() override;
  float GetShininess() override;
  float GetShinStr() override;
  float GetXParency() override;
  BOOL GetSelfIllumColorOn() override;
  float GetSelfIllum() override;
  Color GetSelfIllumColor() override;
  // The basic sub-material's, null without one.
  Sampler* GetPixelSampler(int mtlNum, BOOL backFace) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ZoneRestore;
  void LoadDefaults();
  // Puts a list in place without undo: the record's redo and undo. forceEnds runs once the
  // zones are in their slots, before the count, the selection and the refresh.
  void ApplyZones(const std::vector<ReferenceTarget*>& list, int selected,
                  const std::function<void()>& forceEnds = {});
  void ReleaseZones();
  // A zone of a new list that starts below the one before it, as given: the list pushes it
  // up (kept for the doubts below; emptied by every new list).
  struct MisorderedZone {
    int index;
    float posMin, posMax, prevMin, prevMax;
  };
  void NoteMisorderedZones(const std::vector<ReferenceTarget*>& list);
  void ZoneListDoubts(std::vector<MSTR>& doubts);
  void StrokeOnlyDoubts(std::vector<MSTR>& doubts);
  void SubMaterialSlotDoubts(std::vector<MSTR>& doubts);
  // Finds zone and local map index of a sub-texmap number from 5 on; false beyond the end.
  bool FindZoneSubTexmap(int i, Zvr3Zone*& zone, int& local, int& zoneIndex);
  void ComputeViewportColors(TimeValue t);
  void FeedShader(TimeValue t);
  // A stroke-only face shows what lies behind it.
  void SeeThrough(ShadeContext& sc);

  IParamBlock2* blocks_[3] = {};
  Mtl* subMtls_[3] = {};       // references 3 to 5
  Texmap* maps_[5] = {};       // references 6 to 10
  std::vector<Zvr3Zone*> zones_;
  std::vector<MisorderedZone> misordered_;
  ReferenceHolder lastValidExt_;   // the advanced settings a wrong object replaced
  ReferenceHolder lastValidLine_;  // the same for the line-functions sub-material
  HANDLE updateMutex_ = nullptr;
  Interval ivalid_;
  int selectedZone_ = 0;
  IParamMap2* zoneRollout_ = nullptr;
  Caches c_{};
  // The blend codes of the highlight and the shadow blend, from their modes at the update.
  int hiBlendCode_ = BlendModeCode(0);
  int sblendBlendCode_ = BlendModeCode(0);
  Mtl* extMaterial_ = nullptr;
  Zvr3MtlExCache extCopy_{};
  Color vpDiffuse_{0, 0, 0};
  Color vpSelfIllum_{0, 0, 0};
  Zvr3MtlShader* shader_ = nullptr;  // owned
  std::vector<GradCtrl*> gradCtrls_;
  GradCtrl* rolloutGradCtrl_ = nullptr;
};

ClassDesc2* GetZvr3MtlDesc();

// True for a toon material (superclass 0xC00 and its class ID).
bool IsZvr3Mtl(Animatable* object);

// The module-wide legacy viewport mode (non-zero: viewports show the basic sub-material),
// re-read from "\zevrin3.ini" at start-up, reset, new scene and file open.
int GetLegacyViewportMode();
void SetLegacyViewportMode(int mode);
void ReadLegacyViewportMode();

// The in-memory default-zones file "\zevrin3_gradation.ini" and the gradation presets.
MemIniHandler& GetGradationDefaults();
MemIniHandler& GetGradationPresets();
// A zone set as ini keys: "ZoneNum", then each zone's block under "<i>_", without the
// stroke switches (and without maps and strokes, which ini keys do not hold).
void SaveGradationZones(IniHandler* handler, Zvr3Mtl* material, const wchar_t* section);
// Reads a zone set into the material's zone list and selects zone 0; false and nothing
// changed without a count of at least 1.
bool LoadGradationZones(IniHandler* handler, Zvr3Mtl* material, const wchar_t* section, bool withUndo);
