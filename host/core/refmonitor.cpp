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

void RefTargMonitorRefMaker::SetRefTarg(RefTargetHandle target) {
  HoldSuspend suspend;
  // Watching never keeps a node alive on its own: the monitor is not its owner.
  ReplaceReference(0, target, false);
}

RefResult RefTargMonitorRefMaker::NotifyRefChanged(const Interval& changeInt, RefTargetHandle target,
                                                   PartID& partID, RefMessage message, bool) {
  const RefResult r = owner_.ProcessRefTargMonitorMsg(changeInt, target, partID, message, true);
  return r;
}
