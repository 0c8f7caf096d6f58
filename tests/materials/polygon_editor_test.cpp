// The polygon editor on a real window: layout, selection gestures, node and handle drags,
// adding, deleting, node types, reset, and the "hi_" shape keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "coreinterface.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "hold.h"
#include "hostui.h"
#include "materials/toon/polygon_editor.h"
#include "resource.h"

namespace {

constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

class PolygonEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    theHold.ClearUndoStack();
    poly = static_cast<KvPolygonCtrl*>(GetKvPolygonCtrlDesc()->Create(FALSE));
    holder.SetRef(poly);
    Open(360, 240);
  }
  void TearDown() override {
    if (poly) poly->CreateEditor(nullptr);
    if (top) DestroyWindow(top);
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  void Open(int w, int h) {
    if (top) DestroyWindow(top);
    top = CreateWindowEx(0, _T("STATIC"), _T("advanced"), WS_POPUP | WS_VISIBLE, 30, 30, w + 20, h + 20,
                         nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    frame = CreateWindowEx(0, _T("STATIC"), _T(""), WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 10, 10, w, h, top,
                           HMENU(IDC_POLY_FRAME), GetModuleHandle(nullptr), nullptr);
    poly->CreateEditor(frame);
    ASSERT_NE(poly->EditorMap(), nullptr);
    ed = dynamic_cast<KvPolygonCtrlDlgProc*>(poly->EditorMap()->GetUserDlgProc());
    ASSERT_NE(ed, nullptr);
    hwnd = poly->EditorMap()->GetHWnd();
  }
  IParamBlock2* Block() { return poly->GetParamBlock(0); }
  POINT NodePoint(int i) {
    ed->UpdateScreenPoints();
    return ed->ScreenPoints()[3 * i];
  }
  POINT At(float angleDeg, float radius) {
    KvPolygonCtrlDlgProc::Square sq;
    ed->GetDrawSquare(sq);
    return ed->PlaneToClient(sq, PolyVec{radius * std::sin(angleDeg * kRadiansPerDegree), -radius * std::cos(angleDeg * kRadiansPerDegree)});
  }
  void Mouse(MouseAction a, POINT p, UINT mods = 0) { SendMouse(hwnd, a, p, mods); }
  void Drag(POINT from, POINT to, UINT mods = 0) {
    Mouse(MouseAction::LeftDown, from, mods);
    const int steps = 8;
    for (int s = 1; s <= steps; ++s)
      Mouse(MouseAction::Move,
            POINT{from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps}, mods);
    Mouse(MouseAction::LeftUp, to, mods);
  }
  void DoubleClick(POINT p) {
    SendMessage(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  std::vector<bool> Sel(std::initializer_list<int> on, int n = -1) {
    std::vector<bool> s(n < 0 ? poly->GetNodeCount() : n, false);
    for (int i : on) s[i] = true;
    return s;
  }
  float Angle(int i) { return poly->GetNode(i).angle / kRadiansPerDegree; }
  float Radius(int i) { return poly->GetNode(i).radius; }

  ReferenceHolder holder;
  KvPolygonCtrl* poly = nullptr;
  KvPolygonCtrlDlgProc* ed = nullptr;
  HWND top = nullptr, frame = nullptr, hwnd = nullptr;
};

TEST_F(PolygonEditorTest, OpensOverItsFrameWithThePanelOnTheRight) {
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 361);
  EXPECT_EQ(client.bottom, 241);
  const RECT& area = ed->DrawArea();
  EXPECT_EQ(area.left, 0);
  EXPECT_GT(area.right, 200);
  RECT button;
  GetWindowRect(GetDlgItem(hwnd, IDC_POLY_RESET), &button);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&button), 2);
  EXPECT_GE(button.left, area.right);
  EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_POLY_TYPE_CORNER), BST_CHECKED);
  // The hexagon's top node is straight up from the centre, one radius away.
  KvPolygonCtrlDlgProc::Square sq;
  ASSERT_TRUE(ed->GetDrawSquare(sq));
  const POINT top0 = NodePoint(0);
  EXPECT_EQ(top0.x, sq.sx);
  EXPECT_EQ(top0.y, sq.sy - int(sq.e));
  EXPECT_EQ(ed->ScreenPoints().size(), 19u);

  // A black outline pixel lies on the hexagon's top-right edge; the centre is white.
  UpdateWindow(hwnd);
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(GetPixel(dc, top0.x, top0.y), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, sq.sx + 20, sq.sy + 20), RGB(255, 255, 255));
  ReleaseDC(hwnd, dc);

  poly->CreateEditor(nullptr);
  EXPECT_EQ(poly->EditorMap(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

// A control that goes with its editor open takes the editor along: left, its window would
// go on drawing and editing a control no longer there.
TEST_F(PolygonEditorTest, TheEditorGoesWithItsControl) {
  ASSERT_TRUE(IsWindow(hwnd));
  holder.SetNumRefs(0);  // the control's last reference
  poly = nullptr;
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PolygonEditorTest, ATooSmallAreaDrawsAndEditsNothing) {
  Open(110, 30);
  KvPolygonCtrlDlgProc::Square sq;
  EXPECT_FALSE(ed->GetDrawSquare(sq));
  EXPECT_FALSE(ed->UpdateScreenPoints());
  UpdateWindow(hwnd);
  DoubleClick(POINT{2, 2});
  EXPECT_EQ(poly->GetNodeCount(), 6);
  EXPECT_EQ(ed->HitTestNode(POINT{0, 0}), -1);
}

TEST_F(PolygonEditorTest, SelectionGestures) {
  Mouse(MouseAction::LeftClick, NodePoint(1));
  EXPECT_EQ(ed->Selection(), Sel({1}));
  Mouse(MouseAction::LeftClick, NodePoint(3), INPUT_CTRL);
  EXPECT_EQ(ed->Selection(), Sel({1, 3}));
  Mouse(MouseAction::LeftClick, NodePoint(1), INPUT_CTRL);
  EXPECT_EQ(ed->Selection(), Sel({3})) << "Ctrl-click removes a selected node";
  Mouse(MouseAction::LeftClick, NodePoint(1), INPUT_CTRL);
  // Pressing one node of a multiple selection and releasing leaves it alone selected.
  Mouse(MouseAction::LeftClick, NodePoint(3));
  EXPECT_EQ(ed->Selection(), Sel({3}));
  // Empty space empties; a band from there selects what it touches.
  KvPolygonCtrlDlgProc::Square sq;
  ed->GetDrawSquare(sq);
  Mouse(MouseAction::LeftClick, POINT{sq.sx, sq.sy});
  EXPECT_EQ(ed->Selection(), Sel({}));
  Drag(POINT{sq.sx, sq.sy}, POINT{sq.right + 6, sq.top - 6});  // the upper right quarter
  EXPECT_EQ(ed->Selection(), Sel({0, 1}));
  Drag(POINT{sq.sx, sq.sy}, POINT{sq.right + 6, sq.top - 6}, INPUT_CTRL);
  EXPECT_EQ(ed->Selection(), Sel({})) << "Ctrl toggles";
}

TEST_F(PolygonEditorTest, NodeDragShowsTheDragAndWritesAtRelease) {
  const POINT p0 = NodePoint(0);
  Mouse(MouseAction::LeftDown, p0);
  for (int dx = 1; dx <= 20; ++dx) Mouse(MouseAction::Move, POINT{p0.x + dx, p0.y});
  EXPECT_FLOAT_EQ(Angle(0), 0.0f) << "the block keeps the old value while dragging";
  EXPECT_GT(ed->ScreenPoints()[0].x, p0.x + 10);
  Mouse(MouseAction::LeftUp, POINT{p0.x + 20, p0.y});
  EXPECT_GT(Angle(0), 5.0f);
  EXPECT_LE(Radius(0), 1.0f) << "never outside the circle";
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  theHold.Undo();
  EXPECT_FLOAT_EQ(Angle(0), 0.0f);

  // A right click during a drag drops it.
  Mouse(MouseAction::LeftDown, p0);
  for (int dx = 1; dx <= 20; ++dx) Mouse(MouseAction::Move, POINT{p0.x + dx, p0.y + dx});
  Mouse(MouseAction::RightDown, POINT{p0.x + 20, p0.y + 20});
  Mouse(MouseAction::RightUp, POINT{p0.x + 20, p0.y + 20});
  Mouse(MouseAction::LeftUp, POINT{p0.x + 20, p0.y + 20});
  EXPECT_FLOAT_EQ(Angle(0), 0.0f);
  EXPECT_FLOAT_EQ(Radius(0), 1.0f);
}

TEST_F(PolygonEditorTest, NodeDragStopsAtTheNeighbourRay) {
  // The top node dragged far to the right and down: it stops at node 1's ray (60 degrees)
  // and slides along it, inside the circle.
  Drag(NodePoint(0), At(100, 1.0f));
  EXPECT_LE(Angle(0), 60.01f);
  EXPECT_GT(Angle(0), 40.0f);
  EXPECT_LE(Radius(0), 1.0001f);
}

TEST_F(PolygonEditorTest, DoubleClicksAddAndDeleteNodes) {
  SendMessage(hwnd, WM_COMMAND, IDC_POLY_TYPE_SMOOTH, 0);
  DoubleClick(At(90, 1.1f));
  ASSERT_EQ(poly->GetNodeCount(), 7);
  EXPECT_NEAR(Angle(2), 90.0f, 0.5f) << "between the nodes at 60 and 120 degrees";
  EXPECT_FLOAT_EQ(Radius(2), 1.0f);
  EXPECT_EQ(poly->GetNode(2).type, kPolyBezierSmooth);
  EXPECT_EQ(ed->Selection(), Sel({2}));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  DoubleClick(NodePoint(2));
  EXPECT_EQ(poly->GetNodeCount(), 6);
}

TEST_F(PolygonEditorTest, DeletingKeepsAtLeastThreeNodesAndFillsWideGaps) {
  ed->SetSelection(Sel({3, 4, 5}));
  SendMessage(hwnd, WM_COMMAND, IDC_POLY_DELETE, 0);
  ASSERT_EQ(poly->GetNodeCount(), 4);
  // A tiny node in the middle of the 240-degree gap from 120 degrees round to 0: -120.
  EXPECT_NEAR(Angle(0), -120.0f, 0.01f);
  EXPECT_NEAR(Radius(0), 0.0001f, 1e-7f);
  EXPECT_NEAR(Angle(1), 0.0f, 0.01f);
  ed->SetSelection(Sel({0}));
  SendMessage(hwnd, WM_COMMAND, IDC_POLY_DELETE, 0);
  ASSERT_EQ(poly->GetNodeCount(), 4) << "the gap is filled again";
  Block()->SetCount(kPolyNodeAngle, 3);
  Block()->SetCount(kPolyNodeRadius, 3);
  Block()->SetCount(kPolyNodeType, 3);
  Block()->SetCount(kPolyHandle0, 3);
  Block()->SetCount(kPolyHandle1, 3);
  ed->DeleteNodes({0});
  EXPECT_EQ(poly->GetNodeCount(), 3) << "not below three";

  // Two nodes exactly opposite would be left: gaps of half a turn, which no tiny node fills.
  for (ParamID id : {kPolyNodeAngle, kPolyNodeRadius, kPolyNodeType, kPolyHandle0, kPolyHandle1})
    Block()->SetCount(id, 4);
  const float angles[] = {0.0f, 1.0f, 3.1415927f, 4.0f};
  for (int i = 0; i < 4; ++i) {
    Block()->SetValue(kPolyNodeAngle, 0, angles[i], i);
    Block()->SetValue(kPolyNodeRadius, 0, 1.0f, i);
  }
  ed->DeleteNodes({1, 3});
  EXPECT_EQ(poly->GetNodeCount(), 4) << "two would be left: refused";
}

TEST_F(PolygonEditorTest, ResetWithSmoothNodesGivesTangentHandles) {
  struct Case {
    int count;
    float length;
  } cases[] = {{8, 0.4f}, {32, 0.124f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Block()->SetValue(kPolyNodeResetNum, 0, c.count);
    SendMessage(hwnd, WM_COMMAND, IDC_POLY_TYPE_SMOOTH, 0);
    SendMessage(hwnd, WM_COMMAND, IDC_POLY_RESET, 0);
    ASSERT_EQ(poly->GetNodeCount(), c.count);
    const PolygonNode top = poly->GetNode(0);
    EXPECT_EQ(top.type, kPolyBezierSmooth);
    EXPECT_NEAR(top.inX, -c.length, 0.002f) << "towards the previous node, along the tangent";
    EXPECT_NEAR(top.inY, 0.0f, 1e-5f);
    EXPECT_NEAR(top.outX, c.length, 0.002f);
    EXPECT_EQ(ed->Selection(), std::vector<bool>(c.count, false));
  }
}

TEST_F(PolygonEditorTest, HandleDrags) {
  SendMessage(hwnd, WM_COMMAND, IDC_POLY_TYPE_SMOOTH, 0);
  SendMessage(hwnd, WM_COMMAND, IDC_POLY_RESET, 0);
  Mouse(MouseAction::LeftClick, NodePoint(0));
  ASSERT_EQ(ed->Selection(), Sel({0}));
  const PolygonNode before = poly->GetNode(0);
  const POINT outTip = ed->ScreenPoints()[1];
  const int depth = theHold.UndoDepth();
  // A click on a handle that does not drag writes nothing.
  Mouse(MouseAction::LeftClick, outTip);
  EXPECT_EQ(poly->GetNode(0).inX, before.inX);
  EXPECT_EQ(poly->GetNode(0).inY, before.inY);
  EXPECT_EQ(theHold.UndoDepth(), depth);
  // Dragging the out-handle down mirrors the in-handle.
  Drag(outTip, POINT{outTip.x, outTip.y + 10});
  const PolygonNode after = poly->GetNode(0);
  EXPECT_GT(after.outY, 0.02f);
  EXPECT_FLOAT_EQ(after.inX, -after.outX);
  EXPECT_FLOAT_EQ(after.inY, -after.outY);

  // A bezier corner node: dragging its in-handle to the forward side puts it back on the
  // node's ray, just behind it; the out-handle stays.
  SendMessage(hwnd, WM_COMMAND, IDM_POLY_BEZIER, 0);
  ASSERT_EQ(poly->GetNode(0).type, kPolyBezierCorner);
  const PolygonNode corner = poly->GetNode(0);
  ed->UpdateScreenPoints();
  const POINT inTip = ed->ScreenPoints()[3 * poly->GetNodeCount() - 1];
  Drag(inTip, POINT{NodePoint(0).x + 40, inTip.y});
  const PolygonNode moved = poly->GetNode(0);
  EXPECT_NEAR(moved.inX, -0.001f, 1e-5f) << "just behind the ray: left of the top node";
  EXPECT_EQ(moved.outX, corner.outX);
  EXPECT_EQ(moved.outY, corner.outY);
}

TEST_F(PolygonEditorTest, NodeTypesFromTheMenuCommands) {
  ed->SetSelection(Sel({1, 2}));
  SendMessage(hwnd, WM_COMMAND, IDM_POLY_SMOOTH, 0);
  EXPECT_EQ(poly->GetNode(1).type, kPolyBezierSmooth);
  EXPECT_EQ(poly->GetNode(2).type, kPolyBezierSmooth);
  EXPECT_EQ(poly->GetNode(3).type, kPolyCorner);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_PARAMETER)));
  // A right click on an unselected node selects it alone (the menu is dismissed at once).
  PostMessage(hwnd, WM_CANCELMODE, 0, 0);
  Mouse(MouseAction::RightClick, NodePoint(4));
  EXPECT_EQ(ed->Selection(), Sel({4}));
}

TEST_F(PolygonEditorTest, ShapeKeys) {
  MemIniHandler ini;
  WritePolygonShape(L"hex", poly, &ini);
  wchar_t text[128];
  ASSERT_TRUE(ini.ReadString(L"hex", L"hi_num", text, 128));
  EXPECT_STREQ(text, L"6");
  float angle = 0;
  ASSERT_TRUE(ini.ReadFloat(L"hex", L"hi_1a", angle));
  EXPECT_NEAR(angle, 1.047198f, 1e-6f);
  for (const wchar_t* key : {L"hi_1r", L"hi_1t", L"hi_1h0x", L"hi_1h0y", L"hi_1h1x", L"hi_1h1y"})
    EXPECT_TRUE(ini.ReadString(L"hex", key, text, 128)) << key;
  ASSERT_TRUE(ini.ReadString(L"hex", L"hi_1t", text, 128));
  EXPECT_STREQ(text, L"0");

  // Five nodes with node 3 missing: nodes 0 to 2 as stored, 3 and 4 corners of the reset.
  ini.WriteString(L"five", L"hi_num", L"5");
  for (int i = 0; i < 3; ++i) {
    wchar_t key[32];
    const wchar_t* values[7] = {L"0.1", L"0.5", L"0", L"0", L"0", L"0", L"0"};
    const wchar_t* suffix[7] = {L"a", L"r", L"t", L"h0x", L"h0y", L"h1x", L"h1y"};
    for (int k = 0; k < 7; ++k) {
      swprintf(key, 32, L"hi_%d%ls", i, suffix[k]);
      ini.WriteString(L"five", key, values[k]);
    }
  }
  EXPECT_FALSE(ReadPolygonShape(L"five", poly, &ini));
  ASSERT_EQ(poly->GetNodeCount(), 5);
  EXPECT_FLOAT_EQ(Radius(2), 0.5f);
  EXPECT_NEAR(Angle(3), -144.0f, 0.01f);
  EXPECT_NEAR(Angle(4), -72.0f, 0.01f);
  EXPECT_FLOAT_EQ(Radius(4), 1.0f);

  // The fewest and the most nodes a shape can have are read back whole.
  for (int count : {3, 1024}) {
    poly->ResetNodes(count);
    WritePolygonShape(L"bound", poly, &ini);
    poly->ResetNodes(5);
    EXPECT_TRUE(ReadPolygonShape(L"bound", poly, &ini)) << count;
    EXPECT_EQ(poly->GetNodeCount(), count);
  }
  poly->ResetNodes(5);

  // Counts no editor makes, or no count at all, leave the shape alone.
  for (const wchar_t* count : {L"2", L"-4", L"1025", L"5000", L"many"}) {
    ini.WriteString(L"bad", L"hi_num", count);
    EXPECT_FALSE(ReadPolygonShape(L"bad", poly, &ini)) << count;
    EXPECT_EQ(poly->GetNodeCount(), 5) << count;
  }
  EXPECT_FALSE(ReadPolygonShape(L"none", poly, &ini));
  EXPECT_TRUE(ReadPolygonShape(L"hex", poly, &ini));
  EXPECT_EQ(poly->GetNodeCount(), 6);
}

}  // namespace
