// Every dialog and rollout template of the module as the users' font draws it: each label,
// check box, radio button and push button shows its whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_text_fit.h"
#include "test_frame_ui_ids.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

BOOL CALLBACK CollectDialog(HMODULE, LPCTSTR, LPTSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(param)->push_back(int(LOWORD(name)));
  return TRUE;
}

TEST(ModuleDialogLayout, EveryTextFitsItsControl) {
  const HMODULE module = GetModuleHandle(nullptr);
  std::vector<int> ids;
  EnumResourceNames(module, RT_DIALOG, CollectDialog, LONG_PTR(&ids));
  ASSERT_GT(ids.size(), 20u);
  const std::vector<int> own = {IDD_TEST_RANGE_ROLLOUT, IDD_TEST_CURVE_ROLLOUT};
  for (int id : ids) {
    if (std::find(own.begin(), own.end(), id) != own.end()) continue;
    SCOPED_TRACE("dialog " + std::to_string(id));
    HWND parent = CreateWindowEx(0, _T("STATIC"), nullptr, WS_POPUP, 0, 0, 800, 800, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND dialog = CreateDialogParam(module, MAKEINTRESOURCE(id), parent, Quiet, 0);
    ASSERT_NE(dialog, nullptr);
    for (const std::string& f : dialog_text_fit::ClippedTexts(dialog)) ADD_FAILURE() << f;
    DestroyWindow(dialog);
    DestroyWindow(parent);
  }
}

}  // namespace
