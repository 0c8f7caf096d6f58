// The brush detail: tip shape, stroke pattern, distortion noise, reduction curves and
// colour range of one brush. A texture map in the host's sense that never shades.
#pragma once

#include "lines/brush_texmap.h"

#include <array>

#include "curve.h"
#include "iparamb2.h"
#include "mtl.h"
#include "setting_doubts.h"

struct BrushParams;
struct StrokeLinkParams;
class IniHandler;
class IParamMap2;
class Zvr3BrushDetailBasicDlgProc;
class Zvr3BrushDetailStrokeDlgProc;
class Zvr3BrushDetailNoiseDlgProc;
class Zvr3BrushDetailDampSizeDlgProc;
class Zvr3BrushDetailDampAlphaDlgProc;
class Zvr3BrushDetailColorModDlgProc;

constexpr Class_ID BRUSH_DETAIL_CLASS_ID(0x20101757, 0x081401ff);
inline bool IsZvr3BrushDetail(Animatable* a) {
  return IsInstanceOf(a, TEXMAP_CLASS_ID, BRUSH_DETAIL_CLASS_ID);
}

// One page of a brush editor window: the editor fills the parent, CreatePages the rest.
struct BrushEditorPage {
  HWND parent = nullptr;
  IParamMap2* map = nullptr;
  MSTR title;
};

// How a brush editor window shows a brush or a brush detail.
class BrushModelessDlgUser {
 public:
  virtual ~BrushModelessDlgUser() = default;
  virtual int GetPageCount() = 0;
  virtual void AddLeadPages(HWND rollupWindow, ReferenceTarget* owner) = 0;
  // pages holds GetPageCount() records.
  virtual void CreatePages(BrushEditorPage* pages) = 0;
  virtual void PagesClosed() = 0;
  virtual const MSTR& GetName() const = 0;
  virtual void SetName(const MSTR& name) = 0;
};

// References of a detail; the block of each block id sits in the reference of that number.
enum BrushDetailRef {
  kDetailRefBasic = 0,
  kDetailRefStroke = 1,
  kDetailRefNoise = 2,
  kDetailRefDampSize = 3,
  kDetailRefDampAlpha = 4,
  kDetailRefColorMod = 5,
  kDetailRefSizeCurve = 6,
  kDetailRefAlphaCurve = 7,
  kDetailRefTipMap = 8,
  kDetailRefNoiseMap = 9,
  kDetailNumRefs = 10,
};
constexpr int kDetailNumBlocks = 6;

enum BrushDetailBasicParam {
  kTipMapOpacity = 0,
  kTipMapEnable,
  kTipMap,
  kTipType,
  kTipStretch,
  kTipStretchRnd,
  kTipAngle,
  kTipAngleRnd,
  kTipGroove,
  kTipGrooveNum,
  kTipSize,
  kTipSizeRnd,
  kTipAnti,
  kTipHSpace,
  kTipHSpaceRnd,
  kTipVSpace,
  kTipVSpaceRnd,
  kTipDampStart,
  kTipDampEnd,
};

enum BrushDetailStrokeParam {
  kStrokeType = 0,
  kStrokeStyle = 1,
  kStrokeLength = 2,
  kStrokeLengthRnd = 3,
  kStrokeSpacing = 4,
  kStrokeSpaceingRnd = 5,
  kStrokeOvershoot = 6,
  kStrokeOvershootRnd = 7,
  kStrokeMultiple = 8,
  kStrokeMultipleRnd = 9,
  kStrokeNormalOffset = 10,
  kStrokeNormalOffsetRnd = 11,
  kStrokeOffsetX = 12,
  kStrokeOffsetXRnd = 13,
  kStrokeOffsetY = 14,
  kStrokeOffsetYRnd = 15,
  kStrokeLimitAngle = 16,
  kStrokeMinimumLength = 17,
  kStrokeCombineLength = 18,
  kStrokeDirectionAngle = 19,
  kStrokeLoopDirection = 21,
  kStrokeSizeRnd = 22,
};

enum BrushDetailNoiseParam {
  kNoiseEnable = 0,
  kNoiseMap,
  kNoiseMapOpacity,
  kNoiseMapEnable,
  kNoiseAmp,
  kNoiseAmpRandom,
  kNoisePeriod,
  kNoisePeriodRandom,
  kNoisePhase,
  kNoisePhaseRandom,
};

enum { kDampSizeEnable = 0 };
enum { kDampAlphaEnable = 0 };
enum BrushDetailColorModParam { kColorModType = 0, kColorModR, kColorModG, kColorModB };

// Tip types of the basic block; 3 is accepted and draws as 0.
enum TipType { kTipNormal = 0, kTipMultiple = 1, kTipSimple = 2 };

// Values of block "basic" that EvalTip reads, with what follows from them.
struct TipCache {
  int type = 0;
  int mapEnable = 0;
  float mapOpacity = 0;
  float stretch = 0, stretchRnd = 0;
  float angle = 0, angleRnd = 0;
  float groove = 0;
  int grooveNum = 0;
  float size = 0;
  float sizeRnd = 0;
  float anti = 0;
  float hSpace = 0, hSpaceRnd = 0;
  float vSpace = 0, vSpaceRnd = 0;
  float dampStart = 0, dampEnd = 0;
  float pitchX = 0, pitchY = 0;
  float reach = 0;
  float rim = 0;
  float grow = 0;
  float fadeInner = 0, fadeOuter = 0;
  float fadeScale = 0;
};

// Reproducible random values of the tip: step(x) = (x * 2061 + 7) mod 65536, each entry
// one more step from the seed (1024 for A, 55535 for B).
extern const std::array<int, 65536> TipRandomTableA;
extern const std::array<int, 65536> TipRandomTableB;

// The reference slots of a detail.
struct Zvr3BrushDetailRefsDef {
  ReferenceTarget* refs[kDetailNumRefs] = {};
};

class Zvr3BrushDetail : public BrushTexmap, public Zvr3BrushDetailRefsDef, public BrushModelessDlgUser,
                        public INamedCurves, public ISettingDoubts {
 public:
  Zvr3BrushDetail();
  ~Zvr3BrushDetail() override;

  // animatable
  Class_ID ClassID() override { return BRUSH_DETAIL_CLASS_ID; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  void GetClassName(MSTR& s) override;
  void DeleteThis() override;  // passes by the brush editor windows (brush_editor.cpp)
  int NumSubs() override { return kDetailNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return kDetailNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kDetailNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base: sub-maps
  int NumSubTexmaps() override { return 2; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;

  // named curves: the size and alpha reduction along the stroke, as scene files shape them
  int NumNamedCurves() override { return 2; }
  const TCHAR* NamedCurveName(int i) override {
    return i == 0 ? _T("sizeCurve") : i == 1 ? _T("alphaCurve") : nullptr;
  }
  ICurveCtl* NamedCurveControl(int i) override {
    return i == 0 ? GetSizeCurveControl() : i == 1 ? GetAlphaCurveControl() : nullptr;
  }

  // setting doubts: a stroke type that the tip does not take
  void SettingDoubts(std::vector<MSTR>& doubts) override;

  // brush editor window
  int GetPageCount() override { return 6; }
  void AddLeadPages(HWND rollupWindow, ReferenceTarget* owner) override;
  void CreatePages(BrushEditorPage* pages) override;
  void PagesClosed() override {}
  const MSTR& GetName() const override { return MtlBase::GetName(); }
  void SetName(const MSTR& name) override { MtlBase::SetName(name); }

  // The parts, null when a slot holds something of another kind.
  IParamBlock2* GetBlock(int id);
  ICurveCtl* GetSizeCurveControl() { return CurveControlAt(kDetailRefSizeCurve); }
  ICurveCtl* GetAlphaCurveControl() { return CurveControlAt(kDetailRefAlphaCurve); }
  Texmap* GetTipMap();
  Texmap* GetNoiseMap();

  // Fresh blocks, curves with their default shape and a cleared cache.
  void MakeSubObjects();
  // The control's curve 0 from the brush defaults file, else the built-in hump.
  void InitCurve(ICurveCtl* control);

  // Render-time fills.
  void FillBrushParams(TimeValue t, BrushParams& params);
  void FillLinkParams(TimeValue t, StrokeLinkParams& params);

  // Coverage of the tip at (u, v) of the unit square, 0..1. Reads the cache that Update
  // filled; variant 0 is the plain tip, others reproducible random variations of it
  // (only the low 16 bits of the variant count).
  float EvalTip(float u, float v, int variant) const;
  const TipCache& GetTipCache() const { return tip_; }

  // The colour of the first brush that references this detail; black without one.
  Color GetOwnerBrushColor(TimeValue t);
  Point3 GetColorModAmounts(TimeValue t);

  // The procedure of each open editor page (through its block's map 0), null while that
  // page is closed.
  Zvr3BrushDetailBasicDlgProc* GetBasicPage();
  Zvr3BrushDetailStrokeDlgProc* GetStrokePage();
  Zvr3BrushDetailNoiseDlgProc* GetNoisePage();
  Zvr3BrushDetailDampSizeDlgProc* GetDampSizePage();
  Zvr3BrushDetailDampAlphaDlgProc* GetDampAlphaPage();
  Zvr3BrushDetailColorModDlgProc* GetColorModPage();

  // Refreshes of the open pages and of the previews; nothing while no page is open.
  void RefreshColorModPage();
  void RefreshStrokePreview(int clear);
  // The tip page's preview and the previews of every brush that uses this detail.
  void RefreshPreviews(int clear);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  ICurveCtl* CurveControlAt(int ref);
  float EvalBristles(float x, float y, int variant) const;
  float EvalBristleDot(float px, float py, int i, int j, int variant) const;

  TipCache tip_;
  Interval tipValid_;
};

ClassDesc2* GetBrushDetailDesc();

// Block descriptors of the detail, by block id.
ParamBlockDesc2* GetBrushDetailBlockDesc(int id);

// The brush defaults file "<settings folder>\zevrin3_brush.ini", read once and kept in
// memory; writes go through to the file.
IniHandler& BrushDefaultsFile();
// The default curve saved in a section of it, parsed once per change; false for none.
bool BrushDefaultCurve(const wchar_t* section, std::vector<CurvePoint>& points);
// Reads the brush defaults file afresh and the saved defaults of the six detail blocks
// into their descriptors.
void LoadBrushIniDefaults();

// Sections of the brush defaults file; "Cureve" is spelled so in users' files.
extern const wchar_t* const kBrushDetailDampSizeCurveSection;
extern const wchar_t* const kBrushDetailDampAlphaCurveSection;
