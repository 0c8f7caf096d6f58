/*
 * Runs a modeless progress dialog whose window work is rationed by time. Each public call reads
 * the clock and opens the dialog once kOpenMs have passed since construction. Reports and titles
 * are stored first, and ShowHeld passes them on only when that part's Turn is due. Served measures
 * each touch, so the Turn can lengthen its wait, and adds it to the service counters. The dialog's
 * last place is kept in file statics shared by all callbacks, and Cancel only sets the
 * render-abort flag, which Check reads.
 */
#include "engine/progress_dialog.h"

#include <commctrl.h>

#include <cstdio>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "render.h"
#include "resource.h"

#ifdef UNICODE
#define ZVR_TEXT_FORMAT L"%ls"
#else
#define ZVR_TEXT_FORMAT "%s"
#endif

// Writes at most size - 1 characters and terminates explicitly, because a truncated _sntprintf may
// leave no terminator. For example, "Edges", 2, 5 gives "Edges (2/5)", and a null string gives "
// (2/5)".
void FormatStageTitle(TCHAR* out, size_t size, bool prefix, int stringId, int n, int total) {
  if (!out || size == 0) return;
  const TCHAR* text = GetString(stringId);
  if (!text) text = _T("");
  if (prefix)
    _sntprintf(out, size - 1, _T("[Zevrin 3] ") ZVR_TEXT_FORMAT _T(" (%d/%d)"), text, n, total);
  else
    _sntprintf(out, size - 1, ZVR_TEXT_FORMAT _T(" (%d/%d)"), text, n, total);
  out[size - 1] = 0;
}

void ShowStageTitle(CheckAbortCallback* abort, bool prefix, int stringId, int n, int total) {
  if (!abort) return;
  TCHAR title[512];
  FormatStageTitle(title, 512, prefix, stringId, n, total);
  abort->SetTitle(title);
}

namespace {
// Off-screen until a dialog has been closed once.
int rememberedX = -9999;
int rememberedY = -999;
}  // namespace

int LineCheckAbortCallback::RememberedX() { return rememberedX; }
int LineCheckAbortCallback::RememberedY() { return rememberedY; }
void LineCheckAbortCallback::SetRemembered(int x, int y) {
  rememberedX = x;
  rememberedY = y;
}

namespace {
uint64_t TickMs() { return GetTickCount64(); }
}  // namespace

// start_ is taken from the chosen clock, so kOpenMs counts from construction. This needs clock_ to
// be declared before start_.
LineCheckAbortCallback::LineCheckAbortCallback(Clock clock)
    : clock_(clock ? clock : TickMs), start_(clock_()) {}

LineCheckAbortCallback::~LineCheckAbortCallback() { Close(); }

void LineCheckAbortCallback::OpenWhenDue(uint64_t now) {
  // opened_ is set before the attempt, so a failed CreateDialogParam is not retried at every call.
  if (opened_ || now - start_ < kOpenMs) return;
  opened_ = true;
  Interface* ip = GetCOREInterface();
  window_ = CreateDialogParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_LINE_PROGRESS),
                              ip ? ip->GetMAXHWnd() : nullptr, DialogProc, 0);
  if (!window_) return;
  bar_ = GetDlgItem(window_, IDC_LINE_PROGRESS_BAR);
  title_ = GetDlgItem(window_, IDC_LINE_PROGRESS_TITLE);
  // In quiet mode the dialog exists but is never placed or shown, and calls still service it.
  if (ip && ip->GetQuietMode()) return;
  RECT r;
  GetWindowRect(window_, &r);
  RECT desk;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &desk, 0);
  const int w = r.right - r.left;
  const int x = rememberedX, y = rememberedY;
  // The remembered place is used only when the dialog stays at least 48 pixels inside the work
  // area. The initial -9999 fails x + w > 48, so the first dialog keeps the place its template
  // gives.
  if (x + w > 48 && y >= -32 && x < desk.right - 48 && y < desk.bottom - 48)
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void LineCheckAbortCallback::Close() {
  opened_ = true;  // a closed dialog does not open again
  if (!window_) return;
  RECT r;
  // The place is saved before destruction, so the next callback's dialog opens there.
  if (GetWindowRect(window_, &r)) SetRemembered(r.left, r.top);
  DestroyWindow(window_);
  window_ = bar_ = title_ = nullptr;
}

BOOL LineCheckAbortCallback::Check() {
  uint64_t now = clock_();
  OpenWhenDue(now);
  if (window_) {
    // Only this dialog's messages are pumped. The bar and title turns are then judged from the
    // moment the pump ended.
    if (pump_.Due(now)) {
      MSG msg;
      while (PeekMessage(&msg, window_, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      now = Served(pump_, now);
    }
    ShowHeld(now);
  }
  // The abort flag is read at every call, whether or not the dialog exists.
  return GetRenderAbort() ? TRUE : FALSE;
}

BOOL LineCheckAbortCallback::Progress(int done, int total) {
  // Halves both values until total fits in 65535, keeping their ratio. For example, 200000/100000
  // becomes 50000/25000.
  while (total > 65535) {
    total >>= 1;
    done >>= 1;
  }
  total_ = total;
  done_ = done;
  const uint64_t now = clock_();
  OpenWhenDue(now);
  if (bar_) ShowHeld(now);
  return TRUE;
}

void LineCheckAbortCallback::SetTitle(const TCHAR* title) {
  titleText_ = title ? title : _T("");
  titleHeld_ = true;
  const uint64_t now = clock_();
  OpenWhenDue(now);
  if (title_) ShowHeld(now);
}

void LineCheckAbortCallback::ShowHeld(uint64_t now) {
  // The range message is sent only when the total changed. The title's turn is then tested against
  // the time the bar's touch ended.
  if (bar_ && (total_ != shownTotal_ || done_ != shownDone_) && barTurn_.Due(now)) {
    if (total_ != shownTotal_) SendMessage(bar_, PBM_SETRANGE32, 0, total_);
    SendMessage(bar_, PBM_SETPOS, done_, 0);
    shownTotal_ = total_;
    shownDone_ = done_;
    now = Served(barTurn_, now);
  }
  if (title_ && titleHeld_ && titleTurn_.Due(now)) {
    SetWindowText(title_, titleText_.c_str());
    titleHeld_ = false;
    Served(titleTurn_, now);
  }
}

uint64_t LineCheckAbortCallback::Served(Turn& turn, uint64_t start) {
  // A touch that takes 3 ms sets that turn's wait to max(40, 90) = 90 ms.
  const uint64_t end = clock_();
  turn.Take(start, end);
  ++services_;
  serviceMs_ += end - start;
  return end;
}

INT_PTR CALLBACK LineCheckAbortCallback::DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  // Cancel asks the host to stop the render; the pass sees it at its next check.
  if (msg == WM_COMMAND && wParam == IDCANCEL) {
    SetRenderAbort(true);
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the default focus be set; other messages get the default handling.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

BOOL DummyCheckAbort::Check() { return GetRenderAbort() ? TRUE : FALSE; }
