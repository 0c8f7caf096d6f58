// Hand-worked values of the stroke pattern: the random draws of one cell (colour, hue,
// position, angle, width) and what overlapping, narrowed and fading strokes cover.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "frame/reference_holder.h"
#include "host.h"
#include "materials/maps/stroke_map.h"
#include "stroke_map_fixture.h"
#include "stroke_test_context.h"

namespace {

unsigned Step(unsigned x) { return (x * 2061u + 7u) & 0xFFFFu; }

struct StrokeDraws : StrokeMapTest {
  void Set(int block, ParamID id, float v) { map->GetBlock(block)->SetValue(id, 0, v); }
  void SetInt(int block, ParamID id, int v) { map->GetBlock(block)->SetValue(id, 0, v); }
  void Update() {
    Interval valid = FOREVER;
    map->Update(0, valid);
  }
  // The pattern at stroke-space (X, Y), without a render context.
  AColor At(float X, float Y) {
    Update();
    return map->SampleStrokes(sc, 0.5f + X / 480.0f, 0.5f - Y / 480.0f, 0, 1.0f);
  }
  StrokeTestContext sc;
};

// The dots' outer profile with an anti-aliasing of 100 (solid from nowhere): at a distance
// d of the reach, 1 - (0.375 - (d - 0.5)(d + 0.5)(d - 1.5)) x 4/3.
float SoftRim(float d) { return 1.0f - (0.375f - (d - 0.5f) * (d + 0.5f) * (d - 1.5f)) * 1.3333334f; }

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

// Dots 5 wide on cells 10 apart (no gap), reaching 5 x 1.75 = 8.75 with full anti-aliasing:
// halfway between two dots each covers SoftRim(5 / 8.75) = 0.405253, together
// 1 - (1 - 0.405253)^2 = 0.646276.
TEST_F(StrokeDraws, OverlappingStrokesCombineTheirCoverage) {
  Set(kStrokeRefBasic, kStrokeHspase, 0.0f);
  Set(kStrokeRefBasic, kStrokeAnti, 100.0f);
  const float one = SoftRim(5.0f / 8.75f);
  EXPECT_NEAR(one, 0.405253f, 1e-5f);
  const struct {
    float x, coverage;
  } cases[] = {
      {10, 1 - (1 - one) * (1 - one)},  // between the dots of cells 0 and 1
      {5, 1.0f},                        // the centre of cell 0's dot
      {7, 1 - (1 - SoftRim(2 / 8.75f)) * (1 - SoftRim(8 / 8.75f))},
  };
  for (const auto& c : cases) EXPECT_NEAR(At(c.x, 10).a, c.coverage, 1e-5f) << c.x;
}

// The hue moves by half the red amount's draw (the hue wheel is twice as sensitive): cell
// (0, 0)'s red draw 38027 with an amount of 25 is (38027 / 65536 x 2 - 1) x 0.25 = 0.040123,
// so pure red turns to hue 0.020061, whose green is 6 x 0.020061 = 0.120369.
TEST_F(StrokeDraws, HueVariationMovesByHalfTheDraw) {
  map->GetBlock(kStrokeRefBasic)->SetValue(kStrokeColor, 0, Color(1, 0, 0));
  SetInt(kStrokeRefColorMod, kStrokeColorModType, 1);
  Set(kStrokeRefColorMod, kStrokeColorModR, 25.0f);
  const AColor a = At(10, 10);
  ASSERT_EQ(a.a, 1.0f);
  EXPECT_FLOAT_EQ(a.r, 1.0f);
  EXPECT_NEAR(a.g, 0.120369f, 1e-5f);
  EXPECT_EQ(a.b, 0.0f);
}

// Past the end of the hue wheel the hue comes round to its start: a red leaning to magenta,
// (1, 0, 0.06) at hue 1 - 0.06 / 6 = 0.99, moved by the same +0.020061 reaches 1.010061,
// which is hue 0.010061: red leaning to yellow, green 6 x 0.010061 = 0.060369, blue 0.
TEST_F(StrokeDraws, HueVariationWrapsPastTheWheelsEnd) {
  map->GetBlock(kStrokeRefBasic)->SetValue(kStrokeColor, 0, Color(1, 0, 0.06f));
  SetInt(kStrokeRefColorMod, kStrokeColorModType, 1);
  Set(kStrokeRefColorMod, kStrokeColorModR, 25.0f);
  const AColor a = At(10, 10);
  ASSERT_EQ(a.a, 1.0f);
  EXPECT_FLOAT_EQ(a.r, 1.0f);
  EXPECT_NEAR(a.g, 0.060369f, 1e-4f);
  EXPECT_NEAR(a.b, 0.0f, 1e-6f);
}

// Cell (0, 0)'s seed 53598 draws 37325 and 53104 for its place: the horizontal random moves
// its dot by (37325 / 65536 - 0.5) x 20 = 1.390686 across, the vertical one by
// (53104 / 65536 - 0.5) x 20 = 6.206055 up the cell, each spinner alone.
TEST_F(StrokeDraws, EachPositionRandomMovesItsOwnAxis) {
  const struct {
    float hRnd, vRnd, x, y;
  } cases[] = {
      {0, 0, 10, 10},
      {100, 0, 11.390686f, 10},
      {0, 100, 10, 16.206055f},
      {50, 100, 10.695343f, 16.206055f},
  };
  for (const auto& c : cases) {
    Set(kStrokeRefBasic, kStrokeHrnd, c.hRnd);
    Set(kStrokeRefBasic, kStrokeVrnd, c.vRnd);
    Update();
    // Solid to 0.9 of the radius 5: 4.4 from the centre is covered, 5.1 is not.
    for (auto [dx, dy, covered] : {std::tuple{0.0f, 0.0f, 1.0f}, {4.4f, 0.0f, 1.0f}, {0.0f, -4.4f, 1.0f},
                                   {5.1f, 0.0f, 0.0f}, {0.0f, 5.1f, 0.0f}, {-5.1f, 0.0f, 0.0f}})
      EXPECT_EQ(map->StrokeCoverage(0, c.x + dx, c.y + dy, 0, 0, 53598), covered)
          << c.hRnd << " " << c.vRnd << ": " << dx << "," << dy;
  }
}

// A stroke narrowed by its width draw keeps the full stroke's rim, squeezed into its own
// width: seed 25132 draws 16384 (a quarter) for the width, so a width random of 50 makes
// the dot 5 x (1 - 0.25) = 3.75 wide; at 3.5 from its centre (0.9333 of it) the rim is
// read at 1 - (1 - 0.9333) x 0.75 = 0.95, halfway through the soft part from 0.9: 0.5.
TEST_F(StrokeDraws, NarrowedStrokesKeepTheirRimProfile) {
  Set(kStrokeRefBasic, kStrokeWidthRnd, 50.0f);
  Update();
  const struct {
    float offset, coverage;
  } cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f}, {3.5f, 0.5f}, {3.8f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(map->StrokeCoverage(0, 10, 10 + c.offset, 0, 0, 25132), c.coverage, 1e-4f) << c.offset;
    EXPECT_NEAR(map->StrokeCoverage(0, 10 - c.offset, 10, 0, 0, 25132), c.coverage, 1e-4f) << c.offset;
  }
}

// Alpha damping reads its curve (falling straight from 1 to 0) along the whole stroke with
// its round ends: a stroke 40 long and 4 wide reaches 20 + 4 from its centre, so on its
// axis 18 before and after the centre the curve gives (1 + 18 / 24) / 2 = 0.875 and 0.125.
TEST_F(StrokeDraws, AlphaDampingRunsOverTheStrokeWithItsEnds) {
  Set(kStrokeRefBasic, kStrokeLength, 40.0f);
  Set(kStrokeRefBasic, kStrokeWidth, 4.0f);
  SetInt(kStrokeRefDampAlpha, kStrokeDampAlphaEnable, 1);
  Update();
  const float cx = map->GetCache().cellWidth * 0.5f, cy = map->GetCache().cellHeight * 0.5f;
  const struct {
    float along, coverage;
  } cases[] = {{-18, 0.875f}, {-6, 0.625f}, {0, 0.5f}, {12, 0.25f}, {18, 0.125f}};
  // The curve is read through its lookup table.
  for (const auto& c : cases) EXPECT_NEAR(At(cx + c.along, cy).a, c.coverage, 1e-3f) << c.along;
}

}  // namespace
