// The curve control's editor window: shown while active in its custom parent, points
// dragged, inserted and deleted with the mouse, each as one undo step.
#include "ui_fixture.h"

namespace {

// Receives the editor's messages.
struct Sink {
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_CC_SEL_CURVEPT && msg <= WM_CC_DEL_CURVEPT) Messages().push_back(msg);
    return DefWindowProc(w, msg, wp, lp);
  }
  static std::vector<UINT>& Messages() {
    static std::vector<UINT> m;
    return m;
  }
};

class CurveEditorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    map = OpenRollout(widget);
    WNDCLASS wc{};
    wc.lpfnWndProc = Sink::Proc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = _T("CurveSinkTest");
    RegisterClass(&wc);
    // A 200 × 150 frame in the rollout, as a curve page has.
    frame = CreateWindowEx(0, _T("STATIC"), nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 200, 150,
                           map->GetHWnd(), nullptr, GetModuleHandle(nullptr), nullptr);
    sink = CreateWindowEx(0, _T("CurveSinkTest"), nullptr, 0, 0, 0, 1, 1, nullptr, nullptr,
                          GetModuleHandle(nullptr), nullptr);
    Sink::Messages().clear();
    curves = NewCurveControl();
    curves->SetNumCurves(1);
    // Zoom 100 pixels a unit in both directions; x 0 at pixel 20, y 0 at pixel 125.
    curves->SetZoomValues(100, 100);
    curves->SetScrollValues(-20, -50);
    curves->SetMessageSink(sink);
  }
  void TearDown() override {
    curves->DeleteThis();
    DestroyWindow(sink);
    UiTest::TearDown();
  }
  ICurve* Curve() { return curves->GetControlCurve(0); }

  HWND frame = nullptr, sink = nullptr;
  ICurveCtl* curves = nullptr;
};

TEST_F(CurveEditorTest, ShownOnlyWhileActiveWithAParent) {
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);
  curves->SetCustomParentWnd(frame);
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);  // not active yet
  curves->SetActive(TRUE);
  HWND editor = GetCurveEditorWindow(curves);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(GetParent(editor), frame);
  RECT r;
  GetClientRect(editor, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  curves->SetActive(FALSE);
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);
  EXPECT_FALSE(IsWindowVisible(editor));
  // A control that goes takes its editor along.
  curves->SetActive(TRUE);
  editor = GetCurveEditorWindow(curves);
  ICurveCtl* doomed = curves;
  curves = NewCurveControl();
  doomed->DeleteThis();
  EXPECT_FALSE(IsWindow(editor));
}

TEST_F(CurveEditorTest, PointsDragInsertAndDeleteAsUndoSteps) {
  curves->SetCustomParentWnd(frame);
  curves->SetActive(TRUE);
  HWND editor = GetCurveEditorWindow(curves);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(Curve()->GetNumPts(), 2);
  // The default line from (0, 0) to (1, 1): its first point is at pixel (20, 125).
  const CurvePoint first = Curve()->GetPoint(0, 0);
  EXPECT_EQ(first.p, CurveXY(0, 0));

  // Drag the first point up by 30 pixels: y 0.3, one undo step.
  SendMouse(editor, MouseAction::LeftDown, {21, 124});
  SendMouse(editor, MouseAction::Move, {20, 110});
  SendMouse(editor, MouseAction::Move, {20, 95});
  SendMouse(editor, MouseAction::LeftUp, {20, 95});
  EXPECT_NEAR(Curve()->GetPoint(0, 0).p.y, 0.3f, 1e-5);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(Sink::Messages().front(), WM_CC_SEL_CURVEPT);
  EXPECT_EQ(Sink::Messages().back(), WM_CC_CHANGE_CURVEPT);

  // Ctrl+click inserts at the cursor, between the two points.
  SendMouse(editor, MouseAction::LeftDown, {70, 75}, INPUT_CTRL);
  SendMouse(editor, MouseAction::LeftUp, {70, 75}, INPUT_CTRL);
  ASSERT_EQ(Curve()->GetNumPts(), 3);
  EXPECT_NEAR(Curve()->GetPoint(0, 1).p.x, 0.5f, 1e-5);
  EXPECT_NEAR(Curve()->GetPoint(0, 1).p.y, 0.5f, 1e-5);
  EXPECT_EQ(theHold.UndoDepth(), 2);

  // A right click deletes it; the ends cannot be deleted.
  SendMouse(editor, MouseAction::RightDown, {20, 95});
  EXPECT_EQ(Curve()->GetNumPts(), 3);
  SendMouse(editor, MouseAction::RightDown, {70, 75});
  EXPECT_EQ(Curve()->GetNumPts(), 2);
  EXPECT_EQ(Sink::Messages().back(), WM_CC_DEL_CURVEPT);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Curve()->GetNumPts(), 3);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Curve()->GetNumPts(), 2);
  EXPECT_EQ(Curve()->GetPoint(0, 0).p, CurveXY(0, 0));

  const std::wstring path = OutputPath(L"curve_editor.png");
  EXPECT_TRUE(WriteWindowPNG(GetRolloutHostWindow(GetMaterialEditor()), path.c_str()));
}

}  // namespace
