#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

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

// The same bits as the library's exp of the same float: a sweep over every float whose
// result is a normal float, and the edges where the library takes over.
TEST(FastMathTest, ExpIsTheLibrarysExpBitForBit) {
  auto bits = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  auto same = [&](float x) {
    const float got = fastmath::Exp(x), want = std::exp(x);
    if (std::isnan(want)) return std::isnan(got);
    return bits(got) == bits(want);
  };
  int differ = 0, total = 0;
  // Every 997th float from -87.5 to 88.5, both signs.
  const std::uint32_t ends[2][2] = {{0x80000000u, bits(-87.5f)}, {0u, bits(88.5f)}};
  for (const auto& r : ends)
    for (std::uint32_t u = r[0]; u <= r[1]; u += 997) {
      float x;
      std::memcpy(&x, &u, sizeof x);
      if (!same(x)) ++differ;
      ++total;
    }
  EXPECT_EQ(differ, 0) << "of " << total;
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-8f, -1e-8f, -87.0f, std::nextafter(-87.0f, 0.0f),
                         -87.5f, -100.0f, -104.0f, -200.0f, 88.0f, std::nextafter(88.0f, 0.0f), 88.7f,
                         89.0f, 1e30f, -1e30f, HUGE_VALF, -HUGE_VALF, NAN};
  for (float x : edges) EXPECT_TRUE(same(x)) << x << ": " << fastmath::Exp(x) << " against " << std::exp(x);
}

// Against the library's sin and cos of the same float: equal nearly always, never more
// than an ulp apart, over the twist range and its quadrant boundaries.
TEST(FastMathTest, SinCosAgreesWithTheLibrary) {
  auto ulps = [](float a, float b) {
    if (a == b) return 0.0;
    return std::fabs(double(a) - double(b)) / std::ldexp(1.0, std::ilogb(std::fmax(std::fabs(a), std::fabs(b))) - 23);
  };
  int differ = 0, total = 0;
  double worst = 0;
  auto check = [&](float x) {
    float s, c;
    fastmath::SinCos(x, s, c);
    const double ds = std::sin(double(x)), dc = std::cos(double(x));
    // Near a zero of sin or cos a float ulp of the result is tiny: compare absolutely there.
    const double es = std::fabs(double(s) - ds), ec = std::fabs(double(c) - dc);
    EXPECT_LE(es, std::max(1e-7 * std::fabs(ds), 1e-12)) << x;
    EXPECT_LE(ec, std::max(1e-7 * std::fabs(dc), 1e-12)) << x;
    const double u = std::max(ulps(s, std::sin(x)), ulps(c, std::cos(x)));
    worst = std::max(worst, u);
    differ += u != 0;
    ++total;
  };
  for (int i = -200000; i <= 200000; ++i) check(float(i) * 3.2e-4f);  // +-64 rad, 20 turns of twist
  for (int q = -40; q <= 40; ++q) {
    float up = float(q * 1.5707963267948966), down = up;
    check(up);
    for (int d = 0; d < 3; ++d) {
      check(up = std::nextafter(up, 1e9f));
      check(down = std::nextafter(down, -1e9f));
    }
  }
  const float exact[] = {0.0f, -0.0f};
  for (float x : exact) {
    float s, c;
    fastmath::SinCos(x, s, c);
    EXPECT_EQ(s, x);
    EXPECT_EQ(c, 1.0f);
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_LT(differ, total / 1000) << differ << " of " << total;
  float s, c;
  fastmath::SinCos(NAN, s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
  fastmath::SinCos(3e7f, s, c);
  EXPECT_EQ(s, std::sin(3e7f));
  EXPECT_EQ(c, std::cos(3e7f));
}

}  // namespace
