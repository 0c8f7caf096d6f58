// A dependent that keeps every message its target sends it, for tests of what reaches the
// objects above.
#pragma once

#include <algorithm>
#include <vector>

#include "frame/reference_holder.h"

struct MessageListener : ReferenceHolder {
  std::vector<RefMessage> got;
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m,
                             bool) override {
    got.push_back(m);
    return REF_SUCCEED;
  }
  bool Got(RefMessage m) const { return std::find(got.begin(), got.end(), m) != got.end(); }
};
