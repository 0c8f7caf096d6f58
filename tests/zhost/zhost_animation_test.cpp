// The animated example rendered in one process: where the camera holds still and only one
// object moves, the lines of the object that stands still stay exactly where they were,
// because its line set keeps its stroke seed while the moving object's set advances.
#include <gtest/gtest.h>

#include "png_decoder.h"

#include <nlohmann/json.hpp>

#include "read_file.h"
#include "render_output.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Read(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    int channels = 0;
    unsigned char* data = stbi_load_from_file(f, &width, &height, &channels, 3);
    fclose(f);
    if (!data) return false;
    rgb.assign(data, data + size_t(width) * height * 3);
    stbi_image_free(data);
    return true;
  }
  // Pixels of columns [x0, x1) that differ from other's.
  int Differences(const Frame& other, int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c)
          if (rgb[(size_t(y) * width + x) * 3 + c] != other.rgb[(size_t(y) * width + x) * 3 + c]) {
            ++n;
            break;
          }
    return n;
  }
  // Dark pixels (lines) in columns [x0, x1).
  int Dark(int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x) n += rgb[(size_t(y) * width + x) * 3] < 90;
    return n;
  }
};

// Frames 6 to 8 of examples/orbit.json (the camera has stopped, the box goes on moving),
// smaller, with the line effect's movement detection as asked.
std::vector<Frame> HeldFrames(const std::string& example, bool moveDetect) {
  nlohmann::json scene = nlohmann::json::parse(example);
  scene["render"]["size"] = {240, 180};
  scene["render"]["supersample"] = 1;
  scene["effects"][0]["params"]["rndMoveDetect"] = moveDetect;
  const std::wstring tag = moveDetect ? L"detect" : L"plain";
  const std::wstring file = WriteScratchFile(L"orbit-" + tag + L".json", scene.dump());
  const std::wstring out = ScratchFolder() + L"orbit-" + tag + L".png";
  const RunResult run = RunZhost(L"render \"" + file + L"\" -o \"" + out + L"\" --frames 6-8 -q");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  std::vector<Frame> frames(3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(frames[i].Read(FrameFileName(out, 6 + i, true))) << i;
  return frames;
}

TEST(ZhostAnimation, LinesOfWhatStandsStillStayPutWhileTheCameraHolds) {
  const std::string example = ReadFileBytes(SourceRoot() + L"examples\\orbit.json");
  if (example.empty()) GTEST_SKIP() << "no example scene beside this build";
  // The teapot stands in the left half of the picture, the box moves in the right half.
  const int half = 120;

  const std::vector<Frame> detect = HeldFrames(example, true);
  ASSERT_EQ(detect[0].width, 240);
  EXPECT_GT(detect[0].Dark(0, half), 100) << "the teapot has lines";
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(detect[i].Differences(detect[0], 0, half), 0) << "frame " << 6 + i;
    EXPECT_GT(detect[i].Differences(detect[i - 1], half, 240), 50) << "the box moves in frame " << 6 + i;
  }

  // Without movement detection every line set's seed advances each frame: the teapot's
  // lines change although nothing about it does.
  const std::vector<Frame> plain = HeldFrames(example, false);
  for (int i = 1; i < 3; ++i)
    EXPECT_GT(plain[i].Differences(plain[i - 1], 0, half), 20) << "frame " << 6 + i;
}

}  // namespace
