// The host's own dialog templates as the users' fonts draw them: every label, check box,
// radio button and push button shows its whole text.
#include "ui_fixture.h"

#include "hostdlgids.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

struct Clipped {
  HWND dialog;
  std::vector<std::string> found;  // "text: needs N of M pixels"
};

BOOL CALLBACK CheckText(HWND control, LPARAM param) {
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
  }
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, HFONT(SendMessage(control, WM_GETFONT, 0, 0)));
  RECT need{0, 0, 0, 0};
  DrawText(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (need.right > room) {
    char narrow[512] = {};
#ifdef UNICODE
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
#else
    lstrcpynA(narrow, text, sizeof narrow);
#endif
    check->found.push_back(std::string(narrow) + ": needs " + std::to_string(need.right) + " of " +
                           std::to_string(room) + " pixels");
  }
  return TRUE;
}

TEST(HostDialogLayout, EveryTextFitsItsControl) {
  InitCustomControls();
  HMODULE host = nullptr;
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCTSTR>(&GetCOREInterface), &host));
  struct Template {
    const char* what;
    int id;
  };
  for (const Template& t : {Template{"select by name", IDD_HOST_SELECT_BY_NAME},
                            Template{"map browser", IDD_HOST_MAP_BROWSER},
                            Template{"coordinates rollout", IDD_HOST_UVGEN}}) {
    SCOPED_TRACE(t.what);
    HWND parent = CreateWindowEx(0, _T("STATIC"), nullptr, WS_POPUP, 0, 0, 600, 600, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND dialog = CreateDialogParam(host, MAKEINTRESOURCE(t.id), parent, Quiet, 0);
    ASSERT_NE(dialog, nullptr);
    Clipped check{dialog, {}};
    EnumChildWindows(dialog, CheckText, LPARAM(&check));
    for (const std::string& f : check.found) ADD_FAILURE() << f;
    DestroyWindow(dialog);
    DestroyWindow(parent);
  }
}

}  // namespace
