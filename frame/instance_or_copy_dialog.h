// The dialog that asks whether a dropped or pasted object goes in as an instance or a copy.
#pragma once

#include <windows.h>
#include <tchar.h>
#include <string>

// Kept by the caller between uses, so the dialog opens with the previous choice.
struct InstanceOrCopyChoice {
  int choice = 0;  // 0 instance, 1 copy
  std::basic_string<TCHAR> title;
};

INT_PTR CALLBACK InstanceOrCopyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Sets the record's title and runs the dialog modally on parent: 0 instance, 1 copy,
// -1 when cancelled (the record then keeps its choice).
INT_PTR ShowInstanceOrCopyDialog(InstanceOrCopyChoice* record, HWND parent, const TCHAR* title);
