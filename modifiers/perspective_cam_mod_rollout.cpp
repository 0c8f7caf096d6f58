/*
 * The rollout of the perspective camera modifier: its dialog procedure keeps two list boxes, one
 * of the modifier's switch points and one of the scene nodes bound to it through perspective
 * object modifiers, and turns button presses into edits of the modifier. Switch-point edits build
 * a new list and hand it to SetSWPoints inside one undo step. The fill functions then rebuild the
 * list boxes, and UpdateControls enables buttons from the list counts. Adding and removing objects
 * goes through the pick-by-name dialog, whose choice is kept in a reference holder and carried out
 * later by a delay callback once it has checked that the modifier, camera node and picked nodes
 * are still in the scene.
 */
#include "modifiers/perspective_cam_mod_rollout.h"

#include <tchar.h>

#include <algorithm>

#include "coreinterface.h"
#include "custcont.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/tree_helpers.h"
#include "frame/utilities.h"
#include "hold.h"
#include "inode.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_obj_mod.h"
#include "resource.h"

// Walks modifier, parameter block 0, its map 0 and the map's user dialog procedure; any missing
// link, such as no open rollout, gives null.
Zvr3PerspectiveCamModDlgProc* GetCamModDlgProc(Zvr3PerspectiveCamMod* mod) {
  IParamBlock2* b = mod ? mod->GetParamBlock(0) : nullptr;
  IParamMap2* map = b ? b->GetMap(0) : nullptr;
  return map ? dynamic_cast<Zvr3PerspectiveCamModDlgProc*>(map->GetUserDlgProc()) : nullptr;
}

// Answers the first perspective object modifier on the node's stack whose reference 1 is mod and
// whose camera node is cameraNode; one bound to the same camera modifier through another camera
// node does not count.
Zvr3PerspectiveObjMod* FindPerspectiveObjMod(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode) {
  DerivedObject* d = node ? GetCOREInterface7()->GetDerivedObject(node) : nullptr;
  if (!d) return nullptr;
  for (int k = 0; k < d->NumModifiers(); ++k) {
    Modifier* m = d->GetModifier(k);
    if (!IsInstanceOf(m, WSM_CLASS_ID, PERSPECTIVE_OBJ_CLASS_ID)) continue;
    auto* om = dynamic_cast<Zvr3PerspectiveObjMod*>(m);
    if (om && om->GetReference(1) == mod && om->GetCameraNode() == cameraNode) return om;
  }
  return nullptr;
}

// A plain node is bound when it carries a matching object modifier. For a group head, everyMember
// true requires every member, recursively, to be bound, and an empty group passes; with
// everyMember false only the first member is tested, following first children down nested groups.
bool AllGroupMembersBound(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode, bool everyMember) {
  if (!node) return false;
  if (!node->IsGroupHead()) return FindPerspectiveObjMod(node, mod, cameraNode) != nullptr;
  const int n = node->NumberOfChildren();
  if (!everyMember) return n == 0 || AllGroupMembersBound(node->GetChildNode(0), mod, cameraNode, false);
  for (int i = 0; i < n; ++i)
    if (!AllGroupMembersBound(node->GetChildNode(i), mod, cameraNode, true)) return false;
  return true;
}

// Lists the nodes the rollout shows: a closed group head whose members are all bound appears once
// and its members are left out, while an open group head is passed over and its members are listed
// one by one. Nodes without an object reference are not listed, but their children are still
// searched.
void CollectBoundNodes(std::vector<INode*>& list, INode* start, Zvr3PerspectiveCamMod* mod, INode* cameraNode) {
  // Depth first without recursion: deep hierarchies cannot exhaust the stack.
  std::vector<INode*> stack{start};
  while (!stack.empty()) {
    INode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    bool visitChildren = true;
    if (node->GetObjectRef() && !node->IsOpenGroupHead()) {
      if (node->IsGroupHead()) {
        bool all = true;
        for (int i = 0; i < node->NumberOfChildren() && all; ++i)
          all = AllGroupMembersBound(node->GetChildNode(i), mod, cameraNode, true);
        if (all) {
          list.push_back(node);
          visitChildren = false;
        }
      } else if (FindPerspectiveObjMod(node, mod, cameraNode)) {
        list.push_back(node);
      }
    }
    // Children are pushed last to first so they pop in index order, child 0 first.
    if (visitChildren)
      for (int i = node->NumberOfChildren() - 1; i >= 0; --i) stack.push_back(node->GetChildNode(i));
  }
}

// Filter for the add dialog; 1 offers the node. Already bound nodes and group heads with every
// member bound are refused, so a partly bound group can still be picked.
int FilterAddableNode(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode) {
  Interface7* ip = GetCOREInterface7();
  if (!node || !mod || !ip) return 0;
  if (ip->FindModifier(node, mod)) return 0;  // the camera itself
  if (FindPerspectiveObjMod(node, mod, cameraNode)) return 0;
  if (node->IsGroupHead() && AllGroupMembersBound(node, mod, cameraNode, true)) return 0;
  return 1;
}

// Filter for the remove dialog: a group head is offered when it is empty or its first member is
// bound, so a partly bound group is offered too; a plain node only when it is bound.
int FilterRemovableNode(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode) {
  if (!node || !mod || !GetCOREInterface7()) return 0;
  if (node->IsGroupHead())
    return node->NumberOfChildren() == 0 || AllGroupMembersBound(node->GetChildNode(0), mod, cameraNode, false);
  return FindPerspectiveObjMod(node, mod, cameraNode) ? 1 : 0;
}

// nodes is taken by value because ExpandGroupHeads rewrites it. The whole loop is one undo step,
// with the macro recorder off so the single modifier additions are not recorded.
void AddBoundObjects(Zvr3PerspectiveCamMod* mod, INode* cameraNode, std::vector<INode*> nodes) {
  Interface7* ip = GetCOREInterface7();
  if (!mod || !cameraNode || !ip) return;
  ExpandGroupHeads(nodes);
  macroRecorder->Disable();
  theHold.Begin();
  for (INode* node : nodes) {
    // Nulls, group heads still in the list, and nodes already bound to this camera are skipped, so
    // a node picked twice gets one modifier.
    if (!node || node->IsGroupHead() || FindPerspectiveObjMod(node, mod, cameraNode)) continue;
    auto* om = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
    om->BindCameraModifier(mod, cameraNode);
    // When the host refuses the modifier, the fresh instance is deleted rather than left unused.
    if (!ip->AddModifier(node, om, 0)) om->DeleteThis();
  }
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  macroRecorder->Enable();
}

// Deletes from each picked node every object modifier bound to this camera modifier and camera
// node, as one undo step with macro recording off; with none bound anywhere it returns before
// opening the step.
void RemoveBoundObjects(Zvr3PerspectiveCamMod* mod, INode* cameraNode, std::vector<INode*> nodes) {
  Interface7* ip = GetCOREInterface7();
  if (!mod || !cameraNode || !ip) return;
  std::vector<Modifier*> bound;
  mod->CollectBoundObjMods(bound, cameraNode);
  if (bound.empty()) return;
  ExpandGroupHeads(nodes);
  macroRecorder->Disable();
  theHold.Begin();
  for (INode* node : nodes) {
    if (!node) continue;
    for (Modifier* om : bound)
      if (ip->FindModifier(node, om)) ip->DeleteModifier(node, om);
  }
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  macroRecorder->Enable();
}

// ---------------------------------------------------------------------------------------
// the procedure

Zvr3PerspectiveCamModDlgProc::~Zvr3PerspectiveCamModDlgProc() {
  // Both image lists are made by MakeImage and owned by the procedure.
  if (upImages_) ImageList_Destroy(upImages_);
  if (downImages_) ImageList_Destroy(downImages_);
}

// Builds a one-image 15 by 14 list from a bitmap and a mask resource and shows it on the button in
// every state; the list goes to the caller's member, which the destructor frees.
void Zvr3PerspectiveCamModDlgProc::MakeImage(int button, int image, int mask, HIMAGELIST& list) {
  list = ImageList_Create(15, 14, ILC_COLOR24 | ILC_MASK, 1, 0);
  HBITMAP bm = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(image));
  HBITMAP mk = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(mask));
  if (list && bm && mk) ImageList_Add(list, bm, mk);
  // The bitmaps can be released because ImageList_Add has copied them; if a load failed, the
  // button gets an empty list.
  if (bm) DeleteObject(bm);
  if (mk) DeleteObject(mk);
  if (ICustButton* b = GetICustButton(GetDlgItem(hwnd_, button))) {
    b->SetImage(list, 0, 0, 0, 0, 15, 14);
    ReleaseICustButton(b);
  }
}

// Called when the open rollout is switched to another object; the controls and both lists are
// rebuilt for it. For anything but a camera modifier mod_ becomes null and every refresh does
// nothing.
void Zvr3PerspectiveCamModDlgProc::SetThing(ReferenceTarget* thing) {
  mod_ = dynamic_cast<Zvr3PerspectiveCamMod*>(thing);
  UpdateControls(GetCOREInterface()->GetTime());
  FillObjectList();
  FillSwitchPointList();
}

void Zvr3PerspectiveCamModDlgProc::UpdateControls(TimeValue t) {
  if (!mod_ || !hwnd_) return;
  // Button states are read from the list boxes, not the modifier, so they hold only after the
  // lists are filled; both fill functions end with this call. Up, down and delete need at least
  // two switch points, so the last point cannot be deleted.
  const bool several = SendDlgItemMessage(hwnd_, IDC_PCAM_POINT_LIST, LB_GETCOUNT, 0, 0) > 1;
  EnableWindow(GetDlgItem(hwnd_, IDC_PCAM_POINT_DELETE), several);
  for (int id : {IDC_PCAM_POINT_UP, IDC_PCAM_POINT_DOWN})
    if (ICustButton* b = GetICustButton(GetDlgItem(hwnd_, id))) {
      b->Enable(several);
      ReleaseICustButton(b);
    }
  EnableWindow(GetDlgItem(hwnd_, IDC_PCAM_OBJECT_DELETE),
               SendDlgItemMessage(hwnd_, IDC_PCAM_OBJECT_LIST, LB_GETCOUNT, 0, 0) > 0);
  IParamBlock2* b = mod_->GetParamBlock(0);
  if (IParamMap2* map = b ? b->GetMap(0) : nullptr) {
    // Falloff blends between ranges, and the start offsets make a second range of their own.
    const bool falloff = mod_->GetSWPointCount() > 1 || b->GetFloat(kPcOffsetH, t) != 0.0f ||
                         b->GetFloat(kPcOffsetV, t) != 0.0f;
    map->Enable(kPcFalloff, falloff);
  }
}

// Refills the names from each switch point's name parameter at time 0 and selects the current
// point; drawing is off while the list is rebuilt.
void Zvr3PerspectiveCamModDlgProc::FillSwitchPointList() {
  HWND list = hwnd_ ? GetDlgItem(hwnd_, IDC_PCAM_POINT_LIST) : nullptr;
  if (!mod_ || !list) return;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < mod_->GetSWPointCount(); ++i) {
    Zvr3PerspectiveSWPoint* p = mod_->GetSWPoint(i);
    IParamBlock2* b = p ? p->GetBlock() : nullptr;
    if (!b) continue;
    const TCHAR* name = b->GetStr(kSwName, 0);
    SendMessage(list, LB_ADDSTRING, 0, LPARAM(name ? name : _T("")));
  }
  SendMessage(list, LB_SETCURSEL, WPARAM(mod_->GetCurrentSWPoint()), 0);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateControls(GetCOREInterface()->GetTime());
}

// Lists bound nodes under the scene root for the camera node carrying this modifier, group heads
// in brackets. Each line keeps its node pointer as item data for the double-click handler.
void Zvr3PerspectiveCamModDlgProc::FillObjectList() {
  HWND list = hwnd_ ? GetDlgItem(hwnd_, IDC_PCAM_OBJECT_LIST) : nullptr;
  if (!mod_ || !list) return;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  std::vector<INode*> nodes;
  CollectBoundNodes(nodes, GetCOREInterface()->GetRootNode(), mod_, mod_->GetSingleModifiedNode());
  for (INode* n : nodes) {
    TCHAR text[300];
    // _sntprintf does not terminate a truncated string, so the last character is set by hand: a
    // 400-character name is cut to 299.
    _sntprintf(text, 299, n->IsGroupHead() ? _T("[%s]") : _T("%s"), n->GetName());
    text[299] = 0;
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, LPARAM(text));
    if (at != LB_ERR && at != LB_ERRSPACE) SendMessage(list, LB_SETITEMDATA, WPARAM(at), LPARAM(n));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateControls(GetCOREInterface()->GetTime());
}

namespace {

// Applies a new switch-point list as one undo step.
void ApplyList(Zvr3PerspectiveCamMod* mod, const std::vector<Zvr3PerspectiveSWPoint*>& list, int current) {
  theHold.Begin();
  mod->SetSWPoints(list, current);
  theHold.Accept(GetString(IDS_UNDO_SWITCH_POINTS));
}

// A copy of the switch-point list, in order, to be edited and passed back through SetSWPoints.
std::vector<Zvr3PerspectiveSWPoint*> Points(Zvr3PerspectiveCamMod* mod) {
  std::vector<Zvr3PerspectiveSWPoint*> list;
  for (int i = 0; i < mod->GetSWPointCount(); ++i) list.push_back(mod->GetSWPoint(i));
  return list;
}

}  // namespace

// Swaps the current point with its neighbour and keeps it current at its new place. With three
// points and current 2, moving down aims at index 3 and nothing happens, as when moving up from 0.
void Zvr3PerspectiveCamModDlgProc::MoveSwitchPoint(bool down) {
  if (!mod_) return;
  const int c = mod_->GetCurrentSWPoint(), target = down ? c + 1 : c - 1;
  const int n = mod_->GetSWPointCount();
  if (c < 0 || c >= n || target < 0 || target >= n) return;
  std::vector<Zvr3PerspectiveSWPoint*> list = Points(mod_);
  std::swap(list[size_t(c)], list[size_t(target)]);
  ApplyList(mod_, list, target);
}

// Drops the current point; the one after it becomes current, or the new last one: three points
// with current 2 leave current 1. Nothing happens with a single point or a current index outside
// the list.
void Zvr3PerspectiveCamModDlgProc::DeleteSwitchPoint() {
  if (!mod_ || !hwnd_ || !GetDlgItem(hwnd_, IDC_PCAM_POINT_LIST)) return;
  const int c = mod_->GetCurrentSWPoint();
  std::vector<Zvr3PerspectiveSWPoint*> list;
  for (int i = 0; i < mod_->GetSWPointCount(); ++i)
    if (i != c) list.push_back(mod_->GetSWPoint(i));
  if (list.empty() || int(list.size()) == mod_->GetSWPointCount()) return;
  ApplyList(mod_, list, std::min(c, int(list.size()) - 1));
}

// Clones the current point with its reference hierarchy and inserts the copy right after it as the
// new current point. Naming the copy by the new count (three points give name 4) and setting its
// range type to 0 fall in the same undo step as the list change.
void Zvr3PerspectiveCamModDlgProc::DuplicateSwitchPoint() {
  if (!mod_) return;
  const int c = mod_->GetCurrentSWPoint();
  Zvr3PerspectiveSWPoint* source = mod_->GetSWPoint(c);
  if (!source) return;
  auto* copy = static_cast<Zvr3PerspectiveSWPoint*>(CloneRefHierarchy(source));
  if (!copy) return;
  std::vector<Zvr3PerspectiveSWPoint*> list = Points(mod_);
  list.insert(list.begin() + c + 1, copy);
  theHold.Begin();
  copy->SetDefaultName(int(list.size()));
  if (IParamBlock2* b = copy->GetBlock()) b->SetValue(kSwRangeType, GetCOREInterface()->GetTime(), 0);
  mod_->SetSWPoints(list, c + 1);
  theHold.Accept(GetString(IDS_UNDO_SWITCH_POINTS));
}

INT_PTR Zvr3PerspectiveCamModDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message, WPARAM wp,
                                             LPARAM) {
  switch (message) {
    // The window handle must be set first, since the fill functions do nothing without it;
    // UpdateControls runs again at the end of each fill.
    case WM_INITDIALOG:
      hwnd_ = window;
      MakeImage(IDC_PCAM_POINT_UP, IDB_PCAM_UP, IDB_PCAM_UP_MASK, upImages_);
      MakeImage(IDC_PCAM_POINT_DOWN, IDB_PCAM_DOWN, IDB_PCAM_DOWN_MASK, downImages_);
      UpdateControls(t);
      FillObjectList();
      FillSwitchPointList();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDC_PCAM_OBJECT_LIST: {
          if (HIWORD(wp) != LBN_DBLCLK) return FALSE;
          HWND list = GetDlgItem(window, IDC_PCAM_OBJECT_LIST);
          const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
          const LRESULT data = sel == LB_ERR ? LB_ERR : SendMessage(list, LB_GETITEMDATA, WPARAM(sel), 0);
          if (data == 0 || data == LB_ERR) return FALSE;
          // The item's node must still be one the list would show: the list is refilled
          // only on certain changes, and a node deleted meanwhile must not be touched.
          auto* node = reinterpret_cast<INode*>(data);
          std::vector<INode*> shown;
          if (mod_) CollectBoundNodes(shown, GetCOREInterface()->GetRootNode(), mod_, mod_->GetSingleModifiedNode());
          if (std::find(shown.begin(), shown.end(), node) == shown.end()) return FALSE;
          // mod_ is not null here: without it the shown list is empty and the search above has
          // already returned.
          PostSetCurEditObject(FindPerspectiveObjMod(node, mod_, mod_->GetSingleModifiedNode()), node);
          return FALSE;
        }
        case IDC_PCAM_OBJECT_ADD:
        case IDC_PCAM_OBJECT_DELETE:
          if (mod_) {
            // One callback serves both buttons; its remove flag picks the titles, the filter and
            // which delay callback proc posts.
            PersCamObjectPickCallback cb(this, LOWORD(wp) == IDC_PCAM_OBJECT_DELETE);
            GetCOREInterface7()->DoHitByNameDialog(&cb);
          }
          return TRUE;
        case IDC_PCAM_POINT_LIST: {
          if (HIWORD(wp) != LBN_SELCHANGE) return FALSE;
          HWND list = GetDlgItem(window, IDC_PCAM_POINT_LIST);
          const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
          // The selection is applied only when the item is really selected, so a change that
          // leaves nothing selected keeps the current point.
          if (mod_ && sel != LB_ERR && SendMessage(list, LB_GETSEL, WPARAM(sel), 0) > 0)
            mod_->SetCurrentSWPoint(int(sel));
          return TRUE;
        }
        case IDC_PCAM_POINT_ADD:
          DuplicateSwitchPoint();
          return TRUE;
        case IDC_PCAM_POINT_DELETE:
          DeleteSwitchPoint();
          return TRUE;
        case IDC_PCAM_POINT_UP:
          MoveSwitchPoint(false);
          return TRUE;
        case IDC_PCAM_POINT_DOWN:
          MoveSwitchPoint(true);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------------------
// the add and remove dialogs and their deferred work

namespace {

INode* CameraNodeOf(Zvr3PerspectiveCamModDlgProc* dlg) {
  Zvr3PerspectiveCamMod* mod = dlg ? dlg->GetCamMod() : nullptr;
  return mod ? mod->GetSingleModifiedNode() : nullptr;
}

// Deleted nodes can live on, out of the scene, while something still references them.
bool InScene(INode* node) {
  INode* root = GetCOREInterface()->GetRootNode();
  for (INode* n = node; n; n = n->GetParentNode())
    if (n == root) return n != node;
  return false;
}

}  // namespace

const TCHAR* PersCamObjectPickCallback::dialogTitle() {
  return GetString(remove_ ? IDS_PCAM_DELETE_TITLE : IDS_PCAM_ADD_TITLE);
}

const TCHAR* PersCamObjectPickCallback::buttonText() {
  return GetString(remove_ ? IDS_PCAM_DELETE_BUTTON : IDS_PCAM_ADD_BUTTON);
}

// The camera node is asked for again on each call, from the modifier's present node.
int PersCamObjectPickCallback::filter(INode* node) {
  Zvr3PerspectiveCamMod* mod = dlg_ ? dlg_->GetCamMod() : nullptr;
  return remove_ ? FilterRemovableNode(node, mod, CameraNodeOf(dlg_))
                 : FilterAddableNode(node, mod, CameraNodeOf(dlg_));
}

// Nothing changes here; the add or remove is posted as a delay callback and runs from it later.
void PersCamObjectPickCallback::proc(std::vector<INode*>& nodes) {
  Zvr3PerspectiveCamMod* mod = dlg_ ? dlg_->GetCamMod() : nullptr;
  if (remove_)
    PostDelayCallback(new ObjectDeleteDelayCallback(mod, nodes));
  else
    PostDelayCallback(new ObjectAddDelayCallback(mod, nodes));
}

// The modifier sits at 0, the camera node at 1 and the picked nodes from 2 on, in a reference
// holder that Take reads back when the callback runs. hadCamera_ records whether a camera node had
// to be checked then.
ObjectAddDelayCallback::ObjectAddDelayCallback(Zvr3PerspectiveCamMod* mod, const std::vector<INode*>& nodes) {
  INode* cameraNode = mod ? mod->GetSingleModifiedNode() : nullptr;
  hadCamera_ = cameraNode != nullptr;
  std::vector<ReferenceTarget*> targets{mod, cameraNode};
  targets.insert(targets.end(), nodes.begin(), nodes.end());
  refs_.SetRefs(targets);
}

// Fails when the modifier is gone. When a camera node was known at posting time, it must still be
// in the scene and still carry the modifier. Picked nodes no longer in the scene are dropped; with
// no camera known it still succeeds, and Run then only refreshes.
bool ObjectAddDelayCallback::Take(Zvr3PerspectiveCamMod*& mod, INode*& cameraNode, std::vector<INode*>& nodes) {
  mod = dynamic_cast<Zvr3PerspectiveCamMod*>(refs_.GetReference(0));
  cameraNode = static_cast<INode*>(refs_.GetReference(1));
  Interface7* ip = GetCOREInterface7();
  if (!mod || !ip) return false;
  if (hadCamera_) {
    // The camera deleted, or the modifier taken off it: nothing left to bind to.
    if (!InScene(cameraNode) || !ip->FindModifier(cameraNode, mod)) return false;
  }
  for (int i = 2; i < refs_.NumRefs(); ++i) {
    auto* node = static_cast<INode*>(refs_.GetReference(i));
    if (InScene(node)) nodes.push_back(node);
  }
  return true;
}

// Refreshes the open rollout's object list, then makes the modifier on its camera node the current
// edit object with undo recording suspended, so the switch adds nothing to the undo stack.
void ObjectAddDelayCallback::Finish(Zvr3PerspectiveCamMod* mod, INode* cameraNode) {
  if (Zvr3PerspectiveCamModDlgProc* dlg = GetCamModDlgProc(mod)) dlg->FillObjectList();
  theHold.SuspendAll();
  GetCOREInterface7()->SetCurEditObject(mod, cameraNode);
  theHold.ResumeAll();
}

namespace {

void ClearSelection() {
  // The host has no viewports: its scene redraw needs no switching off around this.
  theHold.SuspendAll();
  GetCOREInterface7()->ClearNodeSelection();
  theHold.ResumeAll();
}

}  // namespace

// The selection is cleared first, even when Take then fails.
void ObjectAddDelayCallback::Run() {
  ClearSelection();
  Zvr3PerspectiveCamMod* mod = nullptr;
  INode* cameraNode = nullptr;
  std::vector<INode*> nodes;
  if (!Take(mod, cameraNode, nodes)) return;
  if (cameraNode) AddBoundObjects(mod, cameraNode, nodes);
  Finish(mod, cameraNode);
}

// Runs the same checks and refresh as the add, removing the bound object modifiers from the picked
// nodes instead.
void ObjectDeleteDelayCallback::Run() {
  ClearSelection();
  Zvr3PerspectiveCamMod* mod = nullptr;
  INode* cameraNode = nullptr;
  std::vector<INode*> nodes;
  if (!Take(mod, cameraNode, nodes)) return;
  if (cameraNode) RemoveBoundObjects(mod, cameraNode, nodes);
  Finish(mod, cameraNode);
}
