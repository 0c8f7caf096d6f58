// The command panel's modifier stack: a node's stack is listed, a row chosen opens its
// entry's rollouts, and the panel follows the stack when entries come and go.
#include <memory>
#include <string>
#include <vector>

#include "geomobject.h"
#include "hold.h"
#include "hostdlgids.h"
#include "ui_fixture.h"

namespace {

INT_PTR CALLBACK QuietPage(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A modifier that opens one rollout titled with its name and writes down its editing cycle.
class PanelMod : public Modifier {
 public:
  PanelMod(const TCHAR* name, std::vector<MSTR>& events) : name_(name), events_(events) {}
  ~PanelMod() override { events_.push_back(name_ + _T(" gone")); }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x60); }
  void GetClassName(MSTR& s) override { s = _T("PanelMod"); }
  ChannelMask ChannelsUsed() override { return 0; }
  ChannelMask ChannelsChanged() override { return 0; }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  const TCHAR* GetObjectName() override { return name_.c_str(); }
  void BeginEditParams(Interface*, ULONG, Animatable*) override {
    events_.push_back(name_ + _T(" begin"));
    page_ = GetCOREInterface7()->GetCommandPanel()->AddRollupPage(
        GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_TEST_ROLLOUT), QuietPage, name_.c_str(), 0, 0,
        ROLLUP_CAT_STANDARD);
  }
  void EndEditParams(Interface*, ULONG, Animatable*) override {
    events_.push_back(name_ + _T(" end"));
    GetCOREInterface7()->GetCommandPanel()->DeleteRollupPage(page_);
    page_ = nullptr;
  }

 private:
  MSTR name_;
  std::vector<MSTR>& events_;
  HWND page_ = nullptr;
};

class CommandPanelTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    node = GetCOREInterface()->CreateObjectNode(new MeshObject(), _T("箱"));
    ip->AddModifier(node, new PanelMod(_T("下"), events));
    ip->AddModifier(node, new PanelMod(_T("上"), events));
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    ip->SetCurEditObject(nullptr);
    UiTest::TearDown();
  }
  HWND Panel() { return GetRolloutHostWindow(ip->GetCommandPanel()); }
  HWND List() { return GetDlgItem(Panel(), IDC_HOST_STACK_LIST); }
  std::vector<MSTR> Rows() {
    std::vector<MSTR> rows;
    const int n = int(SendMessage(List(), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TCHAR text[128] = {};
      SendMessage(List(), LB_GETTEXT, i, LPARAM(text));
      rows.push_back(text);
    }
    return rows;
  }
  int Chosen() { return int(SendMessage(List(), LB_GETCURSEL, 0, 0)); }
  // The titles of the panel's rollouts.
  std::vector<MSTR> Pages() {
    std::vector<MSTR> titles;
    IRollupWindow* r = ip->GetCommandPanel()->GetIRollup();
    for (int i = 0; r && i < r->GetNumPanels(); ++i) titles.push_back(r->GetPageTitle(i));
    return titles;
  }
  void ChooseRow(int row) {
    SendMessage(List(), LB_SETCURSEL, WPARAM(row), 0);
    SendMessage(Panel(), WM_COMMAND, MAKEWPARAM(IDC_HOST_STACK_LIST, LBN_SELCHANGE), LPARAM(List()));
    PumpHostMessages();
  }
  Modifier* Mod(int i) { return ip->GetDerivedObject(node)->GetModifier(i); }

  Interface7* ip = GetCOREInterface7();
  INode* node = nullptr;
  std::vector<MSTR> events;
};

TEST_F(CommandPanelTest, TheStackIsListedAndAChosenRowOpensItsRollouts) {
  ip->SetCurEditObject(Mod(0), node);
  EXPECT_EQ(Rows(), (std::vector<MSTR>{_T("上"), _T("下"), _T("Mesh")}));
  EXPECT_EQ(Chosen(), 0);
  EXPECT_EQ(Pages(), std::vector<MSTR>{_T("上")});

  ChooseRow(1);
  EXPECT_EQ(ip->GetCurEditObject(), Mod(1));
  EXPECT_EQ(Pages(), std::vector<MSTR>{_T("下")});
  // The base object has no rollouts of its own.
  ChooseRow(2);
  EXPECT_EQ(ip->GetCurEditObject(), ip->GetDerivedObject(node)->GetObjRef());
  EXPECT_TRUE(Pages().empty());
  ChooseRow(0);
  EXPECT_EQ(events, (std::vector<MSTR>{_T("上 begin"), _T("上 end"), _T("下 begin"), _T("下 end"),
                                       _T("上 begin")}));
}

// The edited modifier leaves the stack (deleted, or undone away): its editing ends before it
// goes, and the panel moves to the top of what is left; undo brings the row back.
TEST_F(CommandPanelTest, ThePanelFollowsTheStackWhenEntriesComeAndGo) {
  Modifier* bottom = Mod(1);
  ip->SetCurEditObject(bottom, node);
  events.clear();
  theHold.Begin();
  ASSERT_TRUE(ip->DeleteModifier(node, bottom));
  theHold.Accept(_T("delete"));
  PumpHostMessages();
  EXPECT_EQ(Rows(), (std::vector<MSTR>{_T("上"), _T("Mesh")}));
  EXPECT_EQ(ip->GetCurEditObject(), Mod(0));
  EXPECT_EQ(Pages(), std::vector<MSTR>{_T("上")});
  EXPECT_EQ(events, (std::vector<MSTR>{_T("下 end"), _T("上 begin")}));

  ASSERT_TRUE(theHold.Undo());
  PumpHostMessages();
  EXPECT_EQ(Rows(), (std::vector<MSTR>{_T("上"), _T("下"), _T("Mesh")}));
  EXPECT_EQ(ip->GetCurEditObject(), Mod(0));
  EXPECT_EQ(Chosen(), 0);

  // Without an undo record the modifier is deleted once the panel lets it go.
  events.clear();
  ip->SetCurEditObject(Mod(1), node);
  theHold.ClearUndoStack();
  ASSERT_TRUE(ip->DeleteModifier(node, Mod(1)));
  PumpHostMessages();
  EXPECT_EQ(events, (std::vector<MSTR>{_T("上 end"), _T("下 begin"), _T("下 end"), _T("上 begin"),
                                       _T("下 gone")}));
}

}  // namespace
