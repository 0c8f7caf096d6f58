// Hand-worked values of the stroke pattern's random draws: the colour chain of one cell and
// the angle deviation of one stroke.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/reference_holder.h"
#include "host.h"
#include "materials/maps/stroke_map.h"
#include "stroke_map_fixture.h"
#include "stroke_test_context.h"

namespace {

unsigned Step(unsigned x) { return (x * 2061u + 7u) & 0xFFFFu; }

struct StrokeDraws : StrokeMapTest {
  void Set(int block, ParamID id, float v) { map->GetBlock(block)->SetValue(id, 0, v); }
  void Update() {
    Interval valid = FOREVER;
    map->Update(0, valid);
  }
  StrokeTestContext sc;
};

TEST_F(StrokeDraws, ColourVariationOfOneCell) {
  // The dot of cell (0, 0) at frame 0 has seed 53598; its colour chain starts at
  // (53598 x 2061 + 19899) mod 65536 = 57217, then 24980 and 38027 for green and red.
  ASSERT_EQ(StrokeCellSeed(0, 0, 0), 53598u);
  map->GetBlock(kStrokeRefBasic)->SetValue(kStrokeColor, 0, Color(0.5f, 0.5f, 0.5f));
  for (ParamID id : {kStrokeColorModR, kStrokeColorModG, kStrokeColorModB}) Set(kStrokeRefColorMod, id, 25.0f);
  Update();
  // The centre of the dot (10, 10 in stroke units) is covered by it alone.
  const AColor a = map->SampleStrokes(sc, 0.5f + 10 / 480.0f, 0.5f - 10 / 480.0f, 0, 1.0f);
  ASSERT_EQ(a.a, 1.0f);
  EXPECT_NEAR(a.r, 0.5f + (38027 / 65536.0f * 2 - 1) * 0.25f, 1e-6f);  // 0.540123
  EXPECT_NEAR(a.g, 0.5f + (24980 / 65536.0f * 2 - 1) * 0.25f, 1e-6f);  // 0.440582
  EXPECT_NEAR(a.b, 0.5f + (57217 / 65536.0f * 2 - 1) * 0.25f, 1e-6f);  // 0.686531
}

TEST_F(StrokeDraws, AngleDeviationIsNinetyNinePercentOfHalfTheVariation) {
  // A stroke 1 wide and 400 long: cells 411.0025 by 12, centre of cell (0, 0) at
  // (205.50125, 6).
  Set(kStrokeRefBasic, kStrokeWidth, 1.0f);
  Set(kStrokeRefBasic, kStrokeLength, 400.0f);
  Set(kStrokeRefBasic, kStrokeAnti, 0.0f);
  Set(kStrokeRefBasic, kStrokeWidthRnd, 0.0f);
  Set(kStrokeRefBasic, kStrokeLengthRnd, 0.0f);
  Set(kStrokeRefBasic, kStrokeHrnd, 0.0f);
  Set(kStrokeRefBasic, kStrokeVrnd, 0.0f);
  Set(kStrokeRefBasic, kStrokeHspase, 10.0f);
  Set(kStrokeRefBasic, kStrokeVspase, 10.0f);
  Set(kStrokeRefBasic, kStrokeAngleRnd, 90.0f);
  Update();
  // A seed whose third draw is 0 turns the stroke by -0.5 x 90 x 0.99 = -44.55 degrees.
  int seed = -1;
  for (int s = 0; s < 65536 && seed < 0; ++s)
    if (Step(Step(Step(unsigned(s)))) == 0) seed = s;
  ASSERT_EQ(seed, 7235);
  const float cx = 205.50125f, cy = 6.0f;
  struct Case {
    float degrees, distance, coverage;
  } cases[] = {
      {-44.55f, 150, 1.0f},  // on the stroke's axis
      {-44.55f, -120, 1.0f},
      {-45.0f, 150, 0.0f},   // 1.18 off the axis, beyond the half width 1
      {-44.1f, 150, 0.0f},
  };
  for (const Case& c : cases) {
    const float a = c.degrees * 0.017453292f;
    const float X = cx + c.distance * std::cos(a), Y = cy + c.distance * std::sin(a);
    EXPECT_EQ(map->StrokeCoverage(0, X, Y, 0, 0, seed), c.coverage) << c.degrees << " " << c.distance;
  }
}

}  // namespace
