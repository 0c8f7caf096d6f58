#include "ref.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "hold.h"
#include "refkeeper.h"
#include "refmonitor.h"

Animatable::~Animatable() = default;

namespace {

// Set while a loader restores a graph it has already checked for loops.
thread_local bool t_loopsRuledOut = false;

// Targets waiting to be deleted while a deletion runs: deleting a target lets go of what it
// references, which may go in turn. Working through a queue instead of recursing keeps a
// long chain (a deep node hierarchy) from overflowing the stack.
thread_local std::vector<ReferenceTarget*>* t_deletionQueue = nullptr;

}  // namespace

LoopChecksRuledOut::LoopChecksRuledOut() : before_(t_loopsRuledOut) { t_loopsRuledOut = true; }
LoopChecksRuledOut::~LoopChecksRuledOut() { t_loopsRuledOut = before_; }

// ---------------------------------------------------------------------------------------
// Undo record of one reference replacement. It keeps both targets alive through its own
// references, so undo and redo can always put them back; the maker it only watches, so
// that an undo step never becomes the last thing keeping an object in being.

class RefReplaceRestore : public RestoreObj {
 public:
  RefReplaceRestore(ReferenceMaker* maker, int which, ReferenceTarget* before,
                    ReferenceTarget* after)
      : keeper_(2), maker_(maker->WeakSelf()), which_(which) {
    HoldSuspend suspend;
    keeper_.Keep(0, before);
    keeper_.Keep(1, after);
  }
  void Restore(int isUndo) override { Set(keeper_.Get(0)); }
  void Redo() override { Set(keeper_.Get(1)); }
  MSTR Description() override { return _T("reference"); }

 private:
  void Set(ReferenceTarget* target) {
    if (ReferenceMaker* maker = *maker_) maker->ReplaceReference(which_, target);
  }
  RefKeeper keeper_;
  std::shared_ptr<ReferenceMaker*> maker_;
  int which_;
};

// ---------------------------------------------------------------------------------------
// reference maker

ReferenceMaker::~ReferenceMaker() {
  if (weakSelf_) *weakSelf_ = nullptr;
  // The subclass should have released its references; whatever is left is let go here so
  // that no target keeps a dependent that no longer exists.
  std::vector<ReferenceTarget*> left;
  left.swap(heldTargets_);
  for (ReferenceTarget* t : left) t->RemoveDependent(this);
  for (ReferenceTarget* t : left) t->DeleteIfUnreferenced();
}

std::shared_ptr<ReferenceMaker*> ReferenceMaker::WeakSelf() {
  if (!weakSelf_) weakSelf_ = std::make_shared<ReferenceMaker*>(this);
  return weakSelf_;
}

bool ReferenceMaker::SwapReference(int which, RefTargetHandle target) {
  ReferenceTarget* old = GetReference(which);
  if (old == target) return true;
  if (target) target->AddDependent(this);
  SetReference(which, target);
  if (GetReference(which) != target) {
    if (target) target->RemoveDependent(this);
    return false;
  }
  if (target) heldTargets_.push_back(target);
  if (old) {
    auto it = std::find(heldTargets_.begin(), heldTargets_.end(), old);
    if (it != heldTargets_.end()) heldTargets_.erase(it);
    old->RemoveDependent(this);
  }
  return true;
}

bool ReferenceMaker::WouldLoop(ReferenceTarget* target) {
  if (!target || t_loopsRuledOut) return false;
  // A maker hears from what it references and from what it watches through indirect links
  // (a monitor hands its messages to its owner): both are followed.
  std::vector<ReferenceMaker*> stack{target};
  std::unordered_set<ReferenceMaker*> seen;
  while (!stack.empty()) {
    ReferenceMaker* m = stack.back();
    stack.pop_back();
    if (m == this) return true;
    if (!seen.insert(m).second) continue;
    for (int i = 0, n = m->NumRefs(); i < n; ++i)
      if (ReferenceTarget* r = m->GetReference(i)) stack.push_back(r);
    if (auto* indirect = dynamic_cast<IIndirectReferenceMaker*>(m))
      for (int i = 0, n = indirect->NumIndirectRefs(); i < n; ++i)
        if (ReferenceTarget* r = indirect->GetIndirectReference(i)) stack.push_back(r);
  }
  return false;
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle target, bool delOld) {
  if (which < 0 || which >= NumRefs()) return REF_FAIL;
  ReferenceTarget* old = GetReference(which);
  if (old == target) return REF_SUCCEED;
  if (target && (target->deleting_ || WouldLoop(target))) return REF_FAIL;

  // The record is made before the swap so that it already holds the old target.
  RefReplaceRestore* record = nullptr;
  if (theHold.Holding()) record = new RefReplaceRestore(this, which, old, target);
  if (!SwapReference(which, target)) {
    delete record;
    return REF_FAIL;
  }
  if (record) theHold.Put(record);
  if (target) target->RefAdded(this);
  if (old) {
    if (theHold.RestoreOrRedoing())
      old->RefDeletedUndoRedo();
    else
      old->RefDeleted();
    if (delOld) old->DeleteIfUnreferenced();
  }
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
  for (int i = 0, n = NumRefs(); i < n; ++i)
    if (GetReference(i)) ReplaceReference(i, nullptr);
  return REF_SUCCEED;
}

void ReferenceMaker::DeleteMe() {
  {
    HoldSuspend suspend;
    DeleteAllRefsFromMe();
  }
  DeleteThis();
}

// ---------------------------------------------------------------------------------------
// reference target

ReferenceTarget::~ReferenceTarget() {
  if (queued_ && t_deletionQueue) std::erase(*t_deletionQueue, this);
  // Deleted directly while still referenced: the dependents lose the reference.
  deleting_ = true;
  while (!dependents_.empty()) {
    ReferenceMaker* m = dependents_.back();
    PartID part = PART_ALL;
    m->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, false);
    bool dropped = false;
    for (int i = 0, n = m->NumRefs(); i < n; ++i)
      if (m->GetReference(i) == this) dropped |= m->SwapReference(i, nullptr);
    if (!dropped) {
      // The maker lost track of the reference; keep the books straight anyway.
      RemoveDependent(m);
      auto it = std::find(m->heldTargets_.begin(), m->heldTargets_.end(), this);
      if (it != m->heldTargets_.end()) m->heldTargets_.erase(it);
    }
  }
}

void ReferenceTarget::AddDependent(ReferenceMaker* maker) {
  dependents_.push_back(maker);
  everReferenced_ = true;
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* maker) {
  auto it = std::find(dependents_.begin(), dependents_.end(), maker);
  if (it != dependents_.end()) dependents_.erase(it);
}

bool ReferenceTarget::HasDependent(ReferenceMaker* maker) const {
  return std::find(dependents_.begin(), dependents_.end(), maker) != dependents_.end();
}

void ReferenceTarget::DeleteIfUnreferenced() {
  if (!everReferenced_ || deleting_ || !dependents_.empty() || queued_) return;
  queued_ = true;
  if (t_deletionQueue) {
    t_deletionQueue->push_back(this);  // the running deletion takes it
    return;
  }
  std::vector<ReferenceTarget*> queue{this};
  t_deletionQueue = &queue;
  while (!queue.empty()) {
    ReferenceTarget* t = queue.back();
    queue.pop_back();
    t->queued_ = false;
    // Taken up again meanwhile, or deleted another way: nothing to do.
    if (!t->everReferenced_ || t->deleting_ || !t->dependents_.empty()) continue;
    t->deleting_ = true;
    {
      HoldSuspend suspend;
      t->DeleteAllRefsFromMe();
    }
    t->DeleteThis();
  }
  t_deletionQueue = nullptr;
}

void ReferenceTarget::EnumDependents(const DependentCallback& callback) {
  std::vector<ReferenceMaker*> unique;
  for (ReferenceMaker* m : dependents_)
    if (std::find(unique.begin(), unique.end(), m) == unique.end()) unique.push_back(m);
  for (ReferenceMaker* m : unique)
    if (HasDependent(m) && !callback(m)) break;
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID,
                                            RefMessage message, SClass_ID sclass,
                                            bool propagate, RefTargetHandle target) {
  // Depth first, in the order of each target's dependents, as a recursion would go; the
  // explicit stack keeps long chains (deep node hierarchies) from overflowing the stack.
  // A target passes a message on once per part: dependents shared along several paths
  // would otherwise hear it once per path, exponentially many times.
  struct Level {
    ReferenceTarget* target;
    ReferenceTarget* from;
    PartID part;
    std::vector<ReferenceMaker*> makers;
    size_t next = 0;
  };
  std::vector<Level> stack;
  std::set<std::pair<ReferenceTarget*, PartID>> passedOn;
  auto push = [&](ReferenceTarget* t, ReferenceTarget* from, PartID part) {
    if (!passedOn.insert({t, part}).second) return;
    Level level{t, from, part, {}};
    for (ReferenceMaker* m : t->dependents_)
      if (std::find(level.makers.begin(), level.makers.end(), m) == level.makers.end())
        level.makers.push_back(m);
    stack.push_back(std::move(level));
  };
  push(this, target ? target : this, partID);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.makers.size()) {
      stack.pop_back();
      continue;
    }
    ReferenceMaker* m = level.makers[level.next++];
    if (!level.target->HasDependent(m)) continue;  // it let go meanwhile
    if (sclass != 0 && m->SuperClassID() != sclass) continue;
    PartID part = level.part;
    const RefResult r = m->NotifyRefChanged(changeInt, level.from, part, message, propagate);
    if (r != REF_STOP && propagate && m->IsRefTarget()) {
      auto* next = static_cast<ReferenceTarget*>(m);
      push(next, next, part);  // level may move: not used past here
    }
  }
  return REF_SUCCEED;
}

void ReferenceTarget::DeleteMe() {
  if (deleting_) return;
  deleting_ = true;
  HoldSuspend suspend;
  while (!dependents_.empty()) {
    ReferenceMaker* m = dependents_.front();
    PartID part = PART_ALL;
    m->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, false);
    bool dropped = false;
    for (int i = 0, n = m->NumRefs(); i < n && HasDependent(m); ++i)
      if (m->GetReference(i) == this) dropped |= m->SwapReference(i, nullptr);
    if (!dropped && HasDependent(m)) {
      RemoveDependent(m);
      auto it = std::find(m->heldTargets_.begin(), m->heldTargets_.end(), this);
      if (it != m->heldTargets_.end()) m->heldTargets_.erase(it);
    }
  }
  DeleteAllRefsFromMe();
  DeleteThis();
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
  if (from && to) remap.AddEntry(from, to);
}

// ---------------------------------------------------------------------------------------
// cloning

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) const {
  auto it = map_.find(from);
  return it == map_.end() ? nullptr : it->second;
}

void RemapDir::AddEntry(ReferenceTarget* from, ReferenceTarget* to) { map_[from] = to; }

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* target) {
  if (!target) return nullptr;
  if (ReferenceTarget* done = FindMapping(target)) return done;
  ReferenceTarget* copy = target->Clone(*this);
  if (copy) AddEntry(target, copy);
  return copy;
}

void RemapDir::AddPostPatchProc(std::function<void()> proc) { post_.push_back(std::move(proc)); }

void RemapDir::RunPostPatch() {
  // Procs may add procs.
  for (size_t i = 0; i < post_.size(); ++i) post_[i]();
  post_.clear();
}

ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target) {
  RemapDir remap;
  ReferenceTarget* copy = remap.CloneRef(target);
  remap.RunPostPatch();
  return copy;
}
