/*
 * Drives the four list boxes of the line-functions sub-material's rollout. Each box is refilled
 * from the material's object or material list, and the list controls and Delete buttons are
 * enabled from the masking switches and from whether a box holds entries. The Add and Delete
 * buttons open either the host's select-by-name dialog, whose callback offers only unlisted or
 * only listed nodes, or the material selection dialog; the chosen items reach the material inside
 * one undo step. While the rollout window exists, each scene notification refills the object boxes
 * and the enable states.
 */
#include "lines/mtl_line_rollout.h"

#include <algorithm>

#include "coreinterface.h"
#include "frame/select_material_dialog.h"
#include "frame/strings.h"
#include "hold.h"
#include "inode.h"
#include "lines/mtl_pick_callbacks.h"
#include "modifier.h"
#include "object.h"
#include "resource.h"

namespace {

// Node links, renames, grouping (which hides members from the lists), undo and redo.
constexpr int kSceneNotifications[] = {NOTIFY_NODE_LINKED,   NOTIFY_NODE_UNLINKED,   NOTIFY_NODE_RENAMED,
                                       NOTIFY_NODES_GROUPED, NOTIFY_NODES_UNGROUPED, NOTIFY_SCENE_UNDO,
                                       NOTIFY_SCENE_REDO};

// One list box: ref is the material reference it shows, control its dialog id, objects true for a
// node list and false for a material list, and which the MtlLineListKind handed to the material's
// list calls.
struct ListBox {
  int ref;
  int control;
  bool objects;
  int which;
};

// FillList finds boxes here by ref; each of references 1 to 4 appears once, so any other ref finds
// no box.
constexpr ListBox kLists[] = {
    {kMlRefVisibleObjects, IDC_MTLLINE_VISIBLE_OBJECTS, true, kMlForVisibleLines},
    {kMlRefVisibleMtls, IDC_MTLLINE_VISIBLE_MTLS, false, kMlForVisibleLines},
    {kMlRefMaskObjects, IDC_MTLLINE_MASK_OBJECTS, true, kMlForMaskHiddenLines},
    {kMlRefMaskMtls, IDC_MTLLINE_MASK_MTLS, false, kMlForMaskHiddenLines},
};

// EnableWindow is called only when the state would change; a missing control is skipped.
void EnableControl(HWND window, int id, bool on) {
  HWND control = GetDlgItem(window, id);
  if (control && bool(IsWindowEnabled(control)) != on) EnableWindow(control, on ? TRUE : FALSE);
}

// LB_GETCOUNT returns LB_ERR, a negative value, on failure, so the test <= 0 also treats a failed
// query as empty.
bool ListEmpty(HWND window, int id) { return SendDlgItemMessage(window, id, LB_GETCOUNT, 0, 0) <= 0; }

}  // namespace

// The procedure is reached through the block's first parameter map. It counts only if it shows
// this very material and its window is open, so a procedure left on another material, or a closed
// rollout, gives null.
Zvr3MtlLineDlgProc* FindMtlLineRollout(Zvr3MtlLine* mtl) {
  IParamBlock2* block = mtl ? mtl->GetParamBlock(0) : nullptr;
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  auto* proc = map ? dynamic_cast<Zvr3MtlLineDlgProc*>(map->GetUserDlgProc()) : nullptr;
  return proc && proc->GetMtl() == mtl && proc->GetHWnd() ? proc : nullptr;
}

// Unregistering here keeps notifications from reaching a deleted procedure.
Zvr3MtlLineDlgProc::~Zvr3MtlLineDlgProc() { Subscribe(false); }

// subscribed_ prevents registering twice or unregistering what was never registered;
// WM_INITDIALOG, WM_DESTROY and the destructor all call this.
void Zvr3MtlLineDlgProc::Subscribe(bool on) {
  if (on == subscribed_) return;
  for (int code : kSceneNotifications) {
    if (on)
      RegisterNotification(OnSceneNotify, this, code);
    else
      UnRegisterNotification(OnSceneNotify, this, code);
  }
  subscribed_ = on;
}

INT_PTR Zvr3MtlLineDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message,
                                    WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // window_ must be set first, because FillList and UpdateControls return early without it.
      window_ = window;
      for (const ListBox& l : kLists) FillList(l.ref);
      UpdateControls(t);
      Subscribe(true);
      return TRUE;
    case WM_DESTROY:
      Subscribe(false);
      // With window_ cleared, later notifications and fill or update calls do nothing.
      window_ = nullptr;
      return FALSE;
    case WM_COMMAND: {
      // Only button clicks are handled, and only while a material is set; everything else returns
      // FALSE and goes to the default handling.
      if (!mtl_ || HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_MTLLINE_VISIBLE_OBJECTS_ADD:
        case IDC_MTLLINE_MASK_OBJECTS_ADD: {
          const int which = LOWORD(wParam) == IDC_MTLLINE_MASK_OBJECTS_ADD ? kMlForMaskHiddenLines
                                                                           : kMlForVisibleLines;
          // The callback is seeded with the current list, so Add offers only nodes not yet listed.
          // The dialog hands the chosen nodes to proc, which edits the material in its own undo
          // step.
          LineMtlObjectAddCallback callback(this, which);
          mtl_->GetObjectList(callback.Listed(), which);
          GetCOREInterface7()->DoHitByNameDialog(&callback);
          return TRUE;
        }
        case IDC_MTLLINE_VISIBLE_OBJECTS_DELETE:
        case IDC_MTLLINE_MASK_OBJECTS_DELETE: {
          const int which = LOWORD(wParam) == IDC_MTLLINE_MASK_OBJECTS_DELETE ? kMlForMaskHiddenLines
                                                                              : kMlForVisibleLines;
          // Seeded the same way, so Delete offers only nodes this list already holds.
          LineMtlObjectDeleteCallback callback(this, which);
          mtl_->GetObjectList(callback.Listed(), which);
          GetCOREInterface7()->DoHitByNameDialog(&callback);
          return TRUE;
        }
        case IDC_MTLLINE_VISIBLE_MTLS_ADD:
          PickMaterials(true, kMlForVisibleLines);
          return TRUE;
        case IDC_MTLLINE_MASK_MTLS_ADD:
          PickMaterials(true, kMlForMaskHiddenLines);
          return TRUE;
        case IDC_MTLLINE_VISIBLE_MTLS_DELETE:
          PickMaterials(false, kMlForVisibleLines);
          return TRUE;
        case IDC_MTLLINE_MASK_MTLS_DELETE:
          PickMaterials(false, kMlForMaskHiddenLines);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Anything that is not a line-functions sub-material is ignored and the previous material stays.
// Otherwise all four boxes are refilled and the enable states set at the current time.
void Zvr3MtlLineDlgProc::SetThing(ReferenceTarget* thing) {
  if (!IsZvr3MtlLine(thing)) return;
  mtl_ = static_cast<Zvr3MtlLine*>(thing);
  for (const ListBox& l : kLists) FillList(l.ref);
  UpdateControls(GetCOREInterface()->GetTime());
}

// Masking is on when its disable switch is 0, and each target switch counts only under masking.
// For example, with masking disabled, visible and hidden are both false whatever the target
// switches hold. The Delete buttons also need a non-empty box, so the boxes must already be filled
// when this runs.
void Zvr3MtlLineDlgProc::UpdateControls(TimeValue t) {
  IParamBlock2* pb = mtl_ ? mtl_->GetParamBlock(0) : nullptr;
  // Nothing happens without the window, the block or its map.
  if (!window_ || !pb || !pb->GetMap(0)) return;
  const bool masking = pb->GetInt(kMlMaskingDisable, t) == 0;
  const bool visible = masking && pb->GetInt(kMlNoneMaskTargetEnable, t) != 0;
  const bool hidden = masking && pb->GetInt(kMlHiddenMaskTargetEnable, t) != 0;
  EnableControl(window_, IDC_MTLLINE_NONE_MASK_TARGET, masking);
  for (int id : {IDC_MTLLINE_VISIBLE_OBJECTS, IDC_MTLLINE_VISIBLE_MTLS, IDC_MTLLINE_VISIBLE_OBJECTS_ADD,
                 IDC_MTLLINE_VISIBLE_MTLS_ADD})
    EnableControl(window_, id, visible);
  EnableControl(window_, IDC_MTLLINE_VISIBLE_OBJECTS_DELETE,
                visible && !ListEmpty(window_, IDC_MTLLINE_VISIBLE_OBJECTS));
  EnableControl(window_, IDC_MTLLINE_VISIBLE_MTLS_DELETE,
                visible && !ListEmpty(window_, IDC_MTLLINE_VISIBLE_MTLS));
  EnableControl(window_, IDC_MTLLINE_HIDDEN_MASK_TARGET, masking);
  for (int id : {IDC_MTLLINE_MASK_OBJECTS, IDC_MTLLINE_MASK_MTLS, IDC_MTLLINE_MASK_OBJECTS_ADD,
                 IDC_MTLLINE_MASK_MTLS_ADD})
    EnableControl(window_, id, hidden);
  EnableControl(window_, IDC_MTLLINE_MASK_OBJECTS_DELETE,
                hidden && !ListEmpty(window_, IDC_MTLLINE_MASK_OBJECTS));
  EnableControl(window_, IDC_MTLLINE_MASK_MTLS_DELETE, hidden && !ListEmpty(window_, IDC_MTLLINE_MASK_MTLS));
}

// An unknown ref or a missing window does nothing. Redraw stays off while the box is cleared and
// refilled, and then the whole box is repainted.
void Zvr3MtlLineDlgProc::FillList(int ref) {
  const ListBox* box = nullptr;
  for (const ListBox& l : kLists)
    if (l.ref == ref) box = &l;
  if (!window_ || !box) return;
  HWND list = GetDlgItem(window_, box->control);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  if (mtl_ && box->objects) {
    std::vector<INode*> nodes;
    mtl_->GetObjectList(nodes, box->which);
    for (INode* node : nodes) {
      // Null entries and group members are left out, and so are group heads with no children.
      if (!node || node->IsGroupMember()) continue;
      if (node->IsGroupHead() && node->NumberOfChildren() == 0) continue;
      SendMessage(list, LB_ADDSTRING, 0, LPARAM(node->GetName()));
    }
  } else if (mtl_) {
    std::vector<Mtl*> mtls;
    mtl_->GetMtlList(mtls, box->which);
    for (Mtl* m : mtls)
      if (m) SendMessage(list, LB_ADDSTRING, 0, LPARAM(m->GetName().c_str()));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// Only the two node boxes are refilled here; OnSceneNotify calls this.
void Zvr3MtlLineDlgProc::FillObjectLists() {
  FillList(kMlRefVisibleObjects);
  FillList(kMlRefMaskObjects);
}

// The material's list edits have no undo step of their own, so the edit is wrapped in one hold. An
// empty selection does not begin a hold.
void Zvr3MtlLineDlgProc::AddObjects(const std::vector<INode*>& nodes, int which) {
  if (!mtl_ || nodes.empty()) return;
  theHold.Begin();
  mtl_->AddObjects(nodes, which);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3MtlLineDlgProc::RemoveObjects(const std::vector<INode*>& nodes, int which) {
  if (!mtl_ || nodes.empty()) return;
  theHold.Begin();
  mtl_->RemoveObjects(nodes, which);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3MtlLineDlgProc::PickMaterials(bool add, int which) {
  // The local copy lets a change of mtl_ during the modal dialog be detected afterwards.
  Zvr3MtlLine* mtl = mtl_;
  if (!mtl) return;
  std::vector<Mtl*> listed;
  mtl->GetMtlList(listed, which);
  Zvr3MtlAddDlgCB addCallback;
  Zvr3MtlDeleteDlgCB deleteCallback;
  // Zvr3MtlDeleteDlgCB derives from Zvr3MtlAddDlgCB, so one reference can serve both. Both objects
  // are built, but only the chosen one is handed to the dialog.
  Zvr3MtlAddDlgCB& callback = add ? addCallback : deleteCallback;
  // The dialog opens as a tree on each run, whatever list mode the last run left.
  SetMtlPickListMode(0);
  SelectMaterialDialog dialog(&callback);
  callback.SetDialog(&dialog);
  callback.SetList(&listed);
  // The dialog lists the materials found from the scene root down.
  dialog.AddNodeMaterials(GetCOREInterface()->GetRootNode());
  // Materials that left the scene can still be removed.
  if (!add)
    for (Mtl* m : listed)
      if (m && !dialog.FindItem(m)) dialog.AddExtraMaterial(m);
  // Any result other than 1, or an empty choice, leaves the lists untouched.
  if (dialog.DoModal() != 1 || dialog.GetResult().empty()) return;
  // The dialog may have run anything; the rollout must still show the same material.
  if (mtl_ != mtl || !window_) return;
  theHold.Begin();
  if (add)
    mtl->AddMtls(dialog.GetResult(), which);
  else
    mtl->RemoveMtls(dialog.GetResult(), which);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

// param is the procedure that Subscribe registered; nothing happens once its window is gone.
void Zvr3MtlLineDlgProc::OnSceneNotify(void* param, NotifyInfo*) {
  auto* proc = static_cast<Zvr3MtlLineDlgProc*>(param);
  if (!proc || !proc->window_) return;
  proc->FillObjectLists();
  proc->UpdateControls(GetCOREInterface()->GetTime());
}

// ---------------------------------------------------------------------------------------
// select-by-name callbacks

bool LineMtlObjectAddCallback::IsListed(INode* node) const {
  // Linear search of the nodes copied in when the dialog opened.
  return std::find(listed_.begin(), listed_.end(), node) != listed_.end();
}

// Add offers listable nodes that are not already in the list.
int LineMtlObjectAddCallback::FilterNode(INode* node) {
  if (!IsListableObjectNode(node)) return FALSE;
  return IsListed(node) ? FALSE : TRUE;
}

void LineMtlObjectAddCallback::proc(std::vector<INode*>& nodes) {
  if (proc_) proc_->AddObjects(nodes, which_);
}

// Delete offers any listed node, even one that would no longer pass IsListableObjectNode.
int LineMtlObjectDeleteCallback::FilterNode(INode* node) { return node && IsListed(node) ? TRUE : FALSE; }

void LineMtlObjectDeleteCallback::proc(std::vector<INode*>& nodes) {
  if (proc_) proc_->RemoveObjects(nodes, which_);
}
