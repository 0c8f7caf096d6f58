/*
 * Fills two 65536-entry tables from a seed with a 16-bit linear congruential step, then hashes
 * integer lattice cells into 16-bit values. A coordinate splits into a table index and a tile
 * count. GetCorners turns a point into its cell's four weighted corners, WeightedSum salts each
 * corner hash through Noise, and SmoothValue shapes the sum. Init must succeed before anything
 * reads the tables.
 */
#include "engine/strokes/noise_lattice.h"

#include <cmath>
#include <cstdlib>

namespace {

// Integer part rounding down (-2.0 gives -3, as the lattice counts cells), the tile and the
// index within the tables.
struct Cell {
  int index;
  int tile;
};

int IntegerPart(float f) {
  const int n = int(f);
  return f < 0 ? n - 1 : n;
}

Cell SplitCell(int n) {
  // Floor division keeps the index in [0, 65535]: n = -1 gives tile -1 and index 65535; n = 70000
  // gives tile 1 and index 4464.
  const int w = int(std::floor(double(n) / 65536.0));
  return {int(int64_t(n) - int64_t(65536) * w), w};
}

}  // namespace

int NoiseLattice::Init(int seed) {
  // Tables already allocated are kept and only refilled; a half-allocated pair is freed first.
  if (!t0_ || !t1_) {
    Free();
    t0_ = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kTableSize));
    t1_ = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kTableSize));
    if (!t0_ || !t1_) {
      Free();
      return 0;
    }
  }
  int a = seed & 0xFFFF;
  int b = (seed ^ 0x35A1) & 0xFFFF;
  mask_ = 0xFFFF;
  for (int i = 0; i < kTableSize; ++i) {
    a = Step(a);
    t0_[i] = uint32_t(a);
    b = Step(b);
    t1_[i] = uint32_t(b);
  }
  return 1;
}

void NoiseLattice::Free() {
  std::free(t0_);
  std::free(t1_);
  t0_ = t1_ = nullptr;
}

int NoiseLattice::Hash(int ix, int iy, int wx, int wy) const {
  // 32-bit arithmetic that wraps.
  const uint32_t tiles = uint32_t(std::abs(wx)) * (wx > 0 ? 255u : 13u) +
                         uint32_t(std::abs(wy)) * (wy > 0 ? 19u : 127u);
  const uint32_t h = t0_[iy] * t1_[ix] + t1_[iy] + t0_[ix] + tiles;
  return int(h & uint32_t(mask_));
}

void NoiseLattice::GetCorners(const Point2& p, float cell, CornerSet& set) const {
  const float c = cell < 1.0f ? 1.0f : cell;
  const float fx = (p.x - originX_) / c, fy = (p.y - originY_) / c;
  const int nx = IntegerPart(fx), ny = IntegerPart(fy);
  const float u = fx - float(nx), v = fy - float(ny);
  const Cell x0 = SplitCell(nx), y0 = SplitCell(ny);
  // Index 65535 steps to index 0 of the next tile, as SplitCell(nx + 1) would give.
  const Cell x1 = x0.index == 65535 ? Cell{0, x0.tile + 1} : Cell{x0.index + 1, x0.tile};
  const Cell y1 = y0.index == 65535 ? Cell{0, y0.tile + 1} : Cell{y0.index + 1, y0.tile};
  // The weights sum to 1: u = 0.25 and v = 0.5 give 0.375, 0.125, 0.375 and 0.125.
  set[0] = {Hash(x0.index, y0.index, x0.tile, y0.tile), (1 - u) * (1 - v)};
  set[1] = {Hash(x1.index, y0.index, x1.tile, y0.tile), u * (1 - v)};
  set[2] = {Hash(x0.index, y1.index, x0.tile, y1.tile), (1 - u) * v};
  set[3] = {Hash(x1.index, y1.index, x1.tile, y1.tile), u * v};
}

float NoiseLattice::CellValue(int x, int y) const {
  const float fx = float(x) - originX_, fy = float(y) - originY_;
  const Cell cx = SplitCell(IntegerPart(fx)), cy = SplitCell(IntegerPart(fy));
  return float(Hash(cx.index, cy.index, cx.tile, cy.tile)) / float(mask_ + 1);
}

float NoiseLattice::WeightedSum(int salt, const CornerSet& set) const {
  float s = 0;
  for (const Corner& k : set) s += k.weight * Noise((salt ^ k.hash) & mask_);
  return s;
}

namespace {

// Pushes a sum around 0 towards the ends of (-1, 1).
float Shape(float d) {
  // The magnitude is 1 - (1 - |d|)^2, with the sign opposite to d: 0.5 gives -0.75, -0.5 gives
  // 0.75, and 0 gives 0.
  const float e = 1 - std::fabs(d);
  return d > 0 ? e * e - 1 : 1 - e * e;
}

}  // namespace

float NoiseLattice::SmoothValue(int salt) const { return Shape(2 * WeightedSum(salt, set1_) - 1); }

float NoiseLattice::SmoothValue2(int saltA, int saltB) const {
  return Shape(WeightedSum(saltA, set1_) + WeightedSum(saltB, set2_) - 1);
}
