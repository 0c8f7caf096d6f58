// The abort-and-progress callbacks of the line pass: a modeless progress dialog of the
// module's own, and a silent one for reflection views.
#pragma once

#include <windows.h>
#include <tchar.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "renderelements.h"

// Stage titles: "[Zevrin 3] text (n/total)", or "text (n/total)" without the prefix.
void FormatStageTitle(TCHAR* out, size_t size, bool prefix, int stringId, int n, int total);
// The stage title of step n as the callback's title; nothing without a callback.
void ShowStageTitle(CheckAbortCallback* abort, bool prefix, int stringId, int n, int total);

class LineCheckAbortCallback : public CheckAbortCallback {
 public:
  // Milliseconds of wall time.
  using Clock = uint64_t (*)();
  // Each part of the dialog (its messages, the bar, the title) is touched at most once in
  // this many milliseconds: servicing a window costs about a millisecond under a display,
  // more than a small object's edges.
  static constexpr uint64_t kServiceMs = 40;

  // The dialog opens at the first call kOpenMs or more after the callback was made: opening,
  // painting and closing its windows costs tens of milliseconds under a display (and a try
  // without one as much), paid by every pass, while a pass that ends sooner has nothing to
  // show. What was reported and titled before is shown as it opens.
  static constexpr uint64_t kOpenMs = 500;

  // The dialog is shown unless the host runs quiet or there is no display; clock null: the
  // system's tick count.
  explicit LineCheckAbortCallback(Clock clock = nullptr);
  ~LineCheckAbortCallback() override;
  LineCheckAbortCallback(const LineCheckAbortCallback&) = delete;
  LineCheckAbortCallback& operator=(const LineCheckAbortCallback&) = delete;

  // Services the dialog when its time has come, then answers the host's render-abort flag,
  // which is read at every call.
  BOOL Check() override;
  // The bar and the title show the latest report once their time has come; a report held
  // back is shown at a later call.
  BOOL Progress(int done, int total) override;
  void SetTitle(const TCHAR* title) override;
  // Remembers the dialog's place and destroys it; a dialog not opened yet never opens.
  void Close();

  // Null until the dialog has opened (and without a display).
  HWND Window() const { return window_; }
  // How often and how long (milliseconds) the dialog's windows were touched.
  int Services() const { return services_; }
  uint64_t ServiceMs() const { return serviceMs_; }
  // The remembered place of the last closed dialog.
  static int RememberedX();
  static int RememberedY();
  static void SetRemembered(int x, int y);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // When one part of the dialog was last touched (never at first) and how long it waits
  // then: kServiceMs, or thirty times what the touch took when the window answers slowly
  // (a loaded machine), so that touching it never takes more than a thirtieth of the time.
  struct Turn {
    bool touched = false;
    uint64_t at = 0, wait = kServiceMs;
    bool Due(uint64_t now) const { return !touched || now - at >= wait; }
    void Take(uint64_t start, uint64_t end) {
      touched = true;
      at = end;
      wait = std::max(kServiceMs, 30 * (end - start));
    }
  };
  // Opens the dialog once its time has come.
  void OpenWhenDue(uint64_t now);
  // Shows what is held back for the bar and the title once their turns have come.
  void ShowHeld(uint64_t now);
  // Ends a turn begun at start; the time it ended.
  uint64_t Served(Turn& turn, uint64_t start);

  Clock clock_;
  uint64_t start_;
  bool opened_ = false;  // opened, or tried, or closed
  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  HWND title_ = nullptr;
  Turn pump_, barTurn_, titleTurn_;
  int services_ = 0;
  uint64_t serviceMs_ = 0;
  // The bar's range and position as shown, and as last reported.
  int shownTotal_ = -1, shownDone_ = -1;
  int total_ = -1, done_ = -1;
  bool titleHeld_ = false;
  std::basic_string<TCHAR> titleText_;
};

// Answers the host's render-abort flag; reports nothing.
class DummyCheckAbort : public CheckAbortCallback {
 public:
  BOOL Check() override;
  BOOL Progress(int, int) override { return TRUE; }
  void SetTitle(const TCHAR*) override {}
};
