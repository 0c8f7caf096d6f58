// Time-change callbacks: told of every change of the host's time, in the order registered,
// and never after they were unregistered, even during a telling.
#include <gtest/gtest.h>

#include <vector>

#include "host.h"

namespace {

struct TimeChangeListener : TimeChangeCallback {
  explicit TimeChangeListener(std::vector<std::pair<int, TimeValue>>* log, int id) : log(log), id(id) {}
  void TimeChanged(TimeValue t) override {
    log->push_back({id, t});
    if (other) GetCOREInterface7()->UnRegisterTimeChangeCallback(other);
  }
  std::vector<std::pair<int, TimeValue>>* log;
  int id;
  TimeChangeCallback* other = nullptr;
};

TEST(TimeChange, CallbacksHearEachChangeInOrderUntilUnregistered) {
  Interface* core = GetCOREInterface();
  Interface7* ip = GetCOREInterface7();
  core->SetTime(0);
  std::vector<std::pair<int, TimeValue>> log;
  TimeChangeListener a(&log, 1), b(&log, 2), c(&log, 3);
  ip->RegisterTimeChangeCallback(&a);
  ip->RegisterTimeChangeCallback(&b);
  ip->RegisterTimeChangeCallback(&a);  // once only
  core->SetTime(160);
  core->SetTime(160);  // no change, nothing told
  using Log = std::vector<std::pair<int, TimeValue>>;
  EXPECT_EQ(log, (Log{{1, 160}, {2, 160}}));

  // One callback unregistering a later one during a telling: the later one is skipped.
  log.clear();
  a.other = &b;
  ip->RegisterTimeChangeCallback(&c);
  core->SetTime(320);
  EXPECT_EQ(log, (Log{{1, 320}, {3, 320}}));
  log.clear();
  a.other = nullptr;
  ip->UnRegisterTimeChangeCallback(&a);
  ip->UnRegisterTimeChangeCallback(&c);
  ip->UnRegisterTimeChangeCallback(&c);
  core->SetTime(0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
