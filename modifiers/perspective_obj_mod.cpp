/*
 * Registers a world-space modifier class whose instances hold a parameter block with one camera
 * node and a reference to a camera modifier, and hand each evaluated object to that camera
 * modifier's EvaluateForObject. Clone shares the camera modifier and, once the clone operation is
 * done, switches to a copied camera node. After nodes are cloned, a scene is loaded or objects are
 * replaced, an instance whose camera modifier is no longer on its camera node's stack binds to one
 * there with the same id string. The rollout shows the camera node's name, and its button makes
 * the camera modifier the edited object.
 */
#include "modifiers/perspective_obj_mod.h"

#include <cstring>

#include "frame/delay_callback.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "hold.h"
#include "modifiers/perspective_cam_mod.h"
#include "resource.h"

namespace {

using CDescZvr3PerspectiveObjMod = PluginObjectClassDesc<Zvr3PerspectiveObjMod>;
CDescZvr3PerspectiveObjMod objModDesc({.isPublic = true, .superClass = WSM_CLASS_ID,
                                       .id = PERSPECTIVE_OBJ_CLASS_ID, .name = IDS_CLASS_PERSPECTIVE_OBJ,
                                       .internalName = _T("Zevrin3_PerspectiveObjectModifier")});

// One parameter, the camera node; the block is built automatically at reference kPoRefBlock, along
// with its UI.
ParamBlockDesc2 objModBlock(0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kPoRefBlock,
                            {
                                ParamDef(kPoCameraNode, _T("cameraNode"), TYPE_INODE, 0, IDS_POBJ_CAMERA_NODE),
                            });

// The static reference runs Rollout once, at the first call, and later calls return the same
// block.
ParamBlockDesc2& ObjModBlockWithRollout() {
  static ParamBlockDesc2& block = objModBlock.Rollout(148, IDS_POBJ_ROLLOUT);
  return block;
}

PluginClassRegistrar registrar({15, &objModDesc, {&ObjModBlockWithRollout()}, {}, 15});

// A null string from GetString becomes an empty one.
MSTR StringOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? MSTR(s) : MSTR();
}

// param is the modifier that passed itself when it registered in its constructor.
void OnRebind(void* param, NotifyInfo*) {
  if (param) static_cast<Zvr3PerspectiveObjMod*>(param)->RebindCameraModifier();
}

// After each of these, a camera node's stack can hold a different camera modifier instance than
// the one referenced, so each triggers a rebind.
constexpr int kRebindCodes[] = {NOTIFY_POST_NODES_CLONED, NOTIFY_POST_SCENE_LOADED,
                                NOTIFY_POST_OBJECTS_REPLACED};

}  // namespace

ClassDesc2* GetPerspectiveObjModDesc() { return &objModDesc; }

// The edit interface while the rollout is open and null otherwise, shared by all instances;
// EndEditParams does nothing while it is null.
Interface*& ObjModEditInterface() {
  static Interface* ip = nullptr;
  return ip;
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3PerspectiveObjMod::Zvr3PerspectiveObjMod() {
  objModDesc.MakeAutoParamBlocks(this);
  objModDesc.Reset(this);
  for (int code : kRebindCodes) RegisterNotification(OnRebind, this, code);
}

Zvr3PerspectiveObjMod::~Zvr3PerspectiveObjMod() { UnRegisterNotification(OnRebind, this); }

void Zvr3PerspectiveObjMod::GetClassName(MSTR& s) { s = StringOrEmpty(IDS_CLASS_PERSPECTIVE_OBJ); }

const TCHAR* Zvr3PerspectiveObjMod::GetObjectName() {
  // Loaded once and shared by all instances; an empty result is looked up again at the next call.
  static MSTR name;
  if (name.empty()) name = StringOrEmpty(IDS_CLASS_PERSPECTIVE_OBJ);
  return name.c_str();
}

MSTR Zvr3PerspectiveObjMod::SubAnimName(int i) {
  // Only sub-anim 0 has a name, the block's first rollout title; anything missing gives an empty
  // name.
  if (i != 0 || !block_ || !block_->GetDesc() || block_->GetDesc()->Rollouts().empty()) return MSTR();
  return StringOrEmpty(block_->GetDesc()->Rollouts()[0].titleStringId);
}

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3PerspectiveObjMod::GetReference(int i) {
  if (i == kPoRefBlock) return block_;
  if (i == kPoRefCamMod) return camMod_;
  return nullptr;
}

void Zvr3PerspectiveObjMod::SetReference(int i, RefTargetHandle target) {
  // A target of another type is stored as null.
  if (i == kPoRefBlock) block_ = dynamic_cast<IParamBlock2*>(target);
  if (i == kPoRefCamMod) camMod_ = dynamic_cast<Zvr3PerspectiveCamMod*>(target);
}

ReferenceTarget* Zvr3PerspectiveObjMod::Clone(RemapDir& remap) {
  auto* copy = new Zvr3PerspectiveObjMod();
  INode* cameraNode = GetCameraNode();
  {
    // HoldSuspend keeps these reference changes out of the undo record.
    HoldSuspend suspend;
    copy->ReplaceReference(kPoRefBlock, remap.CloneRef(block_));
    copy->ReplaceReference(kPoRefCamMod, camMod_);  // shared, not copied
  }
  BaseClone(this, copy, remap);
  // A camera node copied in the same operation, after this modifier, becomes the copy's.
  if (cameraNode) {
    // A weak handle, so the post-patch step does nothing if the copy is gone by then.
    auto weak = copy->WeakSelf();
    remap.AddPostPatchProc([weak, cameraNode, &remap] {
      auto* c = static_cast<Zvr3PerspectiveObjMod*>(*weak);
      auto* mapped = dynamic_cast<INode*>(remap.FindMapping(cameraNode));
      // Switches only when the copy still points at the original camera node and that node was
      // copied in this remap; otherwise the copy keeps the original camera.
      if (c && mapped && c->block_ && c->GetCameraNode() == cameraNode) {
        HoldSuspend suspend;
        c->block_->SetValue(kPoCameraNode, 0, mapped);
      }
    });
  }
  return copy;
}

// ---------------------------------------------------------------------------------------
// modifier

Interval Zvr3PerspectiveObjMod::LocalValidity(TimeValue t) {
  // Each parameter's GetValue narrows v to its validity at t; with no block the result is forever.
  Interval v = FOREVER;
  PB2Value ignore;
  if (block_)
    for (int i = 0; i < block_->NumParams(); ++i) block_->GetValue(block_->IndexToID(i), t, ignore, v);
  return v;
}

void Zvr3PerspectiveObjMod::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode* node) {
  // Without either reference, a camera node, the object state or the node, the object passes
  // through unchanged.
  if (!camMod_ || !block_) return;
  INode* cameraNode = GetCameraNode();
  if (!cameraNode || !os || !node) return;
  camMod_->EvaluateForObject(t, os, node, cameraNode);
}

// ---------------------------------------------------------------------------------------
// binding

INode* Zvr3PerspectiveObjMod::GetCameraNode() {
  // Always the node at time 0, even when the parameter is animated.
  return block_ ? block_->GetINode(kPoCameraNode, 0) : nullptr;
}

void Zvr3PerspectiveObjMod::BindCameraModifier(Zvr3PerspectiveCamMod* camMod, INode* cameraNode) {
  ReplaceReference(kPoRefCamMod, camMod);
  // Stored at time 0, the time GetCameraNode reads.
  if (block_) block_->SetValue(kPoCameraNode, 0, cameraNode);
}

void Zvr3PerspectiveObjMod::RebindCameraModifier() {
  INode* cameraNode = GetCameraNode();
  if (!camMod_ || !cameraNode) return;
  // Only a camera node whose object reference is a derived object is searched.
  auto* derived = dynamic_cast<DerivedObject*>(cameraNode->GetObjectRef());
  if (!derived || derived->ClassID() != derivObjClassID) return;
  // Nothing changes while the referenced modifier is still on the stack, or when it has no id
  // string.
  if (derived->FindModifier(camMod_) >= 0) return;
  const TCHAR* id = camMod_->GetIdString();
  if (!id) return;
  // The first camera modifier on the stack with an equal id string is bound, and when the camera
  // edit state has an interface and a fill function, its object list is refilled.
  for (int i = 0; i < derived->NumModifiers(); ++i) {
    Modifier* m = derived->GetModifier(i);
    if (!IsInstanceOf(m, OSM_CLASS_ID, PERSPECTIVE_CAM_CLASS_ID)) continue;
    auto* cam = dynamic_cast<Zvr3PerspectiveCamMod*>(m);
    const TCHAR* other = cam ? cam->GetIdString() : nullptr;
    if (!other || _tcscmp(other, id) != 0) continue;
    BindCameraModifier(cam, cameraNode);
    CamModEditState& es = GetCamModEditState();
    if (es.ip && es.fillObjectList) es.fillObjectList(cam);
    return;
  }
}

// ---------------------------------------------------------------------------------------
// command panel

void Zvr3PerspectiveObjMod::BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) {
  ObjModEditInterface() = ip;
  // The auto UI is built first, so the map exists; a dialog proc already on it is pointed at this
  // instance instead of a second one being attached.
  BeginAutoEditParams(&objModDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, prev);
  if (IParamMap2* map = GetParamBlock(0) ? GetParamBlock(0)->GetMap(0) : nullptr) {
    if (auto* d = dynamic_cast<Zvr3PerspectiveObjModDlgProc*>(map->GetUserDlgProc()))
      d->SetThing(this);
    else
      map->SetUserDlgProc(new Zvr3PerspectiveObjModDlgProc(this));
  }
  const TimeValue now = GetCOREInterface()->GetTime();
  // Dependents get begin-edit and display-on at the current time, then the being-edited flag is
  // set; EndEditParams reverses all three.
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
}

void Zvr3PerspectiveObjMod::EndEditParams(Interface*, ULONG flags, Animatable* next) {
  // An end without a matching begin does nothing.
  if (!ObjModEditInterface()) return;
  EndAutoEditParams(&objModDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, next);
  ObjModEditInterface() = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_END_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_OFF);
}

// ---------------------------------------------------------------------------------------
// rollout

void Zvr3PerspectiveObjModDlgProc::SetThing(ReferenceTarget* thing) {
  mod_ = dynamic_cast<Zvr3PerspectiveObjMod*>(thing);
  // A thing of another type leaves mod_ null, and UpdateCameraName then does nothing.
  UpdateCameraName();
}

void Zvr3PerspectiveObjModDlgProc::UpdateCameraName() {
  if (!mod_ || !hwnd_) return;
  INode* camera = mod_->GetParamBlock(0) ? mod_->GetCameraNode() : nullptr;
  SetDlgItemText(hwnd_, IDC_POBJ_CAMERA_NAME, camera ? camera->GetName() : _T("(none)"));
}

INT_PTR Zvr3PerspectiveObjModDlgProc::DlgProc(TimeValue, IParamMap2*, HWND window, UINT message, WPARAM wp,
                                             LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The window is stored first, because UpdateCameraName does nothing without it.
      hwnd_ = window;
      UpdateCameraName();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) != IDC_POBJ_SELECT_CAMERA) return FALSE;
      // Opening the camera modifier replaces this rollout, so it waits until this message
      // has been handled.
      if (mod_) {
        ReferenceTarget* camMod = mod_->GetReference(1);
        INode* camera = mod_->GetParamBlock(0) ? mod_->GetCameraNode() : nullptr;
        // Acts only when reference 1 and the camera node are both set; TRUE is returned either
        // way, so the button click counts as handled.
        if (camMod && camera) PostSetCurEditObject(camMod, camera);
      }
      return TRUE;
    default:
      return FALSE;
  }
}
