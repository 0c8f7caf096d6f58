// The curve control's editor: a child window of the control's custom parent that draws the
// shown curves and lets the user drag, insert and delete points.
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
constexpr int kGrab = 5;  // pixels around a point that grab it

struct Editor {
  ICurveCtl* control = nullptr;
  HWND hwnd = nullptr;
  int curve = -1, point = -1;  // the selected point
  bool dragging = false;
};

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

void Register() {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoEx(HostUiInstance(), kClass, &wc)) return;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = EditorProc;
  wc.hInstance = HostUiInstance();
  wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
  wc.lpszClassName = kClass;
  RegisterClassEx(&wc);
}

}  // namespace

void UpdateCurveEditor(ICurveCtl* control) {
  if (!control) return;
  auto& all = Editors();
  auto it = all.find(control);
  Editor* e = it != all.end() ? it->second : nullptr;
  HWND parent = control->GetCustomParentWnd();
  const bool wanted = control->IsActive() && parent && IsWindow(parent);
  if (e && (!IsWindow(e->hwnd) || GetParent(e->hwnd) != parent)) {
    // Moved to another parent (or its parent went): made again there.
    HWND old = e->hwnd;
    all.erase(control);
    e = nullptr;
    if (IsWindow(old)) DestroyWindow(old);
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
    all[control] = e;
  }
  ShowWindow(e->hwnd, SW_SHOWNA);
  InvalidateRect(e->hwnd, nullptr, FALSE);
}

void CloseCurveEditor(ICurveCtl* control) {
  auto& all = Editors();
  auto it = all.find(control);
  if (it == all.end()) return;
  Editor* e = it->second;
  all.erase(it);
  e->control = nullptr;
  if (IsWindow(e->hwnd))
    DestroyWindow(e->hwnd);
  else
    delete e;
}

HWND GetCurveEditorWindow(ICurveCtl* control) {
  auto& all = Editors();
  auto it = all.find(control);
  return it != all.end() && IsWindowVisible(it->second->hwnd) ? it->second->hwnd : nullptr;
}
