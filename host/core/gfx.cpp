/*
 * Gives GraphicsWindow a view transform between world space and viewport pixels, and lets its
 * drawing calls either record primitives or, while a hit region is set, test them against that
 * region instead. Points pass through tm_ into world space and then through the view into pixels,
 * where hit distances are measured. ViewExp::SnapPoint maps a mouse point back onto the view
 * plane, with optional grid snapping. GetUIColor supplies a fixed palette.
 */
#include "gfx.h"

#include <cmath>
#include <vector>

namespace {
// Squared distance from p to the segment a-b, all in viewport pixels.
float SegmentDistance2(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  // u is p's projection onto the line as a fraction of the segment, clamped to 0..1 so the nearest
  // point stays on the segment; a zero-length segment uses a itself. For example, a=(0,0),
  // b=(10,0), p=(15,3) gives u=1.5, clamped to 1, and a squared distance of 25+9=34.
  float u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
  u = u < 0 ? 0 : (u > 1 ? 1 : u);
  const float ex = ax + u * dx - px, ey = ay + u * dy - py;
  return ex * ex + ey * ey;
}
}  // namespace

void GraphicsWindow::setView(const Matrix3& worldToView, float pixelsPerUnit, IPoint2 origin) {
  viewTM_ = worldToView;
  viewInverse_ = Inverse(worldToView);
  // A scale that is not positive or not finite falls back to 1, so the divisions in FromViewport
  // and SnapPoint never divide by zero.
  pixelsPerUnit_ = pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit) ? pixelsPerUnit : 1.0f;
  origin_ = origin;
}

void GraphicsWindow::ToViewport(const Point3& world, float& x, float& y) const {
  const Point3 v = viewTM_.PointTransform(world);
  x = float(origin_.x) + v.x * pixelsPerUnit_;
  // Pixel y grows downward while view y grows upward, hence the minus sign.
  y = float(origin_.y) - v.y * pixelsPerUnit_;
}

Point3 GraphicsWindow::FromViewport(float x, float y) const {
  return viewInverse_.PointTransform(
      Point3((x - float(origin_.x)) / pixelsPerUnit_, (float(origin_.y) - y) / pixelsPerUnit_, 0));
}

void GraphicsWindow::setHitRegion(const HitRegion* region) {
  // Passing null ends hit testing. Either way the hit flag is cleared for a new test.
  hitTesting_ = region != nullptr;
  if (region) region_ = *region;
  hit_ = false;
}

// Returns true whenever hit testing is on, which tells callers not to record. The hit flag builds
// up across calls until setHitRegion clears it, and testing stops at the first hit. A point hits
// when it lies within epsilon pixels, compared squared; a single point is tested as a zero-length
// segment.
bool GraphicsWindow::HitTestPoints(const Point3* world, int n, bool closed) {
  if (!hitTesting_) return false;
  const float px = float(region_.centre.x), py = float(region_.centre.y);
  const float e = float(region_.epsilon < 0 ? 0 : region_.epsilon);
  float ax = 0, ay = 0, fx = 0, fy = 0;
  for (int i = 0; i < n && !hit_; ++i) {
    float bx, by;
    ToViewport(world[i], bx, by);
    if (i == 0) {
      fx = bx;
      fy = by;
      if (n == 1) hit_ = SegmentDistance2(px, py, bx, by, bx, by) <= e * e;
    } else {
      hit_ = SegmentDistance2(px, py, ax, ay, bx, by) <= e * e;
    }
    ax = bx;
    ay = by;
  }
  // A closed shape adds its closing edge only when it has three or more points.
  if (closed && n > 2 && !hit_) hit_ = SegmentDistance2(px, py, ax, ay, fx, fy) <= e * e;
  return true;
}

void GraphicsWindow::polyline(int n, const Point3* points, bool closed) {
  if (n <= 0 || !points) return;
  if (hitTesting_) {
    std::vector<Point3> world(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) world[size_t(i)] = tm_.PointTransform(points[i]);
    HitTestPoints(world.data(), n, closed);
    return;
  }
  Primitive p{Primitive::kPolyline, {}, color_, closed, limits_};
  p.points.reserve(size_t(n));
  for (int i = 0; i < n; ++i) p.points.push_back(tm_.PointTransform(points[i]));
  recorded_.push_back(std::move(p));
}

void GraphicsWindow::segment(const Point3* twoPoints) {
  // Segments are taken only while inSegments_ is set.
  if (!inSegments_ || !twoPoints) return;
  const Point3 world[2] = {tm_.PointTransform(twoPoints[0]), tm_.PointTransform(twoPoints[1])};
  if (HitTestPoints(world, 2, false)) return;
  recorded_.push_back(Primitive{Primitive::kSegment,
                                {tm_.PointTransform(twoPoints[0]), tm_.PointTransform(twoPoints[1])},
                                color_, false, limits_});
}

void GraphicsWindow::marker(const Point3& p) {
  const Point3 world = tm_.PointTransform(p);
  if (HitTestPoints(&world, 1, false)) return;
  recorded_.push_back(Primitive{Primitive::kMarker, {tm_.PointTransform(p)}, color_, false, limits_});
}

// Inverts the view as FromViewport does, but first rounds the plane point to the nearest multiple
// of snapGrid_; for example, with a grid of 0.5, an x of 1.3 becomes 1.5.
Point3 ViewExp::SnapPoint(const IPoint2& m) const {
  const GraphicsWindow& gw = gw_;
  Point3 onPlane((float(m.x) - float(gw.origin_.x)) / gw.pixelsPerUnit_,
                 (float(gw.origin_.y) - float(m.y)) / gw.pixelsPerUnit_, 0);
  if (snapGrid_ > 0) {
    onPlane.x = std::round(onPlane.x / snapGrid_) * snapGrid_;
    onPlane.y = std::round(onPlane.y / snapGrid_) * snapGrid_;
  }
  return gw.viewInverse_.PointTransform(onPlane);
}

Point3 GetUIColor(int index) {
  // A fixed palette: a few indices the modifiers use get distinct colours, the rest a
  // grey ramp, so that tests can tell them apart.
  switch (index) {
    case 0: return Point3(1.0f, 1.0f, 1.0f);     // selection, wireframe
    case 36: return Point3(0.0f, 0.6f, 1.0f);    // vectors of map channels
    case 41: return Point3(0.4f, 0.4f, 0.4f);    // inactive gizmo
    case 90: return Point3(1.0f, 0.8f, 0.0f);    // current sub-object
    default: {
      // Other indices become a grey from their low seven bits, so 127 is white and 128 is black
      // again.
      const float g = float(index & 127) / 127.0f;
      return Point3(g, g, g);
    }
  }
}
