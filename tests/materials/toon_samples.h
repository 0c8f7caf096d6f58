// Samples through a material without the renderer: a directional light without a shadow
// test and a shade context whose normal is swept, for the toon tests and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "../fingerprint.h"
#include "render.h"
#include "shadectx.h"

struct SweepLight : LightDesc {
  SweepLight(const Point3& towards, const Color& c) : dir(Normalize(towards)), color(c) {}
  BOOL Illuminate(ShadeContext&, Point3& n, Color& c, Point3& L, float& nl, float& d) override {
    L = dir;
    nl = DotProd(n, dir);
    d = nl > 0 ? nl : 0;
    c = color;
    return nl > 0;
  }
  Point3 dir;
  Color color;
};

struct SweepContext : ShadeContext {
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  Point3 P() override { return Point3(0, 0, -100); }
  Point3 Normal() override { return normal; }
  void SetNormal(const Point3& n) override { normal = n; }
  Point3 V() override { return Point3(0, 0, -1); }
  Point3 UVW(int) override { return Point3(0.5f, 0.5f, 0); }
  LightDesc* Light(int n) override { return n >= 0 && n < int(lights.size()) ? lights[n] : nullptr; }
  Point3 normal{0, 0, 1};
  std::vector<LightDesc*> lights;
};

// Shades 2048 normals over the lit and unlit hemisphere with the first `lights` (1 to 3) of a
// key, a fill and a rim light, and returns the fingerprint of every sample's colour and
// transparency. `each` may move the context further with the normal's two sweep values.
inline uint64_t SweepFingerprint(Mtl* mtl, SweepContext& sc, int lights,
                                 const std::function<void(float a, float b)>& each = {}) {
  Interval valid = FOREVER;
  mtl->Update(0, valid);
  SweepLight key(Point3(0.3f, 0.5f, 1), Color(0.8f, 0.8f, 0.8f)),
      fill(Point3(-1, 0.2f, 0.5f), Color(0.3f, 0.4f, 0.5f)), rim(Point3(0, -1, 0.2f), Color(1.0f, 0.7f, 0.2f));
  LightDesc* all[3] = {&key, &fill, &rim};
  sc.lights.assign(all, all + lights);
  sc.nLights = lights;
  sc.ambientLight = Color(0.05f, 0.05f, 0.05f);
  Fingerprint f;
  for (int i = 0; i < 2048; ++i) {
    const float a = float(i % 64) / 64.0f * 3.4f - 1.7f, b = float(i / 64) / 32.0f * 2.4f - 1.2f;
    sc.normal = Normalize(Point3(a, b, 0.6f));
    if (each) each(a, b);
    sc.ResetOutput(0);
    mtl->Shade(sc);
    f.Add(sc.out.c);
    f.Add(sc.out.t);
  }
  return f.h;
}
