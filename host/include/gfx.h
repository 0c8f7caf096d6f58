// Viewport drawing: a graphics window that records what it is asked to draw, so that
// viewport display can be checked, and the user-interface colours it draws with.
#pragma once

class INode;

#include "hmath.h"

#include <vector>

// Render-limit bits of a graphics window.
constexpr DWORD GW_WIREFRAME = 0x1;
constexpr DWORD GW_Z_BUFFER = 0x2;

class HOSTAPI GraphicsWindow {
 public:
  // One recorded primitive: points in world space (through the transform current when it
  // was drawn), the line colour then, and whether a polyline was closed.
  struct Primitive {
    enum Kind { kPolyline, kSegment, kMarker } kind;
    std::vector<Point3> points;
    Point3 color;
    bool closed = false;
    DWORD rndLimits = 0;
  };

  DWORD getRndLimits() const { return limits_; }
  void setRndLimits(DWORD limits) { limits_ = limits; }
  void setTransform(const Matrix3& tm) { tm_ = tm; }
  const Matrix3& getTransform() const { return tm_; }
  void setColor(const Point3& lineColor) { color_ = lineColor; }

  // An open or closed polyline of n points.
  void polyline(int n, const Point3* points, bool closed = false);
  // Segments are drawn only between startSegments and endSegments.
  void startSegments() { inSegments_ = true; }
  void segment(const Point3* twoPoints);
  void endSegments() { inSegments_ = false; }
  void marker(const Point3& p);

  const std::vector<Primitive>& Recorded() const { return recorded_; }
  void ClearRecorded() { recorded_.clear(); }

 private:
  std::vector<Primitive> recorded_;
  Matrix3 tm_;
  Point3 color_;
  DWORD limits_ = GW_Z_BUFFER;
  bool inSegments_ = false;
};

// A viewport: its graphics window and the nodes hit by the last pick.
class HOSTAPI ViewExp {
 public:
  GraphicsWindow* getGW() { return &gw_; }
  // The node a pick hit (the host's pick window sets it), null when none.
  INode* GetClosestHit() const { return hit_; }
  void SetClosestHit(INode* node) { hit_ = node; }

 private:
  GraphicsWindow gw_;
  INode* hit_ = nullptr;
};

// The host's user-interface colours by index (0 .. 127), as (r, g, b) in 0 .. 1.
HOSTAPI Point3 GetUIColor(int index);
