// The line-functions sub-material's rollout in a real material editor: the enable rules
// between the switches and the lists, list boxes following list edits and the scene, and
// the object and material picks with their filters and undo steps.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <tchar.h>
#include <vector>

#include "frame/reference_holder.h"
#include "lines/list_rollout_fixture.h"
#include "lines/mtl_line.h"
#include "lines/mtl_line_rollout.h"
#include "lines/mtl_pick_callbacks.h"
#include "resource.h"

namespace {

// Each test runs on a reset scene with a new line-functions material open in the material editor,
// and window is the dialog of map 0 of its first parameter block. TearDown first closes the
// editor, then releases the holders in keep and extra, then clears undo and resets the scene.
struct MtlLineRollout : ListRolloutFixture {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    mtl = NewMtlLine();
    ASSERT_TRUE(EditInMaterialEditor(mtl));
    IParamMap2* map = mtl->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    window = map->GetHWnd();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(FindMtlLineRollout(mtl), nullptr);
    // The undo stack is cleared only after the material is made and opened, so tests that check
    // UndoDepth count only the steps their own clicks record.
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    EditInMaterialEditor(nullptr);
    keep.clear();
    extra.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // Each material gets its own holder in keep, which holds it until TearDown. The static_cast
  // relies on the registry returning a Zvr3MtlLine for that class id.
  Zvr3MtlLine* NewMtlLine() {
    auto* m = static_cast<Zvr3MtlLine*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
    keep.push_back(std::make_unique<ReferenceHolder>());
    keep.back()->SetRefs({m});
    return m;
  }
  IParamBlock2* pb() { return mtl->GetParamBlock(0); }

  Zvr3MtlLine* mtl = nullptr;
  std::vector<std::unique_ptr<ReferenceHolder>> keep;  // the line-functions materials
  // Holds materials that no node is given, so they stay alive while the lists refer to them.
  ReferenceHolder extra;  // materials no node holds
};

// Each case fills or empties all four lists before it sets the three switches, so nothing carries
// over from the previous case. The expected states follow from on, visible and hidden. For
// example, in the last case masking is 1, so on is false and every visible-line and masking
// control is disabled even though both lists are filled.
TEST_F(MtlLineRollout, SwitchesAndListsEnableTheGroups) {
  struct Case {
    const char* what;
    int masking, visible, hidden;
    bool visibleFilled, hiddenFilled;
  };
  const Case cases[] = {
      {"all off", 0, 0, 0, false, false},
      {"visible-line targets, empty lists", 0, 1, 0, false, false},
      {"visible-line targets, filled lists", 0, 1, 0, true, false},
      {"masking targets, filled lists", 0, 0, 1, false, true},
      {"both on, filled", 0, 1, 1, true, true},
      {"masking disabled overrides both", 1, 1, 1, true, true},
  };
  INode* box = Node(_T("Box"));
  Mtl* wood = Material(_T("Wood"));
  extra.SetRefs({wood});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mtl->SetObjects(c.visibleFilled ? std::vector<INode*>{box} : std::vector<INode*>{}, kMlForVisibleLines);
    mtl->SetMtls(c.visibleFilled ? std::vector<Mtl*>{wood} : std::vector<Mtl*>{}, kMlForVisibleLines);
    mtl->SetObjects(c.hiddenFilled ? std::vector<INode*>{box} : std::vector<INode*>{}, kMlForMaskHiddenLines);
    mtl->SetMtls(c.hiddenFilled ? std::vector<Mtl*>{wood} : std::vector<Mtl*>{}, kMlForMaskHiddenLines);
    pb()->SetValue(kMlMaskingDisable, 0, c.masking);
    pb()->SetValue(kMlNoneMaskTargetEnable, 0, c.visible);
    pb()->SetValue(kMlHiddenMaskTargetEnable, 0, c.hidden);
    const bool on = c.masking == 0;
    const bool visible = on && c.visible;
    const bool hidden = on && c.hidden;
    EXPECT_EQ(Enabled(IDC_MTLLINE_NONE_MASK_TARGET), on);
    EXPECT_EQ(Enabled(IDC_MTLLINE_HIDDEN_MASK_TARGET), on);
    for (int id : {IDC_MTLLINE_VISIBLE_OBJECTS, IDC_MTLLINE_VISIBLE_MTLS, IDC_MTLLINE_VISIBLE_OBJECTS_ADD,
                   IDC_MTLLINE_VISIBLE_MTLS_ADD})
      EXPECT_EQ(Enabled(id), visible) << id;
    // A Delete button also needs a filled list. In the case "visible-line targets, empty lists",
    // visible is true but visibleFilled is false, so Add is enabled while Delete stays disabled.
    for (int id : {IDC_MTLLINE_VISIBLE_OBJECTS_DELETE, IDC_MTLLINE_VISIBLE_MTLS_DELETE})
      EXPECT_EQ(Enabled(id), visible && c.visibleFilled) << id;
    for (int id : {IDC_MTLLINE_MASK_OBJECTS, IDC_MTLLINE_MASK_MTLS, IDC_MTLLINE_MASK_OBJECTS_ADD,
                   IDC_MTLLINE_MASK_MTLS_ADD})
      EXPECT_EQ(Enabled(id), hidden) << id;
    for (int id : {IDC_MTLLINE_MASK_OBJECTS_DELETE, IDC_MTLLINE_MASK_MTLS_DELETE})
      EXPECT_EQ(Enabled(id), hidden && c.hiddenFilled) << id;
    // A disabled group keeps showing its contents.
    EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)).size(), c.visibleFilled ? 1u : 0u);
    EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_MTLS)).size(), c.hiddenFilled ? 1u : 0u);
  }
  // The bound check boxes follow the block too.
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_MTLLINE_MASKING_DISABLE), BST_CHECKED);
}

TEST_F(MtlLineRollout, ListBoxesFollowListEditsAndObjectListsTheScene) {
  // All four nodes go into the visible-line list, but only two of them become rows.
  const auto [box, group, member, emptyGroup] = GroupedScene();
  Mtl* wood = Material(_T("Wood"));
  extra.SetRefs({wood});
  mtl->AddObjects({box, group, member, emptyGroup}, kMlForVisibleLines);
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), (Texts{_T("Box"), _T("Group")}))
      << "no group members, no empty group heads";
  EXPECT_TRUE(Rows(Item(IDC_MTLLINE_MASK_OBJECTS)).empty());
  mtl->AddMtls({wood}, kMlForMaskHiddenLines);
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_MTLS)), Texts{_T("Wood")});
  EXPECT_TRUE(Rows(Item(IDC_MTLLINE_VISIBLE_MTLS)).empty());

  // The rename shows without any list edit.
  box->SetName(_T("Crate"));
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), (Texts{_T("Crate"), _T("Group")})) << "a rename shows";
  wood->SetName(_T("Oak"));
  // Oak has not yet appeared after the broadcast. It appears only once the material list is
  // rebuilt by the remove and re-add below.
  BroadcastNotification(69);
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_MTLS)), Texts{_T("Wood")})
      << "scene events refill only the object lists";
  mtl->RemoveMtls({wood}, kMlForMaskHiddenLines);
  mtl->AddMtls({wood}, kMlForMaskHiddenLines);
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_MTLS)), Texts{_T("Oak")}) << "a list edit refills";

  // The editor shows another line-functions material in the same rollout.
  Zvr3MtlLine* other = NewMtlLine();
  // The masking list of other holds member and box. Only Crate becomes a row, because member is a
  // group member.
  other->AddObjects({member, box}, kMlForMaskHiddenLines);
  // Opening other reuses the one rollout. From then on it belongs to other, and FindMtlLineRollout
  // finds nothing for mtl.
  ASSERT_TRUE(EditInMaterialEditor(other));
  HWND shown = other->GetParamBlock(0)->GetMap(0)->GetHWnd();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Rows(GetDlgItem(shown, IDC_MTLLINE_MASK_OBJECTS)), Texts{_T("Crate")});
  EXPECT_TRUE(Rows(GetDlgItem(shown, IDC_MTLLINE_VISIBLE_OBJECTS)).empty());
  EXPECT_EQ(FindMtlLineRollout(mtl), nullptr);
  EXPECT_NE(FindMtlLineRollout(other), nullptr);
}

// Grouping and ungrouping change which listed nodes are group members: the host announces
// both, and the object lists follow at once.
TEST_F(MtlLineRollout, ObjectListsFollowGroupingAndUngrouping) {
  INode* box = Node(_T("Box"));
  INode* ball = Node(_T("Ball"));
  mtl->AddObjects({box, ball}, kMlForVisibleLines);
  mtl->AddObjects({ball, box}, kMlForMaskHiddenLines);
  Interface7* ip = GetCOREInterface7();
  // Grouping makes box a group member, so it drops out of both lists without any list edit.
  INode* head = ip->GroupNodes({box}, _T("Crates"));
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(box->IsGroupMember());
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), Texts{_T("Ball")});
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_OBJECTS)), Texts{_T("Ball")});
  // After ungrouping, each list shows its rows in its own order: Box, Ball for the visible-line
  // list, and Ball, Box for the masking list.
  ASSERT_TRUE(ip->Ungroup(head));
  EXPECT_FALSE(box->IsGroupMember());
  EXPECT_EQ(box->GetParentNode(), GetCOREInterface()->GetRootNode());
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), (Texts{_T("Box"), _T("Ball")}));
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_MASK_OBJECTS)), (Texts{_T("Ball"), _T("Box")}));
  // Both failure paths are checked: ungrouping a node that is not a group head, and grouping an
  // empty set.
  EXPECT_FALSE(ip->Ungroup(ball)) << "not a group head";
  EXPECT_EQ(ip->GroupNodes({}, _T("Nothing")), nullptr);
}

// The scene holds every kind of node the add filter judges: a plain mesh, one already listed, a
// helper, a mesh under a DerivedObject, a group head and its member. Listed is added before the
// undo stack is cleared, so that step is not counted.
TEST_F(MtlLineRollout, ObjectPicksOfferFittingNodesAndMakeOneStep) {
  pb()->SetValue(kMlNoneMaskTargetEnable, 0, 1);
  Node(_T("Box"));
  INode* listed = Node(_T("Listed"));
  Node(_T("Helper"), new HelperObject());
  Node(_T("Stacked"), new DerivedObject(new MeshObject()));
  INode* group = Node(_T("Group"), new HelperObject());
  group->SetGroupHead(true);
  Node(_T("Member"), nullptr, group)->SetGroupMember(true);
  mtl->AddObjects({listed}, kMlForVisibleLines);
  theHold.ClearUndoStack();

  Texts offered;
  MSTR title, button;
  // The dialog is modal, so its answer is queued before the click that opens it. names is copied
  // into the inner lambda because that lambda runs after pick returns. The lambda records the
  // rows, title and OK text, selects the named rows and presses OK.
  auto pick = [&](const Texts& names) {
    AnswerNextModalDialog([&, names](HWND dialog) {
      offered = Rows(GetDlgItem(dialog, IDC_HOST_NODE_LIST));
      title = WindowText(dialog);
      button = WindowText(GetDlgItem(dialog, IDOK));
      PickNodeRows(dialog, names);
      SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
  };
  pick({_T("Box"), _T("Stacked")});
  Click(IDC_MTLLINE_VISIBLE_OBJECTS_ADD);
  EXPECT_EQ(title, Str(IDS_OBJECT_ADD_TITLE));
  EXPECT_EQ(button, Str(IDS_OBJECT_ADD_BUTTON));
  // Listed is not offered because it is already in the list, Helper is not offered for its helper
  // object, and Member is not offered as a group member. Group is offered even though its object
  // is a HelperObject.
  EXPECT_EQ(Sorted(offered), (Texts{_T("Box"), _T("Group"), _T("Stacked")}))
      << "not listed yet, no group members, drawable geometry or group heads";
  // Picked nodes are appended after the rows already in the list.
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), (Texts{_T("Listed"), _T("Box"), _T("Stacked")}));
  // Adding two nodes makes a single undo step.
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  // The masking list is another list: what the visible-line list holds is offered there.
  pb()->SetValue(kMlHiddenMaskTargetEnable, 0, 1);
  pick({_T("Listed")});
  Click(IDC_MTLLINE_MASK_OBJECTS_ADD);
  // Each list filters against itself, so Listed is offered for the masking list.
  EXPECT_EQ(Sorted(offered), (Texts{_T("Box"), _T("Group"), _T("Listed"), _T("Stacked")}));
  EXPECT_EQ(mtl->getObjectsNumForMaskHiddenLines(), 1);
  theHold.ClearUndoStack();

  pick({_T("Box")});
  Click(IDC_MTLLINE_VISIBLE_OBJECTS_DELETE);
  EXPECT_EQ(title, Str(IDS_OBJECT_DELETE_TITLE));
  EXPECT_EQ(button, Str(IDS_OBJECT_DELETE_BUTTON));
  // The delete dialog offers exactly the list's three nodes, with no filter against the scene.
  EXPECT_EQ(Sorted(offered), (Texts{_T("Box"), _T("Listed"), _T("Stacked")})) << "only the list's nodes";
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)), (Texts{_T("Listed"), _T("Stacked")}));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(mtl->getObjectsNumForVisibleLines(), 3);
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_OBJECTS)).size(), 3u) << "undo refills the object lists";

  // A cancel or an empty pick leaves no step.
  theHold.ClearUndoStack();
  // A cancelled add and a delete confirmed with no rows selected both record no undo step.
  AnswerNextModalDialog([&](HWND dialog) { SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  Click(IDC_MTLLINE_VISIBLE_OBJECTS_ADD);
  pick({});
  Click(IDC_MTLLINE_VISIBLE_OBJECTS_DELETE);
  EXPECT_EQ(theHold.UndoDepth(), 0);
}

TEST_F(MtlLineRollout, MaterialPicksAddAndRemoveWithOneStep) {
  pb()->SetValue(kMlNoneMaskTargetEnable, 0, 1);
  Mtl* wood = Material(_T("Wood"));
  Mtl* stone = Material(_T("Stone"));
  Mtl* gone = Material(_T("Gone"));
  extra.SetRefs({gone});
  Node(_T("a"))->SetMtl(wood);
  Node(_T("b"))->SetMtl(stone);
  mtl->AddMtls({stone}, kMlForVisibleLines);
  theHold.ClearUndoStack();
  // The pick memory is reset so that state left by earlier tests cannot change what the dialog
  // shows.
  GetMtlPickMemory() = MtlPickMemory();

  Texts offered;
  MSTR title;
  auto answer = [&](const Texts& names) {
    AnswerNextModalDialog([&, names](HWND dialog) {
      offered = Rows(GetDlgItem(dialog, IDC_SELMTL_LIST));
      title = WindowText(dialog);
      PickMtlRows(dialog, names);
      SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
  };
  answer({_T("Wood")});
  Click(IDC_MTLLINE_VISIBLE_MTLS_ADD);
  EXPECT_EQ(title, Str(IDS_MTLPICK_ADD_TITLE));
  // Gone is held only by extra and is on no node, so it is not offered for adding. Only Wood is
  // offered.
  EXPECT_EQ(Sorted(offered), Texts{_T("Wood")}) << "Stone is listed already";
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_MTLS)), (Texts{_T("Stone"), _T("Wood")}));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  // Removing offers the list's materials, also one that is in no scene node.
  mtl->AddMtls({gone}, kMlForVisibleLines);
  // Two materials are removed in one pick, giving the second undo step in the count of 2.
  answer({_T("Gone"), _T("Stone")});
  Click(IDC_MTLLINE_VISIBLE_MTLS_DELETE);
  EXPECT_EQ(title, Str(IDS_MTLPICK_DELETE_TITLE));
  EXPECT_EQ(Sorted(offered), (Texts{_T("Gone"), _T("Stone"), _T("Wood")}));
  EXPECT_EQ(Rows(Item(IDC_MTLLINE_VISIBLE_MTLS)), Texts{_T("Wood")});
  EXPECT_EQ(theHold.UndoDepth(), 2);
  EXPECT_TRUE(Enabled(IDC_MTLLINE_VISIBLE_MTLS_DELETE));
  // Removing Wood empties the list, so the Delete button is disabled.
  answer({_T("Wood")});
  Click(IDC_MTLLINE_VISIBLE_MTLS_DELETE);
  EXPECT_FALSE(Enabled(IDC_MTLLINE_VISIBLE_MTLS_DELETE)) << "an emptied list disables its Delete";
}

}  // namespace
