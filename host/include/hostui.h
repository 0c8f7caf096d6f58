// The host's user interface beyond single controls: its extended interface (command panel,
// host dialogs, pick modes), the host windows that hold rollouts, and what tests use to
// drive them (answers to modal dialogs, mouse and keyboard input, window pictures).
#pragma once

#include <functional>
#include <vector>

#include "bitmap.h"
#include "coreinterface.h"
#include "gfx.h"
#include "iparamm2.h"
#include "modifier.h"

class INode;
class MtlBase;

// ---------------------------------------------------------------------------------------
// Select-by-name dialog: lists the scene's nodes; the callback titles, filters and takes
// the chosen nodes.
class HOSTAPI HitByNameDlgCallback {
 public:
  virtual ~HitByNameDlgCallback();
  virtual const TCHAR* dialogTitle() { return _T(""); }
  virtual const TCHAR* buttonText() { return _T("OK"); }
  virtual BOOL singleSelect() { return FALSE; }
  virtual BOOL useFilter() { return FALSE; }
  // Non-zero shows the node.
  virtual int filter(INode* node) { return TRUE; }
  // With useProc, proc gets the chosen nodes; otherwise the host selects them.
  virtual BOOL useProc() { return FALSE; }
  virtual void proc(std::vector<INode*>& nodes) {}
  virtual BOOL doCustomHilite() { return FALSE; }
  virtual BOOL doHilite(INode* node) { return FALSE; }
  virtual BOOL showHiddenAndFrozen() { return FALSE; }
};

// ---------------------------------------------------------------------------------------
// Pick modes: while one is on, the host's pick window lists the scene's nodes that pass the
// mode's filter; pointing at a row is a hit test, clicking it picks (the ViewExp handed to
// Pick holds the node as its closest hit).
class HOSTAPI PickNodeCallback {
 public:
  virtual ~PickNodeCallback();
  virtual BOOL Filter(INode* node) = 0;
};

class HOSTAPI PickModeCallback {
 public:
  virtual ~PickModeCallback();
  // Whether something pickable is at point m of window (ask ip->PickNode).
  virtual BOOL HitTest(Interface7* ip, HWND window, ViewExp* vpt, POINT m, int flags) = 0;
  // Picks; true ends the mode.
  virtual BOOL Pick(Interface7* ip, ViewExp* vpt) = 0;
  // True: a right click ends the mode.
  virtual BOOL RightClick(Interface7* ip, ViewExp* vpt) { return TRUE; }
  virtual void EnterMode(Interface7* ip) {}
  virtual void ExitMode(Interface7* ip) {}
  virtual PickNodeCallback* GetFilter() { return nullptr; }
};

// Map browser flags.
constexpr DWORD BROWSE_MATSONLY = 0x1;
constexpr DWORD BROWSE_MAPSONLY = 0x2;
constexpr DWORD BROWSE_INCNONE = 0x4;

// Command panel modes.
constexpr int COMMAND_PANEL_CREATE = 0;
constexpr int COMMAND_PANEL_MODIFY = 1;

// Flag of BeginEditParams: the object is edited in the modify panel.
constexpr ULONG BEGIN_EDIT_MODIFY = 0x1;

// The host's extended interface (Interface7, GetCOREInterface7) is declared with the modifier
// stacks; its user-interface part is made in host/ui.

// ---------------------------------------------------------------------------------------
// Host windows that hold rollouts. Each is a real top-level window owned by the main window,
// made on first use, hidden until shown.

// Material editor: shows the rollouts of one material or map.
HOSTAPI IMtlParams* GetMaterialEditor();
// Shows obj (its CreateParamDlg) in the editor as a new top level; null closes what it showed.
// A material or map button whose slot holds an object takes the editor down to that object
// (an empty slot browses for a new one first); the editor's bar goes back up to the parent
// (IDC_HOST_MTL_PARENT) or puts another object of the browser's into the shown object's slot
// (IDC_HOST_MTL_TYPE, which reads the shown object's class).
HOSTAPI bool EditInMaterialEditor(MtlBase* obj);
// What the editor shows, null for nothing.
HOSTAPI MtlBase* GetMaterialEditorObject();
// Back up one level; false at the top.
HOSTAPI bool MaterialEditorGoToParent();

// Posted to the material editor's window by a rollout whose own map button was pressed:
// wParam the sub-map slot, lParam the material or map (MtlBase*) that owns the slot. The
// editor goes down to the map in the slot, or, for an empty slot, lets the user browse for
// one and goes down to it.
constexpr UINT WM_TEXMAP_BUTTON = 0x4402;

// Drag and drop of maps between the map buttons of a material editor dialog: the dialog
// says which sub-map slot of the object it shows a button stands for (FindSubTexFromHWND);
// a drop puts the map into that slot as one undo step.
class HOSTAPI TexDADMgr : public DADMgr {
 public:
  explicit TexDADMgr(ParamDlg* dialog = nullptr) : dialog_(dialog) {}
  void Init(ParamDlg* dialog) { dialog_ = dialog; }
  SClass_ID GetDragType(HWND window, POINT p) override;
  ReferenceTarget* GetInstance(HWND window, POINT p, SClass_ID type) override;
  BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p, SClass_ID type,
                BOOL isNew = FALSE) override;
  void Drop(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) override;

 private:
  MtlBase* Owner();
  ParamDlg* dialog_;
};

// Render-effects dialog: the scene's effect list and render-element list beside a rollup
// showing the selected entry's rollouts.
HOSTAPI IRendParams* GetRenderEffectsDialog();
// Shows the effects and elements lists of the host's current render setup and selects obj
// (an effect or a render element); false when obj is neither in the lists nor null.
HOSTAPI bool EditInRenderEffectsDialog(ReferenceTarget* obj);

// The window of a rollout host (to show it, move it or take its picture).
HOSTAPI HWND GetRolloutHostWindow(IRolloutHost* host);

// Runs the host's message loop until every host window is closed (or the main window
// gets WM_QUIT).
HOSTAPI int RunHostMessageLoop();
// Handles the messages waiting on this thread (tests: let posted work run).
HOSTAPI void PumpHostMessages();

// The curve control's editor window (shown while the control is active and has a custom
// parent window: it fills the parent), null while none shows.
class ICurveCtl;
HOSTAPI HWND GetCurveEditorWindow(ICurveCtl* control);

// ---------------------------------------------------------------------------------------
// Test support.

// A scripted answer to the next modal dialog: set texts and check boxes, press buttons (by
// control id, in this order), then end with the button `end` (IDOK, IDCANCEL, IDYES ...;
// 0 leaves the dialog to the pressed buttons).
struct ModalAnswer {
  std::vector<std::pair<int, MSTR>> texts;
  std::vector<std::pair<int, bool>> checks;
  std::vector<std::pair<int, int>> listSelections;  // list box or drop-down list id, row to select
  std::vector<std::pair<int, MSTR>> listSelectionsByText;  // list id, row's text
  std::vector<int> presses;
  int end = IDOK;
  // Filled when answered: the dialog's title.
  MSTR* seenTitle = nullptr;
};
HOSTAPI bool AnswerNextModalDialog(const ModalAnswer& answer);

// Modifier keys of injected input.
constexpr UINT INPUT_SHIFT = 0x1;
constexpr UINT INPUT_CTRL = 0x2;
constexpr UINT INPUT_ALT = 0x4;

enum class MouseAction { Move, LeftDown, LeftUp, RightDown, RightUp, LeftClick, RightClick };
// Sends one mouse message to window at client point p with the modifier keys held (the
// thread's key state says so too while the message is handled).
HOSTAPI void SendMouse(HWND window, MouseAction action, POINT p, UINT modifiers = 0);
// Presses and releases a key (WM_KEYDOWN, WM_CHAR for characters, WM_KEYUP) on window.
HOSTAPI void SendKey(HWND window, UINT vk, UINT modifiers = 0);
// Types text into window as WM_CHAR messages.
HOSTAPI void SendText(HWND window, const TCHAR* text);

// The window as it shows on screen (redrawn first), frame and children included.
HOSTAPI bool CaptureWindow(HWND window, Bitmap& out);
HOSTAPI bool WriteWindowPNG(HWND window, const wchar_t* path, std::string* error = nullptr);
// The same with the whole column of the window's rollup, however tall: the rollup is scrolled
// through and its pages stacked below the window's top.
HOSTAPI bool CaptureWindowWithRollup(HWND window, Bitmap& out);
HOSTAPI bool WriteRolloutWindowPNG(HWND window, const wchar_t* path, std::string* error = nullptr);
