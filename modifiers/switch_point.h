// A switch point: one depth range of a perspective camera modifier, with its length (or
// range node), field of view, projection, twist and offsets.
#pragma once

#include "host.h"
#include "hostui.h"
#include "iparamb2.h"
#include "iparamm2.h"

class RefTargMonitorRefMaker;
class ISpinnerControl;
class ICustButton;

constexpr Class_ID SWPOINT_CLASS_ID(0x27943e50, 0x16775d1f);

enum SWPointParam : ParamID {
  kSwName = 0,
  kSwFov = 1,
  kSwOrtho = 2,
  kSwRangeType = 3,
  kSwRangeValue = 4,
  kSwRangeObject = 5,
  kSwTwist = 6,
  kSwOffsetH = 7,
  kSwOffsetV = 8,
  kSwFovInit = 9,
  kSwInvert = 10,
};

// The lens a 36 mm wide film needs to see a field of view, and back: fov = 2 atan(18 / lens).
// Lens in millimetres, field of view in degrees.
float LensToFov(float lensMm);
float FovToLens(float fovDeg);
// The lengths of the rollout's nine lens buttons, in millimetres, in button order.
constexpr float kLensButtonLengths[9] = {15, 20, 24, 28, 35, 50, 85, 135, 200};

// The values of one switch point at one time.
struct SWPointEntry {
  float rangeValue = 0.0f;   // 0 when the range is given by a node
  INode* rangeNode = nullptr;
  float fov = 0.0f;          // degrees
  int fovInit = 0;           // 1: the camera's own field of view
  int ortho = 0;
  int invert = 0;
  float twist = 0.0f;        // degrees
  float offsetH = 0.0f;      // percent of the range's length
  float offsetV = 0.0f;
};

// The command-panel rollout of the current switch point, as the camera modifier keeps it:
// which switch point and block it shows, and its map (none when the panel could not make it).
struct SwitchPointRollout {
  class Zvr3PerspectiveSWPoint* shown = nullptr;
  IParamBlock2* block = nullptr;
  IParamMap2* map = nullptr;
};

class Zvr3PerspectiveSWPointDlgProc;

// Picks the range node for the rollout's pick button.
class PickObjectMode : public PickModeCallback, public PickNodeCallback {
 public:
  explicit PickObjectMode(Zvr3PerspectiveSWPointDlgProc* owner) : owner_(owner) {}
  BOOL HitTest(Interface7* ip, HWND window, ViewExp* vpt, POINT m, int flags) override;
  BOOL Pick(Interface7* ip, ViewExp* vpt) override;
  BOOL RightClick(Interface7*, ViewExp*) override { return TRUE; }
  void EnterMode(Interface7* ip) override;
  void ExitMode(Interface7* ip) override;
  PickNodeCallback* GetFilter() override { return this; }
  BOOL Filter(INode*) override { return TRUE; }

 private:
  Zvr3PerspectiveSWPointDlgProc* owner_;
};

// The switch-point rollout (dialog 147): the lens as another view of the field of view, the
// lens buttons, the range and field-of-view radio buttons and the range-node pick.
class Zvr3PerspectiveSWPointDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3PerspectiveSWPointDlgProc(class Zvr3PerspectiveSWPoint* point);
  ~Zvr3PerspectiveSWPointDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t) override;

  void UpdateRangeControls(TimeValue t);
  void UpdateLens(TimeValue t);
  void UpdatePickButton();
  BOOL PickRangeObject(ViewExp* vpt);
  BOOL HitTestRangeObject(HWND window, POINT m);
  void CheckPickButton(bool on);

  Zvr3PerspectiveSWPoint* GetSWPoint() const { return point_; }
  HWND GetHWnd() const { return hwnd_; }

 private:
  IParamBlock2* Block() const;
  // Sets an integer parameter at t inside one undo step, unless it has that value.
  void SetIntUndoable(ParamID id, TimeValue t, int value);

  Zvr3PerspectiveSWPoint* point_;
  HWND hwnd_ = nullptr;
  ISpinnerControl* lens_ = nullptr;
  ICustButton* pick_ = nullptr;
  PickObjectMode* pickMode_;
};

class Zvr3PerspectiveSWPoint : public ReferenceTarget,
                               public IRefTargMonitor,
                               public IIndirectReferenceMaker {
 public:
  Zvr3PerspectiveSWPoint();
  ~Zvr3PerspectiveSWPoint() override;

  // animatable
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return SWPOINT_CLASS_ID; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? block_ : nullptr; }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override {
    return block_ && block_->ID() == id ? block_ : nullptr;
  }

  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // target monitor: the range node
  RefResult ProcessRefTargMonitorMsg(const Interval& changeInt, RefTargetHandle target,
                                     PartID& partID, RefMessage message,
                                     bool fromMonitoredTarget) override;

  // indirect references: the range node, held by the monitor
  int NumIndirectRefs() override { return 1; }
  RefTargetHandle GetIndirectReference(int i) override;
  void SetIndirectReference(int i, RefTargetHandle target) override;
  bool ShouldPersistIndirectRef(RefTargetHandle target) override { return target != nullptr; }

  // own operations
  void Evaluate(TimeValue t, Interval& valid, SWPointEntry& entry);
  // name = string "ポイント" followed by n, at time 0.
  void SetDefaultName(int n);
  // Points the camera modifier's switch-point rollout at this switch point (making the
  // rollout when the field is empty); nothing while no camera modifier is being edited.
  void ShowRollout(SwitchPointRollout** field);
  // The procedure of the open rollout of this switch point's block, none while none is open.
  Zvr3PerspectiveSWPointDlgProc* GetRolloutDlgProc();

  IParamBlock2* GetBlock() const { return block_; }
  // Undo and redo of a range-node change: the node is watched again and the change told.
  void RestoreRangeNode(RefTargetHandle node);

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) block_ = dynamic_cast<IParamBlock2*>(target);
  }

 private:
  IParamBlock2* block_ = nullptr;
  RefTargMonitorRefMaker* monitor_ = nullptr;
};

ClassDesc2* GetSWPointDesc();
