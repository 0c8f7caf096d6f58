// Brush editor windows: modeless windows (one per owning brush) that stack the rollouts of
// a brush or of its brush detail in a rollup, with a name box above it.
#pragma once

#include <windows.h>

#include <vector>

#include "lines/brush_detail.h"

class BrushModelessDlg {
 public:
  // Opens or focuses the owner's window on shown (nothing without shown). A window of
  // another owner that shows the same object switches back to its own owner, so that one
  // object is never edited in two windows.
  static void Open(BrushModelessDlgUser* owner, BrushModelessDlgUser* shown);
  // The same for objects that may not offer the editor interface: nothing unless both do.
  static void Open(ReferenceTarget* owner, ReferenceTarget* shown);
  // The first window of that owner, or null.
  static BrushModelessDlg* Find(BrushModelessDlgUser* owner);
  // A rename: windows showing the object refresh their name box and title, windows it
  // owns their title.
  static void RefreshFor(BrushModelessDlgUser* object);
  // Closes the brush's windows unless a line effect of the scene still reaches the brush;
  // the windows check again and close once the messages in the queue are handled.
  static void CloseForBrush(ReferenceTarget* brush);
  // Closes the windows of every brush the object references directly.
  static void CloseForMtl(ReferenceTarget* object);
  // CloseForBrush for every brush the line set references directly.
  static void CloseForLineset(ReferenceTarget* lineset);
  // CloseForLineset for every line set the effect references directly.
  static void CloseForLine(ReferenceTarget* effect);
  // The object is being deleted: windows it owns close, windows showing it switch back to
  // their owner.
  static void ObjectDeleting(BrushModelessDlgUser* object);

  // Every window in creation order.
  static const std::vector<BrushModelessDlg*>& Windows();

  BrushModelessDlgUser* GetOwner() const { return owner_; }
  BrushModelessDlgUser* GetShown() const { return shown_; }
  HWND GetWindow() const { return window_; }

 private:
  BrushModelessDlg(BrushModelessDlgUser* owner, BrushModelessDlgUser* shown)
      : owner_(owner), shown_(shown) {}
  static BrushModelessDlg* Create(BrushModelessDlgUser* owner, BrushModelessDlgUser* shown);
  static INT_PTR CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  static bool ReachedByLineEffect(ReferenceTarget* brush);
  void Layout();
  void RebuildPages();
  void DeletePages();
  void RefreshTitle();
  void RefreshNameBox();

  BrushModelessDlgUser* owner_;
  BrushModelessDlgUser* shown_;
  HWND window_ = nullptr;
  int width_ = 0;
  // Set while the pages are rebuilt: the name box may lose the focus to a new page then,
  // and what it hands over is no edit of the user's.
  bool rebuilding_ = false;
  int marginLeft_ = 5, marginRight_ = 5, marginBottom_ = 5, marginTop_ = 35;
};

// The rebuild message an editor window posts to itself.
constexpr UINT WM_BRUSH_EDITOR_REBUILD = WM_USER + 1;
// The close check a window of a brush that left the line effects posts to itself.
constexpr UINT WM_BRUSH_EDITOR_CLOSE_CHECK = WM_USER + 2;

// The remembered position of the last closed editor window (-9999, -999 until one closed).
POINT GetBrushEditorPosition();
void SetBrushEditorPosition(POINT p);
