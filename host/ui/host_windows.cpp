// The host windows that hold rollouts: material editor, render-effects dialog, command panel;
// the host's extended interface and its message loop.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../core/refkeeper.h"
#include "hold.h"
#include "hostdlgids.h"
#include "hostui.h"
#include "inode.h"
#include "mtl.h"
#include "renderelements.h"
#include "ui_internal.h"

HitByNameDlgCallback::~HitByNameDlgCallback() = default;
PickNodeCallback::~PickNodeCallback() = default;
PickModeCallback::~PickModeCallback() = default;

namespace {

// Width in pixels of the rollup column in the command panel and render-effects windows.
constexpr int kRollupWidth = 300;
// Material rollouts are drawn for a wider column (216 dialog units in an 8-point font).
constexpr int kMaterialRollupWidth = 340;
// Width of the left-hand list column in the render-effects window.
constexpr int kListWidth = 200;
// Control ids of the effects and render-element lists. OnCommand tells the two lists apart by
// these ids.
constexpr int kListId = 100;
constexpr int kElementListId = 101;

HFONT UiFont() {
  // Made once and shared by every control in these windows. If CreateFontIndirect fails, the null
  // handle is sent with WM_SETFONT as is.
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
  // Top-level host windows that currently exist. Make adds each new one and WM_DESTROY removes it;
  // the message loop keeps running while any of them is visible.
  static std::vector<HWND> windows;
  return windows;
}

// A top-level window with a rollup on its right and, for some, lists on its left.
class RolloutWindow {
 public:
  virtual ~RolloutWindow() = default;

  HWND Window() {
    // The window is built on first use. If creation failed, hwnd_ stays null, so the next call
    // tries again.
    if (!hwnd_) Make();
    return hwnd_;
  }
  IRollupWindow* Rollup() {
    // Forces the window into existence first. This still returns null if creation or the rollup
    // failed.
    Window();
    return rollup_;
  }
  virtual IRolloutHost* Host() = 0;

 protected:
  virtual const TCHAR* Title() = 0;
  virtual int ListsWidth() { return 0; }
  // A strip of controls above the rollup.
  virtual int BarHeight() { return 0; }
  virtual void MakeBar() {}
  virtual void LayoutBar(int w) {}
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
    RegisterHostClass(kClass, Proc, 0, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    // Width is lists plus rollup plus a 40-pixel margin. Examples: render effects 200+300+40=540,
    // material editor 0+340+40=380, command panel 150+300+40=490.
    const int w = ListsWidth() + RollupWidth() + 40;
    // this travels as the creation parameter, and Proc stores it at WM_NCCREATE. So hwnd_ is
    // already set while CreateWindowEx is still running.
    hwnd_ = CreateWindowEx(0, kClass, Title(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, w,
                           640, GetCOREInterface()->GetMAXHWnd(), nullptr, HostUiInstance(),
                           this);
    if (!hwnd_) return;
    HWND r = CreateWindowEx(WS_EX_CLIENTEDGE, ROLLUPWINDOWCLASS, nullptr,
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, 0, 0, 10, 10,
                            hwnd_, nullptr, HostUiInstance(), nullptr);
    SendMessage(r, WM_SETFONT, WPARAM(UiFont()), 0);
    rollup_ = GetIRollup(r);
    // The bar and lists are made only after the rollup exists. Any WM_SIZE during creation laid
    // out children that did not exist yet, so Layout runs again at the end.
    MakeBar();
    MakeLists();
    Layout();
    HostWindows().push_back(hwnd_);
  }
  void Layout() {
    RECT c;
    GetClientRect(hwnd_, &c);
    // The bar spans the top of the client area, the lists fill the left lw pixels at full height,
    // and the rollup takes the rest. Example: a 540x600 client with lw 200 and no bar puts the
    // rollup at (200,0), 340x600.
    const int lw = ListsWidth(), bar = BarHeight();
    LayoutBar(c.right);
    LayoutLists(lw, c.bottom);
    if (rollup_) MoveWindow(rollup_->GetHwnd(), lw, bar, c.right - lw, c.bottom - bar, TRUE);
  }
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<RolloutWindow*>(GetWindowLongPtr(w, GWLP_USERDATA));
    // WM_NCCREATE is the first message that carries the creation parameter. Messages sent before
    // it find no object and go to DefWindowProc.
    if (msg == WM_NCCREATE) {
      self = reinterpret_cast<RolloutWindow*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
      SetWindowLongPtr(w, GWLP_USERDATA, LONG_PTR(self));
      self->hwnd_ = w;
    }
    if (!self) return DefWindowProc(w, msg, wp, lp);
    // A subclass sees every message first and can take over any of them, the close and size
    // messages included.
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
        // Releasing the rollup and clearing hwnd_ lets a later Window() call build the whole
        // window again.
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
  // Forwards rollup-page requests to the owning window's rollup, creating the window on demand. It
  // returns null when there is no rollup or the append fails.
  HWND AddRollupPage(HINSTANCE inst, const TCHAR* templ, DLGPROC proc, const TCHAR* title,
                     LPARAM param, DWORD flags, int category) override {
    IRollupWindow* r = window_->Rollup();
    const int i = r ? r->AppendRollup(inst, templ, proc, title, param, flags, category) : -1;
    return i >= 0 ? r->GetPanelDlg(i) : nullptr;
  }
  void DeleteRollupPage(HWND page) override {
    IRollupWindow* r = window_->Rollup();
    const int i = r ? r->GetPanelIndex(page) : -1;
    // A page the rollup does not know yields index -1 and is ignored.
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

// Posted to the material editor by a button press: go down to the pending slot's object.
constexpr UINT WM_HOST_GO_DOWN = WM_TEXMAP_BUTTON + 2;

// Shows one material or map at a time. Going down from a button to what the button holds
// keeps the way back up: the objects shown before, each with the slot it sits in.
class MaterialEditor : public RolloutWindow {
 public:
  class Params : public RolloutHostOf<IMtlParams> {
   public:
    using RolloutHostOf::RolloutHostOf;
    // Only counts change reports; nothing in this class reads changes.
    void MtlChanged() override { ++changes; }
    HWND GetEditorHWnd() override { return window_->Window(); }
    int changes = 0;
  };

  IRolloutHost* Host() override { return &params_; }
  Params& GetParams() { return params_; }
  MtlBase* Shown() { return shown_; }

  // A new top level: the way up is forgotten.
  bool Edit(MtlBase* obj) {
    // Edit always returns true. Show creates the window if needed. A null obj removes the rollouts
    // and resets the title.
    up_.clear();
    slot_ = MtlSlot();
    pending_ = MtlSlot();
    Show(obj);
    return true;
  }
  // Goes to what slot holds once the press that asked for it is over.
  void GoDownLater(const MtlSlot& slot) {
    pending_ = slot;
    // Show can delete the current rollouts, including the one whose button was pressed, so the
    // switch waits for the posted message. Only one slot is pending: a second call before the
    // message arrives replaces the first, and the extra message then finds pending_ empty.
    PostMessage(Window(), WM_HOST_GO_DOWN, 0, 0);
  }
  bool GoToParent() {
    // Pops levels until one still has a usable object; levels whose pointer has gone null are
    // dropped on the way. Returns false with up_ empty when none is left. Going up pushes nothing,
    // so the way up shrinks by one level each time.
    while (!up_.empty()) {
      Level level = up_.back();
      up_.pop_back();
      if (auto* parent = level.obj && *level.obj ? static_cast<MtlBase*>(*level.obj) : nullptr) {
        slot_ = level.slot;
        Show(parent);
        return true;
      }
    }
    return false;
  }

 protected:
  const TCHAR* Title() override { return _T("Material Editor"); }
  int RollupWidth() override { return kMaterialRollupWidth; }
  int BarHeight() override { return 30; }
  void MakeBar() override {
    // Each control's id comes back in WM_COMMAND and is routed to OnCommand.
    auto make = [&](const TCHAR* cls, const TCHAR* text, DWORD style, int id) {
      HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                              reinterpret_cast<HMENU>(INT_PTR(id)), HostUiInstance(), nullptr);
      SendMessage(c, WM_SETFONT, WPARAM(UiFont()), 0);
      return c;
    };
    parentButton_ = make(_T("BUTTON"), _T("Go to Parent"), BS_PUSHBUTTON, IDC_HOST_MTL_PARENT);
    typeButton_ = make(_T("BUTTON"), _T(""), BS_PUSHBUTTON, IDC_HOST_MTL_TYPE);
    path_ = make(_T("STATIC"), _T(""), SS_LEFTNOWORDWRAP | SS_CENTERIMAGE, IDC_HOST_MTL_PATH);
    UpdateBar();
  }
  void LayoutBar(int w) override {
    MoveWindow(parentButton_, 4, 4, 90, 22, TRUE);
    MoveWindow(typeButton_, 98, 4, 120, 22, TRUE);
    // The path label gets whatever width is left, never less than zero. Example: w = 380 gives 380
    // - 228 = 152 pixels.
    MoveWindow(path_, 224, 4, std::max(0, w - 228), 22, TRUE);
  }
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED) return;
    if (id == IDC_HOST_MTL_PARENT) GoToParent();
    if (id == IDC_HOST_MTL_TYPE) BrowseForAnother();
  }
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_HOST_GO_DOWN) {
      // pending_ is cleared before going down, so a stale message posted later finds nothing to
      // do.
      MtlSlot slot = pending_;
      pending_ = MtlSlot();
      if (MtlBase* child = slot.Get()) GoDown(child, slot);
      return true;
    }
    if (msg != WM_TEXMAP_BUTTON) return false;
    // Posted: the owner counts only while it is still what the editor shows.
    auto* owner = reinterpret_cast<MtlBase*>(lp);
    const int index = int(wp);
    // wp carries the sub-texmap index and lp its owner. A press from an object no longer shown, or
    // an index out of range, is swallowed.
    if (!owner || owner != shown_ || index < 0 || index >= owner->NumSubTexmaps()) return true;
    const MtlSlot slot = MtlSlot::OfSubTexmap(owner, index);
    // An empty slot is filled through the browser first. If the browser is cancelled or nothing is
    // placed, the editor stays where it is.
    if (!slot.Get() && !BrowseInto(slot)) return true;
    if (MtlBase* map = slot.Get()) GoDown(map, slot);
    return true;
  }
  void OnClose() override {
    // The rollouts and the way up are dropped, so Shown() returns null afterwards. The window
    // itself is only hidden by RolloutWindow.
    if (dlg_) dlg_->DeleteThis();
    dlg_ = nullptr;
    shown_ = nullptr;
    up_.clear();
    slot_ = MtlSlot();
    UpdateBar();
  }

 private:
  struct Level {
    std::shared_ptr<ReferenceMaker*> obj;
    MtlSlot slot;  // where obj sits in the level above it
  };

  void GoDown(MtlBase* child, const MtlSlot& slot) {
    if (child == shown_) return;
    // Example: M is shown at the top with an empty slot_, and its map slot 0 is pressed. up_
    // becomes [{M, empty}], slot_ becomes (M,0) and the map is shown. GoToParent then restores the
    // empty slot_ and M.
    if (shown_) up_.push_back({shown_->WeakSelf(), slot_});
    slot_ = slot;
    Show(child);
  }
  void Show(MtlBase* obj) {
    // When the class and superclass match, the existing rollouts are reused. Otherwise they are
    // rebuilt and the rollup scrolls back to the top. A null obj ends with no rollouts.
    if (obj && dlg_ && shown_ && obj->ClassID() == shown_->ClassID() &&
        obj->SuperClassID() == shown_->SuperClassID()) {
      dlg_->SetThing(obj);  // same class: the rollouts stay and show the new object
      shown_ = obj;
    } else {
      if (dlg_) dlg_->DeleteThis();
      dlg_ = nullptr;
      shown_ = obj;
      if (obj) dlg_ = obj->CreateParamDlg(Window(), &params_);
      if (rollup_) rollup_->SetScrollPos(0);
    }
    SetWindowText(Window(), obj ? (MSTR(_T("Material Editor - ")) + NameOf(obj)).c_str()
                                : _T("Material Editor"));
    UpdateBar();
  }
  // Another object of the slot's kind replaces the shown one in the level above.
  void BrowseForAnother() {
    // Only an object that sits in a slot, one level below something, can be replaced. The slot
    // must still hold an object.
    if (slot_.Empty() || !slot_.Get()) return;
    const MtlSlot slot = slot_;
    // The new object takes the old one's slot, so slot_ and the way up stay as they were.
    if (BrowseInto(slot))
      if (MtlBase* now = slot.Get()) Show(now);
  }
  // The user picks a new object for slot; true when one was put there.
  bool BrowseInto(const MtlSlot& slot) {
    BOOL isNew = FALSE, cancel = FALSE;
    // Slots whose kind holds maps browse maps; any other slot browses materials.
    const DWORD flags = slot.HoldsMaps() ? BROWSE_MAPSONLY : BROWSE_MATSONLY;
    MtlBase* picked = GetCOREInterface7()->DoMaterialBrowseDlg(Window(), flags, isNew, cancel);
    // Cancel, the None row or a failed creation all return false. Otherwise the result is whether
    // the slot now reads back picked.
    if (cancel || !picked) return false;
    return slot.Set(picked);
  }
  static MSTR NameOf(MtlBase* m) {
    MSTR name = m->GetName();
    // An unnamed object shows its class name instead.
    if (name.empty()) m->GetClassName(name);
    return name;
  }
  void UpdateBar() {
    // Does nothing until the bar controls exist.
    if (!hwnd_ || !parentButton_) return;
    bool anyUp = false;
    MSTR path;
    for (const Level& l : up_)
      if (l.obj && *l.obj) {
        anyUp = true;
        // Example: levels A and B with C shown give the path "A > B > C". Levels whose object has
        // gone are left out of the path.
        path += NameOf(static_cast<MtlBase*>(*l.obj)) + _T(" > ");
      }
    if (shown_) path += NameOf(shown_);
    EnableWindow(parentButton_, anyUp);
    MSTR type;
    if (shown_) shown_->GetClassName(type);
    SetWindowText(typeButton_, type.c_str());
    // The type button is enabled only when an object is shown from a slot, matching
    // BrowseForAnother's precondition.
    EnableWindow(typeButton_, shown_ && !slot_.Empty());
    SetWindowText(path_, path.c_str());
  }

  Params params_{this};
  ParamDlg* dlg_ = nullptr;
  MtlBase* shown_ = nullptr;
  MtlSlot slot_;                // where the shown object sits, empty at the top level
  std::vector<Level> up_;       // the levels above, nearest last
  // Slot waiting for WM_HOST_GO_DOWN; it is empty when nothing is pending.
  MtlSlot pending_;
  HWND parentButton_ = nullptr, typeButton_ = nullptr, path_ = nullptr;
};

MaterialEditor& TheMaterialEditor() {
  // Made on the heap and never deleted, so the editor is not torn down with other statics.
  static MaterialEditor* editor = new MaterialEditor();
  return *editor;
}

// ---------------------------------------------------------------------------------------

class RenderEffectsDialog : public RolloutWindow {
 public:
  IRolloutHost* Host() override { return &params_; }

  bool Edit(ReferenceTarget* obj) {
    // The lists are rebuilt from the current effects and render elements on every call.
    Window();
    FillLists();
    // A null obj clears the display and returns true. An object found in neither list returns
    // false and leaves the display as it was.
    if (!obj) {
      Show(nullptr);
      return true;
    }
    for (size_t i = 0; i < effects_.size(); ++i)
      if (effects_[i] == obj) {
        SendMessage(effects_list_, LB_SETCURSEL, i, 0);
        // WPARAM(-1) clears the other list's selection, so at most one row across both lists looks
        // chosen.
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
    // The effects list takes the top half and the elements list the bottom. Example: h = 600 puts
    // the effects list at y 24 with height 270, and the elements list at y 322 with height 272.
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
      // A selection outside the stored entries shows nothing.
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
    // Null entries are skipped in both lists. The list boxes have no LBS_SORT, so row i stays
    // effects_[i] or elements_[i].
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
    // Reselecting the shown object does nothing.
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
    // Only special effects get a parameter dialog. Any other object is recorded as shown but gets
    // no rollouts.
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

// Posted to the command panel when the shown node's stack changed: the list follows once the
// change (and whatever rollout press made it) is over.
constexpr UINT WM_HOST_STACK_CHANGED = WM_TEXMAP_BUTTON + 3;

// The rollouts of the object being edited, beside the stack of the node it sits on: the
// node's modifiers from the top, then its base object. Choosing a row edits that entry.
class CommandPanel : public RolloutWindow {
 public:
  IRolloutHost* Host() override { return &params_; }
  IObjParam* Params() { return &params_; }

  // Lists node's stack with edited chosen. The panel keeps the edited object alive, so that
  // its editing can end even after the stack let it go.
  void ShowStack(INode* node, Animatable* edited) {
    // The window is created only when something is being edited, so clearing the edit does not
    // open the panel.
    if (edited) Window();
    // The node is held by reference slot kNodeRef, so its stack changes and its deletion reach
    // Watch.
    watch_.Hold(kNodeRef, node);
    // Only what left the stack goes when the panel lets it go: objects nobody references
    // yet (just made, edited before they are placed) stay their maker's.
    if (leftStack_)
      watch_.Keep(kEditedRef, dynamic_cast<ReferenceTarget*>(edited));
    else
      watch_.Hold(kEditedRef, dynamic_cast<ReferenceTarget*>(edited));
    // leftStack_ is true only while StackChanged hands editing to the stack's top.
    Fill();
  }

 protected:
  const TCHAR* Title() override { return _T("Command Panel"); }
  int ListsWidth() override { return kStackWidth; }
  void MakeLists() override {
    label_ = CreateWindowEx(0, _T("STATIC"), _T("Modifier Stack"), WS_CHILD | WS_VISIBLE, 0, 0, 10,
                            10, hwnd_, nullptr, HostUiInstance(), nullptr);
    SendMessage(label_, WM_SETFONT, WPARAM(UiFont()), 0);
    list_ = CreateWindowEx(WS_EX_CLIENTEDGE, _T("LISTBOX"), nullptr,
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 10, 10, hwnd_,
                           reinterpret_cast<HMENU>(INT_PTR(IDC_HOST_STACK_LIST)), HostUiInstance(),
                           nullptr);
    SendMessage(list_, WM_SETFONT, WPARAM(UiFont()), 0);
  }
  void LayoutLists(int w, int h) override {
    MoveWindow(label_, 6, 4, w - 12, 18, TRUE);
    // The list fills the column below its label, never with a negative height.
    MoveWindow(list_, 6, 24, w - 12, std::max(0, h - 30), TRUE);
  }
  void OnCommand(int id, int code) override {
    if (id != IDC_HOST_STACK_LIST || code != LBN_SELCHANGE) return;
    const LRESULT i = SendMessage(list_, LB_GETCURSEL, 0, 0);
    INode* node = Node();
    if (node && i >= 0 && size_t(i) < entries_.size())
      GetCOREInterface7()->SetCurEditObject(entries_[size_t(i)], node);
  }
  bool OnMessage(UINT msg, WPARAM, LPARAM) override {
    if (msg != WM_HOST_STACK_CHANGED) return false;
    // Clearing the flag first lets the next change post a new message.
    pending_ = false;
    StackChanged();
    return true;
  }
  // Closing ends editing. The cleared edit calls ShowStack with null node and object.
  void OnClose() override { GetCOREInterface7()->SetCurEditObject(nullptr); }

 private:
  enum { kNodeRef, kEditedRef };
  static constexpr int kStackWidth = 150;

  // Hears the node's messages, its stack's among them.
  class Watch : public RefKeeper {
   public:
    // Two reference slots: kNodeRef (0) for the node and kEditedRef (1) for the edited object.
    explicit Watch(CommandPanel* panel) : RefKeeper(2), panel_(panel) {}
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage msg,
                               bool) override {
      // A structure change from either held target, or deletion of the node, schedules a single
      // refresh.
      if (msg == REFMSG_SUBANIM_STRUCTURE_CHANGED || (msg == REFMSG_TARGET_DELETED && target == Get(kNodeRef)))
        panel_->Later();
      return REF_SUCCEED;
    }

   private:
    CommandPanel* panel_;
  };

  INode* Node() { return static_cast<INode*>(watch_.Get(kNodeRef)); }
  void Later() {
    // Many notifications during one change give one posted message. Without a window nothing is
    // posted.
    if (pending_ || !hwnd_) return;
    pending_ = true;
    PostMessage(hwnd_, WM_HOST_STACK_CHANGED, 0, 0);
  }
  // The entries of the node's stack, top first, then the base object.
  std::vector<Animatable*> Entries() {
    std::vector<Animatable*> out;
    INode* node = Node();
    if (!node) return out;
    if (DerivedObject* d = GetCOREInterface7()->GetDerivedObject(node)) {
      // Example: a derived object with modifiers Bend then Twist gives [Bend, Twist, base].
      // Modifier 0 is listed first as the top of the stack.
      for (int i = 0; i < d->NumModifiers(); ++i) out.push_back(d->GetModifier(i));
      if (Object* base = d->GetObjRef()) out.push_back(base);
    } else if (Object* base = dynamic_cast<Object*>(node->GetObjectRef())) {
      out.push_back(base);
    }
    return out;
  }
  // The edited entry left the stack: the panel edits the stack's top instead.
  void StackChanged() {
    Interface7* ip = GetCOREInterface7();
    INode* node = Node();
    const std::vector<Animatable*> entries = Entries();
    Animatable* edited = ip->GetCurEditObject();
    const bool inStack = std::find(entries.begin(), entries.end(), edited) != entries.end();
    // Editing moves to the stack's top only when the edited object left the stack and it is the
    // one the panel holds. It must also have been listed at the last Fill. Otherwise the list is
    // only refilled.
    if (edited && !inStack && edited == watch_.Get(kEditedRef) && inStackBefore_) {
      leftStack_ = true;
      // An empty stack ends editing with null object and node.
      ip->SetCurEditObject(entries.empty() ? nullptr : entries.front(), entries.empty() ? nullptr : node);
      leftStack_ = false;
    } else {
      Fill();
    }
  }
  void Fill() {
    entries_ = Entries();
    // Recorded for the next StackChanged, which uses it to tell an entry that left from one never
    // listed.
    inStackBefore_ = std::find(entries_.begin(), entries_.end(), GetCOREInterface7()->GetCurEditObject()) !=
                     entries_.end();
    if (!list_) return;
    SendMessage(list_, LB_RESETCONTENT, 0, 0);
    Animatable* edited = GetCOREInterface7()->GetCurEditObject();
    for (size_t i = 0; i < entries_.size(); ++i) {
      MSTR name;
      if (auto* mod = dynamic_cast<Modifier*>(entries_[i])) name = mod->GetObjectName();
      // A modifier shows its object name. An unnamed modifier and every base object show the class
      // name.
      if (name.empty()) entries_[i]->GetClassName(name);
      SendMessage(list_, LB_ADDSTRING, 0, LPARAM(name.c_str()));
      // The row of the current edit is selected, so the list reflects what the rollouts show.
      if (entries_[i] == edited) SendMessage(list_, LB_SETCURSEL, i, 0);
    }
  }

  RolloutHostOf<IObjParam> params_{this};
  Watch watch_{this};
  HWND label_ = nullptr, list_ = nullptr;
  std::vector<Animatable*> entries_;
  bool pending_ = false;
  bool inStackBefore_ = false;  // the edited object was an entry of the listed stack
  bool leftStack_ = false;
};

CommandPanel& TheCommandPanel() {
  static CommandPanel* panel = new CommandPanel();
  return *panel;
}

// ---------------------------------------------------------------------------------------

void CollectNodes(INode* node, std::vector<INode*>& out) {
  // Walks the tree depth-first and adds each parent before its children, leaving the root out.
  if (!node) return;
  if (!node->IsRootNode()) out.push_back(node);
  for (int i = 0; i < node->NumberOfChildren(); ++i) CollectNodes(node->GetChildNode(i), out);
}

// The user-interface state of the extended interface.
struct UiState {
  // State shared by the Interface7 methods and the pick window. Ui() makes it once on the heap and
  // never frees it.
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

// Picks the node of the pick list's row at m, as the mode allows.
void PickAt(HWND list, POINT m) {
  Interface7* ip = GetCOREInterface7();
  PickModeCallback* mode = Ui().pick;
  if (!mode) return;
  ViewExp vpt;
  // The mode's hit test has to succeed before any node is looked up.
  if (!mode->HitTest(ip, list, &vpt, m, 0)) return;
  vpt.SetClosestHit(ip->PickNode(list, m, mode->GetFilter()));
  // When the mode accepts the pick, pick mode ends, and that destroys the pick window.
  if (mode->Pick(ip, &vpt)) ip->ClearPickMode();
}

// Mouse over the pick list: hit test under the cursor, pick on a click, right click ends.
// Keys: the arrows choose a row, Enter picks it, Escape ends.
LRESULT CALLBACK PickProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  UiState& ui = Ui();
  Interface7* ip = GetCOREInterface7();
  PickModeCallback* mode = ui.pick;
  // Signed coordinates from lParam. They are meaningful only for the mouse messages below.
  const POINT m{short(LOWORD(lp)), short(HIWORD(lp))};
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) {
        ip->ClearPickMode();
        return 0;
      }
      if (wp == VK_RETURN) {
        RECT row;
        const LRESULT at = SendMessage(w, LB_GETCURSEL, 0, 0);
        // Enter feeds the centre of the current row through the same path as a click. With no row
        // selected, nothing happens.
        if (at != LB_ERR && SendMessage(w, LB_GETITEMRECT, WPARAM(at), LPARAM(&row)) != LB_ERR)
          PickAt(w, {(row.left + row.right) / 2, (row.top + row.bottom) / 2});
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (mode) {
        ViewExp vpt;
        const BOOL hit = mode->HitTest(ip, w, &vpt, m, 0);
        // The cursor shows whether a click here would hit: a cross when it would, a no sign
        // otherwise.
        SetCursor(LoadCursor(nullptr, hit ? IDC_CROSS : IDC_NO));
      }
      return 0;
    case WM_LBUTTONUP: PickAt(w, m); return 0;
    // The button-down is swallowed, so the list box does not select the row itself. The pick
    // happens on button-up.
    case WM_LBUTTONDOWN: return 0;
    case WM_RBUTTONUP:
      if (mode) {
        ViewExp vpt;
        if (mode->RightClick(ip, &vpt)) ip->ClearPickMode();
      }
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the list's last message: the subclass is removed and the shared handle
      // forgotten.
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
  // ui.pick must be set before this runs; SetPickMode does so. The mode's filter decides which
  // nodes get a row.
  PickNodeCallback* filter = ui.pick->GetFilter();
  for (INode* n : all)
    if (!filter || filter->Filter(n)) ui.pickNodes.push_back(n);
  static const TCHAR* kClass = _T("ZHostPickWindow");
  RegisterHostClass(kClass, DefWindowProc, 0, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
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
  // Rows are added in pickNodes order into a list with no LBS_SORT, so row i is pickNodes[i].
  for (INode* n : ui.pickNodes) SendMessage(ui.pickList, LB_ADDSTRING, 0, LPARAM(n->GetName()));
  SetWindowSubclass(ui.pickList, PickProc, 1, 0);
  // Focus goes to the list so the arrow, Enter and Escape keys reach PickProc.
  SetFocus(ui.pickList);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// the extended interface's user-interface part

void Interface7::SetCommandPanelMode(int mode) {
  Ui().panelMode = mode;
  // Only the modify mode builds the command panel; every mode is stored.
  if (mode == COMMAND_PANEL_MODIFY) TheCommandPanel().Window();
}
int Interface7::GetCommandPanelMode() { return Ui().panelMode; }
void Interface7::SetCurEditObject(Animatable* object, INode* hint) {
  UiState& ui = Ui();
  // Repeating the current object and node does nothing.
  if (object == ui.edited && hint == ui.editedNode) return;
  Animatable* prev = ui.edited;
  IObjParam* ip = TheCommandPanel().Params();
  // The previous object ends editing with the next one as argument. The new one then begins with
  // the previous one, after the state has been updated.
  if (prev) prev->EndEditParams(ip, BEGIN_EDIT_MODIFY, object);
  ui.edited = object;
  ui.editedNode = hint;
  if (object) object->BeginEditParams(ip, BEGIN_EDIT_MODIFY, prev);
  // The panel is given the node only when there is an object. Clearing the edit clears the node
  // too.
  TheCommandPanel().ShowStack(object ? hint : nullptr, object);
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
  // Setting the active mode again does nothing. A different mode ends the current one first, and
  // its ExitMode runs.
  if (mode == ui.pick) return;
  ClearPickMode();
  if (!mode) return;
  ui.pick = mode;
  // The pick window exists before EnterMode runs.
  OpenPickWindow();
  mode->EnterMode(this);
}
void Interface7::ClearPickMode() {
  UiState& ui = Ui();
  PickModeCallback* mode = ui.pick;
  if (!mode) return;
  // ui.pick is cleared before the window is destroyed and ExitMode runs. A nested ClearPickMode,
  // such as one reached from those calls, then returns at once.
  ui.pick = nullptr;
  if (ui.pickWindow) DestroyWindow(ui.pickWindow);
  ui.pickWindow = nullptr;
  mode->ExitMode(this);
}
PickModeCallback* Interface7::GetCurPickMode() { return Ui().pick; }
INode* Interface7::PickNode(HWND window, POINT m, PickNodeCallback* filter) {
  UiState& ui = Ui();
  // Answers only for the pick list. Any other window gives null.
  if (!window || window != ui.pickList) return nullptr;
  const LRESULT hit = SendMessage(window, LB_ITEMFROMPOINT, 0, MAKELPARAM(m.x, m.y));
  if (HIWORD(hit)) return nullptr;  // outside every row
  const int row = LOWORD(hit);
  // A row outside the stored nodes gives null. The filter passed here applies on top of the one
  // used when the list was filled.
  if (row < 0 || size_t(row) >= ui.pickNodes.size()) return nullptr;
  INode* node = ui.pickNodes[size_t(row)];
  return !filter || filter->Filter(node) ? node : nullptr;
}
// Returns the list inside the pick window, the control PickNode answers for.
HWND Interface7::GetPickWindow() { return Ui().pickList; }

IMtlParams* GetMaterialEditor() { return &TheMaterialEditor().GetParams(); }
bool EditInMaterialEditor(MtlBase* obj) { return TheMaterialEditor().Edit(obj); }
MtlBase* GetMaterialEditorObject() { return TheMaterialEditor().Shown(); }
bool MaterialEditorGoToParent() { return TheMaterialEditor().GoToParent(); }

// ---------------------------------------------------------------------------------------
// material and map slots

MtlSlot MtlSlot::OfSubTexmap(MtlBase* owner, int index) {
  MtlSlot s;
  // A null owner gives an empty slot, whose Get returns null and whose Set returns false.
  if (!owner) return s;
  s.kind = Kind::SubTexmap;
  s.owner = owner->WeakSelf();
  s.index = index;
  return s;
}
MtlSlot MtlSlot::OfParam(IParamBlock2* block, ParamID id, int tab) {
  MtlSlot s;
  if (!block) return s;
  s.kind = Kind::Param;
  s.owner = block->WeakSelf();
  s.id = id;
  s.index = tab;
  return s;
}
MtlBase* MtlSlot::Get() const {
  ReferenceMaker* o = owner ? *owner : nullptr;
  if (!o) return nullptr;
  if (kind == Kind::SubTexmap) {
    auto* m = static_cast<MtlBase*>(o);
    // An index outside the owner's sub-texmaps reads as empty.
    return index >= 0 && index < m->NumSubTexmaps() ? m->GetSubTexmap(index) : nullptr;
  }
  if (kind == Kind::Param) {
    auto* pb = static_cast<IParamBlock2*>(o);
    // A parameter id the block does not define reads as empty. Otherwise the value is read at the
    // current time and tab index.
    if (!pb->GetDesc() || !pb->GetDesc()->GetParamDef(id)) return nullptr;
    return static_cast<MtlBase*>(pb->GetReferenceTarget(id, GetCOREInterface()->GetTime(), index));
  }
  return nullptr;
}
bool MtlSlot::Set(MtlBase* m) const {
  ReferenceMaker* o = owner ? *owner : nullptr;
  if (!o || kind == Kind::None) return false;
  // The change is wrapped in a hold, so it can be undone as one "Parameter Change".
  theHold.Begin();
  if (kind == Kind::SubTexmap)
    static_cast<MtlBase*>(o)->SetSubTexmap(index, static_cast<Texmap*>(m));
  else
    static_cast<IParamBlock2*>(o)->SetValue(id, GetCOREInterface()->GetTime(),
                                            static_cast<ReferenceTarget*>(m), index);
  theHold.Accept(_T("Parameter Change"));
  // The result is whether the slot now reads back m. A slot that kept its old value returns false.
  return Get() == m;
}
bool MtlSlot::HoldsMaps() const {
  // A sub-texmap slot always holds maps. A parameter slot holds maps only when its definition's
  // base type is TYPE_TEXMAP. An empty slot counts as holding materials.
  if (kind == Kind::SubTexmap) return true;
  auto* pb = kind == Kind::Param && owner && *owner ? static_cast<IParamBlock2*>(*owner) : nullptr;
  ParamDef* d = pb && pb->GetDesc() ? pb->GetDesc()->GetParamDef(id) : nullptr;
  return d && BaseType(d->type) == TYPE_TEXMAP;
}

void MaterialButtonPressed(IRolloutHost* host, const MtlSlot& slot, HWND window) {
  // An empty slot is filled through the browser first. Cancelling, or a value that does not stick,
  // stops here.
  if (!slot.Get()) {
    BOOL isNew = FALSE, cancel = FALSE;
    const DWORD flags = slot.HoldsMaps() ? BROWSE_MAPSONLY : BROWSE_MATSONLY;
    MtlBase* picked = GetCOREInterface7()->DoMaterialBrowseDlg(window, flags, isNew, cancel);
    if (cancel || !picked || !slot.Set(picked)) return;
  }
  MaterialEditor& editor = TheMaterialEditor();
  // A press from the editor's own rollouts goes down later, after the press handler has returned.
  if (host == editor.Host()) {
    editor.GoDownLater(slot);
    return;
  }
  // A button of another window opens its object in the editor, as a new top level.
  if (MtlBase* m = slot.Get()) {
    editor.Edit(m);
    ShowWindow(editor.Window(), SW_SHOW);
  }
}
IRendParams* GetRenderEffectsDialog() {
  // The render-effects dialog object is built on first call; its window is not.
  return static_cast<IRendParams*>(TheRenderEffectsDialog().Host());
}
bool EditInRenderEffectsDialog(ReferenceTarget* obj) { return TheRenderEffectsDialog().Edit(obj); }

HWND GetRolloutHostWindow(IRolloutHost* host) {
  // Each comparison builds that host's singleton, and a match creates its window. An unknown host
  // gives null.
  if (host == TheMaterialEditor().Host()) return TheMaterialEditor().Window();
  if (host == TheRenderEffectsDialog().Host()) return TheRenderEffectsDialog().Window();
  if (host == TheCommandPanel().Host()) return TheCommandPanel().Window();
  return nullptr;
}

void PumpHostMessages() {
  MSG msg;
  // Drains the queue without waiting.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again, so the outer loop that owns it still sees it.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    // The Delete key is offered to the registered receiver before normal translation.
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
    // Visibility is checked before every wait. The loop returns 0 once every host window is hidden
    // or gone.
    if (!anyVisible) return 0;
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT, whose wParam becomes the result, and -1 on error, which
    // gives 1.
    if (got <= 0) return got == 0 ? int(msg.wParam) : 1;
    // Tab and arrows move between controls of the page that has the focus.
    bool handled = false;
    // Climbs from the target window through its parents to the first popup or top-level window.
    // Any dialog-class window met on the way gets the first chance at the message.
    for (HWND w = msg.hwnd; w && !handled; w = GetParent(w)) {
      TCHAR cls[16] = {};
      // Sixteen characters are enough to compare against the dialog class name "#32770". Longer
      // class names are truncated and simply fail to match.
      GetClassName(w, cls, 16);
      if (_tcscmp(cls, _T("#32770")) == 0) handled = IsDialogMessage(w, &msg) != FALSE;
      if (GetWindowLongPtr(w, GWL_STYLE) & WS_POPUP) break;
      if (!(GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD)) break;
    }
    // Dialog navigation takes precedence over the Delete key, and both take precedence over normal
    // dispatch.
    if (handled || HostAcceleratorKey(msg.message, msg.wParam)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}
