// The reflection map: wraps a reflect/refract map so that the illustration lines of the
// scene show in the views it renders before a frame.
#pragma once

#include "iparamb2.h"
#include "mtl.h"
#include "render.h"

class IniHandler;

constexpr Class_ID ZVR3_REFMAP_CLASS_ID(0x20101757, 0x081401a5);
inline bool IsZvr3RefMap(Animatable* a) { return IsInstanceOf(a, TEXMAP_CLASS_ID, ZVR3_REFMAP_CLASS_ID); }

// References; the block of each block id sits in the reference of that number.
enum RefMapRef {
  kRefMapRefBasic = 0,
  kRefMapRefColorMod = 1,
  kRefMapRefBase = 2,
  kRefMapNumRefs = 3,
};
constexpr int kRefMapNumBlocks = 2;

// Parameter ids of block "basic" (declared 0, 1, 5, 6, 7, 2, 3, 4, 8 ... 13).
enum RefMapBasicParam {
  kRefMapBaseMap = 0,
  kRefMapSizeScaling = 1,
  kRefMapColorReplaceColor = 2,
  kRefMapColorReplaceEnable = 3,
  kRefMapColorReplaceAmount = 4,
  kRefMapBlendEnable = 5,
  kRefMapBlendType = 6,
  kRefMapBlendAlpha = 7,
  kRefMapEdgeOutlineEnable = 8,
  kRefMapEdgeObjectEnable = 9,
  kRefMapEdgeNormalEnable = 10,
  kRefMapEdgeMatidEnable = 11,
  kRefMapEdgeSmoothEnable = 12,
  kRefMapEdgeISectEnable = 13,
};

enum RefMapColorModParam {
  kRefMapColorModType = 0,
  kRefMapColorModR = 1,
  kRefMapColorModG = 2,
  kRefMapColorModB = 3,
  kRefMapColorModEnable = 4,
};

// Edge kinds as the line engine numbers them; the map's switches skip kinds 1 to 6.
enum RefMapEdgeKind {
  kRefMapKindOutline = 1,
  kRefMapKindObject = 2,
  kRefMapKindIsect = 3,
  kRefMapKindSmooth = 4,
  kRefMapKindMatid = 5,
  kRefMapKindNormal = 6,
  kRefMapKindCount = 7,
};

// The line settings of the map's reflections, filled by Update; they become the line
// drawing's options for each view the base map renders.
struct RefMapLineSettings {
  float sizeScale = 1.0f;
  int applyLineSizeType = 0;  // the line effect's relative size applies to the view
  int overrideAlphaBlend = 0;
  float alpha = 1.0f;
  int blendMode = 0;  // BlendMode index
  int overrideColor = 0;
  float color[3] = {0, 0, 0};
  float colorAmount = 0.0f;
  int overrideColorRange = 0;
  int colorRangeType = 0;
  float colorRange[3] = {0, 0, 0};
  int noBuildKind[kRefMapKindCount] = {};  // by RefMapEdgeKind; entry 0 unused
};

// One view of the base map, as the line drawing gets it: the map's settings and the view.
struct RefMapLineView {
  RefMapLineSettings settings;
  int subRender = 1;
  int excludeInstance = -1;  // render ID of the node that carries the map
  int clipPlaneCount = 0;
  const float (*clipPlanes)[4] = nullptr;
  int mirror = 0;
};

struct LineDrawOptions;
// The line drawing's options for one view: their defaults with the view's fields set.
void FillLineDrawOptions(const RefMapLineView& view, LineDrawOptions& options);

// Draws the lines of the active line effects into a rendered view; gc describes the view.
// The line engine's pipeline by default; null draws nothing.
using RefMapLineDrawer = void (*)(Bitmap* bm, RenderGlobalContext* gc, const RefMapLineView& view);
RefMapLineDrawer& ReflectionLineDrawer();

// The render-maps context the map hands its base map: every view the base map renders
// gets the scene's lines drawn into it.
class LineRefContext : public RenderMapsContext {
 public:
  LineRefContext(RenderMapsContext& host, const RefMapLineSettings* settings)
      : host_(host), settings_(settings) {}

  INode* GetNode() override { return host_.GetNode(); }
  int NodeRenderID() override { return host_.NodeRenderID(); }
  void GetCurrentViewParams(ViewParams& vp) override { host_.GetCurrentViewParams(vp); }
  void GetSubRendParams(SubRendParams& srp) override { host_.GetSubRendParams(srp); }
  int SubMtlIndex() override { return host_.SubMtlIndex(); }
  void SetSubMtlIndex(int index) override { host_.SetSubMtlIndex(index); }
  void FindMtlPlane(float plane[4]) override { host_.FindMtlPlane(plane); }
  void FindMtlScreenBox(int box[4], Matrix3* viewTM, int mtlIndex) override {
    host_.FindMtlScreenBox(box, viewTM, mtlIndex);
  }
  Box3 CameraSpaceBoundingBox() override { return host_.CameraSpaceBoundingBox(); }
  Box3 ObjectSpaceBoundingBox() override { return host_.ObjectSpaceBoundingBox(); }
  Matrix3 ObjectToWorldTM() override { return host_.ObjectToWorldTM(); }
  RenderGlobalContext* GetGlobalContext() override { return host_.GetGlobalContext(); }
  int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, const float (*clipPlanes)[4],
             int clipPlaneCount) override;
  INT_PTR Execute(int cmd, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3) override {
    return host_.Execute(cmd, a1, a2, a3);
  }

 private:
  RenderMapsContext& host_;
  const RefMapLineSettings* settings_;
};

// The reference slots of a reflection map.
struct Zvr3RefMapRefsDef {
  ReferenceTarget* refs[kRefMapNumRefs] = {};
};

class Zvr3RefMap : public Texmap, public Zvr3RefMapRefsDef {
 public:
  Zvr3RefMap();
  ~Zvr3RefMap() override;

  // animatable
  Class_ID ClassID() override { return ZVR3_REFMAP_CLASS_ID; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  void GetClassName(MSTR& s) override;
  void DeleteThis() override { delete this; }
  int NumSubs() override { return kRefMapNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return kRefMapNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kRefMapNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  // One rollout per block with its dialog procedure.
  ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

  // texture map: the base map's answers
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  UVGen* GetTheUVGen() override;
  int GetMapChannel() override;
  int GetUVWSource() override;
  int GetTextureTiling() override;
  void GetUVTransform(Matrix3& uvtrans) override;
  ULONG LocalRequirements(int subMtlNum) override;
  void LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) override;

  // sub-maps
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i) override;

  IParamBlock2* GetBlock(int id);
  Texmap* GetBaseMap();
  const RefMapLineSettings& GetLineSettings() const { return lines_; }

  // Empty cache, blocks at their defaults, the base map reset or a new reflect/refract map.
  void ApplyDefaults();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // Open rollouts whose controls the block does not bind follow a change of sender.
  void RefreshRollouts(ReferenceTarget* sender);

  Interval valid_;
  RefMapLineSettings lines_;
};

ClassDesc2* GetRefMapDesc();
ParamBlockDesc2* GetRefMapBlockDesc(int id);

// The reflection-map defaults file "<settings folder>\zevrin3_refmap.ini".
IniHandler& RefMapDefaultsFile();
// Reads the saved colour-range defaults into the "color_mod" block descriptor.
void LoadRefMapIniDefaults();
extern const wchar_t* const kRefMapColorRangeSection;
