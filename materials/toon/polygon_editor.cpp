// The polygon editor's dialog: layout, drawing, hit tests, gestures, selection and commands.
#include "materials/toon/polygon_editor.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "hold.h"
#include "resource.h"

namespace {

// The panel controls that follow the drawing area's right edge.
const int kPanelIds[] = {IDC_POLY_DELETE, IDC_POLY_RESET, IDC_POLY_COUNT_LABEL, IDC_POLY_TYPE_GROUP,
                         IDC_POLY_COUNT_EDIT, IDC_POLY_COUNT_SPIN, IDC_POLY_TYPE_CORNER,
                         IDC_POLY_TYPE_SMOOTH, IDC_POLY_TYPE_BEZIER};

bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The high bit of GetKeyState is set while the key is down, which catches Ctrl even when a
// message's MK_CONTROL flag does not carry it.
bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// the control's editor

void KvPolygonCtrl::CreateEditor(HWND parent) {
  // Any earlier editor is destroyed first, and the member is cleared before the destroy call so it
  // never points at a map that is being torn down.
  if (editorMap_) {
    IParamMap2* map = editorMap_;
    editorMap_ = nullptr;
    DestroyParamMap2(map);
  }
  // With no parent or no block the control is left with no editor at all, because the old one is
  // already gone.
  if (!parent || !block_) return;
  auto* proc = new KvPolygonCtrlDlgProc(this);
  editorMap_ = CreateModelessParamMap2(0, block_, GetCOREInterface()->GetTime(), GetModuleInstance(),
                                       MAKEINTRESOURCE(IDD_POLYGON), parent, proc);
  if (!editorMap_) return;
  RECT r;
  GetClientRect(parent, &r);
  // The dialog is stretched over the parent's whole client area; PlacePanel has already moved the
  // panel to the right edge during WM_INITDIALOG.
  SetWindowPos(editorMap_->GetHWnd(), nullptr, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
               SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  ShowWindow(editorMap_->GetHWnd(), SW_SHOW);
  // The cast checks that the map's procedure is this editor's type before calling Refresh, which
  // builds the screen points now that hwnd_ and area_ exist.
  if (auto* p = dynamic_cast<KvPolygonCtrlDlgProc*>(editorMap_->GetUserDlgProc())) p->Refresh();
}

void KvPolygonCtrl::RefreshEditor() {
  if (!editorMap_) return;
  if (auto* p = dynamic_cast<KvPolygonCtrlDlgProc*>(editorMap_->GetUserDlgProc())) p->Refresh();
}

// ---------------------------------------------------------------------------------------
// life

KvPolygonCtrlDlgProc::KvPolygonCtrlDlgProc(KvPolygonCtrl* ctrl) : ctrl_(ctrl) {}

// Paint selects its old bitmap back into the memory DC before returning, so the bitmap is free to
// delete here.
KvPolygonCtrlDlgProc::~KvPolygonCtrlDlgProc() {
  if (memDC_) DeleteDC(memDC_);
  if (memBitmap_) DeleteObject(memBitmap_);
}

// A thing that is not a polygon control leaves ctrl_ null, so NodeCount is 0 and nothing is drawn
// or hit; every gesture and the selection are dropped because their indices belonged to the old
// control.
void KvPolygonCtrlDlgProc::SetThing(ReferenceTarget* thing) {
  ctrl_ = IsKvPolygonCtrl(thing) ? static_cast<KvPolygonCtrl*>(thing) : nullptr;
  stale_ = true;
  hitIndex_ = -1;
  selection_.clear();
  clickHandled_ = rubberBand_ = handleDrag_ = nodeDrag_ = reload_ = false;
}

// The five node tables must have equal counts; while they differ, indexing them by the angle count
// could run past a shorter table, so drawing and hit tests wait.
bool KvPolygonCtrlDlgProc::TablesConsistent() const {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  if (!b) return false;
  const int n = b->Count(kPolyNodeAngle);
  return b->Count(kPolyNodeRadius) == n && b->Count(kPolyNodeType) == n && b->Count(kPolyHandle0) == n &&
         b->Count(kPolyHandle1) == n;
}

// Marking the points stale makes UpdateScreenPoints read them again from the block, and the whole
// window is invalidated, not just the draw area.
void KvPolygonCtrlDlgProc::Refresh() {
  if (!TablesConsistent()) return;
  stale_ = true;
  UpdateScreenPoints();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// Only the draw area is repainted; the panel controls are not touched.
void KvPolygonCtrlDlgProc::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, &area_, FALSE);
}

// When the node count has changed, the old flags may refer to other nodes, so the whole selection
// is cleared rather than resized.
void KvPolygonCtrlDlgProc::EnsureSelectionSize() {
  const int n = NodeCount();
  if (int(selection_.size()) != n) selection_.assign(n, false);
}

// ---------------------------------------------------------------------------------------
// geometry

bool KvPolygonCtrlDlgProc::GetDrawSquare(Square& sq) const {
  if (!hwnd_) return false;
  // A 1-pixel inset on the left and top and 2 pixels on the right and bottom, then a 12-pixel
  // margin. For area_ {0,0,300,200}: l=1, t=1, r=298, b=198, w=298, h=198, half=87, cx=149, cy=99.
  const int l = area_.left + 1, t = area_.top + 1, r = area_.right - 2, b = area_.bottom - 2;
  const int w = r - l + 1, h = b - t + 1;
  const int half = std::min(w, h) / 2 - 12;
  // Too small an area has no square: nothing is drawn or edited then.
  if (w <= 0 || h <= 0 || half <= 0) return false;
  const int cx = (l + r) / 2, cy = (t + b) / 2;
  sq.left = cx - half;
  sq.top = cy - half;
  // right = left + 2·half − 1, so the square is 2·half pixels wide and e equals half. In the
  // example the square is 62..235 by 12..185, with e=87.
  sq.right = cx - half + 2 * half - 1;
  sq.bottom = cy - half + 2 * half - 1;
  // The mapping centre is the floor of the square's midpoint and can sit one pixel up or left of
  // cx, cy. In the example sx=148 and sy=98.
  sq.sx = (sq.left + sq.right) / 2;
  sq.sy = (sq.top + sq.bottom) / 2;
  sq.e = float(sq.right - sq.left + 1) * 0.5f;
  return true;
}

POINT KvPolygonCtrlDlgProc::PlaneToClient(const Square& sq, PolyVec v) const {
  // A plane distance of 1, the unit circle's radius, becomes e pixels, rounded to the nearest
  // pixel.
  return POINT{sq.sx + int(std::lround(v.x * sq.e)), sq.sy + int(std::lround(v.y * sq.e))};
}

// This is the inverse mapping without rounding; e is positive whenever GetDrawSquare succeeded.
PolyVec KvPolygonCtrlDlgProc::ClientToPlane(const Square& sq, POINT p) const {
  return PolyVec{float(p.x - sq.sx) / sq.e, float(p.y - sq.sy) / sq.e};
}

// The angle runs clockwise from straight up on screen, since y points down. Angle 0 with r=1 gives
// (0, −1), the top; angle π/2 gives (1, 0), the right.
PolyVec KvPolygonCtrlDlgProc::BlockPos(int i) const {
  float a, r;
  ctrl_->GetNodePolar(i, a, r);
  return PolyVec{r * std::sin(a), -r * std::cos(a)};
}

// During a node drag, selected nodes show their dragged polar copy (x = angle, y = radius); the
// block keeps the old values until the commit.
PolyVec KvPolygonCtrlDlgProc::DisplayPos(int i) const {
  if (nodeDrag_ && Selected(i) && i < int(dragCopy_.size())) {
    const PolyVec& d = dragCopy_[i];
    return PolyVec{d.y * std::sin(d.x), -d.y * std::cos(d.x)};
  }
  return BlockPos(i);
}

PolyVec KvPolygonCtrlDlgProc::DisplayIn(int i) const {
  const int n = NodeCount();
  PolyVec h;
  // dragCode_ is n+i for node i's in-handle and 2n+i for its out-handle. With n=5, code 7 gives
  // node 7%5=2 and handle 7/5=1, the in-handle. A smooth node shows dragVec_ as its in-handle
  // whichever handle was grabbed.
  if (handleDrag_ && n > 0 && dragCode_ >= 0 && dragCode_ % n == i) {
    const int type = ctrl_->GetNode(i).type;
    if (type == kPolyBezierSmooth || (type == kPolyBezierCorner && dragCode_ / n == 1)) return dragVec_;
  }
  ctrl_->GetInHandle(i, h.x, h.y);
  return h;
}

PolyVec KvPolygonCtrlDlgProc::DisplayOut(int i) const {
  const int n = NodeCount();
  PolyVec h;
  if (handleDrag_ && n > 0 && dragCode_ >= 0 && dragCode_ % n == i) {
    const int type = ctrl_->GetNode(i).type;
    // A smooth node's out-handle mirrors the dragged vector, so both handles stay opposite while
    // either is dragged.
    if (type == kPolyBezierSmooth) return PolyVec{-dragVec_.x, -dragVec_.y};
    if (type == kPolyBezierCorner && dragCode_ / n == 2) return dragVec_;
  }
  ctrl_->GetOutHandle(i, h.x, h.y);
  return h;
}

// Builds the PolyBezier point list of 3n+1 points: node i at 3i, its out-handle at 3i+1, its
// in-handle at 3i−1 (node 0's at 3n−1, the last control of the closing segment), and node 0 again
// at 3n. With n=3: 0 node0, 1 out0, 2 in1, 3 node1, …, 8 in0, 9 node0.
bool KvPolygonCtrlDlgProc::UpdateScreenPoints() {
  const int n = NodeCount();
  // Fewer than three nodes, or tables of unequal size, draw and hit nothing.
  if (!ctrl_ || n < 3 || !TablesConsistent()) return false;
  // screenCount_ records the count the points were built for; hit tests loop over it rather than
  // over the live count.
  if (int(screen_.size()) != 3 * n + 1) {
    screen_.assign(3 * n + 1, POINT{0, 0});
    screenCount_ = n;
    stale_ = true;
  }
  Square sq;
  if (!GetDrawSquare(sq)) return false;
  // stale_ is cleared only after a rebuild, so a failed square lookup leaves the rebuild pending.
  if (stale_) {
    for (int i = 0; i < n; ++i) {
      const PolyVec p = DisplayPos(i), in = DisplayIn(i), out = DisplayOut(i);
      screen_[3 * i] = PlaneToClient(sq, p);
      screen_[3 * i + 1] = PlaneToClient(sq, PolyVec{p.x + out.x, p.y + out.y});
      screen_[i == 0 ? 3 * n - 1 : 3 * i - 1] = PlaneToClient(sq, PolyVec{p.x + in.x, p.y + in.y});
    }
    screen_[3 * n] = screen_[0];
    stale_ = false;
  }
  return true;
}

// Nodes are tested in index order, so where boxes overlap the lowest index wins.
int KvPolygonCtrlDlgProc::HitTestNode(POINT p) {
  if (!UpdateScreenPoints()) return -1;
  for (int i = 0; i < screenCount_; ++i) {
    const POINT& s = screen_[3 * i];
    if (In(RECT{s.x - 3, s.y - 3, s.x + 4, s.y + 4}, p)) return i;
  }
  return -1;
}

int KvPolygonCtrlDlgProc::HitTestHandle(POINT p) {
  if (!UpdateScreenPoints()) return -1;
  const int n = screenCount_;
  for (int i = 0; i < n; ++i) {
    // Handles exist only on selected nodes that are not plain corners; a corner's handle points
    // are built but never shown or hit.
    if (!Selected(i) || ctrl_->GetNode(i).type == kPolyCorner) continue;
    const POINT in = screen_[i == 0 ? 3 * n - 1 : 3 * i - 1], out = screen_[3 * i + 1];
    // The in-handle is tested before the out-handle, each with a 5×5 box.
    if (In(RECT{in.x - 2, in.y - 2, in.x + 3, in.y + 3}, p)) return n + i;
    if (In(RECT{out.x - 2, out.y - 2, out.x + 3, out.y + 3}, p)) return 2 * n + i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// selection

void KvPolygonCtrlDlgProc::SelectAtPoint(POINT p, int phase, bool ctrl) {
  if (!UpdateScreenPoints()) return;
  EnsureSelectionSize();
  // Phases: 0 is the press, 1 the first move of a drag, 2 the release. clickHandled_ lets only the
  // first phase that acts change the selection for one click.
  if (phase == 0) clickHandled_ = false;
  if (clickHandled_) return;
  const int node = HitTestNode(p);
  if (node >= 0) {
    if (phase == 0) {
      // A Ctrl press, or a press on an already selected node, decides nothing yet: a drag (phase
      // 1) keeps the selection and moves it all, while a release without a move (phase 2) toggles
      // the node with Ctrl or otherwise selects it alone.
      if (ctrl || selection_[node]) {
        Invalidate();
        return;
      }
      selection_.assign(selection_.size(), false);
      selection_[node] = true;
    } else if (phase == 1) {
      selection_[node] = true;
    } else if (ctrl) {
      selection_[node] = !selection_[node];
    } else {
      selection_.assign(selection_.size(), false);
      selection_[node] = true;
    }
  } else if (phase == 0 && !ctrl) {
    selection_.assign(selection_.size(), false);
  }
  clickHandled_ = true;
  Invalidate();
}

void KvPolygonCtrlDlgProc::SelectInRect(POINT a, POINT b, bool ctrl) {
  // A click without movement leaves the selection as the press already set it.
  if (a.x == b.x && a.y == b.y) return;
  if (!UpdateScreenPoints()) return;
  EnsureSelectionSize();
  if (!ctrl) selection_.assign(selection_.size(), false);
  // The band's right and bottom edges are made inclusive; each node's 7×7 box is half-open, and
  // the overlap test mixes the two forms to match.
  const RECT band{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1};
  for (int i = 0; i < screenCount_ && i < int(selection_.size()); ++i) {
    const POINT& s = screen_[3 * i];
    const RECT box{s.x - 3, s.y - 3, s.x + 4, s.y + 4};
    const bool meets = box.left <= band.right && band.left < box.right && box.top <= band.bottom &&
                       band.top < box.bottom;
    if (!meets) continue;
    // With Ctrl each touched node flips; without it, touched nodes join a selection that was just
    // cleared.
    selection_[i] = ctrl ? !selection_[i] : true;
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// drawing

void KvPolygonCtrlDlgProc::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  // The off-screen bitmap is the size of the draw area and is recreated only when that size
  // changes.
  const int w = area_.right - area_.left, h = area_.bottom - area_.top;
  if (w > 0 && h > 0) {
    if (!memDC_) memDC_ = CreateCompatibleDC(dc);
    if (memDC_ && (!memBitmap_ || memW_ != w || memH_ != h)) {
      if (memBitmap_) DeleteObject(memBitmap_);
      memBitmap_ = CreateCompatibleBitmap(dc, w, h);
      memW_ = w;
      memH_ = h;
    }
  }
  if (memDC_ && memBitmap_) {
    HGDIOBJ oldBitmap = SelectObject(memDC_, memBitmap_);
    HDC m = memDC_;
    // The shifted viewport lets all drawing use client coordinates while the pixels land at the
    // bitmap's origin.
    SetViewportOrgEx(m, -area_.left, -area_.top, nullptr);
    RECT inner{area_.left + 1, area_.top + 1, area_.right - 1, area_.bottom - 1};
    FillRect(m, &inner, HBRUSH(GetStockObject(WHITE_BRUSH)));
    Square sq;
    if (GetDrawSquare(sq)) {
      HPEN grey = CreatePen(PS_SOLID, 1, RGB(191, 191, 191));
      HGDIOBJ oldPen = SelectObject(m, grey);
      HGDIOBJ oldBrush = SelectObject(m, GetStockObject(NULL_BRUSH));
      // Ellipse excludes its right and bottom edges, so the grey unit circle's box runs one pixel
      // outside the square on every side.
      Ellipse(m, sq.left - 1, sq.top - 1, sq.right + 2, sq.bottom + 2);
      MoveToEx(m, area_.left, sq.sy, nullptr);
      LineTo(m, area_.right, sq.sy);
      MoveToEx(m, sq.sx, area_.top, nullptr);
      LineTo(m, sq.sx, area_.bottom);
      SelectObject(m, GetStockObject(BLACK_PEN));
      DeleteObject(grey);
      if (UpdateScreenPoints()) {
        const int n = screenCount_;
        PolyBezier(m, screen_.data(), DWORD(screen_.size()));
        // Fills a (2r+1)-pixel square centred on c: 7×7 for r=3, 5×5 for r=2.
        auto box = [&](POINT c, int r, HBRUSH brush) {
          RECT rc{c.x - r, c.y - r, c.x + r + 1, c.y + r + 1};
          FillRect(m, &rc, brush);
        };
        HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH)), white = HBRUSH(GetStockObject(WHITE_BRUSH));
        // Unselected nodes are drawn as solid boxes first; selected nodes are drawn last, as
        // hollow boxes over their own handle lines.
        for (int i = 0; i < n; ++i)
          if (!Selected(i)) box(screen_[3 * i], 3, black);
        for (int i = 0; i < n; ++i) {
          if (!Selected(i)) continue;
          const int type = ctrl_->GetNode(i).type;
          if (type == kPolyCorner) continue;
          const POINT node = screen_[3 * i], in = screen_[i == 0 ? 3 * n - 1 : 3 * i - 1], out = screen_[3 * i + 1];
          // A bezier-corner node gets two separate spokes to its handles; a smooth node gets one
          // line from in to out, passing through the node.
          if (type == kPolyBezierCorner) {
            MoveToEx(m, node.x, node.y, nullptr);
            LineTo(m, in.x, in.y);
            MoveToEx(m, node.x, node.y, nullptr);
            LineTo(m, out.x, out.y);
          } else {
            MoveToEx(m, in.x, in.y, nullptr);
            LineTo(m, out.x, out.y);
          }
          box(in, 2, black);
          box(out, 2, black);
        }
        for (int i = 0; i < n; ++i) {
          if (!Selected(i)) continue;
          box(screen_[3 * i], 3, black);
          box(screen_[3 * i], 2, white);
        }
      }
      // The band is drawn with the null brush still selected, so it is hollow; the +1 makes its
      // far edges inclusive like the band that SelectInRect uses.
      if (rubberBand_) {
        HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        SelectObject(m, dotted);
        Rectangle(m, std::min(press_.x, current_.x), std::min(press_.y, current_.y),
                  std::max(press_.x, current_.x) + 1, std::max(press_.y, current_.y) + 1);
        SelectObject(m, GetStockObject(BLACK_PEN));
        DeleteObject(dotted);
      }
      SelectObject(m, oldBrush);
      SelectObject(m, oldPen);
    }
    FrameRect(m, &area_, HBRUSH(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(m, 0, 0, nullptr);
    // The viewport is reset first, so the bitmap's origin is copied to the draw area's top-left
    // corner.
    BitBlt(dc, area_.left, area_.top, w, h, m, 0, 0, SRCCOPY);
    SelectObject(memDC_, oldBitmap);
  }
  EndPaint(hwnd_, &ps);
  for (int id : kPanelIds)
    if (HWND c = GetDlgItem(hwnd_, id)) RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------------------
// dialog procedure

void KvPolygonCtrlDlgProc::PlacePanel() {
  HWND parent = GetParent(hwnd_);
  RECT dlg;
  GetWindowRect(hwnd_, &dlg);
  const int dialogWidth = dlg.right - dlg.left;
  // The draw area is the parent's client area minus the dialog's own width on the right, and never
  // narrower than zero.
  if (parent)
    GetClientRect(parent, &area_);
  else
    area_ = RECT{0, 0, dialogWidth, dlg.bottom - dlg.top};
  area_.right = std::max(area_.left, area_.right - dialogWidth);
  for (int id : kPanelIds) {
    HWND c = GetDlgItem(hwnd_, id);
    if (!c) continue;
    RECT r;
    GetWindowRect(c, &r);
    // Each control keeps its offset from the dialog's left edge, moved to start at the draw area's
    // right edge. With a 600-pixel client and a 200-pixel dialog, a control 10 pixels in lands at
    // x=410.
    SetWindowPos(c, nullptr, area_.right + r.left - dlg.left, r.top - dlg.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(c, nullptr, TRUE);
  }
}

INT_PTR KvPolygonCtrlDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hwnd, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      hwnd_ = hwnd;
      HDC dc = GetDC(hwnd);
      memDC_ = CreateCompatibleDC(dc);
      ReleaseDC(hwnd, dc);
      PlacePanel();
      // The default radio button matches the default type for new nodes that is set on the next
      // line.
      CheckRadioButton(hwnd, IDC_POLY_TYPE_CORNER, IDC_POLY_TYPE_BEZIER, IDC_POLY_TYPE_CORNER);
      newNodeType_ = kPolyCorner;
      return TRUE;
    }
    case WM_DESTROY:
      // The control forgets its editor only while its map still uses this procedure, so a newer
      // editor's map is not forgotten.
      if (ctrl_ && ctrl_->EditorMap() && ctrl_->EditorMap()->GetUserDlgProc() == this) ctrl_->ForgetEditor();
      hwnd_ = nullptr;
      return FALSE;
    case WM_PAINT:
      Paint();
      return FALSE;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      OnMouse(message, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    // For WM_CAPTURECHANGED, lParam is the window that is taking the capture.
    case WM_CAPTURECHANGED:
      // The capture went elsewhere: the gesture ends without writing.
      if (HWND(lParam) != hwnd && Dragging()) DropDrag();
      return TRUE;
  }
  return FALSE;
}

// The dragged positions and handles are thrown away; marking the points stale makes the next draw
// show the block again.
void KvPolygonCtrlDlgProc::DropDrag() {
  nodeDrag_ = rubberBand_ = handleDrag_ = false;
  stale_ = true;
  Invalidate();
}

void KvPolygonCtrlDlgProc::OnMouse(UINT message, WPARAM wParam, POINT p) {
  const bool ctrl = (wParam & MK_CONTROL) != 0 || CtrlDown();
  switch (message) {
    case WM_MOUSEMOVE: {
      // Without the capture, a move only sets the cursor: a move cross over a node or a shown
      // handle, an arrow elsewhere.
      if (GetCapture() != hwnd_) {
        const bool over = HitTestNode(p) >= 0 || HitTestHandle(p) >= 0;
        SetCursor(LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
        return;
      }
      current_ = p;
      if (handleDrag_) {
        DragHandle();
      } else if (!rubberBand_) {
        nodeDrag_ = true;
        SelectAtPoint(press_, 1, ctrl);
        DragNodes();
      }
      Invalidate();
      return;
    }
    case WM_LBUTTONDOWN: {
      // A press that arrives during a node drag is ignored.
      if (nodeDrag_) return;
      press_ = p;
      if (In(area_, p)) {
        SetFocus(hwnd_);
        current_ = p;
        const int node = HitTestNode(p);
        int code = -1;
        if (node >= 0) {
          hitIndex_ = node;
          SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        } else if ((code = HitTestHandle(p)) >= 0) {
          handleDrag_ = true;
          handleMoved_ = false;
          dragCode_ = code;
          dragVec_ = PolyVec{};
          SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        } else {
          rubberBand_ = true;
        }
        // A handle press leaves the selection alone, because the handle shows only while its node
        // is selected.
        if (!handleDrag_) SelectAtPoint(press_, 0, ctrl);
      }
      nodeDrag_ = false;
      reload_ = true;
      // The capture keeps the moves and the release coming while the mouse is outside the dialog.
      SetCapture(hwnd_);
      return;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() != hwnd_ && !nodeDrag_) return;
      current_ = p;
      nodeDrag_ = false;
      if (rubberBand_) {
        rubberBand_ = false;
        SelectInRect(press_, current_, ctrl);
      } else if (handleDrag_) {
        handleDrag_ = false;
        theHold.Begin();
        CommitHandleDrag();
        theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      } else {
        SelectAtPoint(current_, 2, ctrl);
        theHold.Begin();
        CommitNodeDrag();
        theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      }
      // The points are rebuilt from the block as it was just written.
      stale_ = true;
      Invalidate();
      if (GetCapture() == hwnd_) ReleaseCapture();
      return;
    }
    case WM_LBUTTONDBLCLK: {
      if (!In(area_, p)) return;
      theHold.Begin();
      const int node = HitTestNode(p);
      // A double-click on a node deletes it; anywhere else it adds a node of the radio-selected
      // type. Either way it is one undo step.
      if (node >= 0)
        DeleteNodes({node});
      else
        AddNodeAt(p, newNodeType_);
      theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      Invalidate();
      return;
    }
    case WM_RBUTTONDOWN: {
      // A right press during a gesture cancels it without writing anything.
      if (GetCapture() == hwnd_) {
        ReleaseCapture();
        DropDrag();
        return;
      }
      if (!In(area_, p)) return;
      const int node = HitTestNode(p);
      if (node < 0) return;
      hitIndex_ = node;
      EnsureSelectionSize();
      // Right-clicking an unselected node selects it alone; on a selected node the selection is
      // kept, so the menu acts on every selected node.
      if (!selection_[node]) SelectAtPoint(p, 0, false);
      HMENU menu = LoadMenu(GetModuleInstance(), MAKEINTRESOURCE(IDM_POLYGON));
      HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
      if (popup) {
        const int type = ctrl_->GetNode(node).type;
        // The node's type value is used as the item's position, so the popup's items must appear
        // in type order.
        CheckMenuItem(popup, UINT(type), MF_BYPOSITION | MF_CHECKED);
        POINT s = p;
        ClientToScreen(hwnd_, &s);
        // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, instead of posting
        // WM_COMMAND.
        const int cmd = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, s.x, s.y, 0, hwnd_, nullptr);
        if (cmd) OnCommand(cmd);
      }
      if (menu) DestroyMenu(menu);
      return;
    }
  }
}

void KvPolygonCtrlDlgProc::OnCommand(int id) {
  // Each edit becomes one undo step, and the points are rebuilt from the written block.
  auto undoable = [&](auto&& edit) {
    theHold.Begin();
    edit();
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
    stale_ = true;
    Invalidate();
  };
  switch (id) {
    case IDC_POLY_DELETE: undoable([&] { DeleteSelected(); }); break;
    case IDC_POLY_RESET: undoable([&] { ResetShape(); }); break;
    case IDC_POLY_TYPE_CORNER: newNodeType_ = kPolyCorner; break;
    case IDC_POLY_TYPE_SMOOTH: newNodeType_ = kPolyBezierSmooth; break;
    case IDC_POLY_TYPE_BEZIER: newNodeType_ = kPolyBezierCorner; break;
    case IDM_POLY_CORNER:
    case IDM_POLY_SMOOTH:
    case IDM_POLY_BEZIER: {
      EnsureSelectionSize();
      // The edit reads this fixed copy of the selection, even if selection_ changes while it runs.
      const std::vector<bool> sel = selection_;
      // The menu ids must be consecutive and in the same order as the type constants, so that
      // subtracting the first id yields the type.
      undoable([&] { SetNodeType(sel, id - IDM_POLY_CORNER); });
      break;
    }
  }
}
