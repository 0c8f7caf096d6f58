/*
 * Builds a list of depth keys (depth, half width, twist, offsets) from switch-point entries and a
 * camera, plus a camera key at depth zero, then maps camera-space points through them. Build fills
 * the keys and the end slopes and calls Prepare, which caches each key's blend curve and every
 * key's twist sine and cosine. Interpolate, MapBeforeLens, TransformPoint and TransformPoints only
 * read that state, so Build must run again whenever its inputs change. PointMapper takes mesh
 * vertices from world into camera space in batches, maps them and returns them to world space.
 * DeformMesh and DeformMNMesh choose which vertices move from the soft or sub-object selection.
 */
#include "modifiers/perspective_mapping.h"

#include <algorithm>
#include <cmath>

#include "fastmath.h"

#include <emmintrin.h>

namespace {

constexpr float kDegToRad = 0.017453292f;
// The lens distortion's radius factor, computed once.
const float kInvSqrt2 = 1.0f / std::sqrt(2.0f);

// A NaN input falls back to the given value, so the clamps and max calls after it always get a
// number.
float NotNaN(float v, float fallback) { return std::isnan(v) ? fallback : v; }

// Linear blend of all five fields: x = 0 gives p, x = 1 gives q, and x outside [0,1] extrapolates.
PerspectiveKey Lerp(const PerspectiveKey& p, const PerspectiveKey& q, float x) {
  return {p.D + (q.D - p.D) * x, p.S + (q.S - p.S) * x, p.T + (q.T - p.T) * x,
          p.X + (q.X - p.X) * x, p.Y + (q.Y - p.Y) * x};
}

}  // namespace

void PerspectiveMapping::Build(TimeValue t, std::vector<SWPointEntry>& entries, INode* cameraNode,
                               float falloff, const float startOffset[2]) {
  // The entries are swapped into a local, so the caller's vector is left empty and its storage is
  // released when Build returns.
  std::vector<SWPointEntry> e;
  e.swap(entries);
  // A NaN falloff becomes 0 and the value is held to [0,1], so the blend half width h never
  // exceeds half a segment.
  falloff_ = std::clamp(NotNaN(falloff, 0.0f), 0.0f, 1.0f);
  keys_.clear();
  blends_.clear();
  twists_.clear();
  camKey_ = PerspectiveKey();
  const int n = int(e.size());
  // Without a camera node, any entries, or a camera object that evaluates successfully, the keys
  // stay cleared and every deform function returns early.
  if (!cameraNode || n == 0) return;
  Object* obj = cameraNode->EvalWorldState(t).obj;
  auto* cam = obj && obj->SuperClassID() == CAMERA_CLASS_ID ? dynamic_cast<CameraObject*>(obj) : nullptr;
  if (!cam) return;
  Interval iv = FOREVER;
  if (cam->EvalCameraState(t, iv, &camState_) != REF_SUCCEED) return;
  camTM_ = cameraNode->GetObjectTM(t);

  // A_*D + B_ is the camera's own half width at depth D: a perspective camera widens with depth
  // (B_ 0), an orthographic one keeps tdist*tan(fov/2) (A_ 0).
  A_ = std::tan(camState_.fov * 0.5f);
  B_ = 0.0f;
  if (camState_.isOrtho) {
    B_ = camState_.tdist * std::tan(camState_.fov * 0.5f);
    A_ = 0.0f;
  }

  // One key per entry plus a trailing key, which repeats the last entry one span further so that
  // the last real range has a segment to blend into.
  keys_.resize(size_t(n) + 1);
  const Point3 C = camTM_.GetTrans(), Z = camTM_.GetRow(2);
  float d = 0.0f;
  for (int i = 0; i <= n; ++i) {
    SWPointEntry en = e[std::min(i, n - 1)];
    float length = en.rangeValue;
    if (i == n) {
      en.rangeNode = nullptr;
      // The trailing key copies the previous span: keys at 10 and 25 put it at 40, and with one
      // entry it doubles the first depth.
      length = n == 1 ? keys_[0].D : keys_[n - 1].D - keys_[n - 2].D;
    }
    const float prevD = i > 0 ? keys_[i - 1].D : 0.0f;
    PerspectiveKey& k = keys_[i];
    if (en.rangeNode) {
      const Point3 P = en.rangeNode->GetNodeTM(t).GetTrans();
      // A range node sets the depth from its distance in front of the camera along -z; the max
      // keeps the depths non-decreasing even when the node lies nearer.
      k.D = std::max(prevD, -DotProd(P - C, Z));
    } else {
      // Otherwise the range value is a length added to the previous depth; a negative or NaN
      // length adds nothing.
      k.D = prevD + std::max(NotNaN(length, 0.0f), 0.0f);
    }
    k.T = -(en.twist * kDegToRad);
    if (en.fovInit) {
      d = A_;
      // fovInit takes the camera's own view, so S matches the camera's half width at D.
      k.S = A_ * k.D + B_;
    } else {
      float a = std::tan(en.fov * 0.5f * kDegToRad);
      if (en.invert) a = -a;
      if (i == 0) {
        d = a;
        // The first range is a cone from the camera: S = a*D.
        k.S = a * k.D;
      } else if (en.ortho) {
        d = 0.0f;
        // An orthographic range keeps the previous half width, slope 0.
        k.S = keys_[i - 1].S;
      } else {
        d = a;
        // Otherwise S grows from the previous width at slope a, S_prev + a*(D - prevD): with
        // S_prev 5, a 1 (90 degrees) and a span of 10, S is 15. A zero slope keeps the previous
        // width.
        k.S = a != 0.0f ? ((k.D - prevD) + keys_[i - 1].S / a) * a : keys_[i - 1].S;
      }
    }
    if (i < n) {
      // Offsets are percentages of the span, negated and summed key by key: offsetH 10 over a span
      // of 20 moves X by -2.
      k.X = en.offsetH * -0.01f * (k.D - prevD);
      k.Y = en.offsetV * -0.01f * (k.D - prevD);
      if (i > 0) {
        k.X += keys_[i - 1].X;
        k.Y += keys_[i - 1].Y;
      }
    } else {
      const float x1 = keys_[n - 1].X, y1 = keys_[n - 1].Y;
      const float x2 = n >= 2 ? keys_[n - 2].X : 0.0f, y2 = n >= 2 ? keys_[n - 2].Y : 0.0f;
      // The trailing key repeats the last offset step; with one entry the step is taken from zero.
      k.X = 2.0f * x1 - x2;
      k.Y = 2.0f * y1 - y2;
    }
  }
  // The slope left by the trailing key widens S past the last key.
  endSlopeS_ = d;

  camKey_.D = 0.0f;
  camKey_.X = startOffset ? startOffset[0] : 0.0f;
  camKey_.Y = startOffset ? startOffset[1] : 0.0f;
  camKey_.T = keys_[0].T;
  // The camera key starts at zero width, the cone's apex, unless the first range is orthographic,
  // in which case it has key 0's width from the start.
  const bool firstOrtho = e[0].fovInit ? camState_.isOrtho : e[0].ortho != 0;
  camKey_.S = firstOrtho ? keys_[0].S : 0.0f;

  startSlopeX_ = startSlopeY_ = 0.0f;
  // The start slopes carry the offsets from key 0 back toward and behind the camera; a key 0 at
  // depth 0 leaves them at zero instead of dividing by zero.
  if (keys_[0].D != 0.0f) {
    startSlopeX_ = (keys_[0].X - camKey_.X) / keys_[0].D;
    startSlopeY_ = (keys_[0].Y - camKey_.Y) / keys_[0].D;
  }
  // Past the trailing key the offsets change at the last entry's own percentage per unit of depth.
  endSlopeX_ = e[n - 1].offsetH * -0.01f;
  endSlopeY_ = e[n - 1].offsetV * -0.01f;
  Prepare();
}

void PerspectiveMapping::Prepare() {
  const int m = NumKeys();
  const float h = falloff_ * 0.5f;
  blends_.resize(size_t(m > 0 ? m - 1 : 0));
  // The last key has no blend; for b = 0 the neighbour before is the camera key. Example: a key at
  // 10 between depths 0 and 20 with falloff 0.5 (h 0.25) gives Ap.D 7.5 and Cp.D 12.5, so p0 -2.5,
  // p2 2.5 and Q 0.
  for (int b = 0; b + 1 < m; ++b) {
    Blend& bl = blends_[size_t(b)];
    const PerspectiveKey& B = K(b);
    bl.Ap = Lerp(B, K(b - 1), h);
    bl.Cp = Lerp(B, K(b + 1), h);
    bl.p0 = double(bl.Ap.D) - double(B.D);
    bl.p2 = double(bl.Cp.D) - double(B.D);
    bl.Q = bl.p0 + bl.p2;
  }
  twists_.resize(size_t(m) + 1);
  // Stored at j + 1, so the camera key (j = -1) sits at index 0.
  for (int j = -1; j < m; ++j) {
    KeyTwist& tw = twists_[size_t(j + 1)];
    tw.T = K(j).T;
    fastmath::SinCos(tw.T, tw.s, tw.c);
  }
}

void PerspectiveMapping::Twist(float T, int i, float& c, float& s) const {
  // Where neighbouring keys share a twist the interpolated one is exactly theirs.
  for (int j : {i, i - 1})
    if (j >= -1 && j < NumKeys() && twists_[size_t(j + 1)].T == T) {
      c = twists_[size_t(j + 1)].c;
      s = twists_[size_t(j + 1)].s;
      return;
    }
  // A twist blended between keys gets a fresh sine and cosine.
  fastmath::SinCos(T, s, c);
}

PerspectiveKey PerspectiveMapping::Interpolate(int a, float x) const {
  const int m = NumKeys();
  if (m == 0) return PerspectiveKey();
  // Segments out of range return the camera key or the last key unchanged.
  if (a < 0) return camKey_;
  if (a >= m) return keys_[m - 1];
  x = std::clamp(NotNaN(x, 0.0f), 0.0f, 1.0f);
  const float h = falloff_ * 0.5f;
  // Blends happen only within h of a segment end, and never at the camera key or the last key,
  // which have no Blend entries.
  int b = -2;  // no blend
  if (x < h && a > 0)
    b = a - 1;
  else if (x > 1.0f - h && a < m - 1)
    b = a;
  if (b == -2) return Lerp(K(a - 1), K(a), x);

  // Around key b the two neighbouring segments are joined by a quadratic Bezier curve from
  // h before the key to h after it; s is where its depth is the queried depth.
  const PerspectiveKey& B = K(b);
  const Blend& bl = blends_[size_t(b)];
  const PerspectiveKey& Ap = bl.Ap;
  const PerspectiveKey& Cp = bl.Cp;
  // z is the queried depth, the segment's depth at x, taken in double.
  const double z = double(K(a).D) + (double(K(a - 1).D) - double(K(a).D)) * (1.0 - double(x));
  const double p0 = bl.p0, p2 = bl.p2;
  const double Q = bl.Q, zr = z - double(B.D);
  double s = 0.0;
  // Relative to B the curve's depth is (1-s)^2*p0 + s^2*p2; setting it to zr gives Q*s^2 - 2*p0*s
  // + (p0 - zr) = 0. With Q near zero that equation is linear: in the example above zr 0 gives s =
  // -2.5 / -5 = 0.5.
  if (std::fabs(Q) > double(1e-24f))
    s = (p0 + std::sqrt(std::max(0.0, Q * zr - p0 * p2))) / Q;  // rounding must not make a NaN
  else if (p0 != 0.0)
    s = (p0 - zr) / (2.0 * p0);
  const float sf = float(s);
  const PerspectiveKey L1 = Lerp(Ap, B, sf), L2 = Lerp(B, Cp, sf);
  // The two nested lerps evaluate the Bezier curve at s for all five fields.
  return Lerp(L1, L2, sf);
}

void PerspectiveMapping::MapBeforeLens(const Point3& p, float& xOut, float& yOut, float& sOut) const {
  const int m = NumKeys();
  // Depth in front of the camera; points at or behind the camera plane, and points with a NaN z,
  // are held just in front of it.
  const float u = std::max(NotNaN(-p.z, 1e-6f), 1e-6f);
  int i = 0;
  while (i < m && !(u <= keys_[i].D)) ++i;
  PerspectiveKey key;
  float depth;
  if (i < m) {
    float fraction;
    // In segment 0 the fraction is measured from the camera at depth 0; the tiny floor keeps it
    // above zero.
    if (i > 0)
      fraction = (u - keys_[i - 1].D) / (keys_[i].D - keys_[i - 1].D);
    else
      fraction = std::max(u / keys_[0].D, 1.1754944e-38f);
    key = Interpolate(i, fraction);
    depth = key.D;
    if (i == 0 && u == 1e-6f) {
      // At or behind the camera plane the offsets continue along the start slopes.
      key.X += (-p.z - key.D) * startSlopeX_;
      key.Y += (-p.z - key.D) * startSlopeY_;
    }
  } else {
    // Past the trailing key, S grows at the last range's slope, the offsets follow the end slopes,
    // and the real depth replaces the key's depth.
    key = Interpolate(m - 1, 1.0f);
    key.S += (u - key.D) * endSlopeS_;
    key.X += (-p.z - key.D) * endSlopeX_;
    key.Y += (-p.z - key.D) * endSlopeY_;
    depth = u;
  }
  float xr = p.x, yr = p.y;
  float x = p.x, y = p.y;
  // A zero or NaN width leaves x and y unscaled, so they are only offset.
  if (key.S != 0.0f && !std::isnan(key.S)) {
    if (key.T != 0.0f) {
      float c, s;
      Twist(key.T, i < m ? i : m - 1, c, s);
      xr = p.x * c - p.y * s;
      yr = p.x * s + p.y * c;
    }
    // w scales the range's cross-section to the camera's: with a 90 degree camera (A_ 1) at depth
    // 10 and S 5, w is 2, so x = 5 maps to 10, the edge of the view. A negative S mirrors the
    // point.
    const float w = (depth * A_ + B_) / key.S;
    x = w * xr;
    y = w * yr;
  }
  x -= key.X;
  y -= key.Y;
  xOut = x;
  yOut = y;
  sOut = std::fabs(key.S);
}

namespace {

// The radial lens distortion inside the circle of radius s (the cross-section's half width).
inline void ApplyLens(float& x, float& y, float s, float k) {
  // r is the distance divided by sqrt 2, so (s, s) has r = s. Only points strictly inside radius s
  // move, and the origin stays put.
  const float r = std::sqrt(x * x + y * y) * kInvSqrt2;
  if (r < s && r != 0.0f) {
    const float E = r / s;
    // Both curves reach 1 at E = 1, so the factor is 1 at the circle's edge. At E 0.25 with k 1, F
    // is 0.4375 and the factor 1.75; with k -1, F is 0.109375 and the factor 0.4375.
    const float F = k > 0.0f ? std::sqrt(E) * (1.0f - E) + E * E : (2.0f - E) * E * E;
    const float factor = std::fabs(k) * (F - E) / E + 1.0f;
    x *= factor;
    y *= factor;
  }
}

}  // namespace

Point3 PerspectiveMapping::TransformPoint(const Point3& p, float k) const {
  float x, y, s;
  MapBeforeLens(p, x, y, s);
  if (k != 0.0f) ApplyLens(x, y, s, k);
  return Point3(x, y, p.z);
}

void PerspectiveMapping::TransformPoints(Point3* points, int count, float k) const {
  int i = 0;
  // With no lens, every point goes through TransformPoint in the tail loop.
  if (k != 0.0f) {
    // The lens's square roots and divisions four points at a time: the same single-precision
    // steps as ApplyLens, lane by lane.
    const __m128 invSqrt2 = _mm_set1_ps(kInvSqrt2), amount = _mm_set1_ps(std::fabs(k));
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), zero = _mm_setzero_ps();
    const bool pincushion = k > 0.0f;
    for (; i + 4 <= count; i += 4) {
      alignas(16) float xs[4], ys[4], ss[4];
      for (int j = 0; j < 4; ++j) MapBeforeLens(points[i + j], xs[j], ys[j], ss[j]);
      __m128 x = _mm_load_ps(xs), y = _mm_load_ps(ys);
      const __m128 s = _mm_load_ps(ss);
      const __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y))), invSqrt2);
      // Lanes outside the circle or at the origin can produce inf or NaN below; the inside mask
      // drops them in the select and keeps their coordinates.
      const __m128 inside = _mm_and_ps(_mm_cmplt_ps(r, s), _mm_cmpneq_ps(r, zero));
      // A batch with no lane inside skips the lens arithmetic.
      if (_mm_movemask_ps(inside)) {
        const __m128 E = _mm_div_ps(r, s);
        const __m128 F = pincushion
                             ? _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(E), _mm_sub_ps(one, E)), _mm_mul_ps(E, E))
                             : _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(two, E), E), E);
        const __m128 factor = _mm_add_ps(_mm_div_ps(_mm_mul_ps(amount, _mm_sub_ps(F, E)), E), one);
        x = _mm_or_ps(_mm_and_ps(inside, _mm_mul_ps(x, factor)), _mm_andnot_ps(inside, x));
        y = _mm_or_ps(_mm_and_ps(inside, _mm_mul_ps(y, factor)), _mm_andnot_ps(inside, y));
      }
      _mm_store_ps(xs, x);
      _mm_store_ps(ys, y);
      for (int j = 0; j < 4; ++j) points[i + j] = Point3(xs[j], ys[j], points[i + j].z);
    }
  }
  // The points left over when count is not a multiple of 4, or all points when k is 0.
  for (; i < count; ++i) points[i] = TransformPoint(points[i], k);
}

// ---------------------------------------------------------------------------------------
// deformation

namespace {

// World point -> camera space -> mapped -> world, for the vertices a deformation moves, a
// batch at a time so that the lens runs on several points at once.
struct PointMapper {
  const PerspectiveMapping& m;
  Matrix3 toCam, toWorld;
  float k;
  PointMapper(const PerspectiveMapping& mapping, float lens)
      : m(mapping), toCam(Inverse(mapping.CameraTM())), toWorld(mapping.CameraTM()), k(lens) {}

  // For each i < n with moves(i): put(i, the mapped point of get(i)).
  template <class Moves, class Get, class Put>
  void Map(int n, Moves moves, Get get, Put put) const {
    // Points gather in fixed arrays of 64 and are flushed when full and once at the end; put
    // receives indices in increasing order.
    constexpr int kBatch = 64;
    int index[kBatch];
    Point3 points[kBatch];
    int count = 0;
    auto flush = [&] {
      m.TransformPoints(points, count, k);
      for (int j = 0; j < count; ++j) put(index[j], toWorld.PointTransform(points[j]));
      count = 0;
    };
    for (int i = 0; i < n; ++i) {
      if (!moves(i)) continue;
      index[count] = i;
      points[count] = toCam.PointTransform(get(i));
      if (++count == kBatch) flush();
    }
    if (count) flush();
  }
};

inline Point3 Soft(const Point3& v, const Point3& mapped, float w) {
  return (w == 1.0f || std::isnan(w)) ? mapped : v + (mapped - v) * w;
}

}  // namespace

void DeformMesh(const PerspectiveMapping& mapping, Mesh& mesh, float k) {
  if (mapping.Empty()) return;
  const PointMapper map(mapping, k);
  const int nv = mesh.numVerts();
  Point3* v = mesh.verts();
  // The cache is invalidated before positions are written through the raw vertex pointer.
  mesh.invalidateGeomCache();
  auto get = [v](int i) { return v[i]; };
  auto put = [v](int i, const Point3& p) { v[i] = p; };
  auto every = [](int) { return true; };
  // Soft-selection weights, when present, decide every vertex's move whatever the selection level.
  if (const float* w = mesh.vertexFloat(VDATA_SELECT)) {
    map.Map(nv, every, get, [v, w](int i, const Point3& p) { v[i] = Soft(v[i], p, w[i]); });
    return;
  }
  const DWORD level = mesh.selLevel;
  if (level & (MESH_OBJECT | MESH_VERTEX)) {
    if (level & MESH_OBJECT) map.Map(nv, every, get, put);
    else map.Map(nv, [&mesh](int i) { return mesh.vertSel[i] != 0; }, get, put);
    return;
  }
  // At edge and face level, each vertex of a selected edge or face moves once, even when it is
  // shared.
  BitArray move(nv);
  const int nf = mesh.numFaces();
  for (int f = 0; f < nf; ++f) {
    const Face& fc = mesh.face(f);
    // Edge e of face f runs from corner e to corner (e + 1) mod 3, and its selection bit is at 3*f
    // + e.
    if (level & MESH_EDGE) {
      for (int e = 0; e < 3; ++e)
        if (mesh.edgeSel[3 * f + e]) {
          move.Set(int(fc.v[e]));
          move.Set(int(fc.v[(e + 1) % 3]));
        }
    } else if (mesh.faceSel[f]) {
      for (int c = 0; c < 3; ++c) move.Set(int(fc.v[c]));
    }
  }
  map.Map(nv, [&move](int i) { return move[i] != 0; }, get, put);
}

void DeformMNMesh(const PerspectiveMapping& mapping, MNMesh& mesh, float k) {
  if (mapping.Empty()) return;
  const PointMapper map(mapping, k);
  const int nv = mesh.numv();
  auto get = [&mesh](int i) { return mesh.P(i); };
  auto put = [&mesh](int i, const Point3& p) { mesh.P(i) = p; };
  auto every = [](int) { return true; };
  if (const float* w = mesh.vertexFloat(VDATA_SELECT)) {
    map.Map(nv, every, get, [&mesh, w](int i, const Point3& p) { mesh.P(i) = Soft(mesh.P(i), p, w[i]); });
    return;
  }
  switch (mesh.selLevel) {
    case MNM_SL_OBJECT:
      map.Map(nv, every, get, put);
      return;
    case MNM_SL_VERTEX:
      map.Map(nv, [&mesh](int i) { return mesh.V(i)->GetFlag(MN_SEL) != 0; }, get, put);
      return;
    case MNM_SL_EDGE: {
      BitArray sel, move(nv);
      mesh.getEdgeSel(sel);
      // A selection array of the wrong size moves nothing.
      if (sel.GetSize() != mesh.nume()) return;
      for (int e = 0; e < mesh.nume(); ++e)
        if (sel[e]) {
          move.Set(mesh.E(e)->v1);
          move.Set(mesh.E(e)->v2);
        }
      map.Map(nv, [&move](int i) { return move[i] != 0; }, get, put);
      return;
    }
    case MNM_SL_FACE: {
      BitArray sel, move(nv);
      mesh.getFaceSel(sel);
      if (sel.GetSize() != mesh.numf()) return;
      for (int f = 0; f < mesh.numf(); ++f)
        if (sel[f])
          for (int v : mesh.F(f)->vtx) move.Set(v);
      map.Map(nv, [&move](int i) { return move[i] != 0; }, get, put);
      return;
    }
    default:
      // Any other selection level moves nothing.
      return;
  }
}
