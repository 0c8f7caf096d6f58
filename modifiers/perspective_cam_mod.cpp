/*
 * Camera modifier that turns a list of switch points into a perspective mapping and deforms the
 * meshes of object modifiers bound to it. EvaluateParameters caches the block values and the
 * switch point values over one validity interval, and both ModifyObject and EvaluateForObject read
 * from that cache. Switch point lists are replaced through an undoable restore record, which keeps
 * held references. Module-level notifications keep the identifier string on clones during merge
 * and clone brackets, and delete bound object modifiers when this modifier or its camera node goes
 * away. DrawRanges both draws and measures the interpolated key rectangles.
 */
#include "modifiers/perspective_cam_mod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "isave.h"
#include "modifiers/perspective_cam_mod_rollout.h"
#include "modifiers/perspective_obj_mod.h"
#include "resource.h"

namespace {

using CDescZvr3PerspectiveCamMod = PluginObjectClassDesc<Zvr3PerspectiveCamMod>;
// The class descriptor that creates, resets and auto-builds parameter blocks for this modifier.
CDescZvr3PerspectiveCamMod camModDesc({.isPublic = true, .superClass = OSM_CLASS_ID,
                                       .id = PERSPECTIVE_CAM_CLASS_ID, .name = IDS_CLASS_PERSPECTIVE_CAM,
                                       .internalName = _T("Zevrin3_PerspectiveCameraModifier")});

// Each numeric and boolean parameter can be animated and returns to its default on reset.
constexpr int kAnimReset = P_ANIMATABLE | P_RESET_DEFAULT;

ParamBlockDesc2 camModBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kPcLensDistortion, _T("lensDistortion"), TYPE_FLOAT, kAnimReset, IDS_PCAM_LENS_DISTORTION)
            .Default(0.0f).Range(-100.0f, 100.0f).Ui(UI_SPINNER, {1074, 1075}, EDIT_FLOAT, 0.1f),
        ParamDef(kPcFalloff, _T("falloff"), TYPE_FLOAT, kAnimReset, IDS_PCAM_FALLOFF)
            .Default(0.0f).Range(0.0f, 100.0f).Ui(UI_SPINNER, {1072, 1073}, EDIT_FLOAT, 0.1f),
        ParamDef(kPcRecalcNormal, _T("recalcNormal"), TYPE_BOOL, kAnimReset, IDS_PCAM_RECALC_NORMAL)
            .Default(0).Ui(UI_CHECKBOX, {1103}),
        ParamDef(kPcOffsetH, _T("offsetH"), TYPE_WORLD, kAnimReset, IDS_PCAM_OFFSET_H)
            .Default(0.0f).Range(-1000000.0f, 1000000.0f).Ui(UI_SPINNER, {1118, 1082}, EDIT_UNIVERSE, 1.0f),
        ParamDef(kPcOffsetV, _T("offsetV"), TYPE_WORLD, kAnimReset, IDS_PCAM_OFFSET_V)
            .Default(0.0f).Range(-1000000.0f, 1000000.0f).Ui(UI_SPINNER, {1119, 1084}, EDIT_UNIVERSE, 1.0f),
        ParamDef(kPcIdString, _T("idString"), TYPE_STRING, P_NO_SCRIPT, IDS_CLASS_PERSPECTIVE_CAM)
            .Default(_T("")),
    });

ParamBlockDesc2& CamModBlockWithRollout() {
  // The rollout is attached only once, on the first call, and the same descriptor comes back on
  // every later call.
  static ParamBlockDesc2& block = camModBlock.Rollout(146, IDS_PCAM_ROLLOUT);
  return block;
}

PluginClassRegistrar registrar({13, &camModDesc, {&CamModBlockWithRollout()}, {}, 13});

// Resource strings may be missing; in that case the result is an empty string, not a null pointer.
MSTR StringOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? MSTR(s) : MSTR();
}

}  // namespace

ClassDesc2* GetPerspectiveCamModDesc() { return &camModDesc; }

CamModEditState& GetCamModEditState() {
  static CamModEditState state;
  return state;
}

// ---------------------------------------------------------------------------------------
// notifications

// Copies made inside a clone or merge bracket keep their identifier, so that the object
// modifiers copied with them find them again when the bracket closes.
class CamModNotifications {
 public:
  // A static instance is built when the module loads. Merges and clones both set keepIdString on
  // entry and clear it on exit.
  CamModNotifications() {
    RegisterNotification(KeepOn, nullptr, NOTIFY_PRE_NODES_MERGED);
    RegisterNotification(KeepOff, nullptr, NOTIFY_POST_NODES_MERGED);
    RegisterNotification(KeepOn, nullptr, NOTIFY_PRE_NODES_CLONED);
    RegisterNotification(KeepOff, nullptr, NOTIFY_POST_NODES_CLONED);
  }
  ~CamModNotifications() {
    UnRegisterNotification(KeepOn, nullptr);
    UnRegisterNotification(KeepOff, nullptr);
  }
  static void KeepOn(void*, NotifyInfo*) { GetCamModEditState().keepIdString = true; }
  static void KeepOff(void*, NotifyInfo*) { GetCamModEditState().keepIdString = false; }

  // Registered per modifier with the modifier as param. Only the removal of this modifier, not of
  // another one, unbinds the object modifiers tied to that camera node.
  static void OnPreModifierDeleted(void* param, NotifyInfo* info) {
    auto* self = static_cast<Zvr3PerspectiveCamMod*>(param);
    auto* mi = info ? static_cast<NotifyModifierInfo*>(info->callParam) : nullptr;
    if (self && mi && mi->mod == self) self->UnbindObjMods(mi->node);
  }
  static void OnPreNodeDeleted(void* param, NotifyInfo* info) {
    auto* self = static_cast<Zvr3PerspectiveCamMod*>(param);
    auto* node = info ? static_cast<INode*>(info->callParam) : nullptr;
    // Acts only when the deleted node carries this modifier, so deleting an unrelated node leaves
    // the bindings alone.
    if (self && node && GetCOREInterface7()->FindModifier(node, self)) self->UnbindObjMods(node);
  }
};
namespace {
CamModNotifications camModNotifications;
}

// Gives a loaded modifier an identifier when its file had none.
class Zvr3PerspectiveCamModResetPostLoad2 : public PostLoadCallback {
 public:
  // Holds a weak self-reference, so a modifier deleted before post-load runs is skipped instead of
  // dereferenced.
  explicit Zvr3PerspectiveCamModResetPostLoad2(Zvr3PerspectiveCamMod* mod) : mod_(mod->WeakSelf()) {}
  void proc(ILoad*) override {
    if (auto* mod = static_cast<Zvr3PerspectiveCamMod*>(*mod_)) {
      IParamBlock2* b = mod->GetParamBlock(0);
      const TCHAR* id = b ? b->GetStr(kPcIdString, 0) : nullptr;
      // A null or empty identifier gets a new one; an identifier that was saved is kept as it is.
      if (!id || !*id) mod->GenerateIdString();
    }
    // The callback is one-shot and owns itself.
    delete this;
  }
  int Priority() override { return 5; }

 private:
  std::shared_ptr<ReferenceMaker*> mod_;
};

// ---------------------------------------------------------------------------------------
// construction

Zvr3PerspectiveCamMod::Zvr3PerspectiveCamMod() {
  // The block must exist before GenerateIdString, which returns early without it.
  // ResetSwitchPoints also needs it for the descriptor reset.
  camModDesc.MakeAutoParamBlocks(this);
  ResetSwitchPoints();
  GenerateIdString();
  RegisterNotification(CamModNotifications::OnPreModifierDeleted, this, NOTIFY_PRE_MODIFIER_DELETED);
  RegisterNotification(CamModNotifications::OnPreNodeDeleted, this, NOTIFY_PRE_NODE_DELETED);
}

Zvr3PerspectiveCamMod::~Zvr3PerspectiveCamMod() {
  UnRegisterNotification(CamModNotifications::OnPreModifierDeleted, this, NOTIFY_PRE_MODIFIER_DELETED);
  UnRegisterNotification(CamModNotifications::OnPreNodeDeleted, this, NOTIFY_PRE_NODE_DELETED);
  // The switch point rollout is owned by this modifier. SetCurrentSWPoint hands its address to
  // ShowRollout.
  delete swRollout_;
}

void Zvr3PerspectiveCamMod::GetClassName(MSTR& s) { s = StringOrEmpty(IDS_CLASS_PERSPECTIVE_CAM); }

const TCHAR* Zvr3PerspectiveCamMod::GetObjectName() {
  static MSTR name;
  // Cached in a static, so the pointer returned stays valid after the call.
  if (name.empty()) name = StringOrEmpty(IDS_CLASS_PERSPECTIVE_CAM);
  return name.c_str();
}

MSTR Zvr3PerspectiveCamMod::SubAnimName(int i) {
  if (i == 0) {
    if (!block_ || !block_->GetDesc() || block_->GetDesc()->Rollouts().empty()) return MSTR();
    return StringOrEmpty(block_->GetDesc()->Rollouts()[0].titleStringId);
  }
  // Sub-anims 1..count are the switch points, named POINT1, POINT2 and so on, in list order.
  if (i >= 1 && i <= GetSWPointCount()) {
    TCHAR name[128];
    FormatString128(name, _T("POINT%d"), i);
    return name;
  }
  return MSTR();
}

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3PerspectiveCamMod::GetReference(int i) {
  if (i == 0) return block_;
  // Reference 0 is the block; reference i (i >= 1) is switch point i-1.
  return GetSWPoint(i - 1);
}

void Zvr3PerspectiveCamMod::SetReference(int i, RefTargetHandle target) {
  if (i == 0) {
    block_ = dynamic_cast<IParamBlock2*>(target);
  } else if (i >= 1 && i <= GetSWPointCount()) {
    points_[i - 1] = dynamic_cast<Zvr3PerspectiveSWPoint*>(target);
    // Lets an open rollout rebuild its list each time a slot changes, including during load and
    // undo.
    RefreshSwitchPointList();
  }
}

void Zvr3PerspectiveCamMod::RefreshSwitchPointList() {
  CamModEditState& es = GetCamModEditState();
  if (es.ip && es.fillSwitchPointList) es.fillSwitchPointList(this);
}

RefResult Zvr3PerspectiveCamMod::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                                  RefMessage message, bool) {
  // Only value changes invalidate the parameter cache; other messages pass through.
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  cacheValid_.SetEmpty();
  if (block_ && target == block_) {
    const ParamID id = block_->LastNotifyParamID();
    CamModEditState& es = GetCamModEditState();
    // The falloff spinner's enable state depends on the start offsets.
    if ((id == kPcOffsetH || id == kPcOffsetV) && es.ip && es.updateControls)
      es.updateControls(this, GetCOREInterface()->GetTime());
  }
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3PerspectiveCamMod::Clone(RemapDir& remap) {
  auto* copy = new Zvr3PerspectiveCamMod();
  {
    // The reference rebuild on the copy must not enter undo. The copy's constructor made one
    // default switch point, which is released first.
    HoldSuspend suspend;
    copy->ReplaceReference(0, remap.CloneRef(block_));
    for (int i = copy->GetSWPointCount() - 1; i >= 0; --i) copy->ReplaceReference(1 + i, nullptr);
    // Resized to this modifier's count, so that ReplaceReference(1 + i) has a slot for every
    // point.
    copy->points_.assign(points_.size(), nullptr);
    // Each switch point is copied on its own, never shared through the remap.
    for (int i = 0; i < GetSWPointCount(); ++i)
      if (points_[i]) copy->ReplaceReference(1 + i, points_[i]->Clone(remap));
  }
  BaseClone(this, copy, remap);
  // The cloned block carries this modifier's identifier.
  if (!GetCamModEditState().keepIdString) copy->GenerateIdString();
  // The copy always starts with its first switch point current.
  copy->current_ = 0;
  return copy;
}

IOResult Zvr3PerspectiveCamMod::Save(ISave* isave) {
  // The switch point count goes in its own chunk, ahead of the base modifier data.
  isave->BeginChunk(kPcCountChunk);
  isave->WriteValue(int32_t(points_.size()));
  isave->EndChunk();
  isave->BeginChunk(kPcBaseChunk);
  const IOResult r = Modifier::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Zvr3PerspectiveCamMod::Load(ILoad* iload) {
  IOResult result = IO_OK;
  // Chunks are read in any order; unknown chunk ids are closed and skipped.
  while (iload->OpenChunk() == IO_OK) {
    const unsigned short id = iload->CurChunkID();
    if (id == kPcCountChunk) {
      int32_t n = 0;
      // A negative or absurd count fails the load instead of sizing the list.
      if (iload->ReadValue(n) != IO_OK || n < 0 || n > kMaxSwitchPoints) {
        iload->CloseChunk();
        return IO_ERROR;
      }
      HoldSuspend suspend;
      // Existing switch points are released before the list is resized to the saved count, without
      // recording undo, and selection returns to the first point.
      for (int i = GetSWPointCount() - 1; i >= 0; --i) ReplaceReference(1 + i, nullptr);
      points_.assign(size_t(n), nullptr);
      current_ = 0;
    } else if (id == kPcBaseChunk) {
      result = Modifier::Load(iload);
      if (result != IO_OK) {
        iload->CloseChunk();
        return result;
      }
    }
    iload->CloseChunk();
  }
  // Registered even when the file had no count chunk, so every loaded modifier ends up with an
  // identifier.
  iload->RegisterPostLoadCallback(new Zvr3PerspectiveCamModResetPostLoad2(this));
  return IO_OK;
}

// ---------------------------------------------------------------------------------------
// identifier and cache

void Zvr3PerspectiveCamMod::GenerateIdString() {
  // Without a block there is nowhere to store the identifier, so none is made.
  if (!block_) return;
  TCHAR text[128];
  const unsigned random = unsigned(std::rand() & 0x7FFF);
  // Two eight-digit hex fields: a 15-bit random value and the tick count. The tick count changes
  // between calls, so identifiers made at different moments differ.
  FormatString128(text, _T("%08x%08x"), random, unsigned(GetTickCount()));
  // Writing the identifier is never recorded for undo.
  HoldSuspend suspend;
  block_->SetValue(kPcIdString, 0, text);
}

const TCHAR* Zvr3PerspectiveCamMod::GetIdString() { return block_ ? block_->GetStr(kPcIdString, 0) : nullptr; }

void Zvr3PerspectiveCamMod::EvaluateParameters(TimeValue t, Interval& valid) {
  // Reevaluates only when the time falls outside the cached interval. Every GetValue narrows
  // cacheValid_ to the span over which its value holds.
  if (!cacheValid_.InInterval(t) && block_) {
    cacheValid_ = FOREVER;
    float lens = 0, falloff = 0, offH = 0, offV = 0;
    int recalc = 0;
    block_->GetValue(kPcLensDistortion, t, lens, cacheValid_);
    block_->GetValue(kPcFalloff, t, falloff, cacheValid_);
    block_->GetValue(kPcRecalcNormal, t, recalc, cacheValid_);
    block_->GetValue(kPcOffsetH, t, offH, cacheValid_);
    block_->GetValue(kPcOffsetV, t, offV, cacheValid_);
    // The spinners are percentages; for example, lens 50 becomes 0.5 and falloff 12.5 becomes
    // 0.125.
    lens_ = lens * 0.01f;
    falloff_ = falloff * 0.01f;
    recalcNormal_ = recalc;
    // The offsets are stored negated, so an offset of 10 units becomes a start offset of -10.
    startOffset_[0] = -offH;
    startOffset_[1] = -offV;
    // values_ tracks points_ one to one; an empty slot keeps a default entry and is not evaluated.
    values_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i)
      if (points_[i]) points_[i]->Evaluate(t, cacheValid_, values_[i]);
  }
  // The caller's interval is narrowed even when the cache was already valid.
  valid &= cacheValid_;
}

Interval Zvr3PerspectiveCamMod::LocalValidity(TimeValue t) {
  Interval v = FOREVER;
  PB2Value ignore;
  auto narrow = [&](IParamBlock2* b) {
    if (!b) return;
    // Each parameter is read only for its validity. This covers every parameter, including ones
    // that EvaluateParameters never reads.
    for (int i = 0; i < b->NumParams(); ++i) b->GetValue(b->IndexToID(i), t, ignore, v);
  };
  narrow(block_);
  for (Zvr3PerspectiveSWPoint* p : points_)
    if (p) narrow(p->GetBlock());
  return v;
}

void Zvr3PerspectiveCamMod::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
  Interval forever = FOREVER;
  EvaluateParameters(t, forever);
  // The object itself is deformed elsewhere; here only the display channel's validity is tied to
  // the cached parameters.
  if (os && os->obj) os->obj->UpdateValidity(OBJ_CHAN_DISPLAY, cacheValid_);
}

void Zvr3PerspectiveCamMod::BuildMapping(TimeValue t, INode* cameraNode, PerspectiveMapping& mapping) {
  // Build receives a copy, so values_ stays as evaluated for the next call.
  std::vector<SWPointEntry> copy = values_;
  mapping.Build(t, copy, cameraNode, falloff_, startOffset_);
}

// ---------------------------------------------------------------------------------------
// switch-point list

void Zvr3PerspectiveCamMod::SetCurrentSWPoint(int index) {
  const int n = GetSWPointCount();
  // Clamped into 0..count-1; for example, index 7 with three points selects 2.
  if (index < 0) index = 0;
  if (index >= n) index = n - 1;
  current_ = index;
  CamModEditState& es = GetCamModEditState();
  // The rollout and the display message are needed only while the modifier is being edited.
  if (!es.ip) return;
  if (Zvr3PerspectiveSWPoint* p = GetSWPoint(index)) p->ShowRollout(&swRollout_);
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_ON);
}

void Zvr3PerspectiveCamMod::SetSWPoints(const std::vector<Zvr3PerspectiveSWPoint*>& list, int index) {
  const std::vector<Zvr3PerspectiveSWPoint*> copy = list;
  auto* record = new SWPointRestore();
  // Nothing is recorded while the undo system is itself restoring or redoing.
  const bool hold = theHold.Holding() && !theHold.RestoreOrRedoing();
  record->Fill(hold, this, copy, index);
  // The record is applied at once. It goes on the undo stack only when holding, and is deleted
  // otherwise.
  record->Redo();
  if (hold)
    theHold.Put(record);
  else
    delete record;
}

void Zvr3PerspectiveCamMod::ResetSwitchPoints() {
  cacheValid_.SetEmpty();
  HoldSuspend suspend;
  // Parameters go back to their defaults and the list shrinks to one fresh switch point named 1.
  // None of this is recorded.
  camModDesc.Reset(this);
  for (int i = GetSWPointCount() - 1; i >= 0; --i) ReplaceReference(1 + i, nullptr);
  points_.assign(1, nullptr);
  auto* p = new Zvr3PerspectiveSWPoint();
  ReplaceReference(1, p);
  p->SetDefaultName(1);
  current_ = 0;
}

void SWPointRestore::Fill(bool hold, Zvr3PerspectiveCamMod* mod, const std::vector<Zvr3PerspectiveSWPoint*>& list,
                          int index) {
  HoldSuspend suspend;
  mod_ = mod;
  // The modifier is kept alive by the record only when the record goes on the undo stack.
  if (hold) modHolder_.SetRef(mod);
  newList_.SetRefs(std::vector<ReferenceTarget*>(list.begin(), list.end()));
  const int size = int(list.size());
  // The index is clamped to the new list; for example, size 3 with index 5 gives 2, and index -4
  // gives 0.
  newIndex_ = index <= 0 ? 0 : index >= size - 1 ? size - 1 : index;
  // The current list and selection are captured so the record can swap back on undo.
  oldList_.SetRefs(std::vector<ReferenceTarget*>(mod->points_.begin(), mod->points_.end()));
  oldIndex_ = mod->current_;
}

void SWPointRestore::Apply(ReferenceHolder& holder, int index) {
  Zvr3PerspectiveCamMod* m = mod_;
  if (!m) return;
  HoldSuspend suspend;
  macroRecorder->Disable();
  // The list comes back from the holder's references, so the record owns what it restores.
  std::vector<Zvr3PerspectiveSWPoint*> list(size_t(holder.NumRefs()), nullptr);
  for (int i = 0; i < holder.NumRefs(); ++i)
    list[i] = dynamic_cast<Zvr3PerspectiveSWPoint*>(holder.GetReference(i));
  auto present = [&](Zvr3PerspectiveSWPoint* p) {
    return p && std::find(m->points_.begin(), m->points_.end(), p) != m->points_.end();
  };
  std::vector<char> staying(list.size(), 0);
  // Must be computed before points_ is changed: it tells which points this modifier already
  // references.
  for (size_t k = 0; k < list.size(); ++k) staying[k] = present(list[k]);
  // Switch points that stay keep the reference this modifier already holds: their slots
  // are emptied without releasing it, and they are written back into their new slots.
  for (int j = 0; j < int(m->points_.size()); ++j) {
    Zvr3PerspectiveSWPoint* p = m->points_[j];
    if (!p) continue;
    if (std::find(list.begin(), list.end(), p) != list.end())
      m->points_[j] = nullptr;
    else
      m->ReplaceReference(1 + j, nullptr);
  }
  // From here every slot is empty, and kept points are restored by direct assignment.
  m->points_.assign(list.size(), nullptr);
  for (size_t k = 0; k < list.size(); ++k)
    if (staying[k]) m->points_[k] = list[k];
  for (size_t k = 0; k < list.size(); ++k)
    if (!staying[k] && list[k]) m->ReplaceReference(1 + int(k), list[k]);
  m->SetCurrentSWPoint(index);
  m->RefreshSwitchPointList();
  // The sub-anim layout changed, and each point signals a change so that dependents reevaluate.
  m->NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  for (Zvr3PerspectiveSWPoint* p : m->points_)
    if (p) p->NotifyDependents(FOREVER, PART_ALL_CHANNELS, REFMSG_CHANGE);
  macroRecorder->Enable();
}

// ---------------------------------------------------------------------------------------
// bound object modifiers

namespace {

void CollectCarriers(INode* n, Modifier* mod, std::vector<INode*>& out) {
  if (!n) return;
  // Walks the whole node tree depth-first and collects every node whose modifier stack holds mod.
  if (GetCOREInterface7()->FindModifier(n, mod)) out.push_back(n);
  for (int i = 0; i < n->NumberOfChildren(); ++i) CollectCarriers(n->GetChildNode(i), mod, out);
}

}  // namespace

INode* Zvr3PerspectiveCamMod::GetSingleModifiedNode() {
  CamModEditState& es = GetCamModEditState();
  // Answers only while the modifier is open for editing, and only when exactly one node carries
  // it; an instanced modifier gives null.
  if (!es.ip || !TestAFlag(A_MOD_BEING_EDITED)) return nullptr;
  std::vector<INode*> nodes;
  CollectCarriers(GetCOREInterface()->GetRootNode(), this, nodes);
  return nodes.size() == 1 ? nodes[0] : nullptr;
}

void Zvr3PerspectiveCamMod::CollectBoundObjMods(std::vector<Modifier*>& out, INode* cameraNode) {
  out.clear();
  // Every dependent is visited, because the callback always returns true. A null cameraNode
  // accepts bound object modifiers of any camera.
  EnumDependents([&](ReferenceMaker* dep) {
    if (!IsInstanceOf(dep, WSM_CLASS_ID, PERSPECTIVE_OBJ_CLASS_ID)) return true;
    auto* om = dynamic_cast<Zvr3PerspectiveObjMod*>(dep);
    // An object modifier counts as bound when its reference 1 is this modifier.
    if (!om || om->GetReference(1) != this) return true;
    if (cameraNode && om->GetCameraNode() != cameraNode) return true;
    out.push_back(om);
    return true;
  });
}

void Zvr3PerspectiveCamMod::UnbindObjMods(INode* cameraNode) {
  std::vector<Modifier*> bound;
  CollectBoundObjMods(bound, cameraNode);
  Interface7* ip7 = GetCOREInterface7();
  for (Modifier* m : bound)
    if (INode* carrier = ip7->FindNodeFromModifier(m)) ip7->DeleteModifier(carrier, m);
}

// ---------------------------------------------------------------------------------------
// deformation

void Zvr3PerspectiveCamMod::EvaluateForObject(TimeValue t, ObjectState* os, INode* node, INode* cameraNode) {
  // Group heads, a missing camera node and an empty object state are left untouched.
  if (!node || node->IsGroupHead() || !cameraNode || !os || !os->obj) return;
  Interval forever = FOREVER;
  EvaluateParameters(t, forever);
  PerspectiveMapping mapping;
  BuildMapping(t, cameraNode, mapping);
  const bool disabled = TestAFlag(A_MOD_DISABLED);

  // Poly objects are deformed in place; any other object is first converted to a triangle mesh if
  // it can be.
  if (auto* poly = dynamic_cast<PolyObject*>(os->obj)) {
    // A disabled modifier deforms poly objects no more than triangle objects.
    if (!disabled) {
      MNMesh& mm = poly->GetMesh();
      if (recalcNormal_) {
        mm.ClearSpecifiedNormals();
      } else {
        // When normals are kept, they are specified and checked against the mesh. The parent is
        // set only for the check and cleared again.
        mm.SpecifyNormals();
        if (MNNormalSpec* s = mm.GetSpecifiedNormals()) {
          s->SetParent(&mm);
          s->CheckNormals();
          s->SetParent(nullptr);
        }
      }
      DeformMNMesh(mapping, mm, lens_);
      // The poly's cached render mesh is built from the old shape, so it is invalidated.
      poly->InvalidateRenderMesh();
    }
  } else if (os->obj->CanConvertToType(triObjectClassID)) {
    Object* converted = os->obj->ConvertToType(t, triObjectClassID);
    auto* tri = dynamic_cast<TriObject*>(converted);
    if (!tri) {
      // A conversion that is not a TriObject is discarded, unless it is the input object itself.
      if (converted && converted != os->obj) converted->DeleteThis();
      return;
    }
    Mesh& m = tri->GetMesh();
    auto* spec = static_cast<MeshNormalSpec*>(m.GetInterface(MESH_NORMAL_SPEC_INTERFACE));
    if (disabled) {
      // While disabled, a mesh keeps its shape, and normals that were already computed are only
      // marked as supported by the modifier.
      if (spec && spec->GetFlag(MESH_NORMAL_NORMALS_COMPUTED)) spec->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);
    } else {
      if (recalcNormal_) {
        // Recalculating drops every specified normal, so normals are computed again from the
        // deformed shape.
        if (spec) spec->ClearAndFree();
      } else if (spec) {
        spec->SetParent(&m);
        spec->CheckNormals();
        spec->SetParent(nullptr);
        spec->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);
      }
      DeformMesh(mapping, m, lens_);
    }
    // A new object from the conversion becomes the pipeline object and is unlocked so later
    // modifiers can change it.
    if (converted != os->obj) {
      os->obj = converted;
      converted->UnlockObj();
    }
  } else {
    return;
  }
  Interval valid = cacheValid_;
  // The geometry is valid only while both the cached parameters and the camera's transform are
  // valid.
  cameraNode->GetObjectTM(t, &valid);
  os->obj->UpdateValidity(OBJ_CHAN_GEOMETRY, valid);
}

// ---------------------------------------------------------------------------------------
// command panel

void Zvr3PerspectiveCamMod::BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) {
  CamModEditState& es = GetCamModEditState();
  // The rollout hooks reach the dialog procedure through this modifier, and they are called only
  // while ip is set.
  es.ip = ip;
  es.fillSwitchPointList = [](Zvr3PerspectiveCamMod* m) {
    if (Zvr3PerspectiveCamModDlgProc* d = GetCamModDlgProc(m)) d->FillSwitchPointList();
  };
  es.updateControls = [](Zvr3PerspectiveCamMod* m, TimeValue t) {
    if (Zvr3PerspectiveCamModDlgProc* d = GetCamModDlgProc(m)) d->UpdateControls(t);
  };
  es.fillObjectList = [](Zvr3PerspectiveCamMod* m) {
    if (Zvr3PerspectiveCamModDlgProc* d = GetCamModDlgProc(m)) d->FillObjectList();
  };
  // Set before the rollout opens, so its lists and enable states can find the camera node.
  SetAFlag(A_MOD_BEING_EDITED);
  BeginAutoEditParams(&camModDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, prev);
  if (IParamMap2* map = block_ ? block_->GetMap(0) : nullptr) {
    // An existing user procedure is pointed at this modifier; otherwise a new one is installed.
    if (auto* d = dynamic_cast<Zvr3PerspectiveCamModDlgProc*>(map->GetUserDlgProc()))
      d->SetThing(this);
    else
      map->SetUserDlgProc(new Zvr3PerspectiveCamModDlgProc(this));
  }
  // Reopens the rollout of the switch point that was current when editing last ended.
  SetCurrentSWPoint(current_);
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
}

void Zvr3PerspectiveCamMod::EndEditParams(Interface*, ULONG flags, Animatable* next) {
  CamModEditState& es = GetCamModEditState();
  // With no interface recorded, the pages are removed without the usual end-edit notifications.
  if (!es.ip) {
    RemoveCommandPanelPages();
    // Its page went with the others: the field must not keep the map.
    delete swRollout_;
    swRollout_ = nullptr;
    ClearAFlag(A_MOD_BEING_EDITED);
    return;
  }
  // The switch point map is destroyed before the auto rollout closes, and the holder is deleted so
  // no stale map stays behind.
  if (swRollout_ && swRollout_->map) DestroyCPParamMap2(swRollout_->map);
  delete swRollout_;
  swRollout_ = nullptr;
  EndAutoEditParams(&camModDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, next);
  es.ip = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_END_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_OFF);
}

// ---------------------------------------------------------------------------------------
// viewports

void KeyCorners(Point3 corners[4], const PerspectiveKey& key) {
  // The image aspect is kept away from zero so that the height stays finite.
  const float a = std::max(GetCOREInterface7()->GetRendImageAspect(), 1e-6f);
  // The rectangle has half-width S and half-height S divided by the aspect. For example, with S 3
  // and aspect 1.5 the half-height is 2.
  const float w = key.S, h = key.S / a;
  const float c = std::cos(key.T), s = std::sin(key.T);
  const float px[4] = {-w, w, w, -w}, py[4] = {-h, -h, h, h};
  for (int i = 0; i < 4; ++i)
    corners[i] = Point3(px[i] * c - py[i] * s - key.X, px[i] * s + py[i] * c - key.Y, -key.D);
}

bool Zvr3PerspectiveCamMod::DrawRanges(TimeValue t, INode* node, GraphicsWindow* gw, Box3* box) {
  if (!node) return false;
  Object* obj = node->EvalWorldState(t).obj;
  // Drawn and measured only for a selected camera node.
  if (!obj || obj->SuperClassID() != CAMERA_CLASS_ID || !GetCOREInterface7()->IsNodeSelected(node))
    return false;
  Interval forever = FOREVER;
  EvaluateParameters(t, forever);
  PerspectiveMapping mapping;
  BuildMapping(t, node, mapping);
  const Matrix3 tm = node->GetObjectTM(t);
  const int m = mapping.NumKeys(), n = GetSWPointCount();
  if (box) {
    Point3 c[4];
    // The box takes every corner at 101 steps of every key's interpolation, so it covers the whole
    // swept range.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j <= 100; ++j) {
        KeyCorners(c, mapping.Interpolate(i, float(j) * 0.01f));
        for (const Point3& p : c) *box += tm.PointTransform(p);
      }
  }
  if (!gw) return true;
  const DWORD limits = gw->getRndLimits();
  // The z-buffer is turned off so the ranges show through geometry. The limits are put back at the
  // end.
  gw->setRndLimits(limits & ~GW_Z_BUFFER);
  gw->setTransform(tm);
  std::vector<Point3> samples, kept;
  samples.reserve(101);
  kept.reserve(101);
  for (int i = 0; i < m; ++i) {
    // The current switch point and the others take different UI colours. Keys past the switch
    // point count take a blend of two colours and get no outline rectangle.
    if (i < n)
      gw->setColor(GetUIColor(i == current_ ? 90 : 0));
    else
      gw->setColor((GetUIColor(41) + GetUIColor(0)) * 0.5f);
    Point3 c[4];
    if (i < n) {
      // The outline is the rectangle at the end of the key's interpolation.
      KeyCorners(c, mapping.Interpolate(i, 1.0f));
      gw->polyline(4, c, true);
    }
    for (int corner = 0; corner < 4; ++corner) {
      samples.clear();
      for (int j = 0; j <= 100; ++j) {
        KeyCorners(c, mapping.Interpolate(i, float(j) * 0.01f));
        samples.push_back(c[corner]);
      }
      // Samples on a straight run add nothing to the line.
      kept.clear();
      kept.push_back(samples[0]);
      for (int j = 1; j < 100; ++j) {
        const Point3 a = samples[j] - kept.back(), b = samples[j + 1] - samples[j];
        // A sample is skipped while the turn from the previous kept point stays under about 2.6
        // degrees; the cosine of that angle is 0.999.
        if (DotProd(a, b) >= 0.999f * a.Length() * b.Length()) continue;
        kept.push_back(samples[j]);
      }
      kept.push_back(samples[100]);
      if (kept.size() < 2) continue;
      // Drawn in polylines of at most 32 points that share their end points. For example, 70 kept
      // points give runs 0-31, 31-62 and 62-69.
      for (size_t start = 0; start + 1 < kept.size();) {
        const size_t end = std::min(start + 31, kept.size() - 1);
        gw->polyline(int(end - start + 1), kept.data() + start, false);
        start = end;
      }
    }
  }
  gw->setRndLimits(limits);
  return true;
}

int Zvr3PerspectiveCamMod::Display(TimeValue t, INode* node, ViewExp* vpt, int, ModContext*) {
  // Draw only; the return value of DrawRanges is ignored and Display always returns 0.
  if (vpt) DrawRanges(t, node, vpt->getGW(), nullptr);
  return 0;
}

void Zvr3PerspectiveCamMod::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box, ModContext*) {
  DrawRanges(t, node, nullptr, &box);
}

// ---------------------------------------------------------------------------------------
// object lists

const TCHAR* Zvr3PerspectiveCamMod::ObjectListName(int i) {
  // List 0 holds the switch points and list 1 the bound objects; any other index has no name.
  return i == 0 ? _T("switchPoints") : i == 1 ? _T("objects") : nullptr;
}

void Zvr3PerspectiveCamMod::SettingDoubts(std::vector<MSTR>& doubts) {
  std::vector<ModContext*> contexts;
  std::vector<INode*> nodes;
  GetCOREInterface7()->GetModContexts(this, contexts, nodes);
  for (INode* node : nodes) {
    // The mapping is built from the carrying node's camera; any other node gives none.
    Object* obj = node->EvalWorldState(0).obj;
    if (obj && obj->SuperClassID() == CAMERA_CLASS_ID) continue;
    doubts.push_back(MSTR(_T("the camera modifier is on \"")) + node->GetName() +
                     _T("\", which is no camera, so it deforms nothing (the objects bound to it keep their ") +
                     _T("shape): put it in a camera's modifiers"));
  }
}

SClass_ID Zvr3PerspectiveCamMod::ObjectListTakes(int i) {
  // Switch points are taken as plain reference targets and bound objects as nodes; other indexes
  // take nothing.
  return i == 0 ? REF_TARGET_CLASS_ID : i == 1 ? BASENODE_CLASS_ID : 0;
}

bool Zvr3PerspectiveCamMod::SetObjectList(int i, const std::vector<ReferenceTarget*>& items, MSTR& reason) {
  if (i == 0) {
    std::vector<Zvr3PerspectiveSWPoint*> list;
    // Every item is checked before the list is replaced, so a rejected item leaves the current
    // list as it was.
    for (ReferenceTarget* t : items) {
      auto* p = IsInstanceOf(t, REF_TARGET_CLASS_ID, SWPOINT_CLASS_ID) ? dynamic_cast<Zvr3PerspectiveSWPoint*>(t) : nullptr;
      if (!p) {
        reason = _T("the list takes switch points only");
        return false;
      }
      list.push_back(p);
    }
    if (list.empty()) {
      reason = _T("a camera modifier keeps at least one switch point");
      return false;
    }
    // A switch point whose range node depends on this modifier would close a reference loop.
    for (size_t k = 0; k < list.size(); ++k)
      if (std::find(points_.begin(), points_.end(), list[k]) == points_.end() && WouldLoop(list[k])) {
        TCHAR text[128];
        _sntprintf(text, 127, _T("item %d: its range object depends on this modifier (a reference loop)"),
                   int(k));
        text[127] = 0;
        reason = text;
        return false;
      }
    // Goes through the undoable restore record, and the first switch point becomes current.
    SetSWPoints(list, 0);
    return true;
  }
  if (i == 1) {
    // Objects are bound to the camera node that carries this modifier; without one there is
    // nothing to bind to.
    INode* cameraNode = GetCOREInterface7()->FindNodeFromModifier(this);
    if (!cameraNode) {
      reason = _T("the modifier is on no camera node");
      return false;
    }
    std::vector<INode*> nodes;
    for (ReferenceTarget* t : items) {
      auto* n = dynamic_cast<INode*>(t);
      if (!n) {
        reason = _T("the list takes nodes only");
        return false;
      }
      // A node the modifier depends on (a switch point's range node) cannot depend on it.
      if (n->WouldLoop(this)) {
        reason = MSTR(_T("a switch point of this modifier measures its range from ")) + n->GetName() +
                 _T(": binding it would make a reference loop");
        return false;
      }
      nodes.push_back(n);
    }
    // Binding only adds object modifiers. Nodes left out of the list keep any binding they already
    // have.
    BindObjects(nodes, cameraNode);
    return true;
  }
  reason = _T("no such list");
  return false;
}

int Zvr3PerspectiveCamMod::BindObjects(const std::vector<INode*>& nodes, INode* cameraNode) {
  Interface7* ip7 = GetCOREInterface7();
  int added = 0;
  for (INode* node : nodes) {
    // Null entries and the camera node itself are skipped.
    if (!node || node == cameraNode) continue;
    bool bound = false;
    if (DerivedObject* d = ip7->GetDerivedObject(node))
      for (int k = 0; k < d->NumModifiers() && !bound; ++k) {
        auto* om = dynamic_cast<Zvr3PerspectiveObjMod*>(d->GetModifier(k));
        // A node already carrying an object modifier bound to this modifier and camera gets no
        // second one.
        bound = om && om->GetCamMod() == this && om->GetCameraNode() == cameraNode;
      }
    if (bound) continue;
    auto* om = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
    om->BindCameraModifier(this, cameraNode);
    // A modifier that cannot be added is deleted, so only added ones are counted.
    if (ip7->AddModifier(node, om))
      ++added;
    else
      om->DeleteThis();
  }
  return added;
}
