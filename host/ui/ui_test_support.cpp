// What tests use to drive the user interface: scripted answers to modal dialogs, mouse and
// keyboard messages with modifier keys, and pictures of windows.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostui.h"
#include "ui_internal.h"

// Wraps the answer in a callback for the callable overload. The answer is copied by value, so it
// outlives the caller's variable; only seenTitle stays a pointer and must still be valid when the
// dialog comes. The callback fills the dialog in a fixed order, whatever the test wrote first:
// title, texts, checks, list rows, presses, then the end button.
bool AnswerNextModalDialog(const ModalAnswer& answer) {
  return AnswerNextModalDialog([answer](HWND dlg) {
    if (answer.seenTitle) {
      TCHAR title[256] = {};
      // The title is cut to 255 characters.
      GetWindowText(dlg, title, 256);
      *answer.seenTitle = title;
    }
    // Each change is followed by the notification the control itself would send, with the
    // control's handle as lParam, so dialog procedures that react only to notifications see the
    // edit.
    auto command = [dlg](int id, WORD code) {
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dlg, id)));
    };
    for (const auto& [id, text] : answer.texts) {
      SetDlgItemText(dlg, id, text.c_str());
      command(id, EN_CHANGE);
    }
    for (const auto& [id, on] : answer.checks) {
      CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
      command(id, BN_CLICKED);
    }
    // List boxes and drop-down lists alike.
    auto isCombo = [dlg](int id) {
      // Any class name other than the combo box class, compared without case, is treated as a list
      // box.
      TCHAR cls[32] = {};
      GetClassName(GetDlgItem(dlg, id), cls, 32);
      return _tcsicmp(cls, WC_COMBOBOX) == 0;
    };
    // Rows given by number come first. Rows given by text are looked up now, from the start of the
    // list (WPARAM(-1)), ignoring case; a text not found yields -1, which the loop skips.
    std::vector<std::pair<int, int>> rows = answer.listSelections;
    for (const auto& [id, text] : answer.listSelectionsByText)
      rows.push_back({id, int(SendDlgItemMessage(dlg, id, isCombo(id) ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                                 WPARAM(-1), LPARAM(text.c_str())))});
    for (const auto& [id, row] : rows) {
      if (row < 0) continue;
      HWND list = GetDlgItem(dlg, id);
      if (isCombo(id)) {
        SendMessage(list, CB_SETCURSEL, WPARAM(row), 0);
        command(id, CBN_SELCHANGE);
        continue;
      }
      const LONG_PTR style = GetWindowLongPtr(list, GWL_STYLE);
      // A multiple-selection list gets the row added to what is already selected; a
      // single-selection list moves its one selection to it.
      if (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL))
        SendMessage(list, LB_SETSEL, TRUE, row);
      else
        SendMessage(list, LB_SETCURSEL, WPARAM(row), 0);
      command(id, LBN_SELCHANGE);
    }
    // A press may close the dialog, so each later press and the end button are sent only while the
    // window still exists.
    for (int id : answer.presses)
      if (IsWindow(dlg)) command(id, BN_CLICKED);
    // An end id of 0 presses nothing.
    if (answer.end && IsWindow(dlg)) command(answer.end, BN_CLICKED);
  });
}

namespace {

// Holds the modifier keys in the thread's key state while one message is handled.
class HeldKeys {
 public:
  // Only the entries for Shift, Ctrl and Alt and their left-hand keys change, each to down (0x80)
  // or up; the right-hand keys and every other key keep their current state. SetKeyboardState
  // changes the calling thread's state only, which is what GetKeyState reads while the message is
  // handled.
  explicit HeldKeys(UINT modifiers) {
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof(state));
    auto hold = [&](int vk, bool on) { state[vk] = on ? 0x80 : 0; };
    hold(VK_SHIFT, modifiers & INPUT_SHIFT);
    hold(VK_LSHIFT, modifiers & INPUT_SHIFT);
    hold(VK_CONTROL, modifiers & INPUT_CTRL);
    hold(VK_LCONTROL, modifiers & INPUT_CTRL);
    hold(VK_MENU, modifiers & INPUT_ALT);
    hold(VK_LMENU, modifiers & INPUT_ALT);
    SetKeyboardState(state);
  }
  // Restores the whole saved table, including any key a handler changed meanwhile.
  ~HeldKeys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Buttons held down by earlier injected messages, per thread.
thread_local WPARAM t_buttons = 0;

}  // namespace

void SendMouse(HWND window, MouseAction action, POINT p, UINT modifiers) {
  if (!window) return;
  HeldKeys keys(modifiers);
  // Alt has no MK_ flag, so it shows only through the key state.
  WPARAM mk = 0;
  if (modifiers & INPUT_SHIFT) mk |= MK_SHIFT;
  if (modifiers & INPUT_CTRL) mk |= MK_CONTROL;
  // p is in the window's client coordinates; each coordinate keeps its low 16 bits.
  const LPARAM lp = MAKELPARAM(p.x, p.y);
  // t_buttons carries buttons from earlier calls, so a Move after LeftDown sends WM_MOUSEMOVE with
  // MK_LBUTTON in wParam, as in a drag.
  auto send = [&](UINT msg) { SendMessage(window, msg, mk | t_buttons, lp); };
  switch (action) {
    case MouseAction::Move: send(WM_MOUSEMOVE); break;
    case MouseAction::LeftDown:
      // The bit is set before the down message and cleared before the up message, so a down
      // message includes its button and an up message does not, as the system reports them.
      t_buttons |= MK_LBUTTON;
      send(WM_LBUTTONDOWN);
      break;
    case MouseAction::LeftUp:
      t_buttons &= ~WPARAM(MK_LBUTTON);
      send(WM_LBUTTONUP);
      break;
    case MouseAction::RightDown:
      t_buttons |= MK_RBUTTON;
      send(WM_RBUTTONDOWN);
      break;
    case MouseAction::RightUp:
      t_buttons &= ~WPARAM(MK_RBUTTON);
      send(WM_RBUTTONUP);
      break;
    case MouseAction::LeftClick:
      SendMouse(window, MouseAction::LeftDown, p, modifiers);
      SendMouse(window, MouseAction::LeftUp, p, modifiers);
      break;
    case MouseAction::RightClick:
      SendMouse(window, MouseAction::RightDown, p, modifiers);
      SendMouse(window, MouseAction::RightUp, p, modifiers);
      break;
  }
}

void SendKey(HWND window, UINT vk, UINT modifiers) {
  if (!window) return;
  HeldKeys keys(modifiers);
  const UINT scan = MapVirtualKey(vk, MAPVK_VK_TO_VSC);
  // Repeat count 1 and the scan code in bits 16 to 23; the up message also sets bit 30 (key was
  // down) and bit 31 (being released).
  const LPARAM down = 1 | (LPARAM(scan) << 16);
  const LPARAM up = down | (LPARAM(1) << 30) | (LPARAM(1) << 31);
  const UINT keyDown = (modifiers & INPUT_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT keyUp = (modifiers & INPUT_ALT) ? WM_SYSKEYUP : WM_KEYUP;
  // The host's shortcuts see the key before the window, as in the host's message loop.
  if (HostAcceleratorKey(keyDown, vk)) return;
  // Reached only when the host did not take the key; a taken key sends nothing to the window, not
  // even its key up.
  SendMessage(window, keyDown, vk, down);
  // The character the key makes, as TranslateMessage would post it.
  BYTE state[256];
  // Read while HeldKeys holds the modifiers, so Shift yields the shifted character.
  GetKeyboardState(state);
  WCHAR ch[4] = {};
  // No character is sent with Ctrl or Alt held, nor when ToUnicode returns anything but 1 (a dead
  // key, no character, or several).
  if (!(modifiers & (INPUT_CTRL | INPUT_ALT)) &&
      ToUnicode(vk, scan, state, ch, 4, 0) == 1)
    SendMessage(window, WM_CHAR, WPARAM(ch[0]), down);
  SendMessage(window, keyUp, vk, up);
}

void SendText(HWND window, const TCHAR* text) {
  if (!window || !text) return;
  // Whole characters, as a keyboard gives them: a multibyte build's double-byte characters
  // must not arrive as single bytes (nor as sign-extended ones).
#ifdef UNICODE
  const std::wstring wide = text;
#else
  // n counts the terminating zero; 0 (failure) or 1 (empty text) leaves wide empty and sends
  // nothing.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 1 ? size_t(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
#endif
  // One WM_CHAR per UTF-16 unit with repeat count 1; SendMessageW hands over the wide code, which
  // the system converts for a window of the other character set.
  for (wchar_t c : wide) SendMessageW(window, WM_CHAR, WPARAM(c), 1);
}

// A hidden window is shown without activation and stays shown afterwards. Every return after the
// topmost step makes the window not topmost again.
bool CaptureWindow(HWND window, Bitmap& out) {
  if (!window || !IsWindow(window)) return false;
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
  // On top of everything while it is read: other programs' windows may share the display.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Repainting, then pumping messages and flushing GDI, makes pending drawing reach the display
  // before it is read.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpHostMessages();
  GdiFlush();
  RECT r;
  // The window rectangle includes the frame, so the picture holds the caption and borders.
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return false;
  }
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  // With 32 bits and BI_RGB each pixel is four bytes in blue, green, red order, and rows have no
  // padding, which the pixel index below relies on.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(mem, dib);
    // What the display shows (the window is on top); the window's own drawing when the
    // display cannot be read.
    ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != FALSE;
    if (!ok) ok = PrintWindow(window, mem, 0) != FALSE;
    GdiFlush();
    SelectObject(mem, old);
  }
  if (ok && out.Create(w, h)) {
    const auto* px = static_cast<const BYTE*>(bits);
    std::vector<PixelRGBA16> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const BYTE* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
        // Times 257 spreads 0..255 over 0..65535 (255 × 257 = 65535); red is byte 2, blue byte 0,
        // and alpha is opaque.
        row[size_t(x)] = {WORD(p[2] * 257), WORD(p[1] * 257), WORD(p[0] * 257), 65535};
      }
      out.PutPixels(0, y, w, row.data());
    }
  } else {
    ok = false;
  }
  if (dib) DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return ok;
}

namespace {
// Shared by both PNG writers: a failed capture is reported in error (when given) before any file
// is touched; otherwise the result and error come from WritePNG.
bool WriteCapturePNG(bool (*capture)(HWND, Bitmap&), HWND window, const wchar_t* path, std::string* error) {
  Bitmap bm;
  if (!capture(window, bm)) {
    if (error) *error = "the window cannot be read";
    return false;
  }
  return bm.WritePNG(path, 8, error);
}
}  // namespace

bool WriteWindowPNG(HWND window, const wchar_t* path, std::string* error) {
  return WriteCapturePNG(CaptureWindow, window, path, error);
}

namespace {

// EnumChildWindows visits all descendants; the first one GetIRollup accepts is stored through
// param, and returning FALSE ends the walk. The caller must release it.
BOOL CALLBACK FindRollupWindow(HWND child, LPARAM param) {
  IRollupWindow* r = GetIRollup(child);
  if (!r) return TRUE;
  *reinterpret_cast<IRollupWindow**>(param) = r;
  return FALSE;
}

}  // namespace

// Stitches a picture taller than the window: the whole window at scroll 0, with the rollup's
// client column lengthened by the part scrolled out of sight.
bool CaptureWindowWithRollup(HWND window, Bitmap& out) {
  IRollupWindow* rollup = nullptr;
  EnumChildWindows(window, FindRollupWindow, LPARAM(&rollup));
  if (!rollup) return CaptureWindow(window, out);
  struct Release {
    IRollupWindow* r;
    ~Release() { ReleaseIRollup(r); }
  } release{rollup};
  HWND rw = rollup->GetHwnd();
  const int before = rollup->GetScrollPos();
  rollup->SetScrollPos(0);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE;
  Bitmap first;
  if (!CaptureWindow(window, first)) return false;
  // If GetScrollInfo fails, page stays 0 and the first picture is used as is.
  const int page = GetScrollInfo(rw, SB_VERT, &si) ? int(si.nPage) : 0;
  const int total = si.nMax;
  if (page <= 0 || total <= page) {
    rollup->SetScrollPos(before);
    out = first;
    return true;
  }
  // Where the rollup's client area lies in the picture.
  RECT wr;
  GetWindowRect(window, &wr);
  POINT origin{0, 0};
  ClientToScreen(rw, &origin);
  RECT rc;
  GetClientRect(rw, &rc);
  const int rx = origin.x - wr.left, ry = origin.y - wr.top, rwidth = rc.right;
  // Example: page 400 and total 1000 add 600 rows to the first picture's height.
  const int w = first.Width(), extra = total - page, h = first.Height() + extra;
  if (!out.Create(w, h)) return false;
  std::vector<PixelRGBA16> row(static_cast<size_t>(w)), fill(static_cast<size_t>(w));
  // Above the rollup's bottom: the first picture; below it: the first picture moved down;
  // beside the added rows: the row just above them, repeated.
  first.GetPixels(0, std::max(0, ry + page - 1), w, fill.data());
  for (int y = 0; y < first.Height(); ++y) {
    first.GetPixels(0, y, w, row.data());
    out.PutPixels(0, y < ry + page ? y : y + extra, w, row.data());
  }
  // With ry 50 and page 400, these are rows 450 to 1049.
  for (int y = ry + page; y < ry + page + extra; ++y) out.PutPixels(0, y, w, fill.data());
  // The rest of the column, a page at a time.
  for (int done = page; done < total;) {
    const int pos = std::min(done, total - page);
    rollup->SetScrollPos(pos);
    Bitmap slice;
    if (!CaptureWindow(window, slice)) break;
    for (int y = done; y < pos + page; ++y) {
      // Row y of the column lies at ry + (y - pos) in a slice scrolled to pos.
      slice.GetPixels(rx, ry + (y - pos), rwidth, row.data());
      out.PutPixels(rx, ry + y, rwidth, row.data());
    }
    done = pos + page;
  }
  rollup->SetScrollPos(before);
  return true;
}

bool WriteRolloutWindowPNG(HWND window, const wchar_t* path, std::string* error) {
  return WriteCapturePNG(CaptureWindowWithRollup, window, path, error);
}
