// Host-internal pieces shared by the user-interface files.
#pragma once

#include <windows.h>

#include <memory>

#include "hostapi.h"
#include "iparamb2.h"

// The host library's own instance (its dialog templates).
HINSTANCE HostUiInstance();

// Registers a window class of the host library once; later calls find it and change nothing.
void RegisterHostClass(const TCHAR* name, WNDPROC proc, UINT style, HCURSOR cursor,
                       HBRUSH background = nullptr);

// A control window's object: one use held by the window, one by each GetI... caller.
class CountedControl {
 public:
  virtual ~CountedControl() = default;
  void AddUse() { ++uses_; }
  void DropUse() {
    if (--uses_ <= 0) delete this;
  }
  HWND hwnd = nullptr;

 private:
  int uses_ = 1;
};

// The window procedure of a control class T: the window makes its object on creation, hands
// it every message and drops its use when the window goes.
template <class T>
LRESULT CALLBACK ControlProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<T*>(GetWindowLongPtr(w, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = new T();
    self->hwnd = w;
    SetWindowLongPtr(w, GWLP_USERDATA, LONG_PTR(self));
  }
  if (!self) return DefWindowProc(w, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtr(w, GWLP_USERDATA, 0);
    self->hwnd = nullptr;
    self->DropUse();
    return DefWindowProc(w, msg, wp, lp);
  }
  return self->Proc(msg, wp, lp);
}

// Tells the dialog holding control what happened (WM_COMMAND or a custom message).
void NotifyParent(HWND control, UINT message, WORD high);

// A string of the host's texts in the build's character type.
MSTR FormatFloat(float v, int precision = 3);

// Key state while injected input is handled (tests), else the real key state.
bool CtrlHeld();
bool AltHeld();
bool ShiftHeld();

// The host's keyboard shortcuts: true when the key went to the host (the Delete key to its
// registered receiver) instead of the window that has the focus.
bool HostAcceleratorKey(UINT message, WPARAM key);

// The object of a custom control window of that class, null for other windows.
class SpinnerImpl;
class CustEditImpl;
class CustButtonImpl;
SpinnerImpl* SpinnerOf(HWND window);
CustEditImpl* CustEditOf(HWND window);
CustButtonImpl* CustButtonOf(HWND window);
// The edit's linked spinner takes its entered text.
void LinkEditToSpinner(HWND edit, SpinnerImpl* spinner);
bool SpinnerTakeEditText(SpinnerImpl* spinner, const MSTR& text);
void SpinnerEditGone(SpinnerImpl* spinner);


// Where a material or map sits: a sub-texmap of a material or map, or a (table entry of a)
// material or map parameter of a block. Links only: the slot keeps nothing alive.
class IRolloutHost;
class MtlBase;
struct MtlSlot {
  enum class Kind { None, SubTexmap, Param };
  static MtlSlot OfSubTexmap(MtlBase* owner, int index);
  static MtlSlot OfParam(IParamBlock2* block, ParamID id, int tab);

  MtlBase* Get() const;
  // Puts m into the slot as one undo step; false when the slot is gone.
  bool Set(MtlBase* m) const;
  bool HoldsMaps() const;
  bool Empty() const { return kind == Kind::None; }

  Kind kind = Kind::None;
  std::shared_ptr<ReferenceMaker*> owner;
  int index = 0;  // sub-texmap or table entry
  ParamID id = 0;
};
// A material or map button of slot was pressed in a rollout of host: the material editor
// goes down to what the slot holds; an empty slot first browses for a new one (from window).
void MaterialButtonPressed(IRolloutHost* host, const MtlSlot& slot, HWND window);

// Host dialogs (host_dialogs.cpp) behind the extended interface.
class HitByNameDlgCallback;
bool RunHitByNameDialog(HitByNameDlgCallback* callback);
MtlBase* RunMaterialBrowseDialog(HWND owner, DWORD flags, BOOL& newMtl, BOOL& cancel);

// Dropping a test's answer that waits for the next modal dialog.
void CancelModalAnswer();
