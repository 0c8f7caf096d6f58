#include "frame/delay_callback.h"

#include <algorithm>
#include <vector>

#include "coreinterface.h"
#include "frame/strings.h"
#include "hostui.h"
#include "inode.h"
#include "resource.h"

namespace {

struct DummyState {
  HWND window = nullptr;
  HWND owner = nullptr;
  bool registered = false;
  ATOM atom = 0;
  // What the module posted and has not run yet: the window runs nothing else.
  std::vector<DelayCallback*> pending;
};
DummyState& State() {
  static DummyState state;
  return state;
}

const TCHAR kDummyClass[] = _T("Zevrin3Dummy");

// Made during static construction, destroyed at unload.
struct DummyWindowLifetime {
  DummyWindowLifetime() { DummyWindow::Create(); }
  ~DummyWindowLifetime() { DummyWindow::Destroy(); }
} dummyWindowLifetime;

}  // namespace

void DummyWindow::Create() {
  DummyState& s = State();
  s.window = nullptr;
  s.registered = false;
  // No instance handle: the module handle is not known yet during static construction.
  WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  wc.lpszClassName = kDummyClass;
  s.atom = RegisterClass(&wc);
  if (!s.atom) return;
  s.registered = true;
  s.owner = GetCOREInterface()->GetMAXHWnd();
  s.window = CreateWindowEx(0, kDummyClass, _T("dummy"), WS_POPUP, 0, 0, 0, 0, s.owner,
                            nullptr, nullptr, nullptr);
}

void DummyWindow::Destroy() {
  DummyState& s = State();
  std::vector<DelayCallback*> pending;
  pending.swap(s.pending);
  for (DelayCallback* cb : pending) cb->DeleteThis();
  // The host's main window may be gone at unload, and ours with it.
  if (s.window && IsWindow(s.owner) && IsWindow(s.window)) DestroyWindow(s.window);
  s.window = nullptr;
  if (s.registered) UnregisterClass(kDummyClass, nullptr);
  s.registered = false;
}

HWND DummyWindow::Handle() { return State().window; }

LRESULT CALLBACK DummyWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER && lParam) {
    auto* cb = reinterpret_cast<DelayCallback*>(lParam);
    auto& pending = State().pending;
    auto it = std::find(pending.begin(), pending.end(), cb);
    // Only what the module posted and is still waiting: a stray WM_USER names no callback
    // of ours, or one already run and deleted.
    if (it != pending.end()) {
      pending.erase(it);
      cb->Run();
      cb->DeleteThis();
    }
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int PostDelayCallback(DelayCallback* callback) {
  if (!callback) return 0;
  DummyState& s = State();
  if (!s.window) {
    callback->DeleteThis();
    return 0;
  }
  s.pending.push_back(callback);
  if (!PostMessage(s.window, WM_USER, 0, LPARAM(callback))) {
    s.pending.pop_back();
    callback->DeleteThis();
    return 0;
  }
  return 1;
}

int PendingDelayCallbacks() { return int(State().pending.size()); }

SetCurEditObjectDelayCallback::SetCurEditObjectDelayCallback(int withUndo,
                                                             ReferenceTarget* object,
                                                             INode* node)
    : undo_(withUndo) {
  refs_.SetRefs({object, node});
}

void SetCurEditObjectDelayCallback::Run() {
  ReferenceTarget* object = refs_.GetReference(0);
  if (!object) return;
  auto* node = static_cast<INode*>(refs_.GetReference(1));
  if (undo_) theHold.Begin();
  Interface7* ip = GetCOREInterface7();
  // The modify panel first, so that the panel shows the object's stack.
  ip->SetCommandPanelMode(COMMAND_PANEL_MODIFY);
  ip->SetCurEditObject(object, node);
  if (undo_) theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

int PostSetCurEditObject(ReferenceTarget* object, INode* node) {
  return PostDelayCallback(new SetCurEditObjectDelayCallback(1, object, node));
}
