// Rollup pages, automatic rollouts in the host windows, child and modeless maps, and the
// custom controls on their own.
#include "shown_pixel.h"
#include "ui_fixture.h"

namespace {

// Dialog procedure for test pages that handles nothing: it returns TRUE only for WM_INITDIALOG, so
// the dialog keeps its default focus, and FALSE for every other message.
INT_PTR CALLBACK EmptyPage(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Adds nothing to UiTest, so each test gets the fixture's fresh widget and its teardown.
class RollupTest : public UiTest {};

TEST_F(RollupTest, PagesByCategoryTitlesHeightsAndOpenState) {
  IRollupWindow* r = GetMaterialEditor()->GetIRollup();
  ASSERT_NE(r, nullptr);
  HINSTANCE inst = GetModuleHandle(nullptr);
  // The material editor may already hold panels, so every index below is counted from base.
  const int base = r->GetNumPanels();
  const int a = r->AppendRollup(inst, MAKEINTRESOURCE(IDD_TEST_CHILD), EmptyPage, _T("甲"), 0, 0, 5000);
  // b is added second but has the lower category (4000 against 5000), so it is expected to sort to
  // index base and push a to base + 1; APPENDROLL_CLOSED makes it start closed.
  const int b = r->AppendRollup(inst, MAKEINTRESOURCE(IDD_TEST_CHILD), EmptyPage, _T("乙"), 0,
                                APPENDROLL_CLOSED, 4000);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The lower category goes first, whatever the order of adding.
  EXPECT_EQ(r->GetNumPanels(), base + 2);
  EXPECT_EQ(b, base);
  EXPECT_EQ(r->GetPageTitle(base), _T("乙"));
  EXPECT_EQ(r->GetPageTitle(base + 1), _T("甲"));
  EXPECT_EQ(r->GetPanelCategory(base), 4000);
  EXPECT_FALSE(r->IsPanelOpen(base));
  EXPECT_TRUE(r->IsPanelOpen(base + 1));
  // A closed page's dialog stays hidden.
  EXPECT_FALSE(IsWindowVisible(r->GetPanelDlg(base)));

  HWND second = r->GetPanelDlg(base + 1);
  EXPECT_EQ(r->GetPanelIndex(second), base + 1);
  r->SetPageTitle(base + 1, _T("丙"));
  EXPECT_EQ(r->GetPageTitle(base + 1), _T("丙"));
  // The height applies to the dialog window itself, so its screen rectangle is then exactly 80
  // pixels tall.
  r->SetPageDlgHeight(base + 1, 80);
  EXPECT_EQ(r->GetPageDlgHeight(base + 1), 80);
  RECT rc;
  GetWindowRect(second, &rc);
  EXPECT_EQ(rc.bottom - rc.top, 80);
  r->SetPanelOpen(base, TRUE);
  EXPECT_TRUE(r->IsPanelOpen(base));
  // Clicking a title bar closes its page.
  RECT first;
  GetWindowRect(r->GetPanelDlg(base), &first);
  // Aims 10 pixels in from the page's left and 8 pixels above its top, inside the title bar drawn
  // over the dialog; the point is turned into the rollup's client coordinates before the mouse is
  // sent.
  POINT title{first.left + 10, first.top - 8};
  ScreenToClient(r->GetHwnd(), &title);
  // A single button-down is enough to toggle the page that was opened a few lines up.
  SendMouse(r->GetHwnd(), MouseAction::LeftDown, title);
  EXPECT_FALSE(r->IsPanelOpen(base));

  // Replacing keeps the place; deleting removes.
  const int replaced = r->ReplaceRollup(base, inst, MAKEINTRESOURCE(IDD_TEST_CHILD), EmptyPage, _T("丁"));
  EXPECT_EQ(replaced, base);
  EXPECT_EQ(r->GetPageTitle(base), _T("丁"));
  EXPECT_FALSE(r->IsPanelOpen(base));
  EXPECT_EQ(r->GetPanelCategory(base), 4000);
  // Removes two pages starting at base, which takes both added pages; the second dialog is
  // destroyed, so GetPanelIndex no longer finds it.
  r->DeleteRollup(base, 2);
  EXPECT_EQ(r->GetNumPanels(), base);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(r->GetPanelIndex(second), -1);
}

// A page's title bar stands out raised: its last row, just above the page, is darker than
// its face.
TEST_F(RollupTest, TitleBarsAreRaised) {
  IRollupWindow* r = GetMaterialEditor()->GetIRollup();
  HINSTANCE inst = GetModuleHandle(nullptr);
  const int page = r->AppendRollup(inst, MAKEINTRESOURCE(IDD_TEST_CHILD), EmptyPage, _T("甲"), 0, 0, 5000);
  ASSERT_GE(page, 0);
  // The whole rollout host window is captured, so screen positions are made relative to its
  // top-left corner to index the bitmap.
  HWND window = GetRolloutHostWindow(GetMaterialEditor());
  Bitmap shot;
  ASSERT_TRUE(CaptureWindow(window, shot));
  RECT below, win;
  GetWindowRect(r->GetPanelDlg(page), &below);
  GetWindowRect(window, &win);
  // last is the bitmap row just above the page, and middle is 8 rows higher on the bar's face;
  // with the page top at screen y 300 and the window top at 100, last is 199 and middle is 191.
  const int last = below.top - win.top - 1, middle = last - 8;
  // (From the bar's left end: the title is in its middle.)
  const int x0 = below.left - win.left + 6;
  const auto sum = [](const AColor& c) { return c.r + c.g + c.b; };
  const float face = sum(shot.GetPixelColor(x0, middle));
  int darker = 0;
  // Each comparison adds 1 or 0, so darker counts how many of the 20 pixels on the last row have a
  // channel sum more than 0.1 below the face's.
  for (int x = x0; x < x0 + 20; ++x) darker += sum(shot.GetPixelColor(x, last)) < face - 0.1f;
  EXPECT_EQ(darker, 20) << "face " << face;
  // Removes the one page this test added.
  r->DeleteRollup(page, 1);
}

TEST_F(RollupTest, MaterialEditorShowsAutomaticRolloutsAndKeepsThemForTheSameClass) {
  // Editing the widget makes the material editor build map 0 of its block by itself, with no
  // OpenRollout call.
  ASSERT_TRUE(EditInMaterialEditor(widget));
  IRollupWindow* r = GetMaterialEditor()->GetIRollup();
  IParamMap2* m = widget->block->GetMap(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetThing(), widget);
  const int page = r->GetPanelIndex(m->GetHWnd());
  ASSERT_GE(page, 0);
  EXPECT_EQ(r->GetPageTitle(page), _T("テスト パラメータ"));

  // Another widget: the same page now shows it.
  auto* other = new Widget();
  // The count is set to 8 beforehand, so the edit text checked below shows which block the page
  // now reads.
  other->block->SetValue(kCount, 0, 8);
  ASSERT_TRUE(EditInMaterialEditor(other));
  // The same IParamMap2 object moves from widget's block to other's rather than being rebuilt.
  EXPECT_EQ(widget->block->GetMap(0), nullptr);
  EXPECT_EQ(other->block->GetMap(0), m);
  EXPECT_EQ(m->GetThing(), other);
  TCHAR text[32];
  GetDlgItemText(m->GetHWnd(), IDC_COUNT_EDIT, text, 32);
  EXPECT_STREQ(text, _T("8"));

  // The user closes the page; it comes back closed next time.
  r->SetPanelOpen(r->GetPanelIndex(m->GetHWnd()), FALSE);
  // Editing nothing drops the automatic map.
  EditInMaterialEditor(nullptr);
  EXPECT_EQ(other->block->GetMap(0), nullptr);
  EditInMaterialEditor(widget);
  // Applies the open or closed state kept for the class, so the rebuilt page comes back closed.
  RestoreRolloutState(&TheWidgetDesc());
  m = widget->block->GetMap(0);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(r->IsPanelOpen(r->GetPanelIndex(m->GetHWnd())));
  // Reopens the page so the kept state is open again for later tests.
  r->SetPanelOpen(r->GetPanelIndex(m->GetHWnd()), TRUE);
  EditInMaterialEditor(nullptr);
  other->DeleteMe();
}

// Here the automatic map lands in the command panel's rollup, not the material editor's.
TEST_F(RollupTest, CommandPanelFollowsTheCurrentEditObject) {
  Interface7* ip = GetCOREInterface7();
  ip->SetCommandPanelMode(COMMAND_PANEL_MODIFY);
  EXPECT_EQ(ip->GetCommandPanelMode(), COMMAND_PANEL_MODIFY);
  // A node with no object, used only as the edit node.
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("節"));
  ip->SetCurEditObject(widget, node);
  EXPECT_EQ(ip->GetCurEditObject(), widget);
  EXPECT_EQ(ip->GetCurEditNode(), node);
  IParamMap2* m = widget->block->GetMap(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetIRollup(), ip->GetCommandPanel()->GetIRollup());

  auto* other = new Widget();
  ip->SetCurEditObject(other);
  EXPECT_EQ(other->block->GetMap(0), m);  // same class: the page stays
  // Clearing the edit object also removes the map from the block.
  ip->SetCurEditObject(nullptr);
  EXPECT_EQ(other->block->GetMap(0), nullptr);
  EXPECT_EQ(ip->GetCurEditObject(), nullptr);
  other->DeleteMe();
}

// A child map has a parent map but no rollup; a modeless map has its own top-level window and its
// own time.
TEST_F(RollupTest, ChildAndModelessMaps) {
  map = OpenRollout(widget);
  auto* other = new Widget();
  // The child's dialog becomes a window child of the parent map's dialog.
  IParamMap2* child = CreateChildRParamMap2(0, other->block, GetMaterialEditor(),
                                            GetModuleHandle(nullptr), map,
                                            MAKEINTRESOURCE(IDD_TEST_CHILD), _T(""));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child->GetHWnd()), map->GetHWnd());
  EXPECT_EQ(child->GetIRollup(), nullptr);
  // The child's edit control follows block changes at once and shows the float with one decimal.
  other->block->SetValue(kSize, 0, 3.0f);
  TCHAR text[32];
  GetDlgItemText(child->GetHWnd(), IDC_SIZE_EDIT, text, 32);
  EXPECT_STREQ(text, _T("3.0"));
  // The child goes with its parent.
  HWND childWindow = child->GetHWnd();
  // Destroying the parent also destroys the child's window and detaches the child map from other's
  // block.
  DestroyParamMap2(map);
  map = nullptr;
  EXPECT_FALSE(IsWindow(childWindow));
  EXPECT_EQ(other->block->GetMap(0), nullptr);
  // A child of a map that is gone is not made.
  int deleted = 0;
  // deleted lets the test see DeleteThis being called on the procedure.
  auto* proc = new RecordingProc();
  proc->deleted = &deleted;
  // When creation fails, the user procedure handed in is disposed of through DeleteThis, so
  // deleted becomes 1.
  EXPECT_EQ(CreateChildRParamMap2(0, other->block, GetMaterialEditor(), GetModuleHandle(nullptr),
                                  child, MAKEINTRESOURCE(IDD_TEST_CHILD), _T(""), proc),
            nullptr);
  EXPECT_EQ(deleted, 1);

  // Modeless: its own window at its own time.
  IParamMap2* modeless = CreateModelessParamMap2(0, other->block, 160, GetModuleHandle(nullptr),
                                                 MAKEINTRESOURCE(IDD_TEST_MODELESS),
                                                 GetCOREInterface()->GetMAXHWnd());
  ASSERT_NE(modeless, nullptr);
  EXPECT_EQ(modeless->GetTime(), 160);
  EXPECT_TRUE(IsWindowVisible(modeless->GetHWnd()));
  // A click toggles kOn from its default of 1 to 0.
  SendMessage(GetDlgItem(modeless->GetHWnd(), IDC_ON), BM_CLICK, 0, 0);
  EXPECT_EQ(other->block->GetInt(kOn), 0);
  DestroyParamMap2(modeless);
  EXPECT_EQ(other->block->GetMap(0), nullptr);
  DestroyParamMap2(modeless);  // a second destruction is harmless
  other->DeleteMe();
}

TEST_F(RollupTest, CustomButtonsReportClicksRightClicksAndDrags) {
  // The procedure passed in is read back through GetUserDlgProc so its recorded commands can be
  // checked.
  map = OpenRollout(widget, new RecordingProc());
  auto* proc = static_cast<RecordingProc*>(map->GetUserDlgProc());
  ICustButton* b = GetICustButton(Item(IDC_PLAIN_BUTTON));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetText(), _T("押す"));
  b->SetTooltip(TRUE, _T("説明"));
  EXPECT_EQ(b->GetTooltip(), _T("説明"));

  // Drops commands recorded while the rollout opened.
  proc->commands.clear();
  Click(IDC_PLAIN_BUTTON);
  EXPECT_EQ(proc->commands, std::vector<int>{IDC_PLAIN_BUTTON});
  // Right clicks only when asked for.
  RECT r;
  GetClientRect(Item(IDC_PLAIN_BUTTON), &r);
  // Without right-click notification, a right click adds no command.
  SendMouse(Item(IDC_PLAIN_BUTTON), MouseAction::RightClick, {4, 4});
  EXPECT_EQ(proc->commands.size(), 1u);
  b->SetRightClickNotify(TRUE);
  // Counts only the BN_RIGHTCLICK notifications that arrive through WM_COMMAND.
  struct Right : RecordingProc {
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wp, LPARAM) override {
      if (msg == WM_COMMAND && HIWORD(wp) == BN_RIGHTCLICK) ++rights;
      return FALSE;
    }
    int rights = 0;
  };
  auto* right = new Right();
  map->SetUserDlgProc(right);
  SendMouse(Item(IDC_PLAIN_BUTTON), MouseAction::RightClick, {4, 4});
  EXPECT_EQ(right->rights, 1);

  // Check type toggles; disabled does nothing.
  b->SetType(CBT_CHECK);
  Click(IDC_PLAIN_BUTTON);
  EXPECT_TRUE(b->IsChecked());
  b->Disable();
  Click(IDC_PLAIN_BUTTON);
  EXPECT_TRUE(b->IsChecked());
  b->Enable();

  // A drag from one button onto another with managers that handle it themselves.
  struct Mgr : DADMgr {
    SClass_ID GetDragType(HWND, POINT) override { return TEXMAP_CLASS_ID; }
    ReferenceTarget* GetInstance(HWND, POINT, SClass_ID) override { return thing; }
    BOOL OkToDrop(ReferenceTarget*, HWND from, HWND to, POINT, SClass_ID, BOOL) override {
      return from != to;
    }
    void Drop(ReferenceTarget* what, HWND to, POINT, SClass_ID) override {
      dropped = what;
      target = to;
    }
    ReferenceTarget* thing = nullptr;
    ReferenceTarget* dropped = nullptr;
    HWND target = nullptr;
  } mgr;
  mgr.thing = widget;
  ICustButton* dest = GetICustButton(Item(IDC_MAP));
  b->SetDADMgr(&mgr);
  dest->SetDADMgr(&mgr);
  RECT from, to;
  GetWindowRect(Item(IDC_PLAIN_BUTTON), &from);
  GetWindowRect(Item(IDC_MAP), &to);
  const POINT start{6, 6};
  // end is in the source button's coordinates, 8 and 6 pixels into the target; with from.left 100
  // and to.left 300, end.x is 208.
  const POINT end{to.left + 8 - from.left, to.top + 6 - from.top};
  // A hidden window over the target, on top: the drop passes it over.
  POINT corner{to.left, to.top};
  ScreenToClient(GetParent(Item(IDC_MAP)), &corner);
  HWND hidden = CreateWindowEx(0, _T("BUTTON"), _T(""), WS_CHILD | BS_PUSHBUTTON, corner.x, corner.y, to.right - to.left,
                               to.bottom - to.top, GetParent(Item(IDC_MAP)), nullptr, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  // Puts the hidden button above the target in z-order; the drop is still expected to reach
  // IDC_MAP.
  SetWindowPos(hidden, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Down, move, then up completes the drag from start to end.
  SendMouse(Item(IDC_PLAIN_BUTTON), MouseAction::LeftDown, start);
  SendMouse(Item(IDC_PLAIN_BUTTON), MouseAction::Move, end);
  SendMouse(Item(IDC_PLAIN_BUTTON), MouseAction::LeftUp, end);
  EXPECT_EQ(mgr.dropped, widget);
  EXPECT_EQ(mgr.target, Item(IDC_MAP));
  DestroyWindow(hidden);
  // The managers are cleared before the local mgr goes out of scope.
  b->SetDADMgr(nullptr);
  dest->SetDADMgr(nullptr);
  ReleaseICustButton(dest);
  ReleaseICustButton(b);
}

// A button up is raised (its top-left corner lit, its bottom-right in shadow); checked, it is
// sunk (the other way round).
TEST_F(RollupTest, CustomButtonsAreRaisedUpAndSunkChecked) {
  map = OpenRollout(widget, new RecordingProc());
  HWND button = Item(IDC_PLAIN_BUTTON);
  ICustButton* b = GetICustButton(button);
  ASSERT_NE(b, nullptr);
  b->SetType(CBT_CHECK);
  RECT r;
  GetClientRect(button, &r);
  // Sum of the three channels, from 0 to 765.
  const auto light = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
  for (const bool checked : {false, true}) {
    b->SetCheck(checked);
    // Paints the new state before the corners are sampled.
    UpdateWindow(button);
    // Samples the client area's first and last pixels.
    const COLORREF topLeft = ShownPixel(button, 0, 0), bottomRight = ShownPixel(button, r.right - 1, r.bottom - 1);
    ASSERT_NE(topLeft, CLR_INVALID);
    if (checked)
      EXPECT_LT(light(topLeft), light(bottomRight)) << "checked";
    else
      EXPECT_GT(light(topLeft), light(bottomRight)) << "up";
  }
  ReleaseICustButton(b);
}

TEST_F(RollupTest, SpinnersAndEditsOnTheirOwn) {
  map = OpenRollout(widget);
  HWND dlg = map->GetHWnd();
  // An integer spinner rounds and clamps; typed nonsense puts the value back.
  ISpinnerControl* s = SetupIntSpinner(dlg, IDC_COUNT_SPIN, IDC_COUNT_EDIT, 0, 10, 4);
  ASSERT_NE(s, nullptr);
  // 7.6 rounds up to 8 rather than truncating; 99 is clamped to the maximum of 10.
  s->SetValue(7.6f, FALSE);
  EXPECT_EQ(s->GetIVal(), 8);
  s->SetValue(99, FALSE);
  EXPECT_EQ(s->GetIVal(), 10);
  ICustEdit* e = GetICustEdit(GetDlgItem(dlg, IDC_COUNT_EDIT));
  e->SetText(_T("abc"));
  // Return goes to the custom edit's inner child window; non-numeric text is replaced by the last
  // value, 10.
  SendKey(GetWindow(e->GetHwnd(), GW_CHILD), VK_RETURN);
  EXPECT_EQ(e->GetText(), _T("10"));
  // An indeterminate spinner shows empty text.
  s->SetIndeterminate(TRUE);
  EXPECT_EQ(e->GetText(), _T(""));
  s->SetKeyBrackets(TRUE);
  EXPECT_TRUE(s->GetKeyBrackets());
  ReleaseISpinner(s);

  // While a custom edit has the focus, the host's shortcuts are off.
  Interface* ip = GetCOREInterface();
  // Focus messages go to the inner child of the IDC_NAME custom edit; gaining focus turns
  // accelerators off, and losing it turns them back on.
  HWND inner = GetWindow(GetDlgItem(dlg, IDC_NAME), GW_CHILD);
  SendMessage(inner, WM_SETFOCUS, 0, 0);
  EXPECT_FALSE(ip->GetAcceleratorsEnabled());
  SendMessage(inner, WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(ip->GetAcceleratorsEnabled());
  ReleaseICustEdit(e);

  // Only typed text is entered when the focus leaves: not the text the control was
  // created with, nor text the program set.
  {
    // The lambda has no captures so it can serve as a plain window procedure, which means the
    // counter must be static.
    static int enters = 0;
    enters = 0;
    auto parentProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_CUSTEDIT_ENTER) ++enters;
      return DefWindowProc(w, m, wp, lp);
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = parentProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = _T("CustEditEnterParent");
    RegisterClass(&wc);
    HWND parent = CreateWindow(_T("CustEditEnterParent"), _T(""), WS_POPUP | WS_VISIBLE, 0, 0, 200, 60,
                               nullptr, nullptr, wc.hInstance, nullptr);
    // The custom edit is created with the text "template", which must not count as typed.
    HWND box = CreateWindow(CUSTEDITWINDOWCLASS, _T("template"), WS_CHILD | WS_VISIBLE, 0, 0, 120, 20,
                            parent, HMENU(7), wc.hInstance, nullptr);
    HWND typed = GetWindow(box, GW_CHILD);
    SendMessage(typed, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(enters, 0) << "created text";
    SetWindowText(box, _T("set"));
    SendMessage(typed, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(enters, 0) << "program text";
    // A typed character marks the text as typed, so the next loss of focus sends WM_CUSTEDIT_ENTER
    // to the parent.
    SendMessage(typed, WM_CHAR, 'x', 0);
    SendMessage(typed, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(enters, 1) << "typed text";
    // Destroying the popup also destroys its child custom edit.
    DestroyWindow(parent);
  }

  // A use released after its window is gone is harmless.
  ISpinnerControl* late = GetISpinner(GetDlgItem(dlg, IDC_SIZE_SPIN));
  DestroyParamMap2(map);
  map = nullptr;
  EXPECT_EQ(late->GetHwnd(), nullptr);
  ReleaseISpinner(late);
  // A null window gives no spinner interface.
  EXPECT_EQ(GetISpinner(nullptr), nullptr);
}

}  // namespace
