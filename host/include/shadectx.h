// The shading sample a texture map is evaluated at. The renderer, the material editor
// and the module's own contexts derive from it; everything is virtual so that a context
// can wrap another one and forward each query.
#pragma once

#include "hmath.h"
#include "htime.h"

class INode;
class Texmap;
class RenderGlobalContext;

class ShadeContext {
 public:
  virtual ~ShadeContext() = default;

  // the sample
  virtual BOOL InMtlEditor() = 0;
  virtual TimeValue CurTime() = 0;
  // Render id of the shaded node; -1 when the sample belongs to no node.
  virtual int NodeID() { return -1; }
  virtual INode* Node() { return nullptr; }
  // 0 perspective, 1 parallel.
  virtual int ProjType() { return 0; }

  // geometry, in camera space unless the name says otherwise
  virtual Point3 P() = 0;
  virtual Point3 DP() { return Point3(0, 0, 0); }
  virtual Point3 PObj() { return P(); }
  virtual Point3 DPObj() { return DP(); }
  virtual Point3 PWorld() { return P(); }
  virtual Point3 Normal() = 0;
  virtual void SetNormal(const Point3& n) {}
  virtual Point3 OrigNormal() { return Normal(); }
  virtual Point3 GNormal() { return Normal(); }
  // Direction from the camera to the sample.
  virtual Point3 V() { return Point3(0, 0, -1); }
  virtual void SetView(const Point3& v) {}
  virtual Point3 OrigView() { return V(); }
  virtual Point3 CamPos() { return Point3(0, 0, 0); }

  // texture coordinates
  // Coordinates of a map channel (0 vertex colours, 1.. texture channels).
  virtual Point3 UVW(int channel = 1) = 0;
  // Their change across the sample's pixel, for filtering.
  virtual Point3 DUVW(int channel = 1) { return Point3(0, 0, 0); }
  // Directions in which u, v and w grow on the surface (the bump basis).
  virtual void DPdUVW(Point3 dP[3], int channel = 1) {
    dP[0] = Point3(1, 0, 0);
    dP[1] = Point3(0, 1, 0);
    dP[2] = Point3(0, 0, 1);
  }
  // The sample's place on the screen, 0..1 across the image, v growing upwards.
  virtual void ScreenUV(Point3& uv, Point3& duv) {
    uv = Point3(0.5f, 0.5f, 0);
    duv = Point3(0, 0, 0);
  }

  // texture cache: one value per map for the current sample, so that a map several
  // users ask for is evaluated once. Getters answer false when nothing is stored.
  virtual bool GetCache(Texmap* map, AColor& c) {
    return Find(map, kColor, [&](Entry& e) { c = e.c; });
  }
  virtual bool GetCache(Texmap* map, float& f) {
    return Find(map, kMono, [&](Entry& e) { f = e.f; });
  }
  virtual bool GetCache(Texmap* map, Point3& p) {
    return Find(map, kVector, [&](Entry& e) { p = e.p; });
  }
  virtual void PutCache(Texmap* map, const AColor& c) { Slot(map, kColor).c = c; }
  virtual void PutCache(Texmap* map, float f) { Slot(map, kMono).f = f; }
  virtual void PutCache(Texmap* map, const Point3& p) { Slot(map, kVector).p = p; }
  // Forgets what is stored for map.
  virtual void TossCache(Texmap* map) {
    for (Entry& e : cache_)
      if (e.map == map) e = Entry();
  }

  // Shading state the renderer sets; a wrapping context copies it from the one it wraps.
  int mode = 0;
  BOOL doMaps = TRUE;
  BOOL filterMaps = TRUE;
  BOOL shadow = FALSE;
  BOOL backFace = FALSE;
  int mtlNum = 0;
  Color ambientLight{0, 0, 0};
  int nLights = 0;
  int rayLevel = 0;
  int xshadeID = 0;
  RenderGlobalContext* globContext = nullptr;

 private:
  enum : int { kColor = 1, kMono = 2, kVector = 4 };
  struct Entry {
    Texmap* map = nullptr;
    int kinds = 0;
    AColor c;
    float f = 0;
    Point3 p;
  };
  // Fixed room: evaluation must not allocate.
  static constexpr int kCacheSize = 8;

  template <class F>
  bool Find(Texmap* map, int kind, F take) {
    if (!map) return false;
    for (Entry& e : cache_)
      if (e.map == map && (e.kinds & kind)) {
        take(e);
        return true;
      }
    return false;
  }
  Entry& Slot(Texmap* map, int kind) {
    // A null map is never stored; its value goes to scratch.
    if (!map) return scratch_ = Entry();
    Entry* free = nullptr;
    for (Entry& e : cache_) {
      if (e.map == map) {
        e.kinds |= kind;
        return e;
      }
      if (!e.map && !free) free = &e;
    }
    // Full: the oldest entry makes room.
    if (!free) {
      free = &cache_[nextEvict_];
      nextEvict_ = (nextEvict_ + 1) % kCacheSize;
    }
    *free = Entry();
    free->map = map;
    free->kinds = kind;
    return *free;
  }

  Entry cache_[kCacheSize];
  Entry scratch_;
  int nextEvict_ = 0;
};
