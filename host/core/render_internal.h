// Host-internal: the frame the renderer builds (instances, lights, ray structure) and the
// shade context it shades samples with.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "render.h"

namespace render {

// Plain comparisons (one instruction each): std::fmin and std::fmax are library calls here.
// A NaN in b leaves a.
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return b > a ? b : a; }
inline Point3 Min(const Point3& a, const Point3& b) { return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)}; }
inline Point3 Max(const Point3& a, const Point3& b) { return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)}; }

// A hit of a ray: parameter along the ray, instance, face and barycentrics (b1, b2).
struct Hit {
  float t = 1e30f;
  int inst = -1;
  int face = -1;
  float b1 = 0, b2 = 0;
};

// A triangle in camera space. Its corners are the mesh's own camera-space vertices, never
// rebuilt from edges, so that faces sharing a vertex test the very same numbers.
struct Tri {
  Point3 p0, p1, p2;
  int inst, face;
};

// A ray set up for the watertight test: the axis the direction is largest along (kz), the
// two others, and the shear that turns the ray into the kz axis.
struct Ray {
  Point3 o, d;
  int kx = 0, ky = 1, kz = 2;
  float sx = 0, sy = 0, sz = 1;

  Ray() = default;
  Ray(const Point3& origin, const Point3& dir) { Set(origin, dir); }
  void Set(const Point3& origin, const Point3& dir) {
    o = origin;
    d = dir;
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    kz = ax > ay ? (ax > az ? 0 : 2) : (ay > az ? 1 : 2);
    kx = kz == 2 ? 0 : kz + 1;
    ky = kx == 2 ? 0 : kx + 1;
    sz = 1.0f / d[kz];
    sx = d[kx] * sz;
    sy = d[ky] * sz;
  }
};

// Whether GetRenderAbort answered "stop" to anyone since the last call (defined in
// render_lists.cpp).
bool TakeAbortAnswered();

// Settles edge values that came out zero in single precision (defined in render_scene.cpp).
bool SettleZeroEdges(float ax, float ay, float bx, float by, float cx, float cy, float& u,
                     float& v, float& w);

// Watertight ray/triangle test. The corners are moved to the ray's origin and sheared so the
// ray runs along kz; the three edge values are then 2D cross products of corner positions
// that depend on the corner and the ray only. Faces sharing an edge therefore compute the
// same value for it with opposite signs, and a value of zero is settled exactly (double
// precision, then a fixed tie rule), so a ray through a shared edge or corner meets exactly
// one of the faces there: none is missed, none counted twice. b1 and b2 weigh p1 and p2.
inline bool IntersectTri(const Tri& tr, const Ray& r, float tmin, float tmax, float& t,
                         float& b1, float& b2) {
  const Point3 a = tr.p0 - r.o, b = tr.p1 - r.o, c = tr.p2 - r.o;
  const float az = a[r.kz], bz = b[r.kz], cz = c[r.kz];
  const float ax = a[r.kx] - r.sx * az, ay = a[r.ky] - r.sy * az;
  const float bx = b[r.kx] - r.sx * bz, by = b[r.ky] - r.sy * bz;
  const float cx = c[r.kx] - r.sx * cz, cy = c[r.ky] - r.sy * cz;
  float u = cx * by - cy * bx;  // edge b-c, weight of p0
  float v = ax * cy - ay * cx;  // edge c-a, weight of p1
  float w = bx * ay - by * ax;  // edge a-b, weight of p2
  if ((u == 0.0f || v == 0.0f || w == 0.0f) && !SettleZeroEdges(ax, ay, bx, by, cx, cy, u, v, w))
    return false;
  if ((u < 0.0f || v < 0.0f || w < 0.0f) && (u > 0.0f || v > 0.0f || w > 0.0f)) return false;
  const float det = u + v + w;
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const float tt = (u * az + v * bz + w * cz) * r.sz * inv;
  if (!(tt >= tmin && tt <= tmax)) return false;
  t = tt;
  b1 = v * inv;
  b2 = w * inv;
  return true;
}

struct BuildPrim;

// Bounding-volume hierarchy over the frame's triangles (camera space), split by binned
// surface area; leaves hold up to four triangles.
class Bvh {
 public:
  void Build(std::vector<Tri> tris);
  bool Empty() const { return tris_.empty(); }
  // Nearest hit in (tmin, tmax).
  bool Intersect(const Point3& o, const Point3& d, float tmin, float tmax, Hit& hit) const;
  // Any hit in (tmin, tmax).
  bool Occluded(const Point3& o, const Point3& d, float tmin, float tmax) const;

 private:
  struct Node {
    Point3 lo, hi;
    int first;  // leaf: first triangle; inner: right child (left child follows the node)
    int count;  // leaf: triangle count; inner: minus the split axis (0, -1, -2)
  };
  int BuildRange(std::vector<Node>& out, BuildPrim* prims, int begin, int end, int depth) const;
  // Walks the nodes whose boxes the ray meets in (tmin, tmax), the near child first, and
  // hands each leaf triangle's index to leaf, which may shorten tmax; true as soon as leaf
  // answers true.
  template <class Leaf>
  bool Walk(const Point3& o, const Point3& d, float tmin, float& tmax, Leaf leaf) const;
  std::vector<Node> nodes_;
  std::vector<Tri> tris_;
  float pad_ = 0;  // added to every box
};

class Frame;

// One light of the frame in camera space.
class RenderLight : public LightDesc {
 public:
  BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir, float& dot_nl,
                  float& diffuseCoef) override;
  Point3 LightPosition() override { return pos; }
  // Camera-space position and axis from toWorld for the view world-to-camera w2c.
  void Place(const Matrix3& w2c);

  LightType type = LIGHT_OMNI;
  Color color{1, 1, 1};
  Point3 pos;          // camera space
  Point3 axis{0, 0, -1};  // direction the light shines along (spots, directional)
  Matrix3 toWorld;        // the light node's object transform
  float cosHot = 1, cosFall = 0;
  bool shadows = false;
  float bias = 0.001f;
  const Bvh* bvh = nullptr;
};

// Everything built for one frame.
class Frame {
 public:
  RenderGlobalContext gc;
  ViewParams view;
  std::vector<RenderInstance> instances;
  // Per instance: per sub-material slot, whether both sides are shaded.
  std::vector<std::vector<char>> twoSided;
  std::vector<std::unique_ptr<RenderLight>> lights;
  std::vector<IRenderElement*> elements;
  Bvh bvh;
  bool bvhBuilt = false;
  Color background;
  float hither = 0.1f, yon = 1e6f;
  // Camera-space planes (a, b, c, d); a sample is kept where a x + b y + c z + d >= 0.
  std::vector<std::array<float, 4>> clipPlanes;

  // Builds instances and lights of the tree at t; render IDs become instance indices.
  void Build(const RenderSettings& s, TimeValue t);
  // The ray structure over every visible triangle (once).
  void BuildBvh();
  bool FaceTwoSided(int inst, int face) const;
  // Camera-space data of ri (from objToWorld, obBox and mesh) for world-to-camera w2c.
  static void PlaceInstance(RenderInstance& ri, const Matrix3& w2c);
  bool Clipped(const Point3& p) const {
    for (const auto& c : clipPlanes)
      if (c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3] < 0.0f) return true;
    return false;
  }
  void ClearRenderIDs();
};

// The shade context of one sample.
class SampleContext : public ShadeContext {
 public:
  explicit SampleContext(Frame& f) : frame_(f) { globContext = &f.gc; }
  // Places the context at a hit seen along ray (o, d); false for a hit it cannot use.
  void Setup(const Point3& o, const Point3& d, const Hit& hit, int px, int py);

  // the sample
  BOOL InMtlEditor() override { return frame_.gc.inMtlEdit; }
  int Antialias() override { return frame_.gc.supersample > 1; }
  LightDesc* Light(int n) override;
  Point3 BarycentricCoords() override { return bary_; }
  int FaceNumber() override { return face_; }
  TimeValue CurTime() override { return frame_.gc.time; }
  int NodeID() override { return inst_ ? inst_->index : -1; }
  INode* Node() override { return inst_ ? inst_->node : nullptr; }
  int ProjType() override { return frame_.gc.projType; }

  // geometry
  Point3 P() override { return p_; }
  Point3 DP() override { return Point3(dp_, dp_, dp_); }
  Point3 PObj() override { return inst_ ? inst_->camToObj.PointTransform(p_) : p_; }
  Point3 PWorld() override { return frame_.gc.camToWorld.PointTransform(p_); }
  void ObjectBox(Point3& pmin, Point3& pmax) override;
  Point3 Normal() override { return n_; }
  void SetNormal(const Point3& n) override { n_ = n; }
  Point3 OrigNormal() override { return origN_; }
  Point3 GNormal() override { return gN_; }
  Point3 V() override { return v_; }
  void SetView(const Point3& v) override { v_ = v; }
  Point3 OrigView() override { return origV_; }
  Point3 PointTo(const Point3& p, RefFrame to) override;
  Point3 PointFrom(const Point3& p, RefFrame from) override;
  Point3 VectorTo(const Point3& v, RefFrame to) override;
  Point3 VectorFrom(const Point3& v, RefFrame from) override;
  float CamNearRange() override { return frame_.view.nearRange; }
  float CamFarRange() override { return frame_.view.farRange; }

  // texture coordinates
  Point3 UVW(int channel) override;
  void ScreenUV(Point3& uv, Point3& duv) override;

  // environment and background
  void GetBGColor(Color& bg, Color& transp, BOOL fogBG) override;
  AColor EvalEnvironMap(Texmap* map, const Point3& view) override;
  AColor EvalGlobalEnvironMap(const Point3& dir) override;
  Color DiffuseIllum() override;

  // supersampling
  BOOL IsSuperSampleOn() override { return frame_.gc.supersample > 1; }
  int GetNSuperSample() override { return frame_.gc.supersample; }

 private:
  Frame& frame_;
  const RenderInstance* inst_ = nullptr;
  int face_ = 0;
  Point3 bary_, p_, n_, origN_, gN_, v_, origV_;
  float dp_ = 0;
  int px_ = 0, py_ = 0;
};

// Background colour of the frame seen along camera-space direction dir.
Color BackgroundColor(Frame& f, const Point3& dir);

// sum plus, light by light, the diffuse light of each light that reaches the sample.
Color AddDiffuseLight(ShadeContext& sc, Color sum);
// The world direction of dir mapped to spherical coordinates 0..1, for environment maps.
Point3 EnvironUVW(const RenderGlobalContext& gc, const Point3& dir);

}  // namespace render
