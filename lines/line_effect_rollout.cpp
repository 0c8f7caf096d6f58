/*
 * Runs the line effect's rollout: it answers the dialog's messages, refills the line-set, object
 * and material list boxes from the effect, and turns button clicks into undoable edits. List edits
 * (add, delete, move) build a whole new line-set list with its selection and pass it to the
 * effect's SetLinesets inside one hold. Object and material edits go to the line set on show, each
 * inside its own hold. InitDialog registers for node notifications and Destroy unregisters them,
 * so the object list refills on link, unlink, rename, undo and redo while the rollout is open. The
 * select-by-name callbacks filter nodes against the effect's lists and hand the picked nodes back
 * to the procedure.
 */
#include "lines/line_effect_rollout.h"

#include <algorithm>
#include <utility>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/select_material_dialog.h"
#include "frame/strings.h"
#include "lines/mtl_pick_callbacks.h"
#include "object.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// The relink dialog's last choice: 0 for this effect, 1 for every line effect. It persists between
// openings of the dialog and is read by RelinkDlgProc when the dialog starts.
int relinkChoice = 0;

// The node notifications that change what the object list shows.
constexpr int kNodeNotifications[] = {NOTIFY_NODE_LINKED, NOTIFY_NODE_UNLINKED, NOTIFY_NODE_RENAMED,
                                      NOTIFY_SCENE_UNDO, NOTIFY_SCENE_REDO};

// Builds a one-image 15 × 14 masked image list from an image and a mask bitmap resource and sets
// it on the custom button. The bitmaps can be deleted right after ImageList_Add because the list
// keeps its own copy. The caller owns the returned list; it is null when the list cannot be
// created.
HIMAGELIST MakeButtonImage(HWND button, int image, int mask) {
  HIMAGELIST list = ImageList_Create(15, 14, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (!list) return nullptr;
  HBITMAP bm = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(image));
  HBITMAP mk = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(mask));
  if (bm) ImageList_Add(list, bm, mk);
  if (bm) DeleteObject(bm);
  if (mk) DeleteObject(mk);
  if (ICustButton* b = GetICustButton(button)) {
    b->SetImage(list, 0, 0, 0, 0, 15, 14);
    ReleaseICustButton(b);
  }
  return list;
}

// Calls EnableWindow only when the state really changes; an id with no control is ignored.
void EnableControl(HWND window, int id, bool on) {
  HWND control = GetDlgItem(window, id);
  if (control && bool(IsWindowEnabled(control)) != on) EnableWindow(control, on ? TRUE : FALSE);
}

int RowCount(HWND window, int id) {
  return int(SendDlgItemMessage(window, id, LB_GETCOUNT, 0, 0));
}

// Both counts are zero when there is no render-effect list.
void CountLineEffects(int& effects, int& lineEffects) {
  effects = lineEffects = 0;
  RenderEffectList* list = GetRenderEffectList();
  if (!list) return;
  effects = list->Count();
  for (int i = 0; i < effects; ++i)
    if (IsZvr3Line(list->Get(i))) ++lineEffects;
}

// Compares nodes directly, so a group member is matched only if it is listed itself, not through
// its head. A null line set holds nothing.
bool ListHolds(Zvr3Lineset* lineset, INode* node) {
  if (!lineset) return false;
  for (int i = 0, n = lineset->GetObjectCount(); i < n; ++i)
    if (lineset->GetObject(i) == node) return true;
  return false;
}

}  // namespace

int GetRelinkChoice() { return relinkChoice; }
void SetRelinkChoice(int choice) { relinkChoice = choice; }

// Gives one flag per row, true for a selected row. A null window yields an empty vector, and a
// negative (error) count is clamped to zero so the loop does not run.
void GetListBoxSelection(LinesetSelection& bits, HWND list) {
  const int n = list ? int(SendMessage(list, LB_GETCOUNT, 0, 0)) : 0;
  bits.assign(size_t(std::max(n, 0)), false);
  for (int i = 0; i < n; ++i) bits[size_t(i)] = SendMessage(list, LB_GETSEL, i, 0) > 0;
}

// ---------------------------------------------------------------------------------------

Zvr3LineDlgProc::~Zvr3LineDlgProc() {
  if (upImages_) ImageList_Destroy(upImages_);
  if (downImages_) ImageList_Destroy(downImages_);
}

TimeValue Zvr3LineDlgProc::Now() { return GetCOREInterface()->GetTime(); }

// Null without an effect; otherwise it uses the effect's own selected index.
Zvr3Lineset* Zvr3LineDlgProc::SelectedLineset() {
  return effect_ ? effect_->getLineset(effect_->GetSelectedLineset()) : nullptr;
}

// Handled commands return TRUE even when their notification code is not the one acted on. FALSE
// leaves every other message to the host.
INT_PTR Zvr3LineDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message,
                                 WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      InitDialog(t);
      return TRUE;
    case WM_DESTROY:
      Destroy();
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      switch (id) {
        case IDC_LINE_MOVE_UP:
        case IDC_LINE_MOVE_DOWN:
          if (code == BN_CLICKED) MoveLinesets(id == IDC_LINE_MOVE_DOWN);
          return TRUE;
        case IDC_LINE_LINESET_LIST:
          if (code == LBN_SELCHANGE && effect_) {
            HWND list = GetDlgItem(window_, IDC_LINE_LINESET_LIST);
            // In this multi-selection list, the caret is the row the user just toggled.
            const int caret = int(SendMessage(list, LB_GETCARETINDEX, 0, 0));
            // Deselecting a row keeps the line set on show.
            if (caret >= 0 && SendMessage(list, LB_GETSEL, caret, 0) > 0) effect_->SelectLineset(caret);
          }
          return TRUE;
        case IDC_LINE_ADD_LINESET:
          if (code == BN_CLICKED) AddLineset();
          return TRUE;
        case IDC_LINE_DELETE_LINESET:
          if (code == BN_CLICKED) DeleteLinesets();
          return TRUE;
        case IDC_LINE_ADD_OBJECTS:
        case IDC_LINE_REMOVE_OBJECTS:
          // Nothing happens without a line set on show. The callback filters the host's
          // select-by-name dialog and routes the picked nodes back through AddObjects or
          // RemoveObjects.
          if (code == BN_CLICKED && SelectedLineset()) {
            if (id == IDC_LINE_ADD_OBJECTS) {
              ObjectAddCallback callback(this);
              GetCOREInterface7()->DoHitByNameDialog(&callback);
            } else {
              ObjectDeleteCallback callback(this);
              GetCOREInterface7()->DoHitByNameDialog(&callback);
            }
          }
          return TRUE;
        case IDC_LINE_ADD_MTLS:
          if (code == BN_CLICKED) AddMaterials();
          return TRUE;
        case IDC_LINE_REMOVE_MTLS:
          if (code == BN_CLICKED) RemoveMaterials();
          return TRUE;
        case IDC_LINE_RELINK:
          if (code == BN_CLICKED) Relink();
          return TRUE;
        case IDC_LINE_SIZE_ABSOLUTE:
        case IDC_LINE_SIZE_RELATIVE:
          // The absolute radio maps to 0 and the relative radio to 1, matching kLineSizeType.
          if (code == BN_CLICKED) SetSizeType(t, id == IDC_LINE_SIZE_ABSOLUTE ? 0 : 1);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

void Zvr3LineDlgProc::InitDialog(TimeValue t) {
  // Frees any images from an earlier opening before building new ones.
  if (upImages_) ImageList_Destroy(upImages_);
  if (downImages_) ImageList_Destroy(downImages_);
  // The module's up and down arrows (shared with the perspective camera's list buttons).
  upImages_ = MakeButtonImage(GetDlgItem(window_, IDC_LINE_MOVE_UP), IDB_PCAM_UP, IDB_PCAM_UP_MASK);
  downImages_ =
      MakeButtonImage(GetDlgItem(window_, IDC_LINE_MOVE_DOWN), IDB_PCAM_DOWN, IDB_PCAM_DOWN_MASK);
  FillLinesetList(true);
  FillObjectList();
  FillMaterialList();
  if (effect_) {
    const int selected = effect_->GetSelectedLineset();
    // A negative index is skipped because LB_SETSEL with index -1 would select every row.
    if (selected >= 0)
      SendDlgItemMessage(window_, IDC_LINE_LINESET_LIST, LB_SETSEL, TRUE, selected);
  }
  UpdateControls(t);
  UpdateLineSizeRadios();
  // Registration comes last; Destroy unregisters the same codes with the same parameter.
  for (int code : kNodeNotifications) RegisterNotification(OnNodeNotify, this, code);
}

void Zvr3LineDlgProc::Destroy() {
  // The selected line set stays selected for the next time the rollout opens.
  if (effect_) effect_->CloseLinesetRollouts();
  // Clearing window_ afterwards makes every fill and update function return early until the next
  // WM_INITDIALOG.
  for (int code : kNodeNotifications) UnRegisterNotification(OnNodeNotify, this, code);
  window_ = nullptr;
}

// Called when the dialog is switched to another effect; the same effect or a non-line object is
// ignored. The two line-set map pointers move to the new effect and are cleared on the old one, so
// only the new effect holds the open line-set rollouts. The list is refilled with reset, because
// the old selection flags belong to the other list. The new effect's selected row is then selected
// and put on show.
void Zvr3LineDlgProc::SetThing(ReferenceTarget* thing) {
  if (thing == effect_ || !IsZvr3Line(thing)) return;
  auto* next = static_cast<Zvr3Line*>(thing);
  if (effect_) {
    IParamMap2** from = effect_->GetLinesetMaps();
    IParamMap2** to = next->GetLinesetMaps();
    for (int i = 0; i < 2; ++i) {
      to[i] = from[i];
      from[i] = nullptr;
    }
  }
  effect_ = next;
  Update(Now());
  FillLinesetList(true);
  const int selected = effect_->GetSelectedLineset();
  if (window_ && selected >= 0)
    SendDlgItemMessage(window_, IDC_LINE_LINESET_LIST, LB_SETSEL, TRUE, selected);
  effect_->SelectLineset(selected);
}

void Zvr3LineDlgProc::Update(TimeValue t) {
  UpdateControls(t);
  UpdateLineSizeRadios();
}

// Interval and move-detect are enabled only while auto is on. Delete needs at least one line set,
// and both move buttons need two. The remove buttons depend on the rows currently in the object
// and material lists, which is why both fill functions call this at their end.
void Zvr3LineDlgProc::UpdateControls(TimeValue t) {
  if (!window_ || !effect_) return;
  IParamBlock2* pb = effect_->GetParamBlock(0);
  IParamMap2* map = pb ? pb->GetMap(0) : nullptr;
  if (!map) return;
  const BOOL autoOn = pb->GetInt(kLineRndAuto, t) != 0;
  map->Enable(kLineRndInterval, autoOn);
  map->Enable(kLineRndMoveDetect, autoOn);
  const int count = effect_->getLinesetNum();
  EnableControl(window_, IDC_LINE_DELETE_LINESET, count >= 1);
  EnableControl(window_, IDC_LINE_MOVE_UP, count > 1);
  EnableControl(window_, IDC_LINE_MOVE_DOWN, count > 1);
  const bool selected = SelectedLineset() != nullptr;
  EnableControl(window_, IDC_LINE_ADD_OBJECTS, selected);
  EnableControl(window_, IDC_LINE_ADD_MTLS, selected);
  EnableControl(window_, IDC_LINE_REMOVE_OBJECTS, selected && RowCount(window_, IDC_LINE_OBJECT_LIST) > 0);
  EnableControl(window_, IDC_LINE_REMOVE_MTLS, selected && RowCount(window_, IDC_LINE_MTL_LIST) > 0);
}

void Zvr3LineDlgProc::UpdateLineSizeRadios() {
  if (!window_ || !effect_) return;
  const int type = effect_->GetLineSizeType(Now());
  CheckDlgButton(window_, IDC_LINE_SIZE_ABSOLUTE, type == 0 ? BST_CHECKED : BST_UNCHECKED);
  // Any nonzero type checks the relative radio.
  CheckDlgButton(window_, IDC_LINE_SIZE_RELATIVE, type != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void Zvr3LineDlgProc::SetSizeType(TimeValue t, int type) {
  // An unchanged type returns before the hold opens, so no empty undo entry is recorded.
  if (!effect_ || effect_->GetLineSizeType(t) == type) return;
  theHold.Begin();
  effect_->SetLineSizeType(t, type);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3LineDlgProc::FillLinesetList(bool reset) {
  if (!window_ || !effect_) return;
  HWND list = GetDlgItem(window_, IDC_LINE_LINESET_LIST);
  if (!list) return;
  const int count = effect_->getLinesetNum();
  LinesetSelection bits;
  int top = 0;
  bool keep = false;
  // Without reset, the selection and scroll position are kept only if the row count still equals
  // the line-set count, as after a rename. After an add or delete the counts differ, and the
  // refilled list has no row selected.
  if (!reset) {
    GetListBoxSelection(bits, list);
    if (int(bits.size()) == count) {
      top = int(SendMessage(list, LB_GETTOPINDEX, 0, 0));
      keep = true;
    }
  }
  // Redraw is off while the rows are rebuilt and is turned back on before one repaint.
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    Zvr3Lineset* lineset = effect_->getLineset(i);
    SendMessage(list, LB_ADDSTRING, 0, LPARAM(lineset ? lineset->GetName() : _T("none")));
  }
  if (keep) {
    SetLinesetSelection(bits);
    SendMessage(list, LB_SETTOPINDEX, top, 0);
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void Zvr3LineDlgProc::SetLinesetSelection(const LinesetSelection& bits) {
  if (!window_) return;
  HWND list = GetDlgItem(window_, IDC_LINE_LINESET_LIST);
  const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  // A selection of another length than the row count is ignored.
  if (n != int(bits.size())) return;
  for (int i = 0; i < n; ++i) SendMessage(list, LB_SETSEL, bits[size_t(i)] ? TRUE : FALSE, i);
}

void Zvr3LineDlgProc::FillObjectList() {
  if (!window_) return;
  HWND list = GetDlgItem(window_, IDC_LINE_OBJECT_LIST);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  if (Zvr3Lineset* lineset = SelectedLineset()) {
    for (int i = 0, n = lineset->GetObjectCount(); i < n; ++i) {
      INode* node = lineset->GetObject(i);
      // Group members are left out and their head stands for them. A group head with no children,
      // and null entries, are also left out.
      if (!node || node->IsGroupMember()) continue;
      if (node->IsGroupHead() && node->NumberOfChildren() == 0) continue;
      SendMessage(list, LB_ADDSTRING, 0, LPARAM(node->GetName()));
    }
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  // Runs after the refill because the remove button reads the new row count.
  UpdateControls(Now());
}

void Zvr3LineDlgProc::FillMaterialList() {
  if (!window_) return;
  HWND list = GetDlgItem(window_, IDC_LINE_MTL_LIST);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  if (Zvr3Lineset* lineset = SelectedLineset()) {
    for (int i = 0, n = lineset->GetMtlCount(); i < n; ++i)
      if (Mtl* m = lineset->GetMtl(i)) SendMessage(list, LB_ADDSTRING, 0, LPARAM(m->GetName().c_str()));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateControls(Now());
}

// ---------------------------------------------------------------------------------------
// list edits

void Zvr3LineDlgProc::AddLineset() {
  if (!effect_) return;
  const int count = effect_->getLinesetNum();
  // The new line set goes in front, ahead of the existing ones, and is selected alone. Example:
  // with two line sets, the list becomes [new, 0, 1] with flags {1,0,0}, the selection is 0 and
  // the default name number is 3.
  auto* lineset = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
  if (!lineset) return;
  std::vector<ReferenceTarget*> list;
  list.reserve(size_t(count) + 1);
  list.push_back(lineset);
  for (int i = 0; i < count; ++i) list.push_back(effect_->getLineset(i));
  lineset->SetDefaultName(count + 1);
  LinesetSelection bits(size_t(count) + 1, false);
  bits[0] = true;
  theHold.Begin();
  effect_->SetLinesets(list, 0, bits);
  theHold.Accept(GetString(IDS_UNDO_LINESET_LIST));
}

void Zvr3LineDlgProc::DeleteLinesets() {
  if (!window_ || !effect_) return;
  LinesetSelection rows;
  GetListBoxSelection(rows, GetDlgItem(window_, IDC_LINE_LINESET_LIST));
  const int count = effect_->getLinesetNum();
  std::vector<ReferenceTarget*> kept;
  for (int i = 0; i < count; ++i)
    if (!(i < int(rows.size()) && rows[size_t(i)])) kept.push_back(effect_->getLineset(i));
  // Nothing is selected, so nothing is deleted and no hold opens.
  if (int(kept.size()) == count) return;
  const int keptCount = int(kept.size());
  // The old selected index is clamped to the kept list. Example: with four line sets, rows 2 and 3
  // flagged and selection 3, two are kept and the index becomes min(3, 1) = 1. Deleting every row
  // gives -1 with empty flags.
  const int index = std::min(effect_->GetSelectedLineset(), keptCount - 1);
  LinesetSelection bits;
  if (index >= 0) {
    bits.assign(size_t(keptCount), false);
    bits[size_t(index)] = true;
  }
  theHold.Begin();
  effect_->SetLinesets(kept, index, bits);
  theHold.Accept(GetString(IDS_UNDO_LINESET_LIST));
}

void Zvr3LineDlgProc::MoveLinesets(bool down) {
  if (!window_ || !effect_) return;
  const int count = effect_->getLinesetNum();
  std::vector<ReferenceTarget*> work;
  for (int i = 0; i < count; ++i) work.push_back(effect_->getLineset(i));
  LinesetSelection bits;
  GetListBoxSelection(bits, GetDlgItem(window_, IDC_LINE_LINESET_LIST));
  // A list box out of step with the effect, or one with no rollout open, does nothing.
  if (int(bits.size()) != count) return;
  int selected = effect_->GetSelectedLineset();
  bool moved = false;
  // A flagged row swaps only with an unflagged neighbour. Going down starts from the bottom, so a
  // flagged block moves as a whole, and a block touching the edge stays where it is. Example: with
  // four rows flagged {0,1,1,0}, row 2 swaps with row 3, then row 1 with row 2, giving {0,0,1,1}.
  auto step = [&](int g, int n) {
    if (!bits[size_t(g)] || bits[size_t(n)]) return;
    std::swap(work[size_t(g)], work[size_t(n)]);
    bits[size_t(g)] = false;
    bits[size_t(n)] = true;
    // The line set on show stays on show, whichever of the two it is.
    if (selected == g)
      selected = n;
    else if (selected == n)
      selected = g;
    moved = true;
  };
  if (down) {
    for (int g = count - 2; g >= 0; --g) step(g, g + 1);
  } else {
    for (int g = 1; g < count; ++g) step(g, g - 1);
  }
  if (!moved) return;
  theHold.Begin();
  effect_->SetLinesets(work, selected, bits);
  theHold.Accept(GetString(IDS_UNDO_LINESET_LIST));
}

void Zvr3LineDlgProc::AddObjects(const std::vector<INode*>& nodes) {
  Zvr3Lineset* lineset = SelectedLineset();
  // An empty pick opens no hold.
  if (!lineset || nodes.empty()) return;
  theHold.Begin();
  lineset->AppendObjects(nodes);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3LineDlgProc::RemoveObjects(const std::vector<INode*>& nodes) {
  Zvr3Lineset* lineset = SelectedLineset();
  if (!lineset || nodes.empty()) return;
  theHold.Begin();
  lineset->RemoveObjects(nodes);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3LineDlgProc::AddMaterials() {
  Zvr3Lineset* lineset = SelectedLineset();
  if (!lineset) return;
  Zvr3MtlAddDlgCB callback;
  SetMtlPickListMode(0);
  SelectMaterialDialog dialog(&callback);
  std::vector<Mtl*> listed;
  // The callback gets the list CollectDependentMtls fills, and the dialog offers every material
  // found from the scene's root node.
  Zvr3Lineset::CollectDependentMtls(lineset, listed);
  callback.SetDialog(&dialog);
  callback.SetList(&listed);
  dialog.AddNodeMaterials(GetCOREInterface()->GetRootNode());
  // A result other than 1, or an empty pick, leaves the line set unchanged.
  if (dialog.DoModal() != 1 || dialog.GetResult().empty()) return;
  // The dialog may have run anything; the line set must still be the one on show.
  if (SelectedLineset() != lineset) return;
  theHold.Begin();
  lineset->AppendMtls(dialog.GetResult());
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3LineDlgProc::RemoveMaterials() {
  Zvr3Lineset* lineset = SelectedLineset();
  if (!lineset) return;
  Zvr3MtlDeleteDlgCB callback;
  SetMtlPickListMode(0);
  SelectMaterialDialog dialog(&callback);
  std::vector<Mtl*> listed;
  // The callback gets the line set's own materials.
  lineset->GetMtls(listed);
  callback.SetDialog(&dialog);
  callback.SetList(&listed);
  dialog.AddNodeMaterials(GetCOREInterface()->GetRootNode());
  // Materials that left the scene can still be removed.
  for (Mtl* m : listed)
    if (m && !dialog.FindItem(m)) dialog.AddExtraMaterial(m);
  if (dialog.DoModal() != 1 || dialog.GetResult().empty()) return;
  if (SelectedLineset() != lineset) return;
  theHold.Begin();
  lineset->RemoveMtls(dialog.GetResult());
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3LineDlgProc::Relink() {
  if (!effect_ || effect_->getLinesetNum() < 1) return;
  // The dialog returns -1 on cancel, 0 for this effect and 1 for every line effect.
  const INT_PTR choice = DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_LINE_RELINK),
                                        window_, RelinkDlgProc, 0);
  if (choice < 0) return;
  theHold.Begin();
  int added = 0;
  if (RenderEffectList* list = GetRenderEffectList()) {
    for (int i = 0; i < list->Count(); ++i) {
      Effect* e = list->Get(i);
      if (!IsZvr3Line(e)) continue;
      // One hold covers every effect relinked. It is accepted only if some material was added and
      // cancelled otherwise, so an empty relink leaves no undo entry.
      if (choice == 1 || e == effect_) added += static_cast<Zvr3Line*>(e)->RelinkMaterials();
    }
  }
  if (added)
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  else
    theHold.Cancel();
}

INT_PTR CALLBACK Zvr3LineDlgProc::RelinkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Reads the checked radio: 0 for this effect, 1 for all, -1 when neither is checked.
  auto checked = [dialog]() -> int {
    if (IsDlgButtonChecked(dialog, IDC_RELINK_THIS) == BST_CHECKED) return 0;
    if (IsDlgButtonChecked(dialog, IDC_RELINK_ALL) == BST_CHECKED) return 1;
    return -1;
  };
  switch (message) {
    case WM_INITDIALOG: {
      int effects = 0, lineEffects = 0;
      CountLineEffects(effects, lineEffects);
      // With at most one line effect, "all" is disabled and the stored choice falls back to 0.
      if (effects == 0 || lineEffects <= 1) {
        relinkChoice = 0;
        EnableWindow(GetDlgItem(dialog, IDC_RELINK_ALL), FALSE);
      }
      CheckRadioButton(dialog, IDC_RELINK_THIS, IDC_RELINK_ALL,
                       relinkChoice == 1 ? IDC_RELINK_ALL : IDC_RELINK_THIS);
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, checked());
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // Stores the radio left checked when the dialog closes, including after cancel, so the next
      // opening starts from it.
      if (const int c = checked(); c >= 0) relinkChoice = c;
      return FALSE;
    default:
      return FALSE;
  }
}

void Zvr3LineDlgProc::OnNodeNotify(void* param, NotifyInfo*) {
  // param is the procedure passed to RegisterNotification in InitDialog.
  if (auto* proc = static_cast<Zvr3LineDlgProc*>(param)) proc->FillObjectList();
}

// ---------------------------------------------------------------------------------------
// select-by-name callbacks

int ObjectAddCallback::FilterNode(INode* node) {
  Zvr3Line* effect = proc_ ? proc_->GetEffect() : nullptr;
  // Offers only listable nodes that no line set of this effect already holds directly.
  if (!effect || !IsListableObjectNode(node)) return FALSE;
  for (int i = 0, n = effect->getLinesetNum(); i < n; ++i)
    if (ListHolds(effect->getLineset(i), node)) return FALSE;
  return TRUE;
}

void ObjectAddCallback::AddNodes(std::vector<INode*>& nodes) {
  if (proc_) proc_->AddObjects(nodes);
}

int ObjectDeleteCallback::FilterNode(INode* node) {
  Zvr3Line* effect = proc_ ? proc_->GetEffect() : nullptr;
  if (!effect || !node) return FALSE;
  // Offers only the nodes the line set on show holds directly.
  return ListHolds(effect->getLineset(effect->GetSelectedLineset()), node) ? TRUE : FALSE;
}

void ObjectDeleteCallback::RemoveNodes(std::vector<INode*>& nodes) {
  if (proc_) proc_->RemoveObjects(nodes);
}
