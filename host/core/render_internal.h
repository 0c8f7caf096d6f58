// Host-internal: the frame the renderer builds (instances, lights, ray structure) and the
// shade context it shades samples with.
#pragma once

#include <memory>
#include <vector>

#include "render.h"

namespace render {

// A hit of a ray: parameter along the ray, instance, face and barycentrics (b1, b2).
struct Hit {
  float t = 1e30f;
  int inst = -1;
  int face = -1;
  float b1 = 0, b2 = 0;
};

// A triangle in camera space, ready for the ray test: first corner and two edges.
struct Tri {
  Point3 p0, e1, e2;
  int inst, face;
};

// Möller–Trumbore; inclusive at the edges so that neighbouring triangles leave no cracks.
inline bool IntersectTri(const Tri& tr, const Point3& o, const Point3& d, float tmin, float tmax,
                         float& t, float& b1, float& b2) {
  const Point3 p = CrossProd(d, tr.e2);
  const float det = DotProd(tr.e1, p);
  if (det > -1e-20f && det < 1e-20f) return false;
  const float inv = 1.0f / det;
  const Point3 s = o - tr.p0;
  const float u = DotProd(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const Point3 q = CrossProd(s, tr.e1);
  const float v = DotProd(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float tt = DotProd(tr.e2, q) * inv;
  if (tt < tmin || tt > tmax) return false;
  t = tt;
  b1 = u;
  b2 = v;
  return true;
}

// Bounding-volume hierarchy over the frame's triangles (camera space), split at the median
// of the longest axis; leaves hold up to four triangles.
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
    int count;  // leaf: triangle count; inner: 0
  };
  int BuildRange(int begin, int end, std::vector<Point3>& centroids);
  std::vector<Node> nodes_;
  std::vector<Tri> tris_;
  std::vector<int> order_;  // during the build
};

class Frame;

// One light of the frame in camera space.
class RenderLight : public LightDesc {
 public:
  BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir, float& dot_nl,
                  float& diffuseCoef) override;
  Point3 LightPosition() override { return pos; }

  LightType type = LIGHT_OMNI;
  Color color{1, 1, 1};
  Point3 pos;          // camera space
  Point3 axis{0, 0, -1};  // direction the light shines along (spots, directional)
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

  // Builds instances and lights of the tree at t; render IDs become instance indices.
  void Build(const RenderSettings& s, TimeValue t);
  // The ray structure over every visible triangle (once).
  void BuildBvh();
  bool FaceTwoSided(int inst, int face) const;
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
// The world direction of dir mapped to spherical coordinates 0..1, for environment maps.
Point3 EnvironUVW(const RenderGlobalContext& gc, const Point3& dir);

}  // namespace render
