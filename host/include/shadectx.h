// The shading sample a texture map is evaluated at. The renderer, the material editor
// and the module's own contexts derive from it; everything is virtual so that a context
// can wrap another one and forward each query.
#pragma once

#include "hmath.h"
#include "htime.h"
#include "ref.h"

class INode;
class Texmap;
class RenderGlobalContext;
class LightDesc;
class BaseInterface;
class ReferenceTarget;

// Shading modes (ShadeContext::mode): a normal sample, or a shadow ray asking how much
// light passes the surface (answered in out.t).
constexpr int SHADE_MODE_NORMAL = 0;
constexpr int SHADE_MODE_SHADOW = 1;

// Frames a point or a direction can be converted between.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// N values of a plain type that construction leaves unset, for arrays of which only a
// counted front is ever read.
template <class T, int N>
union UnsetArray {
  UnsetArray() {}
  T& operator[](int i) { return v[i]; }
  const T& operator[](int i) const { return v[i]; }
  T v[N];
};

// What shading one sample produces: colour, transparency and one value per render element
// (the element's shade-output index picks its slot).
struct ShadeOutput {
  static constexpr int kMaxElements = 32;
  ULONG flags = 0;
  Color c{0, 0, 0};
  Color t{0, 0, 0};  // transparency: 0 opaque
  float ior = 1.0f;
  int gbufId = 0;
  int nElements = 0;
  // Only the first nElements are meaningful: left unset until Reset or CopyFrom writes
  // them, as clearing all of them cost a wrapping context more than its whole sample.
  UnsetArray<AColor, kMaxElements> elementVals;

  // Clears colour, transparency and element values; n < 0 keeps the element count.
  void Reset(int n = -1) {
    flags = 0;
    c = Color(0, 0, 0);
    t = Color(0, 0, 0);
    ior = 1.0f;
    gbufId = 0;
    if (n >= 0) nElements = n > kMaxElements ? kMaxElements : n;
    for (int i = 0; i < nElements; ++i) elementVals[i] = AColor(0, 0, 0, 0);
  }
  // Copies what a wrapping context hands back: everything up to the element count.
  void CopyFrom(const ShadeOutput& o) {
    flags = o.flags;
    c = o.c;
    t = o.t;
    ior = o.ior;
    gbufId = o.gbufId;
    nElements = o.nElements;
    for (int i = 0; i < nElements; ++i) elementVals[i] = o.elementVals[i];
  }
};

class ShadeContext {
 public:
  virtual ~ShadeContext() = default;

  // identity and interfaces
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }
  virtual INT_PTR Execute(int cmd, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0) {
    return 0;
  }

  // the sample
  virtual BOOL InMtlEditor() = 0;
  virtual int Antialias() { return 0; }
  // Light n of the sample (0 .. nLights - 1); null outside.
  virtual LightDesc* Light(int n) { return nullptr; }
  virtual ReferenceTarget* GetEvalObject() { return nullptr; }
  // Barycentric coordinates of the sample in its face, and the face's index.
  virtual Point3 BarycentricCoords() { return Point3(0, 0, 0); }
  virtual int FaceNumber() { return 0; }
  // Clears the output for a new sample; n < 0 keeps the element count.
  virtual void ResetOutput(int n = -1) { out.Reset(n); }
  virtual void SetGBufferID(int id) { out.gbufId = id; }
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
  // The point in the world frame, as the context's own frame transform gives it.
  virtual Point3 PWorld() { return PointTo(P(), REF_WORLD); }
  virtual Point3 Normal() = 0;
  virtual void SetNormal(const Point3& n) {}
  virtual Point3 OrigNormal() { return Normal(); }
  virtual Point3 GNormal() { return Normal(); }
  // Direction from the camera to the sample.
  virtual Point3 V() { return Point3(0, 0, -1); }
  virtual void SetView(const Point3& v) {}
  virtual Point3 OrigView() { return V(); }
  virtual Point3 CamPos() { return Point3(0, 0, 0); }
  // Curvature estimate at the sample (0 flat).
  virtual float Curve() { return 0.0f; }
  virtual Point3 ReflectVector() {
    Point3 v = V(), n = Normal();
    return Normalize(v - n * (2.0f * DotProd(v, n)));
  }
  // Refraction through the surface with index ior; total internal reflection reflects.
  virtual Point3 RefractVector(float ior) {
    Point3 v = V(), n = Normal();
    float g = backFace ? ior : (ior != 0 ? 1.0f / ior : 1.0f);
    float c = -DotProd(n, v);
    float k = 1.0f - (1.0f - c * c) * g * g;
    if (k <= 0) return ReflectVector();
    return n * (g * c - std::sqrt(k)) + v * g;
  }
  virtual void SetIOR(float ior) { ior_ = ior; }
  virtual float GetIOR() { return ior_; }
  // Point derivatives across the pixel in x and y.
  virtual void DP(Point3& dpdx, Point3& dpdy) {
    dpdx = Point3(0, 0, 0);
    dpdy = Point3(0, 0, 0);
  }
  // The object's box in object space, and the sample within it as -1..1 per axis.
  virtual void ObjectBox(Point3& pmin, Point3& pmax) {
    pmin = Point3(0, 0, 0);
    pmax = Point3(1, 1, 1);
  }
  virtual Point3 PObjRelBox() {
    Point3 lo, hi, p = PObj(), r;
    ObjectBox(lo, hi);
    for (int i = 0; i < 3; ++i)
      r[i] = hi[i] == lo[i] ? 0.0f : (p[i] - lo[i]) * 2.0f / (hi[i] - lo[i]) - 1.0f;
    return r;
  }
  virtual Point3 DPObjRelBox() { return Point3(0, 0, 0); }

  // conversions between camera space (the context's own) and the world or object frame
  virtual Point3 PointTo(const Point3& p, RefFrame to) { return p; }
  virtual Point3 PointFrom(const Point3& p, RefFrame from) { return p; }
  virtual Point3 VectorTo(const Point3& v, RefFrame to) { return v; }
  virtual Point3 VectorFrom(const Point3& v, RefFrame from) { return v; }
  virtual float CamNearRange() { return 0.0f; }
  virtual float CamFarRange() { return 0.0f; }

  // environment and background
  // Background colour and its transparency at the sample's pixel; fogBG adds atmosphere.
  virtual void GetBGColor(Color& bg, Color& transp, BOOL fogBG = TRUE) {
    bg = Color(0, 0, 0);
    transp = Color(0, 0, 0);
  }
  // Map evaluated as an environment in direction view (camera space).
  virtual AColor EvalEnvironMap(Texmap* map, const Point3& view) { return AColor(0, 0, 0, 0); }
  // The render's own environment in direction dir; black without one.
  virtual AColor EvalGlobalEnvironMap(const Point3& dir) { return AColor(0, 0, 0, 0); }
  // Diffuse light reaching the sample, summed over the lights (for maps that want it).
  virtual Color DiffuseIllum() { return Color(0, 0, 0); }

  // supersampling and ray footprint
  virtual BOOL IsSuperSampleOn() { return FALSE; }
  virtual BOOL IsTextureSuperSampleOn() { return FALSE; }
  virtual int GetNSuperSample() { return 1; }
  virtual float GetSampleSizeScale() { return 1.0f; }
  // The ray's footprint: how far the point moves to the next sample.
  virtual float RayDiam() { return Length(DP()); }
  virtual float RayConeAngle() { return 0.0f; }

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
  // The pixel the sample lies in.
  virtual IPoint2 ScreenCoord() { return IPoint2(0, 0); }

  // texture cache: one value per map for the current sample, so that a map several
  // users ask for is evaluated once. Getters answer false when nothing is stored.
  // Entries are read only below cacheUsed_, which the compiler cannot follow past the
  // unset ones: its warning that they may be read unset is wrong here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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
    for (int i = 0; i < cacheUsed_; ++i)
      if (cache_[i].map == map) cache_[i] = Entry();
  }
  // Forgets this context's own entries; the renderer calls it before each sample.
  void ClearCache() {
    cacheUsed_ = 0;
    nextEvict_ = 0;
  }
#pragma GCC diagnostic pop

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
  LightDesc* atmosSkipLight = nullptr;
  ShadeOutput out;

  // Takes the shading state and output of another context (for wrappers).
  void CopyStateFrom(const ShadeContext& o) {
    mode = o.mode;
    doMaps = o.doMaps;
    filterMaps = o.filterMaps;
    shadow = o.shadow;
    backFace = o.backFace;
    mtlNum = o.mtlNum;
    ambientLight = o.ambientLight;
    nLights = o.nLights;
    rayLevel = o.rayLevel;
    xshadeID = o.xshadeID;
    globContext = o.globContext;
    atmosSkipLight = o.atmosSkipLight;
    out.CopyFrom(o.out);
  }

 private:
  float ior_ = 1.0f;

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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  template <class F>
  bool Find(Texmap* map, int kind, F take) {
    if (!map) return false;
    for (int i = 0; i < cacheUsed_; ++i)
      if (cache_[i].map == map && (cache_[i].kinds & kind)) {
        take(cache_[i]);
        return true;
      }
    return false;
  }
  Entry& Slot(Texmap* map, int kind) {
    // A null map is never stored; its value goes to scratch.
    if (!map) return scratch_ = Entry();
    Entry* free = nullptr;
    for (int i = 0; i < cacheUsed_; ++i) {
      Entry& e = cache_[i];
      if (e.map == map) {
        e.kinds |= kind;
        return e;
      }
      if (!e.map && !free) free = &e;
    }
    if (!free && cacheUsed_ < kCacheSize) free = &cache_[cacheUsed_++];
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
#pragma GCC diagnostic pop

  // Entries from cacheUsed_ on were never filled since the last clear: left unset, as
  // clearing them cost a wrapping context (whose cache is the wrapped one's) per sample.
  UnsetArray<Entry, kCacheSize> cache_;
  int cacheUsed_ = 0;
  Entry scratch_;
  int nextEvict_ = 0;
};

// A context that answers every query from another one. Module code derives from it and
// overrides what it changes; the shading state and output are copied at construction and
// CopyBack hands the output to the wrapped context.
class ShadeContextForwarder : public ShadeContext {
 public:
  explicit ShadeContextForwarder(ShadeContext& inner) : inner_(inner) { CopyStateFrom(inner); }
  ShadeContext& Inner() { return inner_; }
  void CopyBack() { inner_.out.CopyFrom(out); }

  // identity and interfaces
  Class_ID ClassID() override { return inner_.ClassID(); }
  BaseInterface* GetInterface(Interface_ID id) override { return inner_.GetInterface(id); }
  INT_PTR Execute(int cmd, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3) override {
    return inner_.Execute(cmd, a1, a2, a3);
  }

  // the sample
  BOOL InMtlEditor() override { return inner_.InMtlEditor(); }
  int Antialias() override { return inner_.Antialias(); }
  LightDesc* Light(int n) override { return inner_.Light(n); }
  ReferenceTarget* GetEvalObject() override { return inner_.GetEvalObject(); }
  Point3 BarycentricCoords() override { return inner_.BarycentricCoords(); }
  int FaceNumber() override { return inner_.FaceNumber(); }
  TimeValue CurTime() override { return inner_.CurTime(); }
  int NodeID() override { return inner_.NodeID(); }
  INode* Node() override { return inner_.Node(); }
  int ProjType() override { return inner_.ProjType(); }

  // geometry
  Point3 P() override { return inner_.P(); }
  Point3 DP() override { return inner_.DP(); }
  void DP(Point3& dpdx, Point3& dpdy) override { inner_.DP(dpdx, dpdy); }
  Point3 PObj() override { return inner_.PObj(); }
  Point3 DPObj() override { return inner_.DPObj(); }
  Point3 PWorld() override { return inner_.PWorld(); }
  void ObjectBox(Point3& pmin, Point3& pmax) override { inner_.ObjectBox(pmin, pmax); }
  Point3 PObjRelBox() override { return inner_.PObjRelBox(); }
  Point3 DPObjRelBox() override { return inner_.DPObjRelBox(); }
  Point3 Normal() override { return inner_.Normal(); }
  void SetNormal(const Point3& n) override { inner_.SetNormal(n); }
  Point3 OrigNormal() override { return inner_.OrigNormal(); }
  Point3 GNormal() override { return inner_.GNormal(); }
  Point3 V() override { return inner_.V(); }
  void SetView(const Point3& v) override { inner_.SetView(v); }
  Point3 OrigView() override { return inner_.OrigView(); }
  Point3 CamPos() override { return inner_.CamPos(); }
  float Curve() override { return inner_.Curve(); }
  Point3 ReflectVector() override { return inner_.ReflectVector(); }
  Point3 RefractVector(float ior) override { return inner_.RefractVector(ior); }
  void SetIOR(float ior) override { inner_.SetIOR(ior); }
  float GetIOR() override { return inner_.GetIOR(); }
  Point3 PointTo(const Point3& p, RefFrame to) override { return inner_.PointTo(p, to); }
  Point3 PointFrom(const Point3& p, RefFrame from) override { return inner_.PointFrom(p, from); }
  Point3 VectorTo(const Point3& v, RefFrame to) override { return inner_.VectorTo(v, to); }
  Point3 VectorFrom(const Point3& v, RefFrame from) override {
    return inner_.VectorFrom(v, from);
  }
  float CamNearRange() override { return inner_.CamNearRange(); }
  float CamFarRange() override { return inner_.CamFarRange(); }

  // texture coordinates
  Point3 UVW(int channel) override { return inner_.UVW(channel); }
  Point3 DUVW(int channel) override { return inner_.DUVW(channel); }
  void DPdUVW(Point3 dP[3], int channel) override { inner_.DPdUVW(dP, channel); }
  void ScreenUV(Point3& uv, Point3& duv) override { inner_.ScreenUV(uv, duv); }
  IPoint2 ScreenCoord() override { return inner_.ScreenCoord(); }

  // environment and background
  void GetBGColor(Color& bg, Color& transp, BOOL fogBG) override {
    inner_.GetBGColor(bg, transp, fogBG);
  }
  AColor EvalEnvironMap(Texmap* map, const Point3& view) override {
    return inner_.EvalEnvironMap(map, view);
  }
  AColor EvalGlobalEnvironMap(const Point3& dir) override {
    return inner_.EvalGlobalEnvironMap(dir);
  }
  Color DiffuseIllum() override { return inner_.DiffuseIllum(); }

  // supersampling and ray footprint
  BOOL IsSuperSampleOn() override { return inner_.IsSuperSampleOn(); }
  BOOL IsTextureSuperSampleOn() override { return inner_.IsTextureSuperSampleOn(); }
  int GetNSuperSample() override { return inner_.GetNSuperSample(); }
  float GetSampleSizeScale() override { return inner_.GetSampleSizeScale(); }
  float RayDiam() override { return inner_.RayDiam(); }
  float RayConeAngle() override { return inner_.RayConeAngle(); }

  // texture cache: the wrapped context's, so a map is evaluated once per sample
  bool GetCache(Texmap* map, AColor& c) override { return inner_.GetCache(map, c); }
  bool GetCache(Texmap* map, float& f) override { return inner_.GetCache(map, f); }
  bool GetCache(Texmap* map, Point3& p) override { return inner_.GetCache(map, p); }
  void PutCache(Texmap* map, const AColor& c) override { inner_.PutCache(map, c); }
  void PutCache(Texmap* map, float f) override { inner_.PutCache(map, f); }
  void PutCache(Texmap* map, const Point3& p) override { inner_.PutCache(map, p); }
  void TossCache(Texmap* map) override { inner_.TossCache(map); }

 private:
  ShadeContext& inner_;
};
