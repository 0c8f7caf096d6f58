// Viewport drawing: a graphics window that records what it is asked to draw, so that
// viewport display can be checked, and the user-interface colours it draws with.
#pragma once

class INode;

#include "hmath.h"

#include <vector>

// Hit testing: while a graphics window has a hit region, drawing records nothing and instead
// notes whether some primitive passes within epsilon viewport pixels of the centre.
struct HitRegion {
  IPoint2 centre;
  int epsilon = 4;
};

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

  // The view, orthographic: world points go through worldToView, whose x and y become
  // viewport pixels scaled by pixelsPerUnit about origin (y turned to point down).
  void setView(const Matrix3& worldToView, float pixelsPerUnit, IPoint2 origin);
  // A world point in viewport pixels (not rounded).
  void ToViewport(const Point3& world, float& x, float& y) const;
  // The world point of the view plane through the view's origin under a viewport pixel.
  Point3 FromViewport(float x, float y) const;

  // A region starts hit testing and clears the hit code; null ends it.
  void setHitRegion(const HitRegion* region);
  bool checkHitCode() const { return hit_; }
  void clearHitCode() { hit_ = false; }

 private:
  friend class ViewExp;
  // Hit tests the primitive of n world points; answers whether hit testing took it.
  bool HitTestPoints(const Point3* world, int n, bool closed);

  std::vector<Primitive> recorded_;
  Matrix3 viewTM_;
  Matrix3 viewInverse_;
  float pixelsPerUnit_ = 1.0f;
  IPoint2 origin_;
  bool hitTesting_ = false;
  HitRegion region_;
  bool hit_ = false;
  Matrix3 tm_;
  Point3 color_;
  DWORD limits_ = GW_Z_BUFFER;
  bool inSegments_ = false;
};

// A viewport: its graphics window and the nodes hit by the last pick.
class HOSTAPI ViewExp {
 public:
  GraphicsWindow* getGW() { return &gw_; }
  // The world point on the view plane under viewport pixel m, on the grid when snapping is
  // on.
  Point3 SnapPoint(const IPoint2& m) const;
  // Snapping to a square grid of this spacing in view-plane units; 0 or less turns it off.
  void SetSnapGrid(float spacing) { snapGrid_ = spacing; }
  // The node a pick hit (the host's pick window sets it), null when none.
  INode* GetClosestHit() const { return hit_; }
  void SetClosestHit(INode* node) { hit_ = node; }

 private:
  GraphicsWindow gw_;
  INode* hit_ = nullptr;
  float snapGrid_ = 0.0f;
};

// The host's user-interface colours by index (0 .. 127), as (r, g, b) in 0 .. 1.
HOSTAPI Point3 GetUIColor(int index);
