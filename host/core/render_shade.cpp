/*
 * Builds the shading contexts that texture maps, lights and atmospherics query while rendering.
 * SampleContext::Setup turns a ray hit into the surface state: point, barycentric weights, normals
 * flipped toward the viewer on back faces, pixel footprint and ambient light. Its later queries
 * read that state and convert coordinates through the frame's camera transforms or the hit
 * instance's object transforms. Rays that hit nothing use BackgroundContext, and environment maps
 * evaluated from a sample use EnvironContext. Both take their coordinates from the spherical
 * mapping EnvironUVW gives a view direction.
 */
#include <cmath>

#include "render_internal.h"

namespace render {

namespace {
constexpr float kPi = 3.14159265f;
}

Point3 EnvironUVW(const RenderGlobalContext& gc, const Point3& dir) {
  // Spherical: u around the world's up axis, v from the bottom pole to the top.
  const Point3 w = Normalize(gc.camToWorld.VectorTransform(dir));
  // u runs around world z: a world direction (0,1,0) gives atan2(0,1)=0, so u=0.5, and (1,0,0)
  // gives π/2, so u=0.75.
  const float u = std::atan2(w.x, w.y) / (2.0f * kPi) + 0.5f;
  // Clamping keeps rounding past ±1 out of asin, which would return NaN; z=1 gives v=1, z=-1 gives
  // v=0, and the horizon gives 0.5.
  const float v = std::asin(std::fmax(-1.0f, std::fmin(1.0f, w.z))) / kPi + 0.5f;
  return Point3(u, v, 0);
}

namespace {

// The context an environment map is evaluated in: the direction gives the coordinates.
class EnvironContext : public ShadeContextForwarder {
 public:
  EnvironContext(ShadeContext& inner, const RenderGlobalContext& gc, const Point3& view)
      : ShadeContextForwarder(inner), view_(Normalize(view)), uvw_(EnvironUVW(gc, view)) {}
  Point3 V() override { return view_; }
  Point3 UVW(int) override { return uvw_; }
  // Zero derivatives give filtering maps a point sample with no footprint.
  Point3 DUVW(int) override { return Point3(0, 0, 0); }
  // Its own cache: the sample's entries belong to the surface, not to the environment.
  bool GetCache(Texmap* m, AColor& c) override { return ShadeContext::GetCache(m, c); }
  bool GetCache(Texmap* m, float& f) override { return ShadeContext::GetCache(m, f); }
  bool GetCache(Texmap* m, Point3& p) override { return ShadeContext::GetCache(m, p); }
  void PutCache(Texmap* m, const AColor& c) override { ShadeContext::PutCache(m, c); }
  void PutCache(Texmap* m, float f) override { ShadeContext::PutCache(m, f); }
  void PutCache(Texmap* m, const Point3& p) override { ShadeContext::PutCache(m, p); }
  void TossCache(Texmap* m) override { ShadeContext::TossCache(m); }

 private:
  Point3 view_, uvw_;
};

// A context for background pixels, where no surface is hit.
class BackgroundContext : public ShadeContext {
 public:
  BackgroundContext(Frame& f, const Point3& dir) : frame_(f), dir_(Normalize(dir)) {
    globContext = &f.gc;
  }
  BOOL InMtlEditor() override { return frame_.gc.inMtlEdit; }
  TimeValue CurTime() override { return frame_.gc.time; }
  // A point far along the direction stands in for a background at infinity; the normal faces back
  // at the viewer.
  Point3 P() override { return dir_ * 1e6f; }
  Point3 Normal() override { return -dir_; }
  Point3 V() override { return dir_; }
  Point3 UVW(int) override { return EnvironUVW(frame_.gc, dir_); }

 private:
  Frame& frame_;
  Point3 dir_;
};

}  // namespace

// The environment map's alpha is dropped; without a map the frame's flat background colour is
// used.
Color BackgroundColor(Frame& f, const Point3& dir) {
  if (Texmap* env = f.gc.envMap) {
    BackgroundContext bc(f, dir);
    return env->EvalColor(bc).ToColor();
  }
  return f.background;
}

// ---------------------------------------------------------------------------------------
// the sample's context

void SampleContext::Setup(const Point3& o, const Point3& d, const Hit& hit, int px, int py) {
  inst_ = &frame_.instances[hit.inst];
  face_ = hit.face;
  px_ = px;
  py_ = py;
  // The three weights sum to one, so b1=0.2 and b2=0.3 give b0=0.5.
  const float b0 = 1.0f - hit.b1 - hit.b2;
  bary_ = Point3(b0, hit.b1, hit.b2);
  p_ = o + d * hit.t;
  v_ = origV_ = Normalize(d);
  gN_ = inst_->GetFaceNormal(face_);
  Point3 n = inst_->GetFaceVertNormal(face_, 0) * b0 + inst_->GetFaceVertNormal(face_, 1) * hit.b1 +
             inst_->GetFaceVertNormal(face_, 2) * hit.b2;
  n = Normalize(n);
  // Vertex normals that cancel out leave no length, so the flat face normal is used instead.
  if (n.LengthSquared() == 0.0f) n = gN_;
  // The face normal pointing along the view ray means the viewer sees the face's back.
  backFace = DotProd(gN_, v_) > 0.0f;
  // A face seen from behind is shaded with its normals turned to the viewer.
  if (backFace) {
    gN_ = -gN_;
    n = -n;
  }
  n_ = origN_ = n;
  mtlNum = inst_->mesh->face(face_).matID;
  // Size of a pixel at the sample's depth.
  const RenderGlobalContext& gc = frame_.gc;
  // A parallel view has one pixel size at every depth; a perspective one grows with depth, so
  // xscale 500 at z=-10 gives 0.02.
  dp_ = gc.projType == PROJ_PARALLEL ? 1.0f / std::fabs(gc.xscale)
                                     : std::fabs(p_.z) / std::fabs(gc.xscale);
  ResetOutput();
  SetIOR(1.0f);
  ambientLight = gc.globalAmbient;
  // Ambient-only lights add their colour here, and DiffuseIllum skips them, so they are counted
  // once.
  nLights = int(frame_.lights.size());
  for (int i = 0; i < nLights; ++i)
    if (frame_.lights[i]->ambientOnly) ambientLight += frame_.lights[i]->color;
}

LightDesc* SampleContext::Light(int n) {
  // Indices outside the frame's light list give null.
  return n >= 0 && n < int(frame_.lights.size()) ? frame_.lights[n].get() : nullptr;
}

void SampleContext::ObjectBox(Point3& pmin, Point3& pmax) {
  if (inst_ && !inst_->obBox.IsEmpty()) {
    pmin = inst_->obBox.pmin;
    pmax = inst_->obBox.pmax;
  } else {
    ShadeContext::ObjectBox(pmin, pmax);
  }
}

// Points arrive in camera space; without an instance, object space is taken as camera space, and
// other frames return the point unchanged.
Point3 SampleContext::PointTo(const Point3& p, RefFrame to) {
  switch (to) {
    case REF_WORLD: return frame_.gc.camToWorld.PointTransform(p);
    case REF_OBJECT: return inst_ ? inst_->camToObj.PointTransform(p) : p;
    default: return p;
  }
}

Point3 SampleContext::PointFrom(const Point3& p, RefFrame from) {
  switch (from) {
    case REF_WORLD: return frame_.gc.worldToCam.PointTransform(p);
    case REF_OBJECT: return inst_ ? inst_->objToCam.PointTransform(p) : p;
    default: return p;
  }
}

Point3 SampleContext::VectorTo(const Point3& v, RefFrame to) {
  switch (to) {
    case REF_WORLD: return frame_.gc.camToWorld.VectorTransform(v);
    case REF_OBJECT: return inst_ ? inst_->camToObj.VectorTransform(v) : v;
    default: return v;
  }
}

Point3 SampleContext::VectorFrom(const Point3& v, RefFrame from) {
  switch (from) {
    case REF_WORLD: return frame_.gc.worldToCam.VectorTransform(v);
    case REF_OBJECT: return inst_ ? inst_->objToCam.VectorTransform(v) : v;
    default: return v;
  }
}

Point3 SampleContext::UVW(int channel) {
  Point3 out(0, 0, 0);
  // The coordinates stay zero when there is no mesh to interpolate from.
  if (inst_ && inst_->mesh) inst_->mesh->InterpMapValue(channel, face_, bary_, out);
  return out;
}

void SampleContext::ScreenUV(Point3& uv, Point3& duv) {
  const RenderGlobalContext& gc = frame_.gc;
  const Point3 s = gc.MapCamToScreen(p_);
  // Screen y grows downward while v grows upward, so s.y=120 of 480 rows gives v=0.75; duv is one
  // pixel in each axis.
  uv = Point3(s.x / gc.devWidth, 1.0f - s.y / gc.devHeight, 0);
  duv = Point3(1.0f / gc.devWidth, 1.0f / gc.devHeight, 0);
}

void SampleContext::GetBGColor(Color& bg, Color& transp, BOOL fogBG) {
  bg = BackgroundColor(frame_, v_);
  transp = Color(0, 0, 0);
  // Fog is applied along the view ray, from the camera to a far point.
  if (fogBG && frame_.gc.atmos)
    frame_.gc.atmos->Shade(*this, Point3(0, 0, 0), v_ * 1e6f, bg, transp, TRUE);
}

AColor SampleContext::EvalEnvironMap(Texmap* map, const Point3& view) {
  // With no map, the result is transparent black.
  if (!map) return AColor(0, 0, 0, 0);
  EnvironContext ec(*this, frame_.gc, view);
  return map->EvalColor(ec);
}

AColor SampleContext::EvalGlobalEnvironMap(const Point3& dir) {
  return AColor(BackgroundColor(frame_, dir), 1.0f);
}

Color SampleContext::DiffuseIllum() {
  Color sum(0, 0, 0);
  Point3 n = Normal();
  for (int i = 0; i < nLights; ++i) {
    Color c;
    Point3 l;
    float nl = 0, d = 0;
    LightDesc* ld = Light(i);
    // Each light's colour is weighted by the d that Illuminate returns, and only lights that
    // report they illuminate the point are added.
    if (ld && !ld->ambientOnly && ld->Illuminate(*this, n, c, l, nl, d)) sum += c * d;
  }
  return sum;
}

}  // namespace render
