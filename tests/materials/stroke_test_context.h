// A shading sample made up by the stroke-map tests: coordinates, node and render context
// are set directly.
#pragma once

#include "host.h"

struct StrokeTestContext : ShadeContext {
  StrokeTestContext() { doMaps = TRUE; }
  BOOL InMtlEditor() override { return mtlEdit; }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return node; }
  Point3 P() override { return p; }
  Point3 PObj() override { return pObj; }
  Point3 Normal() override { return Point3(0, 0, 1); }
  Point3 UVW(int) override { return uv; }
  void ScreenUV(Point3& screen, Point3& duv) override {
    screen = uv;
    duv = Point3(0, 0, 0);
  }

  Point3 uv{0.5f, 0.5f, 0.0f};
  Point3 p{0, 0, -100};
  Point3 pObj{0, 0, 0};
  int node = -1;
  BOOL mtlEdit = FALSE;
  TimeValue time = 0;
};

// A texture map of one colour.
struct StrokeConstMap : Texmap {
  explicit StrokeConstMap(const AColor& c) : color(c) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x150); }
  AColor EvalColor(ShadeContext&) override { return color; }
  AColor color;
};
