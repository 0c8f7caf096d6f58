// The terminal's progress bar: the renderer's tiles and then each line stage report from 0
// again, and a stage may pass its own estimate; the share shown never goes back within a
// frame and never passes the frame's end. The bar's line is redrawn by time, each redraw one
// write, and never when it would show what the screen shows already.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_output.h"

namespace {

struct Report {
  int done, total;
  double share;  // of the whole render, after the report
};

TEST(RenderProgress, NeverGoesBackWithinAFrameNorPassesItsEnd) {
  // Three frames: each frame is a third of the render.
  RenderProgress progress(3);
  const std::vector<Report> first = {
      {0, 40, 0.0},       // the tiles
      {10, 40, 0.25 / 3},
      {30, 40, 0.75 / 3},
      {0, 40, 0.75 / 3},  // a line stage from its start
      {2, 12, 0.75 / 3},
      {36, 40, 0.9 / 3},
      {5, 0, 0.9 / 3},    // nothing to count
      {-3, 8, 0.9 / 3},
      {529, 514, 1.0 / 3},  // past its estimate
      {7, 8, 1.0 / 3},
  };
  for (const Report& r : first) EXPECT_DOUBLE_EQ(progress.Report(r.done, r.total), r.share) << r.done << "/" << r.total;
  EXPECT_EQ(progress.Frame(), 0);
  // A new frame starts from its own beginning.
  progress.StartFrame(1);
  EXPECT_DOUBLE_EQ(progress.Report(1, 4), 1.25 / 3);
  EXPECT_DOUBLE_EQ(progress.Report(0, 4), 1.25 / 3);
  progress.StartFrame(2);
  EXPECT_DOUBLE_EQ(progress.Report(3, 2), 1.0);
  // A frame index past the last stays within the render.
  progress.StartFrame(7);
  EXPECT_EQ(progress.Frame(), 2);
  EXPECT_DOUBLE_EQ(progress.Report(9, 1), 1.0);
}

uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

// A bar of one frame on a fake clock, its writes kept.
struct BarRun {
  std::vector<std::string> writes;
  ProgressLine line;
  BarRun() : line(1, (fakeNow = 1000, FakeClock), [this](const std::string& w) { writes.push_back(w); }) {}
  size_t Bytes() const {
    size_t n = 0;
    for (const std::string& w : writes) n += w.size();
    return n;
  }
};

TEST(ProgressLine, ShowsTheShareAndTheFrame) {
  EXPECT_EQ(ProgressLine::Text(0.5, 0, 1), "\rrendering [####################....................]  50%  frame 1/1");
  EXPECT_EQ(ProgressLine::Text(0.0, 2, 3), "\rrendering [........................................]   0%  frame 3/3");
  EXPECT_EQ(ProgressLine::Text(1.0, 0, 2), "\rrendering [########################################] 100%  frame 1/2");
}

TEST(ProgressLine, NothingBeforeTheDelayThenAtMostOneWriteARedraw) {
  BarRun run;
  const uint64_t start = fakeNow;
  // A report every millisecond (a stage checking often), the share creeping up: the line
  // changes at nearly every report, the writes follow the clock.
  const int total = 4000;
  for (int i = 0; i < total; ++i) {
    fakeNow = start + uint64_t(i);
    run.line.Report(i, total);
    if (fakeNow < start + ProgressLine::kDelayMs) {
      EXPECT_TRUE(run.writes.empty()) << i;
    }
    if (fakeNow == start + ProgressLine::kDelayMs) {
      ASSERT_EQ(run.writes.size(), 1u) << "the first report after the delay draws";
      EXPECT_EQ(run.writes[0], ProgressLine::Text(double(i) / total, 0, 1));
    }
    if (fakeNow == start + ProgressLine::kDelayMs + ProgressLine::kRedrawMs - 1) {
      EXPECT_EQ(run.writes.size(), 1u);
    }
    if (fakeNow == start + ProgressLine::kDelayMs + ProgressLine::kRedrawMs) {
      EXPECT_EQ(run.writes.size(), 2u);
    }
  }
  const size_t redraws = (total - ProgressLine::kDelayMs) / ProgressLine::kRedrawMs + 1;
  EXPECT_EQ(run.writes.size(), redraws);
  for (size_t k = 1; k < run.writes.size(); ++k) EXPECT_NE(run.writes[k], run.writes[k - 1]) << k;
  // The end: the latest share (held back since the last redraw) and the line's end in one write.
  run.line.Finish();
  ASSERT_EQ(run.writes.size(), redraws + 1);
  EXPECT_EQ(run.writes.back(), ProgressLine::Text(double(total - 1) / total, 0, 1) + "\n");
  EXPECT_LT(run.Bytes(), 100 * run.writes.size());
  run.line.Finish();
  EXPECT_EQ(run.writes.size(), redraws + 1) << "a line ends once";
}

TEST(ProgressLine, WritesNothingThatLeavesTheScreenAsItIs) {
  BarRun run;
  const uint64_t start = fakeNow;
  // The tiles are done (100%); the line stages after them report for ten seconds more, and a
  // stage's share below the frame's changes nothing shown.
  fakeNow = start + 800;
  run.line.Report(10, 10);
  ASSERT_EQ(run.writes.size(), 1u);
  for (int i = 0; i < 10000; ++i) {
    fakeNow = start + 800 + uint64_t(i);
    run.line.Report(i % 500, 500);
  }
  EXPECT_EQ(run.writes.size(), 1u);
  // Below a whole percent the text stays too.
  BarRun slow;
  fakeNow += 800;
  slow.line.Report(0, 1000);
  for (int i = 0; i <= 4; ++i) {
    fakeNow += 1000;
    slow.line.Report(i, 1000);
  }
  ASSERT_EQ(slow.writes.size(), 1u) << "0.4% shows as 0%";
  fakeNow += 1000;
  slow.line.Report(6, 1000);
  EXPECT_EQ(slow.writes.size(), 2u) << "0.6% shows as 1%";
  // Nothing held back: the end is the line's end alone.
  slow.line.Finish();
  ASSERT_EQ(slow.writes.size(), 3u);
  EXPECT_EQ(slow.writes.back(), "\n");
  // A quick render shows no line at all, and ends none.
  BarRun quick;
  fakeNow += 699;
  quick.line.Report(1, 1);
  quick.line.Finish();
  EXPECT_TRUE(quick.writes.empty());
}

}  // namespace
