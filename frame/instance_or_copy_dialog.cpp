/*
 * Asks, in a modal dialog, whether an object goes in as an instance or a copy. The choice lives in
 * a caller-owned InstanceOrCopyChoice. ShowInstanceOrCopyDialog stores the title and passes the
 * record through DialogBoxParam. At WM_INITDIALOG the procedure keeps the record in the window's
 * user data, so later messages find it, and checks the radio button matching the record's choice.
 * The choice is written back only on OK.
 */
#include "frame/instance_or_copy_dialog.h"

#include "coreinterface.h"
#include "frame/module.h"
#include "resource.h"

INT_PTR CALLBACK InstanceOrCopyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for any message before WM_INITDIALOG stores it; only the WM_INITDIALOG and WM_COMMAND
  // cases use it.
  auto* record = reinterpret_cast<InstanceOrCopyChoice*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      record = reinterpret_cast<InstanceOrCopyChoice*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, LONG_PTR(record));
      SetWindowText(dialog, record->title.c_str());
      CheckRadioButton(dialog, IDC_INSTANCE, IDC_COPY, record->choice == 0 ? IDC_INSTANCE : IDC_COPY);
      CenterWindow(dialog, GetParent(dialog));
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          record->choice = IsDlgButtonChecked(dialog, IDC_INSTANCE) == BST_CHECKED ? 0 : 1;
          EndDialog(dialog, record->choice);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, -1);
          return 1;
      }
      break;
  }
  return 0;
}

INT_PTR ShowInstanceOrCopyDialog(InstanceOrCopyChoice* record, HWND parent, const TCHAR* title) {
  record->title = title ? title : _T("");
  return DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_INSTANCE_OR_COPY), parent,
                        InstanceOrCopyDlgProc, LPARAM(record));
}
