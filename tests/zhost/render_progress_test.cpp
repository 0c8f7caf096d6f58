// The terminal's progress bar: the renderer's tiles and then each line stage report from 0
// again, and a stage may pass its own estimate; the share shown never goes back within a
// frame and never passes the frame's end.
#include <gtest/gtest.h>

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

}  // namespace
