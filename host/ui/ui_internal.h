// Host-internal pieces shared by the user-interface files.
#pragma once

#include <windows.h>

#include "hostapi.h"

// The host library's own instance (its dialog templates).
HINSTANCE HostUiInstance();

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


// Host dialogs (host_dialogs.cpp) behind the extended interface.
class HitByNameDlgCallback;
class MtlBase;
bool RunHitByNameDialog(HitByNameDlgCallback* callback);
MtlBase* RunMaterialBrowseDialog(HWND owner, DWORD flags, BOOL& newMtl, BOOL& cancel);

// Dropping a test's answer that waits for the next modal dialog.
void CancelModalAnswer();
