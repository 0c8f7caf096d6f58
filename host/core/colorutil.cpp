/*
 * Provides repeatable gradient noise in one and three dimensions, and conversion between RGB and
 * HSV. HSV is stored in a Color, with hue in r, saturation in g and value in b. The noise hashes
 * integer lattice points to gradients and blends them with a quintic fade. Non-finite input yields
 * 0.
 */
#include "colorutil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Integer hash of a lattice point: fixed, so noise is the same on every run.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Gradient of a lattice point, -1..1.
float Gradient1(int32_t i) { return float(Hash(uint32_t(i)) & 0xFFFF) / 32767.5f - 1.0f; }

// Quintic fade: the noise keeps a continuous slope and curvature across lattice points.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

float Grad3(int32_t x, int32_t y, int32_t z, float fx, float fy, float fz) {
  // The three lattice coordinates are mixed into one hash, and h % 12 picks the direction whose
  // dot product with the offset is returned.
  uint32_t h = Hash(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U ^ uint32_t(z) * 83492791U);
  // Twelve edge directions of a cube.
  switch (h % 12) {
    case 0: return fx + fy;
    case 1: return -fx + fy;
    case 2: return fx - fy;
    case 3: return -fx - fy;
    case 4: return fx + fz;
    case 5: return -fx + fz;
    case 6: return fx - fz;
    case 7: return -fx - fz;
    case 8: return fy + fz;
    case 9: return -fy + fz;
    case 10: return fy - fz;
    default: return -fy - fz;
  }
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float noise1(float x) {
  if (!std::isfinite(x)) return 0;
  float fl = std::floor(x);
  int32_t i = int32_t(int64_t(fl));
  float f = x - fl;
  // Gradient1 uses the low 16 bits of the hash, so 0 maps to -1 and 65535 to 1. Each end's
  // gradient is multiplied by its signed distance, so at f = 0 the result is 0, as it is at every
  // lattice point.
  float a = Gradient1(i) * f;
  float b = Gradient1(i + 1) * (f - 1);
  // One-dimensional gradient noise peaks at half the gradient; doubled to about -1..1.
  return 2.0f * Lerp(a, b, Fade(f));
}

float noise3(const Point3& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0;
  float flx = std::floor(p.x), fly = std::floor(p.y), flz = std::floor(p.z);
  int32_t x = int32_t(int64_t(flx)), y = int32_t(int64_t(fly)), z = int32_t(int64_t(flz));
  float fx = p.x - flx, fy = p.y - fly, fz = p.z - flz;
  float u = Fade(fx), v = Fade(fy), w = Fade(fz);
  // A trilinear blend of the eight corners' contributions, first along x, then y, then z, each
  // weighted by the faded fraction.
  float x00 = Lerp(Grad3(x, y, z, fx, fy, fz), Grad3(x + 1, y, z, fx - 1, fy, fz), u);
  float x10 =
      Lerp(Grad3(x, y + 1, z, fx, fy - 1, fz), Grad3(x + 1, y + 1, z, fx - 1, fy - 1, fz), u);
  float x01 =
      Lerp(Grad3(x, y, z + 1, fx, fy, fz - 1), Grad3(x + 1, y, z + 1, fx - 1, fy, fz - 1), u);
  float x11 = Lerp(Grad3(x, y + 1, z + 1, fx, fy - 1, fz - 1),
                   Grad3(x + 1, y + 1, z + 1, fx - 1, fy - 1, fz - 1), u);
  return std::clamp(Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w), -1.0f, 1.0f);
}

Color RGBtoHSV(const Color& c) {
  float mx = std::max({c.r, c.g, c.b});
  float mn = std::min({c.r, c.g, c.b});
  float d = mx - mn;
  // Saturation is 0 for black, which avoids dividing by zero. Example: (1, 0.5, 0) gives d = 1, h
  // = 0.5 / 6 ≈ 0.083, s = 1 and v = 1.
  float h = 0, s = mx > 0 ? d / mx : 0;
  if (d > 0) {
    if (mx == c.r)
      h = (c.g - c.b) / d;
    else if (mx == c.g)
      h = 2 + (c.b - c.r) / d;
    else
      h = 4 + (c.r - c.g) / d;
    h /= 6;
    if (h < 0) h += 1;
  }
  return Color(h, s, mx);
}

Color HSVtoRGB(const Color& hsv) {
  float h = hsv.r, s = hsv.g, v = hsv.b;
  if (!std::isfinite(h)) h = 0;
  // Hue wraps into 0..1 before scaling, so 1.25 acts as 0.25. The min keeps the sector at 5 if the
  // scaled hue rounds to 6.
  h = (h - std::floor(h)) * 6;
  int sector = std::min(int(h), 5);
  float f = h - sector;
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return Color(v, t, p);
    case 1: return Color(q, v, p);
    case 2: return Color(p, v, t);
    case 3: return Color(p, q, v);
    case 4: return Color(t, p, v);
    default: return Color(v, p, q);
  }
}
