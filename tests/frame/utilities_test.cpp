/*
 * Tests small frame utilities: the 128-character formatter, change notification to dependents,
 * mouse messages forwarded from a child window to its parent in the parent's coordinates, and the
 * instance-or-copy dialog. Each test makes its own objects or windows. The dialog test scripts the
 * next modal dialog's answer before it opens the dialog.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/instance_or_copy_dialog.h"
#include "frame/utilities.h"
#include "host.h"
#include "resource.h"

namespace {

TEST(FormatString128, CutsLongResultsAndAlwaysTerminates) {
  // 130 entries prefilled with '#', so any write past the 128-character limit would show.
  TCHAR buffer[130];
  std::fill(std::begin(buffer), std::end(buffer), TCHAR('#'));
  // "Link (3/9)" is 10 characters, and the count returned leaves out the terminator.
  EXPECT_EQ(FormatString128(buffer, _T("%s (%d/%d)"), _T("Link"), 3, 9), 10);
  EXPECT_EQ(MSTR(buffer), MSTR(_T("Link (3/9)")));

  MSTR longText(300, TCHAR('x'));
  std::fill(std::begin(buffer), std::end(buffer), TCHAR('#'));
  int n = FormatString128(buffer, _T("%s"), longText.c_str());
  // The 300 characters are cut to 127 plus a terminator, which is 128 characters in all.
  EXPECT_EQ(n, 127);
  EXPECT_EQ(buffer[127], 0);
  EXPECT_EQ(buffer[128], TCHAR('#')) << "nothing written past 128 characters";
}

TEST(NotifyChanged, ReachesDependentsWithTheChangeMessage) {
  struct Watcher : ReferenceTarget {
    RefTargetHandle ref = nullptr;
    RefMessage last = 0;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return ref; }
    void SetReference(int, RefTargetHandle t) override { ref = t; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m,
                               bool) override {
      last = m;
      return REF_SUCCEED;
    }
  };
  auto* target = new StdMtl();
  auto* watcher = new Watcher();
  // Holding target in reference slot 0 makes the watcher one of target's dependents.
  watcher->ReplaceReference(0, target);
  NotifyChanged(target);
  // The null call must leave last as the change message from the call before.
  NotifyChanged(nullptr);
  EXPECT_EQ(watcher->last, REFMSG_CHANGE);
  delete watcher;
}

// Records the last mouse message and point a window received.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Keeps the raw lParam in the window's user data, so the test can read back the forwarded point.
  if (msg == WM_LBUTTONDOWN) SetWindowLongPtr(hwnd, GWLP_USERDATA, lp);
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST(ForwardMouseToParent, TranslatesThePointIntoTheParent) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = _T("ZvrTestRecorder");
  RegisterClass(&wc);
  // The parent's left and top differ, so that neither stands in for the other.
  HWND parent = CreateWindowEx(0, wc.lpszClassName, _T("p"), WS_POPUP, 5, 40, 200, 200, nullptr,
                               nullptr, wc.hInstance, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND child = CreateWindowEx(0, wc.lpszClassName, _T("c"), WS_CHILD, 5, 15, 50, 50, parent,
                              nullptr, wc.hInstance, nullptr);
  ASSERT_NE(child, nullptr);
  RECT c;
  GetWindowRect(child, &c);
  // The child's offset (5,15) inside the parent at (5,40) gives screen (10,55); a WS_POPUP window
  // has no frame, so the parent's client origin is its window origin.
  ASSERT_EQ(c.left, 10);
  ASSERT_EQ(c.top, 55);

  ForwardMouseToParent(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  LPARAM got = GetWindowLongPtr(parent, GWLP_USERDATA);
  // The point (3,4) in the child plus the child's offset (5,15) gives (8,19) in the parent.
  EXPECT_EQ(short(LOWORD(got)), 8);
  EXPECT_EQ(short(HIWORD(got)), 19);

  ForwardMouseToParent(child, WM_LBUTTONDOWN, 0, MAKELPARAM(-2 & 0xFFFF, 1));
  got = GetWindowLongPtr(parent, GWLP_USERDATA);
  // -2 + 5 = 3; reading LOWORD as a short keeps its sign.
  EXPECT_EQ(short(LOWORD(got)), 3) << "negative offsets stay signed";

  ForwardMouseToParent(parent, WM_LBUTTONDOWN, 0, 0);  // no parent: nothing
  DestroyWindow(parent);
}

TEST(InstanceOrCopyDialog, OkStoresTheChoiceAndCancelKeepsIt) {
  InstanceOrCopyChoice record;
  MSTR seenTitle;
  bool instanceChecked = false;
  // Runs on the next modal dialog: it records the title and the Instance radio, clicks Copy, then
  // presses OK.
  ASSERT_TRUE(AnswerNextModalDialog([&](HWND dialog) {
    TCHAR title[128] = {};
    GetWindowText(dialog, title, 128);
    seenTitle = title;
    instanceChecked = IsDlgButtonChecked(dialog, IDC_INSTANCE) == BST_CHECKED;
    SendDlgItemMessage(dialog, IDC_COPY, BM_CLICK, 0, 0);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  }));
  // OK returns 1 and stores the Copy click in the record as choice 1.
  EXPECT_EQ(ShowInstanceOrCopyDialog(&record, nullptr, _T("Strokes")), 1);
  EXPECT_EQ(seenTitle, MSTR(_T("Strokes")));
  EXPECT_TRUE(instanceChecked) << "a new record opens on instance";
  EXPECT_EQ(record.choice, 1);

  bool copyChecked = false;
  // On the second run it checks that Copy was restored, then clicks Instance and cancels.
  ASSERT_TRUE(AnswerNextModalDialog([&](HWND dialog) {
    copyChecked = IsDlgButtonChecked(dialog, IDC_COPY) == BST_CHECKED;
    SendDlgItemMessage(dialog, IDC_INSTANCE, BM_CLICK, 0, 0);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  }));
  EXPECT_EQ(ShowInstanceOrCopyDialog(&record, nullptr, _T("Strokes")), -1);
  EXPECT_TRUE(copyChecked) << "the dialog reopens with the previous choice";
  EXPECT_EQ(record.choice, 1) << "cancel keeps the choice";
}

}  // namespace
