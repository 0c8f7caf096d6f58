// The perspective mapping: camera-space points to camera-space points, so that each switch
// point's depth range seen through the unchanged camera shows its own field of view (or an
// orthographic view), twist and offset, blended across the range boundaries, with an
// optional radial lens distortion. The camera looks along -z; z is never changed.
#pragma once

#include <vector>

#include "host.h"
#include "modifiers/switch_point.h"

// The mapping at one depth.
struct PerspectiveKey {
  float D = 0;  // depth along the view axis
  float S = 0;  // half width of the range's cross-section at D (negative when inverted)
  float T = 0;  // twist, radians
  float X = 0;  // offsets, camera x and y
  float Y = 0;
};

class PerspectiveMapping {
 public:
  // Builds the mapping at t from the switch-point values (taken over: the list is left
  // empty). An empty mapping (no keys) maps nothing.
  void Build(TimeValue t, std::vector<SWPointEntry>& entries, INode* cameraNode, float falloff,
             const float startOffset[2]);

  bool Empty() const { return keys_.empty(); }
  int NumKeys() const { return int(keys_.size()); }
  // The key inside segment a (from key a-1, the camera key for a = 0, to key a) at x.
  PerspectiveKey Interpolate(int a, float x) const;
  // k is the lens distortion fraction.
  Point3 TransformPoint(const Point3& p, float k) const;
  // TransformPoint of each point, in place.
  void TransformPoints(Point3* points, int count, float k) const;

  const Matrix3& CameraTM() const { return camTM_; }
  const PerspectiveKey& Key(int i) const { return keys_[i]; }
  const PerspectiveKey& CameraKey() const { return camKey_; }
  float Falloff() const { return falloff_; }

 private:
  const PerspectiveKey& K(int i) const { return i < 0 ? camKey_ : keys_[i]; }
  // What every vertex would otherwise recompute, made once per build.
  void Prepare();
  // The mapped x and y of p before the lens, and the half width the lens is relative to.
  void MapBeforeLens(const Point3& p, float& x, float& y, float& s) const;
  // cos and sin of T, from the keys' own twists when T is one of them.
  void Twist(float T, int i, float& c, float& s) const;

  // The blend around key b: the points at h on either side and the depth terms of the
  // curve, in the order Interpolate uses them.
  struct Blend {
    PerspectiveKey Ap, Cp;
    double p0 = 0, p2 = 0, Q = 0;
  };
  struct KeyTwist {
    float T = 0, c = 1, s = 0;
  };

  float falloff_ = 0;
  std::vector<PerspectiveKey> keys_;
  PerspectiveKey camKey_;
  std::vector<Blend> blends_;      // one per key but the last
  std::vector<KeyTwist> twists_;   // the camera key's, then each key's
  CameraState camState_;
  Matrix3 camTM_;
  float A_ = 0, B_ = 0;
  float startSlopeX_ = 0, startSlopeY_ = 0;
  float endSlopeX_ = 0, endSlopeY_ = 0, endSlopeS_ = 0;
};

void DeformMNMesh(const PerspectiveMapping& mapping, MNMesh& mesh, float k);
void DeformMesh(const PerspectiveMapping& mapping, Mesh& mesh, float k);
