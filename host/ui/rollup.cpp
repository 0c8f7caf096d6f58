// The rollup window: pages of dialogs under title bars, scrolled as one column.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "custcont.h"
#include "ui_internal.h"

namespace {

// Layout sizes in client pixels: each page gets a title bar of kTitleHeight, the column starts
// kMargin from the top, and kGap separates a page's body from the next title.
constexpr int kTitleHeight = 18;
constexpr int kMargin = 4;
constexpr int kGap = 4;

}  // namespace

class RollupImpl : public CountedControl, public IRollupWindow {
 public:
  struct Panel {
    HWND dialog = nullptr;
    MSTR title;
    int height = 0;
    bool open = true;
    int category = ROLLUP_CAT_STANDARD;
    // Hit testing in Proc and drawing in Paint both read this value, so it is only current after
    // UpdateLayout has run.
    int titleTop = 0;  // where its title bar was last laid out, in client coordinates
  };

  // Returns the index the page ended up at, or -1 if the dialog could not be created. Pages stay
  // sorted by category, and a new page goes after existing pages of equal category. For example,
  // with categories [1,1,3] and a new category of 2, the search stops before the 3 and the page is
  // inserted at index 2.
  int AppendRollup(HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                   const TCHAR* title, LPARAM param, DWORD flags, int category) override {
    Panel p;
    if (!MakePage(p, inst, dialogTemplate, proc, title, param)) return -1;
    p.open = !(flags & APPENDROLL_CLOSED);
    p.category = category;
    // After every page of a lower or equal category.
    int at = int(panels_.size());
    while (at > 0 && panels_[size_t(at - 1)].category > category) --at;
    panels_.insert(panels_.begin() + at, p);
    UpdateLayout();
    return at;
  }

  // The new page keeps the old slot's open state and category but takes the new title and the
  // height of the new dialog.
  int ReplaceRollup(int index, HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                    const TCHAR* title, LPARAM param, DWORD flags) override {
    if (!Valid(index)) return -1;
    Panel p;
    if (!MakePage(p, inst, dialogTemplate, proc, title, param)) return -1;
    Panel& old = panels_[size_t(index)];
    p.open = old.open;
    p.category = old.category;
    // The old dialog is destroyed only after its slot holds the new page, so any messages sent
    // during destruction find no panel that still refers to it.
    HWND doomed = old.dialog;
    old = p;
    if (IsWindow(doomed)) DestroyWindow(doomed);
    UpdateLayout();
    return index;
  }

  // Fills p only on success; on failure p is left untouched and no window remains. The page height
  // is the dialog's window height when it is created, until SetPageDlgHeight changes it.
  bool MakePage(Panel& p, HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                const TCHAR* title, LPARAM param) {
    if (!hwnd) return false;
    HWND dlg = CreateDialogParam(inst, dialogTemplate, hwnd, proc, param);
    if (!dlg) return false;
    // A page is a child of the rollup, whatever style its template has.
    LONG_PTR style = GetWindowLongPtr(dlg, GWL_STYLE);
    if (!(style & WS_CHILD)) {
      style = (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_CHILD;
      SetWindowLongPtr(dlg, GWL_STYLE, style);
      SetParent(dlg, hwnd);
    }
    RECT r;
    GetWindowRect(dlg, &r);
    p.dialog = dlg;
    p.title = title ? title : _T("");
    p.height = r.bottom - r.top;
    return true;
  }

  // The count is clamped to the pages that exist. For example, with 5 pages, index 3 and count 10
  // remove only pages 3 and 4.
  void DeleteRollup(int index, int count) override {
    if (index < 0 || count <= 0 || index >= int(panels_.size())) return;
    count = std::min(count, int(panels_.size()) - index);
    std::vector<HWND> doomed;
    // Handles are collected before the erase and destroyed after it, so panels_ no longer lists
    // them while they are being torn down.
    for (int i = index; i < index + count; ++i) doomed.push_back(panels_[size_t(i)].dialog);
    panels_.erase(panels_.begin() + index, panels_.begin() + index + count);
    for (HWND d : doomed)
      if (IsWindow(d)) DestroyWindow(d);
    UpdateLayout();
  }

  int GetNumPanels() override { return int(panels_.size()); }
  HWND GetPanelDlg(int i) override { return Valid(i) ? panels_[size_t(i)].dialog : nullptr; }
  int GetPanelIndex(HWND dialog) override {
    for (size_t i = 0; i < panels_.size(); ++i)
      if (panels_[i].dialog == dialog) return int(i);
    return -1;
  }
  void SetPageTitle(int i, const TCHAR* title) override {
    if (!Valid(i)) return;
    panels_[size_t(i)].title = title ? title : _T("");
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  MSTR GetPageTitle(int i) override { return Valid(i) ? panels_[size_t(i)].title : MSTR(); }
  void SetPageDlgHeight(int i, int height) override {
    if (!Valid(i) || height < 0) return;
    panels_[size_t(i)].height = height;
    UpdateLayout();
  }
  int GetPageDlgHeight(int i) override { return Valid(i) ? panels_[size_t(i)].height : 0; }
  void SetPanelOpen(int i, BOOL open) override {
    if (!Valid(i) || panels_[size_t(i)].open == (open != FALSE)) return;
    panels_[size_t(i)].open = open != FALSE;
    UpdateLayout();
  }
  BOOL IsPanelOpen(int i) override { return Valid(i) && panels_[size_t(i)].open; }
  int GetPanelCategory(int i) override { return Valid(i) ? panels_[size_t(i)].category : 0; }
  int GetScrollPos() override { return scroll_; }
  // Clamps against the column height from the last layout, so the range is 0 to total_ minus the
  // client height, and never below 0.
  void SetScrollPos(int pos) override {
    scroll_ = std::clamp(pos, 0, std::max(0, total_ - ClientHeight()));
    UpdateLayout();
  }

  // Computes the column height, clamps the scroll position to it, then moves every page in one
  // deferred batch and resizes the scrollbar. For example, one open page 100 high and one closed
  // page give 4 + (18+100+4+4) + (18+4) = 152. With a 120-pixel client area, the largest scroll
  // position is then 32.
  void UpdateLayout() override {
    if (!hwnd) return;
    RECT c;
    GetClientRect(hwnd, &c);
    // The column's height first, so the scroll position can be clamped.
    int total = kMargin;
    for (auto& p : panels_) total += kTitleHeight + (p.open ? p.height + kGap : 0) + kGap;
    total_ = total;
    scroll_ = std::clamp(scroll_, 0, std::max(0, total_ - int(c.bottom - c.top)));
    int y = kMargin - scroll_;
    // If BeginDeferWindowPos or any DeferWindowPos call fails, defer becomes null and the
    // remaining pages are not moved during this pass.
    HDWP defer = BeginDeferWindowPos(int(panels_.size()));
    for (auto& p : panels_) {
      p.titleTop = y;
      y += kTitleHeight;
      // A page whose dialog no longer exists still gets a title slot, but its body and trailing
      // gap are not added to y.
      if (!IsWindow(p.dialog)) continue;
      RECT r;
      GetWindowRect(p.dialog, &r);
      const int w = r.right - r.left;
      // Pages are centred horizontally but never closer than kMargin to the left edge. For
      // example, in a client area 200 wide, a page 160 wide sits at x=20, and a page 250 wide sits
      // at x=4.
      const int x = std::max(kMargin, int((c.right - c.left) - w) / 2);
      if (p.open) {
        if (defer)
          defer = DeferWindowPos(defer, p.dialog, nullptr, x, y, w, p.height,
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        y += p.height + kGap;
      } else if (defer) {
        defer = DeferWindowPos(defer, p.dialog, nullptr, 0, 0, 0, 0,
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE |
                                   SWP_HIDEWINDOW);
      }
      y += kGap;
    }
    if (defer) EndDeferWindowPos(defer);
    // The range runs from 0 to the full column height, and the page size is the visible height, so
    // the thumb shows how much of the column is on screen.
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, total_, UINT(c.bottom - c.top),
                  scroll_, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
  }

  // Lets a page be dragged to scroll the column. Screen coordinates are used because the dialog
  // itself moves while the column scrolls. For example, a press at screen y=300 with scroll 50,
  // followed by a move to y=280, gives scroll 70.
  void DlgMouseMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_LBUTTONDOWN:
        dragPage_ = dialog;
        dragY_ = ScreenY(dialog, lParam);
        dragScroll_ = scroll_;
        SetCapture(dialog);
        break;
      case WM_MOUSEMOVE:
        if (dragPage_ == dialog && (wParam & MK_LBUTTON))
          SetScrollPos(dragScroll_ - (ScreenY(dialog, lParam) - dragY_));
        break;
      case WM_LBUTTONUP:
        if (dragPage_ == dialog) {
          dragPage_ = nullptr;
          if (GetCapture() == dialog) ReleaseCapture();
        }
        break;
    }
  }
  HWND GetHwnd() override { return hwnd; }

  LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_SIZE: UpdateLayout(); return 0;
      case WM_PAINT: Paint(); return 0;
      // The click is in client coordinates, the same space as titleTop, so a click inside a title
      // bar toggles that page open or closed.
      case WM_LBUTTONDOWN: {
        const int y = short(HIWORD(lp));
        for (size_t i = 0; i < panels_.size(); ++i) {
          if (y >= panels_[i].titleTop && y < panels_[i].titleTop + kTitleHeight) {
            SetPanelOpen(int(i), !panels_[i].open);
            return 0;
          }
        }
        return 0;
      }
      case WM_VSCROLL: {
        int pos = scroll_;
        switch (LOWORD(wp)) {
          case SB_LINEUP: pos -= 16; break;
          case SB_LINEDOWN: pos += 16; break;
          case SB_PAGEUP: pos -= ClientHeight(); break;
          case SB_PAGEDOWN: pos += ClientHeight(); break;
          case SB_THUMBTRACK:
          // The position comes from the 16-bit high word of wParam.
          case SB_THUMBPOSITION: pos = HIWORD(wp); break;
        }
        SetScrollPos(pos);
        return 0;
      }
      case WM_MOUSEWHEEL:
        // One standard wheel notch (delta 120) scrolls 30 pixels, and turning the wheel forward
        // moves the column toward its top.
        SetScrollPos(scroll_ - GET_WHEEL_DELTA_WPARAM(wp) / 4);
        return 0;
      case WM_SETFONT: font_ = HFONT(wp); return 0;
      // The page dialogs are child windows, which Windows destroys along with the rollup, so only
      // the bookkeeping is cleared here.
      case WM_DESTROY: panels_.clear(); return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

 private:
  bool Valid(int i) const { return i >= 0 && i < int(panels_.size()); }
  int ClientHeight() const {
    RECT c;
    GetClientRect(hwnd, &c);
    return c.bottom - c.top;
  }
  static int ScreenY(HWND w, LPARAM lp) {
    POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
    ClientToScreen(w, &p);
    return p.y;
  }
  // Paints the background and title bars. The open page dialogs are child windows and paint
  // themselves over their own areas.
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
    HGDIOBJ old = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (auto& p : panels_) {
      RECT t{kMargin, p.titleTop, c.right - kMargin, p.titleTop + kTitleHeight};
      FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
      MSTR label = (p.open ? MSTR(_T("- ")) : MSTR(_T("+ "))) + p.title;
      DrawText(dc, label.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
  }

  std::vector<Panel> panels_;
  int scroll_ = 0, total_ = 0;
  HWND dragPage_ = nullptr;
  int dragY_ = 0, dragScroll_ = 0;
  HFONT font_ = nullptr;
};

namespace {

// Checks the window class before reading GWLP_USERDATA, so a handle to any other kind of window
// yields null.
RollupImpl* RollupOf(HWND w) {
  if (!w || !IsWindow(w)) return nullptr;
  TCHAR name[32] = {};
  GetClassName(w, name, 32);
  if (_tcscmp(name, ROLLUPWINDOWCLASS) != 0) return nullptr;
  return reinterpret_cast<RollupImpl*>(GetWindowLongPtr(w, GWLP_USERDATA));
}

}  // namespace

void RegisterRollupClass() {
  RegisterHostClass(ROLLUPWINDOWCLASS, ControlProc<RollupImpl>, CS_GLOBALCLASS, LoadCursor(nullptr, IDC_ARROW));
}

// Each successful call adds a use that must be balanced by ReleaseIRollup.
IRollupWindow* GetIRollup(HWND w) {
  RollupImpl* r = RollupOf(w);
  if (r) r->AddUse();
  return r;
}
void ReleaseIRollup(IRollupWindow* r) {
  if (r) static_cast<RollupImpl*>(r)->DropUse();
}
