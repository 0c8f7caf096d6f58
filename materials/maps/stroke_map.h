// The hatching stroke map: a grid of cells in a flat stroke space, each holding one
// capsule-shaped stroke whose place, angle, size and colour vary reproducibly per cell.
// Used as a plain texture map and by the toon material's zones.
#pragma once

#include <array>

#include "curve.h"
#include "iparamb2.h"
#include "materials/maps/stroke_map_id.h"
#include "mtl.h"
#include "shadectx.h"
#include "uvgen.h"

class IniHandler;
class RenderInstance;

inline bool IsZvr3Stroke(Animatable* a) { return IsInstanceOf(a, TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID); }

// References; the block of each block id sits in the reference of that number.
enum StrokeRef {
  kStrokeRefCoordExt = 0,
  kStrokeRefBasic = 1,
  kStrokeRefDampSize = 2,
  kStrokeRefDampAlpha = 3,
  kStrokeRefColorMod = 4,
  kStrokeRefUVGen = 5,
  kStrokeRefSizeCurve = 6,
  kStrokeRefAlphaCurve = 7,
  kStrokeRefMap = 8,
  kStrokeNumRefs = 9,
};
constexpr int kStrokeNumBlocks = 5;

enum StrokeCoordExtParam {
  kStrokeRandomU = 0,
  kStrokeRandomV = 1,
  kStrokeOrigin = 2,
  kStrokeZScaleStart = 3,
  kStrokeZScaleEnd = 4,
};

// Parameter ids of block "basic" (declaration order puts 3 before 2).
enum StrokeBasicParam {
  kStrokeColor = 0,
  kStrokeMapOpacity = 1,
  kStrokeMap = 2,
  kStrokeMapEnable = 3,
  kStrokeBlend = 4,
  kStrokeAlpha = 5,
  kStrokeWidth = 6,
  kStrokeWidthRnd = 7,
  kStrokeAnti = 8,
  kStrokeLength = 9,
  kStrokeLengthRnd = 10,
  kStrokeHspase = 11,
  kStrokeHrnd = 12,
  kStrokeVspase = 13,
  kStrokeVrnd = 14,
  kStrokeAngle = 15,
  kStrokeAngleRnd = 16,
  kStrokeBend = 17,
  kStrokeSurface = 18,
};

enum { kStrokeDampSizeEnable = 0, kStrokeDampSizeRandom = 1 };
enum { kStrokeDampAlphaEnable = 0, kStrokeDampAlphaRandom = 1 };
enum StrokeColorModParam {
  kStrokeColorModType = 0,
  kStrokeColorModR = 1,
  kStrokeColorModG = 2,
  kStrokeColorModB = 3,
};

// Origin of the pattern (strokeOrigin).
enum StrokeOrigin { kStrokeOriginScreen = 0, kStrokeOriginObject = 1 };

// Everything sampling reads, filled by Update at one time.
struct StrokeCache {
  Color baseColor{0, 0, 0};
  float mapOpacity = 0;  // percent
  int mapEnable = 0;
  int blend = 0;         // BlendMode index
  float alpha = 0;       // fraction
  float width = 0.001f;  // axis to edge
  float widthRnd = 0;    // percent
  float anti = 0;        // percent
  float length = 0;
  float lengthRnd = 0;   // percent
  float hGap = 0, hRnd = 0;
  float vGap = 0, vRnd = 0;
  float angle = 0, angleRnd = 0;  // degrees
  float bend = 0;
  float surface = 0;
  int dampSizeOn = 0, dampAlphaOn = 0;
  float dampSizeRnd = 0, dampAlphaRnd = 0;  // percent × 0.02
  int colorModType = 0;
  float colorModR = 0, colorModG = 0, colorModB = 0;  // fractions
  int colorModOn = 0;
  float randomU = 0, randomV = 0;
  float zScaleStart = 100, zScaleEnd = 100;
  int origin = kStrokeOriginScreen;
  // derived
  float cellWidth = 0, cellHeight = 0;
  float edge = 1;   // growth of the half width by the soft edge
  float solid = 0;  // fraction of the half width drawn at full coverage
  float reachX = 0, reachY = 0;
  float cosAngle = 1, sinAngle = 0;
};

// Reproducible random values: step(x) = (x * 2061 + 7) mod 65536, entry k is k + 1 steps
// from the seed (1024 for A, 55535 for B). Made once, then only read.
const std::array<int, 65536>& StrokeRandomTableA();
const std::array<int, 65536>& StrokeRandomTableB();

// Seed of the stroke of cell (column, row) at a frame index (its low 16 bits count).
unsigned StrokeCellSeed(int column, int row, int frameIndex);
// How much the pattern of an object at distance d in front of the camera is scaled down,
// between the depth-scale start s and end e; 1 where nothing changes.
float StrokeDepthFactor(float d, float s, float e);

class Zvr3Stroke;

// The stroke map's samplers. The strokes carry their own soft edge: the filter width is
// not used.
class StrokeSamplerBase : public MapSampler {
 public:
  AColor SampleFilter(ShadeContext& sc, float u, float v, float, float) override {
    return Sample(sc, u, v);
  }
  float SampleMonoFilter(ShadeContext& sc, float u, float v, float, float) override {
    return SampleMono(sc, u, v);
  }

 protected:
  explicit StrokeSamplerBase(Zvr3Stroke* map) : map_(map) {}
  Zvr3Stroke* map_;
};

// The colour sampler: premultiplied strokes at frame 0 and scale 1.
class StrokeSampler : public StrokeSamplerBase {
 public:
  explicit StrokeSampler(Zvr3Stroke* map) : StrokeSamplerBase(map) {}
  AColor Sample(ShadeContext& sc, float u, float v) override;
  float SampleMono(ShadeContext& sc, float u, float v) override;
};

// The zone sampler: strokes at the frame index and scale of the StrokeShadeContext it is
// handed, not premultiplied.
class StrokeSampler2 : public StrokeSamplerBase {
 public:
  explicit StrokeSampler2(Zvr3Stroke* map) : StrokeSamplerBase(map) {}
  AColor Sample(ShadeContext& sc, float u, float v) override;
  float SampleMono(ShadeContext& sc, float u, float v) override;
};

// A zone's sample as the stroke map sees it: everything is the caller's, plus the
// material's random frame index and stroke scale.
class StrokeShadeContext : public ShadeContextForwarder {
 public:
  StrokeShadeContext(ShadeContext& caller, int frameIndex, float strokeScale)
      : ShadeContextForwarder(caller), frameIndex_(frameIndex), strokeScale_(strokeScale) {}
  int FrameIndex() const { return frameIndex_; }
  float StrokeScale() const { return strokeScale_; }

 private:
  int frameIndex_;
  float strokeScale_;
};

// The reference slots of a stroke map.
struct Zvr3StrokeRefsDef {
  ReferenceTarget* refs[kStrokeNumRefs] = {};
};

class Zvr3Stroke : public Texmap, public ResourceMakerCallback, public Zvr3StrokeRefsDef, public INamedCurves {
 public:
  Zvr3Stroke();
  ~Zvr3Stroke() override;

  // animatable
  Class_ID ClassID() override { return ZVR3_STROKE_CLASS_ID; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  void GetClassName(MSTR& s) override;
  void DeleteThis() override { delete this; }
  int NumSubs() override { return kStrokeNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return kStrokeNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kStrokeNumRefs; }
  RefTargetHandle GetReference(int i) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  // The UV generator's rollout, then one rollout per block with its dialog procedure.
  ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

  // texture map
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  UVGen* GetTheUVGen() override;

  // sub-maps
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i) override;
  // The UV generator's rollout made by CreateParamDlg shows this map's UV generator.
  BOOL SetDlgThing(ParamDlg* dlg) override;

  // curve-control callbacks
  void ResetCallback(int curveNum, ICurveCtl* control) override;
  void NewCurveCreatedCallback(int curveNum, ICurveCtl* control) override;

  // named curves: the size and alpha reduction along a stroke, as scene files shape them
  int NumNamedCurves() override { return 2; }
  const TCHAR* NamedCurveName(int i) override {
    return i == 0 ? _T("sizeCurve") : i == 1 ? _T("alphaCurve") : nullptr;
  }
  ICurveCtl* NamedCurveControl(int i) override {
    return i == 0 ? GetSizeCurveControl() : i == 1 ? GetAlphaCurveControl() : nullptr;
  }

  // zones: the stroke colour (not premultiplied) and blend index of this sample, through
  // the sample's texture cache; answers the coverage times the stroke alpha, also in out.a.
  float EvalZoneStroke(ShadeContext& sc, AColor& out, int& blend, int frameIndex, float strokeScale);

  // The stroke pattern at (u, v): colour of the strokes that touch it and their combined
  // coverage in alpha, not premultiplied.
  AColor SampleStrokes(ShadeContext& sc, float u, float v, int frameIndex, float strokeScale);
  // The same premultiplied, clamped to 0..1 and reduced to the mean of red, green and blue.
  float SampleStrokesMono(ShadeContext& sc, float u, float v);
  // Coverage of the stroke of cell (column j, row i) at (X, Y) of stroke space.
  float StrokeCoverage(TimeValue t, float X, float Y, int j, int i, int seed);

  // The parts, null when a slot is empty or holds something of another kind.
  IParamBlock2* GetBlock(int id);
  ICurveCtl* GetSizeCurveControl() { return CurveControlAt(kStrokeRefSizeCurve); }
  ICurveCtl* GetAlphaCurveControl() { return CurveControlAt(kStrokeRefAlphaCurve); }
  Texmap* GetStrokeMap();
  const StrokeCache& GetCache() const { return cache_; }

  // Blocks to their defaults, screen-space UV generator, default curves, empty cache.
  void ApplyDefaults();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  ICurveCtl* CurveControlAt(int ref);
  // Open rollouts whose controls the block does not bind follow a change of sender.
  void RefreshRollouts(ReferenceTarget* sender);

  // steps of SampleStrokes
  void ApplySurfaceOffset(ShadeContext& sc, RenderGlobalContext& gc, RenderInstance& inst,
                          float& x, float& y);
  void ApplyDepthScale(RenderInstance& inst, float& x, float& y);
  AColor AccumulateCells(ShadeContext& sc, TimeValue t, float X, float Y, int frameIndex);

  Interval valid_;
  StrokeSampler colorSampler_{this};
  StrokeSampler2 zoneSampler_{this};
  StrokeCache cache_;
};

ClassDesc2* GetStrokeDesc();
// Block descriptors of the stroke map, by block id.
ParamBlockDesc2* GetStrokeBlockDesc(int id);

// The stroke defaults file "<settings folder>\zevrin3_stroke.ini".
IniHandler& StrokeDefaultsFile();
// Reads the saved defaults of the colour range and the two damping blocks into their
// descriptors; the curves are read by each map as it shapes them.
void LoadStrokeIniDefaults();

// Sections of the stroke defaults file; "Cureve" is spelled so in users' files.
extern const wchar_t* const kStrokeColorRangeSection;
extern const wchar_t* const kStrokeDampSizeSection;
extern const wchar_t* const kStrokeDampAlphaSection;
extern const wchar_t* const kStrokeDampSizeCurveSection;
extern const wchar_t* const kStrokeDampAlphaCurveSection;
