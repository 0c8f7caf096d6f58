#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/strokes/noise_lattice.h"

namespace {

TEST(NoiseLattice, TablesFollowTheSeedAndHoldEveryValueOnce) {
  NoiseLattice a, b, c;
  ASSERT_EQ(a.Init(1234), 1);
  ASSERT_EQ(b.Init(1234 + 0x10000), 1);  // bits above 15 do not count
  ASSERT_EQ(c.Init(1235), 1);
  std::vector<char> seen0(65536, 0), seen1(65536, 0);
  bool differs = false;
  for (int i = 0; i < NoiseLattice::kTableSize; ++i) {
    ASSERT_EQ(a.Table0(i), b.Table0(i));
    ASSERT_EQ(a.Table1(i), b.Table1(i));
    differs = differs || a.Table0(i) != c.Table0(i);
    seen0[a.Table0(i)] = 1;
    seen1[a.Table1(i)] = 1;
  }
  EXPECT_TRUE(differs);
  for (int v = 0; v < 65536; ++v) {
    ASSERT_TRUE(seen0[v]) << v;
    ASSERT_TRUE(seen1[v]) << v;
  }
  // The first entry is one step past the seed.
  EXPECT_EQ(a.Table0(0), uint32_t(NoiseLattice::Step(1234)));
  EXPECT_EQ(a.Table1(0), uint32_t(NoiseLattice::Step((1234 ^ 0x35A1) & 0xFFFF)));
}

TEST(NoiseLattice, CornersAndWeights) {
  NoiseLattice n;
  ASSERT_EQ(n.Init(7), 1);
  NoiseLattice::CornerSet set;
  // On a corner: all weight there.
  n.GetCorners(Point2(20, 30), 10, set);
  EXPECT_FLOAT_EQ(set[0].weight, 1.0f);
  EXPECT_EQ(set[0].hash, n.Hash(2, 3, 0, 0));
  EXPECT_EQ(set[3].hash, n.Hash(3, 4, 0, 0));
  // A quarter across and half down.
  n.GetCorners(Point2(2.5f, 5.0f), 10, set);
  EXPECT_FLOAT_EQ(set[0].weight, 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(set[1].weight, 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(set[2].weight, 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(set[3].weight, 0.25f * 0.5f);
  // A negative integral coordinate falls in the cell below with fraction 1.
  n.GetCorners(Point2(-2, 0), 1, set);
  EXPECT_FLOAT_EQ(set[1].weight, 1.0f);
  EXPECT_EQ(set[1].hash, n.Hash(65534, 0, -1, 0));
  EXPECT_FLOAT_EQ(n.CellValue(-2, 0), float(n.Hash(65533, 0, -1, 0)) / 65536.0f);
  // Cells below 1 count as 1.
  NoiseLattice::CornerSet other;
  n.GetCorners(Point2(2.5f, 5.0f), 0.25f, set);
  n.GetCorners(Point2(2.5f, 5.0f), 1.0f, other);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(set[k].hash, other[k].hash);
  // Beyond 65536 cells the tables wrap, and the tile still changes the hash.
  n.GetCorners(Point2(65536.0f + 3, 0), 1, set);
  EXPECT_EQ(set[0].hash, n.Hash(3, 0, 1, 0));
  EXPECT_NE(n.Hash(3, 0, 1, 0), n.Hash(3, 0, 0, 0));
  n.GetCorners(Point2(65535.5f, 0), 1, set);
  EXPECT_EQ(set[1].hash, n.Hash(0, 0, 1, 0));
}

TEST(NoiseLattice, ValuesDependOnSeedAndPlaceOnly) {
  NoiseLattice a, b;
  ASSERT_EQ(a.Init(99), 1);
  ASSERT_EQ(b.Init(99), 1);
  a.SetOrigin(960, 540);
  b.SetOrigin(960, 540);
  a.GetCorners2(Point2(100, 200), Point2(300, 250), 80);
  b.GetCorners2(Point2(100, 200), Point2(300, 250), 80);
  for (int salt : {314, 14814, 1224, 29318}) {
    const float v = a.SmoothValue2(salt, salt + 1);
    EXPECT_EQ(v, b.SmoothValue2(salt, salt + 1));
    EXPECT_GT(v, -1.0f);
    EXPECT_LT(v, 1.0f);
    const float w = a.SmoothValue(salt);
    EXPECT_GT(w, -1.0f);
    EXPECT_LT(w, 1.0f);
    const float s = a.WeightedSum(salt, a.Set1());
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 1.0f);
  }
  // The shaping: d = 2s - 1 mapped to e² - 1 above 0 and 1 - e² below, e = 1 - |d|.
  const float s = a.WeightedSum(57814, a.Set1());
  const float d = 2 * s - 1, e = 1 - std::fabs(d);
  EXPECT_FLOAT_EQ(a.SmoothValue(57814), d > 0 ? e * e - 1 : 1 - e * e);
  EXPECT_EQ(NoiseLattice::Noise(5), float(NoiseLattice::Step(NoiseLattice::Step(5))) / 65536.0f);
}

// Each tile adds its own term to the hash, by the side of the origin tiles it lies on: 255
// a tile right, 13 left, 19 down, 127 up, wrapping in 32 bits.
TEST(NoiseLattice, TilesAddTheirTermBySide) {
  NoiseLattice n;
  ASSERT_EQ(n.Init(31), 1);
  struct Case {
    int wx, wy;
    uint32_t term;
  } cases[] = {
      {1, 0, 255},  {-1, 0, 13},  {0, 1, 19},           {0, -1, 127},
      {2, -3, 2 * 255 + 3 * 127}, {-4, 5, 4 * 13 + 5 * 19}, {-2, -2, 2 * 13 + 2 * 127},
  };
  for (const Case& c : cases)
    for (const int ix : {0, 7, 65535})
      EXPECT_EQ(uint32_t(n.Hash(ix, 11, c.wx, c.wy)), (uint32_t(n.Hash(ix, 11, 0, 0)) + c.term) & 0xFFFFu)
          << c.wx << "," << c.wy << " at " << ix;
}

}  // namespace
