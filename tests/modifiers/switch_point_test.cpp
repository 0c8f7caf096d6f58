#include <gtest/gtest.h>

#include <cmath>

#include "modifiers/switch_point.h"

namespace {

// The lens buttons' fields of view and the lens spinner's view of a field of view.
TEST(LensFieldOfView, ConversionTable) {
  struct Case {
    float lens, fov;
  } cases[] = {
      {50.0f, 39.5977f},  {15.0f, 100.3888f}, {200.0f, 10.2855f}, {18.0f, 90.0f},
      {43.4558f, 45.0f},  {36.0f, 53.1301f},  {0.1f, 179.3634f},  {100000.0f, 0.0206265f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LensToFov(c.lens), c.fov, 1e-4f * std::max(1.0f, c.fov)) << c.lens << " mm";
    EXPECT_NEAR(FovToLens(c.fov), c.lens, 2e-4f * c.lens) << c.fov << " degrees";
  }
  EXPECT_FLOAT_EQ(FovToLens(45.0f), 43.45584f);
  EXPECT_FLOAT_EQ(LensToFov(18.0f), 90.0f);
  // The buttons, nearest first, see ever narrower fields.
  for (int i = 0; i + 1 < 9; ++i) EXPECT_GT(LensToFov(kLensButtonLengths[i]), LensToFov(kLensButtonLengths[i + 1]));
  // Round trips stay within float rounding across the spinner's whole range.
  for (float fov = 0.5f; fov < 175.0f; fov += 0.5f) EXPECT_NEAR(LensToFov(FovToLens(fov)), fov, 1e-4f) << fov;
}

}  // namespace
