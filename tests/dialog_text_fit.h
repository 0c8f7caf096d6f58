// Which texts of a dialog its font cannot show whole: labels, check boxes, radio buttons and
// push buttons, measured with the font the control draws with.
#pragma once

#include <windows.h>
#include <tchar.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dialog_text_fit {

struct Clipped {
  HWND dialog;
  std::vector<std::string> found;  // "text: needs N of M pixels"
};

inline BOOL CALLBACK CheckText(HWND control, LPARAM param) {
  auto* check = reinterpret_cast<Clipped*>(param);
  if (GetParent(control) != check->dialog) return TRUE;
  TCHAR cls[32] = {}, text[256] = {};
  GetClassName(control, cls, 32);
  GetWindowText(control, text, 256);
  if (!*text) return TRUE;
  const LONG_PTR style = GetWindowLongPtr(control, GWL_STYLE);
  RECT r;
  GetClientRect(control, &r);
  int room = r.right;
  if (_tcsicmp(cls, _T("Button")) == 0) {
    switch (style & BS_TYPEMASK) {
      case BS_GROUPBOX: return TRUE;  // a frame's title may cross into the frame's width
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
      case BS_3STATE:
      case BS_AUTO3STATE:
        // The box and the gap after it.
        room -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
        break;
      default: room -= 2 * GetSystemMetrics(SM_CXEDGE);  // a push button's frame
    }
  } else if (_tcsicmp(cls, _T("Static")) != 0) {
    return TRUE;
  } else if ((style & SS_TYPEMASK) > SS_RIGHT && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) {
    return TRUE;  // frames, icons and pictures have no text to show
  }
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, HFONT(SendMessage(control, WM_GETFONT, 0, 0)));
  // A label that wraps, or a button marked multi-line, may use its height; anything else
  // shows one line.
  const bool wraps = _tcsicmp(cls, _T("Static")) == 0 ? (style & SS_TYPEMASK) <= SS_RIGHT
                                                     : (style & BS_MULTILINE) != 0;
  RECT line{0, 0, 0, 0};
  DrawText(dc, text, -1, &line, DT_CALCRECT | DT_SINGLELINE);
  RECT need = line;
  if (wraps && (line.right > room || _tcschr(text, _T('\n')))) {
    need = RECT{0, 0, room, 0};
    DrawText(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  // A label a little shorter than its one line still shows it.
  if (need.right > room || need.bottom > std::max<LONG>(r.bottom, line.bottom)) {
    char narrow[512] = {};
#ifdef UNICODE
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
#else
    lstrcpynA(narrow, text, sizeof narrow);
#endif
    check->found.push_back(std::string(narrow) + ": needs " + std::to_string(need.right) + " x " +
                           std::to_string(need.bottom) + " of " + std::to_string(room) + " x " +
                           std::to_string(r.bottom) + " pixels");
  }
  return TRUE;
}

// Every text of `dialog`'s own controls that does not fit.
inline std::vector<std::string> ClippedTexts(HWND dialog) {
  Clipped check{dialog, {}};
  EnumChildWindows(dialog, CheckText, LPARAM(&check));
  return check.found;
}

}  // namespace dialog_text_fit
