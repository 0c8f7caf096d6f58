#include <gtest/gtest.h>

#include "engine/strokes/brush_texture_cache.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"

namespace {

struct TextureCache : testing::Test {
  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    for (int k = 0; k < 3; ++k) details[k] = ls->GetSlotBrush(LINE_VISIBLE, k)->GetDetail();
    ASSERT_NE(details[0], nullptr);
    ASSERT_EQ(cache.Setup(), 1);
  }
  void TearDown() override { holder.SetNumRefs(0); }
  static uint8_t Texel(float value) {
    return value < 0 ? 0 : value > 1 ? 255 : uint8_t(value * 255.0f);
  }
  ReferenceHolder holder;
  Zvr3BrushDetail* details[3] = {};
  BrushTextureCache cache;
};

TEST_F(TextureCache, VariantsWrapAndTheLeastRecentlyUsedGoes) {
  EXPECT_EQ(cache.Size(), 64);
  EXPECT_EQ(cache.VariantCount(), 32);
  EXPECT_FALSE(cache.Select(details[0], 0));
  const uint8_t* image0 = cache.CurrentImage();
  EXPECT_TRUE(cache.Select(details[0], 32));  // 32 mod 32 = 0
  EXPECT_EQ(cache.CurrentImage(), image0);
  EXPECT_FALSE(cache.Select(details[0], -1));  // a key of its own
  EXPECT_NE(cache.CurrentImage(), image0);
  // 32 entries hold (d0, 0), (d0, -1) and 30 more; the 33rd pair replaces (d0, 0).
  for (int v = 1; v <= 30; ++v) EXPECT_FALSE(cache.Select(details[1], v));
  EXPECT_TRUE(cache.Select(details[0], -1));  // moved to the front again
  EXPECT_FALSE(cache.Select(details[2], 5));
  EXPECT_EQ(cache.CurrentImage(), image0);  // (d0, 0) was the least recently used
  EXPECT_FALSE(cache.Select(details[0], 0));
  // A new set-up empties every entry.
  ASSERT_EQ(cache.Setup(), 1);
  EXPECT_FALSE(cache.Select(details[2], 5));
}

TEST_F(TextureCache, ImagesAreTheTipAtTexelCentresSampledBilinearly) {
  // Brought up to date, as drawing does, so that the tip has its shape.
  Interval valid = FOREVER;
  details[0]->Update(0, valid);
  cache.Select(details[0], 3);
  const uint8_t* img = cache.CurrentImage();
  const float u0 = 0.5f - 31.5f / 63.5f;
  EXPECT_EQ(img[0], Texel(details[0]->EvalTip(u0, 1 - u0, 3)));
  // Every texel: the image's centre lies between texels 31 and 32.
  int inside = 0;
  for (int j = 0; j < 64; ++j) {
    for (int i = 0; i < 64; ++i) {
      const float u = (float(i) - 31.5f) / 63.5f + 0.5f, v = 1 - ((float(j) - 31.5f) / 63.5f + 0.5f);
      ASSERT_EQ(img[j * 64 + i], Texel(details[0]->EvalTip(u, v, 3))) << i << "," << j;
      inside += img[j * 64 + i] > 0;
    }
  }
  // The tip's edge crosses the image, where a shifted centre would show.
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, 64 * 64);

  // Fixed-point bilinear blends, rounding toward minus infinity; 0 at the limit.
  auto blend = [&](int u, int v) {
    const uint8_t* p = img + 64 * (v >> 8) + (u >> 8);
    const int fu = u & 0xFF, fv = v & 0xFF;
    const int top = p[0] + (((p[1] - p[0]) * fu) >> 8);
    const int bottom = p[64] + (((p[65] - p[64]) * fu) >> 8);
    return (top + (((bottom - top) * fv) >> 8)) * 0.003921568f;
  };
  cache.SetPosition(0.5f, 0.5f);  // 31.5 texels in both directions
  cache.SetStep(0.25f, 0.0f);     // 15.75 texels
  EXPECT_FLOAT_EQ(cache.Sample(), blend(8064, 8064));
  EXPECT_FLOAT_EQ(cache.Sample(), blend(12096, 8064));
  EXPECT_EQ(cache.Sample(), 0.0f);  // u = 0x3F00, the limit itself
  cache.SetPosition(1.0f, 0.0f);
  cache.SetStep(-0.25f, 0.0f);
  EXPECT_EQ(cache.Sample(), 0.0f);
  EXPECT_FLOAT_EQ(cache.Sample(), blend(12096, 0));  // it advanced
  cache.SetPosition(-0.01f, 0.5f);
  EXPECT_EQ(cache.Sample(), 0.0f);
  cache.Free();
  EXPECT_EQ(cache.Size(), -1);
  EXPECT_FALSE(cache.Select(details[0], 0));
}

}  // namespace
