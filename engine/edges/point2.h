// Screen-space points and boxes of the edge stages: output pixels, x right, y down.
#pragma once

#include <cmath>

struct Point2 {
  float x = 0, y = 0;
  constexpr Point2() = default;
  constexpr Point2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Point2 operator+(const Point2& o) const { return {x + o.x, y + o.y}; }
  constexpr Point2 operator-(const Point2& o) const { return {x - o.x, y - o.y}; }
  constexpr Point2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Point2& o) const { return x == o.x && y == o.y; }
  float Length() const { return std::sqrt(x * x + y * y); }
  // Equal within eps on both axes.
  bool Equals(const Point2& o, float eps = 1e-6f) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
  }
};

struct FBox2 {
  Point2 pmin{1e30f, 1e30f}, pmax{-1e30f, -1e30f};
  void Init() { *this = FBox2(); }
  bool IsEmpty() const { return pmin.x > pmax.x; }
  FBox2& operator+=(const Point2& p) {
    if (p.x < pmin.x) pmin.x = p.x;
    if (p.y < pmin.y) pmin.y = p.y;
    if (p.x > pmax.x) pmax.x = p.x;
    if (p.y > pmax.y) pmax.y = p.y;
    return *this;
  }
  FBox2& operator+=(const FBox2& b) {
    if (b.IsEmpty()) return *this;
    *this += b.pmin;
    return *this += b.pmax;
  }
  // Neither lies wholly to one side of the other.
  bool Meets(const FBox2& b) const {
    return !(pmax.x < b.pmin.x || pmax.y < b.pmin.y || pmin.x > b.pmax.x || pmin.y > b.pmax.y);
  }
  bool Contains(const Point2& p) const {
    return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y;
  }
};
