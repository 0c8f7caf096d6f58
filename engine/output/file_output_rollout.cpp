/*
 * Keeps the file output's first rollout and block 0 in step: Refresh writes the stored name and
 * type into the dialog, and DlgProc fills the type list when the dialog is made, refreshes it each
 * time it is shown, and turns button presses and list changes into block edits. One procedure
 * instance, reached through GetFileOutDlgProc, serves every open rollout, so each call takes the
 * block and window from the map it is given instead of keeping them. Every edit goes through
 * SetAsStep, so it can be undone alone. The name is read at time 0 and the type at t.
 */
#include "engine/output/file_output_rollout.h"

#include <commdlg.h>

#include "engine/output/file_output.h"
#include "frame/strings.h"
#include "hold.h"
#include "iparamb2.h"
#include "resource.h"

namespace {

FileOutDlgProc fileOutDlgProc;

constexpr int kPathSize = 260;

// A missing string resource becomes empty text, so concatenation and display never meet a null
// pointer.
MSTR Text(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

// One undo step, as the parameter map's own edits are.
template <typename Value>
void SetAsStep(IParamBlock2* block, ParamID id, Value value) {
  // Begin and Accept around the single SetValue make the change one undo entry, under the same
  // label the parameter map uses.
  theHold.Begin();
  block->SetValue(id, 0, value);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void ShowFileName(HWND window, const TCHAR* name) {
  // A null or empty name shows the no-file text, so a cleared name reads as such.
  const MSTR text = name && name[0] ? MSTR(name) : Text(IDS_FILEOUT_NO_FILE);
  SetDlgItemText(window, IDC_FO_FILE_NAME, text.c_str());
}

}  // namespace

FileOutDlgProc* GetFileOutDlgProc() { return &fileOutDlgProc; }

void FileOutDlgProc::Refresh(TimeValue t, IParamMap2* map) {
  IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
  HWND window = map ? map->GetHWnd() : nullptr;
  // Without a block or a window there is nothing to show, and the call does nothing.
  if (!block || !window) return;
  ShowFileName(window, block->GetStr(kFoFileName, 0));
  // The stored type is the list index: 0 Illustrator and 1 plain EPS, the order in which
  // WM_INITDIALOG adds the two entries.
  SendDlgItemMessage(window, IDC_FO_FILE_TYPE, CB_SETCURSEL, WPARAM(block->GetInt(kFoFileType, t)), 0);
}

MSTR FileOutDlgProc::AskFileName(HWND owner, const TCHAR* current, int fileType) {
  // Pairs of description and pattern, each ending in a zero, the list in a second one.
  MSTR filter = Text(fileType == kFileTypeEPS ? IDS_FILEOUT_TYPE_EPS : IDS_FILEOUT_TYPE_AI);
  // The zeros sit inside the MSTR: "<type>\0*.eps\0<all>\0*.*\0", and the string's own terminator
  // after the last one gives the double zero that ends the list.
  filter += _T('\0');
  filter += _T("*.eps");
  filter += _T('\0');
  filter += Text(IDS_FILEOUT_ALL_FILES);
  filter += _T('\0');
  filter += _T("*.*");
  filter += _T('\0');
  TCHAR path[kPathSize] = {};
  TCHAR title[kPathSize] = {};
  // At most kPathSize - 1 characters are copied into the zeroed array, so a longer name is cut
  // short but stays terminated.
  if (current) _tcsncpy(path, current, kPathSize - 1);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path;
  ofn.nMaxFile = kPathSize;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = kPathSize;
  // The dialog asks before overwriting an existing file, and adds .eps when the typed name has no
  // extension.
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = _T("eps");
  // Both cancel and failure give an empty string, which DlgProc takes to mean that the name stays.
  if (!GetSaveFileName(&ofn)) return MSTR();
  return path;
}

INT_PTR FileOutDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                WPARAM wParam, LPARAM) {
  IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      HWND combo = GetDlgItem(window, IDC_FO_FILE_TYPE);
      // Clearing first means a repeated WM_INITDIALOG does not list each type twice.
      SendMessage(combo, CB_RESETCONTENT, 0, 0);
      SendMessage(combo, CB_ADDSTRING, 0, LPARAM(Text(IDS_FILEOUT_TYPE_AI).c_str()));
      SendMessage(combo, CB_ADDSTRING, 0, LPARAM(Text(IDS_FILEOUT_TYPE_EPS).c_str()));
      break;
    }
    case WM_SHOWWINDOW:
      // A nonzero wParam means the window is being shown, so the values changed while it was
      // hidden, for example by undo, are brought in.
      if (wParam) Refresh(t, map);
      break;
    case WM_COMMAND: {
      if (!block) break;
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_FO_FILE && code == BN_CLICKED) {
        // The current name seeds the dialog, and the current type picks the description shown
        // first in the filter list.
        const MSTR name = AskFileName(window, block->GetStr(kFoFileName, 0), block->GetInt(kFoFileType, t));
        // Cancelled: the name stays.
        if (name.empty()) break;
        SetAsStep(block, kFoFileName, name.c_str());
        // The map does not bind this text, so it is updated here.
        ShowFileName(window, name.c_str());
      } else if (id == IDC_FO_CLEAR && code == BN_CLICKED) {
        // Clearing stores an empty string, which ShowFileName displays as the no-file text.
        SetAsStep(block, kFoFileName, _T(""));
        ShowFileName(window, nullptr);
      } else if (id == IDC_FO_FILE_TYPE && code == CBN_SELCHANGE) {
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, and only indexes 0 and 1 are
        // stored.
        const LRESULT i = SendDlgItemMessage(window, IDC_FO_FILE_TYPE, CB_GETCURSEL, 0, 0);
        // No selection stores nothing.
        if (i == kFileTypeIllustrator || i == kFileTypeEPS) SetAsStep(block, kFoFileType, int(i));
      }
      break;
    }
  }
  return 0;
}
