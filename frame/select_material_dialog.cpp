/*
 * Runs a modal dialog for picking materials from a list built from scene nodes and their
 * sub-material trees; a callback supplies the states, filters, labels and initial layout, and
 * receives the result. Before `DoModal`, callers add node hierarchies and extra materials: each
 * distinct material gets one `ListItemData` in `items_`, and each place it appears gets a
 * `SubtreeItemData` and a tree `Node` under `root_`. `FilterPass` marks nodes visible, and
 * `RefreshView` sorts and refills the list box as either a flat list of materials or an indented
 * tree. Selection lives in the `ListItemData` flags and is read back from the list box after every
 * change; OK hands the selected materials to the callback.
 */
#include "frame/select_material_dialog.h"

#include <algorithm>
#include <iterator>

#include "frame/module.h"
#include "resource.h"

namespace {

// A list box scrolls sideways only as far as it is told: as far as its widest row.
void FitHorizontalExtent(HWND list) {
  // Text is measured in the list's own font, selected into the DC and restored before the DC is
  // released.
  HDC dc = GetDC(list);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessage(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  TCHAR text[512];
  for (int i = 0, n = int(SendMessage(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
    // A row longer than the buffer is skipped rather than cut, so it does not widen the extent.
    if (SendMessage(list, LB_GETTEXTLEN, i, 0) >= LRESULT(std::size(text))) continue;
    const int len = int(SendMessage(list, LB_GETTEXT, i, LPARAM(text)));
    SIZE size{};
    if (len > 0 && GetTextExtentPoint32(dc, text, len, &size)) widest = std::max<int>(widest, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  // A little room past the text, as the rows are drawn with a margin.
  SendMessage(list, LB_SETHORIZONTALEXTENT, WPARAM(widest ? widest + 6 : 0), 0);
}

constexpr int kFilterBoxes = 5;
constexpr int kFilterBoxIds[kFilterBoxes] = {IDC_SELMTL_FILTER0, IDC_SELMTL_FILTER1,
                                             IDC_SELMTL_FILTER2, IDC_SELMTL_FILTER3,
                                             IDC_SELMTL_FILTER4};
// Tree rows are cut to 511 characters, so they fit the 512-character buffer in
// `FitHorizontalExtent` with its terminator.
constexpr size_t kMaxRowText = 511;

MSTR ClassNameOf(Mtl* mtl) {
  MSTR s;
  mtl->GetClassName(s);
  return s;
}

// Ordinal, case-sensitive: upper-case names come before lower-case ones.
int CompareByName(Mtl* a, Mtl* b) { return a->GetName().compare(b->GetName()); }

// Class name first, then material name to break ties.
int CompareByType(Mtl* a, Mtl* b) {
  const int byClass = ClassNameOf(a).compare(ClassNameOf(b));
  return byClass ? byClass : CompareByName(a, b);
}

INT_PTR CALLBACK SelectMaterialDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // On WM_INITDIALOG the pointer comes from `DialogBoxParam`'s lParam; later messages read it back
  // from the user data that `OnInitDialog` stores.
  auto* dialog = reinterpret_cast<SelectMaterialDialog*>(
      message == WM_INITDIALOG ? lParam : GetWindowLongPtr(window, GWLP_USERDATA));
  // Messages sent while the window is made, before WM_INITDIALOG, find no dialog yet.
  return dialog ? dialog->HandleMessage(window, message, wParam, lParam) : FALSE;
}

}  // namespace

SelectMaterialDialog::SelectMaterialDialog(SelectMaterialDialogCallback* callback)
    : filter_(5), callback_(callback), ip_(GetCOREInterface()) {}

SelectMaterialDialog::~SelectMaterialDialog() {
  // Tree nodes are released through `root_`, then the list items allocated in `MakeNode` are
  // deleted.
  root_.DeleteChildren();
  for (ListItemData* item : items_) delete item;
}

// ---------------------------------------------------------------------------------------
// collecting

SelectMaterialDialog::ListItemData* SelectMaterialDialog::FindItem(Mtl* mtl) const {
  // Linear search; each distinct material has at most one item.
  for (ListItemData* item : items_)
    if (item->mtl == mtl) return item;
  return nullptr;
}

void SelectMaterialDialog::AddNodeMaterials(INode* node) {
  if (!node) return;
  if (Mtl* mtl = node->GetMtl()) {
    bool listed = false;
    // A material that is already a top-level entry is not added again for another node, so nodes
    // sharing a material give one top-level branch.
    for (Node* c = root_.firstChild; c && !listed; c = c->next) listed = c->data->GetMtl() == mtl;
    if (!listed) {
      // SELMTL_SKIP leaves out this material and its subtree, but the node's children are still
      // walked.
      const int state = callback_->GetNodeMtlState(node, mtl);
      if (state != SELMTL_SKIP) AddMaterialTree(&root_, mtl, state);
    }
  }
  for (int i = 0; i < node->NumberOfChildren(); ++i) AddNodeMaterials(node->GetChildNode(i));
}

void SelectMaterialDialog::AddExtraMaterial(Mtl* mtl) {
  // Extra materials are always offered, get no sub-materials and are not checked for duplicates at
  // the top level.
  if (mtl) MakeNode(&root_, mtl, SELMTL_OFFER);
}

SelectMaterialDialog::Node* SelectMaterialDialog::MakeNode(Node* parent, Mtl* mtl, int state) {
  // A material seen before reuses its item, so selecting one occurrence selects them all.
  ListItemData* item = FindItem(mtl);
  if (!item) {
    item = new ListItemData(mtl);
    items_.push_back(item);
  }
  auto* data = new SubtreeItemData(item);
  // Appended at the end of the material's chain of occurrences, keeping the order they were made
  // in.
  SubtreeItemData** end = &item->first;
  while (*end) end = &(*end)->next;
  *end = data;
  // The last node made for a material decides whether it is offered.
  item->flags.Set(ListItemData::OFFERED, state == SELMTL_OFFER);
  // Adding an occurrence deselects the material.
  item->flags.Clear(ListItemData::SELECTED);
  auto* node = new Node(data);
  parent->AddChild(node);
  return node;
}

void SelectMaterialDialog::AddMaterialTree(Node* parent, Mtl* mtl, int state) {
  // A material that holds itself (through any depth) would never end the walk.
  for (Node* a = parent; a && a != &root_; a = a->parent)
    if (a->data->GetMtl() == mtl) return;

  Node* node = MakeNode(parent, mtl, state);

  const int n = mtl->NumSubMtls();
  for (int i = 0; i < n; ++i) {
    Mtl* sub = mtl->GetSubMtl(i);
    if (!sub) continue;
    bool listed = false;
    // A sub-material met twice under the same parent is listed once, with the state of its first
    // slot.
    for (Node* c = node->firstChild; c && !listed; c = c->next) listed = c->data->GetMtl() == sub;
    if (listed) continue;
    const int subState = callback_->GetSubMtlState(mtl, sub, i);
    if (subState != SELMTL_SKIP) AddMaterialTree(node, sub, subState);
  }
}

void SelectMaterialDialog::FilterPass() {
  // Pre-order visits every node, each parent before its children.
  for (Node* node = root_.NextPreOrder(); node; node = node->NextPreOrder()) {
    // Both are set while `AcceptMaterial` runs and are reset to null after the pass.
    filterNode_ = node;
    filterParent_ = node->parent;
    // Top-level nodes pass a null parent material.
    Mtl* parentMtl = node->parent && node->parent != &root_ ? node->parent->data->GetMtl() : nullptr;
    // A node shows only if its material is offered, which the last node made for that material
    // decided, and the callback accepts it under the current filter.
    const bool visible = node->data->item->flags[ListItemData::OFFERED] &&
                         callback_->AcceptMaterial(parentMtl, node->data->GetMtl(), filter_);
    node->data->flags.Set(SubtreeItemData::VISIBLE, visible);
  }
  filterNode_ = filterParent_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// window

INT_PTR SelectMaterialDialog::DoModal() {
  filterNode_ = filterParent_ = nullptr;
  // Blocks until `EndDialog`: 1 after OK, 2 after Cancel or Close.
  return DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_SELECT_MATERIAL),
                        ip_->GetMAXHWnd(), SelectMaterialDlgProc, LPARAM(this));
}

INT_PTR SelectMaterialDialog::HandleMessage(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_SIZE:
      OnSize();
      break;
    case WM_CLOSE:
      OnClose();
      break;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      break;
  }
  // Returns FALSE for every message except WM_INITDIALOG, so default dialog handling still runs.
  return FALSE;
}

BOOL SelectMaterialDialog::OnInitDialog(HWND window) {
  window_ = window;
  list_ = GetDlgItem(window, IDC_SELMTL_LIST);
  // Stored early so that messages sent during setup already find the dialog.
  SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(this));
  SetupLayout();
  // The initial filter is read after layout; the filter pass and the view then both use it.
  filter_ = callback_->GetInitialFilter();
  FilterPass();
  RefreshView();
  // TRUE lets the system set the initial focus.
  return TRUE;
}

void SelectMaterialDialog::OnCommand(int id, int code) {
  if (id == IDC_SELMTL_LIST) {
    OnListNotify(code);
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    case IDC_SELMTL_BY_NAME: OnSortByName(); break;
    case IDC_SELMTL_BY_TYPE: OnSortByType(); break;
    case IDC_SELMTL_ALL: SelectAll(); break;
    case IDC_SELMTL_NONE: SelectNone(); break;
    case IDC_SELMTL_INVERT: InvertSelection(); break;
    case IDC_SELMTL_SUBTREE: OnShowSubtree(); break;
    default:
      // Any other button id is checked against the five filter boxes.
      for (int i = 0; i < kFilterBoxes; ++i)
        if (id == kFilterBoxIds[i]) OnFilterCheck(i);
  }
}

void SelectMaterialDialog::OnSize() {
  if (!window_) return;
  for (const LayoutEntry& entry : layout_) ApplyLayout(entry);
  // The whole dialog is repainted once its controls have moved.
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
}

void SelectMaterialDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  // The dialog can never be made smaller than its size at setup.
  info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, minWidth_);
  info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, minHeight_);
}

void SelectMaterialDialog::OnClose() { EndDialog(window_, 2); }

void SelectMaterialDialog::OnDestroy() {
  callback_->OnDestroy(this);
  window_ = nullptr;
  list_ = nullptr;
}

void SelectMaterialDialog::OnOK() {
  result_.clear();
  for (ListItemData* item : items_)
    if (item->flags[ListItemData::SELECTED]) result_.push_back(item->mtl);
  // `result_` is rebuilt in `items_` order, which a flat-list sort also changes.
  callback_->OnResult(result_);
  EndDialog(window_, 1);
}

void SelectMaterialDialog::OnCancel() { EndDialog(window_, 2); }

void SelectMaterialDialog::OnShowSubtree() {
  // A checked box means tree mode (0) and an unchecked box means flat mode (1).
  const int mode = IsDlgButtonChecked(window_, IDC_SELMTL_SUBTREE) == BST_CHECKED ? 0 : 1;
  if (mode == listMode_) return;
  listMode_ = mode;
  RefreshView();
}

void SelectMaterialDialog::OnSortByName() {
  if (sortMode_ == 0) return;
  sortMode_ = 0;
  RefreshView();
}

void SelectMaterialDialog::OnSortByType() {
  if (sortMode_ == 1) return;
  sortMode_ = 1;
  RefreshView();
}

void SelectMaterialDialog::SelectAll() {
  // Row index -1 applies to every row; the flags are then read back without redrawing.
  SendMessage(list_, LB_SETSEL, TRUE, -1);
  SyncSelection(false);
}

void SelectMaterialDialog::SelectNone() {
  SendMessage(list_, LB_SETSEL, FALSE, -1);
  SyncSelection(false);
}

void SelectMaterialDialog::InvertSelection() {
  const int rows = int(SendMessage(list_, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row)
    SendMessage(list_, LB_SETSEL, SendMessage(list_, LB_GETSEL, row, 0) > 0 ? FALSE : TRUE, row);
  SyncSelection(false);
}

void SelectMaterialDialog::OnFilterCheck(int box) {
  // The check toggles one filter bit; visibility is recomputed, the list refilled, and the flags
  // read back from the new rows.
  filter_.Set(box, IsDlgButtonChecked(window_, kFilterBoxIds[box]) == BST_CHECKED);
  FilterPass();
  RefreshView();
  SyncSelection(false);
}

void SelectMaterialDialog::OnListNotify(int code) {
  // Only selection changes count; a refresh lets tree rows of the same material follow the click.
  if (code == LBN_SELCHANGE) SyncSelection(true);
}

// ---------------------------------------------------------------------------------------
// layout

void SelectMaterialDialog::AddLayout(HWND control, int anchors) {
  if (!control) return;
  // Measured against the real client area, whatever the frame's metrics.
  RECT r, client;
  GetWindowRect(control, &r);
  // Converts screen coordinates to dialog client coordinates.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  GetClientRect(window_, &client);
  // The client size at setup is recorded, so later sizes apply as deltas from it.
  layout_.push_back({control, anchors, int(r.left), int(r.top), int(r.right - r.left),
                     int(r.bottom - r.top), int(client.right), int(client.bottom)});
}

void SelectMaterialDialog::ApplyLayout(const LayoutEntry& e) {
  RECT client;
  GetClientRect(window_, &client);
  const int dw = int(client.right) - e.clientW;
  const int dh = int(client.bottom) - e.clientH;
  // Without a left anchor x moves by the width change, following the right edge, and stretching
  // only works together with its anchor. Example: if the client grows 100 wide and 50 tall, the
  // list becomes 100 wider and 50 taller, while OK moves 100 right and 50 down at the same size.
  const bool left = e.anchors & ANCHOR_LEFT, top = e.anchors & ANCHOR_TOP;
  MoveWindow(e.control, left ? e.x : e.x + dw, top ? e.y : e.y + dh,
             left && (e.anchors & STRETCH_W) ? e.w + dw : e.w,
             top && (e.anchors & STRETCH_H) ? e.h + dh : e.h, TRUE);
}

void SelectMaterialDialog::SetupLayout() {
  auto item = [this](int id) { return GetDlgItem(window_, id); };
  layout_.clear();  // a second run lays out its own window
  AddLayout(list_, ANCHOR_LEFT | ANCHOR_TOP | STRETCH_W | STRETCH_H);
  // Without a top anchor, STRETCH_H has no effect: the box follows the bottom edge at a fixed
  // size.
  AddLayout(item(IDC_SELMTL_SUBTREE), ANCHOR_LEFT | STRETCH_H);
  for (int id : {IDC_SELMTL_SORT_GROUP, IDC_SELMTL_BY_NAME, IDC_SELMTL_BY_TYPE,
                 IDC_SELMTL_SELECT_GROUP, IDC_SELMTL_ALL, IDC_SELMTL_NONE, IDC_SELMTL_INVERT})
    AddLayout(item(id), ANCHOR_TOP | STRETCH_W);
  for (int id : kFilterBoxIds) AddLayout(item(id), ANCHOR_TOP | STRETCH_W);
  AddLayout(item(IDOK), STRETCH_W | STRETCH_H);
  AddLayout(item(IDCANCEL), STRETCH_W | STRETCH_H);

  RECT r;
  GetWindowRect(window_, &r);
  // The dialog's size as loaded, before any initial rect, becomes its minimum size.
  minWidth_ = int(r.right - r.left);
  minHeight_ = int(r.bottom - r.top);

  HWND main = ip_->GetMAXHWnd();
  if (const RECT* initial = callback_->GetInitialRect())
    MoveWindow(window_, initial->left, initial->top, initial->right - initial->left,
               initial->bottom - initial->top, FALSE);
  else
    CenterWindow(window_, main);
  // Applied again because the window's size may have changed.
  for (const LayoutEntry& entry : layout_) ApplyLayout(entry);

  SetWindowText(window_, callback_->GetTitle());
  // The host's main window lends its small icon for both icon sizes.
  const LPARAM icon = LPARAM(GetClassLongPtr(main, GCLP_HICONSM));
  SendMessage(window_, WM_SETICON, ICON_SMALL, icon);
  SendMessage(window_, WM_SETICON, ICON_BIG, icon);
  listMode_ = callback_->GetInitialListMode();
  sortMode_ = callback_->GetInitialSortMode();
  SetDlgItemText(window_, IDOK, callback_->GetOkLabel());

  const int n = callback_->GetFilterCount();
  for (int i = 0; i < kFilterBoxes; ++i) {
    HWND box = item(kFilterBoxIds[i]);
    if (i < n) SetWindowText(box, callback_->GetFilterLabel(i));
    // Boxes beyond the callback's filter count are hidden; a count above five shows all five.
    ShowWindow(box, i < n ? SW_SHOW : SW_HIDE);
  }
}

// ---------------------------------------------------------------------------------------
// list

void SelectMaterialDialog::RefreshView() {
  // The check marks follow `filter_`.
  for (int i = 0; i < kFilterBoxes; ++i) UpdateFilterCheck(i);

  CheckRadioButton(window_, IDC_SELMTL_BY_NAME, IDC_SELMTL_BY_TYPE,
                   sortMode_ == 0 ? IDC_SELMTL_BY_NAME : IDC_SELMTL_BY_TYPE);
  auto compare = sortMode_ == 0 ? CompareByName : CompareByType;
  // Flat mode sorts `items_` itself.
  if (listMode_ == 1)
    std::sort(items_.begin(), items_.end(), [compare](ListItemData* a, ListItemData* b) {
      return compare(a->mtl, b->mtl) < 0;
    });
  else
    root_.SortChildren([compare](Node* a, Node* b) {
      return compare(a->data->GetMtl(), b->data->GetMtl()) > 0;
    });

  CheckDlgButton(window_, IDC_SELMTL_SUBTREE, listMode_ == 0 ? BST_CHECKED : BST_UNCHECKED);
  if (listMode_ == 1)
    FillFlatList();
  else
    FillTreeList();
  // The extent is recomputed after each refill.
  FitHorizontalExtent(list_);
}

void SelectMaterialDialog::UpdateFilterCheck(int box) {
  CheckDlgButton(window_, kFilterBoxIds[box], filter_[box] ? BST_CHECKED : BST_UNCHECKED);
}

void SelectMaterialDialog::FillFlatList() {
  SendMessage(list_, LB_RESETCONTENT, 0, 0);
  for (ListItemData* item : items_) {
    bool visible = false;
    // A material gets one flat row if any of its occurrences is visible.
    for (SubtreeItemData* d = item->first; d && !visible; d = d->next)
      visible = d->flags[SubtreeItemData::VISIBLE];
    if (!visible) continue;
    const int row = int(SendMessage(list_, LB_INSERTSTRING, WPARAM(-1),
                                    LPARAM(item->mtl->GetName().c_str())));
    if (row < 0) continue;
    // Row data is a `ListItemData` in flat mode and a `Node` in tree mode; `RowItem` decodes it by
    // `listMode_`.
    SendMessage(list_, LB_SETITEMDATA, row, LPARAM(item));
    if (item->flags[ListItemData::SELECTED]) SendMessage(list_, LB_SETSEL, TRUE, row);
  }
}

void SelectMaterialDialog::FillTreeList() {
  SendMessage(list_, LB_RESETCONTENT, 0, 0);
  // A hidden parent does not hide its visible children: they keep their indentation.
  for (Node* node = root_.NextPreOrder(); node; node = node->NextPreOrder()) {
    if (!node->data->flags[SubtreeItemData::VISIBLE]) continue;
    // Four spaces per level below the root's children: depth 1 gets none, depth 3 gets 8.
    MSTR text(size_t(4 * (node->Depth() - 1)), _T(' '));
    text += node->data->GetMtl()->GetName();
    if (text.size() > kMaxRowText) text.resize(kMaxRowText);
    const int row = int(SendMessage(list_, LB_INSERTSTRING, WPARAM(-1), LPARAM(text.c_str())));
    if (row < 0) continue;
    SendMessage(list_, LB_SETITEMDATA, row, LPARAM(node));
    if (node->data->item->flags[ListItemData::SELECTED]) SendMessage(list_, LB_SETSEL, TRUE, row);
  }
}

SelectMaterialDialog::ListItemData* SelectMaterialDialog::RowItem(int row) const {
  const LRESULT data = SendMessage(list_, LB_GETITEMDATA, row, 0);
  // LB_ERR comes back for a bad row.
  if (data == LB_ERR || !data) return nullptr;
  if (listMode_ == 1) return reinterpret_cast<ListItemData*>(data);
  return reinterpret_cast<Node*>(data)->data->item;
}

void SelectMaterialDialog::SyncSelection(bool refresh) {
  const int rows = int(SendMessage(list_, LB_GETCOUNT, 0, 0));
  auto selected = [this](int row) { return SendMessage(list_, LB_GETSEL, row, 0) > 0; };
  // With nothing selected in the list, every material is deselected, hidden ones included.
  if (SendMessage(list_, LB_GETSELCOUNT, 0, 0) <= 0) {
    for (ListItemData* item : items_) item->flags.Clear(ListItemData::SELECTED);
    return;
  }
  if (listMode_ == 1) {
    // Flat mode rebuilds the flags from the rows, so hidden materials lose their selection.
    for (ListItemData* item : items_) item->flags.Clear(ListItemData::SELECTED);
    for (int row = 0; row < rows; ++row)
      if (selected(row))
        if (ListItemData* item = RowItem(row)) item->flags.Set(ListItemData::SELECTED);
    return;
  }

  // Tree: the row the user just clicked decides whether its material joins or leaves the
  // selection, everywhere it is listed.
  const int caret = int(SendMessage(list_, LB_GETCARETINDEX, 0, 0));
  // c is whether the clicked row is now selected, i.e. whether the click selected or deselected
  // it.
  const bool c = caret >= 0 && caret < rows && selected(caret);
  for (ListItemData* item : items_) {
    bool visible = false;
    for (SubtreeItemData* d = item->first; d && !visible; d = d->next)
      visible = d->flags[SubtreeItemData::VISIBLE];
    // When c is false, every visible material starts selected and any unselected row clears its
    // material; when c is true, all start clear and selected rows set theirs. So a material shown
    // twice loses its selection when either row is deselected.
    item->flags.Set(ListItemData::SELECTED, visible && !c);
  }
  for (int row = 0; row < rows; ++row)
    if (selected(row) == c)
      if (ListItemData* item = RowItem(row)) item->flags.Set(ListItemData::SELECTED, c);
  if (!refresh) return;

  SendMessage(list_, WM_SETREDRAW, FALSE, 0);
  const LRESULT anchor = SendMessage(list_, LB_GETANCHORINDEX, 0, 0);
  for (int row = 0; row < rows; ++row) {
    ListItemData* item = RowItem(row);
    // Rows whose state disagrees with their material's flag are set to c, so other occurrences of
    // the clicked material follow it.
    if (item && selected(row) != c && item->flags[ListItemData::SELECTED] == c)
      SendMessage(list_, LB_SETSEL, c, row);
  }
  if (caret >= 0 && caret < rows) {
    SendMessage(list_, LB_SETSEL, c, caret);
    SendMessage(list_, LB_SETCARETINDEX, caret, FALSE);
  }
  // The anchor and caret are put back so shift-click ranges continue from the same row, and redraw
  // stays off until all rows are set.
  SendMessage(list_, LB_SETANCHORINDEX, anchor, 0);
  SendMessage(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, FALSE);
  UpdateWindow(list_);
}
