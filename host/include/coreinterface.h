// The host application as plug-ins see it: main window, time, the scene and a few switches.
#pragma once

#include "hmath.h"
#include "hold.h"
#include "htime.h"
#include "inode.h"
#include <functional>

class HOSTAPI Interface {
 public:
  virtual ~Interface();

  // The host's main window (a real, hidden top-level window).
  virtual HWND GetMAXHWnd() = 0;

  virtual TimeValue GetTime() = 0;
  virtual void SetTime(TimeValue t) = 0;
  // Frames per second; the ticks of one frame follow from it.
  virtual int GetFrameRate() = 0;
  virtual void SetFrameRate(int fps) = 0;
  int GetTicksPerFrame() { return TIME_TICKSPERSEC / GetFrameRate(); }

  virtual INode* GetRootNode() = 0;
  // A new node under the root (or under parent), holding object.
  virtual INode* CreateObjectNode(ReferenceTarget* object, const TCHAR* name,
                                  INode* parent = nullptr) = 0;
  // Takes the node out of the scene. Undoable while the hold is holding.
  virtual void DeleteNode(INode* node) = 0;
  // The first node of that name, searching the scene depth first.
  virtual INode* GetINodeByName(const TCHAR* name) = 0;
  // Empties the scene: the root loses its children and the undo stack is cleared.
  virtual void ResetScene() = 0;

  // Quiet mode: message boxes are not shown (scripts, tests, network renders).
  virtual bool GetQuietMode() = 0;
  virtual void SetQuietMode(bool quiet) = 0;

  // Keyboard shortcuts of the host; text fields switch them off while they have focus.
  virtual void EnableAccelerators() = 0;
  virtual void DisableAccelerators() = 0;
  virtual bool GetAcceleratorsEnabled() = 0;

  // The scene's ambient light colour (the environment's global ambient setting).
  virtual Color GetAmbient(TimeValue t, Interval& valid) = 0;
  virtual void SetAmbient(TimeValue t, const Color& color) = 0;
};

// The host's one interface, made on first use.
HOSTAPI Interface* GetCOREInterface();

// Told whenever the host's current time changes (Interface::SetTime to another time).
// Registered through Interface7::RegisterTimeChangeCallback; not owned by the host.
class HOSTAPI TimeChangeCallback {
 public:
  virtual ~TimeChangeCallback();
  virtual void TimeChanged(TimeValue t) = 0;
};

// The script recorder: when off, edits are not written to the listener as script.
class HOSTAPI MacroRecorder {
 public:
  void Enable() { if (disabled_ > 0) --disabled_; }
  void Disable() { ++disabled_; }
  bool Enabled() const { return disabled_ == 0; }

 private:
  int disabled_ = 0;
};
HOSTAPI MacroRecorder* GetMacroRecorder();
#define macroRecorder (GetMacroRecorder())

// Centres a window on its parent (or on the screen without a parent).
HOSTAPI void CenterWindow(HWND window, HWND parent);

// A message box that respects quiet mode: in quiet mode it answers IDOK (or the test's
// scripted answer) without showing anything.
HOSTAPI int HostMessageBox(HWND owner, const TCHAR* text, const TCHAR* caption, UINT type);

// Lets a test answer modal dialogs: the next dialog window that becomes active on this
// thread is handed to answer from inside its own message loop, where answer can click
// buttons or end the dialog. Returns false when the hook cannot be installed.
HOSTAPI bool AnswerNextModalDialog(std::function<void(HWND dialog)> answer);
// Whether a test's answer waits for the next modal dialog: quiet mode then still opens it.
HOSTAPI bool ModalAnswerPending();
