#include "gfx.h"

void GraphicsWindow::polyline(int n, const Point3* points, bool closed) {
  if (n <= 0 || !points) return;
  Primitive p{Primitive::kPolyline, {}, color_, closed, limits_};
  p.points.reserve(size_t(n));
  for (int i = 0; i < n; ++i) p.points.push_back(tm_.PointTransform(points[i]));
  recorded_.push_back(std::move(p));
}

void GraphicsWindow::segment(const Point3* twoPoints) {
  if (!inSegments_ || !twoPoints) return;
  recorded_.push_back(Primitive{Primitive::kSegment,
                                {tm_.PointTransform(twoPoints[0]), tm_.PointTransform(twoPoints[1])},
                                color_, false, limits_});
}

void GraphicsWindow::marker(const Point3& p) {
  recorded_.push_back(Primitive{Primitive::kMarker, {tm_.PointTransform(p)}, color_, false, limits_});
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
      const float g = float(index & 127) / 127.0f;
      return Point3(g, g, g);
    }
  }
}
