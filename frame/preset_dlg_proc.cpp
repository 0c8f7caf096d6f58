/*
 * Manages the preset rollout's shared controls, and the named presets kept in `presets_` that a
 * combo box shows. `DlgProc` sends Copy, Paste and Set-as-default clicks to virtual hooks, and
 * sends Add and Delete clicks to private handlers. Add and Delete each reload the ini file, change
 * the in-memory list, refill the combo and then save, so other writers' changes to the file
 * survive. Picking a combo item passes its name to `LoadPreset`, and subclasses fill in the hooks.
 */
#include "frame/preset_dlg_proc.h"

#include "coreinterface.h"
#include "frame/mem_ini_handler.h"
#include "frame/text.h"

namespace {

// The combo's edit text, read with its real length.
std::wstring ComboText(HWND combo) {
  // The length sizes the buffer exactly; zero or an error gives an empty name, which callers read
  // as nothing entered.
  const int n = GetWindowTextLength(combo);
  if (n <= 0) return std::wstring();
  MSTR text(size_t(n) + 1, _T('\0'));
  GetWindowText(combo, text.data(), n + 1);
  // Cuts the string at the first null, in case the control wrote fewer characters than it
  // announced.
  text.resize(_tcslen(text.c_str()));
  return ToWide(text.c_str());
}

// The text of one drop-down item, read with its real length.
std::wstring ItemText(HWND combo, int item) {
  // A bad index answers CB_ERR, so it is rejected together with an empty item.
  const LRESULT n = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(item), 0);
  if (n == CB_ERR || n <= 0) return std::wstring();
  MSTR text(size_t(n) + 1, _T('\0'));
  SendMessage(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(text.data()));
  text.resize(_tcslen(text.c_str()));
  return ToWide(text.c_str());
}

}  // namespace

bool PresetDlgProc::IsValidPresetName(const std::wstring& name) {
  // The size counts wide characters: 259 passes and 260 fails.
  if (name.empty() || name.size() > size_t(kMaxPresetName)) return false;
  // A bracket or a line break would end or split the `[name]` section line.
  return name.find_first_of(L"[]\r\n") == std::wstring::npos;
}

void PresetDlgProc::FillPresetList(HWND window) {
  // Without a preset list the combo is left unchanged.
  if (!window || !presets_) return;
  HWND combo = GetDlgItem(window, IDC_PRESET_COMBO);
  if (!combo) return;
  // Emptied first so that refilling does not duplicate items.
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < presets_->NumSections(); ++i) {
    const MSTR name = FromWide(presets_->GetSection(i)->name.c_str());
    SendMessage(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
  }
}

void PresetDlgProc::Add(HWND window) {
  HWND combo = GetDlgItem(window, IDC_PRESET_COMBO);
  const std::wstring name = ComboText(combo);
  if (!IsValidPresetName(name)) {
    // Beeps only when a typed name is rejected; pressing Add with an empty name does nothing.
    if (!name.empty()) MessageBeep(MB_ICONWARNING);
    return;
  }
  // Presets another running host added to the file meanwhile are kept.
  presets_->Load(presets_->GetPath());
  // The subclass writes into the freshly reloaded list, and the combo is then rebuilt from it.
  SavePreset(name.c_str());
  FillPresetList(window);
  // The combo's own search ignores case: the exact item is looked for from there on.
  const MSTR text = FromWide(name.c_str());
  // Starting at -1 searches from the top; the result is only the first match that ignores case,
  // e.g. "soft" when "Soft" was added.
  const LRESULT found = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  const int n = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
  // When nothing matches, i starts at n and the loop never runs, so nothing is selected.
  for (int i = found == CB_ERR ? n : int(found); i < n; ++i)
    if (ItemText(combo, i) == name) {
      SendMessage(combo, CB_SETCURSEL, WPARAM(i), 0);
      break;
    }
  // Saved last, so the file holds the reloaded list plus the new preset.
  presets_->Save(presets_->GetPath());
}

void PresetDlgProc::Delete(HWND window) {
  // Reloaded before deleting, so presets written by others meanwhile are not lost on save.
  presets_->Load(presets_->GetPath());
  const std::wstring name = ComboText(GetDlgItem(window, IDC_PRESET_COMBO));
  // An empty combo text deletes nothing, but the list is still refilled and saved.
  if (!name.empty()) presets_->DeleteSection(name.c_str());
  FillPresetList(window);
  presets_->Save(presets_->GetPath());
}

INT_PTR PresetDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                               WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    FillPresetList(window);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  // wParam packs the control id in its low word and the notification code in its high word.
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_PRESET_COPY:
      // Returning 1 tells a subclass the message is handled; other notification codes from these
      // buttons return 0.
      if (code != BN_CLICKED) return 0;
      CopySettings();
      return 1;
    case IDC_PRESET_PASTE:
      if (code != BN_CLICKED) return 0;
      PasteSettings(t, map);
      return 1;
    case IDC_PRESET_SET_DEFAULT:
      if (code != BN_CLICKED) return 0;
      SaveAsDefault();
      return 1;
    case IDC_PRESET_ADD:
      // Returns 1 even without presets or on other codes, so a subclass never acts on these
      // buttons.
      if (presets_ && code == BN_CLICKED) Add(window);
      return 1;
    case IDC_PRESET_DELETE:
      if (presets_ && code == BN_CLICKED) Delete(window);
      return 1;
    // Combo notifications return 0, so subclasses still get to see them.
    case IDC_PRESET_COMBO: {
      HWND combo = GetDlgItem(window, IDC_PRESET_COMBO);
      switch (code) {
        case CBN_SELCHANGE: {
          const LRESULT i = SendMessage(combo, CB_GETCURSEL, 0, 0);
          if (i == CB_ERR) break;
          const std::wstring name = ItemText(combo, int(i));
          if (!name.empty()) LoadPreset(name.c_str());
          break;
        }
        // While the combo has focus, host shortcuts are off so typed keys reach its edit box; they
        // are turned back on when focus leaves.
        case CBN_SETFOCUS: GetCOREInterface()->DisableAccelerators(); break;
        case CBN_KILLFOCUS: GetCOREInterface()->EnableAccelerators(); break;
        // Refilled from the in-memory list each time it drops down.
        case CBN_DROPDOWN: FillPresetList(window); break;
      }
      return 0;
    }
  }
  return 0;
}
