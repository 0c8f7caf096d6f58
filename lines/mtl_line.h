// The line-functions sub-material: rides inside another material and carries what the
// line engine does differently for that material's faces (intersections, masking, lists of
// geometry seen through them, per-edge-kind colour replacement). It never shades.
#pragma once

#include <vector>

#include "frame/module.h"
#include "ifnpub.h"
#include "iparamb2.h"
#include "mtl.h"

class INode;
class RefTargetContainer;

constexpr Class_ID ZVR3_MTLLINE_CLASS_ID(0x20102057, 0x08140140);
constexpr Interface_ID ZVR3_MTLLINE_INTERFACE(0x22fd4138, 0x48de04dc);

// Parameters of block "basic" (block id 0). Replacement ids follow EdgeKind 1 to 6.
enum MtlLineParam {
  kMlIsectDisable = 0,
  kMlMaskingDisable = 1,
  kMlNoneMaskTargetEnable = 2,
  kMlHiddenMaskTargetEnable = 3,
  kMlReplaceEnableOutline = 4,  // to 9
  kMlReplaceColorOutline = 10,  // to 15
  kMlReplaceAmountOutline = 16,  // to 21, percent
};

enum MtlLineRef {
  kMlRefBlock = 0,
  kMlRefVisibleObjects = 1,  // with noneMaskTargetEnable
  kMlRefVisibleMtls = 2,
  kMlRefMaskObjects = 3,  // with hiddenMaskTargetEnable
  kMlRefMaskMtls = 4,
  kMlNumRefs = 5,
};

// Which pair of lists an edit or a read concerns.
enum MtlLineListKind { kMlForVisibleLines = 0, kMlForMaskHiddenLines = 1 };

enum MtlLineFunction {
  kFnSetObjectsForVisibleLines = 0,
  kFnGetObjectsNumForVisibleLines = 1,
  kFnGetObjectForVisibleLines = 2,
  kFnSetMtlsForVisibleLines = 3,
  kFnGetMtlsNumForVisibleLines = 4,
  kFnGetMtlForVisibleLines = 5,
  kFnSetObjectsForMaskHiddenLines = 6,
  kFnGetObjectsNumForMaskHiddenLines = 7,
  kFnGetObjectForMaskHiddenLines = 8,
  kFnSetMtlsForMaskHiddenLines = 9,
  kFnGetMtlsNumForMaskHiddenLines = 10,
  kFnGetMtlForMaskHiddenLines = 11,
};

FPInterfaceDesc* GetZvr3MtlLineInterfaceDesc();

// "Zvr3MtlLine": the lists, for scripts. Indices are 0-based; out of range gives none.
class Zvr3MtlLineInterface : public FPMixinInterface {
 public:
  virtual void setObjectsForVisibleLines(std::vector<INode*>& objects) = 0;
  virtual int getObjectsNumForVisibleLines() = 0;
  virtual INode* getObjectForVisibleLines(int index) = 0;
  virtual void setMtlsForVisibleLines(std::vector<Mtl*>& mtls) = 0;
  virtual int getMtlsNumForVisibleLines() = 0;
  virtual Mtl* getMtlForVisibleLines(int index) = 0;
  virtual void setObjectsForMaskHiddenLines(std::vector<INode*>& objects) = 0;
  virtual int getObjectsNumForMaskHiddenLines() = 0;
  virtual INode* getObjectForMaskHiddenLines(int index) = 0;
  virtual void setMtlsForMaskHiddenLines(std::vector<Mtl*>& mtls) = 0;
  virtual int getMtlsNumForMaskHiddenLines() = 0;
  virtual Mtl* getMtlForMaskHiddenLines(int index) = 0;

  FPInterfaceDesc* GetDesc() override { return GetZvr3MtlLineInterfaceDesc(); }
  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override;
};

// Empty base naming the reference layout.
class Zvr3MtlLineRefsDef {};

class Zvr3MtlLine : public Mtl, public Zvr3MtlLineInterface, public Zvr3MtlLineRefsDef {
 public:
  Zvr3MtlLine();
  ~Zvr3MtlLine() override;

  // animatable
  void GetClassName(MSTR& s) override;
  Class_ID ClassID() override { return ZVR3_MTLLINE_CLASS_ID; }
  BaseInterface* GetInterface(Interface_ID id) override;
  int NumSubs() override { return kMlNumRefs; }
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kMlNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  // The automatic rollout of the block, with the lists' procedure.
  ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

  // material: never shades and answers black and nothing
  void Shade(ShadeContext& sc) override {}
  ULONG Requirements(int subMtlNum) override { return 0; }
  Color GetAmbient() override { return Color(0, 0, 0); }
  Color GetDiffuse() override { return Color(0, 0, 0); }
  Color GetSpecular() override { return Color(0, 0, 0); }

  // what the engine reads, per EdgeKind 1 to 6 (other kinds: off, black, 0)
  int GetReplaceEnable(TimeValue t, int kind);
  Color GetReplaceColor(TimeValue t, int kind);
  float GetReplaceAmount(TimeValue t, int kind);  // percent
  void GetObjectList(std::vector<INode*>& list, int which);
  void GetMtlList(std::vector<Mtl*>& list, int which);

  // list edits; which is a MtlLineListKind. No undo step of their own.
  void AddObjects(const std::vector<INode*>& nodes, int which);
  void RemoveObjects(const std::vector<INode*>& nodes, int which);
  void SetObjects(const std::vector<INode*>& nodes, int which);
  void AddMtls(const std::vector<Mtl*>& mtls, int which);
  void RemoveMtls(const std::vector<Mtl*>& mtls, int which);
  void SetMtls(const std::vector<Mtl*>& mtls, int which);

  // "Zvr3MtlLine"
  void setObjectsForVisibleLines(std::vector<INode*>& objects) override;
  int getObjectsNumForVisibleLines() override;
  INode* getObjectForVisibleLines(int index) override;
  void setMtlsForVisibleLines(std::vector<Mtl*>& mtls) override;
  int getMtlsNumForVisibleLines() override;
  Mtl* getMtlForVisibleLines(int index) override;
  void setObjectsForMaskHiddenLines(std::vector<INode*>& objects) override;
  int getObjectsNumForMaskHiddenLines() override;
  INode* getObjectForMaskHiddenLines(int index) override;
  void setMtlsForMaskHiddenLines(std::vector<Mtl*>& mtls) override;
  int getMtlsNumForMaskHiddenLines() override;
  Mtl* getMtlForMaskHiddenLines(int index) override;

  // The list container of reference 1 to 4; null when missing.
  RefTargetContainer* GetList(int ref);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // Validity empty, block at its defaults, four new empty lists.
  void SetDefaults();
  // After a list edit: the open rollout refills that list box and its enable states.
  void OnListChanged(int ref);
  void AddItems(const std::vector<ReferenceTarget*>& items, int ref);
  void RemoveItems(const std::vector<ReferenceTarget*>& items, int ref);
  void SetItems(const std::vector<ReferenceTarget*>& items, int ref);
  int ItemCount(int ref);
  ReferenceTarget* Item(int ref, int index);

  IParamBlock2* block_ = nullptr;
  ReferenceTarget* lists_[4] = {};
  Interval valid_;
};

using CDescZvr3MtlLine = PluginObjectClassDesc<Zvr3MtlLine>;

CDescZvr3MtlLine* GetZvr3MtlLineDesc();

// True for a line-functions sub-material (superclass 0xC00 and its class ID).
bool IsZvr3MtlLine(Animatable* object);
