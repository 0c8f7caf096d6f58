// Host dialogs answered by tests: message boxes, select-by-name, the map browser; what a
// modal dialog does to the host's other windows and where it opens.
#include "ui_fixture.h"

#include "hostdlgids.h"

#include <functional>

namespace {

struct NamePicker : HitByNameDlgCallback {
  const TCHAR* dialogTitle() override { return _T("オブジェクトの追加"); }
  const TCHAR* buttonText() override { return _T("追加"); }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override { return _tcscmp(node->GetName(), _T("隠す")) != 0; }
  BOOL useProc() override { return TRUE; }
  void proc(std::vector<INode*>& nodes) override {
    chosen = nodes;
    ++calls;
  }
  BOOL singleSelect() override { return single; }
  std::vector<INode*> chosen;
  int calls = 0;
  BOOL single = FALSE;
};

class DialogTest : public UiTest {};

TEST_F(DialogTest, MessageBoxesAreSilentInQuietModeAndAnsweredOtherwise) {
  Interface* ip = GetCOREInterface();
  ASSERT_TRUE(ip->GetQuietMode());
  EXPECT_EQ(HostMessageBox(nullptr, _T("本文"), _T("題"), MB_YESNO), IDYES);
  ip->SetQuietMode(false);
  MSTR title;
  ModalAnswer no{.end = IDNO};
  no.seenTitle = &title;
  ASSERT_TRUE(AnswerNextModalDialog(no));
  const int answer = HostMessageBox(nullptr, _T("本文"), _T("確認"), MB_YESNO);
  ip->SetQuietMode(true);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(title, _T("確認"));
}

TEST_F(DialogTest, SelectByNameFiltersAndHandsTheChosenNodes) {
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(nullptr, _T("箱"));
  ip->CreateObjectNode(nullptr, _T("隠す"));
  INode* c = ip->CreateObjectNode(nullptr, _T("球"));
  NamePicker picker;
  MSTR title;
  ModalAnswer two;
  two.listSelectionsByText = {{IDC_HOST_NODE_LIST, _T("箱")}, {IDC_HOST_NODE_LIST, _T("球")}};
  two.seenTitle = &title;
  ASSERT_TRUE(AnswerNextModalDialog(two));
  EXPECT_TRUE(GetCOREInterface7()->DoHitByNameDialog(&picker));
  EXPECT_EQ(title, _T("オブジェクトの追加"));
  ASSERT_EQ(picker.chosen.size(), 2u);
  EXPECT_EQ(picker.chosen[0], a);
  EXPECT_EQ(picker.chosen[1], c);

  // The filtered node is not offered at all.
  ModalAnswer hidden;
  hidden.listSelectionsByText = {{IDC_HOST_NODE_LIST, _T("隠す")}};
  ASSERT_TRUE(AnswerNextModalDialog(hidden));
  EXPECT_TRUE(GetCOREInterface7()->DoHitByNameDialog(&picker));
  EXPECT_TRUE(picker.chosen.empty());

  // All, then Invert: nothing; Cancel calls nothing.
  ModalAnswer invert;
  invert.presses = {IDC_HOST_ALL, IDC_HOST_INVERT};
  ASSERT_TRUE(AnswerNextModalDialog(invert));
  EXPECT_TRUE(GetCOREInterface7()->DoHitByNameDialog(&picker));
  EXPECT_TRUE(picker.chosen.empty());
  const int calls = picker.calls;
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  EXPECT_FALSE(GetCOREInterface7()->DoHitByNameDialog(&picker));
  EXPECT_EQ(picker.calls, calls);
}

TEST_F(DialogTest, BrowserOffersOnlyTheAskedKinds) {
  BOOL isNew = FALSE, cancel = FALSE;
  // Materials only: a map class is not there, so nothing is chosen and OK picks the first.
  ModalAnswer checker;
  checker.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
  ASSERT_TRUE(AnswerNextModalDialog(checker));
  MtlBase* m = GetCOREInterface7()->DoMaterialBrowseDlg(nullptr, BROWSE_MATSONLY, isNew, cancel);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->SuperClassID(), MATERIAL_CLASS_ID);
  EXPECT_TRUE(isNew);
  EXPECT_FALSE(cancel);
  m->DeleteThis();
  ASSERT_TRUE(AnswerNextModalDialog(checker));
  m = GetCOREInterface7()->DoMaterialBrowseDlg(nullptr, BROWSE_MAPSONLY, isNew, cancel);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ClassID(), CHECKER_CLASS_ID);
  m->DeleteThis();
}


// While a modal dialog of the host runs, the host's other shown windows take no input, and
// they take it again afterwards; a window that was disabled before stays so.
TEST_F(DialogTest, AModalDialogDisablesTheHostsShownWindowsUntilItEnds) {
  HWND editor = GetRolloutHostWindow(GetMaterialEditor());
  HWND effects = GetRolloutHostWindow(GetRenderEffectsDialog());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(effects, nullptr);
  ShowWindow(editor, SW_SHOWNOACTIVATE);
  ShowWindow(effects, SW_SHOWNOACTIVATE);
  NamePicker picker;
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"select by name", [&] { GetCOREInterface7()->DoHitByNameDialog(&picker); }},
      {"map browser",
       [] {
         BOOL isNew = FALSE, cancel = FALSE;
         GetCOREInterface7()->DoMaterialBrowseDlg(nullptr, BROWSE_MAPSONLY, isNew, cancel);
       }},
      {"message box",
       [] {
         GetCOREInterface()->SetQuietMode(false);
         HostMessageBox(GetCOREInterface()->GetMAXHWnd(), _T("本文"), _T("題"), MB_OK);
         GetCOREInterface()->SetQuietMode(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool disabledBefore : {false, true}) {
      EnableWindow(effects, disabledBefore ? FALSE : TRUE);
      bool answered = false, editorEnabled = true, effectsEnabled = true, dialogEnabled = false;
      ASSERT_TRUE(AnswerNextModalDialog([&](HWND dlg) {
        answered = true;
        editorEnabled = IsWindowEnabled(editor) != FALSE;
        effectsEnabled = IsWindowEnabled(effects) != FALSE;
        dialogEnabled = IsWindowEnabled(dlg) != FALSE;
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (IsWindow(dlg)) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }));
      c.run();
      ASSERT_TRUE(answered);
      EXPECT_TRUE(dialogEnabled);
      EXPECT_FALSE(editorEnabled);
      EXPECT_FALSE(effectsEnabled);
      EXPECT_TRUE(IsWindowEnabled(editor));
      EXPECT_EQ(IsWindowEnabled(effects) != FALSE, !disabledBefore);
    }
  }
  EnableWindow(effects, TRUE);
  ShowWindow(effects, SW_HIDE);
}

// The host's main window owns the modal dialogs but is never shown: the window the user was
// in is active again when the dialog ends, so the keyboard goes on working there.
TEST_F(DialogTest, TheWindowTheUserWasInIsActiveAgainAfterAModalDialog) {
  HWND editor = GetRolloutHostWindow(GetMaterialEditor());
  ASSERT_NE(editor, nullptr);
  // Activation goes through the display's own events: wait for it, not for a time.
  const auto waitActive = [editor] {
    for (int i = 0; i < 300 && GetActiveWindow() != editor; ++i) {
      Sleep(10);
      PumpHostMessages();
    }
    return GetActiveWindow() == editor;
  };
  ShowWindow(editor, SW_SHOW);
  SetForegroundWindow(editor);
  ASSERT_TRUE(waitActive()) << "the editor never became active";
  NamePicker picker;
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  EXPECT_FALSE(GetCOREInterface7()->DoHitByNameDialog(&picker));
  EXPECT_TRUE(waitActive());
  // A second dialog opening before the first one's activation came back: the window comes
  // back after the second, too.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
    EXPECT_FALSE(GetCOREInterface7()->DoHitByNameDialog(&picker));
    ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
    EXPECT_FALSE(GetCOREInterface7()->DoHitByNameDialog(&picker));
    EXPECT_TRUE(waitActive());
  }
  ShowWindow(editor, SW_HIDE);
}

// A centred dialog stays on the screen where it fits, and its title bar stays in reach
// where it does not.
TEST_F(DialogTest, ACentredWindowStaysOnTheScreen) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  const int sw = work.right - work.left, sh = work.bottom - work.top;
  struct Case {
    const char* what;
    RECT parent;  // x, y, w, h
    SIZE window;
    POINT expected;  // top-left
  };
  const Case cases[] = {
      {"inside the parent", {200, 200, 400, 300}, {200, 100}, {300, 300}},
      {"taller than its parent at the top", {0, 0, 300, 200}, {200, 400}, {50, 0}},
      {"wider than its parent at the left", {0, 100, 100, 400}, {300, 100}, {0, 250}},
      {"beyond the right and bottom", {sw - 100, sh - 100, 200, 200}, {300, 300}, {sw - 300, sh - 300}},
      {"taller than the screen", {0, 0, 300, 200}, {200, sh + 200}, {50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND parent = CreateWindowEx(0, _T("STATIC"), nullptr, WS_POPUP, work.left + c.parent.left,
                                 work.top + c.parent.top, c.parent.right, c.parent.bottom, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND window = CreateWindowEx(0, _T("STATIC"), nullptr, WS_POPUP, 0, 0, c.window.cx, c.window.cy,
                                 parent, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CenterWindow(window, parent);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left - work.left, c.expected.x);
    EXPECT_EQ(r.top - work.top, c.expected.y);
    DestroyWindow(window);
    DestroyWindow(parent);
  }
}

}  // namespace
