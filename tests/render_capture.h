// What the render tests share: a camera or light placed to look at a point, and the capture
// of a rendered frame.
#pragma once

#include "host.h"

// A camera or light transform at eye looking at target, with up as the world's up. The
// camera looks along its local -Z, so Z points back at the viewer.
inline Matrix3 LookAtWithUp(const Point3& eye, const Point3& target, const Point3& up) {
  const Point3 z = Normalize(eye - target);
  const Point3 x = Normalize(CrossProd(up, z));
  const Point3 y = CrossProd(z, x);
  return Matrix3(x, y, z, eye);
}

// Keeps a rendered frame and the render context it was made with (without the per-frame
// instance and element lists, which end with the render).
struct Capture : RenderCallbacks {
  void FrameDone(int, TimeValue, Bitmap& bm, RenderGlobalContext& gc) override {
    image = bm;
    context = gc;
    context.SetRenderInstances(nullptr, 0);
    context.SetRenderElementMgr(nullptr);
  }
  Bitmap image;
  RenderGlobalContext context;
};
