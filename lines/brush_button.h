// Brush buttons: rollouts that show brushes or brush details as custom buttons. A click
// opens the object in its editor window, a right click offers copy and paste through the
// brush clipboard, and a drag onto another button copies or instances the object.
#pragma once

#include <windows.h>
#include <tchar.h>

#include "classid.h"
#include "ref.h"

// What a rollout with brush buttons tells the button machinery; i is a button index.
class BrushButtonUser {
 public:
  virtual int GetButtonCount() = 0;
  // The button window of i, null when index i has no button.
  virtual HWND GetButton(int i) = 0;
  // The owner of the editor window that button i opens.
  virtual ReferenceTarget* GetOwner(int i) = 0;
  // The brush or brush detail shown on button i, or null.
  virtual ReferenceTarget* GetButtonObject(int i) = 0;
  // Replaces the object of button i; the slot's owner makes the reference replacement.
  virtual void SetButtonObject(int i, ReferenceTarget* object) = 0;
  // A text the user keeps alive.
  virtual const TCHAR* GetButtonCaption(int i) = 0;
  virtual Class_ID GetAcceptedClassID(int i) = 0;
  virtual SClass_ID GetAcceptedSuperClassID(int i) = 0;

  // To be called first for every message of the rollout; true when it handled a click or
  // right click of a brush button (the rollout then answers 1). It registers the rollout
  // at WM_INITDIALOG and unregisters it at WM_DESTROY. lParam is the control of a
  // WM_COMMAND; without it the control is looked up by its id.
  bool HandleButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0);
  // Captions button i with GetButtonCaption(i) and redraws it; nothing without a button.
  void UpdateButton(int i);
  void UpdateAllButtons();
  // The registered user whose button is that window (its index in *index), or null.
  static BrushButtonUser* FindByButton(HWND button, int* index = nullptr);
  // Whether the user is registered (its window open).
  bool IsRegistered() const;

 protected:
  // Leaves the registry, in case the window never got its WM_DESTROY through us.
  ~BrushButtonUser();
};

// The dialog side of the brush-button interface, the base of rollout procedures that show
// brush buttons (beside their parameter-map procedure base).
class BrushButtonUserDlgProc : public BrushButtonUser {
 public:
  virtual ~BrushButtonUserDlgProc() = default;
};

// Test support: the right-click menu is answered by this chooser instead of the user
// (it gets the menu and answers the chosen item, 0 for none); null restores the real menu.
using BrushButtonMenuChooser = int (*)(HMENU menu);
void SetBrushButtonMenuChooser(BrushButtonMenuChooser chooser);
