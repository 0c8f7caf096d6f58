/*
 * Checks the host's notification registry through one callback, OnNotify, whose param is a
 * Listener. Each call appends the listener's name and the code in decimal to a shared log, so
 * kCode (0x7F01) logs as "a:32513" and kCode + 1 as "a:32514". From inside a call, a listener can
 * also unsubscribe another listener or subscribe itself to kCode + 1, which shows how edits made
 * during a broadcast affect it. Registrations are global, so each test removes its stack listeners
 * before it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace {

constexpr int kCode = 0x7F01;

// Options read by OnNotify. log points at the test's vector, so every listener of a test writes
// into one ordered record.
struct Listener {
  std::string name;
  std::vector<std::string>* log;
  void* lastCallParam = nullptr;
  Listener* removeOnCall = nullptr;
  bool addOnCall = false;
};

// Logs first and then applies the listener's edits, so the call that makes an edit is always
// recorded.
void OnNotify(void* param, NotifyInfo* info) {
  auto* l = static_cast<Listener*>(param);
  l->log->push_back(l->name + ":" + std::to_string(info->intcode));
  l->lastCallParam = info->callParam;
  if (l->removeOnCall) UnRegisterNotification(OnNotify, l->removeOnCall, kCode);
  if (l->addOnCall) RegisterNotification(OnNotify, l, kCode + 1);
}

TEST(Notifications, BroadcastReachesSubscribersInRegistrationOrder) {
  std::vector<std::string> log;
  Listener a{"a", &log}, b{"b", &log}, c{"c", &log};
  RegisterNotification(OnNotify, &b, kCode);
  RegisterNotification(OnNotify, &a, kCode);
  RegisterNotification(OnNotify, &a, kCode);  // once only
  RegisterNotification(OnNotify, &c, kCode + 1);
  int payload = 0;
  BroadcastNotification(kCode, &payload);
  EXPECT_EQ(log, (std::vector<std::string>{"b:32513", "a:32513"}));
  EXPECT_EQ(a.lastCallParam, &payload);
  // c listens to kCode + 1 only, so the kCode broadcast never reached it.
  EXPECT_EQ(c.lastCallParam, nullptr);

  // Given a code, unregistering answers how many subscriptions it removed: b's one, then none.
  EXPECT_EQ(UnRegisterNotification(OnNotify, &b, kCode), 1);
  EXPECT_EQ(UnRegisterNotification(OnNotify, &b, kCode), 0);
  log.clear();
  BroadcastNotification(kCode);
  EXPECT_EQ(log, (std::vector<std::string>{"a:32513"}));
  // Without a code every subscription of the pair goes: answered 1, then 0.
  RegisterNotification(OnNotify, &a, kCode + 1);
  EXPECT_EQ(UnRegisterNotification(OnNotify, &a), 1);
  EXPECT_EQ(UnRegisterNotification(OnNotify, &a), 0);
  log.clear();
  BroadcastNotification(kCode);
  BroadcastNotification(kCode + 1);
  EXPECT_EQ(log, (std::vector<std::string>{"c:32514"}));
  // Without this, the registry would keep a pointer to c after the test's stack is gone.
  UnRegisterNotification(OnNotify, &c);
}

TEST(Notifications, ChangesDuringABroadcastApplyFromTheNextOne) {
  std::vector<std::string> log;
  Listener a{"a", &log}, b{"b", &log};
  a.removeOnCall = &b;  // a unsubscribes b, which has not been called yet
  a.addOnCall = true;   // and subscribes itself to another code
  RegisterNotification(OnNotify, &a, kCode);
  RegisterNotification(OnNotify, &b, kCode);
  BroadcastNotification(kCode);
  // a removes b before b's turn, so b is not called. a's new subscription does not answer this
  // kCode broadcast.
  EXPECT_EQ(log, (std::vector<std::string>{"a:32513"}));
  log.clear();
  BroadcastNotification(kCode + 1);
  // The subscription a made during the last broadcast answers this one.
  EXPECT_EQ(log, (std::vector<std::string>{"a:32514"}));
  // Removes both of a's codes; b is already gone.
  UnRegisterNotification(OnNotify, &a);
}

}  // namespace
