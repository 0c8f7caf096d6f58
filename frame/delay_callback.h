// Work done later, from the host's message loop: deferred callbacks posted to a hidden
// window of the module.
#pragma once

#include <windows.h>

#include "frame/reference_holder.h"

class INode;
class ReferenceTarget;

// One piece of deferred work. The hidden window runs it once and deletes it.
class DelayCallback {
 public:
  virtual ~DelayCallback() = default;
  virtual void DeleteThis() { delete this; }
  virtual void Run() = 0;
};

// Makes the object the command panel's current edit object, with node as the hint for whose
// stack to show. Holds both through references: when the object is gone by the time it
// runs, it does nothing.
class SetCurEditObjectDelayCallback : public DelayCallback {
 public:
  SetCurEditObjectDelayCallback(int withUndo, ReferenceTarget* object, INode* node);
  void Run() override;

 private:
  int undo_;
  ReferenceHolder refs_;  // 0 the object, 1 the node
};

// The module's hidden window: made during static construction, destroyed at unload.
class DummyWindow {
 public:
  static void Create();
  // Deletes the callbacks still waiting without running them, then the window and its class.
  static void Destroy();
  static HWND Handle();
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Takes ownership of callback and posts it to the hidden window: 1 when posted, 0 (the
// callback deleted without running) when there is no window or the post fails.
int PostDelayCallback(DelayCallback* callback);
// Posts a SetCurEditObjectDelayCallback with undo for object and node.
int PostSetCurEditObject(ReferenceTarget* object, INode* node);
// Callbacks posted and not yet run.
int PendingDelayCallbacks();
