// The curve control's editor: a view that draws the shown curves and lets the user drag,
// insert and delete points, zoom (mouse wheel) and pan (middle button). It is a child of the
// control's custom parent, or, for a control without one, sits in a window of its own that
// opens when the control is made active and makes it inactive when the user closes it.
//
// View: a curve point (x, y) lands on pixel (x · zoomH − scrollH, H/2 − scrollV − y · zoomV)
// of the window's client area (H its height): zoom is pixels per unit, scroll a pixel shift.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "../core/curve_editor.h"
#include "curve.h"
#include "custcont.h"
#include "hold.h"
#include "hostui.h"
#include "ui_internal.h"

namespace {

const TCHAR* kClass = _T("ZHostCurveEditor");
const TCHAR* kFrameClass = _T("ZHostCurveWindow");
constexpr int kGrab = 5;      // pixels around a point that grab it
constexpr int kMargin = 16;   // pixels kept around the ranges by ZoomExtents
constexpr int kBarHeight = 28;
constexpr int kZoomExtentsId = 100;
// The own window's view when none shows yet.
constexpr int kDefaultViewW = 420, kDefaultViewH = 280;

struct Editor {
  ICurveCtl* control = nullptr;
  HWND hwnd = nullptr;   // the view
  HWND frame = nullptr;  // the own window, for a control without a custom parent
  int curve = -1, point = -1;  // the selected point
  bool dragging = false;
  bool panning = false;
  POINT panFrom{};
};

// Where the last own window stood: a curve pasted in place of a shown one opens there.
RECT& LastFrameRect() {
  static RECT r{80, 80, 0, 0};
  return r;
}

std::map<ICurveCtl*, Editor*>& Editors() {
  static std::map<ICurveCtl*, Editor*> editors;
  return editors;
}

struct View {
  float zh, zv;
  int sh, sv, h;
  POINT ToPixel(float x, float y) const {
    return {LONG(std::lround(x * zh - float(sh))), LONG(std::lround(float(h) / 2 - float(sv) - y * zv))};
  }
  float X(int px) const { return zh != 0 ? (float(px) + float(sh)) / zh : 0; }
  float Y(int py) const { return zv != 0 ? (float(h) / 2 - float(sv) - float(py)) / zv : 0; }
};

View ViewOf(Editor* e) {
  View v{};
  e->control->GetZoomValues(&v.zh, &v.zv);
  e->control->GetScrollValues(&v.sh, &v.sv);
  RECT r;
  GetClientRect(e->hwnd, &r);
  v.h = r.bottom - r.top;
  return v;
}

bool Shown(ICurveCtl* c, int i) { return (c->GetDisplayMode() >> i) & 1; }

void Tell(Editor* e, UINT msg, int point) {
  HWND sink = e->control->GetMessageSink();
  if (sink && IsWindow(sink))
    SendMessage(sink, msg, WPARAM(point), LPARAM(e->control->GetControlCurve(e->curve)));
}

// The shown, enabled curve point nearest to p within the grab distance.
bool Hit(Editor* e, POINT p, int& curve, int& point) {
  const View v = ViewOf(e);
  int best = kGrab * kGrab + 1;
  for (int c = 0; c < e->control->GetNumCurves(); ++c) {
    ICurve* cv = e->control->GetControlCurve(c);
    if (!cv || !Shown(e->control, c) || !cv->IsEnabled()) continue;
    for (int i = 0; i < cv->GetNumPts(); ++i) {
      const CurvePoint cp = cv->GetPoint(0, i);
      const POINT q = v.ToPixel(cp.p.x, cp.p.y);
      const int d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
      if (d < best) {
        best = d;
        curve = c;
        point = i;
      }
    }
  }
  return best <= kGrab * kGrab;
}

void Paint(Editor* e) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(e->hwnd, &ps);
  RECT r;
  GetClientRect(e->hwnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  const View v = ViewOf(e);
  ICurveCtl* c = e->control;
  const CurveXY xr = c->GetXRange(), yr = c->GetYRange();
  // The ranges' frame and quarter lines.
  HPEN grid = CreatePen(PS_SOLID, 1, RGB(210, 210, 210));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  for (int k = 0; k <= 4; ++k) {
    const float x = xr.x + (xr.y - xr.x) * float(k) / 4, y = yr.x + (yr.y - yr.x) * float(k) / 4;
    POINT a = v.ToPixel(x, yr.x), b = v.ToPixel(x, yr.y);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    a = v.ToPixel(xr.x, y);
    b = v.ToPixel(xr.y, y);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
  }
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  for (int i = 0; i < c->GetNumCurves(); ++i) {
    ICurve* cv = c->GetControlCurve(i);
    if (!cv || !Shown(c, i)) continue;
    const COLORREF color = cv->IsEnabled() ? cv->GetPenColor() : RGB(160, 160, 160);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    oldPen = SelectObject(dc, pen);
    constexpr int kSteps = 128;
    for (int s = 0; s <= kSteps; ++s) {
      const float x = xr.x + (xr.y - xr.x) * float(s) / kSteps;
      const POINT p = v.ToPixel(x, cv->GetValue(0, x, nullptr, FALSE));
      if (s == 0)
        MoveToEx(dc, p.x, p.y, nullptr);
      else
        LineTo(dc, p.x, p.y);
    }
    HBRUSH fill = CreateSolidBrush(color);
    for (int k = 0; k < cv->GetNumPts(); ++k) {
      const CurvePoint cp = cv->GetPoint(0, k);
      const POINT p = v.ToPixel(cp.p.x, cp.p.y);
      RECT box{p.x - 3, p.y - 3, p.x + 4, p.y + 4};
      if (i == e->curve && k == e->point)
        FillRect(dc, &box, fill);
      else
        FrameRect(dc, &box, fill);
    }
    DeleteObject(fill);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  EndPaint(e->hwnd, &ps);
}

LRESULT CALLBACK EditorProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* e = reinterpret_cast<Editor*>(GetWindowLongPtr(w, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    e = reinterpret_cast<Editor*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
    SetWindowLongPtr(w, GWLP_USERDATA, LONG_PTR(e));
    e->hwnd = w;
  }
  if (!e) return DefWindowProc(w, msg, wp, lp);
  const POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
  switch (msg) {
    case WM_PAINT: Paint(e); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      int c = -1, i = -1;
      if (Hit(e, p, c, i)) {
        e->curve = c;
        e->point = i;
        e->dragging = true;
        SetCapture(w);
        theHold.Begin();
        Tell(e, WM_CC_SEL_CURVEPT, i);
      } else if (wp & MK_CONTROL) {
        // Ctrl+click on the first shown, enabled curve inserts a point there.
        for (int k = 0; k < e->control->GetNumCurves(); ++k) {
          ICurve* cv = e->control->GetControlCurve(k);
          if (!cv || !Shown(e->control, k) || !cv->IsEnabled()) continue;
          const View v = ViewOf(e);
          CurvePoint np;
          np.p = CurveXY(v.X(p.x), v.Y(p.y));
          int where = 0;
          while (where < cv->GetNumPts() && cv->GetPoint(0, where).p.x < np.p.x) ++where;
          theHold.Begin();
          e->curve = k;
          e->point = cv->InsertPoint(where, np);
          theHold.Accept(_T("Curve Point Insert"));
          Tell(e, WM_CC_INSERT_CURVEPT, e->point);
          break;
        }
      } else {
        e->curve = e->point = -1;
      }
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (e->panning) {
        int sh = 0, sv = 0;
        e->control->GetScrollValues(&sh, &sv);
        e->control->SetScrollValues(sh - (p.x - e->panFrom.x), sv - (p.y - e->panFrom.y));
        e->panFrom = p;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
      }
      if (!e->dragging) return 0;
      ICurve* cv = e->control->GetControlCurve(e->curve);
      if (!cv || e->point < 0 || e->point >= cv->GetNumPts()) return 0;
      const View v = ViewOf(e);
      CurvePoint cp = cv->GetPoint(0, e->point);
      cp.p = CurveXY(v.X(p.x), v.Y(p.y));
      cv->SetPoint(0, e->point, cp, TRUE, TRUE);
      Tell(e, WM_CC_CHANGE_CURVEPT, e->point);
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (msg == WM_CAPTURECHANGED) e->panning = false;
      if (e->dragging) {
        e->dragging = false;
        if (msg == WM_LBUTTONUP && GetCapture() == w) ReleaseCapture();
        theHold.Accept(_T("Curve Point Move"));
      }
      return 0;
    case WM_RBUTTONDOWN: {
      // Deletes a point between the two ends.
      int c = -1, i = -1;
      if (e->dragging || !Hit(e, p, c, i)) return 0;
      ICurve* cv = e->control->GetControlCurve(c);
      if (i == 0 || i == cv->GetNumPts() - 1) return 0;
      theHold.Begin();
      cv->Delete(i);
      theHold.Accept(_T("Curve Point Delete"));
      e->curve = c;
      Tell(e, WM_CC_DEL_CURVEPT, i);
      e->curve = e->point = -1;
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Zooms about the point under the cursor: Ctrl horizontally only, Shift vertically only.
      POINT at{short(LOWORD(lp)), short(HIWORD(lp))};
      ScreenToClient(w, &at);
      const float f = GET_WHEEL_DELTA_WPARAM(wp) > 0 ? 1.25f : 0.8f;
      const UINT keys = GET_KEYSTATE_WPARAM(wp);
      const View v = ViewOf(e);
      const float x = v.X(at.x), y = v.Y(at.y);
      float zh = v.zh * (keys & MK_SHIFT ? 1.0f : f), zv = v.zv * (keys & MK_CONTROL ? 1.0f : f);
      e->control->SetZoomValues(zh, zv);
      // The curve point under the cursor stays there.
      e->control->SetScrollValues(int(std::lround(x * zh - float(at.x))),
                                  int(std::lround(float(v.h) / 2 - float(at.y) - y * zv)));
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_MBUTTONDOWN:
      e->panning = true;
      e->panFrom = p;
      SetCapture(w);
      return 0;
    case WM_MBUTTONUP:
      e->panning = false;
      if (GetCapture() == w) ReleaseCapture();
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      if (e->dragging) theHold.Accept(_T("Curve Point Move"));
      auto& all = Editors();
      auto it = all.find(e->control);
      if (it != all.end() && it->second == e) all.erase(it);
      delete e;
      return DefWindowProc(w, msg, wp, lp);
    }
  }
  return DefWindowProc(w, msg, wp, lp);
}

// The own window: a bar with the zoom-extents button above the view.
LRESULT CALLBACK FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* control = reinterpret_cast<ICurveCtl*>(GetWindowLongPtr(w, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtr(w, GWLP_USERDATA,
                       LONG_PTR(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams));
      break;
    case WM_SIZE: {
      RECT c;
      GetClientRect(w, &c);
      if (HWND b = GetDlgItem(w, kZoomExtentsId)) MoveWindow(b, 4, 3, 100, kBarHeight - 6, TRUE);
      if (HWND view = FindWindowEx(w, nullptr, kClass, nullptr))
        MoveWindow(view, 0, kBarHeight, c.right, std::max(0L, c.bottom - kBarHeight), TRUE);
      return 0;
    }
    case WM_COMMAND:
      if (control && LOWORD(wp) == kZoomExtentsId && HIWORD(wp) == BN_CLICKED) {
        control->ZoomExtents();
        control->Redraw();
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND view = FindWindowEx(w, nullptr, kClass, nullptr)) SetFocus(view);
      return 0;
    case WM_CLOSE:
      // Closing is the user's way of ending the editing: the control goes inactive and the
      // window with it.
      if (control) control->SetActive(FALSE);
      if (IsWindow(w)) DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      GetWindowRect(w, &LastFrameRect());
      return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

void Register() {
  RegisterHostClass(kClass, EditorProc, CS_DBLCLKS, LoadCursor(nullptr, IDC_CROSS));
  RegisterHostClass(kFrameClass, FrameProc, 0, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
}

Editor* Find(ICurveCtl* control) {
  auto& all = Editors();
  auto it = all.find(control);
  return it != all.end() ? it->second : nullptr;
}

// Destroys the editor's windows (its view's end deletes it).
void Drop(Editor* e) {
  Editors().erase(e->control);
  HWND top = e->frame ? e->frame : e->hwnd;
  if (IsWindow(top))
    DestroyWindow(top);
  else
    delete e;
}

// The own window of a control without a custom parent.
Editor* MakeOwnWindow(ICurveCtl* control) {
  Register();
  RECT frame{0, 0, kDefaultViewW, kDefaultViewH + kBarHeight};
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
  const RECT& at = LastFrameRect();
  HWND f = CreateWindowEx(WS_EX_TOOLWINDOW, kFrameClass, control->GetTitle().c_str(), style, at.left,
                          at.top, frame.right - frame.left, frame.bottom - frame.top,
                          GetCOREInterface()->GetMAXHWnd(), nullptr, HostUiInstance(), control);
  if (!f) return nullptr;
  HWND b = CreateWindowEx(0, _T("BUTTON"), _T("Zoom Extents"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                          0, 0, 10, 10, f, reinterpret_cast<HMENU>(INT_PTR(kZoomExtentsId)),
                          HostUiInstance(), nullptr);
  SendMessage(b, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), 0);
  auto* e = new Editor();
  e->control = control;
  e->frame = f;
  RECT c;
  GetClientRect(f, &c);
  if (!CreateWindowEx(WS_EX_CLIENTEDGE, kClass, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0,
                      kBarHeight, c.right, c.bottom - kBarHeight, f, nullptr, HostUiInstance(), e)) {
    delete e;
    DestroyWindow(f);
    return nullptr;
  }
  Editors()[control] = e;
  return e;
}

}  // namespace

void UpdateCurveEditor(ICurveCtl* control) {
  if (!control) return;
  Editor* e = Find(control);
  HWND parent = control->GetCustomParentWnd();
  if (!parent) {
    // Only making the control active opens an own window; a parent that went takes its
    // editor along.
    if (!e) return;
    if (!e->frame || !control->IsActive()) {
      Drop(e);
      return;
    }
    SetWindowText(e->frame, control->GetTitle().c_str());
    InvalidateRect(e->hwnd, nullptr, FALSE);
    return;
  }
  const bool wanted = control->IsActive() && IsWindow(parent);
  if (e && (e->frame || !IsWindow(e->hwnd) || GetParent(e->hwnd) != parent)) {
    // Moved to another parent (or its parent went, or it had its own window): made again.
    Drop(e);
    e = nullptr;
  }
  if (!wanted) {
    if (e) ShowWindow(e->hwnd, SW_HIDE);
    return;
  }
  if (!e) {
    Register();
    e = new Editor();
    e->control = control;
    RECT r;
    GetClientRect(parent, &r);
    if (!CreateWindowEx(0, kClass, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, r.right, r.bottom,
                        parent, nullptr, HostUiInstance(), e)) {
      delete e;
      return;
    }
    Editors()[control] = e;
  }
  ShowWindow(e->hwnd, SW_SHOWNA);
  InvalidateRect(e->hwnd, nullptr, FALSE);
}

void OpenCurveEditor(ICurveCtl* control) {
  if (!control || !control->IsActive() || control->GetCustomParentWnd()) return;
  Editor* e = Find(control);
  if (!e) e = MakeOwnWindow(control);
  if (!e) return;
  SetWindowText(e->frame, control->GetTitle().c_str());
  ShowWindow(e->frame, SW_SHOW);
  InvalidateRect(e->hwnd, nullptr, FALSE);
}

bool CurveEditorViewSize(ICurveCtl* control, int& w, int& h) {
  w = kDefaultViewW;
  h = kDefaultViewH;
  Editor* e = Find(control);
  RECT r;
  if (!e || !IsWindow(e->hwnd) || !GetClientRect(e->hwnd, &r)) return false;
  w = r.right;
  h = r.bottom;
  return true;
}

void CloseCurveEditor(ICurveCtl* control) {
  Editor* e = Find(control);
  if (!e) return;
  e->control = nullptr;
  Editors().erase(control);
  HWND top = e->frame ? e->frame : e->hwnd;
  if (e->frame) SetWindowLongPtr(e->frame, GWLP_USERDATA, 0);
  if (IsWindow(top))
    DestroyWindow(top);
  else
    delete e;
}

HWND GetCurveEditorWindow(ICurveCtl* control) {
  Editor* e = Find(control);
  if (!e) return nullptr;
  HWND top = e->frame ? e->frame : e->hwnd;
  return IsWindowVisible(top) ? top : nullptr;
}
