// Value noise over screen space from a seed: every random value of the stroke drawing is a
// function of the seed and of where a stroke lies, so an unchanged stroke keeps its look
// from frame to frame.
#pragma once

#include <cstdint>

#include "engine/edges/point2.h"

class NoiseLattice {
 public:
  static constexpr int kTableSize = 65536;

  struct Corner {
    int32_t hash;
    float weight;
  };
  using CornerSet = Corner[4];

  NoiseLattice() = default;
  ~NoiseLattice() { Free(); }
  NoiseLattice(const NoiseLattice&) = delete;
  NoiseLattice& operator=(const NoiseLattice&) = delete;

  // Allocates the tables when absent and fills them from the seed; 0 when memory runs out.
  int Init(int seed);
  void Free();
  bool Ready() const { return t0_ != nullptr; }

  void SetOrigin(float x, float y) {
    originX_ = x;
    originY_ = y;
  }
  // The hash of cell (ix, iy) of tile (wx, wy).
  int Hash(int ix, int iy, int wx, int wy) const;
  // The four corners of p's cell with their bilinear weights.
  void GetCorners(const Point2& p, float cell, CornerSet& set) const;
  void GetCorners2(const Point2& a, const Point2& b, float cell) {
    GetCorners(a, cell, set1_);
    GetCorners(b, cell, set2_);
  }
  void GetCorners1(const Point2& p, float cell) { GetCorners(p, cell, set1_); }
  // The hash of the cell holding (x, y) at cell size 1, in [0, 1).
  float CellValue(int x, int y) const;
  // Salted look-ups through corner set 1 (and 2), shaped into (-1, 1).
  float SmoothValue(int salt) const;
  float SmoothValue2(int saltA, int saltB) const;
  // Sum of weight × noise over a set, unshaped, in [0, 1).
  float WeightedSum(int salt, const CornerSet& set) const;
  const CornerSet& Set1() const { return set1_; }
  const CornerSet& Set2() const { return set2_; }
  uint32_t Table0(int i) const { return t0_[i]; }
  uint32_t Table1(int i) const { return t1_[i]; }

  // The step of the generator: (2061 x + 7) mod 65536.
  static int Step(int x) { return (2061 * x + 7) & 0xFFFF; }
  // Noise of a key: two steps, as a fraction.
  static float Noise(int key) { return float(Step(Step(key))) / 65536.0f; }

 private:
  uint32_t* t0_ = nullptr;
  uint32_t* t1_ = nullptr;
  int mask_ = 0;
  float originX_ = 0, originY_ = 0;
  CornerSet set1_ = {};
  CornerSet set2_ = {};
};
