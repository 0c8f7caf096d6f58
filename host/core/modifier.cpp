#include "modifier.h"

#include "hold.h"
#include "isave.h"
#include "notify.h"
#include "refkeeper.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------
// local data and contexts

LocalModData::~LocalModData() = default;

ModContext::ModContext(const ModContext& o) : localData(o.localData ? o.localData->Clone() : nullptr) {}

ModContext::~ModContext() { delete localData; }

// ---------------------------------------------------------------------------------------
// modifier

void Modifier::DisableMod() {
  SetAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Modifier::EnableMod() {
  ClearAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

namespace {
enum : unsigned short { kModFlagsChunk = 0x0600 };
constexpr DWORD kSavedModFlags = A_MOD_DISABLED;
}  // namespace

IOResult Modifier::Save(ISave* isave) {
  isave->BeginChunk(kModFlagsChunk);
  const DWORD flags = aflags_ & kSavedModFlags;
  const IOResult r = isave->WriteValue(flags);
  isave->EndChunk();
  return r;
}

IOResult Modifier::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    if (id != kModFlagsChunk) return IO_OK;
    DWORD flags = 0;
    const IOResult r = iload->ReadValue(flags);
    if (r == IO_OK) aflags_ = (aflags_ & ~kSavedModFlags) | (flags & kSavedModFlags);
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// derived object

DerivedObject::DerivedObject(Object* base) {
  if (base) {
    HoldSuspend suspend;
    ReplaceReference(0, base);
  }
}

DerivedObject::~DerivedObject() {
  InvalidateCache();
  for (ModContext* mc : contexts_) delete mc;
}

Modifier* DerivedObject::GetModifier(int i) const {
  return i >= 0 && i < NumModifiers() ? mods_[i] : nullptr;
}

ModContext* DerivedObject::GetModContext(int i) const {
  return i >= 0 && i < NumModifiers() ? contexts_[i] : nullptr;
}

// Undo record of a modifier entering or leaving a stack. While the modifier is out of the
// stack the record keeps it alive and owns its context (with the local data in it).
class ModStackRestore : public RestoreObj {
 public:
  ModStackRestore(DerivedObject* stack, Modifier* mod, int index, bool added)
      : keeper_(1), stack_(stack->WeakSelf()), index_(index), added_(added) {
    HoldSuspend suspend;
    keeper_.Keep(0, mod);
  }
  ~ModStackRestore() override { delete context_; }
  // The deleting side hands over the context it took out of the stack.
  void TakeContext(ModContext* mc) { context_ = mc; }
  void Restore(int) override { Apply(!added_); }
  void Redo() override { Apply(added_); }
  MSTR Description() override { return _T("modifier stack"); }

 private:
  void Apply(bool inStack) {
    auto* d = static_cast<DerivedObject*>(*stack_);
    auto* mod = static_cast<Modifier*>(keeper_.Get(0));
    if (!d || !mod) return;
    const int at = d->FindModifier(mod);
    if (inStack == (at >= 0)) return;  // something else put it there or took it off
    if (inStack) {
      d->Insert(mod, context_, std::min(index_, d->NumModifiers()));
      context_ = nullptr;
    } else {
      delete context_;
      context_ = d->TakeOut(at);
    }
  }

  RefKeeper keeper_;
  std::shared_ptr<ReferenceMaker*> stack_;
  int index_;
  bool added_;
  ModContext* context_ = nullptr;
};

void DerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
  if (!mod) {
    delete mc;
    return;
  }
  before = std::clamp(before, 0, NumModifiers());
  if (Insert(mod, mc ? mc : new ModContext(), before) && theHold.Holding())
    theHold.Put(new ModStackRestore(this, mod, before, true));
}

void DerivedObject::DeleteModifier(int i) {
  if (i < 0 || i >= NumModifiers()) return;
  if (theHold.Holding()) {
    // The record keeps the modifier before the stack lets go of it.
    auto* record = new ModStackRestore(this, mods_[i], i, false);
    theHold.Put(record);
    record->TakeContext(TakeOut(i));
    return;
  }
  delete TakeOut(i);
}

bool DerivedObject::Insert(Modifier* mod, ModContext* mc, int before) {
  mods_.insert(mods_.begin() + before, nullptr);
  contexts_.insert(contexts_.begin() + before, mc ? mc : new ModContext());
  RefResult taken;
  {
    HoldSuspend suspend;  // the stack's own record stands for the reference
    taken = ReplaceReference(1 + before, mod);
  }
  if (taken != REF_SUCCEED) {
    // Refused (the modifier depends on this object: a loop): the stack stays as it was.
    mods_.erase(mods_.begin() + before);
    delete contexts_[before];
    contexts_.erase(contexts_.begin() + before);
    return false;
  }
  StackChanged();
  return true;
}

ModContext* DerivedObject::TakeOut(int i) {
  {
    HoldSuspend suspend;
    ReplaceReference(1 + i, nullptr);
  }
  mods_.erase(mods_.begin() + i);
  ModContext* mc = contexts_[i];
  contexts_.erase(contexts_.begin() + i);
  StackChanged();
  return mc;
}

void DerivedObject::StackChanged() {
  InvalidateCache();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int DerivedObject::FindModifier(Modifier* mod) const {
  if (!mod) return -1;
  auto it = std::find(mods_.begin(), mods_.end(), mod);
  return it == mods_.end() ? -1 : int(it - mods_.begin());
}

void DerivedObject::InvalidateCache() {
  if (cache_ && cache_ != base_) delete cache_;
  cache_ = nullptr;
  cacheValid_.SetEmpty();
  cacheNode_ = nullptr;
}

namespace {

// Runs one modifier on the state; the object it replaces is deleted unless it is the
// evaluation's base object.
void RunModifier(Modifier* mod, ModContext* mc, TimeValue t, ObjectState& os, INode* node,
                 Object* base) {
  const Class_ID in = mod->InputType();
  if (in != defObjectClassID && in != mapObjectClassID && !os.obj->CanConvertToType(in)) return;
  Object* before = os.obj;
  mod->ModifyObject(t, *mc, &os, node);
  if (!os.obj) os.obj = before;
  if (os.obj != before && before != base) delete before;
  const Interval local = mod->LocalValidity(t);
  const ChannelMask changed = mod->ChannelsChanged();
  for (int ch = 0; ch < OBJ_NUM_CHANNELS; ++ch)
    if (changed >> ch & 1) os.obj->UpdateValidity(ch, local);
}

}  // namespace

ObjectState DerivedObject::Eval(TimeValue t, INode* node) {
  if (!base_) return ObjectState();
  // Stacks nest: a node's own stack may rest on one it shares with its instances.
  auto* below = dynamic_cast<DerivedObject*>(base_);
  if (evaluating_) return below ? below->Eval(t, node) : ObjectState(base_);
  Matrix3 tm;
  bool anyWorld = false;
  for (Modifier* m : mods_)
    if (m && m->IsEnabled() && m->SuperClassID() == WSM_CLASS_ID) anyWorld = true;
  if (anyWorld && node) tm = node->GetObjectTM(t);
  if (cache_ && cacheNode_ == node && cacheValid_.InInterval(t) && (!cacheWorld_ || tm == cacheTM_)) {
    ObjectState os(cache_);
    os.worldSpace = cacheWorld_;
    return os;
  }
  InvalidateCache();
  ObjectState os;
  if (below) {
    // The stack below keeps its result for its other nodes: this one goes on with a copy,
    // valid as long as that result.
    const ObjectState start = below->Eval(t, node);
    if (!start.obj) return start;
    os.obj = start.obj->CopyForPipeline();
    if (!os.obj) return start;
    for (int ch = 0; ch < OBJ_NUM_CHANNELS; ++ch) os.obj->SetChannelValidity(ch, start.obj->ChannelValidity(t, ch));
    os.worldSpace = start.worldSpace;
  } else {
    os.obj = base_->CopyForPipeline();
    if (!os.obj) os.obj = base_;
  }
  evaluating_ = true;
  // Object-space modifiers from the bottom of the stack up, then world-space ones.
  for (int i = NumModifiers() - 1; i >= 0; --i) {
    Modifier* m = mods_[i];
    if (!m || !m->IsEnabled() || m->SuperClassID() == WSM_CLASS_ID) continue;
    RunModifier(m, contexts_[i], t, os, node, base_);
  }
  if (anyWorld && os.obj != base_) {
    if (!os.worldSpace) os.obj->TransformPoints(tm);
    os.worldSpace = true;
    for (int i = NumModifiers() - 1; i >= 0; --i) {
      Modifier* m = mods_[i];
      if (!m || !m->IsEnabled() || m->SuperClassID() != WSM_CLASS_ID) continue;
      RunModifier(m, contexts_[i], t, os, node, base_);
    }
  }
  evaluating_ = false;
  cache_ = os.obj;
  cacheWorld_ = os.worldSpace;
  cacheTM_ = tm;
  cacheNode_ = node;
  cacheValid_ = os.obj->ObjectValidity(t);
  if (!cacheValid_.InInterval(t)) cacheValid_.SetInstant(t);
  return os;
}

RefTargetHandle DerivedObject::GetReference(int i) {
  if (i == 0) return base_;
  return GetModifier(i - 1);
}

void DerivedObject::SetReference(int i, RefTargetHandle target) {
  // A slot refuses what it cannot use: it keeps its target and the host fails the change.
  if (i == 0) {
    auto* base = dynamic_cast<Object*>(target);
    if (target && !base) return;
    // The cache may be the old base object itself.
    if (cache_ == base_) cache_ = nullptr;
    base_ = base;
  } else if (i >= 1 && i <= NumModifiers()) {
    auto* mod = dynamic_cast<Modifier*>(target);
    if (target && !mod) return;
    mods_[i - 1] = mod;
  }
  InvalidateCache();
}

RefResult DerivedObject::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&,
                                          RefMessage message, bool) {
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED ||
      message == REFMSG_SUBANIM_STRUCTURE_CHANGED)
    InvalidateCache();
  return REF_SUCCEED;
}

ReferenceTarget* DerivedObject::Clone(RemapDir& remap) {
  auto* d = new DerivedObject();
  HoldSuspend suspend;
  d->ReplaceReference(0, remap.CloneRef(base_));
  for (int i = 0; i < NumModifiers(); ++i) {
    d->mods_.push_back(nullptr);
    d->contexts_.push_back(new ModContext(*contexts_[i]));
    d->ReplaceReference(1 + i, remap.CloneRef(mods_[i]));
    // The copy of a switched-off modifier stays off: its own clone knows nothing of the switch.
    if (Modifier* m = d->mods_[i]; m && mods_[i] && m != mods_[i])
      mods_[i]->IsEnabled() ? m->ClearAFlag(A_MOD_DISABLED) : m->SetAFlag(A_MOD_DISABLED);
  }
  BaseClone(this, d, remap);
  return d;
}

namespace {
enum : unsigned short { kDerivedCountChunk = 0x0610 };
}

IOResult DerivedObject::Save(ISave* isave) {
  isave->BeginChunk(kDerivedCountChunk);
  const IOResult r = isave->WriteValue(int(mods_.size()));
  isave->EndChunk();
  return r;
}

IOResult DerivedObject::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    if (id != kDerivedCountChunk) return IO_OK;
    int n = 0;
    IOResult r = iload->ReadValue(n);
    // A damaged count must not size the stack.
    if (r == IO_OK && (n < 0 || n > 100000)) r = IO_ERROR;
    if (r != IO_OK) return r;
    for (ModContext* mc : contexts_) delete mc;
    mods_.assign(size_t(n), nullptr);
    contexts_.clear();
    for (int i = 0; i < n; ++i) contexts_.push_back(new ModContext());
    return IO_OK;
  });
}

// ---------------------------------------------------------------------------------------
// nodes

ObjectState INode::EvalWorldState(TimeValue t) {
  if (auto* d = dynamic_cast<DerivedObject*>(GetObjectRef())) return d->Eval(t, this);
  return ObjectState(dynamic_cast<Object*>(GetObjectRef()));
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
  const ObjectState os = EvalWorldState(t);
  return os.worldSpace ? Matrix3() : GetObjectTM(t, valid);
}

// ---------------------------------------------------------------------------------------
// stacks and selection

DerivedObject* Interface7::GetDerivedObject(INode* node, bool create) {
  if (!node) return nullptr;
  ReferenceTarget* obj = node->GetObjectRef();
  if (auto* d = dynamic_cast<DerivedObject*>(obj)) return d;
  auto* base = dynamic_cast<Object*>(obj);
  if (!base || !create) return nullptr;
  auto* d = new DerivedObject(base);
  HoldSuspend suspend;
  node->SetObjectRef(d);
  return d;
}

namespace {

// Whether anything but node rests on the stack: other nodes (instances) or the stacks of
// other nodes.
bool SharedStack(DerivedObject* d, INode* node) {
  bool shared = false;
  d->EnumDependents([&](ReferenceMaker* m) {
    if (m != node && (dynamic_cast<INode*>(m) || dynamic_cast<DerivedObject*>(m))) shared = true;
    return !shared;
  });
  return shared;
}

// The stack holding mod among the node's nested stacks, top first, and mod's index there.
DerivedObject* StackHolding(ReferenceTarget* obj, Modifier* mod, int& index) {
  auto* d = dynamic_cast<DerivedObject*>(obj);
  for (int depth = 0; d && mod && depth < 64; ++depth, d = dynamic_cast<DerivedObject*>(d->GetObjRef()))
    if ((index = d->FindModifier(mod)) >= 0) return d;
  return nullptr;
}

}  // namespace

bool Interface7::AddModifier(INode* node, Modifier* mod, int before) {
  if (!mod) return false;
  DerivedObject* d = GetDerivedObject(node, true);
  if (!d) return false;
  // A stack shared with instances stays as it is for them: the node gets a stack of its own
  // resting on it.
  if (SharedStack(d, node)) {
    auto* own = new DerivedObject(d);
    HoldSuspend suspend;
    node->SetObjectRef(own);
    d = own;
  }
  d->AddModifier(mod, nullptr, before);
  return d->FindModifier(mod) >= 0;
}

bool Interface7::DeleteModifier(INode* node, Modifier* mod) {
  if (!FindModifier(node, mod)) return false;
  NotifyModifierInfo info{node, mod};
  BroadcastNotification(NOTIFY_PRE_MODIFIER_DELETED, &info);
  // The notification may have taken it off already.
  DerivedObject* d = nullptr;
  int i = -1;
  if (FindModifier(node, mod, &d, &i)) d->DeleteModifier(i);
  return true;
}

bool Interface7::FindModifier(INode* node, Modifier* mod, DerivedObject** derived, int* index) {
  int i = -1;
  DerivedObject* d = node ? StackHolding(node->GetObjectRef(), mod, i) : nullptr;
  if (!d) return false;
  if (derived) *derived = d;
  if (index) *index = i;
  return true;
}

namespace {
INode* FindCarrier(INode* n, Modifier* mod) {
  if (!n) return nullptr;
  if (int i = -1; StackHolding(n->GetObjectRef(), mod, i)) return n;
  for (int i = 0; i < n->NumberOfChildren(); ++i)
    if (INode* hit = FindCarrier(n->GetChildNode(i), mod)) return hit;
  return nullptr;
}
}  // namespace

INode* Interface7::FindNodeFromModifier(Modifier* mod) {
  return mod ? FindCarrier(GetCOREInterface()->GetRootNode(), mod) : nullptr;
}

void Interface7::GetModContexts(Modifier* mod, std::vector<ModContext*>& contexts, std::vector<INode*>& nodes) {
  contexts.clear();
  nodes.clear();
  if (!mod) return;
  INodeList all;
  CollectSubtree(GetCOREInterface()->GetRootNode(), all);
  for (INode* n : all) {
    DerivedObject* d = nullptr;
    int index = -1;
    if (!FindModifier(n, mod, &d, &index) || !d) continue;
    contexts.push_back(d->GetModContext(index));
    nodes.push_back(n);
  }
}

void Interface7::SelectNode(INode* node, bool select) {
  auto it = std::find(selected_.begin(), selected_.end(), node);
  if (select && node && it == selected_.end()) selected_.push_back(node);
  if (!select && it != selected_.end()) selected_.erase(it);
}

void Interface7::ClearNodeSelection() { selected_.clear(); }

bool Interface7::IsNodeSelected(INode* node) const {
  return node && std::find(selected_.begin(), selected_.end(), node) != selected_.end();
}

std::vector<INode*> Interface7::CloneNodes(const std::vector<INode*>& nodes) {
  BroadcastNotification(NOTIFY_PRE_NODES_CLONED);
  std::vector<INode*> copies;
  RemapDir remap;
  INode* root = GetCOREInterface()->GetRootNode();
  for (INode* n : nodes) {
    if (!n) continue;
    // Children are not copied along: the copy is of the node itself.
    auto* copy = dynamic_cast<INode*>(remap.CloneRef(n));
    if (!copy) continue;
    while (copy->NumberOfChildren() > 0) copy->GetChildNode(0)->Detach();
    root->AttachChild(copy);
    copies.push_back(copy);
  }
  remap.RunPostPatch();
  BroadcastNotification(NOTIFY_POST_NODES_CLONED);
  return copies;
}

void Interface7::DeleteNode(INode* node) {
  if (!node || node->IsRootNode()) return;
  BroadcastNotification(NOTIFY_PRE_NODE_DELETED, node);
  SelectNode(node, false);
  GetCOREInterface()->DeleteNode(node);
}

namespace {
// Descendants of a group head are members of its group, down through every level.
void MarkMembers(INode* node) {
  INode* parent = node->GetParentNode();
  node->SetGroupMember(parent && !parent->IsRootNode() && (parent->IsGroupHead() || parent->IsGroupMember()));
  for (int i = 0; i < node->NumberOfChildren(); ++i) MarkMembers(node->GetChildNode(i));
}
}  // namespace

INode* Interface7::GroupNodes(const std::vector<INode*>& nodes, const MSTR& name) {
  std::vector<INode*> list;
  for (INode* n : nodes)
    if (n && !n->IsRootNode() && std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
  if (list.empty()) return nullptr;
  INode* head = GetCOREInterface()->CreateObjectNode(nullptr, name.c_str());
  head->SetGroupHead(true);
  for (INode* n : list) {
    head->AttachChild(n);
    MarkMembers(n);
  }
  BroadcastNotification(NOTIFY_NODES_GROUPED, head);
  return head;
}

bool Interface7::Ungroup(INode* head) {
  if (!head || !head->IsGroupHead()) return false;
  INode* parent = head->GetParentNode() ? head->GetParentNode() : GetCOREInterface()->GetRootNode();
  std::vector<INode*> children;
  for (int i = 0; i < head->NumberOfChildren(); ++i) children.push_back(head->GetChildNode(i));
  for (INode* c : children) {
    parent->AttachChild(c);
    MarkMembers(c);
  }
  head->SetGroupHead(false);
  DeleteNode(head);
  BroadcastNotification(NOTIFY_NODES_UNGROUPED);
  return true;
}

Interface7* GetCOREInterface7() {
  static Interface7 ip;
  return &ip;
}
