// The host's own dialog templates as the users' fonts draw them: every label, check box,
// radio button and push button shows its whole text.
#include "ui_fixture.h"

#include "dialog_text_fit.h"
#include "hostdlgids.h"

namespace {

// Returns TRUE only for WM_INITDIALOG and handles nothing else, so the dialog is only laid out and
// never acts.
INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(HostDialogLayout, EveryTextFitsItsControl) {
  InitCustomControls();
  HMODULE host = nullptr;
  // Finds the module that holds GetCOREInterface, so the templates load from the host's own
  // resources; with the unchanged-refcount flag, no FreeLibrary is owed.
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
    // A hidden popup parent, made for each template and destroyed after it.
    HWND parent = CreateWindowEx(0, _T("STATIC"), nullptr, WS_POPUP, 0, 0, 600, 600, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND dialog = CreateDialogParam(host, MAKEINTRESOURCE(t.id), parent, Quiet, 0);
    ASSERT_NE(dialog, nullptr);
    // Each clipped text becomes its own failure, so one template can report several.
    for (const std::string& f : dialog_text_fit::ClippedTexts(dialog)) ADD_FAILURE() << f;
    DestroyWindow(dialog);
    DestroyWindow(parent);
  }
}

}  // namespace
