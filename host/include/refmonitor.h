// Watching a target without owning the watcher's reference slots: a monitor holds one
// reference to the target and hands every message it receives to its owner; and makers
// whose links to other targets live outside their reference slots (indirect references).
#pragma once

#include "ref.h"

class HOSTAPI IRefTargMonitor {
 public:
  virtual ~IRefTargMonitor();
  // A message from the watched target, as NotifyRefChanged receives it.
  virtual RefResult ProcessRefTargMonitorMsg(const Interval& changeInt, RefTargetHandle target,
                                             PartID& partID, RefMessage message,
                                             bool fromMonitoredTarget) = 0;
  // Asked while dependents are enumerated; 0 continues the enumeration.
  virtual int ProcessEnumDependents(const DependentCallback& callback) { return 0; }
};

class HOSTAPI RefTargMonitorRefMaker : public ReferenceMaker {
 public:
  RefTargMonitorRefMaker(IRefTargMonitor& owner, RefTargetHandle target = nullptr);
  ~RefTargMonitorRefMaker() override;

  RefTargetHandle GetRefTarg() const { return target_; }
  // Watches another target (or none); not recorded for undo. REF_FAIL, watching what it
  // watched, when the target depends on the owner (a loop).
  RefResult SetRefTarg(RefTargetHandle target);

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) target_ = target;
  }

 private:
  IRefTargMonitor& owner_;
  RefTargetHandle target_ = nullptr;
};

class HOSTAPI IIndirectReferenceMaker {
 public:
  virtual ~IIndirectReferenceMaker();
  virtual int NumIndirectRefs() { return 0; }
  virtual RefTargetHandle GetIndirectReference(int i) { return nullptr; }
  virtual void SetIndirectReference(int i, RefTargetHandle target) {}
  virtual bool ShouldPersistIndirectRef(RefTargetHandle target) { return true; }
};
