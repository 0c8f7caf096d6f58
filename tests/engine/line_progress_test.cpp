// How the line pass reports while it works: the progress dialog touched at most once a turn
// however often the stages check, and the intersection stage's checks spaced by the bucket
// pairs it passes rather than by the instances.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/progress_dialog.h"
#include "engine_fixture.h"
#include "frame/strings.h"
#include "host.h"
#include "resource.h"

namespace {

uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

// What reached the dialog's windows: messages posted to the dialog and dispatched, the bar's
// position set, the title's text set.
struct Seen {
  int dispatched = 0, positions = 0, texts = 0;
};
Seen seen;
WNDPROC dialogProc, barProc, titleProc;
// Milliseconds each message posted to the dialog takes to answer: a loaded machine.
uint64_t answerMs = 0;

LRESULT CALLBACK DialogSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) {
    ++seen.dispatched;
    fakeNow += answerMs;
  }
  return CallWindowProc(dialogProc, h, m, w, l);
}
LRESULT CALLBACK BarSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == PBM_SETPOS) ++seen.positions;
  return CallWindowProc(barProc, h, m, w, l);
}
LRESULT CALLBACK TitleSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT) ++seen.texts;
  return CallWindowProc(titleProc, h, m, w, l);
}
WNDPROC Spy(HWND h, WNDPROC spy) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy)));
}

std::basic_string<TCHAR> Number(int i) {
  TCHAR text[16];
  _sntprintf(text, 16, _T("%d"), i);
  text[15] = 0;
  return text;
}

// The dialog opens at the first call once its time has come; the turns count from then on.
HWND Opened(LineCheckAbortCallback& cb) {
  fakeNow += LineCheckAbortCallback::kOpenMs;
  cb.Check();
  fakeNow += LineCheckAbortCallback::kServiceMs;
  return cb.Window();
}

// Opening, painting and closing the dialog cost tens of milliseconds under a display, every
// pass: a pass that ends within the delay opens no window, and what a longer one reported
// and titled before shows as the dialog opens.
TEST(ProgressDialog, OpensOnlyOnceThePassHasTakenAMoment) {
  constexpr uint64_t kOpen = LineCheckAbortCallback::kOpenMs;
  fakeNow = 300000;
  LineCheckAbortCallback::SetRemembered(123, 45);
  {
    LineCheckAbortCallback quick(FakeClock);
    for (int i = 0; i < 100; ++i) {
      fakeNow = 300000 + uint64_t(i) * (kOpen - 1) / 99;
      EXPECT_FALSE(quick.Check());
      quick.Progress(i, 100);
      quick.SetTitle(Number(i).c_str());
      EXPECT_EQ(quick.Window(), nullptr) << i;
    }
    // The abort flag is answered all the same.
    SetRenderAbort(true);
    EXPECT_TRUE(quick.Check());
    SetRenderAbort(false);
    // A closed pass never opens.
    quick.Close();
    fakeNow += 2 * kOpen;
    quick.Check();
    quick.Progress(5, 10);
    EXPECT_EQ(quick.Window(), nullptr);
  }
  EXPECT_EQ(LineCheckAbortCallback::RememberedX(), 123);
  EXPECT_EQ(LineCheckAbortCallback::RememberedY(), 45);

  fakeNow = 400000;
  LineCheckAbortCallback cb(FakeClock);
  cb.SetTitle(_T("stage"));
  cb.Progress(3, 10);
  fakeNow += kOpen - 1;
  cb.Progress(4, 10);
  EXPECT_FALSE(cb.Check());
  ASSERT_EQ(cb.Window(), nullptr) << "a millisecond short of the delay";
  fakeNow += 1;
  EXPECT_FALSE(cb.Check());
  ASSERT_NE(cb.Window(), nullptr);
  const HWND bar = GetDlgItem(cb.Window(), IDC_LINE_PROGRESS_BAR);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 4);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 10);
  TCHAR text[16];
  GetDlgItemText(cb.Window(), IDC_LINE_PROGRESS_TITLE, text, 16);
  EXPECT_EQ(std::basic_string<TCHAR>(text), _T("stage"));
  cb.Close();
  LineCheckAbortCallback::SetRemembered(-9999, -999);
}

// Servicing the dialog costs about a millisecond under a display; a stage checking at every
// small object must not pay it each time, yet the abort flag and Cancel must stay as quick.
TEST(ProgressDialog, ItsWindowsAreTouchedOnceATurnWhileEveryCheckReadsTheAbortFlag) {
  constexpr uint64_t kTurn = LineCheckAbortCallback::kServiceMs;
  fakeNow = 100000;
  seen = Seen{};
  LineCheckAbortCallback cb(FakeClock);
  const HWND dialog = Opened(cb);
  ASSERT_NE(dialog, nullptr);
  const HWND bar = GetDlgItem(dialog, IDC_LINE_PROGRESS_BAR), title = GetDlgItem(dialog, IDC_LINE_PROGRESS_TITLE);
  dialogProc = Spy(dialog, DialogSpy);
  barProc = Spy(bar, BarSpy);
  titleProc = Spy(title, TitleSpy);
  auto shownTitle = [&] {
    TCHAR text[32];
    GetWindowText(title, text, 32);
    return std::basic_string<TCHAR>(text);
  };

  // 500 checks and reports within one turn: only the first of each reaches the windows.
  for (int i = 0; i < 500; ++i) {
    PostMessage(dialog, WM_APP, 0, 0);
    EXPECT_FALSE(cb.Check());
    cb.Progress(i, 500);
    cb.SetTitle(Number(i).c_str());
  }
  EXPECT_EQ(seen.dispatched, 1);
  EXPECT_EQ(seen.positions, 1);
  EXPECT_EQ(seen.texts, 1);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(shownTitle(), Number(0));
  // The abort flag is read at every check, between turns too.
  SetRenderAbort(true);
  EXPECT_TRUE(cb.Check());
  SetRenderAbort(false);

  // A millisecond short of the turn nothing more; at the turn every waiting message and the
  // latest report and title.
  fakeNow += kTurn - 1;
  EXPECT_FALSE(cb.Check());
  EXPECT_EQ(seen.dispatched, 1);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);
  fakeNow += 1;
  EXPECT_FALSE(cb.Check());
  EXPECT_EQ(seen.dispatched, 500);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 499);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 500);
  EXPECT_EQ(shownTitle(), Number(499));
  EXPECT_EQ(seen.positions, 2);
  EXPECT_EQ(seen.texts, 2);

  // A report already shown is not sent again at a later turn; a report held back within a
  // turn is shown by the first report after it, without a check.
  fakeNow += kTurn;
  cb.Progress(499, 500);
  EXPECT_EQ(seen.positions, 2);
  cb.Progress(250, 300);
  cb.Progress(255, 300);
  EXPECT_EQ(seen.positions, 3);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 250);
  fakeNow += kTurn;
  cb.Progress(260, 300);
  EXPECT_EQ(seen.positions, 4);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 260);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 300);

  // Cancel pressed between turns is seen at the next turn.
  EXPECT_FALSE(cb.Check());
  PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(cb.Check());
  fakeNow += kTurn;
  EXPECT_TRUE(cb.Check());
  SetRenderAbort(false);
  Spy(title, titleProc);
  Spy(bar, barProc);
  Spy(dialog, dialogProc);
}

// Touching the dialog never takes more than a thirtieth of the time: a window answering
// slowly waits thirty times what the last touch took, and a quick one the plain turn again.
TEST(ProgressDialog, AWindowAnsweringSlowlyWaitsLonger) {
  constexpr uint64_t kTurn = LineCheckAbortCallback::kServiceMs;
  fakeNow = 200000;
  seen = Seen{};
  LineCheckAbortCallback cb(FakeClock);
  const HWND dialog = Opened(cb);
  ASSERT_NE(dialog, nullptr);
  dialogProc = Spy(dialog, DialogSpy);
  auto post = [&](int n) {
    for (int i = 0; i < n; ++i) PostMessage(dialog, WM_APP, 0, 0);
  };
  answerMs = 5;
  post(2);
  const uint64_t before = fakeNow;
  cb.Check();
  EXPECT_EQ(fakeNow, before + 10);
  EXPECT_EQ(seen.dispatched, 2);
  // 10 ms of answers: the next turn 300 ms after they ended.
  post(1);
  fakeNow += 299;
  cb.Check();
  EXPECT_EQ(seen.dispatched, 2);
  fakeNow += 1;
  cb.Check();
  EXPECT_EQ(seen.dispatched, 3);
  // 5 ms: 150 ms.
  answerMs = 0;
  post(1);
  fakeNow += 149;
  cb.Check();
  EXPECT_EQ(seen.dispatched, 3);
  fakeNow += 1;
  cb.Check();
  EXPECT_EQ(seen.dispatched, 4);
  // Answered at once: the plain turn.
  post(1);
  fakeNow += kTurn;
  cb.Check();
  EXPECT_EQ(seen.dispatched, 5);
  EXPECT_EQ(cb.ServiceMs(), 15u);
  Spy(dialog, dialogProc);
}

// The progress the intersection stage reports, pair of instances by pair.
struct IsectReports : CheckAbortCallback {
  BOOL Check() override { return FALSE; }
  BOOL Progress(int done, int total) override {
    if (inIsect) pairs.back().emplace_back(done, total);
    return TRUE;
  }
  void SetTitle(const TCHAR* title) override {
    const std::basic_string<TCHAR> t(title), isect(GetString(IDS_ENGINE_DETECT_ISECT));
    inIsect = t.compare(0, isect.size(), isect) == 0;
    if (!inIsect) return;
    pairs.emplace_back();
    titles.push_back(t.substr(isect.size()));
  }
  bool inIsect = false;
  std::vector<std::basic_string<TCHAR>> titles;
  std::vector<std::vector<std::pair<int, int>>> pairs;
};

// A fan of 8192 long thin triangles in one plane, each reaching across the whole cube of
// side 2, so that its 256 buckets of 32 faces all meet each other (and those of a copy
// moved a little off the plane): every bucket pair is visited, and each ends at once, the
// buckets being flat and parallel. The third corners slide along the first two's line, so
// every face has the same normal to the last bit.
Mesh Fan() {
  constexpr int kFaces = 256 * 32;
  Mesh m;
  for (int f = 0; f < kFaces; ++f) {
    // In the plane z = x, facing +z (the camera) and -x.
    const float s = float(f) / kFaces;
    const int v = m.addVert(Point3(-1, -1, -1));
    m.addVert(Point3(1 - s, -1 - s, 1 - s));
    m.addVert(Point3(1, 1, 1));
    m.addFace(v, v + 1, v + 2, 1, 0);
  }
  return m;
}

// Two fans a hair apart, their intersection lines alone asked for, ready to be built.
struct IsectCadence : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    Zvr3Lineset* ls = AddLineset();
    for (int kind = 1; kind <= 6; ++kind) SetKind(ls, LINE_VISIBLE, kind, kind == EDGE_ISECT);
    const Mesh fan = Fan();
    AddObject(fan, Matrix3::Translation(Point3(0, 0, -10)));
    AddObject(fan, Matrix3::Translation(Point3(0.01f, 0, -10)));
    gc.SetRenderInstances(instances.data(), int(instances.size()));
    GetLineEngineGlobals().Setup(&gc, 0, 0);
  }
};

TEST_F(IsectCadence, ChecksAndReportsEvery16384BucketPairsAgainstTheirEstimate) {
  IsectReports reports;
  ASSERT_EQ(Engine()->BuildEdges(effect, 0, &gc, &reports, nullptr), 1);
  // An instance with itself passes 256 * 257 / 2 = 32896 bucket pairs, estimated as
  // (256 >> 7) * 257 >> 8 = 2 steps of 16384; two instances 65536, estimated as 2 * 2.
  using Steps = std::vector<std::pair<int, int>>;
  const Steps self = {{0, 2}, {1, 2}, {2, 2}};
  const Steps two = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
  const std::vector<std::basic_string<TCHAR>> titles = {_T(" (1/3)"), _T(" (2/3)"), _T(" (3/3)")};
  EXPECT_EQ(reports.titles, titles);
  ASSERT_EQ(reports.pairs.size(), 3u);
  EXPECT_EQ(reports.pairs[0], self);
  EXPECT_EQ(reports.pairs[1], two);
  EXPECT_EQ(reports.pairs[2], self);
}

// Cancel pressed once the first pair of instances has made its first step: the stage stops
// at its next check, inside that pair, not at the pair's end.
struct CancelledInIsect : IsectReports {
  BOOL Check() override { return inIsect && !pairs.empty() && !pairs.back().empty(); }
};

TEST_F(IsectCadence, CancelInsideALongPairOfInstancesStopsItAtTheNextCheck) {
  CancelledInIsect reports;
  Engine()->BuildEdges(effect, 0, &gc, &reports, nullptr);
  // Of the first instance with itself's three steps, only the first was taken.
  ASSERT_EQ(reports.pairs.size(), 1u);
  EXPECT_EQ(reports.pairs[0], (std::vector<std::pair<int, int>>{{0, 2}}));
}

}  // namespace
