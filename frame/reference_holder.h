// A reference maker that only holds references, so that undo records and clipboards keep
// the scene objects they point at alive.
#pragma once

#include "ref.h"

#include <vector>

class ReferenceHolder : public ReferenceMaker {
 public:
  ReferenceHolder() = default;
  ~ReferenceHolder() override;

  // Each of these runs with the undo hold suspended: holding is never an undoable edit.
  // Releases every reference and makes the list n empty entries long.
  void SetNumRefs(int n);
  // Holds exactly one target.
  void SetRef(ReferenceTarget* target);
  // Holds the targets in order; null entries stay empty.
  void SetRefs(const std::vector<ReferenceTarget*>& targets);

  // reference maker
  int NumRefs() override { return int(refs_.size()); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override {
    return REF_SUCCEED;
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  std::vector<ReferenceTarget*> refs_;
};
