#pragma once
// Powers for shading loops. The toolchain's pow, log and exp run on the x87 unit and cost
// about a hundred nanoseconds a call; these work in double precision on plain arithmetic,
// so a float result agrees with std::pow to within an ulp.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fastmath {

// log2 of a positive, finite, normal double.
inline double Log2Positive(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int e = int((bits >> 52) & 0x7ff) - 1023;
  bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  double m;
  std::memcpy(&m, &bits, sizeof m);  // 1 <= m < 2
  if (m > 1.4142135623730951) {
    m *= 0.5;
    ++e;
  }
  // ln m = 2 atanh t with |t| <= 0.172: the series is down to 1e-15 after eight terms.
  const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
  const double s =
      1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 +
            t2 * (1.0 / 13 + t2 * (1.0 / 15)))))));
  return double(e) + 2.0 * t * s * 1.4426950408889634;  // 1 / ln 2
}

// 2^y; 0 below the doubles' normal range.
inline double Exp2(double y) {
  if (!(y > -1022.0)) return y != y ? y : 0.0;
  if (y > 1023.0) return HUGE_VAL;
  int k = int(y);
  if (double(k) > y) --k;
  double f = y - double(k);  // 0 <= f < 1
  if (f > 0.5) {
    f -= 1.0;
    ++k;
  }
  // e^(f ln 2) with |f ln 2| <= 0.347: Taylor terms to the ninth leave under 1e-11.
  const double a = f * 0.6931471805599453;
  const double p =
      1.0 + a * (1.0 + a * (1.0 / 2 + a * (1.0 / 6 + a * (1.0 / 24 + a * (1.0 / 120 +
            a * (1.0 / 720 + a * (1.0 / 5040 + a * (1.0 / 40320 + a * (1.0 / 362880)))))))));
  const std::uint64_t bits = std::uint64_t(k + 1023) << 52;
  double scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

// x^y for shading: x >= 0 and finite. Other x go to std::pow.
inline float Pow(float x, float y) {
  if (!(x > 0.0f) || !(x < HUGE_VALF) || !(std::fabs(y) < HUGE_VALF)) return std::pow(x, y);
  if (x == 1.0f || y == 0.0f) return 1.0f;
  return float(Exp2(double(y) * Log2Positive(double(x))));
}

// e^x rounded to float: the same bits as std::exp(float), whose x87 evaluation here costs
// about thirty nanoseconds. Evaluated in double precision to within a few units of its last
// place; where that leaves the rounding to float in doubt (a result within 64 such units of
// the midpoint between two floats, about one call in four million) and outside the range
// of normal float results, the library answers.
inline float Exp(float x) {
  if (!(x > -87.0f && x < 88.0f)) return std::exp(x);
  // 2^(j/32), correctly rounded.
  static constexpr double kTable[32] = {
      0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
      0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
      0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
      0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
      0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
      0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
      0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
      0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
  };
  // Adding 1.5 * 2^52 rounds to an integer, which the low bits then hold.
  constexpr double kShift = 0x1.8p52;
  const double xd = x;
  const double t = xd * 0x1.71547652b82fep+5 + kShift;  // x * 32 / ln 2
  std::uint64_t tb;
  std::memcpy(&tb, &t, sizeof tb);
  const int k = int(std::int32_t(std::uint32_t(tb)));
  const double n = t - kShift;
  // x - n ln2 / 32, the constant split so that n times its leading part is exact.
  const double r = (xd - n * 0x1.62e42fee00000p-6) - n * 0x1.a39ef35793c76p-38;  // |r| <= ln2 / 64
  const double q = r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720))))));
  const double T = kTable[k & 31];
  const std::uint64_t scaleBits = std::uint64_t((k >> 5) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  const double y = (T + T * q) * scale;
  std::uint64_t yb;
  std::memcpy(&yb, &y, sizeof yb);
  // Float keeps the top 23 of the 52 stored bits: the midpoint has the dropped 29 at 2^28.
  if ((yb & 0x1fffffff) - (0x10000000 - 64) < 128) return std::exp(x);
  return float(y);
}

// sin and cos of one float angle together, evaluated in double precision on plain
// arithmetic and rounded once, so each agrees with the toolchain's x87 sinf/cosf (which
// cost about fifty nanoseconds a pair) to within an ulp, nearly always exactly. Angles
// beyond +-1e5 radians, infinities and NaN go to the library.
inline void SinCos(float x, float& sinOut, float& cosOut) {
  if (!(std::fabs(x) < 1e5f)) {
    sinOut = std::sin(x);
    cosOut = std::cos(x);
    return;
  }
  const double xd = x;
  const double k = std::floor(xd * 0.63661977236758134 + 0.5);  // nearest multiple of pi/2
  // pi/2 split in two: k times the leading part is exact for |k| < 2^20.
  const double r = (xd - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
  const double z = r * r;
  // Minimax polynomials on [-pi/4, pi/4], good to about 1e-16.
  const double sr =
      r + r * z * (-1.66666666666666324348e-01 + z * (8.33333333332248946124e-03 +
      z * (-1.98412698298579493134e-04 + z * (2.75573137070700676789e-06 +
      z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
  const double cr =
      1.0 - 0.5 * z + z * z * (4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03 +
      z * (2.48015872894767294178e-05 + z * (-2.75573143513906633035e-07 +
      z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  switch (int(k - 4.0 * std::floor(k * 0.25))) {  // quadrant 0..3
    case 0: sinOut = float(sr); cosOut = float(cr); break;
    case 1: sinOut = float(cr); cosOut = float(-sr); break;
    case 2: sinOut = float(-sr); cosOut = float(-cr); break;
    default: sinOut = float(-cr); cosOut = float(sr); break;
  }
}

}  // namespace fastmath
