// Shade contexts of the line engine: brush maps are host texture maps, evaluated at points
// on strokes, which are not surfaces the renderer shades.
//   SCTex    a minimal context over the unit square (a brush tip coordinate).
//   SCLine   the same, for the line code's own use.
//   SCLine3D a point on a stroke: its screen position, its camera-space point, the map
//            channels and vertex normal interpolated along the segment under it, and the
//            render camera's transforms. The render context owns the one instance.
#pragma once

#include <bitset>

#include "hmath.h"
#include "htime.h"
#include "shadectx.h"

class UVWInstance;

constexpr int kLineChannelCount = 101;   // map channels 0..99, then the vertex normal
constexpr int kLineNormalChannel = 100;

class SCTex : public ShadeContext {
 public:
  SCTex();
  ~SCTex() override;

  // The tip coordinate (u, v) as the UVW of every channel, no step.
  void SetUVW(const Point3& uvw, const Point3& duvw = Point3(0, 0, 0));

  // the sample
  BOOL InMtlEditor() override { return TRUE; }
  int ProjType() override { return 1; }
  TimeValue CurTime() override { return time_; }
  int FaceNumber() override { return 0; }

  // geometry
  Point3 Normal() override { return normal_; }
  void SetNormal(const Point3& n) override { normal_ = n; }
  Point3 GNormal() override { return normal_; }
  Point3 V() override { return view_; }
  void SetView(const Point3& v) override { view_ = v; }
  Point3 ReflectVector() override { return Point3(0, 0, 1); }
  Point3 RefractVector(float) override { return Point3(0, 0, 1); }
  void SetIOR(float) override {}
  float GetIOR() override { return 1.0f; }
  Point3 CamPos() override { return Point3(0, 0, 0); }
  Point3 P() override { return point_; }
  Point3 DP() override { return dpoint_; }
  Point3 PObj() override { return point_; }
  Point3 DPObj() override { return dpoint_; }
  void ObjectBox(Point3& pmin, Point3& pmax) override;
  Point3 DPObjRelBox() override { return Point3(0, 0, 0); }

  // screen and texture coordinates
  void ScreenUV(Point3& uv, Point3& duv) override;
  IPoint2 ScreenCoord() override { return scrPos_; }
  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return duvw_; }
  void DPdUVW(Point3 dP[3], int) override;

  // environment and background
  AColor EvalEnvironMap(Texmap*, const Point3&) override { return AColor(0, 0, 0, 1); }
  void GetBGColor(Color&, Color&, BOOL) override {}

  // frames: the unit square has none
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& v, RefFrame) override { return v; }
  Point3 VectorFrom(const Point3& v, RefFrame) override { return v; }

 protected:
  Point3 uvw_{0, 0, 0};
  Point3 duvw_{0, 0, 0};
  Point3 normal_{0, 0, 1};
  Point3 view_{0, 0, -1};
  Point3 point_{0, 0, 0};
  Point3 dpoint_{0, 0, 0};
  IPoint2 scrPos_{0, 0};
  TimeValue time_ = 0;
  float boxSide_ = 1.0f;
};

class SCLine : public SCTex {
 public:
  ~SCLine() override;
};

class SCLine3D : public ShadeContext {
 public:
  SCLine3D();
  ~SCLine3D() override;
  SCLine3D(const SCLine3D&) = delete;
  SCLine3D& operator=(const SCLine3D&) = delete;

  // Frame set-up: projection type (0 perspective, else parallel), the output size, the
  // frame time and the render camera's transforms. Resets the shading state and detaches
  // the context from any instance.
  void Setup(int projType, int devWidth, int devHeight, TimeValue t,
             const Matrix3& camToWorld, const Matrix3& worldToCam);

  // One sample at screen position (px, py) in output pixels, d = (dx, dy) the step to the
  // next sample, camPoint its camera-space point, weight its parameter along the segment.
  void Place(float px, float py, float dx, float dy, const Point3& camPoint, float weight);

  // Map data of one segment (UVWInstance::GetSegmentData): the instance's channel set,
  // slot table, box and transforms, and the record ends at the walk start and end.
  void AttachSegment(const UVWInstance* instance, const float* walkStart,
                     const float* walkEnd);
  // No map data for the segment: every channel answers the screen UV.
  void DetachSegment();
  bool Attached() const { return instance_ != nullptr; }

  float ScaleX() const { return sx_; }
  float ScaleY() const { return sy_; }
  float Weight() const { return weight_; }
  const Point3& CamPoint() const { return camPoint_; }

  // the sample
  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return projType_; }
  TimeValue CurTime() override { return time_; }
  int FaceNumber() override { return 0; }

  // geometry
  Point3 Normal() override;
  void SetNormal(const Point3& n) override;
  Point3 GNormal() override { return Normal(); }
  Point3 V() override;
  void SetView(const Point3& v) override { view_ = v; }
  Point3 ReflectVector() override;
  Point3 RefractVector(float ior) override;
  void SetIOR(float ior) override { ior_ = ior; }
  float GetIOR() override { return ior_; }
  Point3 CamPos() override { return Point3(0, 0, 0); }
  Point3 P() override;
  Point3 DP() override;
  Point3 PObj() override;
  Point3 DPObj() override;
  void ObjectBox(Point3& pmin, Point3& pmax) override;
  Point3 DPObjRelBox() override { return Point3(0, 0, 0); }

  // screen and texture coordinates
  void ScreenUV(Point3& uv, Point3& duv) override;
  IPoint2 ScreenCoord() override { return scrPos_; }
  Point3 UVW(int channel) override;
  Point3 DUVW(int channel) override;
  void DPdUVW(Point3 dP[3], int) override;

  // environment and background
  AColor EvalEnvironMap(Texmap*, const Point3&) override { return AColor(0, 0, 0, 1); }
  void GetBGColor(Color&, Color&, BOOL) override {}

  // frames: camera space is the context's own
  Point3 PointTo(const Point3& p, RefFrame to) override;
  Point3 PointFrom(const Point3& p, RefFrame from) override;
  Point3 VectorTo(const Point3& v, RefFrame to) override;
  Point3 VectorFrom(const Point3& v, RefFrame from) override;

 private:
  bool HasChannel(int channel) const;
  // The cached value of a channel of the attached set, interpolated when stale.
  const Point3& Channel(int channel);

  float ior_ = 1.0f;
  float sx_ = 0.0f, sy_ = 0.0f;
  int projType_ = 0;
  Point3 uvw_{0, 0, 0};
  Point3 duvw_{0, 0, 0};
  Point3 normal_{0, 0, 1};
  Point3 view_{0, 0, -1};
  Point3 point_{0, 0, 0};
  Point3 dpoint_{0, 0, 0};
  IPoint2 scrPos_{0, 0};
  TimeValue time_ = 0;
  Point3 camPoint_{0, 0, 0};
  float weight_ = 0.0f;
  Point3 cache_[kLineChannelCount];
  std::bitset<kLineChannelCount> stale_;

  // the current segment (borrowed from the instance's record)
  const UVWInstance* instance_ = nullptr;
  const float* walkStart_ = nullptr;
  const float* walkEnd_ = nullptr;

  Matrix3 camToWorld_, worldToCam_;
};
