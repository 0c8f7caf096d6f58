/*
 * Tests the brush tip and sample-stroke previews on real windows, plus how brush renames reach the
 * editor windows. A popup with one static child stands in for the rollout. Small subclasses supply
 * the detail the preview reads. WM_INITDIALOG binds the preview to the child with the given id.
 * Paints, timer firings and parameter edits are then checked through DrawCount, the cached
 * bitmap's pixels and whether the control has a pending update region.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_preview.h"

namespace {

// Exposes the detail as a public field so each test chooses it, including null, and keeps the base
// constructors.
class TipPreview : public BrushPreviewDlgProc {
 public:
  using BrushPreviewDlgProc::BrushPreviewDlgProc;
  Zvr3BrushDetail* GetPreviewDetail() override { return detail; }
  Zvr3BrushDetail* detail = nullptr;
};

// Same seam for the stroke preview; it is only ever default-constructed here.
class SampleStrokePreview : public StrokePreviewDlgProc {
 public:
  Zvr3BrushDetail* GetPreviewDetail() override { return detail; }
  Zvr3BrushDetail* detail = nullptr;
};

// A rollout stand-in: a popup with one static control of the preview's id.
struct PreviewWindow {
  // The popup sits at (10,10) and is 300x200. The child sits at (4,4) with the requested size; for
  // a WS_CHILD window the HMENU argument is its control id, so the preview can find it by id.
  PreviewWindow(int controlId, int w, int h) {
    rollout = CreateWindowEx(0, _T("STATIC"), _T(""), WS_POPUP | WS_VISIBLE, 10, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    control = CreateWindowEx(0, _T("STATIC"), _T(""), WS_CHILD | WS_VISIBLE, 4, 4, w, h, rollout,
                             HMENU(INT_PTR(controlId)), GetModuleHandle(nullptr), nullptr);
  }
  // Destroying the popup also destroys its child control.
  ~PreviewWindow() { DestroyWindow(rollout); }
  // A nonzero update rect means an invalidation is waiting that UpdateWindow has not yet painted.
  bool PendingPaint() const { return GetUpdateRect(control, nullptr, FALSE) != 0; }
  HWND rollout = nullptr;
  HWND control = nullptr;
};

// The cached picture's pixels, 0x00RRGGBB, row 0 at the top.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int& w, int& h) {
  BITMAP info = {};
  GetObject(bitmap, sizeof info, &info);
  w = info.bmWidth;
  h = info.bmHeight;
  // Multiplies in size_t so a large width times height cannot overflow int.
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height asks GetDIBits for top-down rows, which is what makes row 0 the top.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, UINT(h), pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // Masks off the high byte so comparisons see only RGB, whatever GetDIBits leaves there.
  for (uint32_t& p : pixels) p &= 0xFFFFFFu;
  return pixels;
}

struct Previews : testing::Test {
  // Each test gets a fresh detail kept alive by the holder; TearDown releases it and empties the
  // undo stack so tests stay independent.
  void SetUp() override {
    detail = new Zvr3BrushDetail();
    holder.SetRef(detail);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  void Fire(BrushPreviewDlgProc& preview, HWND rollout) {
    // Drives the preview's timer by sending WM_TIMER directly instead of waiting for one; the
    // preview must report it handled.
    EXPECT_TRUE(preview.HandleMessage(rollout, WM_TIMER, BrushPreviewDlgProc::kTimerId));
  }
  Zvr3BrushDetail* detail = nullptr;
  ReferenceHolder holder;
};

TEST_F(Previews, TipPreviewPaintsTheTipBlackOnWhiteInsideABlackRowAndColumn) {
  PreviewWindow win(1089, 60, 40);
  TipPreview preview;
  preview.detail = detail;
  EXPECT_FALSE(preview.HandleMessage(win.rollout, WM_INITDIALOG, 0));
  EXPECT_EQ(GetWindowLongPtr(win.control, GWLP_USERDATA), LONG_PTR(&preview));
  UpdateWindow(win.control);
  // One synchronous paint after init must draw exactly once.
  ASSERT_EQ(preview.DrawCount(), 1);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(preview.CachedBitmap(), w, h);
  // The cached picture is one pixel larger than the 60x40 control each way, so rows are 61 wide
  // and the centre is index 20*61+30.
  ASSERT_EQ(w, 61);
  ASSERT_EQ(h, 41);
  // Default tip: a hard disc inscribed in the unit square (type simple).
  EXPECT_EQ(px[20 * 61 + 30], 0u);         // centre covered: black
  EXPECT_EQ(px[2 * 61 + 2], 0xFFFFFFu);    // corner outside the disc: white
  EXPECT_EQ(px[20 * 61 + 0], 0u);          // column 0 stays black
  EXPECT_EQ(px[0 * 61 + 30], 0u);          // row 0 stays black
  EXPECT_EQ(px[20 * 61 + 60], 0u);         // the extra column too
  // The control shows the picture.
  HDC dc = GetDC(win.control);
  // The control's own pixel at (2,2) matches the bitmap's white corner, so the paint copied the
  // picture.
  EXPECT_EQ(GetPixel(dc, 2, 2) & 0xFFFFFF, 0xFFFFFFu);
  ReleaseDC(win.control, dc);
}

TEST_F(Previews, TimerRedrawsOnlyWhenAWatchedValueChanged) {
  PreviewWindow win(1089, 60, 40);
  TipPreview preview;
  preview.detail = detail;
  preview.HandleMessage(win.rollout, WM_INITDIALOG, 0);
  UpdateWindow(win.control);
  ASSERT_EQ(preview.DrawCount(), 1);

  // Nothing changed: the timer invalidates nothing.
  Fire(preview, win.rollout);
  // A timer tick with no watched value changed leaves nothing to repaint.
  EXPECT_FALSE(win.PendingPaint());
  // Covering and uncovering repaints from the cached picture.
  InvalidateRect(win.control, nullptr, FALSE);
  UpdateWindow(win.control);
  // Repainting an invalidated control copies the cached picture without drawing again, so the
  // count stays 1.
  EXPECT_EQ(preview.DrawCount(), 1);

  // A burst of edits, each restarting the timer, then one timer: one redraw.
  IParamBlock2* basic = detail->GetBlock(kDetailRefBasic);
  for (float s : {20.0f, 60.0f, 100.0f}) {
    basic->SetValue(kTipStretch, 0, s);
    preview.RequestRedraw(false, false);
  }
  // KillTimer succeeds only if the timer exists, which proves the edits armed it. Killing it also
  // stops a real WM_TIMER from racing the manual Fire.
  EXPECT_TRUE(KillTimer(win.rollout, BrushPreviewDlgProc::kTimerId)) << "the edit starts the timer";
  EXPECT_FALSE(win.PendingPaint()) << "nothing repaints before the timer";
  Fire(preview, win.rollout);
  EXPECT_TRUE(win.PendingPaint());
  UpdateWindow(win.control);
  EXPECT_EQ(preview.DrawCount(), 2);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(preview.CachedBitmap(), w, h);
  EXPECT_EQ(px[20 * 61 + 30], 0u);
  // Column 10 is 20 pixels left of centre; at stretch 100 it falls outside the narrowed tip.
  EXPECT_EQ(px[20 * 61 + 10], 0xFFFFFFu) << "stretch 100 narrows the tip across x";

  // A clear request redraws even with nothing changed.
  preview.RequestRedraw(true, true);
  // A clear request invalidates at once, without waiting for the timer.
  EXPECT_TRUE(win.PendingPaint());
  UpdateWindow(win.control);
  EXPECT_EQ(preview.DrawCount(), 3);
}

TEST_F(Previews, TimeChangeWithAnAnimatedTipRedrawsWhenTheTimerFires) {
  Interface* ip = GetCOREInterface();
  const TimeValue before = ip->GetTime();
  IParamBlock2* basic = detail->GetBlock(kDetailRefBasic);
  // The controller animates stretch from 0 at time 0 to 100 at time 1000, so the tip differs
  // between the two times.
  ASSERT_TRUE(basic->AssignController(kTipStretch));
  basic->SetValue(kTipStretch, 0, 0.0f);
  basic->SetValue(kTipStretch, 1000, 100.0f);
  ip->SetTime(0);

  PreviewWindow win(1089, 60, 40);
  int draws = 0;
  {
    TipPreview preview;
    preview.detail = detail;
    preview.HandleMessage(win.rollout, WM_INITDIALOG, 0);
    UpdateWindow(win.control);
    ASSERT_EQ(preview.DrawCount(), 1);

    // The time change starts the timer; the tip differs at the new time.
    KillTimer(win.rollout, BrushPreviewDlgProc::kTimerId);
    ip->SetTime(1000);
    EXPECT_TRUE(KillTimer(win.rollout, BrushPreviewDlgProc::kTimerId));
    Fire(preview, win.rollout);
    EXPECT_TRUE(win.PendingPaint());
    UpdateWindow(win.control);
    EXPECT_EQ(preview.DrawCount(), 2);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = Pixels(preview.CachedBitmap(), w, h);
    EXPECT_EQ(px[20 * 61 + 10], 0xFFFFFFu) << "the tip at the new time";
    draws = preview.DrawCount();
  }
  // A destroyed preview is no longer told.
  ip->SetTime(500);
  // After destruction, a time change arms no timer on the rollout.
  EXPECT_FALSE(KillTimer(win.rollout, BrushPreviewDlgProc::kTimerId));
  EXPECT_EQ(draws, 2);
  // Restores the scene time for the tests that follow.
  ip->SetTime(before);
}

TEST_F(Previews, TinyControlsAndMissingDetailsDrawNothingAndNeverFail) {
  struct Case {
    int w, h;
  };
  // Covers a narrow control, a short control, 1x1, 0x0 and a normal size, each with and without a
  // detail; apart from the black check below, only the absence of a crash is tested.
  for (const Case& c : {Case{5, 40}, Case{60, 5}, Case{1, 1}, Case{0, 0}, Case{60, 40}}) {
    for (bool withDetail : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (withDetail ? " detail" : " none"));
      PreviewWindow win(1089, c.w, c.h);
      TipPreview tip;
      tip.detail = withDetail ? detail : nullptr;
      tip.HandleMessage(win.rollout, WM_INITDIALOG, 0);
      InvalidateRect(win.control, nullptr, FALSE);
      UpdateWindow(win.control);
      // For controls 5 or fewer pixels wide, any picture that exists must be all black, so no tip
      // is drawn there.
      if (tip.CachedBitmap() && c.w <= 5) {
        int w = 0, h = 0;
        for (uint32_t p : Pixels(tip.CachedBitmap(), w, h)) ASSERT_EQ(p, 0u);
      }
      SampleStrokePreview stroke;
      stroke.detail = withDetail ? detail : nullptr;
      // 1127 is the id the stroke preview's control gets in these tests.
      PreviewWindow win2(1127, c.w, c.h);
      stroke.HandleMessage(win2.rollout, WM_INITDIALOG, 0);
      InvalidateRect(win2.control, nullptr, FALSE);
      UpdateWindow(win2.control);
    }
  }
}

TEST_F(Previews, StrokePreviewShowsTheSampleStrokeAndWatchesStrokeBlocksAndCurves) {
  PreviewWindow win(1127, 80, 40);
  SampleStrokePreview preview;
  preview.detail = detail;
  preview.HandleMessage(win.rollout, WM_INITDIALOG, 0);
  UpdateWindow(win.control);
  ASSERT_EQ(preview.DrawCount(), 1);
  int w = 0, h = 0;
  std::vector<uint32_t> px = Pixels(preview.CachedBitmap(), w, h);
  ASSERT_EQ(w, 81);
  int inked = 0;
  // Counts non-white pixels inside the black border row and column to show ink was drawn.
  for (int y = 1; y < 40; ++y)
    for (int x = 1; x < 80; ++x)
      if (px[size_t(y) * 81 + x] != 0xFFFFFFu) ++inked;
  EXPECT_GT(inked, 20) << "the sample stroke shows dark on white";
  EXPECT_EQ(px[0 * 81 + 40], 0u);

  struct Edit {
    const char* what;
    std::function<void()> apply;
    bool redraws;
  };
  // Each edit is paired with whether the stroke preview watches it; the colour-modifier block is
  // the one unwatched case.
  const std::vector<Edit> edits = {
      {"colour range (not watched)",
       [&] { detail->GetBlock(kDetailRefColorMod)->SetValue(kColorModR, 0, 50.0f); }, false},
      {"stroke block", [&] { detail->GetBlock(kDetailRefStroke)->SetValue(kStrokeStyle, 0, 1); }, true},
      {"noise block", [&] { detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseEnable, 0, 1); }, true},
      {"alpha reduction block",
       [&] { detail->GetBlock(kDetailRefDampAlpha)->SetValue(kDampAlphaEnable, 0, 1); }, true},
      {"size curve point",
       [&] {
         ICurve* curve = detail->GetSizeCurveControl()->GetControlCurve(0);
         CurvePoint p = curve->GetPoint(0, 1);
         p.p.y = 0.5f;
         curve->SetPoint(0, 1, p, FALSE, FALSE);
       },
       true},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    const int before = preview.DrawCount();
    e.apply();
    Fire(preview, win.rollout);
    EXPECT_EQ(win.PendingPaint(), e.redraws);
    UpdateWindow(win.control);
    // Every edit must add exactly one draw if watched and none otherwise.
    EXPECT_EQ(preview.DrawCount(), before + (e.redraws ? 1 : 0));
  }
}

POINT clickSeen;
LRESULT CALLBACK RecordClick(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The casts to short sign-extend, so negative client coordinates keep their sign.
  if (m == WM_LBUTTONDOWN) clickSeen = POINT{short(LOWORD(l)), short(HIWORD(l))};
  return DefWindowProc(h, m, w, l);
}

TEST_F(Previews, MouseOverThePreviewReachesTheRollout) {
  PreviewWindow win(1089, 60, 40);
  TipPreview preview;
  preview.detail = detail;
  preview.HandleMessage(win.rollout, WM_INITDIALOG, 0);
  clickSeen = POINT{-1, -1};
  // Swaps in the recording procedure so a click forwarded to the rollout can be captured.
  SetWindowLongPtr(win.rollout, GWLP_WNDPROC, LONG_PTR(&RecordClick));
  SendMessage(win.control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 5));
  // The click at (3,5) in a control placed at (4,4) arrives at (7,9), so the preview translates
  // the point into rollout coordinates before forwarding it.
  EXPECT_EQ(clickSeen.x, 7);
  EXPECT_EQ(clickSeen.y, 9);
}

// Renames by any path refresh the brush's editor windows, which then read the new name.
TEST(BrushNames, ANameChangeByAnyPathRefreshesEditorWindowsWithTheNewName) {
  ReferenceHolder holder;
  auto* brush = new Zvr3Brush();
  holder.SetRef(brush);
  // The vector is static so the capture-free lambda assigned to the hook can reach it; the hooks
  // are saved and restored so other tests keep the real ones.
  static std::vector<MSTR> seen;
  seen.clear();
  BrushWindowHooks& hooks = GetBrushWindowHooks();
  const BrushWindowHooks saved = hooks;
  hooks.refreshForObject = [](ReferenceTarget* object) {
    seen.push_back(static_cast<Zvr3Brush*>(object)->GetName());
  };
  static_cast<MtlBase*>(brush)->SetName(_T("pen"));
  static_cast<BrushModelessDlgUser*>(brush)->SetName(_T("nib"));
  // Of the two notifications that follow, exactly one must add an entry, because the test expects
  // three refreshes in total.
  brush->SetName(_T("nib"));  // no change, no message
  brush->NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
  brush->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  hooks = saved;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], MSTR(_T("pen")));
  EXPECT_EQ(seen[1], MSTR(_T("nib")));
  EXPECT_EQ(seen[2], MSTR(_T("nib")));
  // Drops the last reference so the brush is released before the test ends.
  holder.SetNumRefs(0);
}

}  // namespace
