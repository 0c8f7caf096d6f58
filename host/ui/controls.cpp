// Custom controls: spinner, custom edit, custom button, colour swatch.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "coreinterface.h"
#include "custcont.h"
#include "ref.h"
#include "ui_internal.h"

DADMgr::~DADMgr() = default;

HINSTANCE HostUiInstance() {
  HMODULE self = nullptr;
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCTSTR>(&HostUiInstance), &self);
  return self;
}

// Registers the class only once per module: if this module already has a class of that name, its
// first registration stays and the arguments are ignored.
void RegisterHostClass(const TCHAR* name, WNDPROC proc, UINT style, HCURSOR cursor, HBRUSH background) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoEx(HostUiInstance(), name, &wc)) return;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = HostUiInstance();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassEx(&wc);
}

// Sends message to the control's parent the way WM_COMMAND is laid out: low word of wParam is the
// control's id, high word is the given code, and lParam is the control's own handle. A control
// without a parent notifies nobody.
void NotifyParent(HWND control, UINT message, WORD high) {
  HWND parent = GetParent(control);
  if (!parent) return;
  const WORD id = WORD(GetDlgCtrlID(control));
  SendMessage(parent, message, MAKEWPARAM(id, high), LPARAM(control));
}

// Formats with the precision clamped to 0..9, then trims trailing zeros. For example, 1.5 at
// precision 3 gives "1.500", which is trimmed to "1.5". A value of -0.001 at precision 2 gives
// "-0.00", which is trimmed to "-0.0" and then shown as "0.0".
MSTR FormatFloat(float v, int precision) {
  TCHAR buf[64];
  _sntprintf(buf, 64, _T("%.*f"), std::clamp(precision, 0, 9), double(v));
  // _sntprintf does not terminate a truncated result, so the last character is set to the
  // terminator by hand.
  buf[63] = 0;
  MSTR s = buf;
  // Trailing zeros go, but one decimal stays: "1.5", "100.0".
  if (s.find(_T('.')) != MSTR::npos) {
    while (s.size() > 1 && s.back() == _T('0') && s[s.size() - 2] != _T('.')) s.pop_back();
  }
  if (s == _T("-0.0")) s = _T("0.0");
  return s;
}

// The high bit of GetKeyState is set while the key is down, as of the message being processed.
bool CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool AltHeld() { return (GetKeyState(VK_MENU) & 0x8000) != 0; }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

namespace {

// A tooltip for one control window, made when first needed.
class Tooltip {
 public:
  ~Tooltip() {
    if (tip_) DestroyWindow(tip_);
  }
  // Creates the tooltip window on the first call and registers owner as its single tool.
  // TTF_IDISHWND makes the tool the whole owner window, and TTF_SUBCLASS lets the tooltip watch
  // the owner's mouse messages itself. Later calls only replace the text and switch the tooltip on
  // or off.
  void Set(HWND owner, bool on, const TCHAR* text) {
    // text_ holds the text whose pointer is passed in TTM_UPDATETIPTEXT and is what Text()
    // returns; null becomes empty.
    text_ = text ? text : _T("");
    on_ = on;
    if (!tip_) {
      tip_ = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                            nullptr, HostUiInstance(), nullptr);
      if (!tip_) return;
      TOOLINFO ti{};
      ti.cbSize = sizeof(ti);
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = owner;
      ti.uId = UINT_PTR(owner);
      ti.lpszText = const_cast<TCHAR*>(_T(""));
      SendMessage(tip_, TTM_ADDTOOL, 0, LPARAM(&ti));
    }
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = owner;
    ti.uId = UINT_PTR(owner);
    ti.lpszText = const_cast<TCHAR*>(text_.c_str());
    SendMessage(tip_, TTM_UPDATETIPTEXT, 0, LPARAM(&ti));
    SendMessage(tip_, TTM_ACTIVATE, on ? TRUE : FALSE, 0);
  }
  const MSTR& Text() const { return text_; }

 private:
  HWND tip_ = nullptr;
  MSTR text_;
  bool on_ = false;
};

// The window at screen point p: first among the windows of w's own top-level window (drags
// between buttons of one host window do not depend on what else is on screen), else the
// screen's.
// A child that answers HTTRANSPARENT to the hit test (a group box) is passed over for what lies
// under it, as the system's own pointing does: a drop onto a button inside a group box found
// the box.
HWND WindowUnder(HWND w, POINT p) {
  // Starts at the top-level window and descends one level at a time. At each level it takes the
  // first child in z order that is visible, not WS_EX_TRANSPARENT, contains p, and does not answer
  // HTTRANSPARENT. It stops when a level has no such child.
  HWND root = GetAncestor(w, GA_ROOT);
  HWND cur = root;
  for (;;) {
    HWND next = nullptr;
    for (HWND c = GetWindow(cur, GW_CHILD); c && !next; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      if (!(GetWindowLongPtr(c, GWL_STYLE) & WS_VISIBLE) || (GetWindowLongPtr(c, GWL_EXSTYLE) & WS_EX_TRANSPARENT) ||
          !GetWindowRect(c, &r) || !PtInRect(&r, p))
        continue;
      // WM_NCHITTEST takes screen coordinates, which is what p already is.
      if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTTRANSPARENT) next = c;
    }
    if (!next) break;
    cur = next;
  }
  // If nothing was found below the root, the system's own pick at p decides, so a drop can also
  // land outside the host window.
  if (cur && cur != root) return cur;
  return WindowFromPoint(p);
}

template <class T>
T* ObjectOf(HWND window, const TCHAR* cls) {
  // The class name is checked before GWLP_USERDATA is read as a T pointer. A window of any other
  // class, or a destroyed one, gives null instead of a wrong cast.
  if (!window || !IsWindow(window)) return nullptr;
  TCHAR name[32] = {};
  GetClassName(window, name, 32);
  if (_tcscmp(name, cls) != 0) return nullptr;
  return reinterpret_cast<T*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

void FillFrame(HDC dc, const RECT& r, bool sunken) {
  // DrawEdge takes a non-const rectangle; without BF_ADJUST it leaves it unchanged.
  DrawEdge(dc, const_cast<RECT*>(&r), sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

}  // namespace

// =======================================================================================
// spinner

class SpinnerImpl : public CountedControl, public ISpinnerControl {
 public:
  float GetFVal() override { return value_; }
  // Rounds to the nearest whole number: 2.5 gives 3.
  int GetIVal() override { return int(std::lround(value_)); }
  // A scale of zero or below would make dragging do nothing, so it falls back to 0.1.
  void SetScale(float s) override { scale_ = s > 0 ? s : 0.1f; }
  float GetScale() override { return scale_; }
  // Store clamps the value into the limits, rounds it for integer spinners and drops non-finite
  // input. The indeterminate state is cleared and the edit is refreshed in every case.
  void SetValue(float v, int notify) override {
    Store(v);
    indeterminate_ = false;
    ShowInEdit();
    if (notify) NotifyParent(hwnd, CC_SPINNER_CHANGE, 0);
  }
  void SetValue(int v, int notify) override { SetValue(float(v), notify); }
  // Reversed limits are swapped, so (10, 0) gives 0..10. With limitCurValue the current value is
  // clamped at once; it is not rounded and no change is reported.
  void SetLimits(float lo, float hi, int limitCurValue) override {
    lo_ = std::min(lo, hi);
    hi_ = std::max(lo, hi);
    if (limitCurValue) {
      value_ = std::clamp(value_, lo_, hi_);
      ShowInEdit();
    }
  }
  void SetLimits(int lo, int hi, int limitCurValue) override {
    SetLimits(float(lo), float(hi), limitCurValue);
  }
  float GetMin() override { return lo_; }
  float GetMax() override { return hi_; }
  void SetResetValue(float v) override {
    reset_ = v;
    hasReset_ = true;
  }
  // EDIT_NONE is treated as a float edit. The current value is stored again so an integer spinner
  // rounds it, for example 2.6 to 3, before it is shown.
  void LinkToEdit(HWND edit, EditSpinnerType type) override {
    edit_ = edit;
    type_ = type == EDIT_NONE ? EDIT_FLOAT : type;
    LinkEditToSpinner(edit, this);
    Store(value_);
    ShowInEdit();
  }
  EditSpinnerType GetEditType() override { return type_; }
  void SetIndeterminate(BOOL on) override {
    indeterminate_ = on != FALSE;
    ShowInEdit();
  }
  BOOL IsIndeterminate() override { return indeterminate_; }
  void SetKeyBrackets(BOOL on) override {
    if (brackets_ == (on != FALSE)) return;
    brackets_ = on != FALSE;
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  }
  BOOL GetKeyBrackets() override { return brackets_; }
  void Enable(BOOL on) override {
    if (hwnd) EnableWindow(hwnd, on);
    if (edit_ && IsWindow(edit_)) EnableWindow(edit_, on);
  }
  BOOL IsEnabled() override { return hwnd && IsWindowEnabled(hwnd); }
  HWND GetHwnd() override { return hwnd; }

  // Parses the edit's text as a leading number. "12abc" is taken as 12, while "abc" or an infinity
  // is rejected and the edit shows the old value again. An accepted value is clamped, so typing
  // 500 against a limit of 100 shows 100.
  bool TakeEditText(const MSTR& text) {
    TCHAR* end = nullptr;
    const double v = _tcstod(text.c_str(), &end);
    const bool ok = end != text.c_str() && std::isfinite(v);
    if (!ok) {
      ShowInEdit();  // nonsense typed: the old value comes back
      return false;
    }
    const float before = value_;
    Store(float(v));
    indeterminate_ = false;
    ShowInEdit();
    // Entering the value it already has is no edit.
    if (value_ != before) NotifyParent(hwnd, CC_SPINNER_CHANGE, 0);
    return true;
  }
  void EditGone() { edit_ = nullptr; }

  // Window procedure of the spinner window, which is split into an upper (increase) half and a
  // lower (decrease) half.
  LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_PAINT: Paint(); return 0;
      // Paint fills the whole client area, so the background is not erased first.
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: {
        // The button pressed is taken from which half of the control the press landed in. The
        // value at press time is kept in start_ so a right click can cancel the drag.
        if (!IsWindowEnabled(hwnd)) return 0;
        SetCapture(hwnd);
        dragging_ = true;
        moved_ = false;
        startY_ = short(HIWORD(lp));
        lastY_ = startY_;
        start_ = value_;
        RECT r;
        GetClientRect(hwnd, &r);
        up_ = startY_ < (r.bottom - r.top) / 2;
        NotifyParent(hwnd, CC_SPINNER_BUTTONDOWN, 0);
        return 0;
      }
      case WM_MOUSEMOVE: {
        if (!dragging_) return 0;
        const int y = short(HIWORD(lp));
        // A dead zone of 2 pixels separates a click from a drag. Once moved_ is set, every move
        // counts, and the first step is measured from the press point.
        if (!moved_ && std::abs(y - startY_) < 2) return 0;
        moved_ = true;
        // Ctrl multiplies the step by 10 and Alt divides it by 10. For example, with scale 0.1,
        // dragging up 5 pixels adds 0.5, or 5.0 with Ctrl held.
        float step = scale_;
        if (wp & MK_CONTROL) step *= 10.0f;
        if (AltHeld()) step *= 0.1f;
        // Moving up raises the value, one step per pixel since the last move.
        const float v = value_ + float(lastY_ - y) * step;
        lastY_ = y;
        Store(v);
        ShowInEdit();
        // High word 1 marks an interim change during the drag; the release sends a final change
        // with high word 0.
        NotifyParent(hwnd, CC_SPINNER_CHANGE, 1);
        return 0;
      }
      case WM_LBUTTONUP: {
        if (!dragging_) return 0;
        dragging_ = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        // A click without a drag steps once in the direction of the pressed half. An integer
        // spinner steps at least 1: a scale of 0.1 gives a step of 1.
        if (!moved_) {
          float step = type_ == EDIT_INT ? std::max(1.0f, std::round(scale_)) : scale_;
          if (wp & MK_CONTROL) step *= 10.0f;
          SetValue(value_ + (up_ ? step : -step), TRUE);
        } else {
          NotifyParent(hwnd, CC_SPINNER_CHANGE, 0);
        }
        NotifyParent(hwnd, CC_SPINNER_BUTTONUP, 1);
        return 0;
      }
      // A right click during a drag puts back the value from the press, and no change notification
      // is sent. Otherwise it sets the reset value or, if none is set, 0 clamped into the limits,
      // so limits of 5..10 give 5.
      case WM_RBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd)) return 0;
        if (dragging_) {
          // A right click during a drag cancels it.
          dragging_ = false;
          if (GetCapture() == hwnd) ReleaseCapture();
          Store(start_);
          ShowInEdit();
          NotifyParent(hwnd, CC_SPINNER_BUTTONUP, 0);
          return 0;
        }
        NotifyParent(hwnd, CC_SPINNER_BUTTONDOWN, 0);
        SetValue(hasReset_ ? reset_ : std::clamp(0.0f, lo_, hi_), TRUE);
        NotifyParent(hwnd, CC_SPINNER_BUTTONUP, 1);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Another window took the mouse capture. The drag ends where it is, without restoring the
        // value, and the release is reported.
        if (dragging_ && HWND(lp) != hwnd) {
          dragging_ = false;
          NotifyParent(hwnd, CC_SPINNER_BUTTONUP, 1);
        }
        return 0;
      case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

 private:
  // Order of steps: non-finite input is ignored, then the value is clamped, then rounded for
  // integer spinners. With limits 0..10 on an integer spinner, 12.7 gives 10 and 3.5 gives 4.
  void Store(float v) {
    if (!std::isfinite(v)) return;
    v = std::clamp(v, lo_, hi_);
    if (type_ == EDIT_INT) v = std::round(v);
    value_ = v;
  }
  // The linked window is normally a custom edit, whose WM_SETTEXT handler passes the text to its
  // inner edit. An indeterminate spinner shows empty text.
  void ShowInEdit() {
    if (!edit_ || !IsWindow(edit_)) return;
    MSTR text;
    if (!indeterminate_)
      text = type_ == EDIT_INT ? IntText() : FormatFloat(value_);
    SetWindowText(edit_, text.c_str());
  }
  MSTR IntText() const {
    TCHAR buf[32];
    _sntprintf(buf, 32, _T("%d"), int(std::lround(value_)));
    buf[31] = 0;
    return buf;
  }
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // The half pressed during a drag is drawn sunken; the arrow triangles sit 3 to 7 pixels above
    // and below the middle.
    const int mid = (r.bottom - r.top) / 2;
    RECT top{r.left, r.top, r.right, mid}, bottom{r.left, mid, r.right, r.bottom};
    FillFrame(dc, top, dragging_ && up_);
    FillFrame(dc, bottom, dragging_ && !up_);
    const bool on = IsWindowEnabled(hwnd);
    HBRUSH arrow = GetSysColorBrush(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HGDIOBJ old = SelectObject(dc, arrow);
    SelectObject(dc, GetStockObject(NULL_PEN));
    const int cx = (r.left + r.right) / 2;
    POINT upTri[3] = {{cx - 3, mid - 3}, {cx + 4, mid - 3}, {cx, mid - 7}};
    POINT downTri[3] = {{cx - 3, mid + 3}, {cx + 4, mid + 3}, {cx, mid + 7}};
    Polygon(dc, upTri, 3);
    Polygon(dc, downTri, 3);
    SelectObject(dc, old);
    // Key brackets are shown as a red frame around the whole control.
    if (brackets_) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FrameRect(dc, &r, red);
      DeleteObject(red);
    }
    EndPaint(hwnd, &ps);
  }

  // The default limits of plus and minus 1e30 leave the value effectively unbounded until
  // SetLimits is called.
  float value_ = 0.0f, lo_ = -1e30f, hi_ = 1e30f, scale_ = 0.1f, reset_ = 0.0f;
  bool hasReset_ = false;
  EditSpinnerType type_ = EDIT_FLOAT;
  HWND edit_ = nullptr;
  bool indeterminate_ = false, brackets_ = false;
  bool dragging_ = false, moved_ = false, up_ = true;
  int startY_ = 0, lastY_ = 0;
  float start_ = 0.0f;
};

// Entry points for code that holds only the spinner pointer; a null spinner is ignored.
bool SpinnerTakeEditText(SpinnerImpl* spinner, const MSTR& text) {
  return spinner && spinner->TakeEditText(text);
}
void SpinnerEditGone(SpinnerImpl* spinner) {
  if (spinner) spinner->EditGone();
}

// =======================================================================================
// custom edit

class CustEditImpl : public CountedControl, public ICustEdit {
 public:
  void GetText(TCHAR* text, int max) override {
    if (text && max > 0) GetWindowText(edit_, text, max);
  }
  // Allocates for the reported length plus the terminator, then cuts the string at the first
  // terminator, because the text copied can be shorter than the length reported.
  MSTR GetText() override {
    const int n = GetWindowTextLength(edit_);
    MSTR s(size_t(n) + 1, _T('\0'));
    GetWindowText(edit_, s.data(), n + 1);
    s.resize(_tcslen(s.c_str()));
    return s;
  }
  // modified_ is cleared after SetWindowText. The EN_CHANGE that the inner edit sends during the
  // call has already marked the text as typed, so clearing it first would not stick.
  void SetText(const TCHAR* text) override {
    SetWindowText(edit_, text ? text : _T(""));
    modified_ = false;
  }
  void SetText(int v) override {
    TCHAR buf[32];
    _sntprintf(buf, 32, _T("%d"), v);
    buf[31] = 0;
    SetText(buf);
  }
  void SetText(float v, int precision) override { SetText(FormatFloat(v, precision).c_str()); }
  // valid is set when at least one digit was parsed, so "abc" gives 0 with valid false. The long
  // result is narrowed to int.
  int GetInt(BOOL* valid) override {
    const MSTR s = GetText();
    TCHAR* end = nullptr;
    const long v = _tcstol(s.c_str(), &end, 10);
    if (valid) *valid = end != s.c_str();
    return int(v);
  }
  float GetFloat(BOOL* valid) override {
    const MSTR s = GetText();
    TCHAR* end = nullptr;
    const double v = _tcstod(s.c_str(), &end);
    if (valid) *valid = end != s.c_str() && std::isfinite(v);
    return float(v);
  }
  void WantReturn(BOOL on) override { wantReturn_ = on != FALSE; }
  // Reading the flag clears it, so each Return is reported once.
  BOOL GotReturn() override {
    const bool got = gotReturn_;
    gotReturn_ = false;
    return got;
  }
  void GiveFocus() override { SetFocus(edit_); }
  BOOL HasFocus() override { return GetFocus() == edit_; }
  void SetTooltip(BOOL on, const TCHAR* text) override { tip_.Set(edit_, on, text); }
  void Enable(BOOL on) override { EnableWindow(hwnd, on); }
  BOOL IsEnabled() override { return IsWindowEnabled(hwnd); }
  HWND GetHwnd() override { return hwnd; }

  void LinkSpinner(SpinnerImpl* s) { spinner_ = s; }

  // The text was entered (Return, or the focus left after a change).
  void Enter() {
    modified_ = false;
    // A linked spinner takes the text and reports its own CC_SPINNER_CHANGE, so the parent gets no
    // WM_CUSTEDIT_ENTER in that case.
    if (spinner_ && IsWindow(spinner_->GetHwnd())) {
      spinner_->TakeEditText(GetText());
      return;
    }
    NotifyParent(hwnd, WM_CUSTEDIT_ENTER, 0);
  }

  LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_CREATE: {
        RECT r;
        GetClientRect(hwnd, &r);
        // The control is a frame around an inner EDIT child that fills its client area. The inner
        // edit is subclassed with this object as data so InnerProc can reach the control's state.
        edit_ = CreateWindowEx(0, _T("EDIT"), nullptr,
                               WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER, 0, 0,
                               r.right, r.bottom, hwnd, nullptr, HostUiInstance(), nullptr);
        SetWindowSubclass(edit_, InnerProc, 1, DWORD_PTR(this));
        if (auto* cs = reinterpret_cast<CREATESTRUCT*>(lp); cs && cs->lpszName)
          SetWindowText(edit_, cs->lpszName);
        modified_ = false;  // the template's text is not typed either
        return 0;
      }
      // Focus, font, text and enabling given to the outer window are passed on to the inner edit,
      // which does the actual editing.
      case WM_SIZE: MoveWindow(edit_, 0, 0, LOWORD(lp), HIWORD(lp), TRUE); return 0;
      case WM_SETFOCUS: SetFocus(edit_); return 0;
      case WM_SETFONT: SendMessage(edit_, WM_SETFONT, wp, lp); return 0;
      case WM_SETTEXT: {
        // Text set by the program is not typed text: it enters nothing when the focus goes.
        const LRESULT r = SendMessage(edit_, WM_SETTEXT, wp, lp);
        modified_ = false;
        return r;
      }
      case WM_GETTEXT: return SendMessage(edit_, WM_GETTEXT, wp, lp);
      case WM_GETTEXTLENGTH: return SendMessage(edit_, WM_GETTEXTLENGTH, wp, lp);
      case WM_ENABLE: EnableWindow(edit_, BOOL(wp)); return 0;
      case WM_COMMAND:
        // EN_CHANGE comes from the inner edit whenever its text changes; modified_ is what makes
        // losing the focus enter the text.
        if (HIWORD(wp) == EN_CHANGE) modified_ = true;
        return 0;
      case WM_DESTROY:
        // Unlinks the spinner so it stops writing to this edit, and removes the subclass before
        // the inner edit goes away.
        if (spinner_) spinner_->EditGone();
        spinner_ = nullptr;
        RemoveWindowSubclass(edit_, InnerProc, 1);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

 private:
  static LRESULT CALLBACK InnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<CustEditImpl*>(data);
    switch (msg) {
      // For a Return key press the edit asks for all keys, so the dialog manager passes Return to
      // it instead of pressing the dialog's default button.
      case WM_GETDLGCODE:
        if (lp) {
          auto* m = reinterpret_cast<MSG*>(lp);
          if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS | DefSubclassProc(w, msg, wp, lp);
        }
        break;
      case WM_KEYDOWN:
        if (wp == VK_RETURN) {
          // With WantReturn, Return only sets the flag and notifies the parent; the text is
          // neither passed to a spinner nor marked as entered.
          if (self->wantReturn_) {
            self->gotReturn_ = true;
            NotifyParent(self->hwnd, WM_CUSTEDIT_ENTER, 0);
          } else {
            self->Enter();
          }
          return 0;
        }
        break;
      case WM_CHAR:
        // Swallows the characters that a Return produces, so the edit does not beep.
        if (wp == _T('\r') || wp == _T('\n')) return 0;  // no beep
        break;
      case WM_SETFOCUS:
        // Accelerators are turned off while the edit has the focus so that typed keys reach it,
        // and turned back on when the focus leaves.
        GetCOREInterface()->DisableAccelerators();
        break;
      case WM_KILLFOCUS:
        GetCOREInterface()->EnableAccelerators();
        // Leaving the field after typing enters the text, just as Return does.
        if (self->modified_) self->Enter();
        break;
    }
    return DefSubclassProc(w, msg, wp, lp);
  }

  HWND edit_ = nullptr;
  SpinnerImpl* spinner_ = nullptr;
  bool wantReturn_ = false, gotReturn_ = false, modified_ = false;
  Tooltip tip_;
};

void LinkEditToSpinner(HWND edit, SpinnerImpl* spinner) {
  if (CustEditImpl* e = CustEditOf(edit)) e->LinkSpinner(spinner);
}

// =======================================================================================
// custom button

class CustButtonImpl : public CountedControl, public ICustButton {
 public:
  ~CustButtonImpl() override = default;
  void GetText(TCHAR* text, int max) override {
    if (!text || max <= 0) return;
    // Copies at most max - 1 characters and always terminates the result.
    _tcsncpy(text, text_.c_str(), size_t(max - 1));
    text[max - 1] = 0;
  }
  MSTR GetText() override { return text_; }
  void SetText(const TCHAR* text) override {
    text_ = text ? text : _T("");
    Redraw();
  }
  void SetTooltip(BOOL on, const TCHAR* text) override { tip_.Set(hwnd, on, text); }
  MSTR GetTooltip() override { return tip_.Text(); }
  void SetType(CustButtonType type) override { type_ = type; }
  void SetCheck(BOOL on) override {
    checked_ = on != FALSE;
    Redraw();
  }
  BOOL IsChecked() override { return checked_; }
  void SetImage(HIMAGELIST list, int outEn, int inEn, int outDis, int inDis, int w,
                int h) override {
    images_ = list;
    img_[0] = outEn;
    img_[1] = inEn;
    img_[2] = outDis;
    img_[3] = inDis;
    imgW_ = w;
    imgH_ = h;
    Redraw();
  }
  void SetRightClickNotify(BOOL on) override { rightClick_ = on != FALSE; }
  void SetDADMgr(DADMgr* mgr) override { dad_ = mgr; }
  DADMgr* GetDADMgr() override { return dad_; }
  void SetHighlightColor(COLORREF c) override {
    highlight_ = c;
    Redraw();
  }
  void Enable(BOOL on) override { EnableWindow(hwnd, on); }
  BOOL IsEnabled() override { return IsWindowEnabled(hwnd); }
  HWND GetHwnd() override { return hwnd; }

  LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_CREATE:
        if (auto* cs = reinterpret_cast<CREATESTRUCT*>(lp); cs && cs->lpszName)
          text_ = cs->lpszName;
        return 0;
      case WM_SETTEXT:
        text_ = lp ? reinterpret_cast<const TCHAR*>(lp) : _T("");
        Redraw();
        return TRUE;
      case WM_GETTEXT: {
        if (!lp || wp == 0) return 0;
        auto* out = reinterpret_cast<TCHAR*>(lp);
        // Copies at most wp - 1 characters and returns the number actually copied.
        _tcsncpy(out, text_.c_str(), wp - 1);
        out[wp - 1] = 0;
        return LRESULT(_tcslen(out));
      }
      case WM_GETTEXTLENGTH: return LRESULT(text_.size());
      // The font is only stored; it is used at the next paint.
      case WM_SETFONT: font_ = HFONT(wp); return 0;
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_ENABLE: Redraw(); return 0;
      case WM_LBUTTONDOWN:
        if (!IsWindowEnabled(hwnd)) return 0;
        SetCapture(hwnd);
        pressed_ = true;
        dragging_ = false;
        // The press point is kept in client coordinates; the drag manager is later asked about
        // this point, both here and at the drop.
        down_ = {short(LOWORD(lp)), short(HIWORD(lp))};
        Redraw();
        return 0;
      case WM_MOUSEMOVE:
        if (pressed_ && !dragging_ && dad_) {
          const POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
          // A drag starts only after moving more than 4 pixels on either axis, and only if the
          // manager names a non-zero type and an object for it. Otherwise the press is still
          // handled as a click.
          if (std::abs(p.x - down_.x) > 4 || std::abs(p.y - down_.y) > 4) {
            // Asked by its drag type, as the drop asks: a manager may answer only for its type.
            const SClass_ID type = dad_->GetDragType(hwnd, down_);
            if (type && dad_->GetInstance(hwnd, down_, type)) dragging_ = true;
          }
        }
        return 0;
      case WM_LBUTTONUP: {
        if (!pressed_) return 0;
        pressed_ = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        const POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
        // A release that ends a drag drops the object and never counts as a click.
        if (dragging_) {
          dragging_ = false;
          Redraw();
          Drop(p);
          return 0;
        }
        RECT r;
        GetClientRect(hwnd, &r);
        Redraw();
        // A click counts only if the button is released inside it. A check button flips its state
        // before BN_CLICKED is sent, so the parent reads the new state.
        if (PtInRect(&r, p)) {
          if (type_ == CBT_CHECK) {
            checked_ = !checked_;
            Redraw();
          }
          NotifyParent(hwnd, WM_COMMAND, BN_CLICKED);
        }
        return 0;
      }
      case WM_RBUTTONUP:
        if (rightClick_ && IsWindowEnabled(hwnd)) NotifyParent(hwnd, WM_COMMAND, BN_RIGHTCLICK);
        return 0;
      case WM_CAPTURECHANGED:
        // Losing the capture cancels the press, so no click or drop follows.
        if (HWND(lp) != hwnd && pressed_) {
          pressed_ = dragging_ = false;
          Redraw();
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

 private:
  void Redraw() {
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Finds the window under the release point; dropping onto this same button does nothing.
  void Drop(POINT p) {
    POINT screen = p;
    ClientToScreen(hwnd, &screen);
    HWND target = WindowUnder(hwnd, screen);
    if (!target || target == hwnd) return;
    POINT tp = screen;
    ScreenToClient(target, &tp);
    // Only another custom button with a drag manager can take a drop; any other window leaves
    // targetMgr null.
    CustButtonImpl* other = CustButtonOf(target);
    DADMgr* targetMgr = other ? other->dad_ : nullptr;
    const SClass_ID type = dad_->GetDragType(hwnd, down_);
    ReferenceTarget* what = dad_->GetInstance(hwnd, down_, type);
    // If both buttons share this manager and it asks to handle local drags, it moves the item
    // itself; otherwise the target's manager has to accept the object before Drop is called.
    if (targetMgr == dad_ && dad_->LetMeHandleLocalDAD()) {
      dad_->LocalDragAndDrop(hwnd, target, tp);
      return;
    }
    if (targetMgr && what && targetMgr->OkToDrop(what, hwnd, target, tp, type))
      targetMgr->Drop(what, target, tp, type);
  }
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const bool in = pressed_ || checked_;
    const bool on = IsWindowEnabled(hwnd);
    // A checked button is filled with the highlight colour; a pressed or checked button is drawn
    // sunken, with its content shifted one pixel.
    HBRUSH face = checked_ ? CreateSolidBrush(highlight_) : nullptr;
    FillRect(dc, &r, face ? face : GetSysColorBrush(COLOR_BTNFACE));
    if (face) DeleteObject(face);
    FillFrame(dc, r, in);
    if (images_) {
      // The image index is picked from img_ laid out as out-enabled, in-enabled, out-disabled,
      // in-disabled. For example, a checked disabled button uses img_[3].
      const int i = img_[(on ? 0 : 2) + (in ? 1 : 0)];
      const int x = (r.right - imgW_) / 2 + (in ? 1 : 0), y = (r.bottom - imgH_) / 2 + (in ? 1 : 0);
      ImageList_Draw(images_, i, dc, x, y, ILD_TRANSPARENT);
    } else {
      HGDIOBJ old = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      RECT tr = r;
      if (in) OffsetRect(&tr, 1, 1);
      DrawText(dc, text_.c_str(), -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
  }

  MSTR text_;
  Tooltip tip_;
  CustButtonType type_ = CBT_PUSH;
  bool checked_ = false, pressed_ = false, dragging_ = false, rightClick_ = false;
  POINT down_{};
  HIMAGELIST images_ = nullptr;
  int img_[4] = {0, 0, 0, 0};
  int imgW_ = 0, imgH_ = 0;
  DADMgr* dad_ = nullptr;
  COLORREF highlight_ = RGB(255, 200, 0);
  HFONT font_ = nullptr;
};

// =======================================================================================
// colour swatch

class ColorSwatchImpl : public CountedControl, public IColorSwatch {
 public:
  // Each channel from 0..1 is clamped and rounded to a byte: 0.5 gives int(127.5 + 0.5), which is
  // 128.
  COLORREF GetColor() override { return RGB(Byte(color_.r), Byte(color_.g), Byte(color_.b)); }
  AColor GetAColor() override { return color_; }
  // A COLORREF carries no alpha, so this overload sets alpha to 1.
  void SetColor(COLORREF c, int notify) override {
    SetColor(AColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f),
             notify);
  }
  void SetColor(const AColor& c, int notify) override {
    color_ = c;
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    if (notify) NotifyParent(hwnd, CC_COLOR_CHANGE, 1);
  }
  void SetTitle(const TCHAR* title) override { title_ = title ? title : _T(""); }
  BOOL EditThis() override {
    // The picker's custom colours are static, so every swatch shares them for the life of the
    // process.
    static COLORREF custom[16] = {};
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    cc.rgbResult = GetColor();
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lpfnHook = PickerHook;
    cc.lCustData = LPARAM(this);
    if (!ChooseColor(&cc)) return FALSE;
    // Picking the colour already shown is not a change: it returns FALSE and notifies nobody.
    if (cc.rgbResult == GetColor()) return FALSE;
    // The alpha stays; only the picked channels change.
    const float a = color_.a;
    // Sets the colour without notifying, restores alpha, then notifies, so the parent sees the
    // final colour with its old alpha.
    SetColor(cc.rgbResult, FALSE);
    color_.a = a;
    NotifyParent(hwnd, CC_COLOR_CHANGE, 1);
    return TRUE;
  }
  void Enable(BOOL on) override { EnableWindow(hwnd, on); }
  BOOL IsEnabled() override { return IsWindowEnabled(hwnd); }
  HWND GetHwnd() override { return hwnd; }

  LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillFrame(dc, r, true);
        InflateRect(&r, -2, -2);
        const bool on = IsWindowEnabled(hwnd);
        COLORREF c = GetColor();
        // A disabled swatch is blended halfway toward grey 192: a red channel of 255 becomes (255
        // + 192) / 2, which is 223.
        if (!on) c = RGB((GetRValue(c) + 192) / 2, (GetGValue(c) + 192) / 2, (GetBValue(c) + 192) / 2);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
      case WM_LBUTTONUP:
        if (IsWindowEnabled(hwnd)) EditThis();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

 private:
  static int Byte(float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
  // Sets the picker's caption to the swatch's title; returning 0 leaves the rest of the dialog's
  // message handling to the system.
  static UINT_PTR CALLBACK PickerHook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      auto* cc = reinterpret_cast<CHOOSECOLOR*>(lp);
      auto* self = reinterpret_cast<ColorSwatchImpl*>(cc->lCustData);
      if (self && !self->title_.empty()) SetWindowText(dlg, self->title_.c_str());
    }
    return 0;
  }
  AColor color_{0, 0, 0, 1};
  MSTR title_;
};

// =======================================================================================
// window classes

namespace {

void Register(const TCHAR* name, WNDPROC proc, HCURSOR cursor) {
  // CS_GLOBALCLASS makes the classes available to dialogs of any module in the process, not only
  // this one.
  RegisterHostClass(name, proc, CS_GLOBALCLASS | CS_DBLCLKS, cursor);
}

}  // namespace

void RegisterRollupClass();

void InitCustomControls() {
  // Initialises the common controls, which includes the tooltip class that Tooltip creates.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  Register(SPINNERWINDOWCLASS, ControlProc<SpinnerImpl>, LoadCursor(nullptr, IDC_SIZENS));
  Register(CUSTEDITWINDOWCLASS, ControlProc<CustEditImpl>, LoadCursor(nullptr, IDC_IBEAM));
  Register(CUSTBUTTONWINDOWCLASS, ControlProc<CustButtonImpl>, LoadCursor(nullptr, IDC_ARROW));
  Register(COLORSWATCHWINDOWCLASS, ControlProc<ColorSwatchImpl>, LoadCursor(nullptr, IDC_ARROW));
  RegisterRollupClass();
}

SpinnerImpl* SpinnerOf(HWND w) { return ObjectOf<SpinnerImpl>(w, SPINNERWINDOWCLASS); }
CustEditImpl* CustEditOf(HWND w) { return ObjectOf<CustEditImpl>(w, CUSTEDITWINDOWCLASS); }
CustButtonImpl* CustButtonOf(HWND w) { return ObjectOf<CustButtonImpl>(w, CUSTBUTTONWINDOWCLASS); }

namespace {
template <class T>
T* Use(T* object) {
  // Every interface handed out takes a use on its control; the matching Release function drops it.
  // A null input returns null.
  if (object) object->AddUse();
  return object;
}
}  // namespace

ISpinnerControl* GetISpinner(HWND w) { return Use(SpinnerOf(w)); }
void ReleaseISpinner(ISpinnerControl* s) {
  // The pointer must come from GetISpinner, as the static_cast assumes a SpinnerImpl behind it;
  // the same holds for the other Release functions.
  if (s) static_cast<SpinnerImpl*>(s)->DropUse();
}
ICustEdit* GetICustEdit(HWND w) { return Use(CustEditOf(w)); }
void ReleaseICustEdit(ICustEdit* e) {
  if (e) static_cast<CustEditImpl*>(e)->DropUse();
}
ICustButton* GetICustButton(HWND w) { return Use(CustButtonOf(w)); }
void ReleaseICustButton(ICustButton* b) {
  if (b) static_cast<CustButtonImpl*>(b)->DropUse();
}
IColorSwatch* GetIColorSwatch(HWND w) {
  return Use(ObjectOf<ColorSwatchImpl>(w, COLORSWATCHWINDOWCLASS));
}
void ReleaseIColorSwatch(IColorSwatch* s) {
  if (s) static_cast<ColorSwatchImpl*>(s)->DropUse();
}

namespace {
// Limits are set before the value so the value is clamped into them, and the edit is linked before
// the value so the value shows in it. The spinner returned holds a use that the caller releases
// with ReleaseISpinner; null is returned if the spinner id has no spinner.
ISpinnerControl* Setup(HWND dialog, int spinId, int editId, float lo, float hi, float value,
                       float scale, EditSpinnerType type) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(dialog, spinId));
  if (!s) return nullptr;
  s->SetLimits(lo, hi, FALSE);
  s->SetScale(scale);
  s->LinkToEdit(GetDlgItem(dialog, editId), type);
  s->SetValue(value, FALSE);
  return s;
}
}  // namespace

ISpinnerControl* SetupFloatSpinner(HWND d, int spinId, int editId, float lo, float hi, float v,
                                   float scale) {
  return Setup(d, spinId, editId, lo, hi, v, scale, EDIT_FLOAT);
}
ISpinnerControl* SetupIntSpinner(HWND d, int spinId, int editId, int lo, int hi, int v) {
  // Integer spinners step by 1 per pixel when dragged.
  return Setup(d, spinId, editId, float(lo), float(hi), float(v), 1.0f, EDIT_INT);
}
ISpinnerControl* SetupUniverseSpinner(HWND d, int spinId, int editId, float lo, float hi,
                                      float v, float scale) {
  return Setup(d, spinId, editId, lo, hi, v, scale, EDIT_UNIVERSE);
}
