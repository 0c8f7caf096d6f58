#include "notify.h"

#include <vector>

namespace {

struct Subscription {
  NOTIFYPROC proc;
  void* param;
  int code;
  bool live;
};

struct Registry {
  std::vector<Subscription> subs;
  int broadcasting = 0;

  // Entries removed during a broadcast are only marked; they are swept afterwards so
  // that indices stay valid for the broadcasts in progress.
  void Sweep() {
    if (broadcasting > 0) return;
    std::erase_if(subs, [](const Subscription& s) { return !s.live; });
  }
};

Registry& TheRegistry() {
  static Registry* r = new Registry();  // modules unsubscribe during static teardown
  return *r;
}

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  if (!proc) return 0;
  Registry& r = TheRegistry();
  for (const Subscription& s : r.subs)
    if (s.live && s.proc == proc && s.param == param && s.code == code) return 1;
  r.subs.push_back({proc, param, code, true});
  return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
  Registry& r = TheRegistry();
  for (Subscription& s : r.subs)
    if (s.live && s.proc == proc && s.param == param && s.code == code) {
      s.live = false;
      r.Sweep();
      return 1;
    }
  return 0;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param) {
  Registry& r = TheRegistry();
  int found = 0;
  for (Subscription& s : r.subs)
    if (s.live && s.proc == proc && s.param == param) {
      s.live = false;
      found = 1;
    }
  r.Sweep();
  return found;
}

void BroadcastNotification(int code, void* callParam) {
  Registry& r = TheRegistry();
  ++r.broadcasting;
  const size_t n = r.subs.size();  // subscribers added now wait for the next broadcast
  for (size_t i = 0; i < n; ++i) {
    Subscription s = r.subs[i];
    if (!s.live || s.code != code) continue;
    NotifyInfo info{code, callParam};
    s.proc(s.param, &info);
  }
  --r.broadcasting;
  r.Sweep();
}
