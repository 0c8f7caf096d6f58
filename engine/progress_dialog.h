// The abort-and-progress callbacks of the line pass: a modeless progress dialog of the
// module's own, and a silent one for reflection views.
#pragma once

#include <windows.h>
#include <tchar.h>

#include "renderelements.h"

// Stage titles: "[Zevrin 3] text (n/total)", or "text (n/total)" without the prefix.
void FormatStageTitle(TCHAR* out, size_t size, bool prefix, int stringId, int n, int total);
// The stage title of step n as the callback's title; nothing without a callback.
void ShowStageTitle(CheckAbortCallback* abort, bool prefix, int stringId, int n, int total);

class LineCheckAbortCallback : public CheckAbortCallback {
 public:
  // Opens the dialog (shown unless the host runs quiet or there is no display).
  LineCheckAbortCallback();
  ~LineCheckAbortCallback() override;
  LineCheckAbortCallback(const LineCheckAbortCallback&) = delete;
  LineCheckAbortCallback& operator=(const LineCheckAbortCallback&) = delete;

  // Services the dialog's messages, then answers the host's render-abort flag.
  BOOL Check() override;
  BOOL Progress(int done, int total) override;
  void SetTitle(const TCHAR* title) override;
  // Remembers the dialog's place and destroys it.
  void Close();

  HWND Window() const { return window_; }
  // The remembered place of the last closed dialog.
  static int RememberedX();
  static int RememberedY();
  static void SetRemembered(int x, int y);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  HWND title_ = nullptr;
};

// Answers the host's render-abort flag; reports nothing.
class DummyCheckAbort : public CheckAbortCallback {
 public:
  BOOL Check() override;
  BOOL Progress(int, int) override { return TRUE; }
  void SetTitle(const TCHAR*) override {}
};
