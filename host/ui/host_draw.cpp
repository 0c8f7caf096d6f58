// Interface colours, the fixed font, the sunken frame, cursors and the Delete-key receiver.
#include <windows.h>

#include <map>

#include "hostdraw.h"
#include "hostui.h"
#include "notify.h"
#include "ui_internal.h"

EventUser::~EventUser() = default;
IColorManager::~IColorManager() = default;

namespace {

// Overrides stored in set_ take precedence. Other ids fall back to system colours: background and
// text use the button colours, and every other id uses the window colour.
class ColorManager : public IColorManager {
 public:
  COLORREF GetColor(int id) override {
    auto it = set_.find(id);
    if (it != set_.end()) return it->second;
    switch (id) {
      case HOSTCOLOR_BACKGROUND: return GetSysColor(COLOR_BTNFACE);
      case HOSTCOLOR_TEXT: return GetSysColor(COLOR_BTNTEXT);
      default: return GetSysColor(COLOR_WINDOW);
    }
  }
  void SetColor(int id, COLORREF color) override {
    // Compares with the effective colour, so setting an id to the colour it already shows neither
    // stores anything nor notifies.
    if (GetColor(id) == color) return;
    set_[id] = color;
    BroadcastNotification(NOTIFY_COLOR_CHANGE);
  }
  void ResetColors() override {
    // Notifies only when there were overrides to drop.
    if (set_.empty()) return;
    set_.clear();
    BroadcastNotification(NOTIFY_COLOR_CHANGE);
  }

 private:
  std::map<int, COLORREF> set_;
};

EventUser* g_deleteUser = nullptr;

}  // namespace

IColorManager* ColorMan() {
  // One manager for the process, made on the first call.
  static ColorManager manager;
  return &manager;
}

void WhiteRect3D(HDC hdc, RECT r, BOOL in) {
  if (!hdc) return;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  // Draws a one-pixel frame just inside r, with its right and bottom lines at right-1 and
  // bottom-1. When in is TRUE the shadow colour goes top-left for a sunken look; FALSE raises it.
  HPEN topLeft = CreatePen(PS_SOLID, 1, in ? dark : light);
  HPEN bottomRight = CreatePen(PS_SOLID, 1, in ? light : dark);
  HGDIOBJ old = SelectObject(hdc, topLeft);
  MoveToEx(hdc, r.left, r.bottom - 1, nullptr);
  LineTo(hdc, r.left, r.top);
  LineTo(hdc, r.right - 1, r.top);
  SelectObject(hdc, bottomRight);
  LineTo(hdc, r.right - 1, r.bottom - 1);
  LineTo(hdc, r.left, r.bottom - 1);
  // The old pen is put back before the two pens are deleted, so neither is still selected when
  // freed.
  SelectObject(hdc, old);
  DeleteObject(topLeft);
  DeleteObject(bottomRight);
}

HFONT GetFixedFont() {
  static HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 FIXED_PITCH | FF_MODERN, _T("MS UI Gothic"));
  // The font is made on the first call. If that failed, the stock GUI font is returned instead.
  return font ? font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

HCURSOR GetSysCursor(int id) {
  switch (id) {
    case SYSCUR_MOVE_HORIZONTAL: return LoadCursor(nullptr, IDC_SIZEWE);
    default: return LoadCursor(nullptr, IDC_ARROW);
  }
}

// Only one receiver exists at a time, and registering replaces it.
void Interface7::RegisterDeleteUser(EventUser* user) { g_deleteUser = user; }

void Interface7::UnRegisterDeleteUser(EventUser* user) {
  // Clears the receiver only when it is the one registered, so a stale unregister leaves a newer
  // one in place.
  if (g_deleteUser == user) g_deleteUser = nullptr;
}

EventUser* Interface7::GetDeleteUser() { return g_deleteUser; }

bool HostAcceleratorKey(UINT message, WPARAM key) {
  // Only a Delete key-down is consumed, and only when accelerators are enabled and a receiver is
  // registered. true tells the caller to skip translating and dispatching the message.
  if (message != WM_KEYDOWN || key != VK_DELETE) return false;
  if (!GetCOREInterface()->GetAcceleratorsEnabled() || !g_deleteUser) return false;
  g_deleteUser->Notify();
  return true;
}
