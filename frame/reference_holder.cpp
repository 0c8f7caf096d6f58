/*
 * Holds a resizable list of reference slots; the host writes into the slots through `SetReference`
 * when `ReplaceReference` is called, and out-of-range indices are ignored both ways. The
 * destructor drops every reference by shrinking the list to zero.
 */
#include "frame/reference_holder.h"

#include "hold.h"

ReferenceHolder::~ReferenceHolder() { SetNumRefs(0); }

RefTargetHandle ReferenceHolder::GetReference(int i) {
  return i >= 0 && i < int(refs_.size()) ? refs_[i] : nullptr;
}

void ReferenceHolder::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < int(refs_.size())) refs_[i] = target;
}

void ReferenceHolder::SetNumRefs(int n) {
  HoldSuspend suspend;
  // Every slot is released through the host before the list is resized, so no old target stays
  // referenced.
  for (int i = 0; i < int(refs_.size()); ++i) ReplaceReference(i, nullptr);
  refs_.assign(n > 0 ? n : 0, nullptr);
}

void ReferenceHolder::SetRef(ReferenceTarget* target) {
  HoldSuspend suspend;
  SetNumRefs(1);
  // `SetNumRefs(1)` has just emptied the list, so the new target lands in slot 0.
  ReplaceReference(0, target);
}

void ReferenceHolder::SetRefs(const std::vector<ReferenceTarget*>& targets) {
  HoldSuspend suspend;
  SetNumRefs(int(targets.size()));
  for (int i = 0; i < int(targets.size()); ++i) ReplaceReference(i, targets[i]);
}
