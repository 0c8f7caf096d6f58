// The line effect: the render effect that draws illustration lines. It owns the ordered
// list of line sets, the effect-wide settings and one line engine, computes each line
// set's stroke seed, and hands the finished frame to its engine to link and draw.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "hold.h"
#include "ifnpub.h"
#include "iparamb2.h"
#include "lines/lineset.h"
#include "notify.h"
#include "setting_doubts.h"
#include "render.h"

class IParamMap2;
class IRendParams;
class LineEngine;
class Zvr3LineDlgProc;

constexpr Class_ID ZVR3_LINE_CLASS_ID(0x20101757, 0x0814032e);
constexpr Interface_ID ZVR3_LINE_INTERFACE(0x0ac64497, 0x35366896);

// Parameters of block "main" (block id 0).
enum LineMainParam {
  kLineSeed = 0,
  kLineOutsideLength = 1,
  kLineRenderElementOnly = 2,
  kLineOverSampling = 3,
  kLineAntiAliasSize = 4,
  kLineRndAuto = 5,
  kLineRndInterval = 6,
  kLineRndMoveDetect = 7,
  kLineSizeType = 8,  // 0 absolute, 1 relative to a 640 × 480 frame
};
// The top of OutsideLength's range, pixels beyond each side of the frame.
constexpr float kMaxOutsideLength = 1000.0f;

// Scene-file chunks of the effect.
enum LineChunk : unsigned short {
  kLineChunkLinesetCount = 0x4000,
  kLineChunkEffectBase = 0x4001,
};

enum LineFunction {
  kFnSetLineset = 0,
  kFnGetLinesetNum = 1,
  kFnGetLineset = 2,
  kFnCreateLineset = 3,
};

// The rollout list's multi-selection, one flag per line set.
using LinesetSelection = std::vector<bool>;

// A file claiming more line sets than this is damaged.
constexpr int kMaxLinesetCount = 1 << 16;

FPInterfaceDesc* GetZvr3LineInterfaceDesc();

// "Zvr3Line": the line-set list, for scripts. Indices are 0-based.
class Zvr3LineInterface : public FPMixinInterface {
 public:
  virtual void setLineset(std::vector<ReferenceTarget*>& linesets) = 0;
  virtual int getLinesetNum() = 0;
  virtual ReferenceTarget* getLineset(int index) = 0;
  virtual ReferenceTarget* createLineset() = 0;

  FPInterfaceDesc* GetDesc() override { return GetZvr3LineInterfaceDesc(); }
  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override;
};

class Zvr3Line;

// One undoable edit of an effect's line-set list: the list, the selected line set and the
// list box's selection before and after.
class LinesetRestore : public RestoreObj {
 public:
  struct State {
    ReferenceHolder list;
    int selected = -1;
    LinesetSelection bits;
  };

  explicit LinesetRestore(Zvr3Line* effect) : effect_(effect) {}
  void Restore(int isUndo) override;
  void Redo() override;
  MSTR Description() override { return _T("LinesetRestore"); }

 private:
  friend class Zvr3Line;
  Zvr3Line* effect_;
  ReferenceHolder effectHolder_;  // keeps the effect while the record is on the stack
  State before_;
  State after_;
};

// Empty base naming the reference layout.
class Zvr3LineRefsDef {};

class Zvr3Line : public Effect, public Zvr3LineInterface, public Zvr3LineRefsDef, public ISettingDoubts {
 public:
  Zvr3Line();
  ~Zvr3Line() override;

  // animatable
  BaseInterface* GetInterface(Interface_ID id) override;
  void DeleteThis() override;
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_LINE_CLASS_ID; }
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return 1 + int(linesets_.size()); }
  RefTargetHandle GetReference(int i) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;

  // effect
  MSTR GetName() override;
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* cb) override;
  // Builds the rollouts in the render-effects dialog (the host's automatic ones of the
  // block), remembers the rollup host and selects the line set on show.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;

  // "Zvr3Line"
  void setLineset(std::vector<ReferenceTarget*>& linesets) override;
  int getLinesetNum() override { return int(linesets_.size()); }
  Zvr3Lineset* getLineset(int index) override;
  ReferenceTarget* createLineset() override;

  // setting doubts: an effect without line sets draws nothing, nor one whose lines are kept
  // for outputs the scene does not have
  void SettingDoubts(std::vector<MSTR>& doubts) override;

  // line sets
  int IndexOfLineset(Zvr3Lineset* lineset);
  // The first line set, in list order, whose objects hold the instance's node (a group
  // member counts as its outermost group head); null when none does.
  Zvr3Lineset* FindLinesetOfNode(RenderInstance* inst);
  // The node the line sets list for a node: its outermost group head for a group member.
  static INode* ListedNode(INode* node);
  // Every node the line sets list, with the index FindLinesetOfNode's line set has in the list:
  // one pass over the lists for a frame of many instances.
  void IndexListedNodes(std::unordered_map<INode*, int>& index);
  // Replaces the list through one LinesetRestore; the caller opens and closes the hold.
  void SetLinesets(const std::vector<ReferenceTarget*>& linesets, int selected,
                   const LinesetSelection& bits);
  void SelectLineset(int index);
  int GetSelectedLineset() const { return selected_; }
  // The multi-selection of the rollout's line-set list, as the last list edit left it.
  const LinesetSelection& GetListSelection() const { return listSelection_; }
  void CloseLinesetRollouts();
  // Replaces materials of the line sets that left the scene by the scene's materials of
  // the same name; the number of materials added.
  int RelinkMaterials();
  // Replaces reference i + 1 (line set i).
  void ReplaceLineset(int i, ReferenceTarget* lineset);

  // The stroke seed of line set i at t.
  int GetStrokeSeed(int i, TimeValue t);
  const std::vector<int>& GetSeedOffsets() const { return seedOffsets_; }

  // settings read by the engine
  int GetRenderElementOnly(TimeValue t);
  int GetOverSampling(TimeValue t);
  float GetAntiAliasSize(TimeValue t);
  float GetOutsideLength(TimeValue t);
  int GetLineSizeType(TimeValue t);
  void SetLineSizeType(TimeValue t, int type);

  LineEngine* GetEngine() { return engine_.get(); }
  // The engine's stages for this effect.
  int BuildEdges(TimeValue t, RenderGlobalContext* gc, CheckAbortCallback* cb);
  int LinkEdges(TimeValue t, CheckAbortCallback* cb);
  int DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb);

  // The open rollout's procedure, null while the rollout is closed; every refresh below
  // does nothing then.
  Zvr3LineDlgProc* GetLineDlgProc();
  void RefillLinesetList();
  // The selected line set's objects (materials) changed: the open rollout lists them again.
  void OnLinesetObjectsChanged(Zvr3Lineset* lineset);
  void OnLinesetMtlsChanged(Zvr3Lineset* lineset);
  // The two map slots of the selected line set's rollouts (basic, reduction).
  IParamMap2** GetLinesetMaps() { return linesetMaps_; }

  // render notifications
  void OnPreRender();
  void OnPreRenderFrame(RenderGlobalContext* gc);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class LinesetRestore;
  static void OnRenderNotify(void* param, NotifyInfo* info);
  void DoubtElementOnly(std::vector<MSTR>& doubts);
  // Puts a LinesetRestore state into the effect (undo and redo both come here).
  void ApplyLinesetState(LinesetRestore::State& state);
  // Closes the brush editor windows of every brush of every line set.
  void CloseBrushEditors();
  // The list box's selection; empty while no rollout is open.
  LinesetSelection ReadListSelection();
  void DestroyLinesetMaps();

  IParamBlock2* pblock_ = nullptr;
  std::vector<Zvr3Lineset*> linesets_;
  std::vector<int> seedOffsets_;
  IParamMap2* linesetMaps_[2] = {};
  int selected_ = 0;
  LinesetSelection listSelection_;
  std::unique_ptr<LineEngine> engine_;
};

using CDescZvr3Line = PluginObjectClassDesc<Zvr3Line>;

CDescZvr3Line* GetZvr3LineDesc();

// True for a line effect (superclass 0x1090 and its class ID).
bool IsZvr3Line(Animatable* object);

// The render-effects dialog's rollup host while a line effect's dialog is open.
IRendParams* GetLineRollupHost();
void SetLineRollupHost(IRendParams* ip);
