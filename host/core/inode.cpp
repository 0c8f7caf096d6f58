#include "inode.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "classdesc.h"
#include "host_classdesc.h"
#include "coreinterface.h"
#include "hold.h"
#include "isave.h"
#include "control.h"
#include "iparamb2.h"
#include "modifier.h"
#include "notify.h"
#include "mtl.h"
#include "renderelements.h"
#include "refkeeper.h"

// Undo record of a node joining or leaving its parent. It keeps the child alive (a node
// out of the scene lives on in the step) and watches the parent.
class NodeLinkRestore : public RestoreObj {
 public:
  NodeLinkRestore(INode* parent, INode* child, int index, bool attached, const Matrix3& localBefore)
      : keeper_(1), parent_(parent->WeakSelf()), index_(index), attached_(attached),
        localBefore_(localBefore) {
    HoldSuspend suspend;
    keeper_.Keep(0, child);
  }
  void Restore(int) override {
    localAfter_ = Child() ? Child()->localTM_ : Matrix3();
    Apply(!attached_, localBefore_);
  }
  void Redo() override { Apply(attached_, localAfter_); }
  MSTR Description() override { return _T("link"); }

 private:
  INode* Parent() { return static_cast<INode*>(*parent_); }
  INode* Child() { return static_cast<INode*>(keeper_.Get(0)); }
  void Apply(bool attach, const Matrix3& local) {
    INode* p = Parent();
    INode* c = Child();
    if (!p || !c) return;
    if (attach) {
      if (c->parent_) return;
      p->InsertChild(std::min(index_, p->NumberOfChildren()), c);
    } else {
      auto it = std::find(p->children_.begin(), p->children_.end(), c);
      if (it == p->children_.end()) return;
      p->RemoveChild(int(it - p->children_.begin()));
    }
    c->localTM_ = local;
    c->InvalidateWorldTM();
  }

  RefKeeper keeper_;
  std::shared_ptr<ReferenceMaker*> parent_;
  int index_;
  bool attached_;
  Matrix3 localBefore_, localAfter_;
};

namespace {
// Guards the filling of world-transform caches, which render threads may ask for at once.
std::mutex& WorldMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

INode::INode() = default;

INode::~INode() {
  // Children something else keeps alive outlive their parent.
  for (INode* child : children_)
    if (child && child->parent_ == this) {
      child->parent_ = nullptr;
      child->InvalidateWorldTM();
    }
}

void INode::InvalidateWorldTM() {
  std::vector<INode*> stack{this};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    if (!n->worldValid_.exchange(false) && n != this) continue;
    for (INode* child : n->children_)
      if (child) stack.push_back(child);
  }
}

void CollectSubtree(INode* node, INodeList& out) {
  if (!node) return;
  std::vector<INode*> stack{node};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i)
      if (INode* child = n->GetChildNode(i)) stack.push_back(child);
  }
}

void INode::SetName(const TCHAR* name) {
  MSTR n = name ? name : _T("");
  if (n == name_) return;
  name_ = n;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
  BroadcastNotification(NOTIFY_NODE_RENAMED, this);
}

INode* INode::GetChildNode(int i) const {
  return i >= 0 && i < int(children_.size()) ? children_[i] : nullptr;
}

bool INode::IsOpenGroupMember() const {
  return groupMember_ && parent_ && parent_->IsOpenGroupHead();
}

void INode::InsertChild(int index, INode* child) {
  children_.insert(children_.begin() + index, nullptr);
  child->parent_ = this;
  SwapReference(kFirstChildRef + index, child);
  child->InvalidateWorldTM();
}

void INode::RemoveChild(int index) {
  INode* child = children_[index];
  if (child) SwapReference(kFirstChildRef + index, nullptr);
  children_.erase(children_.begin() + index);
  if (!child) return;  // a slot emptied behind our back
  if (child->parent_ == this) child->parent_ = nullptr;
  child->InvalidateWorldTM();
  child->DeleteIfUnreferenced();
}

void INode::AttachChild(INode* child) {
  if (!child || child == this || child->isRoot_) return;
  // A node cannot become its own descendant (a node without children is no one's ancestor).
  if (child->NumberOfChildren() > 0)
    for (INode* p = this; p; p = p->parent_)
      if (p == child) return;
  TimeValue t = GetCOREInterface()->GetTime();
  Matrix3 world = child->GetNodeTM(t);
  // Keep the child alive while it moves between parents.
  RefKeeper keep(1);
  {
    HoldSuspend suspend;
    keep.Keep(0, child);
  }
  if (child->parent_) child->Detach();
  Matrix3 before = child->localTM_;
  if (theHold.Holding())
    theHold.Put(new NodeLinkRestore(this, child, NumberOfChildren(), true, before));
  InsertChild(NumberOfChildren(), child);
  // A moving child's keys stay relative to its parent, whichever that is.
  if (!child->motion_) child->SetNodeTM(t, world);
  BroadcastNotification(NOTIFY_NODE_LINKED, child);
}

void INode::Detach() {
  INode* p = parent_;
  if (!p) return;
  auto it = std::find(p->children_.begin(), p->children_.end(), this);
  int index = int(it - p->children_.begin());
  if (theHold.Holding()) theHold.Put(new NodeLinkRestore(p, this, index, false, localTM_));
  p->RemoveChild(index);
  BroadcastNotification(NOTIFY_NODE_UNLINKED, this);
}

void INode::SetObjectRef(ReferenceTarget* object) { ReplaceReference(kObjectRef, object); }
void INode::SetMtl(Mtl* mtl) { ReplaceReference(kMtlRef, mtl); }

Matrix3 LookAtTM(const Point3& eye, const Point3& target) {
  const Point3 back = eye - target;
  const Point3 z = back.Length() < 1e-6f ? Point3(0, 0, 1) : Normalize(back);
  const Point3 up = std::fabs(z.z) > 0.999f ? Point3(0, 1, 0) : Point3(0, 0, 1);
  const Point3 x = Normalize(CrossProd(up, z));
  const Point3 y = CrossProd(z, x);
  return Matrix3(x, y, z, eye);
}

Matrix3 NodeMotion::LocalTM(TimeValue t) const {
  const Point3 pos = position.At(t);
  if (!target.Empty()) return LookAtTM(pos, target.At(t));
  const Point3 rot = rotation.At(t);
  return Matrix3::Scale(scale.Empty() ? Point3(1, 1, 1) : scale.At(t)) * Matrix3::RotateX(rot.x) *
         Matrix3::RotateY(rot.y) * Matrix3::RotateZ(rot.z) * Matrix3::Translation(pos);
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) const {
  if (worldValid_.load(std::memory_order_acquire)) return worldTM_;
  std::lock_guard<std::mutex> lock(WorldMutex());
  // Up to the first ancestor whose world transform is known, then down again: no
  // recursion, and each still node's transform is worked out once until something moves.
  // Below a moving node transforms are worked out at t and not kept.
  std::vector<const INode*> chain;
  for (const INode* n = this; n && !n->worldValid_.load(std::memory_order_acquire); n = n->parent_)
    chain.push_back(n);
  Matrix3 parentWorld;
  bool haveParent = false, moving = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const INode* n = *it;
    if (!haveParent && n->parent_) parentWorld = n->parent_->worldTM_;
    haveParent = true;
    const Matrix3 local = n->motion_ ? n->motion_->LocalTM(t) : n->localTM_;
    moving = moving || n->motion_;
    const Matrix3 world = n->parent_ ? local * parentWorld : local;
    if (!moving) {
      n->worldTM_ = world;
      n->worldValid_.store(true, std::memory_order_release);
    }
    parentWorld = world;
  }
  // A transform that moves by keys holds at t only: whatever is worked out from it (a
  // deformation following a moving camera) must be worked out again at another time.
  if (moving && valid) *valid &= Interval(t, t);
  return parentWorld;
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
  motion_.reset();
  localTM_ = parent_ ? tm * Inverse(parent_->GetNodeTM(t)) : tm;
  InvalidateWorldTM();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void INode::SetMotion(const NodeMotion& motion) {
  motion_ = std::make_unique<NodeMotion>(motion);
  InvalidateWorldTM();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) const {
  return objOffset_ * GetNodeTM(t, valid);
}

RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage,
                                  bool) {
  auto* child = dynamic_cast<INode*>(target);
  return child && child->parent_ == this ? REF_STOP : REF_SUCCEED;
}

RefTargetHandle INode::GetReference(int i) {
  if (i == kObjectRef) return object_;
  if (i == kMtlRef) return mtl_;
  return GetChildNode(i - kFirstChildRef);
}

namespace {

// What the host knows to be something other than a scene object. Objects of classes the
// host does not know (plug-in objects) are taken on trust.
bool CanBeNodeObject(ReferenceTarget* t) {
  switch (t->SuperClassID()) {
    case BASENODE_CLASS_ID:
    case MATERIAL_CLASS_ID:
    case TEXMAP_CLASS_ID:
    case PARAMETER_BLOCK2_CLASS_ID:
    case CTRL_CLASS_ID:
    case OSM_CLASS_ID:
    case WSM_CLASS_ID:
    case RENDER_EFFECT_CLASS_ID:
    case RENDER_ELEMENT_CLASS_ID:
      return false;
  }
  return !dynamic_cast<RenderEffectList*>(t) && !dynamic_cast<RenderElementMgr*>(t) &&
         !dynamic_cast<INode*>(t) && !dynamic_cast<MtlBase*>(t);
}

}  // namespace

void INode::SetReference(int i, RefTargetHandle target) {
  // A slot refuses what it cannot use: it keeps its target and the host fails the change.
  if (i == kObjectRef) {
    if (target && !CanBeNodeObject(target)) return;
    object_ = target;
  } else if (i == kMtlRef) {
    auto* mtl = dynamic_cast<Mtl*>(target);
    if (target && (!mtl || target->SuperClassID() != MATERIAL_CLASS_ID)) return;
    mtl_ = mtl;
  } else if (i >= kFirstChildRef && i - kFirstChildRef < int(children_.size())) {
    INode* child = dynamic_cast<INode*>(target);
    // A child is a node that is no root and no other node's child.
    if (target && (!child || child->isRoot_ || (child->parent_ && child->parent_ != this))) return;
    INode*& slot = children_[i - kFirstChildRef];
    if (slot && slot != child && slot->parent_ == this) {
      slot->parent_ = nullptr;
      slot->InvalidateWorldTM();
    }
    slot = child;
    if (child) {
      child->parent_ = this;
      child->InvalidateWorldTM();
    }
  }
}

// A node deleted outright leaves its parent first, so no parent keeps an empty child.
void INode::DeleteMe() {
  if (deleting_) return;
  if (parent_) {
    HoldSuspend suspend;
    deleting_ = true;  // leaving the parent must not delete the node half way
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    if (it != parent_->children_.end()) parent_->RemoveChild(int(it - parent_->children_.begin()));
    deleting_ = false;
  }
  ReferenceTarget::DeleteMe();
}

// The copy has the same name, transform, object (cloned through the remap) and material
// (shared); it has no parent and no children.
ReferenceTarget* INode::Clone(RemapDir& remap) {
  auto* n = new INode();
  n->name_ = name_;
  n->localTM_ = GetNodeTM(GetCOREInterface()->GetTime());
  // Keys relative to the scene's root mean the same for the copy, which has no parent.
  if (motion_ && (!parent_ || parent_->isRoot_)) n->motion_ = std::make_unique<NodeMotion>(*motion_);
  n->objOffset_ = objOffset_;
  n->gbufID_ = gbufID_;
  n->primaryVisible_ = primaryVisible_;
  n->secondaryVisible_ = secondaryVisible_;
  n->groupHead_ = groupHead_;
  n->groupMember_ = groupMember_;
  n->groupOpen_ = groupOpen_;
  n->ReplaceReference(kObjectRef, remap.CloneRef(object_));
  n->ReplaceReference(kMtlRef, mtl_);
  BaseClone(this, n, remap);
  return n;
}

// ---------------------------------------------------------------------------------------
// scene file

namespace {
enum : unsigned short {
  kNodeChunk = 0x0300,
  kNodeNameChunk = 0x0310,
  kNodeGBufChunk = 0x0320,
  kNodeMotionChunk = 0x0330,
};
// The children are references: the chunk holds only their number, which no byte count can
// check. A number past this is damage; the loader fails a smaller false one when a child
// does not arrive.
constexpr int kMaxLoadedChildren = 1 << 20;
}

IOResult INode::Save(ISave* isave) {
  isave->BeginChunk(kNodeNameChunk);
#ifdef UNICODE
  isave->WriteWString(name_.c_str());
#else
  isave->WriteCString(name_.c_str());
#endif
  isave->EndChunk();
  isave->BeginChunk(kNodeChunk);
  isave->WriteValue(int(children_.size()));
  isave->WriteValue(localTM_);
  isave->WriteValue(objOffset_);
  isave->WriteValue(uint8_t(isRoot_));
  isave->WriteValue(uint8_t(groupHead_));
  isave->WriteValue(uint8_t(groupMember_));
  isave->WriteValue(uint8_t(groupOpen_));
  isave->EndChunk();
  // Only set IDs are written, so files of nodes without one keep their bytes.
  if (gbufID_ != 0) {
    isave->BeginChunk(kNodeGBufChunk);
    isave->WriteValue(gbufID_);
    isave->EndChunk();
  }
  if (motion_) {
    isave->BeginChunk(kNodeMotionChunk);
    for (const PointKeys* k : {&motion_->position, &motion_->rotation, &motion_->scale, &motion_->target})
      k->Save(isave);
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult INode::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kNodeNameChunk) {
#ifdef UNICODE
      std::wstring n;
      r = iload->ReadWString(n);
#else
      std::string n;
      r = iload->ReadCString(n);
#endif
      if (r == IO_OK) name_ = n;
    } else if (id == kNodeChunk) {
      int children = 0;
      uint8_t root = 0, head = 0, member = 0, open = 0;
      r = iload->ReadValue(children);
      if (r == IO_OK && (children < 0 || children > kMaxLoadedChildren)) r = IO_ERROR;
      if (r == IO_OK) r = iload->ReadValue(localTM_);
      InvalidateWorldTM();
      if (r == IO_OK) r = iload->ReadValue(objOffset_);
      if (r == IO_OK) r = iload->ReadValue(root);
      if (r == IO_OK) r = iload->ReadValue(head);
      if (r == IO_OK) r = iload->ReadValue(member);
      if (r == IO_OK) r = iload->ReadValue(open);
      if (r == IO_OK) {
        // The slots exist now; the children arrive when the references are restored.
        if (children_.empty()) children_.assign(children, nullptr);
        isRoot_ = root != 0;
        groupHead_ = head != 0;
        groupMember_ = member != 0;
        groupOpen_ = open != 0;
      }
    } else if (id == kNodeGBufChunk) {
      int gbuf = 0;
      r = iload->ReadValue(gbuf);
      if (r == IO_OK) SetGBufID(gbuf);
    } else if (id == kNodeMotionChunk) {
      auto motion = std::make_unique<NodeMotion>();
      for (PointKeys* k : {&motion->position, &motion->rotation, &motion->scale, &motion->target})
        if (r == IO_OK) r = k->Load(iload);
      if (r == IO_OK && !iload->AllRead()) r = IO_ERROR;
      if (r == IO_OK) {
        motion_ = std::move(motion);
        InvalidateWorldTM();
      }
    }
    return r;
  });
}

void RegisterNodeClass(ClassRegistry& registry) {
  static HostClassDesc desc(BASENODE_CLASS_ID, NODE_CLASS_ID, _T("Node"), _T("Node"),
                            MakeHostObject<INode>, false);
  registry.Add(&desc);
}
