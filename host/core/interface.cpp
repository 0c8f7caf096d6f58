#include "coreinterface.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "modifier.h"

#include "refkeeper.h"
#include "../ui/ui_internal.h"

Interface::~Interface() = default;
TimeChangeCallback::~TimeChangeCallback() = default;

namespace {

// The time-change callbacks; a removed one leaves a null until the telling is over.
struct TimeChangeList {
  std::vector<TimeChangeCallback*> callbacks;
  int telling = 0;
};
TimeChangeList& TimeChanges() {
  static TimeChangeList* list = new TimeChangeList();  // lives until the process ends
  return *list;
}

void TellTimeChanged(TimeValue t) {
  TimeChangeList& list = TimeChanges();
  ++list.telling;
  // Callbacks registered while telling wait for the next change.
  const size_t n = list.callbacks.size();
  for (size_t i = 0; i < n && i < list.callbacks.size(); ++i)
    if (TimeChangeCallback* cb = list.callbacks[i]) cb->TimeChanged(t);
  if (--list.telling == 0)
    std::erase(list.callbacks, nullptr);
}

// The main window stands for the whole host: every host and plug-in dialog is owned by it,
// so a modal window that disables it disables the host's other shown windows too (a user
// cannot work a rollout behind a pick dialog), and they come back as it ends, with the one
// the user was in active again (the main window itself is never shown).
struct ModalState {
  std::vector<HWND> disabled;
  HWND returnTo = nullptr;
  DWORD returnSince = 0;  // when the last modal window ended, in ticks
};
ModalState& Modal() {
  static ModalState* state = new ModalState();
  return *state;
}
constexpr UINT kReturnActivationTimer = WM_APP + 1;
// How long the display gets to answer, a busy machine included.
constexpr DWORD kReturnActivationTicks = 5000;

BOOL CALLBACK DisableShownWindow(HWND w, LPARAM main) {
  if (w != HWND(main) && IsWindowVisible(w) && IsWindowEnabled(w)) {
    EnableWindow(w, FALSE);
    Modal().disabled.push_back(w);
  }
  return TRUE;
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ModalState& modal = Modal();
  switch (msg) {
    case WM_ENABLE:
      if (!wp) {
        // A modal window opening before the last one's activation came back returns to the
        // window the user was in before both, not to whatever is active in between.
        const HWND active = GetActiveWindow();
        const bool pending = modal.returnTo && KillTimer(hwnd, kReturnActivationTimer);
        if (!pending || (active && active != hwnd && IsWindowVisible(active))) modal.returnTo = active;
        EnumThreadWindows(GetCurrentThreadId(), DisableShownWindow, LPARAM(hwnd));
      } else {
        for (HWND w : modal.disabled)
          if (IsWindow(w)) EnableWindow(w, TRUE);
        modal.disabled.clear();
        // The ended modal window hands activation to its owner, which the user cannot see,
        // or to nothing. The window the user was in takes it back once the display has moved
        // its focus off the closed one: timers come after the display's events, and the
        // display may be slow, so it is asked again until it answers.
        if (modal.returnTo) {
          modal.returnSince = GetTickCount();
          SetTimer(hwnd, kReturnActivationTimer, USER_TIMER_MINIMUM, nullptr);
        }
      }
      break;
    case WM_TIMER: {
      if (wp != kReturnActivationTimer) break;
      const HWND w = modal.returnTo;
      const HWND active = GetActiveWindow();
      const bool gone = !w || !IsWindow(w) || !IsWindowVisible(w) || !IsWindowEnabled(w);
      // Another shown window took the activation meanwhile: the user chose it.
      const bool elsewhere = active && active != hwnd && active != w && IsWindowVisible(active);
      if (gone || elsewhere || active == w || GetTickCount() - modal.returnSince > kReturnActivationTicks) {
        KillTimer(hwnd, kReturnActivationTimer);
        modal.returnTo = nullptr;
        return 0;
      }
      SetForegroundWindow(w);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

INode* FindByName(INode* node, const TCHAR* name) {
  INodeList nodes;
  CollectSubtree(node, nodes);
  for (INode* n : nodes)
    if (!n->IsRootNode() && _tcscmp(n->GetName(), name) == 0) return n;
  return nullptr;
}

}  // namespace

class CoreInterface : public Interface {
 public:
  CoreInterface() : sceneKeeper_(1) {
    root_ = new INode();
    root_->isRoot_ = true;
    root_->SetName(_T("Scene Root"));
    sceneKeeper_.Keep(0, root_);
  }

  HWND GetMAXHWnd() override {
    if (!mainWnd_) {
      // Its icons are what plug-in dialogs borrow for their own caption.
      WNDCLASSEX wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = MainWndProc;
      wc.hInstance = GetModuleHandle(nullptr);
      wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
      wc.hIconSm = HICON(LoadImage(nullptr, IDI_APPLICATION, IMAGE_ICON,
                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                   LR_SHARED));
      wc.lpszClassName = _T("ZHostMainWindow");
      RegisterClassEx(&wc);
      mainWnd_ = CreateWindowEx(0, wc.lpszClassName, _T("zhost"), WS_OVERLAPPEDWINDOW, 0, 0,
                                640, 480, nullptr, nullptr, wc.hInstance, nullptr);
    }
    return mainWnd_;
  }

  TimeValue GetTime() override { return time_; }
  void SetTime(TimeValue t) override {
    if (t == time_) return;
    time_ = t;
    TellTimeChanged(t);
  }
  int GetFrameRate() override { return frameRate_; }
  void SetFrameRate(int fps) override {
    if (fps > 0 && TIME_TICKSPERSEC % fps == 0) frameRate_ = fps;
  }

  INode* GetRootNode() override { return root_; }

  INode* CreateObjectNode(ReferenceTarget* object, const TCHAR* name, INode* parent) override {
    auto* node = new INode();
    node->SetName(name);
    node->SetObjectRef(object);
    (parent ? parent : root_)->AttachChild(node);
    return node;
  }

  void DeleteNode(INode* node) override {
    if (!node || node->IsRootNode()) return;
    // Children move up to the deleted node's parent, as a user would expect.
    INode* parent = node->GetParentNode();
    std::vector<INode*> children;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
      if (INode* child = node->GetChildNode(i)) children.push_back(child);
    if (parent)
      for (INode* child : children) parent->AttachChild(child);
    node->Detach();
  }

  INode* GetINodeByName(const TCHAR* name) override {
    return name ? FindByName(root_, name) : nullptr;
  }

  void ResetScene() override {
    HoldSuspend suspend;
    // Last first, each step removing one slot whatever the child says.
    while (root_->NumberOfChildren() > 0) root_->RemoveChild(root_->NumberOfChildren() - 1);
    theHold.ClearUndoStack();
  }

  bool GetQuietMode() override { return quiet_; }
  void SetQuietMode(bool quiet) override { quiet_ = quiet; }

  void EnableAccelerators() override { accelerators_ = true; }
  void DisableAccelerators() override { accelerators_ = false; }
  bool GetAcceleratorsEnabled() override { return accelerators_; }

  Color GetAmbient(TimeValue, Interval&) override { return ambient_; }
  void SetAmbient(TimeValue, const Color& color) override { ambient_ = color; }

 private:
  RefKeeper sceneKeeper_;
  INode* root_ = nullptr;
  HWND mainWnd_ = nullptr;
  TimeValue time_ = 0;
  int frameRate_ = 30;
  bool quiet_ = false;
  bool accelerators_ = true;
  Color ambient_{0, 0, 0};
};

Interface* GetCOREInterface() {
  static CoreInterface* core = new CoreInterface();  // lives until the process ends
  return core;
}

void Interface7::RegisterTimeChangeCallback(TimeChangeCallback* callback) {
  if (!callback) return;
  auto& callbacks = TimeChanges().callbacks;
  if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
    callbacks.push_back(callback);
}

void Interface7::UnRegisterTimeChangeCallback(TimeChangeCallback* callback) {
  TimeChangeList& list = TimeChanges();
  auto it = std::find(list.callbacks.begin(), list.callbacks.end(), callback);
  if (it == list.callbacks.end() || !callback) return;
  if (list.telling) *it = nullptr;
  else list.callbacks.erase(it);
}

MacroRecorder* GetMacroRecorder() {
  static MacroRecorder* recorder = new MacroRecorder();
  return recorder;
}

void CenterWindow(HWND window, HWND parent) {
  if (!window) return;
  RECT w, p;
  GetWindowRect(window, &w);
  if (parent && IsWindow(parent)) {
    GetWindowRect(parent, &p);
  } else {
    p = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int x = p.left + ((p.right - p.left) - (w.right - w.left)) / 2;
  int y = p.top + ((p.bottom - p.top) - (w.bottom - w.top)) / 2;
  // Wholly on the screen where it fits, else with its title bar in reach: a dialog taller
  // than its parent near the screen's top edge could not be moved.
  MONITORINFO m{};
  m.cbSize = sizeof(m);
  if (GetMonitorInfo(MonitorFromRect(&p, MONITOR_DEFAULTTONEAREST), &m)) {
    const RECT& a = m.rcWork;
    x = std::max(LONG(std::min(LONG(x), a.right - (w.right - w.left))), a.left);
    y = std::max(LONG(std::min(LONG(y), a.bottom - (w.bottom - w.top))), a.top);
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int HostMessageBox(HWND owner, const TCHAR* text, const TCHAR* caption, UINT type) {
  if (GetCOREInterface()->GetQuietMode()) {
    switch (type & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL: return IDYES;
      case MB_RETRYCANCEL: return IDCANCEL;
      case MB_ABORTRETRYIGNORE: return IDABORT;
      default: return IDOK;
    }
  }
  return MessageBox(owner, text, caption, type);
}

// ---------------------------------------------------------------------------------------
// scripted answers to modal dialogs

namespace {

struct ModalAnswer {
  HHOOK hook = nullptr;
  std::function<void(HWND)> answer;
  HWND answered = nullptr;  // the dialog the last answer went to
};
thread_local ModalAnswer t_modal;

constexpr UINT_PTR kAnswerTimer = 0x5A17;

void CALLBACK AnswerTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  t_modal.answered = hwnd;
  auto answer = std::move(t_modal.answer);
  t_modal.answer = nullptr;
  if (answer) answer(hwnd);
}

LRESULT CALLBACK ModalHook(int code, WPARAM wp, LPARAM lp) {
  HHOOK hook = t_modal.hook;
  if (code == HCBT_ACTIVATE) {
    HWND hwnd = reinterpret_cast<HWND>(wp);
    TCHAR cls[16] = {};
    GetClassName(hwnd, cls, 16);
    // The dialog being answered may be activated again while it closes: an answer armed
    // from inside it is for the next dialog.
    if (_tcscmp(cls, _T("#32770")) == 0 && hwnd != t_modal.answered) {
      UnhookWindowsHookEx(hook);
      t_modal.hook = nullptr;
      // Answer from inside the dialog's own message loop, once it runs.
      SetTimer(hwnd, kAnswerTimer, 0, AnswerTimer);
    }
  }
  return CallNextHookEx(hook, code, wp, lp);
}

}  // namespace

bool ModalAnswerPending() { return t_modal.hook != nullptr; }

void CancelModalAnswer() {
  if (t_modal.hook) UnhookWindowsHookEx(t_modal.hook);
  t_modal.hook = nullptr;
  t_modal.answer = nullptr;
}

bool AnswerNextModalDialog(std::function<void(HWND)> answer) {
  if (t_modal.hook) UnhookWindowsHookEx(t_modal.hook);
  t_modal.answer = std::move(answer);
  t_modal.hook = SetWindowsHookEx(WH_CBT, ModalHook, nullptr, GetCurrentThreadId());
  return t_modal.hook != nullptr;
}
