/*
 * Implements the switch point and its rollout. A switch point is a reference target whose
 * parameter block holds one depth range of a perspective camera modifier. The block holds every
 * value except the range node, which lives in a target monitor reached through indirect-reference
 * slot 0. The block's range-object parameter only routes through an accessor to that slot, and
 * range-node changes record their own undo steps. Evaluate reads all values at one time into an
 * SWPointEntry and narrows the validity interval. The rollout procedure keeps in step with the
 * block the lens spinner, lens buttons, radio buttons and pick button, none of which the map
 * drives.
 */
#include "modifiers/switch_point.h"

#include <cmath>

#include "custcont.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "modifiers/perspective_cam_mod.h"
#include "resource.h"

namespace {

using CDescZvr3PerspectiveSWPoint = PluginObjectClassDesc<Zvr3PerspectiveSWPoint>;
CDescZvr3PerspectiveSWPoint swPointDesc({.isPublic = false, .superClass = REF_TARGET_CLASS_ID,
                                         .id = SWPOINT_CLASS_ID, .name = IDS_CLASS_PERSPECTIVE_SWPOINT,
                                         .internalName = _T("Zevrin3_PerspectiveSWPoint")});

// The range node lives in the switch point's monitor, not in the block.
class SWPointRangeObjectAccessor : public PBAccessor {
 public:
  // Reads the node from the monitor rather than from the block, so the P_NO_REF entry is never the
  // source of truth; an owner that is not a switch point gives null.
  void Get(PB2Value& v, ReferenceMaker* owner, ParamID, int, TimeValue, Interval&) override {
    auto* sw = IsInstanceOf(owner, REF_TARGET_CLASS_ID, SWPOINT_CLASS_ID)
                   ? dynamic_cast<Zvr3PerspectiveSWPoint*>(owner) : nullptr;
    v.r = sw ? sw->GetIndirectReference(0) : nullptr;
  }
  // Writes through to the indirect reference, which creates the monitor on first use and records
  // undo when a hold is open.
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID, int, TimeValue) override {
    auto* sw = IsInstanceOf(owner, REF_TARGET_CLASS_ID, SWPOINT_CLASS_ID)
                   ? dynamic_cast<Zvr3PerspectiveSWPoint*>(owner) : nullptr;
    if (sw) sw->SetIndirectReference(0, v.r);
  }
  // The host refuses a node that depends on the switch point (the camera that carries it,
  // or an object its camera modifier binds): the old node stays and the set fails.
  bool TrySet(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t,
              MSTR& reason) override {
    // Sets first and then checks whether the slot now holds v.r; a mismatch means the host kept
    // the old node.
    Set(v, owner, id, tabIndex, t);
    auto* sw = IsInstanceOf(owner, REF_TARGET_CLASS_ID, SWPOINT_CLASS_ID)
                   ? dynamic_cast<Zvr3PerspectiveSWPoint*>(owner) : nullptr;
    // A null or non-switch-point owner counts as success, because nothing could be refused.
    if (!sw || sw->GetIndirectReference(0) == v.r) return true;
    reason = _T("the node depends on this switch point: a reference loop");
    return false;
  }
};
SWPointRangeObjectAccessor rangeObjectAccessor;

// Flags shared by every animated parameter that also returns to its default on reset.
constexpr int kAnimReset = P_ANIMATABLE | P_RESET_DEFAULT;

// Declared in this order (ids 0, 3, 4, 5, 9, 1, 2, 6, 7, 8, 10).
ParamBlockDesc2 swPointBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(kSwName, _T("name"), TYPE_STRING, 0, IDS_SWPOINT_NAME).Ui(UI_EDITBOX, {1044}),
        ParamDef(kSwRangeType, _T("rangeType"), TYPE_INT, P_RESET_DEFAULT, IDS_SWPOINT_RANGE_TYPE)
            .Default(0).Range(0, 1),
        ParamDef(kSwRangeValue, _T("rangeValue"), TYPE_WORLD, kAnimReset, IDS_SWPOINT_RANGE_VALUE)
            .Default(100.0f).Range(0, 100000.0f).Ui(UI_SPINNER, {1078, 1079}, EDIT_UNIVERSE, 1.0f),
        ParamDef(kSwRangeObject, _T("rangeObject"), TYPE_INODE, P_RESET_DEFAULT | P_NO_REF,
                 IDS_SWPOINT_RANGE_OBJECT)
            .Accessor(&rangeObjectAccessor),
        ParamDef(kSwFovInit, _T("fovInit"), TYPE_INT, P_RESET_DEFAULT, IDS_SWPOINT_FOV_INIT)
            .Default(0).Range(0, 1),
        ParamDef(kSwFov, _T("fov"), TYPE_FLOAT, kAnimReset, IDS_SWPOINT_FOV)
            .Default(45.0f).Range(0, 175.0f).Ui(UI_SPINNER, {1073, 1074}, EDIT_FLOAT, 1.0f),
        ParamDef(kSwOrtho, _T("ortho"), TYPE_BOOL, kAnimReset, IDS_SWPOINT_ORTHO)
            .Default(0).Ui(UI_CHECKBOX, {1098}),
        ParamDef(kSwTwist, _T("twist"), TYPE_FLOAT, kAnimReset, IDS_SWPOINT_TWIST)
            .Default(0.0f).Range(-3600.0f, 3600.0f).Ui(UI_SPINNER, {1080, 1093}, EDIT_FLOAT, 1.0f),
        ParamDef(kSwOffsetH, _T("offsetHorizontal"), TYPE_FLOAT, kAnimReset, IDS_SWPOINT_OFFSET_H)
            .Default(0.0f).Range(-1000.0f, 1000.0f).Ui(UI_SPINNER, {1094, 1095}, EDIT_FLOAT, 1.0f),
        ParamDef(kSwOffsetV, _T("offsetVartical"), TYPE_FLOAT, kAnimReset, IDS_SWPOINT_OFFSET_V)
            .Default(0.0f).Range(-1000.0f, 1000.0f).Ui(UI_SPINNER, {1096, 1097}, EDIT_FLOAT, 1.0f),
        ParamDef(kSwInvert, _T("invert"), TYPE_BOOL, kAnimReset, IDS_SWPOINT_INVERT)
            .Default(0).Ui(UI_CHECKBOX, {1101}),
    });

PluginClassRegistrar registrar({14, &swPointDesc, {&swPointBlock}, {}, 14});

// GetString can give null for a missing id; this turns that into an empty string so callers can
// always build an MSTR.
MSTR StringOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? MSTR(s) : MSTR();
}

}  // namespace

// fov = 2·atan(18 / lens), in degrees. For example, lens 18 gives atan(1) = 45°, so fov 90°, and
// lens 36 gives 2·26.57° = 53.13°. The lens spinner's lower bound of 0.1 keeps the divisor above
// zero.
float LensToFov(float lensMm) { return float(std::atan(18.0 / double(lensMm)) * 360.0 / 3.14159265358979323846); }

// The inverse of LensToFov: lens = 18 / tan(fov / 2). For example, fov 90 gives 18 mm, and the
// default fov 45 gives 18 / tan(22.5°) ≈ 43.46 mm.
float FovToLens(float fovDeg) { return float(18.0 / std::tan(double(fovDeg) * 3.14159265358979323846 / 360.0)); }

ClassDesc2* GetSWPointDesc() { return &swPointDesc; }

// ---------------------------------------------------------------------------------------
// construction

Zvr3PerspectiveSWPoint::Zvr3PerspectiveSWPoint() { swPointDesc.MakeAutoParamBlocks(this); }

// The monitor is owned here and created lazily by SetIndirectReference or RestoreRangeNode.
Zvr3PerspectiveSWPoint::~Zvr3PerspectiveSWPoint() { delete monitor_; }

void Zvr3PerspectiveSWPoint::GetClassName(MSTR& s) { s = StringOrEmpty(IDS_CLASS_PERSPECTIVE_SWPOINT); }

MSTR Zvr3PerspectiveSWPoint::SubAnimName(int i) {
  // The block is declared without an automatic rollout: it has no title.
  if (i != 0 || !block_ || !block_->GetDesc() || block_->GetDesc()->Rollouts().empty()) return MSTR();
  return StringOrEmpty(block_->GetDesc()->Rollouts()[0].titleStringId);
}

// ---------------------------------------------------------------------------------------
// reference maker

RefResult Zvr3PerspectiveSWPoint::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                                   RefMessage message, bool) {
  // Only change messages from the block itself are handled; monitor messages arrive in
  // ProcessRefTargMonitorMsg instead.
  if (message != REFMSG_CHANGE || !block_ || target != block_) return REF_SUCCEED;
  // The id of the parameter that changed, used to refresh only the controls that depend on it.
  const ParamID p = block_->LastNotifyParamID();
  if (p == kSwName) {
    // Open camera-modifier rollouts list the switch points by name.
    EnumDependents([](ReferenceMaker* dep) {
      if (IsInstanceOf(dep, OSM_CLASS_ID, PERSPECTIVE_CAM_CLASS_ID))
        if (auto* cam = dynamic_cast<Zvr3PerspectiveCamMod*>(dep)) cam->RefreshSwitchPointList();
      return true;
    });
  }
  // The rest runs only while this switch point's rollout is open.
  if (Zvr3PerspectiveSWPointDlgProc* dlg = GetRolloutDlgProc()) {
    // A negative id means no single parameter was named, so the map is not invalidated.
    if (IParamMap2* map = block_->GetMap(0); map && p >= 0) map->Invalidate(p, -1);
    const TimeValue now = GetCOREInterface()->GetTime();
    // The lens spinner is not mapped, so it must be recomputed from the fov by hand.
    if (p == kSwFov) dlg->UpdateLens(now);
    // Both radio groups decide which controls are enabled.
    if (p == kSwRangeType || p == kSwFovInit) dlg->UpdateRangeControls(now);
    if (p == kSwRangeObject) dlg->UpdatePickButton();
  }
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3PerspectiveSWPoint::Clone(RemapDir& remap) {
  auto* copy = new Zvr3PerspectiveSWPoint();
  {
    // Cloning the block is part of the clone operation and is kept out of the undo record.
    HoldSuspend suspend;
    copy->ReplaceReference(0, remap.CloneRef(block_));
  }
  // The range node travels as the host's indirect reference.
  if (RefTargetHandle node = GetIndirectReference(0)) copy->SetIndirectReference(0, node);
  BaseClone(this, copy, remap);
  return copy;
}

// ---------------------------------------------------------------------------------------
// range node

RefResult Zvr3PerspectiveSWPoint::ProcessRefTargMonitorMsg(const Interval&, RefTargetHandle, PartID& partID,
                                                           RefMessage message, bool) {
  // Moving the range node moves the range's end: the camera modifier's cache is stale.
  if ((message == REFMSG_CHANGE && (partID & PART_TM)) || message == REFMSG_TARGET_DELETED)
    NotifyDependents(FOREVER, PART_ALL_CHANNELS, REFMSG_CHANGE);
  // Any other message from the node is ignored.
  return REF_SUCCEED;
}

RefTargetHandle Zvr3PerspectiveSWPoint::GetIndirectReference(int i) {
  // Without a monitor there is no node yet.
  return i == 0 && monitor_ ? monitor_->GetRefTarg() : nullptr;
}

namespace {

// The monitor's target lives outside any reference slot, so the host's records never see it
// change: the switch point records it itself. The nodes are held so that redo can set them.
class RangeNodeRestore : public RestoreObj {
 public:
  RangeNodeRestore(Zvr3PerspectiveSWPoint* point, RefTargetHandle before, RefTargetHandle after)
      : point_(point->WeakSelf()) {
    nodes_.SetRefs({before, after});
  }
  void Restore(int) override { Apply(nodes_.GetReference(0)); }
  void Redo() override { Apply(nodes_.GetReference(1)); }
  MSTR Description() override { return _T("range node"); }

 private:
  void Apply(RefTargetHandle node) {
    if (auto* point = static_cast<Zvr3PerspectiveSWPoint*>(*point_)) point->RestoreRangeNode(node);
  }
  std::shared_ptr<ReferenceMaker*> point_;
  ReferenceHolder nodes_;
};

}  // namespace

// Only slot 0 exists; any other index is ignored.
void Zvr3PerspectiveSWPoint::SetIndirectReference(int i, RefTargetHandle target) {
  if (i != 0) return;
  // The old node is read before the change so the undo record can tell before from after.
  RefTargetHandle before = GetIndirectReference(0);
  if (monitor_)
    monitor_->SetRefTarg(target);
  else
    monitor_ = new RefTargMonitorRefMaker(*this, target);
  // A set that leaves the node unchanged adds no undo record.
  if (theHold.Holding() && before != GetIndirectReference(0))
    theHold.Put(new RangeNodeRestore(this, before, GetIndirectReference(0)));
}

// Does not record undo, because it is itself called from undo and redo.
void Zvr3PerspectiveSWPoint::RestoreRangeNode(RefTargetHandle node) {
  if (monitor_)
    monitor_->SetRefTarg(node);
  else
    monitor_ = new RefTargMonitorRefMaker(*this, node);
  // The block's own record restores a raw entry nobody reads: tell what really changed.
  NotifyDependents(FOREVER, PART_ALL_CHANNELS, REFMSG_CHANGE);
  // Keeps the pick button's text on the restored node.
  if (Zvr3PerspectiveSWPointDlgProc* dlg = GetRolloutDlgProc()) dlg->UpdatePickButton();
}

// ---------------------------------------------------------------------------------------
// own operations

void Zvr3PerspectiveSWPoint::Evaluate(TimeValue t, Interval& valid, SWPointEntry& e) {
  // Without a block, the entry and the interval are left untouched.
  if (!block_) return;
  int rangeType = 0;
  block_->GetValue(kSwRangeType, t, rangeType, valid);
  // Range type 1 takes the range from a node and zeroes the length; any other value uses the
  // length and clears the node.
  if (rangeType == 1) {
    ReferenceTarget* node = nullptr;
    block_->GetValue(kSwRangeObject, t, node, valid);
    e.rangeValue = 0.0f;
    e.rangeNode = dynamic_cast<INode*>(node);
  } else {
    e.rangeNode = nullptr;
    block_->GetValue(kSwRangeValue, t, e.rangeValue, valid);
  }
  block_->GetValue(kSwFov, t, e.fov, valid);
  block_->GetValue(kSwFovInit, t, e.fovInit, valid);
  block_->GetValue(kSwOrtho, t, e.ortho, valid);
  block_->GetValue(kSwTwist, t, e.twist, valid);
  block_->GetValue(kSwOffsetH, t, e.offsetH, valid);
  block_->GetValue(kSwOffsetV, t, e.offsetV, valid);
  block_->GetValue(kSwInvert, t, e.invert, valid);
  // The result is not used: the call only narrows valid by the node's transform validity, so a
  // moving range node shortens the interval.
  if (e.rangeNode) e.rangeNode->GetNodeTM(t, &valid);
}

void Zvr3PerspectiveSWPoint::SetDefaultName(int n) {
  if (!block_) return;
  TCHAR name[128];
  // A missing string gives just the number, never a null format argument.
  FormatString128(name, _T("%s%d"), StringOrEmpty(IDS_SWPOINT_DEFAULT_NAME).c_str(), n);
  // Set at time 0, as an unanimated default.
  block_->SetValue(kSwName, 0, name);
}

void Zvr3PerspectiveSWPoint::ShowRollout(SwitchPointRollout** field) {
  if (!field || !GetCamModEditInterface()) return;
  if (*field) {
    // Same block already shown: nothing to do.
    if ((*field)->block == block_) return;
    (*field)->block = block_;
    (*field)->shown = this;
    // Reuses the existing rollout by pointing its map and procedure at this switch point.
    if (IParamMap2* map = (*field)->map) {
      map->SetParamBlock(block_);
      map->SetThing(this);
    }
    return;
  }
  *field = new SwitchPointRollout();
  (*field)->block = block_;
  (*field)->shown = this;
  // Without a block, the record is kept but has no map, which the rollout struct allows.
  if (!block_) return;
  (*field)->map = CreateCPParamMap2(0, block_, GetCOREInterface7()->GetCommandPanel(), GetModuleInstance(),
                                    MAKEINTRESOURCE(IDD_SWPOINT_ROLLOUT), GetString(IDS_SWPOINT_ROLLOUT), 0,
                                    new Zvr3PerspectiveSWPointDlgProc(this), nullptr, 4000);
}

Zvr3PerspectiveSWPointDlgProc* Zvr3PerspectiveSWPoint::GetRolloutDlgProc() {
  IParamMap2* map = block_ ? block_->GetMap(0) : nullptr;
  // The cast gives null when the open map belongs to another procedure type.
  return map ? dynamic_cast<Zvr3PerspectiveSWPointDlgProc*>(map->GetUserDlgProc()) : nullptr;
}

// ---------------------------------------------------------------------------------------
// rollout

Zvr3PerspectiveSWPointDlgProc::Zvr3PerspectiveSWPointDlgProc(Zvr3PerspectiveSWPoint* point)
    : point_(point), pickMode_(new PickObjectMode(this)) {}

Zvr3PerspectiveSWPointDlgProc::~Zvr3PerspectiveSWPointDlgProc() {
  Interface7* ip = GetCOREInterface7();
  // Leaves the host without a current pick mode that is about to be deleted.
  if (ip->GetCurPickMode() == pickMode_) ip->ClearPickMode();
  delete pickMode_;
}

IParamBlock2* Zvr3PerspectiveSWPointDlgProc::Block() const { return point_ ? point_->GetBlock() : nullptr; }

void Zvr3PerspectiveSWPointDlgProc::SetThing(ReferenceTarget* thing) {
  // The cast gives null for a non-switch-point thing; Block then returns null and every update
  // below returns early.
  point_ = dynamic_cast<Zvr3PerspectiveSWPoint*>(thing);
  const TimeValue now = GetCOREInterface()->GetTime();
  UpdateRangeControls(now);
  UpdateLens(now);
  UpdatePickButton();
}

void Zvr3PerspectiveSWPointDlgProc::Update(TimeValue t) {
  UpdateRangeControls(t);
  UpdateLens(t);
}

void Zvr3PerspectiveSWPointDlgProc::UpdateRangeControls(TimeValue t) {
  IParamBlock2* b = Block();
  IParamMap2* map = b ? b->GetMap(0) : nullptr;
  // Also returns before WM_INITDIALOG and after WM_DESTROY, when the controls do not exist.
  if (!map || !hwnd_) return;
  const int rangeType = b->GetInt(kSwRangeType, t), fovInit = b->GetInt(kSwFovInit, t);
  CheckRadioButton(hwnd_, IDC_SW_RANGE_VALUE, IDC_SW_RANGE_OBJECT,
                   rangeType == 1 ? IDC_SW_RANGE_OBJECT : IDC_SW_RANGE_VALUE);
  CheckRadioButton(hwnd_, IDC_SW_FOV_VALUE, IDC_SW_FOV_CAMERA, fovInit == 1 ? IDC_SW_FOV_CAMERA : IDC_SW_FOV_VALUE);
  // fovInit 1 takes the camera's own field of view, so fov, ortho, the lens spinner and the lens
  // buttons are all disabled.
  const BOOL ownFov = fovInit == 0;
  map->Enable(kSwFov, ownFov);
  map->Enable(kSwOrtho, ownFov);
  if (lens_) lens_->Enable(ownFov);
  for (int id = IDC_SW_LENS_FIRST; id <= IDC_SW_LENS_LAST; ++id) EnableWindow(GetDlgItem(hwnd_, id), ownFov);
  // Range type 0 enables the length spinner, and range type 1 enables the node pick.
  map->Enable(kSwRangeValue, rangeType == 0);
  if (pick_) pick_->Enable(rangeType == 1);
}

void Zvr3PerspectiveSWPointDlgProc::UpdateLens(TimeValue t) {
  IParamBlock2* b = Block();
  if (!b || !lens_) return;
  // FALSE sends no change message back, so setting the display does not write the fov again
  // through CC_SPINNER_CHANGE.
  lens_->SetValue(FovToLens(b->GetFloat(kSwFov, t)), FALSE);
  lens_->SetKeyBrackets(b->KeyFrameAtTime(kSwFov, t));
}

void Zvr3PerspectiveSWPointDlgProc::UpdatePickButton() {
  IParamBlock2* b = Block();
  if (!b || !pick_) return;
  // The node parameter is read at time 0, as everywhere else in this file.
  INode* node = b->GetINode(kSwRangeObject, 0);
  pick_->SetText(node ? node->GetName() : _T("None"));
}

void Zvr3PerspectiveSWPointDlgProc::CheckPickButton(bool on) {
  if (pick_) pick_->SetCheck(on);
}

void Zvr3PerspectiveSWPointDlgProc::SetIntUndoable(ParamID id, TimeValue t, int value) {
  IParamBlock2* b = Block();
  // Re-clicking the checked radio button makes no undo step.
  if (!b || b->GetInt(id, t) == value) return;
  theHold.Begin();
  b->SetValue(id, t, value);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

BOOL Zvr3PerspectiveSWPointDlgProc::HitTestRangeObject(HWND window, POINT m) {
  return GetCOREInterface7()->PickNode(window, m, pickMode_) != nullptr;
}

BOOL Zvr3PerspectiveSWPointDlgProc::PickRangeObject(ViewExp* vpt) {
  IParamBlock2* b = Block();
  if (!point_ || !b) return FALSE;
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  // A click that hits no node still returns TRUE but changes nothing.
  if (!node) return TRUE;
  // Picking the node already set adds no undo step.
  if (node != b->GetINode(kSwRangeObject, 0)) {
    theHold.Begin();
    b->SetValue(kSwRangeObject, 0, node);
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  }
  return TRUE;
}

INT_PTR Zvr3PerspectiveSWPointDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message,
                                              WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      hwnd_ = window;
      // The initial 18 is replaced at once by UpdateLens whenever a block is present.
      lens_ = SetupFloatSpinner(window, IDC_SW_LENS_SPIN, IDC_SW_LENS_EDIT, 0.1f, 100000.0f, 18.0f, 1.0f);
      pick_ = GetICustButton(GetDlgItem(window, IDC_SW_PICK));
      // A check-type button shows whether pick mode is active, through EnterMode and ExitMode.
      if (pick_) pick_->SetType(CBT_CHECK);
      UpdateRangeControls(t);
      UpdateLens(t);
      UpdatePickButton();
      return TRUE;
    case WM_DESTROY:
      // Releases the custom controls and clears the pointers so that later updates return early.
      if (lens_) ReleaseISpinner(lens_);
      if (pick_) ReleaseICustButton(pick_);
      lens_ = nullptr;
      pick_ = nullptr;
      return FALSE;
    case CC_SPINNER_CHANGE:
      // Converts the lens at its current value back to a fov at the current time.
      if (lens_ && LOWORD(wp) == IDC_SW_LENS_SPIN) {
        // The spinner's own drag or typing makes the undo step, if any.
        if (IParamBlock2* b = Block()) b->SetValue(kSwFov, t, LensToFov(lens_->GetFVal()));
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id >= IDC_SW_LENS_FIRST && id <= IDC_SW_LENS_LAST) {
        IParamBlock2* b = Block();
        // Maps the button to its table length. For example, the sixth button is 50 mm, giving
        // 2·atan(0.36) ≈ 39.6°.
        const float target = LensToFov(kLensButtonLengths[id - IDC_SW_LENS_FIRST]);
        // An exact float comparison, so pressing the button that matches the current fov adds no
        // undo step.
        if (b && b->GetFloat(kSwFov, t) != target) {
          theHold.Begin();
          b->SetValue(kSwFov, t, target);
          theHold.Accept(GetString(IDS_UNDO_PARAMETER));
        }
        return TRUE;
      }
      switch (id) {
        case IDC_SW_RANGE_VALUE:
        case IDC_SW_RANGE_OBJECT:
          SetIntUndoable(kSwRangeType, t, id == IDC_SW_RANGE_OBJECT ? 1 : 0);
          return TRUE;
        case IDC_SW_FOV_VALUE:
        case IDC_SW_FOV_CAMERA:
          SetIntUndoable(kSwFovInit, t, id == IDC_SW_FOV_CAMERA ? 1 : 0);
          return TRUE;
        case IDC_SW_PICK:
          // The pick itself happens later, in PickRangeObject.
          GetCOREInterface7()->SetPickMode(pickMode_);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Each pick-mode callback forwards to the rollout that owns this mode.
BOOL PickObjectMode::HitTest(Interface7*, HWND window, ViewExp*, POINT m, int) {
  return owner_->HitTestRangeObject(window, m);
}
BOOL PickObjectMode::Pick(Interface7*, ViewExp* vpt) { return owner_->PickRangeObject(vpt); }
void PickObjectMode::EnterMode(Interface7*) { owner_->CheckPickButton(true); }
void PickObjectMode::ExitMode(Interface7*) { owner_->CheckPickButton(false); }
