/*
 * Evaluates host texture maps on line strokes through shade contexts. SCTex answers fixed values
 * over a square whose UVW is set by SetUVW. SCLine3D is prepared once per frame by Setup, once per
 * sample by Place, and once per segment by AttachSegment or DetachSegment. While a segment is
 * attached, map channels and the normal are interpolated between the walk start and end records by
 * the sample's weight, and cached until the next Place or attach marks them stale. Detached, every
 * channel answers the screen UV and P answers the screen point.
 */
#include "engine/line_shade_context.h"

#include <cmath>

#include "engine/edges/map_channels.h"

// ---------------------------------------------------------------------------------------
// SCTex

SCTex::SCTex() {
  ResetOutput(0);
}

SCTex::~SCTex() = default;

void SCTex::SetUVW(const Point3& uvw, const Point3& duvw) {
  uvw_ = uvw;
  duvw_ = duvw;
}

void SCTex::ObjectBox(Point3& pmin, Point3& pmax) {
  pmin = Point3(0, 0, 0);
  // The box is a cube from the origin with side boxSide_, 1 unless a derived class changes it.
  pmax = Point3(boxSide_, boxSide_, boxSide_);
}

void SCTex::ScreenUV(Point3& uv, Point3& duv) {
  uv = Point3(uvw_.x, uvw_.y, 0);
  duv = Point3(duvw_.x, duvw_.y, 0);
}

void SCTex::DPdUVW(Point3 dP[3], int) {
  dP[0] = dP[1] = dP[2] = Point3(0, 0, 0);
}

SCLine::~SCLine() = default;

// ---------------------------------------------------------------------------------------
// SCLine3D

SCLine3D::SCLine3D() {
  ResetOutput(0);
  // Nothing has been interpolated yet, so every cache_ entry must be recomputed on first use.
  stale_.set();
}

SCLine3D::~SCLine3D() = default;

void SCLine3D::Setup(int projType, int devWidth, int devHeight, TimeValue t,
                     const Matrix3& camToWorld, const Matrix3& worldToCam) {
  // the host's base state
  mode = SHADE_MODE_NORMAL;
  doMaps = TRUE;
  filterMaps = TRUE;
  shadow = FALSE;
  backFace = FALSE;
  mtlNum = 0;
  nLights = 0;
  globContext = nullptr;
  ResetOutput(0);
  ClearCache();

  projType_ = projType;
  // A frame without a size has no screen to map onto: the screen UV stays 0.
  sx_ = devWidth > 0 ? 1.0f / float(devWidth) : 0.0f;
  sy_ = devHeight > 0 ? 1.0f / float(devHeight) : 0.0f;
  time_ = t;
  uvw_.z = 0.0f;
  duvw_ = Point3(sx_, sy_, 0);
  dpoint_ = Point3(sx_, sy_, 0);
  camToWorld_ = camToWorld;
  worldToCam_ = worldToCam;
  ior_ = 1.0f;
  // Leaves no segment from a previous frame attached, and marks every channel stale.
  DetachSegment();
}

void SCLine3D::Place(float px, float py, float dx, float dy, const Point3& camPoint,
                     float weight) {
  // v is flipped because pixel rows grow downwards: with height 480, py = 0 gives v = 1 and py =
  // 480 gives v = 0. The y step is negated for the same reason.
  uvw_ = Point3(px * sx_, 1.0f - py * sy_, 0.0f);
  duvw_ = Point3(dx * sx_, -dy * sy_, 0.0f);
  point_ = uvw_;
  dpoint_ = duvw_;
  // floor, not truncation, so that px = -0.5 falls in pixel -1 rather than 0.
  scrPos_ = IPoint2(int(std::floor(px)), int(std::floor(py)));
  camPoint_ = camPoint;
  weight_ = weight;
  stale_.set();
  ior_ = 1.0f;
  // Maps cache their value per sample; a new sample is a new point.
  ClearCache();
}

void SCLine3D::AttachSegment(const UVWInstance* instance, const float* walkStart,
                             const float* walkEnd) {
  // A segment missing any of its three pointers is treated as having no map data.
  if (!instance || !walkStart || !walkEnd) {
    DetachSegment();
    return;
  }
  instance_ = instance;
  walkStart_ = walkStart;
  walkEnd_ = walkEnd;
  // New records: values cached from the previous segment no longer apply.
  stale_.set();
}

void SCLine3D::DetachSegment() {
  instance_ = nullptr;
  walkStart_ = nullptr;
  walkEnd_ = nullptr;
  stale_.set();
}

bool SCLine3D::HasChannel(int channel) const {
  // A negative slot means the instance's records do not carry this channel.
  return instance_ && instance_->Slot(channel) >= 0;
}

const Point3& SCLine3D::Channel(int channel) {
  // Callers must have checked HasChannel, because instance_ is dereferenced here. Slot s places
  // the channel at floats 3s to 3s+2 of each record; with weight 0.25, start 0 and end 4 give 1.
  if (stale_[channel]) {
    const int s = instance_->Slot(channel);
    const float* a = walkStart_ + 3 * s;
    const float* b = walkEnd_ + 3 * s;
    Point3 v(a[0] + (b[0] - a[0]) * weight_, a[1] + (b[1] - a[1]) * weight_,
             a[2] + (b[2] - a[2]) * weight_);
    // Interpolating between two unit normals shortens the result, so the normal is rescaled to
    // unit length.
    if (channel == kLineNormalChannel) v = Normalize(v);
    cache_[channel] = v;
    stale_[channel] = false;
  }
  return cache_[channel];
}

// geometry

Point3 SCLine3D::Normal() {
  return HasChannel(kLineNormalChannel) ? Channel(kLineNormalChannel) : normal_;
}

void SCLine3D::SetNormal(const Point3& n) {
  normal_ = n;
  // The cache holds n until the next Place or attach marks it stale, so Normal returns the value
  // that was set.
  if (HasChannel(kLineNormalChannel)) {
    cache_[kLineNormalChannel] = n;
    stale_[kLineNormalChannel] = false;
  }
}

Point3 SCLine3D::V() {
  // A parallel projection looks along -z everywhere; a perspective one looks from the camera
  // origin towards P.
  if (projType_ != 0) return Point3(0, 0, -1);
  return Normalize(P());
}

Point3 SCLine3D::ReflectVector() {
  const Point3 v = V(), n = Normal();
  return Normalize(v - n * (2.0f * DotProd(v, n)));
}

Point3 SCLine3D::RefractVector(float ior) {
  const Point3 v = V(), n = Normal();
  const float g = backFace ? ior : (ior != 0.0f ? 1.0f / ior : 1.0f);
  const float c = -DotProd(n, v);
  // k = 1 - g²(1 - c²): on a back face with ior 1.5 and c = 0.5, k = 1 - 0.75 × 2.25 = -0.6875.
  const float k = 1.0f - (1.0f - c * c) * g * g;
  // No transmitted ray past the critical angle: the light is reflected whole.
  if (!(k > 0.0f)) return ReflectVector();
  return n * (g * c - std::sqrt(k)) + v * g;
}

// Attached: the camera-space point, with no step. Detached: the screen point in 0..1, with the
// screen step.
Point3 SCLine3D::P() { return instance_ ? camPoint_ : point_; }

Point3 SCLine3D::DP() { return instance_ ? Point3(0, 0, 0) : dpoint_; }

Point3 SCLine3D::PObj() {
  return instance_ ? instance_->CamToObj().PointTransform(camPoint_) : point_;
}

Point3 SCLine3D::DPObj() { return instance_ ? Point3(0, 0, 0) : dpoint_; }

void SCLine3D::ObjectBox(Point3& pmin, Point3& pmax) {
  if (instance_) {
    pmin = instance_->ObjectBox().pmin;
    pmax = instance_->ObjectBox().pmax;
  } else {
    pmin = Point3(0, 0, 0);
    pmax = Point3(1, 1, 1);
  }
}

// screen and texture coordinates

void SCLine3D::ScreenUV(Point3& uv, Point3& duv) {
  uv = Point3(uvw_.x, uvw_.y, 0);
  duv = Point3(duvw_.x, duvw_.y, 0);
}

// Attached channels are interpolated per sample and carry no step, so DUVW gives zero for them.
Point3 SCLine3D::UVW(int channel) { return HasChannel(channel) ? Channel(channel) : uvw_; }

Point3 SCLine3D::DUVW(int channel) { return HasChannel(channel) ? Point3(0, 0, 0) : duvw_; }

void SCLine3D::DPdUVW(Point3 dP[3], int) {
  dP[0] = dP[1] = dP[2] = Point3(0, 0, 0);
}

// frames

Point3 SCLine3D::PointTo(const Point3& p, RefFrame to) {
  // Camera space is the context's own frame, so any other frame returns p unchanged; without an
  // instance, object space falls back to camera space.
  switch (to) {
    case REF_WORLD:
      return camToWorld_.PointTransform(p);
    case REF_OBJECT:
      return instance_ ? instance_->CamToObj().PointTransform(p) : p;
    default:
      return p;
  }
}

Point3 SCLine3D::PointFrom(const Point3& p, RefFrame from) {
  switch (from) {
    case REF_WORLD:
      return worldToCam_.PointTransform(p);
    case REF_OBJECT:
      return instance_ ? instance_->ObjToCam().PointTransform(p) : p;
    default:
      return p;
  }
}

Point3 SCLine3D::VectorTo(const Point3& v, RefFrame to) {
  switch (to) {
    case REF_WORLD:
      return camToWorld_.VectorTransform(v);
    case REF_OBJECT:
      return instance_ ? instance_->CamToObj().VectorTransform(v) : v;
    default:
      return v;
  }
}

Point3 SCLine3D::VectorFrom(const Point3& v, RefFrame from) {
  switch (from) {
    case REF_WORLD:
      return worldToCam_.VectorTransform(v);
    case REF_OBJECT:
      return instance_ ? instance_->ObjToCam().VectorTransform(v) : v;
    default:
      return v;
  }
}
