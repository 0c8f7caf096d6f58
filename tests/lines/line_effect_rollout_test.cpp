// The line effect's rollout on a real render-effects dialog: enable rules, list edits and
// their undo steps, the object and material picks with their filters, relink and the
// line-size radios.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tchar.h>
#include <vector>

#include "frame/reference_holder.h"
#include "lines/line_effect.h"
#include "lines/line_effect_rollout.h"
#include "lines/list_rollout_fixture.h"
#include "lines/mtl_pick_callbacks.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// Gives the default line set name followed by n; for n = 4 it is the IDS_LS_DEFAULT_NAME string
// then "4". The buffer is zeroed and at most 15 characters are written, so it stays terminated.
MSTR Numbered(int n) {
  TCHAR digits[16] = {};
  _sntprintf(digits, 15, _T("%d"), n);
  return Str(IDS_LS_DEFAULT_NAME) + digits;
}

// Each test starts from an empty scene and effect list, with one line effect open in the render
// effects dialog. window is the handle of the block's first param map, which is the rollout.
struct LineRollout : ListRolloutFixture {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    effect = MakeEffect();
    ASSERT_TRUE(EditInRenderEffectsDialog(effect));
    IParamMap2* map = effect->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    window = map->GetHWnd();
    // The effect has a line dialog proc only while its rollout is open; later tests rely on this
    // to tell which effect owns the rollout.
    ASSERT_NE(effect->GetLineDlgProc(), nullptr);
  }
  // Closes the dialog before clearing the effect list, then drops kept references, empties the
  // undo stack and resets the scene.
  void TearDown() override {
    EditInRenderEffectsDialog(nullptr);
    GetRenderEffectList()->Clear();
    keep.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // Made through the class registry and added to the render effect list, which is where the dialog
  // finds it.
  Zvr3Line* MakeEffect() {
    auto* e = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
    GetRenderEffectList()->Add(e);
    return e;
  }
  // Line sets named by the given names, put in the effect without undo.
  void SetNamed(Zvr3Line* e, const Texts& names, int selected = 0) {
    std::vector<ReferenceTarget*> list;
    for (const MSTR& n : names) {
      auto* ls = static_cast<Zvr3Lineset*>(e->createLineset());
      ls->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, n.c_str());
      list.push_back(ls);
    }
    // The line sets are installed with every list bit false, and selected is the line set on show.
    e->SetLinesets(list, selected, LinesetSelection(list.size(), false));
    // Clears the steps the setup made, so the UndoDepth counts in tests start at zero.
    theHold.ClearUndoStack();
  }
  Texts Linesets() { return Rows(Item(IDC_LINE_LINESET_LIST)); }
  Texts Objects() { return Rows(Item(IDC_LINE_OBJECT_LIST)); }
  Texts Materials() { return Rows(Item(IDC_LINE_MTL_LIST)); }
  // Reads the list box's multi-selection as one flag per row.
  LinesetSelection ListBits() {
    LinesetSelection bits;
    GetListBoxSelection(bits, Item(IDC_LINE_LINESET_LIST));
    return bits;
  }
  // LB_SETSEL takes the state in wParam and the row index in lParam, setting each row to its flag
  // in turn.
  void SelectRows(const LinesetSelection& bits) {
    HWND list = Item(IDC_LINE_LINESET_LIST);
    for (size_t i = 0; i < bits.size(); ++i) SendMessage(list, LB_SETSEL, bits[i], LPARAM(i));
  }
  // The user's click on a row, with Ctrl held to toggle it.
  void ClickRow(int row, UINT modifiers = 0) {
    HWND list = Item(IDC_LINE_LINESET_LIST);
    RECT r{};
    // The click lands 4 pixels in from the row's left edge, at its vertical middle.
    SendMessage(list, LB_GETITEMRECT, row, LPARAM(&r));
    SendMouse(list, MouseAction::LeftClick, {r.left + 4, (r.top + r.bottom) / 2}, modifiers);
  }
  // Returns the line set on show, whose objects and materials fill the two lists.
  Zvr3Lineset* Selected() { return effect->getLineset(effect->GetSelectedLineset()); }

  Zvr3Line* effect = nullptr;
  ReferenceHolder keep;
};

// With no line sets every list button is off. One line set enables delete and the two adds, but
// not the moves, which need two rows, and not the removes until the lists have rows.
TEST_F(LineRollout, EnableRulesFollowLinesetsSelectionAndLists) {
  const int listButtons[] = {IDC_LINE_DELETE_LINESET, IDC_LINE_MOVE_UP, IDC_LINE_MOVE_DOWN,
                             IDC_LINE_ADD_OBJECTS,    IDC_LINE_REMOVE_OBJECTS, IDC_LINE_ADD_MTLS,
                             IDC_LINE_REMOVE_MTLS};
  for (int id : listButtons) EXPECT_FALSE(Enabled(id)) << "no line sets: " << id;

  // Adding a line set makes one step labelled IDS_UNDO_LINESET_LIST and puts the new line set on
  // show.
  Click(IDC_LINE_ADD_LINESET);
  ASSERT_EQ(effect->getLinesetNum(), 1);
  EXPECT_EQ(Linesets(), Texts{Numbered(1)});
  EXPECT_EQ(effect->GetSelectedLineset(), 0);
  EXPECT_EQ(ListBits(), LinesetSelection{true});
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_LINESET_LIST));
  EXPECT_TRUE(Enabled(IDC_LINE_DELETE_LINESET));
  EXPECT_FALSE(Enabled(IDC_LINE_MOVE_UP)) << "one line set cannot move";
  EXPECT_FALSE(Enabled(IDC_LINE_MOVE_DOWN));
  EXPECT_TRUE(Enabled(IDC_LINE_ADD_OBJECTS));
  EXPECT_TRUE(Enabled(IDC_LINE_ADD_MTLS));
  EXPECT_FALSE(Enabled(IDC_LINE_REMOVE_OBJECTS)) << "nothing listed to remove";
  EXPECT_FALSE(Enabled(IDC_LINE_REMOVE_MTLS));

  // Lists follow edits made by any path (here a script-like append).
  INode* box = Node(_T("Box"));
  Selected()->AppendObjects({box});
  Selected()->AppendMtls({Material(_T("Wood"))});
  EXPECT_EQ(Objects(), Texts{_T("Box")});
  EXPECT_EQ(Materials(), Texts{_T("Wood")});
  EXPECT_TRUE(Enabled(IDC_LINE_REMOVE_OBJECTS));
  EXPECT_TRUE(Enabled(IDC_LINE_REMOVE_MTLS));

  // The second line set goes on show, so the object list empties even though the first line set
  // still holds Box.
  Click(IDC_LINE_ADD_LINESET);
  EXPECT_TRUE(Enabled(IDC_LINE_MOVE_UP));
  EXPECT_TRUE(Enabled(IDC_LINE_MOVE_DOWN));
  EXPECT_TRUE(Objects().empty()) << "the new line set is on show";
  EXPECT_FALSE(Enabled(IDC_LINE_REMOVE_OBJECTS));

  // rndAuto drives its two followers, whichever path sets it.
  IParamBlock2* pb = effect->GetParamBlock(0);
  EXPECT_FALSE(Enabled(IDC_LINE_RND_INTERVAL_EDIT));
  EXPECT_FALSE(Enabled(IDC_LINE_RND_MOVE_DETECT));
  // Setting rndAuto through the block enables its two followers. Clicking the check box writes 0
  // back and disables them again.
  pb->SetValue(kLineRndAuto, 0, 1);
  EXPECT_TRUE(Enabled(IDC_LINE_RND_INTERVAL_EDIT));
  EXPECT_TRUE(Enabled(IDC_LINE_RND_MOVE_DETECT));
  SendMessage(Item(IDC_LINE_RND_AUTO), BM_CLICK, 0, 0);
  EXPECT_EQ(pb->GetInt(kLineRndAuto, 0), 0);
  EXPECT_FALSE(Enabled(IDC_LINE_RND_MOVE_DETECT));
}

// The new line set takes row 0 with the next number, 4 after three rows, and becomes the only
// selected row and the one on show. Undo restores both the effect's selected index, 2, and the
// list's previous row selection.
TEST_F(LineRollout, AddingPutsTheNextNumberFirstAndOneUndoTakesItBack) {
  SetNamed(effect, {_T("A"), _T("B"), _T("C")}, 2);
  SelectRows({false, true, true});
  Click(IDC_LINE_ADD_LINESET);
  EXPECT_EQ(Linesets(), (Texts{Numbered(4), _T("A"), _T("B"), _T("C")}));
  EXPECT_EQ(ListBits(), (LinesetSelection{true, false, false, false}));
  EXPECT_EQ(effect->GetSelectedLineset(), 0);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Linesets(), (Texts{_T("A"), _T("B"), _T("C")}));
  EXPECT_EQ(effect->GetSelectedLineset(), 2);
  EXPECT_EQ(ListBits(), (LinesetSelection{false, true, true})) << "the list's selection before";
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Linesets().front(), Numbered(4));
}

// Deleting selected row C leaves B, the new last row, on show and selected. With no rows selected
// the click makes no step. Deleting every row sets the index to -1 and disables adding objects.
TEST_F(LineRollout, DeletingKeepsTheSelectionInTheList) {
  SetNamed(effect, {_T("A"), _T("B"), _T("C")}, 2);
  SelectRows({false, false, true});
  Click(IDC_LINE_DELETE_LINESET);
  EXPECT_EQ(Linesets(), (Texts{_T("A"), _T("B")}));
  EXPECT_EQ(effect->GetSelectedLineset(), 1) << "the new last row";
  EXPECT_EQ(ListBits(), (LinesetSelection{false, true}));
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_LINESET_LIST));

  const int depth = theHold.UndoDepth();
  SelectRows({false, false});
  Click(IDC_LINE_DELETE_LINESET);
  EXPECT_EQ(theHold.UndoDepth(), depth) << "nothing selected, nothing deleted";

  SelectRows({true, true});
  Click(IDC_LINE_DELETE_LINESET);
  EXPECT_TRUE(Linesets().empty());
  EXPECT_EQ(effect->GetSelectedLineset(), -1);
  EXPECT_FALSE(Enabled(IDC_LINE_ADD_OBJECTS));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Linesets(), (Texts{_T("A"), _T("B")}));
}

// Selected rows move one place as blocks. A block already at the top or bottom does not move and
// makes no step. In the first case row 0 cannot rise, while C swaps with B to give A C B D, and
// C's selection goes with it to row 1. When a moved row passes the line set on show, that line
// set's index changes but it stays on show.
TEST_F(LineRollout, MovingShiftsSelectedBlocksAndKeepsTheLinesetOnShow) {
  struct Case {
    const char* what;
    bool down;
    LinesetSelection rows;
    int selected;  // the line set on show before
    Texts order;   // empty: nothing moves and no undo step is made
    LinesetSelection rowsAfter;
  };
  const Case cases[] = {
      {"up, rows 0 and 2", false, {true, false, true, false}, 2,
       {_T("A"), _T("C"), _T("B"), _T("D")}, {true, true, false, false}},
      {"up, top block", false, {true, true, false, false}, 0, {}, {}},
      {"down, block in the middle", true, {false, true, true, false}, 1,
       {_T("A"), _T("D"), _T("B"), _T("C")}, {false, false, true, true}},
      {"down, bottom block", true, {false, false, true, true}, 3, {}, {}},
      {"up, the line set on show is pushed down", false, {false, false, true, false}, 1,
       {_T("A"), _T("C"), _T("B"), _T("D")}, {false, true, false, false}},
      {"down, the line set on show is pushed up", true, {true, false, false, false}, 1,
       {_T("B"), _T("A"), _T("C"), _T("D")}, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case rebuilds the line sets, which clears the undo stack, so a moved case must leave
    // exactly one step.
    SetNamed(effect, {_T("A"), _T("B"), _T("C"), _T("D")}, c.selected);
    Zvr3Lineset* shown = Selected();
    SelectRows(c.rows);
    Click(c.down ? IDC_LINE_MOVE_DOWN : IDC_LINE_MOVE_UP);
    if (c.order.empty()) {
      EXPECT_EQ(theHold.UndoDepth(), 0);
      EXPECT_EQ(Linesets(), (Texts{_T("A"), _T("B"), _T("C"), _T("D")}));
      continue;
    }
    EXPECT_EQ(Linesets(), c.order);
    EXPECT_EQ(ListBits(), c.rowsAfter);
    EXPECT_EQ(Selected(), shown) << "the same line set stays on show";
    EXPECT_EQ(theHold.UndoDepth(), 1);
    EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_LINESET_LIST));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Linesets(), (Texts{_T("A"), _T("B"), _T("C"), _T("D")}));
    EXPECT_EQ(Selected(), shown);
  }
}

// A plain click shows that row's line set, and a Ctrl-click on row 2 shows C. A second Ctrl-click
// only deselects the row; C stays on show.
TEST_F(LineRollout, ClickingRowsSelectsButDeselectingKeepsTheLinesetOnShow) {
  SetNamed(effect, {_T("A"), _T("B"), _T("C")}, 0);
  Zvr3Lineset* b = effect->getLineset(1);
  b->AppendObjects({Node(_T("Box"))});
  ClickRow(1);
  EXPECT_EQ(effect->GetSelectedLineset(), 1);
  EXPECT_EQ(Objects(), Texts{_T("Box")});
  ClickRow(2, INPUT_CTRL);
  EXPECT_EQ(effect->GetSelectedLineset(), 2);
  ClickRow(2, INPUT_CTRL);
  EXPECT_EQ(ListBits(), (LinesetSelection{false, true, false}));
  EXPECT_EQ(effect->GetSelectedLineset(), 2) << "deselecting changes nothing on show";
}

// A rename through the line set's block updates the row text and keeps the row selection. Of the
// four appended nodes only Box and Group are listed, and a rename in the scene shows at once.
TEST_F(LineRollout, NamesObjectAndMaterialListsFollowTheirBlocksAndTheScene) {
  SetNamed(effect, {_T("A"), _T("B")}, 0);
  SelectRows({false, true});
  effect->getLineset(0)->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, _T("Renamed"));
  EXPECT_EQ(Linesets(), (Texts{_T("Renamed"), _T("B")}));
  EXPECT_EQ(ListBits(), (LinesetSelection{false, true})) << "the selection stays";

  const auto [box, group, member, emptyGroup] = GroupedScene();
  effect->getLineset(0)->AppendObjects({box, group, member, emptyGroup});
  EXPECT_EQ(Objects(), (Texts{_T("Box"), _T("Group")}));
  box->SetName(_T("Crate"));
  EXPECT_EQ(Objects(), (Texts{_T("Crate"), _T("Group")})) << "a rename in the scene shows";
  effect->getLineset(1)->AppendObjects({Node(_T("Other"))});
  EXPECT_EQ(Objects(), (Texts{_T("Crate"), _T("Group")})) << "only the line set on show is listed";

  // Materials added or removed through the line set's block show as objects do.
  Mtl* wood = Material(_T("Wood"));
  Mtl* stone = Material(_T("Stone"));
  EXPECT_EQ(Materials(), Texts{});
  effect->getLineset(0)->AppendMtls({wood, stone});
  EXPECT_EQ(Materials(), (Texts{_T("Wood"), _T("Stone")}));
  effect->getLineset(0)->RemoveMtls({wood});
  EXPECT_EQ(Materials(), (Texts{_T("Stone")}));
  effect->getLineset(1)->AppendMtls({Material(_T("Other"))});
  EXPECT_EQ(Materials(), (Texts{_T("Stone")})) << "only the line set on show is listed";
}

// The add dialog leaves out nodes already in this effect's line sets (UsedHere), group members and
// plain helpers. A node used by another effect is still offered, and so are the group heads, even
// though they hold helper objects. Picking two nodes makes one IDS_UNDO_PARAMETER step.
TEST_F(LineRollout, ObjectPicksOfferOnlyFittingNodesAndMakeOneStep) {
  SetNamed(effect, {_T("A"), _T("B")}, 0);
  Zvr3Line* second = MakeEffect();
  SetNamed(second, {_T("X")}, 0);
  Node(_T("Box"));
  effect->getLineset(1)->AppendObjects({Node(_T("UsedHere"))});
  second->getLineset(0)->AppendObjects({Node(_T("UsedElsewhere"))});
  Node(_T("Helper"), new HelperObject());
  DerivedObject* stack = new DerivedObject(new MeshObject());
  Node(_T("Stacked"), stack);
  Node(_T("Empty"), new HelperObject())->SetGroupHead(true);
  INode* group = Node(_T("Group"), new HelperObject());
  group->SetGroupHead(true);
  Node(_T("Member"), nullptr, group)->SetGroupMember(true);

  Texts offered;
  MSTR title;
  AnswerNextModalDialog([&](HWND dialog) {
    offered = Rows(GetDlgItem(dialog, IDC_HOST_NODE_LIST));
    title = WindowText(dialog);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDOK)), Str(IDS_OBJECT_ADD_BUTTON));
    PickNodeRows(dialog, {_T("Box"), _T("Stacked")});
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_LINE_ADD_OBJECTS);
  EXPECT_EQ(title, Str(IDS_OBJECT_ADD_TITLE));
  EXPECT_EQ(Sorted(offered), (Texts{_T("Box"), _T("Empty"), _T("Group"), _T("Stacked"), _T("UsedElsewhere")}))
      << "not used by this effect's line sets, no group members, drawable geometry only";
  EXPECT_EQ(Objects(), (Texts{_T("Box"), _T("Stacked")}));
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_EQ(theHold.UndoDepth(), 1);

  AnswerNextModalDialog([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HOST_NODE_LIST);
    offered = Rows(list);
    title = WindowText(dialog);
    // Selects only row 0, so one of the two objects is removed.
    SendMessage(list, LB_SETSEL, TRUE, 0);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_LINE_REMOVE_OBJECTS);
  EXPECT_EQ(title, Str(IDS_OBJECT_DELETE_TITLE));
  EXPECT_EQ(Sorted(offered), (Texts{_T("Box"), _T("Stacked")})) << "the line set's own objects";
  EXPECT_EQ(Objects().size(), 1u);
  EXPECT_EQ(theHold.UndoDepth(), 2);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Objects(), (Texts{_T("Box"), _T("Stacked")}));

  // A cancel or an empty pick leaves no step.
  AnswerNextModalDialog([&](HWND dialog) { SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  Click(IDC_LINE_ADD_OBJECTS);
  AnswerNextModalDialog([&](HWND dialog) { SendMessage(dialog, WM_COMMAND, IDOK, 0); });
  Click(IDC_LINE_REMOVE_OBJECTS);
  // The undo left one step, and the cancelled add and the empty remove add none.
  EXPECT_EQ(theHold.UndoDepth(), 1);
}

// The material selection dialog as the pick callbacks set it up.
struct MtlDialogSeen {
  MSTR title;
  Texts rows;
  bool filterShown = false;
  MSTR filterLabel;
  bool tree = false;
};

// Reads the title, the row texts, the first filter box's visibility and label, and whether the
// subtree box is checked.
MtlDialogSeen ReadMtlDialog(HWND dialog) {
  MtlDialogSeen seen;
  seen.title = WindowText(dialog);
  seen.rows = Rows(GetDlgItem(dialog, IDC_SELMTL_LIST));
  HWND box = GetDlgItem(dialog, IDC_SELMTL_FILTER0);
  seen.filterShown = (GetWindowLong(box, GWL_STYLE) & WS_VISIBLE) != 0;
  seen.filterLabel = WindowText(box);
  seen.tree = IsDlgButtonChecked(dialog, IDC_SELMTL_SUBTREE) == BST_CHECKED;
  return seen;
}

// The add dialog offers scene materials that none of this effect's line sets hold. Stone is in
// line set B, and Gone is on no node, so neither is offered. The sub-materials of Toon are hidden.
// Picking Wood makes one step and stores the dialog's rectangle in the shared pick memory.
TEST_F(LineRollout, MaterialPicksOfferWhatTheListLacksOrHolds) {
  SetNamed(effect, {_T("A"), _T("B")}, 0);
  Mtl* toon = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  ASSERT_NE(toon, nullptr);
  toon->SetName(_T("Toon"));
  Mtl* wood = Material(_T("Wood"));
  Mtl* stone = Material(_T("Stone"));
  Mtl* gone = Material(_T("Gone"));
  // keep holds Gone alive while no node uses it.
  keep.SetRefs({gone});
  Node(_T("a"))->SetMtl(toon);
  Node(_T("b"))->SetMtl(wood);
  Node(_T("c"))->SetMtl(stone);
  effect->getLineset(1)->AppendMtls({stone});
  // Resets the shared pick memory so no rectangle or filter from another test carries over.
  GetMtlPickMemory() = MtlPickMemory();

  MtlDialogSeen seen;
  AnswerNextModalDialog([&](HWND dialog) {
    seen = ReadMtlDialog(dialog);
    PickMtlRows(dialog, {_T("Wood")});
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_LINE_ADD_MTLS);
  EXPECT_EQ(seen.title, Str(IDS_MTLPICK_ADD_TITLE));
  EXPECT_TRUE(seen.tree) << "pick dialogs open as a tree";
  EXPECT_TRUE(seen.filterShown);
  EXPECT_EQ(seen.filterLabel, Str(IDS_MTLPICK_TOON_ONLY));
  EXPECT_EQ(Sorted(seen.rows), (Texts{_T("Toon"), _T("Wood")}))
      << "Stone is in another line set; the toon material's own parts stay hidden";
  EXPECT_EQ(Materials(), Texts{_T("Wood")});
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_TRUE(GetMtlPickMemory().hasRect);

  // The toon-only box keeps only the toon material, and stays checked for the next run.
  AnswerNextModalDialog([&](HWND dialog) {
    // Clicking the toon-only box refilters the rows at once. The cancel makes no step, but the
    // checked filter is still remembered.
    SendDlgItemMessage(dialog, IDC_SELMTL_FILTER0, BM_CLICK, 0, 0);
    seen = ReadMtlDialog(dialog);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  Click(IDC_LINE_ADD_MTLS);
  EXPECT_EQ(seen.rows, Texts{_T("Toon")});
  EXPECT_EQ(theHold.UndoDepth(), 1) << "a cancel leaves no step";
  EXPECT_TRUE(GetMtlPickMemory().filter[0]);

  // Removing offers the line set's own materials, also one that left the scene.
  effect->getLineset(0)->AppendMtls({gone});
  // Clears the remembered filter so the remove dialog lists every material.
  GetMtlPickMemory().filter.ClearAll();
  AnswerNextModalDialog([&](HWND dialog) {
    seen = ReadMtlDialog(dialog);
    PickMtlRows(dialog, {_T("Gone")});
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_LINE_REMOVE_MTLS);
  EXPECT_EQ(seen.title, Str(IDS_MTLPICK_DELETE_TITLE));
  // Remove offers only the line set's own materials, Wood and Gone.
  EXPECT_EQ(Sorted(seen.rows), (Texts{_T("Gone"), _T("Wood")}));
  EXPECT_EQ(Materials(), Texts{_T("Wood")});
}

// The add callback offers materials not in the list, and the delete callback offers those in it,
// also when they appear as a sub-material. Toon's parts are skipped. The advanced material is
// never accepted. The plain material is accepted only while filter bit 0 is clear, and the toon
// material always. There is one filter, so a label past it is null.
TEST(MtlPickCallbacks, StatesFiltersAndMemory) {
  Mtl* toon = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  ASSERT_NE(toon, nullptr);
  ReferenceHolder hold;
  Mtl* plain = new StdMtl();
  Mtl* listed = new StdMtl();
  Mtl* advanced = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID));
  ASSERT_NE(advanced, nullptr);
  hold.SetRefs({toon, plain, listed, advanced});
  // The list holds a null entry next to listed, and neither callback is confused by it.
  std::vector<Mtl*> list{nullptr, listed};
  Zvr3MtlAddDlgCB add;
  Zvr3MtlDeleteDlgCB del;
  add.SetList(&list);
  del.SetList(&list);
  EXPECT_EQ(add.GetMtlState(plain), SELMTL_OFFER);
  EXPECT_EQ(add.GetNodeMtlState(nullptr, listed), SELMTL_NO_OFFER);
  EXPECT_EQ(del.GetMtlState(plain), SELMTL_NO_OFFER);
  EXPECT_EQ(del.GetSubMtlState(plain, listed, 0), SELMTL_OFFER);
  for (int i = 0; i < toon->NumSubMtls(); ++i)
    EXPECT_EQ(add.GetSubMtlState(toon, toon->GetSubMtl(i), i), SELMTL_SKIP) << "toon part " << i;
  EXPECT_FALSE(add.AcceptMaterial(nullptr, advanced, BitArray(5))) << "never offered";
  BitArray bits(5);
  EXPECT_TRUE(add.AcceptMaterial(nullptr, plain, bits));
  bits.Set(0);
  EXPECT_FALSE(add.AcceptMaterial(nullptr, plain, bits));
  EXPECT_TRUE(add.AcceptMaterial(nullptr, toon, bits));
  EXPECT_EQ(add.GetFilterCount(), 1);
  EXPECT_EQ(MSTR(add.GetFilterLabel(0)), Str(IDS_MTLPICK_TOON_ONLY));
  EXPECT_EQ(add.GetFilterLabel(1), nullptr);
  EXPECT_EQ(MSTR(add.GetTitle()), Str(IDS_MTLPICK_ADD_TITLE));
  EXPECT_EQ(MSTR(del.GetTitle()), Str(IDS_MTLPICK_DELETE_TITLE));

  GetMtlPickMemory() = MtlPickMemory();
  // Fresh memory gives list mode 1 and no rectangle. The sort and list modes live in the shared
  // memory, so a value set for one callback is read by the other.
  EXPECT_EQ(add.GetInitialListMode(), 1);
  EXPECT_EQ(add.GetInitialRect(), nullptr);
  GetMtlPickMemory().sortMode = 1;
  SetMtlPickListMode(0);
  EXPECT_EQ(del.GetInitialSortMode(), 1) << "shared by both callers";
  EXPECT_EQ(del.GetInitialListMode(), 0);
  GetMtlPickMemory() = MtlPickMemory();
}

// The size type starts at relative (1). Clicking absolute writes 0 as one step, clicking it again
// makes no step, and undo restores 1 along with the radio.
TEST_F(LineRollout, LineSizeRadiosSetTheParameterOnceWithUndo) {
  IParamBlock2* pb = effect->GetParamBlock(0);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_LINE_SIZE_RELATIVE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_LINE_SIZE_ABSOLUTE), BST_UNCHECKED);
  Click(IDC_LINE_SIZE_ABSOLUTE);
  EXPECT_EQ(pb->GetInt(kLineSizeType, 0), 0);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_LINE_SIZE_ABSOLUTE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_LINE_SIZE_RELATIVE), BST_UNCHECKED);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  Click(IDC_LINE_SIZE_ABSOLUTE);
  EXPECT_EQ(theHold.UndoDepth(), 1) << "the same value makes no step";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb->GetInt(kLineSizeType, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_LINE_SIZE_RELATIVE), BST_CHECKED);
}

// The "all effects" choice is enabled only when two line effects exist. With it disabled, a stored
// choice of 1 shows and saves as "this" (0). Nothing to relink makes no step.
TEST_F(LineRollout, RelinkOffersAllEffectsOnlyWithTwoAndStepsOnlyWhenSomethingChanged) {
  SetNamed(effect, {_T("A")}, 0);
  SetRelinkChoice(1);
  bool allEnabled = true;
  AnswerNextModalDialog([&](HWND dialog) {
    allEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RELINK_ALL)) != FALSE;
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RELINK_THIS), BST_CHECKED);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_LINE_RELINK);
  EXPECT_FALSE(allEnabled) << "one line effect only";
  EXPECT_EQ(GetRelinkChoice(), 0);
  EXPECT_EQ(theHold.UndoDepth(), 0) << "nothing to relink, no step";

  // A second effect whose line set lost its material to a same-named one.
  Zvr3Line* second = MakeEffect();
  SetNamed(second, {_T("X")}, 0);
  Mtl* lost = Material(_T("Wood"));
  // keep holds the lost Wood alive, while the node gets a different material also named Wood.
  keep.SetRefs({lost});
  Node(_T("n"))->SetMtl(Material(_T("Wood")));
  second->getLineset(0)->AppendMtls({lost});
  AnswerNextModalDialog([&](HWND dialog) {
    allEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RELINK_ALL)) != FALSE;
    CheckRadioButton(dialog, IDC_RELINK_THIS, IDC_RELINK_ALL, IDC_RELINK_ALL);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  // Relinking across all effects replaces the lost material in the second effect with the
  // same-named scene material.
  Click(IDC_LINE_RELINK);
  EXPECT_TRUE(allEnabled);
  EXPECT_EQ(GetRelinkChoice(), 1) << "remembered";
  std::vector<Mtl*> mtls;
  second->getLineset(0)->GetMtls(mtls);
  ASSERT_EQ(mtls.size(), 1u);
  EXPECT_NE(mtls[0], lost);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  // Restores the remembered choice so later tests start from "this".
  SetRelinkChoice(0);
}

// Opening a second effect reuses the same rollout window and moves the dialog proc to it. Closing
// clears the dialog proc and the rollup host but keeps the selected index.
TEST_F(LineRollout, AnotherEffectTakesTheRolloutOverAndClosingKeepsTheSelection) {
  SetNamed(effect, {_T("A"), _T("B")}, 1);
  Zvr3Line* second = MakeEffect();
  SetNamed(second, {_T("X"), _T("Y"), _T("Z")}, 2);
  ASSERT_TRUE(EditInRenderEffectsDialog(second));
  ASSERT_EQ(second->GetParamBlock(0)->GetMap(0)->GetHWnd(), window) << "the same rollout";
  EXPECT_EQ(Linesets(), (Texts{_T("X"), _T("Y"), _T("Z")}));
  EXPECT_EQ(ListBits(), (LinesetSelection{false, false, true}));
  EXPECT_EQ(second->GetLineDlgProc(), second->GetParamBlock(0)->GetMap(0)->GetUserDlgProc());
  EXPECT_EQ(effect->GetLineDlgProc(), nullptr);

  EditInRenderEffectsDialog(nullptr);
  EXPECT_EQ(second->GetLineDlgProc(), nullptr);
  EXPECT_EQ(second->GetSelectedLineset(), 2);
  EXPECT_EQ(GetLineRollupHost(), nullptr);
  // With the rollout closed a list edit keeps no "before" selection of its own.
  theHold.Begin();
  second->SetLinesets({second->getLineset(0)}, 0, {true});
  theHold.Accept(_T("edit"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(second->GetListSelection().empty());
}

}  // namespace
