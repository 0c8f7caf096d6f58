#include "primitives.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects faces together with their channel-1 corners, so geometry and UVs stay in step.
class Builder {
 public:
  explicit Builder(Mesh& mesh) : m_(mesh) { m_.Clear(); }

  DWORD Vert(const Point3& p) { return DWORD(m_.addVert(p)); }
  DWORD UV(float u, float v) {
    uvs_.push_back(Point3(u, v, 0));
    return DWORD(uvs_.size() - 1);
  }

  void Tri(const DWORD v[3], const DWORD t[3], DWORD sm, MtlID id, BYTE vis = EDGE_ALL) {
    int f = m_.addFace(v[0], v[1], v[2], sm, id);
    m_.face(f).edgeVis = vis;
    MapFace mf;
    mf.setVerts(t[0], t[1], t[2]);
    uvFaces_.push_back(mf);
  }

  // A quad a-b-c-d, counter-clockwise from outside, as (a, b, c) and (a, c, d) with the
  // diagonal hidden. Where two corners coincide (a pole) only the real triangle is made.
  void Quad(DWORD a, DWORD b, DWORD c, DWORD d, DWORD ta, DWORD tb, DWORD tc, DWORD td,
            DWORD sm, MtlID id) {
    const bool first = a != b, second = c != d;
    if (first) {
      const DWORD v[3] = {a, b, c}, t[3] = {ta, tb, tc};
      Tri(v, t, sm, id, second ? BYTE(EDGE_A | EDGE_B) : EDGE_ALL);
    }
    if (second) {
      const DWORD v[3] = {a, c, d}, t[3] = {ta, tc, td};
      Tri(v, t, sm, id, first ? BYTE(EDGE_B | EDGE_C) : EDGE_ALL);
    }
  }

  void Finish() {
    m_.setNumMapVerts(MAP_DEFAULT_UV, int(uvs_.size()));
    m_.setNumMapFaces(MAP_DEFAULT_UV, int(uvFaces_.size()));
    if (!uvs_.empty()) std::copy(uvs_.begin(), uvs_.end(), m_.mapVerts(MAP_DEFAULT_UV));
    if (!uvFaces_.empty())
      std::copy(uvFaces_.begin(), uvFaces_.end(), m_.mapFaces(MAP_DEFAULT_UV));
    m_.buildNormals();
  }

 private:
  Mesh& m_;
  std::vector<Point3> uvs_;
  std::vector<MapFace> uvFaces_;
};

struct ProfilePoint {
  float r, z;
};

// Turns a profile in the (radius, z) half-plane about the z axis. Walking the profile, the
// outside lies towards larger radius when the walk goes up: bottom centre to top centre
// for a closed body. Band i (from point i to the next) takes sm[i] and ids[i]. A point at
// radius 0 is a pole: one vertex. A closed profile joins its last point to its first.
void Revolve(Builder& b, const std::vector<ProfilePoint>& prof, bool closed, int segments,
             const std::vector<DWORD>& sm, const std::vector<MtlID>& ids) {
  const int n = int(prof.size());
  std::vector<DWORD> base(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (prof[i].r == 0.0f) {
      base[i] = b.Vert(Point3(0, 0, prof[i].z));
      continue;
    }
    for (int j = 0; j < segments; ++j) {
      float a = 2 * kPi * float(j) / float(segments);
      DWORD v = b.Vert(Point3(prof[i].r * std::cos(a), prof[i].r * std::sin(a), prof[i].z));
      if (j == 0) base[i] = v;
    }
  }
  auto vid = [&](int i, int j) {
    i %= n;
    return prof[i].r == 0.0f ? base[i] : base[i] + DWORD(j % segments);
  };

  // UV rows follow the profile's length; a closed profile repeats its first row at v = 1.
  const int rows = closed ? n + 1 : n;
  std::vector<float> len(size_t(rows), 0.0f);
  for (int i = 1; i < rows; ++i) {
    const ProfilePoint &p = prof[(i - 1) % n], &q = prof[i % n];
    len[i] = len[i - 1] + std::hypot(q.r - p.r, q.z - p.z);
  }
  const float total = len[rows - 1] > 0 ? len[rows - 1] : 1.0f;
  DWORD uvBase = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j <= segments; ++j) {
      DWORD t = b.UV(float(j) / float(segments), len[i] / total);
      if (i == 0 && j == 0) uvBase = t;
    }
  auto tid = [&](int i, int j) { return uvBase + DWORD(i * (segments + 1) + j); };

  const int bands = closed ? n : n - 1;
  for (int i = 0; i < bands; ++i)
    for (int j = 0; j < segments; ++j)
      b.Quad(vid(i, j), vid(i, j + 1), vid(i + 1, j + 1), vid(i + 1, j), tid(i, j),
             tid(i, j + 1), tid(i + 1, j + 1), tid(i + 1, j), sm[i], ids[i]);
}

// A closed tube swept along a cubic Bezier curve in the y = 0 plane, with flat end caps.
// radius(t) gives the tube's radius along the curve (t in 0..1).
template <class RadiusFn>
void Tube(Builder& b, const Point3 (&c)[4], RadiusFn radius, int steps, int around,
          DWORD smSide, DWORD smCap, MtlID id) {
  auto at = [&](float t) {
    float s = 1 - t;
    return c[0] * (s * s * s) + c[1] * (3 * s * s * t) + c[2] * (3 * s * t * t) +
           c[3] * (t * t * t);
  };
  auto tangent = [&](float t) {
    float s = 1 - t;
    return Normalize((c[1] - c[0]) * (3 * s * s) + (c[2] - c[1]) * (6 * s * t) +
                     (c[3] - c[2]) * (3 * t * t));
  };
  // With the binormal fixed at +y, (N, B, T) is right-handed for N = B x T, so rings whose
  // angle runs from N towards B give faces that face away from the curve.
  const Point3 bin(0, 1, 0);
  std::vector<DWORD> ring(size_t(steps) + 1);
  std::vector<Point3> centres(size_t(steps) + 1), tangents(size_t(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    Point3 p = at(t), tn = tangent(t), nrm = Normalize(CrossProd(bin, tn));
    centres[i] = p;
    tangents[i] = tn;
    float r = radius(t);
    for (int k = 0; k < around; ++k) {
      float a = 2 * kPi * float(k) / float(around);
      DWORD v = b.Vert(p + (nrm * std::cos(a) + bin * std::sin(a)) * r);
      if (k == 0) ring[i] = v;
    }
  }
  auto vid = [&](int i, int k) { return ring[i] + DWORD(k % around); };
  DWORD uvBase = 0;
  for (int i = 0; i <= steps; ++i)
    for (int k = 0; k <= around; ++k) {
      DWORD t = b.UV(float(k) / float(around), float(i) / float(steps));
      if (i == 0 && k == 0) uvBase = t;
    }
  auto tid = [&](int i, int k) { return uvBase + DWORD(i * (around + 1) + k); };
  for (int i = 0; i < steps; ++i)
    for (int k = 0; k < around; ++k)
      b.Quad(vid(i, k), vid(i, k + 1), vid(i + 1, k + 1), vid(i + 1, k), tid(i, k),
             tid(i, k + 1), tid(i + 1, k + 1), tid(i + 1, k), smSide, id);

  // Caps: the start cap faces back along the curve, the end cap forward.
  for (int end = 0; end < 2; ++end) {
    const int i = end ? steps : 0;
    const DWORD centre = b.Vert(centres[i]);
    const DWORD tc = b.UV(0.5f, 0.5f);
    DWORD t0 = 0;
    for (int k = 0; k < around; ++k) {
      float a = 2 * kPi * float(k) / float(around);
      DWORD t = b.UV(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
      if (k == 0) t0 = t;
    }
    for (int k = 0; k < around; ++k) {
      DWORD k1 = DWORD((k + 1) % around);
      if (end) {
        const DWORD v[3] = {centre, vid(i, k), vid(i, k + 1)}, t[3] = {tc, t0 + k, t0 + k1};
        b.Tri(v, t, smCap, id);
      } else {
        const DWORD v[3] = {centre, vid(i, k + 1), vid(i, k)}, t[3] = {tc, t0 + k1, t0 + k};
        b.Tri(v, t, smCap, id);
      }
    }
  }
}

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool BuildBoxMesh(Mesh& mesh, float width, float length, float height) {
  if (!Finite({width, length, height})) {
    mesh.Clear();
    return false;
  }
  Builder b(mesh);
  const float w = std::fabs(width) / 2, l = std::fabs(length) / 2, h = std::fabs(height);
  // Corner i takes x from bit 0, y from bit 1 and z from bit 2.
  for (int i = 0; i < 8; ++i) b.Vert(Point3(i & 1 ? w : -w, i & 2 ? l : -l, i & 4 ? h : 0));
  // Each side's corners counter-clockwise seen from outside, starting at its UV origin.
  static const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (int s = 0; s < 6; ++s) {
    DWORD t0 = b.UV(0, 0), t1 = b.UV(1, 0), t2 = b.UV(1, 1), t3 = b.UV(0, 1);
    const int* c = sides[s];
    b.Quad(DWORD(c[0]), DWORD(c[1]), DWORD(c[2]), DWORD(c[3]), t0, t1, t2, t3, DWORD(1) << s,
           MtlID(s));
  }
  b.Finish();
  return true;
}

bool BuildSphereMesh(Mesh& mesh, float radius, int segments) {
  if (!Finite({radius})) {
    mesh.Clear();
    return false;
  }
  segments = std::clamp(segments, 4, 200);
  const int rings = std::max(2, segments / 2);
  const float r = std::fabs(radius);
  std::vector<ProfilePoint> prof;
  for (int i = 0; i <= rings; ++i) {
    float a = -kPi / 2 + kPi * float(i) / float(rings);
    bool pole = i == 0 || i == rings;
    prof.push_back({pole ? 0.0f : r * std::cos(a), pole ? (i ? r : -r) : r * std::sin(a)});
  }
  Builder b(mesh);
  Revolve(b, prof, false, segments, std::vector<DWORD>(size_t(rings), 1),
          std::vector<MtlID>(size_t(rings), 0));
  b.Finish();
  return true;
}

bool BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides) {
  if (!Finite({radius, height})) {
    mesh.Clear();
    return false;
  }
  sides = std::clamp(sides, 3, 200);
  const float r = std::fabs(radius), h = std::fabs(height);
  Builder b(mesh);
  Revolve(b, {{0, 0}, {r, 0}, {r, h}, {0, h}}, false, sides, {1, 2, 4}, {1, 2, 0});
  b.Finish();
  return true;
}

bool BuildTorusMesh(Mesh& mesh, float radius1, float radius2, int segments, int sides) {
  if (!Finite({radius1, radius2})) {
    mesh.Clear();
    return false;
  }
  segments = std::clamp(segments, 3, 200);
  sides = std::clamp(sides, 3, 200);
  const float r1 = std::fabs(radius1), r2 = std::fabs(radius2);
  // The tube's cross-section walked from the outer equator upwards, outside on the right.
  std::vector<ProfilePoint> prof;
  for (int k = 0; k < sides; ++k) {
    float a = 2 * kPi * float(k) / float(sides);
    prof.push_back({r1 + r2 * std::cos(a), r2 * std::sin(a)});
  }
  Builder b(mesh);
  Revolve(b, prof, true, segments, std::vector<DWORD>(size_t(sides), 1),
          std::vector<MtlID>(size_t(sides), 0));
  b.Finish();
  return true;
}

bool BuildPlaneMesh(Mesh& mesh, float width, float length, int divisions) {
  if (!Finite({width, length})) {
    mesh.Clear();
    return false;
  }
  const int n = std::clamp(divisions, 1, 500);
  const float w = std::fabs(width), l = std::fabs(length);
  Builder b(mesh);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      float u = float(i) / float(n), v = float(j) / float(n);
      b.Vert(Point3((u - 0.5f) * w, (v - 0.5f) * l, 0));
      b.UV(u, v);
    }
  auto id = [n](int i, int j) { return DWORD(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      b.Quad(id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1), id(i, j), id(i + 1, j),
             id(i + 1, j + 1), id(i, j + 1), 1, 0);
  b.Finish();
  return true;
}

bool BuildTeapotMesh(Mesh& mesh, float radius, int segments) {
  if (!Finite({radius})) {
    mesh.Clear();
    return false;
  }
  segments = std::clamp(segments, 6, 200);
  const float s = std::fabs(radius);
  // Body and lid as one profile in units of the body radius: a flat bottom, the belly,
  // a rim with a small lip, the domed lid and its knob.
  static const ProfilePoint kProfile[] = {
      {0.00f, 0.00f}, {0.70f, 0.00f}, {0.82f, 0.04f}, {0.92f, 0.16f}, {0.99f, 0.36f},
      {1.00f, 0.52f}, {0.96f, 0.70f}, {0.88f, 0.84f}, {0.78f, 0.94f}, {0.70f, 1.00f},
      {0.72f, 1.03f}, {0.64f, 1.05f}, {0.50f, 1.12f}, {0.30f, 1.18f}, {0.12f, 1.21f},
      {0.08f, 1.25f}, {0.16f, 1.32f}, {0.14f, 1.38f}, {0.06f, 1.41f}, {0.00f, 1.42f}};
  // Smoothing and material per band: bottom, belly, rim, lid, knob.
  static const DWORD kBandSm[] = {1, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 8, 8, 8, 16, 16, 16, 16, 16};
  static const MtlID kBandId[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<ProfilePoint> prof;
  for (const ProfilePoint& p : kProfile) prof.push_back({p.r * s, p.z * s});
  Builder b(mesh);
  Revolve(b, prof, false, segments, std::vector<DWORD>(std::begin(kBandSm), std::end(kBandSm)),
          std::vector<MtlID>(std::begin(kBandId), std::end(kBandId)));

  // Spout and handle start and end inside the body, so the teapot reads as one closed
  // shape from outside.
  const int steps = std::max(6, segments / 2), around = std::max(6, segments / 2);
  const Point3 spout[4] = {Point3(0.75f, 0, 0.32f) * s, Point3(1.30f, 0, 0.30f) * s,
                           Point3(1.30f, 0, 0.80f) * s, Point3(1.62f, 0, 1.05f) * s};
  Tube(b, spout,
       [s](float t) {
         // Narrows towards the tip, then flares a little at the mouth.
         return s * (t < 0.85f ? 0.20f + (0.075f - 0.20f) * t / 0.85f
                               : 0.075f + (0.10f - 0.075f) * (t - 0.85f) / 0.15f);
       },
       steps, around, 32, 64, 2);
  const Point3 handle[4] = {Point3(-0.80f, 0, 0.82f) * s, Point3(-1.55f, 0, 0.95f) * s,
                            Point3(-1.55f, 0, 0.20f) * s, Point3(-0.85f, 0, 0.30f) * s};
  Tube(b, handle, [s](float) { return 0.075f * s; }, steps, around, 128, 256, 3);
  b.Finish();
  return true;
}
