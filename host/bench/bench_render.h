// What the render benchmarks share: the best times of a few renders of frame 0, and a
// camera placed to look at a point. Run by hand, never by the tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench_meters.h"
#include "host.h"

// Seconds of wall clock and of processor time (all threads) for one frame.
struct RenderTimes {
  double wall, cpu;
};

// The least wall clock and the least processor time among repeats renders of frame 0.
inline RenderTimes BestRenderTimes(RenderSettings& s, int repeats,
                                   RenderCallbacks* callbacks = nullptr) {
  RenderTimes best{1e30, 1e30};
  for (int i = 0; i < repeats; ++i) {
    const double cpu0 = CpuSeconds();
    const double start = NowSeconds();
    std::string error;
    if (!RenderFrames(s, {0}, callbacks, &error)) std::printf("render failed: %s\n", error.c_str());
    best.wall = std::min(best.wall, NowSeconds() - start);
    best.cpu = std::min(best.cpu, CpuSeconds() - cpu0);
  }
  return best;
}

// A camera at eye looking at target, world z up (it looks along its local -Z).
inline INode* AddCameraLookingAt(const Point3& eye, const Point3& target) {
  INode* cam = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  const Point3 z = Normalize(eye - target);
  const Point3 x = Normalize(CrossProd(Point3(0, 0, 1), z));
  cam->SetNodeTM(0, Matrix3(x, CrossProd(z, x), z, eye));
  return cam;
}
