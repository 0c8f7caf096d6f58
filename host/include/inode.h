// Scene nodes: a tree under the scene's root node. A node references its object, its
// material and its children, so the scene stays alive from the root.
#pragma once

#include "control.h"
#include "hmath.h"
#include "object.h"
#include "ref.h"
#include <atomic>
#include <memory>
#include <vector>

class Mtl;

constexpr Class_ID NODE_CLASS_ID(0x5A480010, 0);

// A frame at eye whose -Z looks at target, +Y as close to world +Z as the view allows
// (world +Y when looking straight up or down; -Z when eye and target meet).
HOSTAPI Matrix3 LookAtTM(const Point3& eye, const Point3& target);

// A node's keyed placement relative to its parent: scale, then rotation about x, y and z
// (radians), then position; or, with target keys, position looking at the target. A track
// without keys stays at its neutral value (no offset, no turn, scale 1).
struct HOSTAPI NodeMotion {
  PointKeys position, rotation, scale, target;
  Matrix3 LocalTM(TimeValue t) const;
};

class HOSTAPI INode : public ReferenceTarget {
 public:
  enum { kObjectRef = 0, kMtlRef = 1, kFirstChildRef = 2 };

  INode();
  ~INode() override;
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  Class_ID ClassID() override { return NODE_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Node"); }

  const TCHAR* GetName() const { return name_.c_str(); }
  // Renaming tells the dependents (REFMSG_NODE_NAMECHANGE).
  void SetName(const TCHAR* name);

  // hierarchy
  INode* GetParentNode() const { return parent_; }
  bool IsRootNode() const { return isRoot_; }
  int NumberOfChildren() const { return int(children_.size()); }
  INode* GetChildNode(int i) const;
  // Makes child the last child of this node, taking it from its former parent. The child
  // keeps its world transform. Undoable.
  void AttachChild(INode* child);
  // Takes this node out of its parent's children. Undoable. The node lives on only
  // while something else references it (an undo step, a holder).
  void Detach();

  // groups: a group head is a dummy node whose descendants are the group's members
  bool IsGroupHead() const { return groupHead_; }
  bool IsGroupMember() const { return groupMember_; }
  bool IsOpenGroupHead() const { return groupHead_ && groupOpen_; }
  bool IsOpenGroupMember() const;
  void SetGroupHead(bool on) { groupHead_ = on; }
  void SetGroupMember(bool on) { groupMember_ = on; }
  void SetGroupHeadOpen(bool on) { groupOpen_ = on; }

  // object and material, both undoable references
  ReferenceTarget* GetObjectRef() const { return object_; }
  void SetObjectRef(ReferenceTarget* object);
  Mtl* GetMtl() const { return mtl_; }
  void SetMtl(Mtl* mtl);

  // Transforms in world space. The object offset places the object within the node.
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) const;
  // Places the node still at tm (any motion goes).
  void SetNodeTM(TimeValue t, const Matrix3& tm);
  // A node with motion moves by its keys, relative to its parent, and keeps them when it is
  // linked to another parent. Not undoable.
  void SetMotion(const NodeMotion& motion);
  const NodeMotion* GetMotion() const { return motion_.get(); }
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr) const;
  // The object after the node's modifier stack, at t; empty without an object.
  ObjectState EvalWorldState(TimeValue t);
  // The object transform, or the identity when world-space modifiers have already taken
  // the evaluated object into world space.
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetObjOffset() const { return objOffset_; }
  void SetObjOffset(const Matrix3& tm) { objOffset_ = tm; }

  // The node's object channel in the G-buffer (the user's object ID, 0 .. 65535), 0 unless
  // set.
  int GetGBufID() const { return gbufID_; }
  void SetGBufID(int id) { gbufID_ = id < 0 ? 0 : (id > 65535 ? 65535 : id); }

  // Index of the node's render instance in the frame being rendered; -1 outside renders.
  int GetRenderID() const { return renderID_; }
  void SetRenderID(int id) { renderID_ = id; }
  // Seen by the camera (primary) and by reflections and refractions (secondary).
  bool GetPrimaryVisibility() const { return primaryVisible_; }
  void SetPrimaryVisibility(bool on) { primaryVisible_ = on; }
  bool GetSecondaryVisibility() const { return secondaryVisible_; }
  void SetSecondaryVisibility(bool on) { secondaryVisible_ = on; }

  // reference maker
  int NumRefs() override { return kFirstChildRef + int(children_.size()); }
  RefTargetHandle GetReference(int i) override;
  // A child's change is not its parent's: messages from children go no further, so a
  // change deep in a hierarchy does not travel up every ancestor.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  void DeleteMe() override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class NodeLinkRestore;
  friend class CoreInterface;
  // The link change itself, without undo.
  void InsertChild(int index, INode* child);
  void RemoveChild(int index);
  // The world transforms of this node and its descendants must be worked out again.
  void InvalidateWorldTM();

  MSTR name_;
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
  ReferenceTarget* object_ = nullptr;
  Mtl* mtl_ = nullptr;
  Matrix3 localTM_;  // relative to the parent, unless the node moves
  std::unique_ptr<NodeMotion> motion_;
  // The world transform, worked out on demand (render threads read it). A node's is valid
  // only while its parent's is, so invalidating a subtree stops at nodes already invalid.
  // Moving nodes and their descendants never cache theirs: it depends on the time.
  mutable Matrix3 worldTM_;
  mutable std::atomic<bool> worldValid_{false};
  Matrix3 objOffset_;
  int renderID_ = -1;
  int gbufID_ = 0;
  bool primaryVisible_ = true;
  bool secondaryVisible_ = true;
  bool isRoot_ = false;
  bool groupHead_ = false;
  bool groupMember_ = false;
  bool groupOpen_ = false;
};

using INodeList = std::vector<INode*>;

// The node and all its descendants, parents before children, in child order; a walk that
// needs no stack however deep the hierarchy.
HOSTAPI void CollectSubtree(INode* node, INodeList& out);
