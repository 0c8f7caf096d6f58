// The curve control's editor window: shown while active in its custom parent or in a window
// of its own, points dragged, inserted and deleted with the mouse, each as one undo step,
// zoomed and fitted to the ranges.
#include <cmath>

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

// A control without a custom parent opens its own window when made active.
TEST_F(CurveEditorTest, WithoutAParentActiveOpensAnOwnWindowThatClosingEnds) {
  curves->SetTitle(_T("線セット / サイズ"));
  curves->SetActive(TRUE);
  HWND window = GetCurveEditorWindow(curves);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(GetWindowLongPtr(window, GWL_STYLE) & WS_CHILD);
  TCHAR title[64] = {};
  GetWindowText(window, title, 64);
  EXPECT_STREQ(title, _T("線セット / サイズ"));
  HWND view = FindWindowEx(window, nullptr, _T("ZHostCurveEditor"), nullptr);
  ASSERT_NE(view, nullptr);

  // Zoom extents: the ranges fill the view but for a 16-pixel margin, wherever it was scrolled.
  curves->SetYRange(-1, 1);
  curves->SetScrollValues(40, 30);
  curves->ZoomExtents();
  RECT c;
  GetClientRect(view, &c);
  float zh = 0, zv = 0;
  int sh = 0, sv = 0;
  curves->GetZoomValues(&zh, &zv);
  curves->GetScrollValues(&sh, &sv);
  auto px = [&](float x) { return std::lround(x * zh - float(sh)); };
  auto py = [&](float y) { return std::lround(float(c.bottom) / 2 - float(sv) - y * zv); };
  EXPECT_EQ(px(0), 16);
  EXPECT_NEAR(px(1), c.right - 16, 1);
  EXPECT_NEAR(py(-1), c.bottom - 16, 1);
  EXPECT_NEAR(py(1), 16, 1);

  // A point dragged in the own window: the end point (1, 1) down to y 0.
  SendMouse(view, MouseAction::LeftDown, {int(px(1)), int(py(1))});
  SendMouse(view, MouseAction::Move, {int(px(1)), int(py(0))});
  SendMouse(view, MouseAction::LeftUp, {int(px(1)), int(py(0))});
  EXPECT_NEAR(Curve()->GetPoint(0, 1).p.y, 0.0f, 0.02f);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // The wheel zooms in about the cursor: the point under it stays.
  const POINT at{int(px(0.5f)), int(py(0.5f))};
  POINT screen = at;
  ClientToScreen(view, &screen);
  SendMessage(view, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  float zh2 = 0, zv2 = 0;
  curves->GetZoomValues(&zh2, &zv2);
  EXPECT_FLOAT_EQ(zh2, zh * 1.25f);
  EXPECT_FLOAT_EQ(zv2, zv * 1.25f);
  zh = zh2;
  zv = zv2;
  curves->GetScrollValues(&sh, &sv);
  EXPECT_NEAR(px(0.5f), at.x, 1);
  EXPECT_NEAR(py(0.5f), at.y, 1);
  const std::wstring path = OutputPath(L"curve_editor_window.png");
  EXPECT_TRUE(WriteWindowPNG(window, path.c_str()));

  // Activating again keeps the one window; the user closing it makes the control inactive.
  curves->SetActive(TRUE);
  EXPECT_EQ(GetCurveEditorWindow(curves), window);
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(curves->IsActive());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);
  // Made inactive by its owner, the window goes too.
  curves->SetActive(TRUE);
  window = GetCurveEditorWindow(curves);
  ASSERT_NE(window, nullptr);
  curves->SetActive(FALSE);
  EXPECT_FALSE(IsWindow(window));
}

// The own window moves into a parent that is given; a parent that goes does not bring an own
// window up, nor do changes of an active control without one.
TEST_F(CurveEditorTest, OwnWindowAndParentTakeTurns) {
  curves->SetActive(TRUE);
  HWND own = GetCurveEditorWindow(curves);
  ASSERT_NE(own, nullptr);
  curves->SetCustomParentWnd(frame);
  EXPECT_FALSE(IsWindow(own));
  HWND child = GetCurveEditorWindow(curves);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), frame);

  curves->SetCustomParentWnd(nullptr);  // as a closing rollout does
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);
  Curve()->SetPoint(0, 0, CurvePoint{CurveXY(0, 0.5f)});
  curves->Redraw();
  EXPECT_EQ(GetCurveEditorWindow(curves), nullptr);
  EXPECT_TRUE(curves->IsActive());
}

}  // namespace
