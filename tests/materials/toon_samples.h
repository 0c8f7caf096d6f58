// Samples through a material without the renderer: a directional light without a shadow
// test and a shade context whose normal is swept, for the toon tests and benchmarks.
#pragma once

#include <vector>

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
