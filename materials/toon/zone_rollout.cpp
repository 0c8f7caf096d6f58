/*
 * Runs the rollout of one toon-material zone: zone tabs, a blend combo, a colour-map button and a
 * scrolling window of stroke rows, each with a map button, an enable check and a label, plus copy,
 * paste, add, set-count and delete of the zone's stroke list. Zvr3ZoneDlgProc holds its zone
 * through a weak link and looks it up again through GetZone on every call, including after each
 * modal dialog returns. ZoneParamDlg passes the standard ParamDlg calls on to a master dialog. The
 * stroke clipboard is module-wide and is emptied by scene notifications. Edits are wrapped in
 * theHold Begin/Accept, and the zone's own methods at the end create and rebind the rollout and
 * set its position spinner limits.
 */
#include "materials/toon/zone_rollout.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "coreinterface.h"
#include "frame/blend_modes.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "notify.h"
#include "resource.h"

namespace {

// Entry r of each table is a control of the r-th visible stroke row, and RowOf maps a control ID
// back to its row.
const int kRowLabelIds[Zvr3ZoneDlgProc::kRows] = {IDC_ZR_ROW0_LABEL, IDC_ZR_ROW1_LABEL, IDC_ZR_ROW2_LABEL,
                                                  IDC_ZR_ROW3_LABEL, IDC_ZR_ROW4_LABEL};
const int kRowCheckIds[Zvr3ZoneDlgProc::kRows] = {IDC_ZR_ROW0_CHECK, IDC_ZR_ROW1_CHECK, IDC_ZR_ROW2_CHECK,
                                                  IDC_ZR_ROW3_CHECK, IDC_ZR_ROW4_CHECK};
const int kRowMapIds[Zvr3ZoneDlgProc::kRows] = {IDC_ZR_ROW0_MAP, IDC_ZR_ROW1_MAP, IDC_ZR_ROW2_MAP, IDC_ZR_ROW3_MAP,
                                                IDC_ZR_ROW4_MAP};

// A missing string resource becomes an empty string instead of a null pointer.
MSTR Text(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

// The terminator is forced because _sntprintf leaves none when the text fills all 31 characters.
MSTR Number(const TCHAR* format, int n) {
  TCHAR text[32];
  _sntprintf(text, 31, format, n);
  text[31] = 0;
  return text;
}

// Returns -1 when the ID belongs to none of the rows.
int RowOf(const int (&ids)[Zvr3ZoneDlgProc::kRows], int id) {
  for (int r = 0; r < Zvr3ZoneDlgProc::kRows; ++r)
    if (ids[r] == id) return r;
  return -1;
}

// The clipboard empties itself when the scene it came from goes.
void ClearStrokeClipboard(void*, NotifyInfo*) { GetStrokeSetClipboard().Clear(); }

// Registers the callback during static initialisation and unregisters it at module unload. Copying
// is deleted so that no callback is registered or removed twice.
class ClipboardRegistrar {
 public:
  explicit ClipboardRegistrar(int code) : code_(code) { RegisterNotification(ClearStrokeClipboard, nullptr, code_); }
  ~ClipboardRegistrar() { UnRegisterNotification(ClearStrokeClipboard, nullptr, code_); }
  ClipboardRegistrar(const ClipboardRegistrar&) = delete;
  ClipboardRegistrar& operator=(const ClipboardRegistrar&) = delete;

 private:
  int code_;
};
// The clipboard is cleared before a reset, a new scene and a file open.
ClipboardRegistrar clearOnReset(NOTIFY_SYSTEM_PRE_RESET);
ClipboardRegistrar clearOnNew(NOTIFY_SYSTEM_PRE_NEW);
ClipboardRegistrar clearOnOpen(NOTIFY_FILE_PRE_OPEN);

}  // namespace

// Targets that are not MtlBase, null included, show as "None"; others show as "Name (Class)", or
// just the name when the class name is empty.
MSTR MapFullName(ReferenceTarget* target) {
  auto* map = dynamic_cast<MtlBase*>(target);
  if (!map) return _T("None");
  MSTR cls;
  map->GetClassName(cls);
  if (cls.empty()) return map->GetName();
  return map->GetName() + _T(" (") + cls + _T(")");
}

// ---------------------------------------------------------------------------------------
// clipboard

void StrokeSetClipboard::Clear() {
  // Dropping the references releases every stroke the clipboard held.
  strokes.SetNumRefs(0);
  switches.clear();
}

StrokeSetClipboard& GetStrokeSetClipboard() {
  static StrokeSetClipboard clipboard;
  return clipboard;
}

InstanceOrCopyChoice& StrokePasteChoice() {
  static InstanceOrCopyChoice choice;
  return choice;
}

// ---------------------------------------------------------------------------------------
// ZoneParamDlg

Class_ID ZoneParamDlg::ClassID() { return master_ ? master_->ClassID() : Class_ID(0, 0); }
// Each ParamDlg call goes to the master. Without a master, getters return an empty Class_ID, null
// or -1, and setters do nothing.
void ZoneParamDlg::SetThing(ReferenceTarget* thing) {
  if (master_) master_->SetThing(thing);
}
ReferenceTarget* ZoneParamDlg::GetThing() { return master_ ? master_->GetThing() : nullptr; }
void ZoneParamDlg::SetTime(TimeValue t) {
  if (master_) master_->SetTime(t);
}
void ZoneParamDlg::ReloadDialog() {
  if (master_) master_->ReloadDialog();
}
void ZoneParamDlg::ActivateDlg(BOOL on) {
  if (master_) master_->ActivateDlg(on);
}
int ZoneParamDlg::FindSubTexFromHWND(HWND window) { return proc_ ? proc_->FindSubTexFromHWND(window) : -1; }

// ---------------------------------------------------------------------------------------
// Zvr3ZoneDlgProc

Zvr3ZoneDlgProc::Zvr3ZoneDlgProc(HWND mtlEditor, IMtlParams* mtlParams, ParamDlg* master, Zvr3Zone* zone)
    : mtlEditor_(mtlEditor), zoneDlg_(master, this), dad_(&zoneDlg_), mtlParams_(mtlParams) {
  zone_ = zone;
  // The weak link lets GetZone detect a deleted zone instead of using a dangling pointer.
  zoneLink_ = zone ? zone->WeakSelf() : nullptr;
}

Zvr3ZoneDlgProc::~Zvr3ZoneDlgProc() {
  // Custom button handles are released once and then nulled.
  for (ICustButton*& b : rowButtons_) {
    if (b) ReleaseICustButton(b);
    b = nullptr;
  }
  if (colorMapButton_) ReleaseICustButton(colorMapButton_);
  colorMapButton_ = nullptr;
}

// zone_ is returned only while the weak link still reports a live object. Otherwise the result is
// null, and every caller checks for that.
Zvr3Zone* Zvr3ZoneDlgProc::GetZone() const { return zoneLink_ && *zoneLink_ ? zone_ : nullptr; }

// A material is unhooked only if it still points at this rollout's map. A new material is hooked
// only while map_ exists, so a closed rollout registers nowhere.
void Zvr3ZoneDlgProc::Register(Zvr3Mtl* material) {
  Zvr3Mtl* previous = registeredLink_ && *registeredLink_ ? registered_ : nullptr;
  if (previous && previous->GetZoneRollout() == map_) previous->SetZoneRollout(nullptr);
  registered_ = map_ ? material : nullptr;
  registeredLink_ = registered_ ? registered_->WeakSelf() : nullptr;
  if (registered_) registered_->SetZoneRollout(map_);
}

Zvr3Mtl* Zvr3ZoneDlgProc::Owner() const {
  Zvr3Zone* zone = GetZone();
  return zone ? zone->GetOwner() : nullptr;
}

void Zvr3ZoneDlgProc::SetThing(ReferenceTarget* thing) {
  auto* zone = dynamic_cast<Zvr3Zone*>(thing);
  if (!zone) return;
  Zvr3Mtl* before = Owner();
  zone_ = zone;
  zoneLink_ = zone->WeakSelf();
  Zvr3Mtl* after = zone->GetOwner();
  Register(after);
  // Before the dialog exists, only the registration is updated.
  if (!window_) return;
  const HWND tabs = GetDlgItem(window_, IDC_ZR_TABS);
  const int tabCount = int(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0));
  // The tabs are refilled when the owner changes or when the tab count no longer matches the zone
  // count. Otherwise only the selection is synced.
  RefreshZoneTabs(after != before || (after && tabCount != after->GetZoneCount()));
  UpdateRangeSwitches();
  UpdateBlendCombo();
  RefreshStrokeRows();
  UpdateCopyPaste();
}

void Zvr3ZoneDlgProc::InitDialog(HWND window, IParamMap2* map) {
  window_ = window;
  map_ = map;
  // Register does nothing while map_ is null, so this is the first point at which the owner can be
  // hooked.
  Register(Owner());
  for (int r = 0; r < kRows; ++r) {
    rowChecks_[r] = GetDlgItem(window, kRowCheckIds[r]);
    rowLabels_[r] = GetDlgItem(window, kRowLabelIds[r]);
    // A handle from an earlier init is released before it is replaced.
    if (rowButtons_[r]) ReleaseICustButton(rowButtons_[r]);
    rowButtons_[r] = GetICustButton(GetDlgItem(window, kRowMapIds[r]));
    // Map buttons share one drag-and-drop manager bound to this rollout.
    if (rowButtons_[r]) rowButtons_[r]->SetDADMgr(&dad_);
  }
  if (colorMapButton_) ReleaseICustButton(colorMapButton_);
  colorMapButton_ = GetICustButton(GetDlgItem(window, IDC_ZR_COLOR_MAP));
  if (colorMapButton_) colorMapButton_->SetDADMgr(&dad_);
  FillBlendModeCombo(GetDlgItem(window, IDC_ZR_BLEND));
  RefreshZoneTabs(true);
  UpdateRangeSwitches();
  UpdateBlendCombo();
  RefreshStrokeRows();
  UpdateCopyPaste();
}

INT_PTR Zvr3ZoneDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(window, map);
      return 1;
    case WM_DESTROY:
      // The material is unhooked before window_ is cleared, so it stops referring to a map that is
      // going away.
      Register(nullptr);
      window_ = nullptr;
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // Only a selection change on the zone tabs is handled, and the chosen index goes to the
      // owner material.
      if (!hdr || hdr->idFrom != IDC_ZR_TABS || hdr->code != TCN_SELCHANGE) return 0;
      const int sel = int(SendMessage(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
      if (Zvr3Mtl* owner = Owner()) owner->SelectZone(sel);
      return 1;
    }
    case WM_VSCROLL:
      // The thumb position is the high word of wParam, read as signed 16 bits.
      OnScroll(LOWORD(wParam), short(HIWORD(wParam)));
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // Mouse messages go to the material editor's rollup handling and are still reported as
      // unhandled.
      if (mtlParams_) mtlParams_->RollupMouseMessage(window, message, wParam, lParam);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Only these controls reach OnCommand. All others return 0 and are left to the parameter
      // map.
      if (id == IDC_ZR_COLOR_MAP || RowOf(kRowMapIds, id) >= 0 || id == IDC_ZR_BLEND ||
          RowOf(kRowCheckIds, id) >= 0 || id == IDC_ZR_COPY || id == IDC_ZR_SET_COUNT || id == IDC_ZR_ADD ||
          id == IDC_ZR_DELETE || id == IDC_ZR_PASTE) {
        OnCommand(t, id, code);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

// The new first row is computed without clamping. Unknown codes write back the unchanged value.
void Zvr3ZoneDlgProc::OnScroll(int code, int position) {
  Zvr3Zone* zone = GetZone();
  if (!zone) return;
  int first = zone->GetFirstVisibleStroke();
  switch (code) {
    case SB_LINEUP: first -= 1; break;
    case SB_LINEDOWN: first += 1; break;
    case SB_PAGEUP: first -= kRows; break;
    case SB_PAGEDOWN: first += kRows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: first = position; break;
    default: break;
  }
  zone->SetFirstVisibleStroke(first);
}

void Zvr3ZoneDlgProc::OnCommand(TimeValue t, int id, int code) {
  Zvr3Zone* zone = GetZone();
  if (!zone) return;
  if (id == IDC_ZR_COLOR_MAP || RowOf(kRowMapIds, id) >= 0) {
    if (code != BN_CLICKED) return;
    // Only a positive slot index posts the map-button message.
    const int index = FindSubTexFromHWND(GetDlgItem(window_, id));
    Zvr3Mtl* owner = Owner();
    // The editor goes to the slot's map once this button press is over.
    if (index > 0 && owner && mtlEditor_)
      PostMessage(mtlEditor_, WM_TEXMAP_BUTTON, WPARAM(index), LPARAM(static_cast<MtlBase*>(owner)));
    return;
  }
  if (id == IDC_ZR_BLEND) {
    if (code != CBN_SELCHANGE) return;
    const int sel = int(SendDlgItemMessage(window_, IDC_ZR_BLEND, CB_GETCURSEL, 0, 0));
    // Choosing the current mode adds no undo entry.
    if (sel < 0 || sel == zone->GetBlend()) return;
    theHold.Begin();
    zone->SetBlend(sel);
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
    return;
  }
  const int row = RowOf(kRowCheckIds, id);
  if (row >= 0) {
    if (code != BN_CLICKED) return;
    // Example: with first = 3, row 2 is stroke 5. Rows past the last stroke are ignored.
    const int index = zone->GetFirstVisibleStroke() + row;
    if (index >= zone->GetStrokeCount()) return;
    const int on = IsDlgButtonChecked(window_, id) == BST_CHECKED ? 1 : 0;
    // The comparison uses the switch at time 0, and an unchanged switch adds no undo entry.
    if (on == zone->GetStrokeEnable(index, 0)) return;
    IParamBlock2* block = zone->GetParamBlock(0);
    theHold.Begin();
    // A switch table shorter than the list (a damaged scene) grows to reach the row.
    if (block && block->Count(kZoneStrokeEnable) <= index) block->SetCount(kZoneStrokeEnable, index + 1);
    zone->SetStrokeEnable(index, on, 0);
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
    return;
  }
  switch (id) {
    case IDC_ZR_COPY: CopyStrokes(); break;
    case IDC_ZR_SET_COUNT: SetStrokeCount(); break;
    case IDC_ZR_ADD: AddStroke(); break;
    case IDC_ZR_DELETE: DeleteStrokes(); break;
    case IDC_ZR_PASTE: PasteStrokes(); break;
  }
}

void Zvr3ZoneDlgProc::CopyStrokes() {
  Zvr3Zone* zone = GetZone();
  if (!zone) return;
  StrokeSetClipboard& clip = GetStrokeSetClipboard();
  const int n = zone->GetStrokeCount();
  std::vector<ReferenceTarget*> strokes(n);
  for (int i = 0; i < n; ++i) strokes[i] = zone->GetStrokeRef(i);
  const TimeValue now = GetCOREInterface()->GetTime();
  clip.strokes.SetRefs(strokes);
  clip.switches.assign(n, 0);
  // Switches are read at the current scene time, one per copied stroke.
  for (int i = 0; i < n; ++i) clip.switches[i] = zone->GetStrokeEnable(i, now);
  UpdateCopyPaste();
}

void Zvr3ZoneDlgProc::PasteStrokes() {
  Zvr3Zone* zone = GetZone();
  StrokeSetClipboard& clip = GetStrokeSetClipboard();
  if (!zone || !clip.HasStrokes()) return;
  // Choice 1 clones the strokes and 0 shares them, while a negative value means cancelled.
  const INT_PTR choice = ShowInstanceOrCopyDialog(&StrokePasteChoice(), window_, GetString(IDS_PASTE_STROKES_TITLE));
  if (choice < 0) return;
  zone = GetZone();  // the dialog let the scene run
  if (!zone) return;
  const TimeValue t = map_ ? map_->GetTime() : GetCOREInterface()->GetTime();
  theHold.Begin();
  std::vector<ReferenceTarget*> list(clip.strokes.NumRefs(), nullptr);
  for (int i = 0; i < int(list.size()); ++i) {
    ReferenceTarget* stroke = static_cast<ReferenceTarget*>(clip.strokes.GetReference(i));
    // Choice 1 gives each pasted stroke its own cloned hierarchy. Otherwise the same stroke
    // objects are referenced, and null entries stay null.
    list[i] = stroke && choice == 1 ? CloneRefHierarchy(stroke) : stroke;
  }
  zone->SetStrokes(list);
  const std::vector<int> switches = clip.switches;
  // Only as many switches are applied as both the clipboard and the zone's new stroke count allow.
  for (int i = 0; i < int(switches.size()) && i < zone->GetStrokeCount(); ++i)
    zone->SetStrokeEnable(i, switches[i], t);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3ZoneDlgProc::SetStrokeCount() {
  Zvr3Zone* zone = GetZone();
  if (!zone) return;
  StrokeCountRecord record;
  record.title = Text(IDS_STROKE_COUNT_TITLE);
  record.label = Text(IDS_STROKE_COUNT_LABEL);
  record.value = zone->GetStrokeCount();
  // The dialog clamps its answer to 0..kMaxZoneStrokes and returns -1 on cancel.
  record.minimum = 0;
  record.maximum = kMaxZoneStrokes;
  const INT_PTR count = DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_STROKE_COUNT), window_,
                                       SetStrokeCountDlgProc, LPARAM(&record));
  // The zone is looked up again because it may have gone while the modal dialog ran.
  zone = GetZone();
  if (count < 0 || !zone) return;
  theHold.Begin();
  zone->SetStrokeNum(int(count));
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3ZoneDlgProc::AddStroke() {
  Zvr3Zone* zone = GetZone();
  // At kMaxZoneStrokes the add request is ignored.
  if (!zone || zone->GetStrokeCount() >= kMaxZoneStrokes) return;
  theHold.Begin();
  zone->SetStrokeNum(zone->GetStrokeCount() + 1);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3ZoneDlgProc::DeleteStrokes() {
  Zvr3Zone* zone = GetZone();
  if (!zone || zone->GetStrokeCount() < 1) return;
  DeleteStrokesRecord record;
  record.zone = zone;
  const INT_PTR result = DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_DELETE_STROKES), window_,
                                        DeleteStrokesDlgProc, LPARAM(&record));
  zone = GetZone();
  // Only OK returns 0.
  if (result != 0 || !zone) return;
  // The dialog's line count and the current stroke count may differ, so n is the smaller of the
  // two.
  const int n = std::min(int(record.selected.size()), zone->GetStrokeCount());
  // With nothing selected, no undo step is recorded.
  if (std::none_of(record.selected.begin(), record.selected.begin() + n, [](bool b) { return b; })) return;
  std::vector<ReferenceTarget*> kept;
  std::vector<int> keptSwitches;
  for (int i = 0; i < zone->GetStrokeCount(); ++i) {
    // Example: from strokes 0..3 with 1 and 2 selected, strokes 0 and 3 are kept along with their
    // switches.
    if (i < n && record.selected[size_t(i)]) continue;
    kept.push_back(zone->GetStrokeRef(i));
    keptSwitches.push_back(zone->GetStrokeEnable(i, 0));
  }
  theHold.Begin();
  {
    MacroRecorderOff off;
    // Each kept switch is written at its new index before SetStrokes replaces the list, so it
    // lines up with its stroke.
    for (int j = 0; j < int(keptSwitches.size()); ++j) zone->SetStrokeEnable(j, keptSwitches[j], 0);
  }
  zone->SetStrokes(kept);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

// ---------------------------------------------------------------------------------------
// updates

void Zvr3ZoneDlgProc::RefreshStrokeRows() {
  Zvr3Zone* zone = GetZone();
  if (!window_ || !zone) return;
  const int count = zone->GetStrokeCount();
  const int first = zone->GetFirstVisibleStroke();
  SetDlgItemText(window_, IDC_ZR_STROKE_COUNT, Number(_T("%d"), count).c_str());
  // Redraw stays off while the visible rows are filled, and one full repaint follows at the end.
  SendMessage(window_, WM_SETREDRAW, FALSE, 0);
  int r = 0;
  // Labels count down. With count = 8 and first = 2, the rows read 6, 5, 4, 3 and 2, so stroke 0
  // is number 8.
  for (; r < kRows && first + r < count; ++r) {
    if (rowButtons_[r]) ShowWindow(rowButtons_[r]->GetHwnd(), SW_SHOW);
    ShowWindow(rowChecks_[r], SW_SHOW);
    SetWindowText(rowLabels_[r], Number(_T("%d :"), count - first - r).c_str());
  }
  SendMessage(window_, WM_SETREDRAW, TRUE, 0);
  for (; r < kRows; ++r) {
    if (rowButtons_[r]) ShowWindow(rowButtons_[r]->GetHwnd(), SW_HIDE);
    ShowWindow(rowChecks_[r], SW_HIDE);
    SetWindowText(rowLabels_[r], _T(""));
  }
  InvalidateRect(window_, nullptr, TRUE);
  EnableWindow(GetDlgItem(window_, IDC_ZR_DELETE), count >= 1);
  EnableWindow(GetDlgItem(window_, IDC_ZR_ADD), count < kMaxZoneStrokes);
  const HWND scroll = GetDlgItem(window_, IDC_ZR_SCROLL);
  // The scroll bar is active from six strokes on, with range 0..count, a page of 6 and the
  // position set to the first visible stroke.
  if (count >= 6) {
    EnableWindow(scroll, TRUE);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = count;
    info.nPage = 6;
    info.nPos = first;
    SetScrollInfo(scroll, SB_CTL, &info, TRUE);
  } else {
    EnableWindow(scroll, FALSE);
  }
  if (map_) map_->Invalidate();
  UpdateRowChecks();
  RefreshMapButtons();
  UpdateCopyPaste();
}

void Zvr3ZoneDlgProc::RefreshMapButtons() {
  Zvr3Zone* zone = GetZone();
  if (!window_ || !zone) return;
  const int count = zone->GetStrokeCount();
  const int first = zone->GetFirstVisibleStroke();
  for (int r = 0; r < kRows; ++r) {
    if (!rowButtons_[r] || first + r >= count) continue;
    const MSTR name = MapFullName(zone->GetStrokeRef(first + r));
    rowButtons_[r]->SetText(name.c_str());
    rowButtons_[r]->SetTooltip(TRUE, name.c_str());
  }
  if (colorMapButton_) {
    const MSTR name = MapFullName(zone->GetColorMap());
    colorMapButton_->SetText(name.c_str());
    colorMapButton_->SetTooltip(TRUE, name.c_str());
  }
}

void Zvr3ZoneDlgProc::UpdateBlendCombo() {
  Zvr3Zone* zone = GetZone();
  if (!window_ || !zone) return;
  SendDlgItemMessage(window_, IDC_ZR_BLEND, CB_SETCURSEL, WPARAM(zone->GetBlend()), 0);
}

void Zvr3ZoneDlgProc::UpdateRowChecks() {
  Zvr3Zone* zone = GetZone();
  if (!window_ || !zone) return;
  // The check boxes show the switches at the parameter map's time, or at scene time when there is
  // no map.
  const TimeValue t = map_ ? map_->GetTime() : GetCOREInterface()->GetTime();
  const int count = zone->GetStrokeCount();
  const int first = zone->GetFirstVisibleStroke();
  for (int r = 0; r < kRows && first + r < count; ++r)
    SendMessage(rowChecks_[r], BM_SETCHECK, zone->GetStrokeEnable(first + r, t) ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Zvr3ZoneDlgProc::UpdateCopyPaste() {
  Zvr3Zone* zone = GetZone();
  if (!window_) return;
  // Copy needs at least one stroke, and paste needs a non-empty clipboard.
  EnableWindow(GetDlgItem(window_, IDC_ZR_COPY), zone && zone->GetStrokeCount() > 0);
  EnableWindow(GetDlgItem(window_, IDC_ZR_PASTE), GetStrokeSetClipboard().HasStrokes());
}

void Zvr3ZoneDlgProc::UpdateRangeSwitches() {
  Zvr3Mtl* owner = Owner();
  if (!map_ || !owner) return;
  const int index = owner->FindZone(GetZone());
  // The first zone's minimum and the last zone's maximum are disabled, and the middle zones have
  // both enabled.
  map_->Enable(kZonePosMin, index != 0);
  map_->Enable(kZonePosMax, index != owner->GetZoneCount() - 1);
}

void Zvr3ZoneDlgProc::RefreshZoneTabs(bool refill) {
  Zvr3Mtl* owner = Owner();
  if (!window_ || !owner) return;
  const HWND tabs = GetDlgItem(window_, IDC_ZR_TABS);
  const int count = owner->GetZoneCount();
  // The tabs are rebuilt only on request or on a count mismatch, while the selection is always
  // synced.
  if (refill || int(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0)) != count) {
    SendMessage(tabs, TCM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < count; ++i) {
      MSTR name = owner->GetZoneName(i);
      TCITEM item{};
      item.mask = TCIF_TEXT;
      item.pszText = name.data();
      SendMessage(tabs, TCM_INSERTITEM, WPARAM(i), LPARAM(&item));
    }
  }
  SendMessage(tabs, TCM_SETCURSEL, WPARAM(owner->GetSelectedZone()), 0);
}

int Zvr3ZoneDlgProc::FindSubTexFromHWND(HWND window) {
  Zvr3Zone* zone = GetZone();
  Zvr3Mtl* owner = Owner();
  if (!zone || !owner || !window) return -1;
  const int count = zone->GetStrokeCount();
  const int first = zone->GetFirstVisibleStroke();
  for (int r = 0; r < kRows && first + r < count; ++r)
    if (rowButtons_[r] && rowButtons_[r]->GetHwnd() == window)
      return owner->GetZoneSubTexmapIndex(zone, first + r + 1);
  if (colorMapButton_ && colorMapButton_->GetHwnd() == window) return owner->GetZoneSubTexmapIndex(zone, 0);
  return -1;
}

// ---------------------------------------------------------------------------------------
// dialogs

INT_PTR CALLBACK SetStrokeCountDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The record is read back from the window data on every message and stays null until
  // WM_INITDIALOG stores it.
  auto* record = reinterpret_cast<StrokeCountRecord*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      record = reinterpret_cast<StrokeCountRecord*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, LONG_PTR(record));
      if (!record) return TRUE;
      SetWindowText(dialog, record->title.c_str());
      SetDlgItemText(dialog, IDC_SC_LABEL, record->label.c_str());
      if (ISpinnerControl* spin =
              SetupIntSpinner(dialog, IDC_SC_SPIN, IDC_SC_EDIT, record->minimum, record->maximum, record->value))
        ReleaseISpinner(spin);
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // The value starts from the record, is replaced by the spinner value and then by any
          // valid typed text, and is finally clamped. Typing 250 with a maximum of 100 gives 100.
          int value = record ? record->value : 0;
          if (ISpinnerControl* spin = GetISpinner(GetDlgItem(dialog, IDC_SC_SPIN))) {
            value = spin->GetIVal();
            ReleaseISpinner(spin);
          }
          // Text typed but not yet entered counts too, within the limits.
          if (ICustEdit* edit = GetICustEdit(GetDlgItem(dialog, IDC_SC_EDIT))) {
            BOOL valid = FALSE;
            const int typed = edit->GetInt(&valid);
            if (valid) value = typed;
            ReleaseICustEdit(edit);
          }
          if (record) value = std::max(record->minimum, std::min(record->maximum, value));
          EndDialog(dialog, value);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, -1); return TRUE;
      }
      break;
    // Closing the window counts as cancel.
    case WM_CLOSE: EndDialog(dialog, -1); return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK DeleteStrokesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = reinterpret_cast<DeleteStrokesRecord*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  const HWND list = GetDlgItem(dialog, IDC_DS_LIST);
  switch (message) {
    case WM_INITDIALOG: {
      record = reinterpret_cast<DeleteStrokesRecord*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, LONG_PTR(record));
      if (record && record->zone) {
        const int n = record->zone->GetStrokeCount();
        for (int i = 0; i < n; ++i) {
          // Lines follow the zone order and use the same countdown numbers as the row labels.
          const MSTR line = Number(_T("%d : "), n - i) + MapFullName(record->zone->GetStrokeRef(i));
          SendMessage(list, LB_ADDSTRING, 0, LPARAM(line.c_str()));
        }
      }
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND: {
      const int lines = int(SendMessage(list, LB_GETCOUNT, 0, 0));
      switch (LOWORD(wParam)) {
        // Index -1 applies the selection change to every line.
        case IDC_DS_ALL: SendMessage(list, LB_SETSEL, TRUE, -1); return TRUE;
        case IDC_DS_NONE: SendMessage(list, LB_SETSEL, FALSE, -1); return TRUE;
        case IDC_DS_INVERT:
          for (int i = 0; i < lines; ++i) SendMessage(list, LB_SETSEL, SendMessage(list, LB_GETSEL, i, 0) > 0 ? FALSE : TRUE, i);
          return TRUE;
        case IDOK:
          if (record) {
            // Selections are written only on OK, with one entry per list line.
            record->selected.assign(size_t(lines), false);
            for (int i = 0; i < lines; ++i) record->selected[size_t(i)] = SendMessage(list, LB_GETSEL, i, 0) > 0;
          }
          EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, -1); return TRUE;
      }
      break;
    }
    case WM_CLOSE: EndDialog(dialog, -1); return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------
// the zone's side

Zvr3ZoneDlgProc* Zvr3Zone::OpenRollout() {
  // Returns the open rollout only when map 0 exists and its user procedure is a Zvr3ZoneDlgProc.
  IParamMap2* map = block_ ? block_->GetMap(0) : nullptr;
  return map ? dynamic_cast<Zvr3ZoneDlgProc*>(map->GetUserDlgProc()) : nullptr;
}

IParamMap2* Zvr3Zone::CreateParamDlg(HWND mtlEditor, IMtlParams* mtlParams, ParamDlg* master) {
  if (!block_ || !mtlParams) return nullptr;
  auto* proc = new Zvr3ZoneDlgProc(mtlEditor, mtlParams, master, this);
  const MSTR title = Text(IDS_ZONE_ROLLOUT);
  IParamMap2* map = CreateMParamMap2(0, block_, mtlParams, GetModuleInstance(), MAKEINTRESOURCE(IDD_ZONE),
                                     title.c_str(), 0, proc, nullptr, ROLLUP_CAT_STANDARD);
  if (map) map->SetThing(this);
  return map;
}

int Zvr3Zone::AttachToParamMap(IParamMap2* map) {
  if (!map) return 0;
  // The map is rebound only when it shows another block. Tabs and range switches are refreshed
  // either way.
  if (map->GetParamBlock() != block_ && block_) {
    map->SetParamBlock(block_);
    map->SetThing(this);
  }
  if (auto* proc = dynamic_cast<Zvr3ZoneDlgProc*>(map->GetUserDlgProc())) {
    proc->RefreshZoneTabs(false);
    proc->UpdateRangeSwitches();
  }
  return 1;
}

void Zvr3Zone::SetPositionLimits(IParamMap2* map, Zvr3Zone* previous, Zvr3Zone* next) {
  if (!map || !map->GetHWnd()) return;
  const HWND window = map->GetHWnd();
  if (ISpinnerControl* spin = GetISpinner(GetDlgItem(window, IDC_ZR_MIN_SPIN))) {
    // Min is limited to between the previous zone's minimum (0 for the first zone) and this zone's
    // maximum. Max is limited to between this zone's minimum and the next zone's maximum (100 for
    // the last zone).
    spin->SetLimits(previous ? previous->GetPosMin() : 0.0f, GetPosMax(), FALSE);
    ReleaseISpinner(spin);
  }
  if (ISpinnerControl* spin = GetISpinner(GetDlgItem(window, IDC_ZR_MAX_SPIN))) {
    spin->SetLimits(GetPosMin(), next ? next->GetPosMax() : 100.0f, FALSE);
    ReleaseISpinner(spin);
  }
  // Values shown under the old limits may have been cut to them.
  if (map->GetParamBlock() == block_) {
    map->Invalidate(kZonePosMin);
    map->Invalidate(kZonePosMax);
  }
}
