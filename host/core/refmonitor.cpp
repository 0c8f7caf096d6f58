#include "refmonitor.h"

#include "hold.h"

IRefTargMonitor::~IRefTargMonitor() = default;
IIndirectReferenceMaker::~IIndirectReferenceMaker() = default;

RefTargMonitorRefMaker::RefTargMonitorRefMaker(IRefTargMonitor& owner, RefTargetHandle target)
    : owner_(owner) {
  SetRefTarg(target);
}

RefTargMonitorRefMaker::~RefTargMonitorRefMaker() {
  HoldSuspend suspend;
  DeleteAllRefsFromMe();
}

RefResult RefTargMonitorRefMaker::SetRefTarg(RefTargetHandle target) {
  // The owner hears what the target says: a target that hears from the owner would send
  // every message round for ever.
  auto* owner = dynamic_cast<ReferenceMaker*>(&owner_);
  if (target && target != target_ && owner && owner->WouldLoop(target)) return REF_FAIL;
  HoldSuspend suspend;
  // Watching never keeps a node alive on its own: the monitor is not its owner.
  return ReplaceReference(0, target, false);
}

RefResult RefTargMonitorRefMaker::NotifyRefChanged(const Interval& changeInt, RefTargetHandle target,
                                                   PartID& partID, RefMessage message, bool) {
  const RefResult r = owner_.ProcessRefTargMonitorMsg(changeInt, target, partID, message, true);
  return r;
}
