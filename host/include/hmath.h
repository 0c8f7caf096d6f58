// Vectors, colours, affine matrices and boxes, in the host's row-vector convention (p * M).
#pragma once

#include "hostapi.h"
#include <cmath>

struct Point3 {
  float x = 0, y = 0, z = 0;
  constexpr Point3() = default;
  constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Point3 operator-() const { return {-x, -y, -z}; }
  constexpr Point3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Point3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Point3& operator+=(const Point3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Point3& operator-=(const Point3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Point3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
  // Indexing steps from the address of x over the members, so i must be 0, 1 or 2 and the code
  // relies on x, y and z lying next to each other with no padding.
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  // This is the squared length without the square root, which is enough when comparing distances.
  float LengthSquared() const { return x * x + y * y + z * z; }
};
inline constexpr Point3 operator*(float s, const Point3& p) { return p * s; }
inline constexpr float DotProd(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr Point3 CrossProd(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Point3& p) { return p.Length(); }
inline Point3 Normalize(const Point3& p) {
  // A zero vector comes back unchanged instead of being divided by zero, so Normalize never
  // produces NaNs from (0, 0, 0).
  float l = p.Length();
  return l > 0 ? p / l : p;
}

// A pixel position: x right, y down.
struct IPoint2 {
  int x = 0, y = 0;
  constexpr IPoint2() = default;
  constexpr IPoint2(int x_, int y_) : x(x_), y(y_) {}
  constexpr bool operator==(const IPoint2& o) const { return x == o.x && y == o.y; }
};

struct Color {
  float r = 0, g = 0, b = 0;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b}; }
  constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b}; }
  // Multiplying two colours works channel by channel, as when tinting: (1, 0.5, 0) * (0.5, 0.5,
  // 0.5) gives (0.5, 0.25, 0).
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b}; }
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s}; }
  Color& operator+=(const Color& o) { r += o.r; g += o.g; b += o.b; return *this; }
  Color& operator*=(float s) { r *= s; g *= s; b *= s; return *this; }
  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
  float& operator[](int i) { return (&r)[i]; }
  float operator[](int i) const { return (&r)[i]; }
};
inline constexpr Color operator*(float s, const Color& c) { return c * s; }

struct AColor {
  float r = 0, g = 0, b = 0, a = 0;
  constexpr AColor() = default;
  // Alpha defaults to 1 (opaque) here, while the default constructor leaves a at 0, which is
  // transparent black.
  constexpr AColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr explicit AColor(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
  constexpr AColor operator+(const AColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr AColor operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr bool operator==(const AColor& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
  // Alpha is dropped as it stands and the colour channels are not scaled by it.
  constexpr Color ToColor() const { return {r, g, b}; }
};

// An affine transform: three axis rows and a translation row.
class Matrix3 {
 public:
  // The default matrix is the identity, with unit axis rows and a zero translation row.
  constexpr Matrix3() : m_{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}} {}
  constexpr Matrix3(const Point3& u, const Point3& v, const Point3& n, const Point3& t)
      : m_{u, v, n, t} {}

  void IdentityMatrix() { *this = Matrix3(); }
  bool IsIdentity() const { return *this == Matrix3(); }
  Point3 GetRow(int i) const { return m_[i]; }
  void SetRow(int i, const Point3& p) { m_[i] = p; }
  Point3 GetTrans() const { return m_[3]; }
  void SetTrans(const Point3& p) { m_[3] = p; }
  Point3& operator[](int i) { return m_[i]; }
  const Point3& operator[](int i) const { return m_[i]; }

  // Transforms of points (with translation) and of directions (without).
  Point3 PointTransform(const Point3& p) const {
    // The point is a row vector: x, y and z weight the three axis rows, then the translation row
    // is added. For example, Translation({1, 2, 3}) maps (0, 0, 0) to (1, 2, 3).
    return m_[0] * p.x + m_[1] * p.y + m_[2] * p.z + m_[3];
  }
  Point3 VectorTransform(const Point3& p) const {
    return m_[0] * p.x + m_[1] * p.y + m_[2] * p.z;
  }

  // this * o: apply this first, then o.
  Matrix3 operator*(const Matrix3& o) const {
    // Each axis row goes through o as a direction and the translation row as a point, so p * (A *
    // B) equals (p * A) * B. For example, Scale({2, 2, 2}) * Translation({1, 0, 0}) sends (1, 0,
    // 0) to (3, 0, 0), while the reverse order gives (4, 0, 0).
    return Matrix3(o.VectorTransform(m_[0]), o.VectorTransform(m_[1]),
                   o.VectorTransform(m_[2]), o.PointTransform(m_[3]));
  }
  Matrix3& operator*=(const Matrix3& o) { return *this = *this * o; }
  // Matrices are compared exactly, float by float, so a matrix that is the identity only up to
  // rounding fails IsIdentity.
  bool operator==(const Matrix3& o) const {
    return m_[0] == o.m_[0] && m_[1] == o.m_[1] && m_[2] == o.m_[2] && m_[3] == o.m_[3];
  }

  static Matrix3 Translation(const Point3& t) {
    Matrix3 m;
    m.m_[3] = t;
    return m;
  }
  static Matrix3 Scale(const Point3& s) {
    return Matrix3({s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}, {0, 0, 0});
  }
  // Rotation about an axis by an angle in radians, counter-clockwise seen down the axis.
  static Matrix3 RotateX(float a) {
    float c = std::cos(a), s = std::sin(a);
    // Worked check: RotateX(pi / 2) has c = 0 and s = 1, so (0, 1, 0) picks out row 1 and becomes
    // (0, 0, 1); +Y turns onto +Z.
    return Matrix3({1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0});
  }
  static Matrix3 RotateY(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Matrix3({c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0});
  }
  static Matrix3 RotateZ(float a) {
    float c = std::cos(a), s = std::sin(a);
    // With RotateZ(pi / 2), the point (1, 0, 0) picks out row 0 and becomes (0, 1, 0); +X turns
    // onto +Y.
    return Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0});
  }

 private:
  Point3 m_[4];
};

// Inverse of an affine matrix; a singular matrix gives the identity.
HOSTAPI Matrix3 Inverse(const Matrix3& m);

class Box3 {
 public:
  // The box starts inverted, with minimum and maximum beyond any real coordinate, so the first
  // point added becomes both corners. IsEmpty looks only at x, which suffices because += widens
  // all three axes together.
  Point3 pmin{1e30f, 1e30f, 1e30f}, pmax{-1e30f, -1e30f, -1e30f};
  void Init() { *this = Box3(); }
  bool IsEmpty() const { return pmin.x > pmax.x; }
  Box3& operator+=(const Point3& p) {
    pmin = {std::fmin(pmin.x, p.x), std::fmin(pmin.y, p.y), std::fmin(pmin.z, p.z)};
    pmax = {std::fmax(pmax.x, p.x), std::fmax(pmax.y, p.y), std::fmax(pmax.z, p.z)};
    return *this;
  }
  // On an empty box, Center and Width give meaningless numbers (Width is about -2e30 on each
  // axis), so callers should check IsEmpty first.
  Point3 Center() const { return (pmin + pmax) * 0.5f; }
  Point3 Width() const { return pmax - pmin; }
  // Bounds are inclusive, so a box built from a single point contains that point, while an empty
  // box contains nothing.
  bool Contains(const Point3& p) const {
    return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y &&
           p.z >= pmin.z && p.z <= pmax.z;
  }
};
