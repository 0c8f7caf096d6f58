#include <gtest/gtest.h>

#include <cmath>

#include "fastmath.h"

namespace {

// Within an ulp or two of the double-precision power, over the shading range and its edges.
TEST(FastMathTest, PowAgreesWithThePrecisePower) {
  const float exponents[] = {0.5f, 1.0f, 2.0f, 3.7f, 8.57f, 42.2f, 84.45f, 512.0f, 1024.0f};
  double worst = 0;
  for (float y : exponents)
    for (int i = 1; i <= 20000; ++i) {
      // Dense near 1, where highlights live, and spread down to tiny bases.
      const float x = i <= 10000 ? 1.0f - float(i) * 1e-5f : std::ldexp(float(i - 10000) / 10000.0f, -(i % 40));
      const double exact = std::pow(double(x), double(y));
      const float got = fastmath::Pow(x, y);
      if (exact < 1e-37) {
        EXPECT_LE(got, 2e-37f) << x << "^" << y;
        continue;
      }
      worst = std::max(worst, std::fabs(double(got) - exact) / exact);
    }
  EXPECT_LT(worst, 2.5e-7);

  struct Case {
    float x, y, want;
  } cases[] = {{1.0f, 1024.0f, 1.0f}, {0.5f, 2.0f, 0.25f},     {2.0f, 10.0f, 1024.0f},
               {2.0f, 1.0f, 2.0f},    {0.0f, 3.0f, 0.0f},      {4.0f, 0.5f, 2.0f},
               {0.3f, 0.0f, 1.0f},    {1e-30f, 8.0f, 0.0f},    {2.0f, -1.0f, 0.5f}};
  for (const Case& c : cases) EXPECT_EQ(fastmath::Pow(c.x, c.y), c.want) << c.x << "^" << c.y;
  EXPECT_TRUE(std::isnan(fastmath::Pow(-1.0f, 0.5f)));
  EXPECT_TRUE(std::isinf(fastmath::Pow(2.0f, 200.0f)));
}

}  // namespace
