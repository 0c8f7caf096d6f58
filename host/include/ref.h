// The reference system: makers hold numbered references to targets, targets know their
// dependents, and a target is deleted when its last dependent lets go of it.
#pragma once

#include "classid.h"
#include "htime.h"
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ReferenceMaker;
class ReferenceTarget;
class RemapDir;
using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = ReferenceMaker*;

class BaseInterface;  // function-publishing interfaces
class ISave;          // scene-file writing and reading
class ILoad;
class IParamBlock2;
class IObjParam;  // the command panel (hostui)

enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

// Identity of a function-publishing interface.
class Interface_ID {
 public:
  constexpr Interface_ID() : a_(0), b_(0) {}
  constexpr Interface_ID(unsigned long a, unsigned long b) : a_(a), b_(b) {}
  constexpr unsigned long PartA() const { return a_; }
  constexpr unsigned long PartB() const { return b_; }
  constexpr bool operator==(const Interface_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }

 private:
  unsigned long a_, b_;
};

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };

using RefMessage = unsigned int;
using PartID = unsigned long;

// Reference messages. The numbered ones are fixed because plug-ins test them by value.
constexpr RefMessage REFMSG_TARGET_DELETED = 0x10;  // the target is going away; drop it
constexpr RefMessage REFMSG_CHANGE = 0x50;
constexpr RefMessage REFMSG_NODE_NAMECHANGE = 0xF7;  // 247
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x102;  // 258
constexpr RefMessage REFMSG_TAB_ELEMENT_NULLED = 0x232;  // 562: a table entry lost its target

constexpr PartID PART_ALL = 0xFFFFFFFF;

// Every scriptable, animatable thing of the host.
class HOSTAPI Animatable {
 public:
  Animatable() = default;
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
  virtual ~Animatable();

  // Deletes the object the way its class allocated it.
  virtual void DeleteThis() { delete this; }

  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual SClass_ID SuperClassID() = 0;
  virtual void GetClassName(MSTR& s) { s.clear(); }

  // Sub-animatables: the tree the host shows in its track view.
  virtual int NumSubs() { return 0; }
  virtual Animatable* SubAnim(int i) { return nullptr; }
  virtual MSTR SubAnimName(int i) { return MSTR(); }

  // The object's function-publishing interface of that identity, or null.
  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }

  // The object's parameter blocks.
  virtual int NumParamBlocks() { return 0; }
  virtual IParamBlock2* GetParamBlock(int i) { return nullptr; }
  virtual IParamBlock2* GetParamBlockByID(short id) { return nullptr; }

  // The command panel shows (ends showing) the object's rollouts; prev and next are the
  // objects shown before and after. The host's automatic rollouts by default.
  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev);
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next);
};

// Holds numbered references to targets. Subclasses store the references themselves:
// the host calls SetReference while it replaces one and GetReference to read it.
class HOSTAPI ReferenceMaker : public Animatable {
 public:
  ~ReferenceMaker() override;
  SClass_ID SuperClassID() override { return REF_MAKER_CLASS_ID; }

  virtual int NumRefs() { return 0; }
  virtual RefTargetHandle GetReference(int i) { return nullptr; }

  // Makes reference i point at target. Recorded for undo while the hold is holding;
  // the old target is deleted when this was its last dependent (and delOld is set).
  RefResult ReplaceReference(int which, RefTargetHandle target, bool delOld = true);
  RefResult DeleteReference(int which) { return ReplaceReference(which, nullptr); }
  // Drops every reference this maker holds.
  RefResult DeleteAllRefsFromMe();
  // True when target is this maker or depends on it, directly or further down, through
  // references or indirect links: referencing it would make a loop, which the host refuses.
  bool WouldLoop(ReferenceTarget* target);

  // A target of this maker changed; partID is in and out.
  virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target,
                                     PartID& partID, RefMessage message, bool propagate) {
    return REF_SUCCEED;
  }

  virtual bool IsRefTarget() { return false; }

  // The object's own chunks in the scene file; references and parameter blocks are
  // saved and restored by the host.
  virtual IOResult Save(ISave* isave) { return IO_OK; }
  virtual IOResult Load(ILoad* iload) { return IO_OK; }

  // Removes every reference from and to this object and deletes it.
  virtual void DeleteMe();

  // A link to this maker that reads null once the maker is destroyed; records that must
  // not keep their maker alive use it.
  std::shared_ptr<ReferenceMaker*> WeakSelf();

 protected:
  virtual void SetReference(int i, RefTargetHandle target) {}

 private:
  friend class ReferenceTarget;
  friend class RefKeeper;
  friend class INode;  // node links are references the node manages itself
  friend class IParamBlock2;  // table entries come and go with their references
  // The replacement itself: no undo record, no automatic deletion. False when the
  // maker did not take the target (an index it does not have).
  bool SwapReference(int which, RefTargetHandle target);

  // Every target this maker references, once per slot, so that a maker destroyed
  // without releasing its references still lets go of them.
  std::vector<ReferenceTarget*> heldTargets_;
  std::shared_ptr<ReferenceMaker*> weakSelf_;
};

// The enumeration callback of ReferenceTarget::EnumDependents; answer false to stop.
using DependentCallback = std::function<bool(ReferenceMaker* dependent)>;

class HOSTAPI ReferenceTarget : public ReferenceMaker {
 public:
  ~ReferenceTarget() override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  bool IsRefTarget() override { return true; }

  // Sends a message to every maker referencing this target; each maker's answer REF_STOP
  // keeps the message from travelling further up that branch.
  // Virtual so that a target can act on its own messages (a name change) before they travel.
  virtual RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                     SClass_ID sclass = 0, bool propagate = true,
                                     RefTargetHandle target = nullptr);

  // Each referencing slot counts once: a maker holding two references here appears twice.
  int NumDependents() const { return int(dependents_.size()); }
  // Visits each dependent once, in the order they first referenced this target.
  void EnumDependents(const DependentCallback& callback);
  bool HasDependent(ReferenceMaker* maker) const;

  // Copies this target; the remap directory keeps targets shared in the source shared
  // in the copy. The default copy is not possible and answers null.
  virtual ReferenceTarget* Clone(RemapDir& remap) { return nullptr; }
  // The host's part of every clone: records the pair in the remap directory.
  void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

  // A maker started referencing this target.
  virtual void RefAdded(RefMakerHandle maker) {}
  // A maker dropped a reference to this target; the twin runs instead while the hold
  // restores or redoes.
  virtual void RefDeleted() {}
  virtual void RefDeletedUndoRedo() {}

  // Tells every dependent that this target is going away, so each drops its references
  // to it; then drops this target's own references and deletes it.
  void DeleteMe() override;

 private:
  friend class ReferenceMaker;
  friend class RefKeeper;
  friend class INode;
  friend class IParamBlock2;
  void AddDependent(ReferenceMaker* maker);
  void RemoveDependent(ReferenceMaker* maker);
  // Deletes a target that has had dependents and has none left.
  void DeleteIfUnreferenced();

  std::vector<ReferenceMaker*> dependents_;
  bool everReferenced_ = false;
  bool deleting_ = false;
  bool queued_ = false;  // waiting in the running deletion's queue
};

// The record of one clone operation: original target to its copy.
class HOSTAPI RemapDir {
 public:
  RemapDir() = default;
  RemapDir(const RemapDir&) = delete;
  RemapDir& operator=(const RemapDir&) = delete;

  // The copy made of target in this operation, or null.
  ReferenceTarget* FindMapping(ReferenceTarget* from) const;
  void AddEntry(ReferenceTarget* from, ReferenceTarget* to);
  // The copy of target: the one made already in this operation, or a new clone.
  ReferenceTarget* CloneRef(ReferenceTarget* target);
  // Callbacks run once the whole hierarchy is cloned (to fix back pointers).
  void AddPostPatchProc(std::function<void()> proc);
  void RunPostPatch();

 private:
  std::map<ReferenceTarget*, ReferenceTarget*> map_;
  std::vector<std::function<void()>> post_;
};

// Whether a is an object of that superclass and class (null is none).
inline bool IsInstanceOf(Animatable* a, SClass_ID sclass, const Class_ID& id) {
  return a && a->SuperClassID() == sclass && a->ClassID() == id;
}

// Clones a target and everything it references, keeping shared targets shared.
HOSTAPI ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target);
