// The host windows that hold rollouts: material editor, render-effects dialog, command panel;
// the host's extended interface and its message loop.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "hold.h"
#include "hostui.h"
#include "inode.h"
#include "mtl.h"
#include "renderelements.h"
#include "ui_internal.h"

HitByNameDlgCallback::~HitByNameDlgCallback() = default;
PickNodeCallback::~PickNodeCallback() = default;
PickModeCallback::~PickModeCallback() = default;

namespace {

constexpr int kRollupWidth = 300;
// Material rollouts are drawn for a wider column (216 dialog units in an 8-point font).
constexpr int kMaterialRollupWidth = 340;
constexpr int kListWidth = 200;
constexpr int kListId = 100;
constexpr int kElementListId = 101;

HFONT UiFont() {
  static HFONT font = [] {
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    _tcscpy(lf.lfFaceName, _T("MS UI Gothic"));
    return CreateFontIndirect(&lf);
  }();
  return font;
}

std::vector<HWND>& HostWindows() {
  static std::vector<HWND> windows;
  return windows;
}

// A top-level window with a rollup on its right and, for some, lists on its left.
class RolloutWindow {
 public:
  virtual ~RolloutWindow() = default;

  HWND Window() {
    if (!hwnd_) Make();
    return hwnd_;
  }
  IRollupWindow* Rollup() {
    Window();
    return rollup_;
  }
  virtual IRolloutHost* Host() = 0;

 protected:
  virtual const TCHAR* Title() = 0;
  virtual int ListsWidth() { return 0; }
  virtual int RollupWidth() { return kRollupWidth; }
  virtual void MakeLists() {}
  virtual void LayoutLists(int w, int h) {}
  virtual void OnCommand(int id, int code) {}
  // The window closes: what it shows goes.
  virtual void OnClose() {}
  // A message of the window's own; true when handled.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp) { return false; }

  HWND hwnd_ = nullptr;
  IRollupWindow* rollup_ = nullptr;

 private:
  void Make() {
    InitCustomControls();
    static const TCHAR* kClass = _T("ZHostRolloutWindow");
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoEx(HostUiInstance(), kClass, &wc)) {
      wc.lpfnWndProc = Proc;
      wc.hInstance = HostUiInstance();
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      wc.lpszClassName = kClass;
      RegisterClassEx(&wc);
    }
    const int w = ListsWidth() + RollupWidth() + 40;
    hwnd_ = CreateWindowEx(0, kClass, Title(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, w,
                           640, GetCOREInterface()->GetMAXHWnd(), nullptr, HostUiInstance(),
                           this);
    if (!hwnd_) return;
    HWND r = CreateWindowEx(WS_EX_CLIENTEDGE, ROLLUPWINDOWCLASS, nullptr,
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, 0, 0, 10, 10,
                            hwnd_, nullptr, HostUiInstance(), nullptr);
    SendMessage(r, WM_SETFONT, WPARAM(UiFont()), 0);
    rollup_ = GetIRollup(r);
    MakeLists();
    Layout();
    HostWindows().push_back(hwnd_);
  }
  void Layout() {
    RECT c;
    GetClientRect(hwnd_, &c);
    const int lw = ListsWidth();
    LayoutLists(lw, c.bottom);
    if (rollup_) MoveWindow(rollup_->GetHwnd(), lw, 0, c.right - lw, c.bottom, TRUE);
  }
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<RolloutWindow*>(GetWindowLongPtr(w, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      self = reinterpret_cast<RolloutWindow*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
      SetWindowLongPtr(w, GWLP_USERDATA, LONG_PTR(self));
      self->hwnd_ = w;
    }
    if (!self) return DefWindowProc(w, msg, wp, lp);
    if (self->OnMessage(msg, wp, lp)) return 0;
    switch (msg) {
      case WM_SIZE: self->Layout(); return 0;
      case WM_COMMAND: self->OnCommand(LOWORD(wp), HIWORD(wp)); return 0;
      case WM_CLOSE:
        // Closing hides the window and ends what it shows; the window itself stays.
        self->OnClose();
        ShowWindow(w, SW_HIDE);
        return 0;
      case WM_DESTROY: {
        auto& all = HostWindows();
        all.erase(std::remove(all.begin(), all.end(), w), all.end());
        ReleaseIRollup(self->rollup_);
        self->rollup_ = nullptr;
        self->hwnd_ = nullptr;
        return 0;
      }
    }
    return DefWindowProc(w, msg, wp, lp);
  }
};

// The rollup part shared by the three hosts.
template <class Base>
class RolloutHostOf : public Base {
 public:
  explicit RolloutHostOf(RolloutWindow* window) : window_(window) {}
  HWND AddRollupPage(HINSTANCE inst, const TCHAR* templ, DLGPROC proc, const TCHAR* title,
                     LPARAM param, DWORD flags, int category) override {
    IRollupWindow* r = window_->Rollup();
    const int i = r ? r->AppendRollup(inst, templ, proc, title, param, flags, category) : -1;
    return i >= 0 ? r->GetPanelDlg(i) : nullptr;
  }
  void DeleteRollupPage(HWND page) override {
    IRollupWindow* r = window_->Rollup();
    const int i = r ? r->GetPanelIndex(page) : -1;
    if (i >= 0) r->DeleteRollup(i, 1);
  }
  void RollupMouseMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) override {
    if (IRollupWindow* r = window_->Rollup()) r->DlgMouseMessage(page, msg, wp, lp);
  }
  IRollupWindow* GetIRollup() override { return window_->Rollup(); }
  TimeValue GetTime() override { return GetCOREInterface()->GetTime(); }

 protected:
  RolloutWindow* window_;
};

// ---------------------------------------------------------------------------------------

class MaterialEditor : public RolloutWindow {
 public:
  class Params : public RolloutHostOf<IMtlParams> {
   public:
    using RolloutHostOf::RolloutHostOf;
    void MtlChanged() override { ++changes; }
    HWND GetEditorHWnd() override { return window_->Window(); }
    int changes = 0;
  };

  IRolloutHost* Host() override { return &params_; }
  Params& GetParams() { return params_; }

  bool Edit(MtlBase* obj) {
    if (obj && dlg_ && shown_ && obj->ClassID() == shown_->ClassID() &&
        obj->SuperClassID() == shown_->SuperClassID()) {
      dlg_->SetThing(obj);  // same class: the rollouts stay and show the new object
      shown_ = obj;
      return true;
    }
    OnClose();
    if (!obj) return true;
    shown_ = obj;
    dlg_ = obj->CreateParamDlg(Window(), &params_);
    SetWindowText(Window(), (MSTR(_T("Material Editor - ")) + obj->GetName()).c_str());
    return true;
  }

 protected:
  const TCHAR* Title() override { return _T("Material Editor"); }
  int RollupWidth() override { return kMaterialRollupWidth; }
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_TEXMAP_BUTTON) return false;
    // Posted: the owner counts only while it is still what the editor shows.
    auto* owner = reinterpret_cast<MtlBase*>(lp);
    const int slot = int(wp);
    if (!owner || owner != shown_ || slot < 0 || slot >= owner->NumSubTexmaps()) return true;
    if (Texmap* map = owner->GetSubTexmap(slot)) {
      Edit(map);
      return true;
    }
    BOOL isNew = FALSE, cancel = FALSE;
    MtlBase* picked = GetCOREInterface7()->DoMaterialBrowseDlg(Window(), BROWSE_MAPSONLY | BROWSE_INCNONE,
                                                              isNew, cancel);
    if (cancel || !picked) return true;
    theHold.Begin();
    owner->SetSubTexmap(slot, static_cast<Texmap*>(picked));
    theHold.Accept(_T("Parameter Change"));
    return true;
  }
  void OnClose() override {
    if (dlg_) dlg_->DeleteThis();
    dlg_ = nullptr;
    shown_ = nullptr;
  }

 private:
  Params params_{this};
  ParamDlg* dlg_ = nullptr;
  MtlBase* shown_ = nullptr;
};

MaterialEditor& TheMaterialEditor() {
  static MaterialEditor* editor = new MaterialEditor();
  return *editor;
}

// ---------------------------------------------------------------------------------------

class RenderEffectsDialog : public RolloutWindow {
 public:
  IRolloutHost* Host() override { return &params_; }

  bool Edit(ReferenceTarget* obj) {
    Window();
    FillLists();
    if (!obj) {
      Show(nullptr);
      return true;
    }
    for (size_t i = 0; i < effects_.size(); ++i)
      if (effects_[i] == obj) {
        SendMessage(effects_list_, LB_SETCURSEL, i, 0);
        SendMessage(elements_list_, LB_SETCURSEL, WPARAM(-1), 0);
        Show(obj);
        return true;
      }
    for (size_t i = 0; i < elements_.size(); ++i)
      if (elements_[i] == obj) {
        SendMessage(elements_list_, LB_SETCURSEL, i, 0);
        SendMessage(effects_list_, LB_SETCURSEL, WPARAM(-1), 0);
        Show(obj);
        return true;
      }
    return false;
  }

 protected:
  const TCHAR* Title() override { return _T("Render Effects"); }
  int ListsWidth() override { return kListWidth; }
  void MakeLists() override {
    auto label = [&](const TCHAR* text) {
      HWND l = CreateWindowEx(0, _T("STATIC"), text, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd_,
                              nullptr, HostUiInstance(), nullptr);
      SendMessage(l, WM_SETFONT, WPARAM(UiFont()), 0);
      return l;
    };
    auto list = [&](int id) {
      HWND l = CreateWindowEx(WS_EX_CLIENTEDGE, _T("LISTBOX"), nullptr,
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 10, 10, hwnd_,
                              reinterpret_cast<HMENU>(INT_PTR(id)), HostUiInstance(), nullptr);
      SendMessage(l, WM_SETFONT, WPARAM(UiFont()), 0);
      return l;
    };
    effects_label_ = label(_T("Effects"));
    effects_list_ = list(kListId);
    elements_label_ = label(_T("Render Elements"));
    elements_list_ = list(kElementListId);
  }
  void LayoutLists(int w, int h) override {
    const int half = h / 2;
    MoveWindow(effects_label_, 6, 4, w - 12, 18, TRUE);
    MoveWindow(effects_list_, 6, 24, w - 12, half - 30, TRUE);
    MoveWindow(elements_label_, 6, half + 2, w - 12, 18, TRUE);
    MoveWindow(elements_list_, 6, half + 22, w - 12, h - half - 28, TRUE);
  }
  void OnCommand(int id, int code) override {
    if (code != LBN_SELCHANGE) return;
    if (id == kListId) {
      const LRESULT i = SendMessage(effects_list_, LB_GETCURSEL, 0, 0);
      SendMessage(elements_list_, LB_SETCURSEL, WPARAM(-1), 0);
      Show(i >= 0 && size_t(i) < effects_.size() ? effects_[size_t(i)] : nullptr);
    } else if (id == kElementListId) {
      const LRESULT i = SendMessage(elements_list_, LB_GETCURSEL, 0, 0);
      SendMessage(effects_list_, LB_SETCURSEL, WPARAM(-1), 0);
      Show(i >= 0 && size_t(i) < elements_.size() ? elements_[size_t(i)] : nullptr);
    }
  }
  void OnClose() override { Show(nullptr); }

 private:
  void FillLists() {
    effects_.clear();
    elements_.clear();
    SendMessage(effects_list_, LB_RESETCONTENT, 0, 0);
    SendMessage(elements_list_, LB_RESETCONTENT, 0, 0);
    if (RenderEffectList* list = GetRenderEffectList())
      for (int i = 0; i < list->Count(); ++i)
        if (Effect* e = list->Get(i)) {
          effects_.push_back(e);
          SendMessage(effects_list_, LB_ADDSTRING, 0, LPARAM(e->GetName().c_str()));
        }
    if (RenderElementMgr* mgr = GetRenderElementMgr())
      for (int i = 0; i < mgr->NumRenderElements(); ++i)
        if (IRenderElement* e = mgr->GetRenderElement(i)) {
          elements_.push_back(e);
          SendMessage(elements_list_, LB_ADDSTRING, 0, LPARAM(e->ElementName()));
        }
  }
  void Show(ReferenceTarget* obj) {
    if (obj == shown_) return;
    if (obj && dlg_ && shown_ && obj->ClassID() == shown_->ClassID() &&
        obj->SuperClassID() == shown_->SuperClassID()) {
      dlg_->SetThing(obj);  // same class: the rollouts stay and show the new object
      shown_ = obj;
      return;
    }
    if (dlg_) dlg_->DeleteThis();
    dlg_ = nullptr;
    shown_ = obj;
    if (auto* fx = dynamic_cast<SpecialFX*>(obj)) dlg_ = fx->CreateParamDialog(&params_);
  }

  RolloutHostOf<IRendParams> params_{this};
  HWND effects_label_ = nullptr, effects_list_ = nullptr;
  HWND elements_label_ = nullptr, elements_list_ = nullptr;
  std::vector<ReferenceTarget*> effects_, elements_;
  EffectParamDlg* dlg_ = nullptr;
  ReferenceTarget* shown_ = nullptr;
};

RenderEffectsDialog& TheRenderEffectsDialog() {
  static RenderEffectsDialog* dialog = new RenderEffectsDialog();
  return *dialog;
}

// ---------------------------------------------------------------------------------------

class CommandPanel : public RolloutWindow {
 public:
  IRolloutHost* Host() override { return &params_; }
  IObjParam* Params() { return &params_; }

 protected:
  const TCHAR* Title() override { return _T("Command Panel"); }
  void OnClose() override { GetCOREInterface7()->SetCurEditObject(nullptr); }

 private:
  RolloutHostOf<IObjParam> params_{this};
};

CommandPanel& TheCommandPanel() {
  static CommandPanel* panel = new CommandPanel();
  return *panel;
}

// ---------------------------------------------------------------------------------------

void CollectNodes(INode* node, std::vector<INode*>& out) {
  if (!node) return;
  if (!node->IsRootNode()) out.push_back(node);
  for (int i = 0; i < node->NumberOfChildren(); ++i) CollectNodes(node->GetChildNode(i), out);
}

// The user-interface state of the extended interface.
struct UiState {
  int panelMode = COMMAND_PANEL_CREATE;
  Animatable* edited = nullptr;
  INode* editedNode = nullptr;
  PickModeCallback* pick = nullptr;
  HWND pickWindow = nullptr;
  HWND pickList = nullptr;
  std::vector<INode*> pickNodes;
};
UiState& Ui() {
  static UiState* state = new UiState();
  return *state;
}

// Mouse over the pick list: hit test under the cursor, pick on a click, right click ends.
LRESULT CALLBACK PickProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  UiState& ui = Ui();
  Interface7* ip = GetCOREInterface7();
  PickModeCallback* mode = ui.pick;
  const POINT m{short(LOWORD(lp)), short(HIWORD(lp))};
  switch (msg) {
    case WM_MOUSEMOVE:
      if (mode) {
        ViewExp vpt;
        const BOOL hit = mode->HitTest(ip, w, &vpt, m, 0);
        SetCursor(LoadCursor(nullptr, hit ? IDC_CROSS : IDC_NO));
      }
      return 0;
    case WM_LBUTTONUP:
      if (mode) {
        ViewExp vpt;
        if (!mode->HitTest(ip, w, &vpt, m, 0)) return 0;
        vpt.SetClosestHit(ip->PickNode(w, m, mode->GetFilter()));
        if (mode->Pick(ip, &vpt)) ip->ClearPickMode();
      }
      return 0;
    case WM_LBUTTONDOWN: return 0;
    case WM_RBUTTONUP:
      if (mode) {
        ViewExp vpt;
        if (mode->RightClick(ip, &vpt)) ip->ClearPickMode();
      }
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(w, PickProc, 1);
      if (ui.pickList == w) ui.pickList = nullptr;
      break;
  }
  return DefSubclassProc(w, msg, wp, lp);
}

void OpenPickWindow() {
  UiState& ui = Ui();
  ui.pickNodes.clear();
  std::vector<INode*> all;
  CollectNodes(GetCOREInterface()->GetRootNode(), all);
  PickNodeCallback* filter = ui.pick->GetFilter();
  for (INode* n : all)
    if (!filter || filter->Filter(n)) ui.pickNodes.push_back(n);
  static const TCHAR* kClass = _T("ZHostPickWindow");
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoEx(HostUiInstance(), kClass, &wc)) {
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = HostUiInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClass;
    RegisterClassEx(&wc);
  }
  // Not a dialog class: answers scripted for modal dialogs must not take it.
  ui.pickWindow = CreateWindowEx(WS_EX_TOOLWINDOW, kClass, _T("Pick"),
                                 WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 220, 320,
                                 GetCOREInterface()->GetMAXHWnd(), nullptr, HostUiInstance(),
                                 nullptr);
  if (!ui.pickWindow) return;
  RECT c;
  GetClientRect(ui.pickWindow, &c);
  ui.pickList = CreateWindowEx(WS_EX_CLIENTEDGE, _T("LISTBOX"), nullptr,
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, c.right,
                               c.bottom, ui.pickWindow, nullptr, HostUiInstance(), nullptr);
  SendMessage(ui.pickList, WM_SETFONT, WPARAM(UiFont()), 0);
  for (INode* n : ui.pickNodes) SendMessage(ui.pickList, LB_ADDSTRING, 0, LPARAM(n->GetName()));
  SetWindowSubclass(ui.pickList, PickProc, 1, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// the extended interface's user-interface part

void Interface7::SetCommandPanelMode(int mode) {
  Ui().panelMode = mode;
  if (mode == COMMAND_PANEL_MODIFY) TheCommandPanel().Window();
}
int Interface7::GetCommandPanelMode() { return Ui().panelMode; }
void Interface7::SetCurEditObject(Animatable* object, INode* hint) {
  UiState& ui = Ui();
  if (object == ui.edited && hint == ui.editedNode) return;
  Animatable* prev = ui.edited;
  IObjParam* ip = TheCommandPanel().Params();
  if (prev) prev->EndEditParams(ip, BEGIN_EDIT_MODIFY, object);
  ui.edited = object;
  ui.editedNode = hint;
  if (object) object->BeginEditParams(ip, BEGIN_EDIT_MODIFY, prev);
}
Animatable* Interface7::GetCurEditObject() { return Ui().edited; }
INode* Interface7::GetCurEditNode() { return Ui().editedNode; }
IObjParam* Interface7::GetCommandPanel() { return TheCommandPanel().Params(); }

bool Interface7::DoHitByNameDialog(HitByNameDlgCallback* callback) {
  return RunHitByNameDialog(callback);
}
MtlBase* Interface7::DoMaterialBrowseDlg(HWND owner, DWORD flags, BOOL& newMtl, BOOL& cancel) {
  return RunMaterialBrowseDialog(owner, flags, newMtl, cancel);
}

void Interface7::SetPickMode(PickModeCallback* mode) {
  UiState& ui = Ui();
  if (mode == ui.pick) return;
  ClearPickMode();
  if (!mode) return;
  ui.pick = mode;
  OpenPickWindow();
  mode->EnterMode(this);
}
void Interface7::ClearPickMode() {
  UiState& ui = Ui();
  PickModeCallback* mode = ui.pick;
  if (!mode) return;
  ui.pick = nullptr;
  if (ui.pickWindow) DestroyWindow(ui.pickWindow);
  ui.pickWindow = nullptr;
  mode->ExitMode(this);
}
PickModeCallback* Interface7::GetCurPickMode() { return Ui().pick; }
INode* Interface7::PickNode(HWND window, POINT m, PickNodeCallback* filter) {
  UiState& ui = Ui();
  if (!window || window != ui.pickList) return nullptr;
  const LRESULT hit = SendMessage(window, LB_ITEMFROMPOINT, 0, MAKELPARAM(m.x, m.y));
  if (HIWORD(hit)) return nullptr;  // outside every row
  const int row = LOWORD(hit);
  if (row < 0 || size_t(row) >= ui.pickNodes.size()) return nullptr;
  INode* node = ui.pickNodes[size_t(row)];
  return !filter || filter->Filter(node) ? node : nullptr;
}
HWND Interface7::GetPickWindow() { return Ui().pickList; }

IMtlParams* GetMaterialEditor() { return &TheMaterialEditor().GetParams(); }
bool EditInMaterialEditor(MtlBase* obj) { return TheMaterialEditor().Edit(obj); }
IRendParams* GetRenderEffectsDialog() {
  return static_cast<IRendParams*>(TheRenderEffectsDialog().Host());
}
bool EditInRenderEffectsDialog(ReferenceTarget* obj) { return TheRenderEffectsDialog().Edit(obj); }

HWND GetRolloutHostWindow(IRolloutHost* host) {
  if (host == TheMaterialEditor().Host()) return TheMaterialEditor().Window();
  if (host == TheRenderEffectsDialog().Host()) return TheRenderEffectsDialog().Window();
  if (host == TheCommandPanel().Host()) return TheCommandPanel().Window();
  return nullptr;
}

void PumpHostMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (HostAcceleratorKey(msg.message, msg.wParam)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

int RunHostMessageLoop() {
  MSG msg;
  for (;;) {
    bool anyVisible = false;
    for (HWND w : HostWindows())
      if (IsWindowVisible(w)) anyVisible = true;
    if (!anyVisible) return 0;
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) return got == 0 ? int(msg.wParam) : 1;
    // Tab and arrows move between controls of the page that has the focus.
    bool handled = false;
    for (HWND w = msg.hwnd; w && !handled; w = GetParent(w)) {
      TCHAR cls[16] = {};
      GetClassName(w, cls, 16);
      if (_tcscmp(cls, _T("#32770")) == 0) handled = IsDialogMessage(w, &msg) != FALSE;
      if (GetWindowLongPtr(w, GWL_STYLE) & WS_POPUP) break;
      if (!(GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD)) break;
    }
    if (handled || HostAcceleratorKey(msg.message, msg.wParam)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}
