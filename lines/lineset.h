// The line set: one group of settings of a line effect (objects and materials covered,
// edge kinds per visibility, depth reduction, and the brushes that draw each kind).
#pragma once

#include <vector>

#include "frame/module.h"
#include "iparamb2.h"
#include "curve.h"
#include "objectlists.h"
#include "lines/brush.h"
#include "lines/brush_params.h"
#include "ref.h"
#include "setting_doubts.h"

class ICurve;
class ICurveCtl;
class INode;
class Mtl;
class IParamMap2;

constexpr Class_ID ZVR3_LINESET_CLASS_ID(0x20101757, 0x081403f9);

// Which lines a bank of settings applies to.
enum LineVisibility { LINE_VISIBLE = 0, LINE_HIDDEN = 1, LINE_VISIBILITY_COUNT = 2 };

// Kinds of edges. Kind 0 is a bank's main brush slot; 7 to 10 are slots no switch uses.
enum EdgeKind {
  EDGE_MAIN = 0,
  EDGE_OUTLINE = 1,
  EDGE_OBJECT = 2,
  EDGE_ISECT = 3,
  EDGE_SMOOTH = 4,
  EDGE_MATID = 5,
  EDGE_NORMAL = 6,
  EDGE_SLOT_COUNT = 11,  // brush slots per bank
};

// Block ids (each block lives in the reference of the same number).
enum LinesetBlockId {
  kLinesetBasic = 0,
  kLinesetDampRoll = 1,
  kLinesetEdgeVisible = 2,
  kLinesetEdgeInvisible = 3,
  kLinesetDampVisible = 4,
  kLinesetDampInvisible = 5,
  kLinesetNumBlocks = 6,
};

// Parameters of block "basic".
enum LinesetBasicParam {
  kLsName = 0,
  kLsObjects = 1,
  kLsEnable = 2,
  kLsMtls = 3,
  kLsCombineBetweemObjects = 4,
  kLsMaskOtherHiddenLine = 5,
  kLsLoad = 6,
  kLsSave = 7,
  kLsID = 8,
};

// Parameters of the edge blocks; ids 0 to 5 switch kinds 1 to 6, ids 9 to 14 give kinds
// 1 to 6 their own brush slot.
enum LinesetEdgeParam {
  kEdgeOutline = 0,
  kEdgeObject = 1,
  kEdgeIsect = 2,
  kEdgeSmooth = 3,
  kEdgeMatID = 4,
  kEdgeNormal = 5,
  kEdgeNormalMax = 6,
  kEdgeNormalMin = 7,
  kEdgeNormalWire = 8,
  kRespectiveOutlineEnable = 9,
  kRespectiveObjectEnable = 10,
  kRespectiveIsectEnable = 11,
  kRespectiveSmoothEnable = 12,
  kRespectiveMatIDEnable = 13,
  kRespectiveNormalEnable = 14,
};

// Parameters of the reduction blocks: LinesetReductionParam (lines/brush_params.h).

// Reference layout.
enum LinesetRef {
  kRefBasic = 0,
  kRefDampRoll = 1,
  kRefEdgeVisible = 2,
  kRefEdgeInvisible = 3,
  kRefDampVisible = 4,
  kRefDampInvisible = 5,
  kRefSizeCurveVisible = 6,
  kRefAlphaCurveVisible = 7,
  kRefSizeCurveInvisible = 8,
  kRefAlphaCurveInvisible = 9,
  kRefFirstBrush = 10,
  kLinesetNumRefs = 32,
};

// Replaces every parameter name of a descriptor by the name followed by a suffix, and
// puts the declared names back when it goes.
class ParamBlockDesc2ParamRenamer {
 public:
  ParamBlockDesc2ParamRenamer(ParamBlockDesc2* desc, const TCHAR* suffix);
  ~ParamBlockDesc2ParamRenamer();
  ParamBlockDesc2ParamRenamer(const ParamBlockDesc2ParamRenamer&) = delete;
  ParamBlockDesc2ParamRenamer& operator=(const ParamBlockDesc2ParamRenamer&) = delete;

 private:
  ParamBlockDesc2* desc_;
  std::vector<ParamID> renamed_;  // in declaration order
  std::vector<MSTR> names_;       // the new names, owned
};

// Empty base naming the reference layout.
class Zvr3LinesetRefsDef {};

class Zvr3Lineset : public ReferenceTarget,
                    public Zvr3LinesetRefsDef,
                    public IObjectLists,
                    public INamedCurves,
                    public ISettingDoubts {
 public:
  Zvr3Lineset();
  ~Zvr3Lineset() override;

  // animatable
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_LINESET_CLASS_ID; }
  int NumSubs() override { return kLinesetNumRefs; }
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return kLinesetNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kLinesetNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // object lists: the brush slots of each visibility, main brush first, as scene files
  // set them (a shorter list leaves the later slots as they are)
  int NumObjectLists() override { return LINE_VISIBILITY_COUNT; }
  const TCHAR* ObjectListName(int i) override;
  SClass_ID ObjectListTakes(int i) override;
  bool SetObjectList(int i, const std::vector<ReferenceTarget*>& items, MSTR& reason) override;

  // named curves: the size and alpha reduction curves of each visibility, as scene files
  // shape them
  int NumNamedCurves() override { return 2 * LINE_VISIBILITY_COUNT; }
  const TCHAR* NamedCurveName(int i) override;
  ICurveCtl* NamedCurveControl(int i) override;

  // setting doubts: a kind of line switched on whose brush slot is empty (or was never given)
  // draws nothing (or not with the brush meant); a set that covers nothing or draws no kind;
  // angle and distance ranges that hold nothing or run backwards
  void SettingDoubts(std::vector<MSTR>& doubts) override;

  // render-time accessors (t in ticks, v a LineVisibility)
  // The brush that draws kind (1 to 6) of bank v at t; null when that kind is off.
  Zvr3Brush* GetBrush(int v, int kind, TimeValue t);
  int GetMaskOtherHiddenLine();
  int GetGroupIndex(TimeValue t);
  float GetNormalMinCos(TimeValue t, int v);
  float GetNormalMaxCos(TimeValue t, int v);
  int GetNormalWire(TimeValue t, int v);
  void SetNormalWire(TimeValue t, int v, int on);
  void FillReduction(TimeValue t, int v, BrushParams& record);
  int GetCombineBetweemObjects(TimeValue t);
  int GetEnable(TimeValue t);
  const TCHAR* GetName();

  // objects and materials
  void GetObjects(std::vector<INode*>& table);
  void GetMtls(std::vector<Mtl*>& table);
  int GetObjectCount();
  int GetMtlCount();
  INode* GetObject(int i);
  Mtl* GetMtl(int i);
  void AppendObjects(const std::vector<INode*>& nodes);
  void AppendMtls(const std::vector<Mtl*>& mtls);
  void RemoveObjects(const std::vector<INode*>& nodes);
  void RemoveMtls(const std::vector<Mtl*>& mtls);
  // The materials of every line set of every line effect that references lineset.
  static void CollectDependentMtls(Zvr3Lineset* lineset, std::vector<Mtl*>& table);
  // name = string 1190 followed by n.
  void SetDefaultName(int n);

  // brush slots: reference 10 + 11 v + kind
  static int BrushSlot(int v, int kind);  // -1 for a pair without slot
  // The brush of a slot; null for an empty slot or another class.
  Zvr3Brush* GetSlotBrush(int v, int kind);
  void SetSlotBrush(int v, int kind, ReferenceTarget* brush);

  // blocks and curves by visibility; null for a missing or foreign object
  IParamBlock2* GetBlock(int ref);
  IParamBlock2* GetEdgeBlock(int v);
  IParamBlock2* GetDampBlock(int v);
  ICurveCtl* GetSizeCurveControl(int v);
  ICurveCtl* GetAlphaCurveControl(int v);

  // rollouts: the effect passes its two map slots (basic, reduction), which are built or
  // rebound while a line effect's dialog is open; then the bank v is shown in them.
  void CreateLinesetRollouts(IParamMap2** maps);
  void ShowVisibility(int v);

  // Writes the default points of a reduction curve (size curves end at 0.1, alpha at 0).
  static void SetDefaultCurve(ICurveCtl* control, bool sizeCurve);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // Rollout follow-ups of a new target in reference i; nothing while no rollout is open.
  void OnReferenceSet(int i, RefTargetHandle target);
  // Closes the brush editor windows of every brush this line set references.
  void CloseBrushEditors();
  void MakeCurveControls();
  // Doubts apart from the brush slots'.
  void DoubtNothingCovered(std::vector<MSTR>& doubts);
  void DoubtNoKindOn(std::vector<MSTR>& doubts);
  void DoubtNormalAngles(std::vector<MSTR>& doubts);
  void DoubtReductionRanges(std::vector<MSTR>& doubts);

  ReferenceTarget* refs_[kLinesetNumRefs] = {};
  // Slots still holding the brush the line set was made with: nothing has put one there.
  bool madeBrush_[kLinesetNumRefs - kRefFirstBrush] = {};
};

class CDescZvr3Lineset : public PluginClassDesc {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL loading = FALSE) override;
  const TCHAR* ClassName() override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_LINESET_CLASS_ID; }
  const TCHAR* InternalName() override { return _T("Zevrin3_LineSet"); }
};

CDescZvr3Lineset* GetZvr3LinesetDesc();

// True for a line set (superclass 0x200 and the line set's class ID).
bool IsZvr3Lineset(Animatable* object);
