// The modifiers' rollouts in the host's command panel: enable rules, list operations and
// their undo steps.
#include <gtest/gtest.h>

#include "custcont.h"
#include "fixtures.h"
#include "frame/delay_callback.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "hostdlgids.h"
#include "hostui.h"
#include "message_listener.h"
#include "modifiers/normal_copy.h"
#include "modifiers/normal_copy_rollout.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_cam_mod_rollout.h"
#include "modifiers/perspective_obj_mod.h"
#include "resource.h"

namespace {

struct Rollouts : ModifierScene {
  ReferenceHolder holder;
  Zvr3PerspectiveCamMod* mod = nullptr;
  INode* cam = nullptr;
  void SetUp() override {
    mod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
    holder.SetRef(mod);
    cam = MakeCamera();
    ip7->AddModifier(cam, mod);
  }
  void TearDown() override {
    if (GetCamModEditInterface()) mod->EndEditParams(ip, 0, nullptr);
    holder.SetNumRefs(0);
    ModifierScene::TearDown();
  }
  Zvr3PerspectiveSWPoint* NewPoint(const TCHAR* name) {
    auto* p = static_cast<Zvr3PerspectiveSWPoint*>(GetSWPointDesc()->Create(FALSE));
    p->GetBlock()->SetValue(kSwName, 0, name);
    return p;
  }
  void ThreePoints(int current) {
    mod->GetSWPoint(0)->GetBlock()->SetValue(kSwName, 0, _T("A"));
    mod->SetSWPoints({mod->GetSWPoint(0), NewPoint(_T("B")), NewPoint(_T("C"))}, current);
  }
  HWND CamWindow() { return mod->GetParamBlock(0)->GetMap(0)->GetHWnd(); }
  HWND PointWindow() {
    SwitchPointRollout* r = mod->GetSwitchPointRollout();
    return r && r->map ? r->map->GetHWnd() : nullptr;
  }
  static void Command(HWND w, int id, WORD code = BN_CLICKED) {
    SendMessage(w, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(w, id)));
  }
  static bool Enabled(HWND w, int id) { return IsWindowEnabled(GetDlgItem(w, id)) != FALSE; }
  std::vector<MSTR> Listed(int id) {
    HWND list = GetDlgItem(CamWindow(), id);
    std::vector<MSTR> names;
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
      TCHAR text[256] = {};
      SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      names.push_back(text);
    }
    return names;
  }
  MSTR Name(int i) { return mod->GetSWPoint(i)->GetBlock()->GetStr(kSwName, 0); }
};

TEST_F(Rollouts, SwitchPointLensButtonsRadiosAndEnableRules) {
  mod->BeginEditParams(ip, 0, nullptr);
  HWND w = PointWindow();
  ASSERT_NE(w, nullptr);
  IParamBlock2* b = mod->GetSWPoint(0)->GetBlock();
  ISpinnerControl* lens = GetISpinner(GetDlgItem(w, IDC_SW_LENS_SPIN));
  ASSERT_NE(lens, nullptr);
  EXPECT_NEAR(lens->GetFVal(), 43.4558f, 1e-3f) << "fov 45";

  // A lens button is one undo step; pressing it again adds none.
  const int depth = theHold.UndoDepth();
  Command(w, 1086);  // 50 mm
  EXPECT_NEAR(b->GetFloat(kSwFov, 0), 39.5977f, 1e-4f);
  EXPECT_NEAR(lens->GetFVal(), 50.0f, 1e-3f) << "the spinner follows the field of view";
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  Command(w, 1086);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  Command(w, 1081);  // 15 mm
  EXPECT_NEAR(b->GetFloat(kSwFov, 0), 100.3888f, 1e-3f);
  Command(w, 1089);  // 200 mm
  EXPECT_NEAR(b->GetFloat(kSwFov, 0), 10.2855f, 1e-4f);
  // Typing a lens sets the field of view.
  lens->SetValue(18.0f, TRUE);
  EXPECT_NEAR(b->GetFloat(kSwFov, 0), 90.0f, 1e-4f);

  // The camera's own field of view switches the own-fov controls off.
  EXPECT_TRUE(Enabled(w, 1073));
  Command(w, IDC_SW_FOV_CAMERA);
  EXPECT_EQ(b->GetInt(kSwFovInit, 0), 1);
  for (int id : {1073, 1098, 1081, 1085, 1089}) EXPECT_FALSE(Enabled(w, id)) << id;
  EXPECT_FALSE(lens->IsEnabled());
  const int afterFov = theHold.UndoDepth();
  Command(w, IDC_SW_FOV_CAMERA);
  EXPECT_EQ(theHold.UndoDepth(), afterFov) << "no change, no undo step";
  // A range by node switches the length off and the pick button on.
  EXPECT_TRUE(Enabled(w, 1078));
  EXPECT_FALSE(Enabled(w, IDC_SW_PICK));
  Command(w, IDC_SW_RANGE_OBJECT);
  EXPECT_EQ(b->GetInt(kSwRangeType, 0), 1);
  EXPECT_FALSE(Enabled(w, 1078));
  EXPECT_TRUE(Enabled(w, IDC_SW_PICK));
  // Undo brings the controls back with the values.
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(Enabled(w, 1073));
  EXPECT_TRUE(lens->IsEnabled());
  EXPECT_FALSE(Enabled(w, IDC_SW_PICK));
  ReleaseISpinner(lens);

  // Picking the range node is one undo step, none when it already is the range node; the
  // pick button names it.
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  Zvr3PerspectiveSWPointDlgProc* dlg = mod->GetSWPoint(0)->GetRolloutDlgProc();
  ASSERT_NE(dlg, nullptr);
  ViewExp vpt;
  EXPECT_TRUE(dlg->PickRangeObject(&vpt)) << "no hit: picking goes on no more";
  vpt.SetClosestHit(marker);
  const int beforePick = theHold.UndoDepth();
  EXPECT_TRUE(dlg->PickRangeObject(&vpt));
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), marker);
  EXPECT_EQ(theHold.UndoDepth(), beforePick + 1);
  EXPECT_TRUE(dlg->PickRangeObject(&vpt));
  EXPECT_EQ(theHold.UndoDepth(), beforePick + 1);
  ICustButton* pick = GetICustButton(GetDlgItem(w, IDC_SW_PICK));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->GetText(), MSTR(_T("marker")));
  ReleaseICustButton(pick);
}

// The range node lives in the switch point's monitor: undo and redo of a pick, and of a
// scripted set under a hold, bring it back and take it again, the pick button following.
TEST_F(Rollouts, RangeNodePickIsUndoneAndRedone) {
  mod->BeginEditParams(ip, 0, nullptr);
  Zvr3PerspectiveSWPoint* point = mod->GetSWPoint(0);
  IParamBlock2* b = point->GetBlock();
  Zvr3PerspectiveSWPointDlgProc* dlg = point->GetRolloutDlgProc();
  ASSERT_NE(dlg, nullptr);
  INode* first = ip->CreateObjectNode(nullptr, _T("first"));
  INode* second = ip->CreateObjectNode(nullptr, _T("second"));
  auto pickText = [&] {
    ICustButton* pick = GetICustButton(GetDlgItem(PointWindow(), IDC_SW_PICK));
    MSTR text = pick ? pick->GetText() : MSTR();
    ReleaseICustButton(pick);
    return text;
  };
  theHold.ClearUndoStack();
  ViewExp vpt;
  vpt.SetClosestHit(first);
  ASSERT_TRUE(dlg->PickRangeObject(&vpt));
  ASSERT_EQ(b->GetINode(kSwRangeObject, 0), first);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), nullptr);
  EXPECT_EQ(point->GetIndirectReference(0), nullptr);
  EXPECT_EQ(pickText(), MSTR(_T("None")));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), first);
  EXPECT_EQ(pickText(), MSTR(_T("first")));

  theHold.Begin();
  b->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(second));
  theHold.Accept(_T("script"));
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), second);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), first);
  EXPECT_EQ(pickText(), MSTR(_T("first")));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(b->GetINode(kSwRangeObject, 0), second);
  EXPECT_EQ(pickText(), MSTR(_T("second")));
}

// Told to end an edit while no editing interface is kept, a modifier clears the whole
// command panel.
TEST_F(Rollouts, EndingAnEditWithoutAnInterfaceRemovesEveryPanelPage) {
  IRollupWindow* rollup = ip7->GetCommandPanel()->GetIRollup();
  ASSERT_NE(rollup, nullptr);
  mod->BeginEditParams(ip, 0, nullptr);
  ASSERT_EQ(rollup->GetNumPanels(), 2);
  GetCamModEditState().ip = nullptr;
  mod->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(rollup->GetNumPanels(), 0);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(mod->GetSwitchPointRollout(), nullptr);
  mod->BeginEditParams(ip, 0, nullptr);
  EXPECT_EQ(rollup->GetNumPanels(), 2) << "a new edit opens both rollouts again";
  mod->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(rollup->GetNumPanels(), 0);

  INode* ball = MeshNode(FoldedQuad(), _T("ball"));
  auto* nc = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
  ip7->AddModifier(ball, nc);
  nc->BeginEditParams(ip, 0, nullptr);
  ASSERT_EQ(rollup->GetNumPanels(), 1);
  GetNormcpyEditState().ip = nullptr;
  nc->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(rollup->GetNumPanels(), 0);
  EXPECT_FALSE(nc->TestAFlag(A_MOD_BEING_EDITED));
  GetNormcpyEditState().edited = nullptr;
}

TEST_F(Rollouts, SwitchPointListOperationsAreOneUndoStepEach) {
  ThreePoints(1);
  theHold.ClearUndoStack();
  mod->BeginEditParams(ip, 0, nullptr);
  HWND w = CamWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST), (std::vector<MSTR>{_T("A"), _T("B"), _T("C")}));
  const MSTR label = GetString(IDS_UNDO_SWITCH_POINTS);

  // Duplicating point 2 of 3 inserts the copy as point 3, named for a list of 4.
  mod->GetSWPoint(1)->GetBlock()->SetValue(kSwRangeType, 0, 1);
  Command(w, IDC_PCAM_POINT_ADD);
  ASSERT_EQ(mod->GetSWPointCount(), 4);
  EXPECT_EQ(mod->GetCurrentSWPoint(), 2);
  EXPECT_EQ(Name(2), MSTR(GetString(IDS_SWPOINT_DEFAULT_NAME)) + _T("4"));
  EXPECT_EQ(mod->GetSWPoint(2)->GetBlock()->GetInt(kSwRangeType, 0), 0);
  EXPECT_NE(mod->GetSWPoint(2), mod->GetSWPoint(1));
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST).size(), 4u);
  EXPECT_EQ(theHold.UndoLabel(), label);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(mod->GetSWPointCount(), 3);
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST).size(), 3u) << "undo refills the list";

  // Moving: the first point up does nothing; down swaps and follows the point.
  mod->SetCurrentSWPoint(0);
  int depth = theHold.UndoDepth();
  Command(w, IDC_PCAM_POINT_UP);
  EXPECT_EQ(theHold.UndoDepth(), depth);
  Command(w, IDC_PCAM_POINT_DOWN);
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST), (std::vector<MSTR>{_T("B"), _T("A"), _T("C")}));
  EXPECT_EQ(mod->GetCurrentSWPoint(), 1);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), label);
  mod->SetCurrentSWPoint(2);
  depth = theHold.UndoDepth();
  Command(w, IDC_PCAM_POINT_DOWN);
  EXPECT_EQ(theHold.UndoDepth(), depth) << "the last point cannot move down";

  // Deleting the last of three makes the new last one current; the only point stays.
  Command(w, IDC_PCAM_POINT_DELETE);
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST), (std::vector<MSTR>{_T("B"), _T("A")}));
  EXPECT_EQ(mod->GetCurrentSWPoint(), 1);
  EXPECT_EQ(theHold.UndoLabel(), label);
  Command(w, IDC_PCAM_POINT_DELETE);
  depth = theHold.UndoDepth();
  ASSERT_EQ(mod->GetSWPointCount(), 1);
  Command(w, IDC_PCAM_POINT_DELETE);
  EXPECT_EQ(mod->GetSWPointCount(), 1);
  EXPECT_EQ(theHold.UndoDepth(), depth);

  // One point: deleting and moving are off, and so is the falloff until an offset is set.
  EXPECT_FALSE(Enabled(w, IDC_PCAM_POINT_DELETE));
  EXPECT_FALSE(Enabled(w, IDC_PCAM_POINT_UP));
  EXPECT_FALSE(Enabled(w, IDC_PCAM_POINT_DOWN));
  EXPECT_FALSE(Enabled(w, 1072));
  mod->GetParamBlock(0)->SetValue(kPcOffsetH, 0, 5.0f);
  EXPECT_TRUE(Enabled(w, 1072));

  // Selecting in the list makes the point current; renaming refreshes the list.
  ThreePoints(0);
  SendDlgItemMessage(w, IDC_PCAM_POINT_LIST, LB_SETCURSEL, 2, 0);
  Command(w, IDC_PCAM_POINT_LIST, LBN_SELCHANGE);
  EXPECT_EQ(mod->GetCurrentSWPoint(), 2);
  EXPECT_EQ(mod->GetSwitchPointRollout()->shown, mod->GetSWPoint(2)) << "its rollout shows it";
  mod->GetSWPoint(2)->GetBlock()->SetValue(kSwName, 0, _T("far"));
  EXPECT_EQ(Listed(IDC_PCAM_POINT_LIST).back(), MSTR(_T("far")));
}

TEST_F(Rollouts, ObjectListShowsBoundNodesAndClosedGroupsInBrackets) {
  INode* ball = MeshNode(FoldedQuad(), _T("ball"));
  INode* head = GroupHead(_T("group"));
  INode* m1 = GroupMember(head, _T("m1"));
  INode* m2 = GroupMember(head, _T("m2"));
  mod->BeginEditParams(ip, 0, nullptr);
  HWND w = CamWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Listed(IDC_PCAM_OBJECT_LIST).empty());
  EXPECT_FALSE(Enabled(w, IDC_PCAM_OBJECT_DELETE));

  mod->BindObjects({ball, m1}, cam);
  GetCamModDlgProc(mod)->FillObjectList();
  EXPECT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("ball"), _T("m1")}));
  EXPECT_TRUE(Enabled(w, IDC_PCAM_OBJECT_DELETE));
  mod->BindObjects({m2}, cam);
  GetCamModDlgProc(mod)->FillObjectList();
  EXPECT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("[group]"), _T("ball")}));
  // The item's data is the node.
  HWND list = GetDlgItem(w, IDC_PCAM_OBJECT_LIST);
  EXPECT_EQ(reinterpret_cast<INode*>(SendMessage(list, LB_GETITEMDATA, 1, 0)), ball);
  EXPECT_TRUE(AllGroupMembersBound(head, mod, cam, true));
  EXPECT_EQ(FindPerspectiveObjMod(cam, mod, cam), nullptr);
}

TEST_F(Rollouts, AddAndRemoveDialogsShowWhatTheyCanChangeAndBindMembersOfGroups) {
  INode* box = MeshNode(FoldedQuad(), _T("box"));
  INode* head = GroupHead(_T("group"));
  // Children the group does not flag as members yet.
  INode* m1 = ip->CreateObjectNode(new MeshObject(FoldedQuad()), _T("m1"), head);
  INode* m2 = ip->CreateObjectNode(new MeshObject(FoldedQuad()), _T("m2"), head);
  INode* empty = GroupHead(_T("empty group"));
  struct Row {
    INode* node;
    int add, remove;
  };
  auto check = [&](std::initializer_list<Row> rows, const char* when) {
    for (const Row& r : rows) {
      EXPECT_EQ(FilterAddableNode(r.node, mod, cam), r.add) << when << " " << r.node->GetName();
      EXPECT_EQ(FilterRemovableNode(r.node, mod, cam), r.remove) << when << " " << r.node->GetName();
    }
  };
  check({{cam, 0, 0}, {box, 1, 0}, {head, 1, 0}, {m1, 1, 0}, {empty, 0, 1}}, "nothing bound");
  EXPECT_EQ(FilterAddableNode(box, nullptr, cam), 0);

  AddBoundObjects(mod, cam, {head});
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  EXPECT_NE(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  EXPECT_EQ(FindPerspectiveObjMod(head, mod, cam), nullptr) << "the group head gets none";
  check({{head, 0, 1}, {m1, 0, 1}, {box, 1, 0}}, "group bound");
  AddBoundObjects(mod, cam, {m1});
  std::vector<Modifier*> bound;
  mod->CollectBoundObjMods(bound, cam);
  EXPECT_EQ(bound.size(), 2u) << "a bound node is not bound twice";

  RemoveBoundObjects(mod, cam, {head});
  EXPECT_EQ(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_EQ(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  check({{head, 1, 0}}, "group unbound");
}

MSTR Text(HWND w, int id) {
  TCHAR text[256] = {};
  GetDlgItemText(w, id, text, 256);
  return text;
}

// Answers the next select-by-name dialog with the named rows chosen.
void ChooseByName(std::initializer_list<const TCHAR*> names, MSTR* title = nullptr) {
  ModalAnswer answer;
  for (const TCHAR* n : names) answer.listSelectionsByText.push_back({IDC_HOST_NODE_LIST, n});
  answer.seenTitle = title;
  ASSERT_TRUE(AnswerNextModalDialog(answer));
}

TEST_F(Rollouts, AddAndRemoveButtonsBindAfterTheDialogAsOneUndoStepEach) {
  INode* box = MeshNode(FoldedQuad(), _T("box"));
  INode* head = GroupHead(_T("group"));
  INode* m1 = GroupMember(head, _T("m1"));
  INode* m2 = GroupMember(head, _T("m2"));
  ip7->SetCurEditObject(mod, cam);
  HWND w = CamWindow();
  ASSERT_NE(w, nullptr);
  ip7->SelectNode(box);

  // Add: nothing changes until the dialog and the rollout's message have returned.
  MSTR title;
  ChooseByName({_T("box"), _T("group")}, &title);
  const int depth = theHold.UndoDepth();
  Command(w, IDC_PCAM_OBJECT_ADD);
  EXPECT_EQ(title, MSTR(_T("オブジェクトの追加")));
  EXPECT_EQ(PendingDelayCallbacks(), 1);
  EXPECT_EQ(FindPerspectiveObjMod(box, mod, cam), nullptr);
  PumpHostMessages();
  EXPECT_EQ(PendingDelayCallbacks(), 0);
  EXPECT_NE(FindPerspectiveObjMod(box, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  EXPECT_EQ(FindPerspectiveObjMod(head, mod, cam), nullptr) << "the group head gets none";
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  EXPECT_FALSE(ip7->IsNodeSelected(box)) << "the selection is cleared";
  EXPECT_EQ(ip7->GetCurEditObject(), mod);
  EXPECT_EQ(ip7->GetCurEditNode(), cam);
  EXPECT_EQ(CamWindow(), w) << "the camera modifier stays open";
  EXPECT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("[group]"), _T("box")}));

  // Undo takes the whole add back; redo brings it again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(FindPerspectiveObjMod(box, mod, cam), nullptr);
  EXPECT_EQ(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_NE(FindPerspectiveObjMod(m1, mod, cam), nullptr);

  // Remove the group: its members are unbound, the box stays.
  ChooseByName({_T("group")}, &title);
  Command(w, IDC_PCAM_OBJECT_DELETE);
  EXPECT_EQ(title, MSTR(_T("オブジェクトの削除")));
  EXPECT_NE(FindPerspectiveObjMod(m1, mod, cam), nullptr) << "not before the dialog has returned";
  const int before = theHold.UndoDepth();
  PumpHostMessages();
  EXPECT_EQ(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_EQ(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(box, mod, cam), nullptr);
  EXPECT_EQ(theHold.UndoDepth(), before + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  EXPECT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("box")}));
  // The removal is one step: undo binds the members again, redo takes them off.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NE(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(m2, mod, cam), nullptr);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(FindPerspectiveObjMod(m1, mod, cam), nullptr);
  EXPECT_NE(FindPerspectiveObjMod(box, mod, cam), nullptr);

  // Cancelled: nothing is posted.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  Command(w, IDC_PCAM_OBJECT_ADD);
  EXPECT_EQ(PendingDelayCallbacks(), 0);
  ip7->SetCurEditObject(nullptr, nullptr);
}

TEST_F(Rollouts, DeferredAddAndRemoveSkipWhatIsGoneMeanwhile) {
  INode* box = MeshNode(FoldedQuad(), _T("box"));
  INode* ball = MeshNode(FoldedQuad(), _T("ball"));
  ip7->SetCurEditObject(mod, cam);
  HWND w = CamWindow();
  ASSERT_NE(w, nullptr);

  // A chosen node deleted before the add runs is skipped; the others are bound.
  ChooseByName({_T("box"), _T("ball")});
  Command(w, IDC_PCAM_OBJECT_ADD);
  ASSERT_EQ(PendingDelayCallbacks(), 1);
  ip7->DeleteNode(ball);
  int depth = theHold.UndoDepth();
  PumpHostMessages();
  EXPECT_NE(FindPerspectiveObjMod(box, mod, cam), nullptr);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("box")}));

  // The modifier taken off the camera before the remove runs: nothing is unbound, nothing
  // recorded, and the modifier is not opened again.
  INode* cone = MeshNode(FoldedQuad(), _T("cone"));
  ChooseByName({_T("cone")});
  Command(w, IDC_PCAM_OBJECT_ADD);
  ASSERT_EQ(PendingDelayCallbacks(), 1);
  ip7->SetCurEditObject(nullptr, nullptr);
  ASSERT_TRUE(ip7->DeleteModifier(cam, mod));
  depth = theHold.UndoDepth();
  PumpHostMessages();
  EXPECT_EQ(theHold.UndoDepth(), depth);
  EXPECT_EQ(ip7->GetCurEditObject(), nullptr);
  EXPECT_EQ(ip7->GetDerivedObject(cone), nullptr) << "nothing added to the chosen node";

  // The modifier deleted outright: a pending add does nothing.
  auto* other = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
  INode* cam2 = MakeCamera();
  ip7->AddModifier(cam2, other);
  ip7->SetCurEditObject(other, cam2);
  ASSERT_NE(GetCamModDlgProc(other), nullptr);
  EXPECT_EQ(PostDelayCallback(new ObjectAddDelayCallback(other, {box})), 1);
  ip7->SetCurEditObject(nullptr, nullptr);
  ip7->DeleteModifier(cam2, other);
  depth = theHold.UndoDepth();
  PumpHostMessages();
  EXPECT_EQ(theHold.UndoDepth(), depth);
  EXPECT_EQ(ip7->GetCurEditObject(), nullptr);
}

TEST_F(Rollouts, DoubleClickingAListedObjectOpensItsObjectModifier) {
  INode* ball = MeshNode(FoldedQuad(), _T("ball"));
  INode* head = GroupHead(_T("group"));
  INode* m1 = GroupMember(head, _T("m1"));
  mod->BindObjects({ball, m1}, cam);
  ip7->SetCurEditObject(mod, cam);
  HWND w = CamWindow();
  ASSERT_NE(w, nullptr);
  HWND list = GetDlgItem(w, IDC_PCAM_OBJECT_LIST);
  ASSERT_EQ(Listed(IDC_PCAM_OBJECT_LIST), (std::vector<MSTR>{_T("[group]"), _T("ball")}));

  // A group entry has no object modifier of its own: nothing opens.
  SendMessage(list, LB_SETCURSEL, 0, 0);
  Command(w, IDC_PCAM_OBJECT_LIST, LBN_DBLCLK);
  PumpHostMessages();
  EXPECT_EQ(ip7->GetCurEditObject(), mod);

  // An entry whose node was deleted since the list was filled posts nothing.
  INode* gone = MeshNode(FoldedQuad(), _T("gone"));
  mod->BindObjects({gone}, cam);
  GetCamModDlgProc(mod)->FillObjectList();
  ASSERT_EQ(Listed(IDC_PCAM_OBJECT_LIST).size(), 3u);
  ip7->DeleteNode(gone);
  SendMessage(list, LB_SETCURSEL, 2, 0);
  Command(w, IDC_PCAM_OBJECT_LIST, LBN_DBLCLK);
  EXPECT_EQ(PendingDelayCallbacks(), 0);

  // The plain entry: its object modifier opens once the rollout's message has returned.
  SendMessage(list, LB_SETCURSEL, 1, 0);
  Command(w, IDC_PCAM_OBJECT_LIST, LBN_DBLCLK);
  EXPECT_EQ(ip7->GetCurEditObject(), mod);
  PumpHostMessages();
  EXPECT_EQ(ip7->GetCurEditObject(), FindPerspectiveObjMod(ball, mod, cam));
  EXPECT_EQ(ip7->GetCurEditNode(), ball);
  EXPECT_EQ(GetCamModDlgProc(mod), nullptr) << "the camera rollout is closed";

  // From there the object modifier's button opens the camera modifier again.
  Zvr3PerspectiveObjMod* om = FindPerspectiveObjMod(ball, mod, cam);
  HWND ow = om->GetParamBlock(0)->GetMap(0)->GetHWnd();
  ASSERT_NE(ow, nullptr);
  EXPECT_EQ(Text(ow, IDC_POBJ_CAMERA_NAME), MSTR(_T("camera")));
  Command(ow, IDC_POBJ_SELECT_CAMERA);
  EXPECT_EQ(PendingDelayCallbacks(), 1);
  EXPECT_EQ(ip7->GetCurEditObject(), om);
  PumpHostMessages();
  EXPECT_EQ(ip7->GetCurEditObject(), mod);
  EXPECT_EQ(ip7->GetCurEditNode(), cam);
  EXPECT_NE(GetCamModDlgProc(mod), nullptr);
  ip7->SetCurEditObject(nullptr, nullptr);
}

TEST_F(Rollouts, NormalCopyStatusLineAndEnableRules) {
  INode* source = MeshNode(FoldedQuad(), _T("source"));
  INode* first = MeshNode(FoldedQuad(), _T("first"));
  Mesh hard = FoldedQuad();
  hard.face(1).smGroup = 2;  // one normal more: does not match the source
  INode* second = MeshNode(hard, _T("second"));
  auto* nc = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
  ip7->AddModifier(first, nc);
  ip7->SelectNode(first);
  nc->BeginEditParams(ip, 0, nullptr);
  IParamBlock2* b = nc->GetParamBlock(0);
  HWND w = b->GetMap(0)->GetHWnd();
  ASSERT_NE(w, nullptr);

  first->EvalWorldState(0);
  EXPECT_EQ(Text(w, IDC_NORMCPY_STATUS), MSTR(GetString(IDS_NORMCPY_PICK_SOURCE)));
  b->SetValue(kNcNode, 0, source);
  first->EvalWorldState(0);
  EXPECT_EQ(Text(w, IDC_NORMCPY_STATUS), MSTR(GetString(IDS_NORMCPY_COPIED)));
  // Shared by two selected nodes, one of which does not match.
  ip7->AddModifier(second, nc);
  ip7->SelectNode(second);
  first->EvalWorldState(0);
  second->EvalWorldState(0);
  EXPECT_EQ(Text(w, IDC_NORMCPY_STATUS), MSTR(_T("コピー可能 : 1 / 選択 : 2")));

  // geomBlend and the geometry display follow geomEnable; the length needs a shown kind.
  auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(w, id)) != FALSE; };
  EXPECT_TRUE(enabled(1028));
  EXPECT_FALSE(enabled(1030)) << "the map channel is off by default";
  EXPECT_FALSE(enabled(1034)) << "no display kind is on";
  b->SetValue(kNcDispGeomEnable, 0, 1);
  EXPECT_TRUE(enabled(1034));
  b->SetValue(kNcGeomEnable, 0, 0);
  EXPECT_FALSE(enabled(1028));
  EXPECT_FALSE(enabled(1004));
  EXPECT_FALSE(enabled(1034));
  EXPECT_TRUE(enabled(1002)) << "the switches themselves stay";
  b->SetValue(kNcMapchEnable, 0, 1);
  b->SetValue(kNcDispMapchEnable, 0, 1);
  EXPECT_TRUE(enabled(1030));
  EXPECT_TRUE(enabled(1034));
  nc->EndEditParams(ip, 0, nullptr);
  // Closed: nothing writes into the old window any more.
  b->SetValue(kNcNode, 0, static_cast<ReferenceTarget*>(nullptr));
  first->EvalWorldState(0);
}

// Every evaluation ends with the status line, also one that stops early: a target that is
// no mesh and cannot become one has status 0, an empty line.
TEST_F(Rollouts, NormalCopyStatusLineEmptiesForATargetThatIsNoMesh) {
  INode* lens = MakeCamera();
  auto* nc = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
  ip7->AddModifier(lens, nc);
  ip7->SelectNode(lens);
  nc->BeginEditParams(ip, 0, nullptr);
  HWND w = nc->GetParamBlock(0)->GetMap(0)->GetHWnd();
  ASSERT_NE(w, nullptr);
  SetDlgItemText(w, IDC_NORMCPY_STATUS, _T("stale"));
  lens->EvalWorldState(0);
  EXPECT_EQ(Text(w, IDC_NORMCPY_STATUS), MSTR());
  nc->EndEditParams(ip, 0, nullptr);
}

TEST_F(Rollouts, ObjectModifierShowsItsCamera) {
  INode* ball = MeshNode(FoldedQuad(), _T("ball"));
  mod->BindObjects({ball}, cam);
  Zvr3PerspectiveObjMod* om = FindPerspectiveObjMod(ball, mod, cam);
  ASSERT_NE(om, nullptr);
  om->BeginEditParams(ip, 0, nullptr);
  HWND w = om->GetParamBlock(0)->GetMap(0)->GetHWnd();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w, IDC_POBJ_CAMERA_NAME), MSTR(_T("camera")));
  om->EndEditParams(ip, 0, nullptr);

  auto* loose = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
  ip7->AddModifier(MeshNode(FoldedQuad(), _T("loose")), loose);
  loose->BeginEditParams(ip, 0, nullptr);
  w = loose->GetParamBlock(0)->GetMap(0)->GetHWnd();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w, IDC_POBJ_CAMERA_NAME), MSTR(_T("(none)")));
  Command(w, IDC_POBJ_SELECT_CAMERA);
  EXPECT_EQ(PendingDelayCallbacks(), 0) << "nothing to open";
  loose->EndEditParams(ip, 0, nullptr);
}

// Opening a modifier's panel tells what depends on it that its edit began and its display is on
// (the host shows its gizmo and keeps its stack entry current by them); closing it, the reverse.
// (The camera modifier's display may be told on before, as its current point is set.)
TEST_F(Rollouts, EachPanelOpenedAndClosedIsToldToWhatDependsOnIt) {
  auto edits = [](const std::vector<RefMessage>& got, size_t from) {
    std::vector<RefMessage> kept;
    for (size_t i = from; i < got.size(); ++i)
      if (got[i] == REFMSG_BEGIN_EDIT || got[i] == REFMSG_MOD_DISPLAY_ON || got[i] == REFMSG_END_EDIT ||
          got[i] == REFMSG_MOD_DISPLAY_OFF)
        kept.push_back(got[i]);
    return kept;
  };
  INode* quad = MeshNode(FoldedQuad(), _T("Quad"));
  const struct {
    const char* what;
    ClassDesc2* desc;
    INode* node;
  } cases[] = {{"camera modifier", GetPerspectiveCamModDesc(), MakeCamera()},
               {"object modifier", GetPerspectiveObjModDesc(), quad},
               {"normal copy", GetNormcpyModDesc(), quad}};
  for (const auto& c : cases) {
    auto* m = static_cast<Modifier*>(c.desc->Create(FALSE));
    MessageListener listener;
    listener.SetRef(m);
    ip7->AddModifier(c.node, m);
    listener.got.clear();
    m->BeginEditParams(ip, 0, nullptr);
    std::vector<RefMessage> opened = edits(listener.got, 0);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), REFMSG_BEGIN_EDIT), 1) << c.what;
    if (opened.size() > 2) opened.erase(opened.begin(), opened.end() - 2);
    EXPECT_EQ(opened, (std::vector<RefMessage>{REFMSG_BEGIN_EDIT, REFMSG_MOD_DISPLAY_ON})) << c.what;
    const size_t before = listener.got.size();
    m->EndEditParams(ip, 0, nullptr);
    EXPECT_EQ(edits(listener.got, before), (std::vector<RefMessage>{REFMSG_END_EDIT, REFMSG_MOD_DISPLAY_OFF}))
        << c.what;
  }
}

}  // namespace
