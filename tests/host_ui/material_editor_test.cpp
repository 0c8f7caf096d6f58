// The material editor's walk through a material tree: a material or map button goes down to
// what its slot holds (browsing first when it is empty), the bar goes back up and puts
// another object into the shown one's slot.
#include "hold.h"
#include "hostdlgids.h"
#include "hostmaps.h"
#include "ui_fixture.h"

namespace {

class MaterialEditorTest : public UiTest {
 protected:
  HWND Editor() { return GetRolloutHostWindow(GetMaterialEditor()); }
  HWND Bar(int id) { return GetDlgItem(Editor(), id); }
  MSTR BarText(int id) {
    TCHAR buf[256] = {};
    GetWindowText(Bar(id), buf, 256);
    return buf;
  }
  void PressBar(int id) {
    SendMessage(Editor(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Bar(id)));
    PumpHostMessages();
  }
  // Clicks the map button of the widget rollout the editor shows.
  void ClickMapButton() {
    IParamMap2* shown = widget->block->GetMap(0);
    ASSERT_NE(shown, nullptr);
    HWND button = GetDlgItem(shown->GetHWnd(), IDC_MAP);
    RECT r;
    GetClientRect(button, &r);
    SendMouse(button, MouseAction::LeftClick, {r.right / 2, r.bottom / 2});
    PumpHostMessages();
  }
};

TEST_F(MaterialEditorTest, ButtonsGoDownToWhatTheyHoldAndTheBarGoesBackUp) {
  auto* child = new Checker();
  child->SetName(_T("市松"));
  widget->block->SetValue(kMap, 0, static_cast<ReferenceTarget*>(child));
  EditInMaterialEditor(widget);
  ShowWindow(Editor(), SW_SHOWNOACTIVATE);
  EXPECT_FALSE(IsWindowEnabled(Bar(IDC_HOST_MTL_PARENT)));
  EXPECT_FALSE(IsWindowEnabled(Bar(IDC_HOST_MTL_TYPE)));  // the top level has no slot
  theHold.ClearUndoStack();

  // Down: the held map shows, without a browser and without an undo step.
  ClickMapButton();
  EXPECT_EQ(GetMaterialEditorObject(), child);
  EXPECT_EQ(widget->block->GetMap(0), nullptr);
  EXPECT_TRUE(IsWindowEnabled(Bar(IDC_HOST_MTL_PARENT)));
  EXPECT_TRUE(IsWindowEnabled(Bar(IDC_HOST_MTL_TYPE)));
  EXPECT_EQ(BarText(IDC_HOST_MTL_TYPE), _T("Checker"));
  EXPECT_EQ(BarText(IDC_HOST_MTL_PATH), _T("ウィジェット > 市松"));
  EXPECT_EQ(theHold.UndoDepth(), 0);

  // The bar's type button puts another map into the slot and shows it; undo puts the first back.
  ModalAnswer pickWidget;
  pickWidget.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
  ASSERT_TRUE(AnswerNextModalDialog(pickWidget));
  PressBar(IDC_HOST_MTL_TYPE);
  Texmap* replaced = widget->block->GetTexmap(kMap);
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, child);
  EXPECT_EQ(GetMaterialEditorObject(), replaced);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // Cancelled, nothing changes.
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  PressBar(IDC_HOST_MTL_TYPE);
  EXPECT_EQ(widget->block->GetTexmap(kMap), replaced);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // Up: the widget again, with its rollout; at the top the button is off.
  PressBar(IDC_HOST_MTL_PARENT);
  EXPECT_EQ(GetMaterialEditorObject(), widget);
  ASSERT_NE(widget->block->GetMap(0), nullptr);
  EXPECT_FALSE(IsWindowEnabled(Bar(IDC_HOST_MTL_PARENT)));
  EXPECT_FALSE(MaterialEditorGoToParent());
  EXPECT_EQ(BarText(IDC_HOST_MTL_PATH), _T("ウィジェット"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(widget->block->GetTexmap(kMap), child);
  map = widget->block->GetMap(0);
  map->Invalidate();
  EXPECT_EQ(Text(IDC_MAP), _T("市松"));
  map = nullptr;
}

TEST_F(MaterialEditorTest, AnEmptySlotBrowsesAndGoesDownToTheNewMap) {
  EditInMaterialEditor(widget);
  ShowWindow(Editor(), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(AnswerNextModalDialog(ModalAnswer{.end = IDCANCEL}));
  ClickMapButton();
  EXPECT_EQ(widget->block->GetTexmap(kMap), nullptr);
  EXPECT_EQ(GetMaterialEditorObject(), widget);

  ModalAnswer pickChecker;
  pickChecker.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
  ASSERT_TRUE(AnswerNextModalDialog(pickChecker));
  ClickMapButton();
  Texmap* made = widget->block->GetTexmap(kMap);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassID(), CHECKER_CLASS_ID);
  EXPECT_EQ(GetMaterialEditorObject(), made);
  ASSERT_TRUE(MaterialEditorGoToParent());
  EXPECT_EQ(GetMaterialEditorObject(), widget);
}

TEST_F(MaterialEditorTest, ANewTopLevelForgetsTheWayUp) {
  auto* child = new Checker();
  widget->block->SetValue(kMap, 0, static_cast<ReferenceTarget*>(child));
  EditInMaterialEditor(widget);
  ClickMapButton();
  ASSERT_EQ(GetMaterialEditorObject(), child);
  auto* other = new Widget();
  EditInMaterialEditor(other);
  EXPECT_FALSE(MaterialEditorGoToParent());
  EXPECT_EQ(GetMaterialEditorObject(), other);
  EditInMaterialEditor(nullptr);
  other->DeleteMe();
}

}  // namespace
