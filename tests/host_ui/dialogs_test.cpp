// Host dialogs answered by tests: message boxes, select-by-name.
#include "ui_fixture.h"

#include "hostdlgids.h"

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

}  // namespace
