// Host-internal: keeps targets alive for the host's own undo records.
#pragma once

#include "ref.h"

// While one lives on this thread, ReplaceReference skips its walk for reference loops: the
// scene-file loader checks a whole graph once instead of once per reference.
class HOSTAPI LoopChecksRuledOut {
 public:
  LoopChecksRuledOut();
  ~LoopChecksRuledOut();
  LoopChecksRuledOut(const LoopChecksRuledOut&) = delete;
  LoopChecksRuledOut& operator=(const LoopChecksRuledOut&) = delete;

 private:
  bool before_;
};

class RefKeeper : public ReferenceMaker {
 public:
  explicit RefKeeper(int n) : slots_(n, nullptr) {}
  ~RefKeeper() override {
    for (int i = 0; i < int(slots_.size()); ++i) Keep(i, nullptr);
  }
  // Sets slot i without undo; a target left without dependents is deleted.
  void Keep(int i, ReferenceTarget* target) {
    ReferenceTarget* old = slots_[i];
    if (old == target) return;
    SwapReference(i, target);
    if (old) old->DeleteIfUnreferenced();
  }
  // Sets slot i without undo, leaving what it held to its other makers.
  void Hold(int i, ReferenceTarget* target) {
    if (slots_[i] != target) SwapReference(i, target);
  }
  ReferenceTarget* Get(int i) const { return slots_[i]; }

  int NumRefs() override { return int(slots_.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < int(slots_.size()) ? slots_[i] : nullptr;
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < int(slots_.size())) slots_[i] = target;
  }

 private:
  std::vector<ReferenceTarget*> slots_;
};
