// A parameter map on the tests' own dialog: values both ways, undo, retargeting, user
// procedures and the quirks of rollouts.
#include "ui_fixture.h"

#include "hostdlgids.h"

namespace {

// Fills the combo box the block's kind parameter selects in.
struct ComboProc : RecordingProc {
  INT_PTR DlgProc(TimeValue t, IParamMap2* m, HWND w, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_INITDIALOG)
      for (const TCHAR* item : {_T("細い"), _T("普通"), _T("太い")})
        SendDlgItemMessage(w, IDC_KIND, CB_ADDSTRING, 0, LPARAM(item));
    return RecordingProc::DlgProc(t, m, w, msg, wp, lp);
  }
};

TEST_F(UiTest, ControlsShowTheBlockAndFollowItsChanges) {
  auto* proc = new ComboProc();
  map = OpenRollout(widget, proc);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetHWnd(), nullptr);
  EXPECT_EQ(proc->inits, 1);
  EXPECT_EQ(widget->block->GetMap(0), map);
  EXPECT_EQ(widget->block->GetMap(1), nullptr);

  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("10.0"));
  EXPECT_EQ(Text(IDC_COUNT_EDIT), _T("3"));
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_ON), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_MODE_A), BST_CHECKED);
  EXPECT_EQ(SendMessage(Item(IDC_KIND), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(IDC_NAME), _T("線画"));
  EXPECT_EQ(Text(IDC_MAP), _T("None"));
  IColorSwatch* swatch = GetIColorSwatch(Item(IDC_COLOR));
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->GetColor(), RGB(255, 0, 0));

  // Block to controls, whoever changes the block.
  widget->block->SetValue(kSize, 0, 42.5f);
  widget->block->SetValue(kCount, 0, 7);
  widget->block->SetValue(kFlags, 0, 1, 2);
  widget->block->SetValue(kMode, 0, 7);
  widget->block->SetValue(kColor, 0, Color(0, 0, 1));
  widget->block->SetValue(kName, 0, _T("輪郭"));
  widget->block->SetValue(kKind, 0, 2);
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("42.5"));
  EXPECT_EQ(Text(IDC_COUNT_EDIT), _T("7"));
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_FLAG2), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_FLAG0), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_MODE_B), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_MODE_A), BST_UNCHECKED);
  EXPECT_EQ(swatch->GetColor(), RGB(0, 0, 255));
  EXPECT_EQ(Text(IDC_NAME), _T("輪郭"));
  EXPECT_EQ(SendMessage(Item(IDC_KIND), CB_GETCURSEL, 0, 0), 2);
  ReleaseIColorSwatch(swatch);
}

TEST_F(UiTest, ControlEditsSetTheBlockAsOneUndoStepEach) {
  map = OpenRollout(widget, new ComboProc());
  ASSERT_NE(map, nullptr);
  IParamBlock2* pb = widget->block;

  // Typing into the spinner's edit and pressing Return.
  ICustEdit* edit = GetICustEdit(Item(IDC_SIZE_EDIT));
  ASSERT_NE(edit, nullptr);
  edit->SetText(_T("25.25"));
  SendKey(GetWindow(Item(IDC_SIZE_EDIT), GW_CHILD), VK_RETURN);
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 25.25f);
  // Beyond the range: clamped, and the edit shows what the block holds.
  edit->SetText(_T("250"));
  SendKey(GetWindow(Item(IDC_SIZE_EDIT), GW_CHILD), VK_RETURN);
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 100.0f);
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("100.0"));
  ReleaseICustEdit(edit);

  Click(IDC_ON);  // the check box toggles itself, the map follows
  EXPECT_EQ(pb->GetInt(kOn), 0);
  Click(IDC_FLAG1);
  EXPECT_EQ(pb->GetInt(kFlags, 0, 1), 1);
  Click(IDC_MODE_B);
  EXPECT_EQ(pb->GetInt(kMode), 7);
  SendMessage(Item(IDC_KIND), CB_SETCURSEL, 0, 0);
  SendMessage(map->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_KIND, CBN_SELCHANGE), LPARAM(Item(IDC_KIND)));
  EXPECT_EQ(pb->GetInt(kKind), 0);

  const int steps = theHold.UndoDepth();
  EXPECT_EQ(steps, 6);
  // Undo walks back one control at a time, and the controls follow.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb->GetInt(kKind), 1);
  EXPECT_EQ(SendMessage(Item(IDC_KIND), CB_GETCURSEL, 0, 0), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb->GetInt(kMode), 5);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_MODE_A), BST_CHECKED);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_ON), BST_CHECKED);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 10.0f);
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("10.0"));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("25.25"));
}

TEST_F(UiTest, SpinnerDragIsOneStepAndModifiersScaleIt) {
  auto* proc = new RecordingProc();
  map = OpenRollout(widget, proc);
  HWND spin = Item(IDC_SIZE_SPIN);
  IParamBlock2* pb = widget->block;

  // Up 10 pixels with Ctrl: ten times the 0.5 scale per pixel.
  SendMouse(spin, MouseAction::LeftDown, {3, 3});
  SendMouse(spin, MouseAction::Move, {3, -3}, INPUT_CTRL);
  SendMouse(spin, MouseAction::Move, {3, -7}, INPUT_CTRL);
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 60.0f);
  SendMouse(spin, MouseAction::LeftUp, {3, -7});
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // The procedure sees the value already in the block.
  ASSERT_FALSE(proc->seenSizes.empty());
  EXPECT_FLOAT_EQ(proc->seenSizes.back(), 60.0f);

  // A right click during a drag cancels it: nothing changes, nothing to undo.
  SendMouse(spin, MouseAction::LeftDown, {3, 3});
  SendMouse(spin, MouseAction::Move, {3, 13});
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 55.0f);
  SendMouse(spin, MouseAction::RightDown, {3, 13});
  SendMouse(spin, MouseAction::LeftUp, {3, 13});
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 60.0f);
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("60.0"));
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // A click on the lower arrow steps down once, with Alt a tenth of a pixel's move.
  RECT r;
  GetClientRect(spin, &r);
  SendMouse(spin, MouseAction::LeftClick, {3, r.bottom - 2});
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 59.5f);
  SendMouse(spin, MouseAction::LeftDown, {3, 3});
  SendMouse(spin, MouseAction::Move, {3, 13}, INPUT_ALT);
  SendMouse(spin, MouseAction::LeftUp, {3, 13});
  EXPECT_NEAR(pb->GetFloat(kSize), 59.0f, 1e-4);

  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_FLOAT_EQ(pb->GetFloat(kSize), 10.0f);
}

TEST_F(UiTest, TableSpinnersBindTheirOwnEntries) {
  map = OpenRollout(widget);
  IParamBlock2* pb = widget->block;
  pb->SetValue(kWeights, 0, 2.5f, 1);
  EXPECT_EQ(Text(IDC_WEIGHT0_EDIT), _T("1.0"));
  EXPECT_EQ(Text(IDC_WEIGHT1_EDIT), _T("2.5"));

  // Dragging the second spinner up two pixels changes the second entry alone.
  HWND spin = Item(IDC_WEIGHT1_SPIN);
  SendMouse(spin, MouseAction::LeftDown, {3, 3});
  SendMouse(spin, MouseAction::Move, {3, 1});
  SendMouse(spin, MouseAction::LeftUp, {3, 1});
  EXPECT_FLOAT_EQ(pb->GetFloat(kWeights, 0, 1), 3.5f);
  EXPECT_FLOAT_EQ(pb->GetFloat(kWeights, 0, 0), 1.0f);
  EXPECT_EQ(Text(IDC_WEIGHT0_EDIT), _T("1.0"));
  // Typing into the first entry's edit.
  ICustEdit* edit = GetICustEdit(Item(IDC_WEIGHT0_EDIT));
  ASSERT_NE(edit, nullptr);
  edit->SetText(_T("4"));
  SendKey(GetWindow(Item(IDC_WEIGHT0_EDIT), GW_CHILD), VK_RETURN);
  ReleaseICustEdit(edit);
  EXPECT_FLOAT_EQ(pb->GetFloat(kWeights, 0, 0), 4.0f);
  EXPECT_FLOAT_EQ(pb->GetFloat(kWeights, 0, 1), 3.5f);
  EXPECT_EQ(theHold.UndoDepth(), 2);

  map->Enable(kWeights, FALSE, 1);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_WEIGHT0_SPIN)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_WEIGHT1_EDIT)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_WEIGHT1_SPIN)));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Text(IDC_WEIGHT0_EDIT), _T("1.0"));
  EXPECT_EQ(Text(IDC_WEIGHT1_EDIT), _T("3.5"));
}

TEST_F(UiTest, RetargetShowsTheOtherBlockAndSurvivesTheFirstOnesEnd) {
  auto* proc = new RecordingProc();
  map = OpenRollout(widget, proc);
  auto* other = new Widget();
  other->block->SetValue(kSize, 0, 77.0f);
  other->block->SetValue(kOn, 0, 0);

  map->SetParamBlock(other->block);
  map->SetThing(other);
  EXPECT_EQ(proc->block, other->block);
  EXPECT_EQ(proc->thing, other);
  EXPECT_EQ(map->GetParamBlock(), other->block);
  EXPECT_EQ(other->block->GetMap(0), map);
  EXPECT_EQ(widget->block->GetMap(0), nullptr);
  EXPECT_EQ(Text(IDC_SIZE_EDIT), _T("77.0"));
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_ON), BST_UNCHECKED);

  // The first widget goes away; edits reach the second only.
  widget->DeleteMe();
  widget = nullptr;
  Click(IDC_ON);
  EXPECT_EQ(other->block->GetInt(kOn), 1);
  // Changes of the old block no longer reach the controls; the new one's do.
  other->block->SetValue(kCount, 0, 9);
  EXPECT_EQ(Text(IDC_COUNT_EDIT), _T("9"));
  map->SetParamBlock(nullptr);  // refused
  EXPECT_EQ(map->GetParamBlock(), other->block);
  DestroyParamMap2(map);
  map = nullptr;
  other->DeleteMe();
}

TEST_F(UiTest, MissingControlsEnableAndControlIdTwo) {
  int deleted = 0;
  auto* proc = new RecordingProc();
  proc->deleted = &deleted;
  map = OpenRollout(widget, proc);
  ASSERT_NE(map, nullptr);
  // The parameter without controls keeps its value and nothing breaks when it changes.
  widget->block->SetValue(kMissing, 0, 5.0f);
  map->Invalidate(kMissing);
  map->Enable(kMissing, FALSE);
  EXPECT_FLOAT_EQ(widget->block->GetFloat(kMissing), 5.0f);

  map->Enable(kSize, FALSE);
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SIZE_EDIT)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SIZE_SPIN)));
  map->Enable(kFlags, FALSE, 1);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_FLAG0)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_FLAG1)));
  map->Enable(kSize, TRUE);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SIZE_SPIN)));

  // The button with id 2 is an ordinary button to the procedure; Escape in the page too.
  SendMessage(Item(IDC_TWO), BM_CLICK, 0, 0);
  SendKey(Item(IDC_NAME), VK_ESCAPE);
  PumpHostMessages();
  ASSERT_TRUE(IsWindow(map->GetHWnd()));
  EXPECT_NE(std::find(proc->commands.begin(), proc->commands.end(), IDC_TWO), proc->commands.end());
  EXPECT_EQ(deleted, 0);

  // A new procedure replaces the old one, which is deleted, and sees the opening.
  auto* second = new RecordingProc();
  map->SetUserDlgProc(second);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(second->inits, 1);
  second->deleted = &deleted;
  DestroyParamMap2(map);
  map = nullptr;
  EXPECT_EQ(deleted, 2);
}

TEST_F(UiTest, MapAndNodeButtonsUseTheBrowserAndPickMode) {
  map = OpenRollout(widget);
  IParamBlock2* pb = widget->block;

  // The browser: a checker map is made and set, as one undo step.
  ModalAnswer pickChecker;
  MSTR title;
  pickChecker.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
  pickChecker.seenTitle = &title;
  ASSERT_TRUE(AnswerNextModalDialog(pickChecker));
  Click(IDC_MAP);
  Texmap* chosen = pb->GetTexmap(kMap);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->ClassID(), CHECKER_CLASS_ID);
  EXPECT_EQ(Text(IDC_MAP), chosen->GetName());
  EXPECT_EQ(title, _T("Browser"));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // Filled, the button goes to its map instead of browsing (the editor walk has its own test).
  Click(IDC_MAP);
  EXPECT_EQ(pb->GetTexmap(kMap), chosen);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // The node button enters a pick mode; a click on a node row picks it.
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, _T("甲"));
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, _T("乙"));
  (void)a;
  Interface7* ip = GetCOREInterface7();
  Click(IDC_NODE);
  ASSERT_NE(ip->GetCurPickMode(), nullptr);
  ICustButton* button = GetICustButton(Item(IDC_NODE));
  EXPECT_TRUE(button->IsChecked());
  HWND list = ip->GetPickWindow();
  ASSERT_NE(list, nullptr);
  RECT row;
  SendMessage(list, LB_GETITEMRECT, 1, LPARAM(&row));
  SendMouse(list, MouseAction::LeftClick, {row.left + 4, row.top + 2});
  EXPECT_EQ(pb->GetINode(kNode), b);
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);
  EXPECT_FALSE(button->IsChecked());
  EXPECT_EQ(Text(IDC_NODE), _T("乙"));
  // A right click ends the mode without a pick.
  Click(IDC_NODE);
  SendMouse(ip->GetPickWindow(), MouseAction::RightClick, {4, 4});
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);
  EXPECT_EQ(pb->GetINode(kNode), b);
  ReleaseICustButton(button);
}

// The pick list answers the keyboard: it has the focus, the arrows choose a row, Enter
// picks it and Escape ends the mode without a pick.
TEST_F(UiTest, ThePickListPicksWithEnterAndEndsWithEscape) {
  map = OpenRollout(widget);
  IParamBlock2* pb = widget->block;
  GetCOREInterface()->CreateObjectNode(nullptr, _T("甲"));
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, _T("乙"));
  Interface7* ip = GetCOREInterface7();
  Click(IDC_NODE);
  HWND list = ip->GetPickWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetFocus(), list);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  EXPECT_EQ(pb->GetINode(kNode), b);
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);

  Click(IDC_NODE);
  list = ip->GetPickWindow();
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_UP);
  SendKey(list, VK_ESCAPE);
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);
  EXPECT_EQ(pb->GetINode(kNode), b);
}

// Undo and redo put a map or node back into the block's own reference: the button names
// what the slot holds then, between unrelated edits of other parameters.
TEST_F(UiTest, ReferenceButtonsFollowUndoAndRedo) {
  map = OpenRollout(widget);
  IParamBlock2* pb = widget->block;
  auto* first = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, CHECKER_CLASS_ID));
  auto* second = static_cast<Texmap*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, CHECKER_CLASS_ID));
  first->SetName(_T("一"));
  second->SetName(_T("二"));
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, _T("甲"));
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, _T("乙"));
  struct Case {
    ParamID id;
    int control;
    ReferenceTarget* one;
    ReferenceTarget* two;
    const TCHAR* oneName;
    const TCHAR* twoName;
  };
  const Case cases[] = {
      {kMap, IDC_MAP, first, second, _T("一"), _T("二")},
      {kNode, IDC_NODE, reinterpret_cast<ReferenceTarget*>(a), reinterpret_cast<ReferenceTarget*>(b),
       _T("甲"), _T("乙")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    theHold.ClearUndoStack();
    for (ReferenceTarget* r : {c.one, c.two}) {
      theHold.Begin();
      pb->SetValue(c.id, 0, r);
      theHold.Accept(_T("set"));
      // Another parameter changes after it, so the block last spoke of something else.
      theHold.Begin();
      pb->SetValue(kSize, 0, pb->GetFloat(kSize) + 1.0f);
      theHold.Accept(_T("size"));
    }
    EXPECT_EQ(Text(c.control), c.twoName);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Text(c.control), c.oneName);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Text(c.control), _T("None"));
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(Text(c.control), c.oneName);
    ASSERT_TRUE(theHold.Redo());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(Text(c.control), c.twoName);
  }
}

TEST_F(UiTest, SwatchPickerAnsweredByTheTestSetsTheColour) {
  map = OpenRollout(widget);
  ModalAnswer green;
  // The system colour dialog's red, green and blue fields.
  green.texts = {{706, _T("0")}, {707, _T("128")}, {708, _T("0")}};
  ASSERT_TRUE(AnswerNextModalDialog(green));
  Click(IDC_COLOR);
  const Color c = widget->block->GetColor(kColor);
  EXPECT_NEAR(c.r, 0.0f, 1e-6);
  EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(c.b, 0.0f, 1e-6);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // Cancelled: no change, no step.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  IColorSwatch* s = GetIColorSwatch(Item(IDC_COLOR));
  EXPECT_FALSE(s->EditThis());
  ReleaseIColorSwatch(s);
  EXPECT_EQ(theHold.UndoDepth(), 1);
}

TEST_F(UiTest, ScreenshotShowsTheRolloutWithJapaneseTexts) {
  map = OpenRollout(widget, new ComboProc());
  HWND window = GetRolloutHostWindow(GetMaterialEditor());
  const std::wstring path = OutputPath(L"material_editor_rollout.png");
  std::string error;
  ASSERT_TRUE(WriteWindowPNG(window, path.c_str(), &error)) << error;
  Bitmap shot;
  ASSERT_TRUE(CaptureWindow(window, shot));
  // The label "サイズ" is drawn: its rectangle holds dark pixels on the light page.
  RECT label, win;
  GetWindowRect(Item(IDC_LABEL), &label);
  GetWindowRect(window, &win);
  int dark = 0;
  for (int y = label.top - win.top; y < label.bottom - win.top; ++y)
    for (int x = label.left - win.left; x < label.right - win.left; ++x) {
      const AColor c = shot.GetPixelColor(x, y);
      if (c.r + c.g + c.b < 1.0f) ++dark;
    }
  EXPECT_GT(dark, 10);
}

}  // namespace
