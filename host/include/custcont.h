// Custom controls of the host: window classes that a module's dialog templates name (spinner,
// custom edit, custom button, colour swatch, rollup window), the interfaces that drive them,
// and the messages they send to the dialog that holds them.
//
// Each control window owns its interface object; GetI... hands out a counted use of it and
// Release... gives it back, so a use released after the window is gone is still safe.
#pragma once

#include "hostapi.h"

#include <commctrl.h>

#include "hmath.h"
#include "iparamb2.h"

class ReferenceTarget;

// Window class names, for CONTROL lines of dialog templates.
#define SPINNERWINDOWCLASS _T("ZHostSpinner")
#define CUSTEDITWINDOWCLASS _T("ZHostCustEdit")
#define CUSTBUTTONWINDOWCLASS _T("ZHostCustButton")
#define COLORSWATCHWINDOWCLASS _T("ZHostColorSwatch")
#define ROLLUPWINDOWCLASS _T("ZHostRollup")

// Messages sent to the parent dialog. wParam: LOWORD the control id, HIWORD as noted;
// lParam: the control window.
constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;      // HIWORD: 1 while a drag goes on
constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 601;  // a drag starts
constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 602;    // HIWORD: 1 accepted, 0 cancelled
constexpr UINT CC_COLOR_CHANGE = WM_USER + 603;        // HIWORD: 1 when the edit is final
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 604;      // a custom edit's text was entered
// The curve control's editor tells the control's message sink: wParam the point index,
// lParam the ICurve.
constexpr UINT WM_CC_SEL_CURVEPT = WM_USER + 610;
constexpr UINT WM_CC_CHANGE_CURVEPT = WM_USER + 611;
constexpr UINT WM_CC_INSERT_CURVEPT = WM_USER + 612;
constexpr UINT WM_CC_DEL_CURVEPT = WM_USER + 613;
// WM_COMMAND notification of a custom button that reports right clicks.
constexpr WORD BN_RIGHTCLICK = 8183;

// Makes sure the classes above are registered (the host does it at start; a test may call it).
HOSTAPI void InitCustomControls();

// ---------------------------------------------------------------------------------------
// Spinner: up/down arrows that drag or step a number, shown in a linked custom edit.
// Dragging moves by the scale per pixel (ten times with Ctrl, a tenth with Alt); a click on
// an arrow steps once; a right click while dragging cancels, otherwise resets to the reset
// value (0 clamped into the limits unless set).
class HOSTAPI ISpinnerControl {
 public:
  virtual float GetFVal() = 0;
  virtual int GetIVal() = 0;
  virtual void SetScale(float s) = 0;
  virtual float GetScale() = 0;
  // notify: send CC_SPINNER_CHANGE as a user edit would.
  virtual void SetValue(float v, int notify) = 0;
  virtual void SetValue(int v, int notify) = 0;
  virtual void SetLimits(float lo, float hi, int limitCurValue = TRUE) = 0;
  virtual void SetLimits(int lo, int hi, int limitCurValue = TRUE) = 0;
  virtual float GetMin() = 0;
  virtual float GetMax() = 0;
  virtual void SetResetValue(float v) = 0;
  // The edit shows the value in the type's form: integers, floats or world units.
  virtual void LinkToEdit(HWND edit, EditSpinnerType type) = 0;
  virtual EditSpinnerType GetEditType() = 0;
  // Indeterminate: the edit is blank (several objects with different values).
  virtual void SetIndeterminate(BOOL on) = 0;
  virtual BOOL IsIndeterminate() = 0;
  // Key brackets: the arrows are framed red (the parameter has a key at this time).
  virtual void SetKeyBrackets(BOOL on) = 0;
  virtual BOOL GetKeyBrackets() = 0;
  virtual void Enable(BOOL on = TRUE) = 0;
  void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  virtual HWND GetHwnd() = 0;

 protected:
  ~ISpinnerControl() = default;
};
HOSTAPI ISpinnerControl* GetISpinner(HWND spinner);
HOSTAPI void ReleaseISpinner(ISpinnerControl* spinner);
// Sets up the spinner spinId of dialog with its edit editId; answers a counted use.
HOSTAPI ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinId, int editId, float lo,
                                           float hi, float value, float scale = 0.1f);
HOSTAPI ISpinnerControl* SetupIntSpinner(HWND dialog, int spinId, int editId, int lo, int hi,
                                         int value);
HOSTAPI ISpinnerControl* SetupUniverseSpinner(HWND dialog, int spinId, int editId, float lo,
                                              float hi, float value, float scale = 0.1f);

// ---------------------------------------------------------------------------------------
// Custom edit: a one-line text field. While it has the focus the host's keyboard shortcuts
// are off. Return or leaving the field enters the text (WM_CUSTEDIT_ENTER, or the linked
// spinner takes it).
class HOSTAPI ICustEdit {
 public:
  virtual void GetText(TCHAR* text, int max) = 0;
  virtual MSTR GetText() = 0;
  virtual void SetText(const TCHAR* text) = 0;
  virtual void SetText(int v) = 0;
  virtual void SetText(float v, int precision = 3) = 0;
  virtual int GetInt(BOOL* valid = nullptr) = 0;
  virtual float GetFloat(BOOL* valid = nullptr) = 0;
  // Return is kept as text (and GotReturn says it came) instead of entering.
  virtual void WantReturn(BOOL on) = 0;
  virtual BOOL GotReturn() = 0;
  virtual void GiveFocus() = 0;
  virtual BOOL HasFocus() = 0;
  virtual void SetTooltip(BOOL on, const TCHAR* text) = 0;
  virtual void Enable(BOOL on = TRUE) = 0;
  void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  virtual HWND GetHwnd() = 0;

 protected:
  ~ICustEdit() = default;
};
HOSTAPI ICustEdit* GetICustEdit(HWND edit);
HOSTAPI void ReleaseICustEdit(ICustEdit* edit);

// ---------------------------------------------------------------------------------------
// Drag and drop between custom buttons. A button with a manager starts a drag when the
// mouse moves a few pixels with the left button held over a button whose manager has an
// instance; the drop goes to the manager of the window under the mouse.
constexpr int OWNER_MTL_TEX = 0;
constexpr int OWNER_NODE = 1;
constexpr int OWNER_BROWSE_NEW = 2;
constexpr int OWNER_SCENE = 3;

class HOSTAPI DADMgr {
 public:
  virtual ~DADMgr();
  // What a drag from this window carries (a superclass), 0 when nothing.
  virtual SClass_ID GetDragType(HWND window, POINT p) = 0;
  virtual BOOL IsNew(HWND window, POINT p, SClass_ID type) { return FALSE; }
  virtual ReferenceTarget* GetInstance(HWND window, POINT p, SClass_ID type) = 0;
  virtual BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p,
                        SClass_ID type, BOOL isNew = FALSE) = 0;
  virtual HCURSOR DropCursor(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) {
    return nullptr;
  }
  virtual int SlotOwner() { return OWNER_MTL_TEX; }
  virtual void Drop(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) = 0;
  // A manager that handles drags between its own windows itself.
  virtual BOOL LetMeHandleLocalDAD() { return FALSE; }
  virtual void LocalDragAndDrop(HWND from, HWND to, POINT p) {}
  virtual BOOL CopyOnly(HWND window, POINT p, SClass_ID type) { return FALSE; }
  // The button shows the dragged object's name as its tooltip.
  virtual BOOL AutoTooltip() { return TRUE; }
};

// ---------------------------------------------------------------------------------------
// Custom button: a push or check button with text or images for four states.
enum CustButtonType { CBT_PUSH = 0, CBT_CHECK };

class HOSTAPI ICustButton {
 public:
  virtual void GetText(TCHAR* text, int max) = 0;
  virtual MSTR GetText() = 0;
  virtual void SetText(const TCHAR* text) = 0;
  virtual void SetTooltip(BOOL on, const TCHAR* text) = 0;
  virtual MSTR GetTooltip() = 0;
  virtual void SetType(CustButtonType type) = 0;
  virtual void SetCheck(BOOL on) = 0;
  virtual BOOL IsChecked() = 0;
  // Images of an image list for out/in, enabled/disabled; the list stays the caller's.
  virtual void SetImage(HIMAGELIST list, int outEnabled, int inEnabled, int outDisabled,
                        int inDisabled, int width, int height) = 0;
  virtual void SetRightClickNotify(BOOL on) = 0;
  virtual void SetDADMgr(DADMgr* mgr) = 0;
  virtual DADMgr* GetDADMgr() = 0;
  virtual void SetHighlightColor(COLORREF c) = 0;
  virtual void Enable(BOOL on = TRUE) = 0;
  void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  virtual HWND GetHwnd() = 0;

 protected:
  ~ICustButton() = default;
};
HOSTAPI ICustButton* GetICustButton(HWND button);
HOSTAPI void ReleaseICustButton(ICustButton* button);

// ---------------------------------------------------------------------------------------
// Colour swatch: shows a colour; a click opens the colour picker (the system's colour
// dialog, modal). A change sends CC_COLOR_CHANGE with HIWORD 1.
class HOSTAPI IColorSwatch {
 public:
  virtual COLORREF GetColor() = 0;
  virtual AColor GetAColor() = 0;
  virtual void SetColor(COLORREF c, int notify = FALSE) = 0;
  virtual void SetColor(const AColor& c, int notify = FALSE) = 0;
  // Title of the picker.
  virtual void SetTitle(const TCHAR* title) = 0;
  // Opens the picker as a click does; answers whether the colour changed.
  virtual BOOL EditThis() = 0;
  virtual void Enable(BOOL on = TRUE) = 0;
  void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  virtual HWND GetHwnd() = 0;

 protected:
  ~IColorSwatch() = default;
};
HOSTAPI IColorSwatch* GetIColorSwatch(HWND swatch);
HOSTAPI void ReleaseIColorSwatch(IColorSwatch* swatch);

// ---------------------------------------------------------------------------------------
// Rollup window: a scrolling column of pages, each a dialog under a title bar that opens
// and closes it. Pages are ordered by category (lower first), then in the order added.
constexpr int ROLLUP_CAT_STANDARD = 4000;
constexpr DWORD APPENDROLL_CLOSED = 0x1;  // the page starts closed

class HOSTAPI IRollupWindow {
 public:
  // Creates the page's dialog from the template with proc and param (its WM_INITDIALOG
  // lParam); answers the page index, -1 when the dialog cannot be made.
  virtual int AppendRollup(HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                           const TCHAR* title, LPARAM param = 0, DWORD flags = 0,
                           int category = ROLLUP_CAT_STANDARD) = 0;
  // Makes a new page in place of page index (keeping its category and open state) and
  // destroys the old one; answers index, -1 when the dialog cannot be made (the old stays).
  virtual int ReplaceRollup(int index, HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                            const TCHAR* title, LPARAM param = 0, DWORD flags = 0) = 0;
  // Destroys count pages from index.
  virtual void DeleteRollup(int index, int count = 1) = 0;
  virtual int GetNumPanels() = 0;
  virtual HWND GetPanelDlg(int index) = 0;
  virtual int GetPanelIndex(HWND dialog) = 0;  // -1 when not a page of this rollup
  virtual void SetPageTitle(int index, const TCHAR* title) = 0;
  virtual MSTR GetPageTitle(int index) = 0;
  // Height of the page's dialog (without the title bar).
  virtual void SetPageDlgHeight(int index, int height) = 0;
  virtual int GetPageDlgHeight(int index) = 0;
  virtual void SetPanelOpen(int index, BOOL open) = 0;
  virtual BOOL IsPanelOpen(int index) = 0;
  virtual int GetPanelCategory(int index) = 0;
  virtual int GetScrollPos() = 0;
  virtual void SetScrollPos(int pos) = 0;
  // Lays the pages out again (after pages changed size).
  virtual void UpdateLayout() = 0;
  // Mouse messages of a page: dragging an empty part of a page scrolls the rollup.
  virtual void DlgMouseMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual HWND GetHwnd() = 0;

 protected:
  ~IRollupWindow() = default;
};
HOSTAPI IRollupWindow* GetIRollup(HWND rollup);
HOSTAPI void ReleaseIRollup(IRollupWindow* rollup);
