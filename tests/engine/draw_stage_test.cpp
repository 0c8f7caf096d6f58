#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmap.h"
#include "engine/line_draw_options.h"
#include "engine/line_shade_context.h"
#include "engine/strokes/draw_brush.h"
#include "engine/strokes/vector_receiver.h"
#include "hostmaps.h"
#include "engine_fixture.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "primitives.h"

namespace {

struct PathCounter : VectorReceiver {
  void BeginStyledPath(float, float, float, float, int, float, float) override { ++begun; }
  void AddSegment(float, float, float, float) override { ++segments; }
  void StrokePath() override { ++stroked; }
  void DropOpenPath() override {}
  void BeginLinesetLayer(Zvr3Lineset*, int hidden) override { layers.push_back(hidden); }
  int begun = 0, segments = 0, stroked = 0;
  std::vector<int> layers;
};

// A 2 × 2 × 2 box straight ahead, its front face 8 units away: only that face is seen, so
// the silhouette is its square. Black lines of size 2 on a white frame.
struct DrawStage : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    Zvr3Lineset* ls = AddLineset();
    Zvr3Brush* brush = ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
    brush->GetBlock()->SetValue(kBrushSize, 0, 2.0f);
    brush->GetBlock()->SetValue(kBrushColor, 0, Color(0, 0, 0));
    Mesh box;
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(box, Matrix3::Translation(Point3(0, 0, -10)));
    ASSERT_EQ(Build(), 1);
    // The square's sides from the records.
    for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) {
      for (const Point2& p : {e.p0, e.p1}) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
      }
    }
    ASSERT_LT(left, right);
    frame.Create(kWidth, kHeight);
    frame.Fill(kWhite);
  }
  PixelRGBA16 At(int x, int y) const {
    PixelRGBA16 p;
    frame.GetPixels(x, y, 1, &p);
    return p;
  }
  // Pixels of a row that differ from white.
  int Changed(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += !(At(x, y) == kWhite);
    return n;
  }

  static constexpr PixelRGBA16 kWhite{65535, 65535, 65535, 65535};
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  Bitmap frame;
};

TEST_F(DrawStage, EffectDrawsTheSilhouetteAndLeavesTheRestUntouched) {
  EXPECT_NEAR(left, 320 - 554.26f / 8, 0.5f);
  effect->Apply(0, &frame, &gc, nullptr);
  const int mid = kHeight / 2;
  // On each side of the square, dark and about two pixels wide (size 2, soft rim).
  for (float side : {left, right}) {
    const int x = int(std::floor(side));
    const PixelRGBA16 p = At(x, mid);
    EXPECT_LT(p.r, 20000) << side;
    EXPECT_EQ(p.r, p.b);
    const int n = Changed(mid, x - 6, x + 6);
    EXPECT_GE(n, 2) << side;
    EXPECT_LE(n, 5) << side;
  }
  EXPECT_LT(At(kWidth / 2, int(std::floor(top))).r, 20000);
  EXPECT_LT(At(kWidth / 2, int(std::floor(bottom))).r, 20000);
  // Inside the square and everywhere away from it the frame keeps its values exactly.
  EXPECT_EQ(At(kWidth / 2, mid), kWhite);
  EXPECT_EQ(Changed(mid, 0, int(left) - 6), 0);
  EXPECT_EQ(Changed(mid, int(left) + 6, int(right) - 6), 0);
  EXPECT_EQ(Changed(mid, int(right) + 6, kWidth - 1), 0);
  for (int y : {0, 100, int(top) - 6, int(bottom) + 6, kHeight - 1})
    EXPECT_EQ(Changed(y, 0, kWidth - 1), 0) << y;
}

TEST_F(DrawStage, SwitchesThatDrawNothing) {
  // Lines for render elements only: the frame stays as rendered.
  effect->GetParamBlock(0)->SetValue(kLineRenderElementOnly, 0, 1);
  effect->Apply(0, &frame, &gc, nullptr);
  EXPECT_EQ(Changed(kHeight / 2, 0, kWidth - 1), 0);
  // Visible lines skipped, or the line set's ID skipped.
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  LineDrawOptions o = DefaultLineDrawOptions();
  o.skipVisible = 1;
  EXPECT_EQ(Engine()->DrawLines(0, &frame, nullptr, &o), 1);
  o = DefaultLineDrawOptions();
  o.skipLinesetID[0] = 1;
  EXPECT_EQ(Engine()->DrawLines(0, &frame, nullptr, &o), 1);
  EXPECT_EQ(Changed(kHeight / 2, 0, kWidth - 1), 0);
  // Neither a bitmap nor a receiver.
  EXPECT_EQ(Engine()->DrawLines(0, nullptr, nullptr, nullptr), 1);
}

TEST_F(DrawStage, VectorReceiverGetsPathsAndLayersInsteadOfPixels) {
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  PathCounter receiver;
  LineDrawOptions o = DefaultLineDrawOptions();
  o.receiver = &receiver;
  EXPECT_EQ(Engine()->DrawLines(0, &frame, nullptr, &o), 1);
  EXPECT_EQ(Changed(kHeight / 2, 0, kWidth - 1), 0);
  EXPECT_EQ(receiver.layers, std::vector<int>{0});
  EXPECT_GE(receiver.stroked, 1);
  EXPECT_EQ(receiver.begun, receiver.stroked);
  EXPECT_EQ(receiver.segments, 4);
}

// Records the colour of each path.
struct ColourRecorder : PathCounter {
  void BeginStyledPath(float, float r, float g, float b, int, float, float) override { colours.push_back({r, g, b}); }
  std::vector<std::vector<float>> colours;
};

TEST_F(DrawStage, AColourOverrideReachesVectorPathsByItsAmount) {
  // Black lines a quarter of the way to (0.2, 0.6, 1): a path takes a quarter of the
  // override's colour, not three quarters.
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  ColourRecorder receiver;
  LineDrawOptions o = DefaultLineDrawOptions();
  o.receiver = &receiver;
  o.overrideColor = 1;
  o.color[0] = 0.2f, o.color[1] = 0.6f, o.color[2] = 1.0f;
  o.colorAmount = 0.25f;
  ASSERT_EQ(Engine()->DrawLines(0, nullptr, nullptr, &o), 1);
  ASSERT_FALSE(receiver.colours.empty());
  for (const std::vector<float>& c : receiver.colours) {
    EXPECT_NEAR(c[0], 0.05f, 1e-6f);
    EXPECT_NEAR(c[1], 0.15f, 1e-6f);
    EXPECT_NEAR(c[2], 0.25f, 1e-6f);
  }
}

// Records the width of each path.
struct WidthRecorder : PathCounter {
  void BeginStyledPath(float width, float, float, float, int, float, float) override { widths.push_back(width); }
  std::vector<float> widths;
};

// The line size relative to a 640 × 480 frame scales a size-2 brush by the smaller of the
// frame's two ratios to it; absolute sizes keep it whatever the frame.
struct LineSizeType : EngineScene {};

TEST_F(LineSizeType, RelativeSizesFollowTheFramesSmallerRatio) {
  Zvr3Lineset* ls = AddLineset();
  ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN)->GetBlock()->SetValue(kBrushSize, 0, 2.0f);
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Matrix3::Translation(Point3(0, 0, -10)));
  struct Case {
    int type, width, height;
    float expected;
  } cases[] = {
      {0, 640, 480, 2.0f}, {1, 640, 480, 2.0f},   // the frame sizes are measured against
      {0, 960, 960, 2.0f}, {1, 960, 960, 3.0f},   // 960 / 640 = 1.5 < 960 / 480 = 2
      {1, 1280, 720, 3.0f},                       // 720 / 480 = 1.5 < 1280 / 640 = 2
      {1, 320, 480, 1.0f}, {0, 320, 480, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.width << " x " << c.height);
    effect->SetLineSizeType(0, c.type);
    Perspective(60.0f, c.width, c.height);
    ASSERT_EQ(Build(), 1);
    ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
    WidthRecorder receiver;
    LineDrawOptions o = DefaultLineDrawOptions();
    o.receiver = &receiver;
    o.applyLineSizeType = 1;  // as for the effect's own frame
    ASSERT_EQ(Engine()->DrawLines(0, nullptr, nullptr, &o), 1);
    ASSERT_FALSE(receiver.widths.empty());
    for (float w : receiver.widths) EXPECT_FLOAT_EQ(w, c.expected);
  }
}

TEST(StrokePreview, DrawsTheSStrokeIntoItsGrayImage) {
  ReferenceHolder holder;
  auto* detail = new Zvr3BrushDetail();
  holder.SetRef(detail);
  Zvr3DrawBrushForPreview preview;
  EXPECT_EQ(preview.RenderPreview(nullptr, 0, 160, 60), 0);
  ASSERT_EQ(preview.RenderPreview(detail, 0, 160, 60), 1);
  const std::vector<uint8_t>& image = preview.Image();
  ASSERT_EQ(image.size(), 160u * 60u);
  // The stroke spans x from 0.1 w to 0.85 w at size 10: its start at (16, 30).
  int first = 160, last = -1, maxValue = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 160; ++x)
      if (int v = image[size_t(y) * 160 + x]; v > 0) {
        first = std::min(first, x);
        last = std::max(last, x);
        maxValue = std::max(maxValue, v);
      }
  EXPECT_EQ(maxValue, 255);
  EXPECT_NEAR(first, 16 - 5, 2);
  EXPECT_NEAR(last, 136 + 5, 3);
  EXPECT_GT(image[30 * 160 + 17], 200);
  EXPECT_EQ(image[2 * 160 + 80], 0);   // far above the curve
  EXPECT_EQ(image[30 * 160 + 2], 0);   // left of its start
  ASSERT_EQ(preview.Strokes().size(), 1u);
  // Drawn again: the same image; another size rebuilds the records.
  const std::vector<uint8_t> again = image;
  ASSERT_EQ(preview.RenderPreview(detail, 0, 160, 60), 1);
  EXPECT_EQ(preview.Image(), again);
  ASSERT_EQ(preview.RenderPreview(detail, 0, 80, 40), 1);
  EXPECT_EQ(preview.Image().size(), 80u * 40u);
  EXPECT_EQ(preview.RecordCount(), 15);
  ASSERT_EQ(preview.Strokes().size(), 1u);

  // With a noise map the preview places a shade context of its own: the render's shared
  // one keeps its sample.
  auto* map = new Checker();
  ReferenceHolder keepMap;
  keepMap.SetRef(map);
  detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseEnable, 0, 1);
  detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseMap, 0, static_cast<Texmap*>(map));
  SCLine3D* shared = GetLineEngineGlobals().lineShadeContext;
  ASSERT_NE(shared, nullptr);
  shared->Place(3, 4, 1, 0, Point3(7, 8, -9), 0.25f);
  ASSERT_EQ(preview.RenderPreview(detail, 0, 80, 40), 1);
  EXPECT_EQ(shared->CamPoint(), Point3(7, 8, -9));
  EXPECT_EQ(shared->Weight(), 0.25f);
}

}  // namespace
