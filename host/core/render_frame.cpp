#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "coreinterface.h"
#include "notify.h"
#include "render_internal.h"

namespace render {

Color AddDiffuseLight(ShadeContext& sc, Color sum) {
  Point3 n = sc.Normal();
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* l = sc.Light(i);
    Color c;
    Point3 dir;
    float nl = 0, d = 0;
    // Ambient-only lights are in the context's ambient light already.
    if (l && !l->ambientOnly && l->affectDiffuse && l->Illuminate(sc, n, c, dir, nl, d))
      sum += c * d;
  }
  return sum;
}

namespace {

// The frame being rendered, for GetRenderOutputBitmap and sub-views.
std::atomic<Bitmap*> g_output{nullptr};
std::atomic<bool> g_sequence{false};
std::atomic<Frame*> g_frame{nullptr};

// Answers the host's abort flag only.
class HostAbort : public CheckAbortCallback {
 public:
  BOOL Check() override { return GetRenderAbort(); }
  BOOL Progress(int, int) override { return GetRenderAbort(); }
  void SetTitle(const TCHAR*) override {}
};

// The render's abort callback as an effect gets it, noting whether it answered "stop".
class TellingAbort : public CheckAbortCallback {
 public:
  explicit TellingAbort(CheckAbortCallback* inner) : inner_(inner) {}
  BOOL Check() override {
    const BOOL stop = inner_->Check();
    if (stop) told_ = true;
    return stop;
  }
  BOOL Progress(int done, int total) override { return inner_->Progress(done, total); }
  void SetTitle(const TCHAR* title) override { inner_->SetTitle(title); }
  // Whether the effect was told to stop since the last call, through this or the host's flag.
  bool TakeTold() { return std::exchange(told_, false) | TakeAbortAnswered(); }

 private:
  CheckAbortCallback* inner_;
  bool told_ = false;
};

struct IRect {
  int x0, y0, x1, y1;  // inclusive pixels
};

// What the z-buffer pass rasterises: triangles with their pixel boxes, binned into tiles.
struct ScreenSetup {
  std::vector<Tri> tris;
  std::vector<IRect> rects;
  std::vector<std::vector<int>> bins;
  int tilesX = 0, tilesY = 0, tile = 32;
};

// Camera-space ray through screen position (sx, sy).
inline void ScreenRay(const RenderGlobalContext& gc, float sx, float sy, Point3& o, Point3& d) {
  if (gc.projType == PROJ_PARALLEL) {
    o = Point3((sx - gc.xc) / gc.xscale, (sy - gc.yc) / gc.yscale, 0);
    d = Point3(0, 0, -1);
  } else {
    o = Point3(0, 0, 0);
    d = Point3(-(sx - gc.xc) / gc.xscale, -(sy - gc.yc) / gc.yscale, -1);
  }
}

void SetupScreen(Frame& f, int tile, ScreenSetup& ss) {
  const RenderGlobalContext& gc = f.gc;
  const int w = gc.devWidth, h = gc.devHeight;
  ss.tile = tile;
  ss.tilesX = (w + tile - 1) / tile;
  ss.tilesY = (h + tile - 1) / tile;
  ss.bins.assign(size_t(ss.tilesX) * ss.tilesY, {});
  const float zn = -f.hither, zf = -f.yon;
  const bool parallel = gc.projType == PROJ_PARALLEL;
  for (const RenderInstance& ri : f.instances) {
    if (ri.TestFlag(RINST_HIDDEN) || ri.TestFlag(RINST_CLIP_ONLY)) continue;
    for (int fi = 0; fi < ri.NumFaces(); ++fi) {
      const Face& fc = ri.mesh->face(fi);
      const Point3 c[3] = {ri.camVerts[fc.v[0]], ri.camVerts[fc.v[1]], ri.camVerts[fc.v[2]]};
      if (c[0].z > zn && c[1].z > zn && c[2].z > zn) continue;
      if (c[0].z < zf && c[1].z < zf && c[2].z < zf) continue;
      const Point3 gn = ri.camFaceNormals[fi];
      if (gn.LengthSquared() == 0.0f) continue;
      // Faces turned away are culled unless their material shades both sides.
      const bool away = parallel ? gn.z <= 0.0f : DotProd(c[0], gn) >= 0.0f;
      if (away && !f.FaceTwoSided(ri.index, fi)) continue;
      // Screen box of the part in front of the near plane.
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      auto add = [&](const Point3& p) {
        const Point3 s = gc.MapCamToScreen(p);
        x0 = Min(x0, s.x);
        y0 = Min(y0, s.y);
        x1 = Max(x1, s.x);
        y1 = Max(y1, s.y);
      };
      for (int k = 0; k < 3; ++k) {
        const Point3& a = c[k];
        const Point3& b = c[(k + 1) % 3];
        if (a.z <= zn) add(a);
        if ((a.z <= zn) != (b.z <= zn)) add(a + (b - a) * ((zn - a.z) / (b.z - a.z)));
      }
      if (!(x0 <= x1) || !(y0 <= y1)) continue;
      // A margin over the projection's rounding: the ray test has the last word on samples.
      // Clamped as floats, as corners near the camera plane map far off the screen.
      const float m = 1.0f / 64.0f;
      auto cell = [](float v, int n) { return int(std::floor(Min(float(n), Max(-1.0f, v)))); };
      IRect r{cell(x0 - m, w), cell(y0 - m, h), cell(x1 + m, w), cell(y1 + m, h)};
      r.x0 = std::max(r.x0, 0);
      r.y0 = std::max(r.y0, 0);
      r.x1 = std::min(r.x1, w - 1);
      r.y1 = std::min(r.y1, h - 1);
      if (r.x0 > r.x1 || r.y0 > r.y1) continue;
      const int index = int(ss.tris.size());
      ss.tris.push_back({c[0], c[1], c[2], ri.index, fi});
      ss.rects.push_back(r);
      for (int ty = r.y0 / tile; ty <= r.y1 / tile; ++ty)
        for (int tx = r.x0 / tile; tx <= r.x1 / tile; ++tx)
          ss.bins[size_t(ty) * ss.tilesX + tx].push_back(index);
    }
  }
}

// Flat grey for nodes without a material.
void ShadeDefault(ShadeContext& sc) {
  const Color diffuse(0.5f, 0.5f, 0.5f);
  sc.out.c = diffuse * AddDiffuseLight(sc, sc.ambientLight);
  sc.out.t = Color(0, 0, 0);
}

class TileRenderer {
 public:
  TileRenderer(Frame& f, const RenderSettings& s, Bitmap& out, const ScreenSetup* ss)
      : f_(f), s_(s), out_(out), ss_(ss) {
    n_ = std::clamp(s.supersample, 1, 8);
    tile_ = std::clamp(s.tileSize, 8, 256);
    tilesX_ = (f.gc.devWidth + tile_ - 1) / tile_;
    tilesY_ = (f.gc.devHeight + tile_ - 1) / tile_;
    for (IRenderElement* e : f.elements) elementBitmaps_.push_back(e->GetRenderBitmap());
    for (const RenderInstance& ri : f.instances) faces_ += ri.NumFaces();
  }

  int TileCount() const { return tilesX_ * tilesY_; }
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::atomic<long long> samples{0};

  void Work() {
    const int ns = tile_ * tile_ * n_ * n_;
    std::vector<Hit> hits(ns);
    std::vector<Ray> rays(ns);
    SampleContext sc(f_);
    for (;;) {
      if (stop.load()) return;
      const int t = next.fetch_add(1);
      if (t >= TileCount()) return;
      RenderTile(t, hits, rays, sc);
      done.fetch_add(1);
    }
  }

 private:
  void RenderTile(int t, std::vector<Hit>& hits, std::vector<Ray>& rays, SampleContext& sc) {
    const RenderGlobalContext& gc = f_.gc;
    const int tx = t % tilesX_, ty = t / tilesX_;
    const int x0 = tx * tile_, y0 = ty * tile_;
    const int x1 = std::min(x0 + tile_, gc.devWidth) - 1, y1 = std::min(y0 + tile_, gc.devHeight) - 1;
    const int tw = x1 - x0 + 1;
    const int nn = n_ * n_;
    const float step = 1.0f / n_;
    auto sampleIndex = [&](int px, int py, int k) { return ((py - y0) * tw + (px - x0)) * nn + k; };
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px)
        for (int k = 0; k < nn; ++k) {
          const int i = sampleIndex(px, py, k);
          hits[i] = Hit();
          Point3 o, d;
          ScreenRay(gc, px + (k % n_ + 0.5f) * step, py + (k / n_ + 0.5f) * step, o, d);
          rays[i].Set(o, d);
        }

    const float tmin = f_.hither, tmax = f_.yon;
    const bool clip = !f_.clipPlanes.empty();
    if (ss_) {
      // Z-buffer: every binned triangle against the samples its box covers.
      for (int index : ss_->bins[size_t(ty) * ss_->tilesX + tx]) {
        const Tri& tr = ss_->tris[index];
        const IRect& r = ss_->rects[index];
        const int ax = std::max(r.x0, x0), bx = std::min(r.x1, x1);
        const int ay = std::max(r.y0, y0), by = std::min(r.y1, y1);
        for (int py = ay; py <= by; ++py)
          for (int px = ax; px <= bx; ++px)
            for (int k = 0; k < nn; ++k) {
              const int i = sampleIndex(px, py, k);
              Hit& h = hits[i];
              float tt, b1, b2;
              if (IntersectTri(tr, rays[i], tmin, Min(tmax, h.t), tt, b1, b2) && tt < h.t &&
                  (!clip || !f_.Clipped(rays[i].o + rays[i].d * tt)))
                h = {tt, tr.inst, tr.face, b1, b2};
            }
      }
    } else {
      for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
          for (int k = 0; k < nn; ++k) {
            const int i = sampleIndex(px, py, k);
            TraceFirst(rays[i].o, rays[i].d, tmin, tmax, hits[i]);
          }
    }

    const int ne = int(f_.elements.size());
    AColor elem[ShadeOutput::kMaxElements];
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        Color col(0, 0, 0);
        float alpha = 0;
        for (int e = 0; e < ne; ++e) elem[e] = AColor(0, 0, 0, 0);
        for (int k = 0; k < nn; ++k) {
          const int i = sampleIndex(px, py, k);
          const Point3& o = rays[i].o;
          const Point3& d = rays[i].d;
          const Hit& h = hits[i];
          if (h.inst < 0) {
            col += BackgroundColor(f_, d);
            continue;
          }
          sc.ClearCache();
          sc.out.Reset(ne);
          sc.shadow = s_.shadows;
          sc.Setup(o, d, h, px, py);
          const RenderInstance& ri = f_.instances[h.inst];
          if (!ri.mtl)
            ShadeDefault(sc);
          else if (Sampler* ps = ri.mtl->GetPixelSampler(sc.mtlNum, sc.backFace); ps && ps->GetNSamples() > 1)
            ShadeWithSampler(sc, *ps, ri, o, d, h, px, py, ne);
          else
            ri.mtl->Shade(sc);
          Color c = sc.out.c, tr = sc.out.t;
          if (gc.atmos) gc.atmos->Shade(sc, Point3(0, 0, 0), sc.P(), c, tr, FALSE);
          const float cover = 1.0f - (tr.r + tr.g + tr.b) / 3.0f;
          if (cover < 1.0f) c += tr * BackgroundColor(f_, d);
          col += c;
          alpha += cover;
          for (int e = 0; e < ne; ++e) elem[e] = elem[e] + sc.out.elementVals[e];
        }
        const float inv = 1.0f / nn;
        out_.SetPixelColor(px, py, AColor(col * inv, alpha * inv));
        for (int e = 0; e < ne; ++e)
          if (elementBitmaps_[e]) elementBitmaps_[e]->SetPixelColor(px, py, elem[e] * inv);
      }
    samples.fetch_add((long long)(x1 - x0 + 1) * (y1 - y0 + 1) * nn);
  }

  // The material's own points of the pixel, each where its ray meets the plane of the face
  // the sample hit (held inside the face, so that what the face carries stays in range);
  // their mean becomes the sample's output, with the sample's own context set up again.
  void ShadeWithSampler(SampleContext& sc, Sampler& ps, const RenderInstance& ri, const Point3& o,
                        const Point3& d, const Hit& h, int px, int py, int ne) {
    const Face& fc = ri.mesh->face(h.face);
    const Point3 c0 = ri.camVerts[fc.v[0]];
    const Point3 e1 = ri.camVerts[fc.v[1]] - c0, e2 = ri.camVerts[fc.v[2]] - c0;
    const Point3 n = CrossProd(e1, e2);
    const float d00 = DotProd(e1, e1), d01 = DotProd(e1, e2), d11 = DotProd(e2, e2);
    const float den = d00 * d11 - d01 * d01;
    Color c(0, 0, 0), t(0, 0, 0);
    AColor elem[ShadeOutput::kMaxElements];
    for (int e = 0; e < ne; ++e) elem[e] = AColor(0, 0, 0, 0);
    const bool shadow = sc.shadow;
    int shaded = 0;
    for (int j = 0, count = ps.GetNSamples(); j < count; ++j) {
      float x = 0.5f, y = 0.5f;
      ps.GetSample(j, x, y);
      Point3 so, sd;
      ScreenRay(f_.gc, float(px) + x, float(py) + y, so, sd);
      const float dn = DotProd(sd, n);
      if (dn == 0.0f || den == 0.0f) continue;
      Hit s = h;
      s.t = DotProd(c0 - so, n) / dn;
      if (!(s.t > 0.0f)) continue;
      const Point3 q = so + sd * s.t - c0;
      const float q1 = DotProd(q, e1), q2 = DotProd(q, e2);
      float b1 = std::max((d11 * q1 - d01 * q2) / den, 0.0f);
      float b2 = std::max((d00 * q2 - d01 * q1) / den, 0.0f);
      if (b1 + b2 > 1.0f) {
        const float k = 1.0f / (b1 + b2);
        b1 *= k;
        b2 *= k;
      }
      s.b1 = b1;
      s.b2 = b2;
      sc.ClearCache();
      sc.out.Reset(ne);
      sc.shadow = shadow;
      sc.Setup(so, sd, s, px, py);
      ri.mtl->Shade(sc);
      c += sc.out.c;
      t += sc.out.t;
      for (int e = 0; e < ne; ++e) elem[e] = elem[e] + sc.out.elementVals[e];
      ++shaded;
    }
    sc.ClearCache();
    sc.out.Reset(ne);
    sc.shadow = shadow;
    sc.Setup(o, d, h, px, py);
    if (shaded == 0) {
      ri.mtl->Shade(sc);
      return;
    }
    const float inv = 1.0f / float(shaded);
    sc.out.c = c * inv;
    sc.out.t = t * inv;
    for (int e = 0; e < ne; ++e) sc.out.elementVals[e] = elem[e] * inv;
  }

  // Nearest surface along the ray, passing faces turned away on one-sided materials. Each
  // pass meets a face no pass met before: no more passes than the frame has faces.
  void TraceFirst(const Point3& o, const Point3& d, float tmin, float tmax, Hit& hit) {
    for (long long pass = 0; pass < faces_; ++pass) {
      Hit h;
      if (!f_.bvh.Intersect(o, d, tmin, tmax, h)) return;
      const RenderInstance& ri = f_.instances[h.inst];
      const bool away = DotProd(ri.camFaceNormals[h.face], d) > 0.0f;
      if (!ri.TestFlag(RINST_CLIP_ONLY) && (!away || f_.FaceTwoSided(h.inst, h.face)) &&
          !f_.Clipped(o + d * h.t)) {
        hit = h;
        return;
      }
      tmin = std::nextafter(h.t, 1e30f);
    }
  }

  Frame& f_;
  const RenderSettings& s_;
  Bitmap& out_;
  const ScreenSetup* ss_;
  std::vector<Bitmap*> elementBitmaps_;
  int n_ = 1, tile_ = 32, tilesX_ = 0, tilesY_ = 0;
  long long faces_ = 0;
};

// Shades the frame into out on worker threads; false when aborted.
bool ShadeFrame(Frame& f, const RenderSettings& s, Bitmap& out, CheckAbortCallback* abort) {
  if (s.rayTracePrimary) f.BuildBvh();
  if (!f.bvhBuilt)
    for (auto& l : f.lights)
      if (l->shadows) {
        f.BuildBvh();
        break;
      }
  ScreenSetup ss;
  if (!s.rayTracePrimary) SetupScreen(f, std::clamp(s.tileSize, 8, 256), ss);
  TileRenderer tr(f, s, out, s.rayTracePrimary ? nullptr : &ss);
  int threads = s.threads > 0 ? s.threads : int(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, 256);
  threads = std::min(threads, tr.TileCount());
  std::vector<std::thread> workers;
  for (int i = 0; threads > 1 && i < threads; ++i) workers.emplace_back([&tr] { tr.Work(); });
  bool aborted = false;
  if (workers.empty()) {
    tr.Work();
  } else {
    // The abort callback is asked on this thread only: it may own windows.
    while (tr.done.load() < tr.TileCount() && !tr.stop.load()) {
      // (no <chrono>: its literals do not survive the multibyte builds' code page)
      Sleep(10);
      if (abort) abort->Progress(tr.done.load(), tr.TileCount());
      if ((abort && abort->Check()) || GetRenderAbort()) tr.stop = true;
    }
    for (std::thread& w : workers) w.join();
  }
  aborted = tr.stop.load() || GetRenderAbort();
  if (abort) abort->Progress(tr.done.load(), tr.TileCount());
  return !aborted;
}

// A placement a view can be taken from: numbers throughout and axes that span space (a
// camera scaled to nothing has no inverse).
bool UsablePlacement(const Matrix3& tm) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(tm[r][c])) return false;
  const float det = DotProd(tm[0], CrossProd(tm[1], tm[2]));
  return det != 0.0f && std::isfinite(det);
}

// Camera, screen mapping and view record of the frame.
bool SetupView(Frame& f, const RenderSettings& s, TimeValue t, std::string* error) {
  RenderGlobalContext& gc = f.gc;
  ViewParams& vp = f.view;
  float fov = s.fov, hither = s.hither, yon = s.yon, orthoWidth = s.orthoWidth, dist = 100.0f;
  bool ortho = s.orthographic;
  Matrix3 w2c = s.viewTM;
  if (s.camera) {
    // Through the node's stack: a camera may carry modifiers.
    auto* cam = dynamic_cast<CameraObject*>(s.camera->EvalWorldState(t).obj);
    if (!cam) {
      if (error) *error = "the camera node holds no camera";
      return false;
    }
    fov = cam->FovAt(t);
    hither = cam->hither;
    yon = cam->yon;
    ortho = cam->orthographic;
    orthoWidth = cam->orthoWidth;
    dist = cam->targetDistance;
    // Keys check eye and target only where they are: between keys the two may meet, and
    // the camera then looks nowhere in particular.
    const NodeMotion* motion = s.camera->GetMotion();
    if (motion && !motion->target.Empty() &&
        (motion->position.At(t) - motion->target.At(t)).Length() < 1e-6f) {
      if (error) *error = "the camera's target is where its eye is";
      return false;
    }
    const Matrix3 tm = s.camera->GetNodeTM(t);
    if (!UsablePlacement(tm)) {
      if (error) *error = "the camera's placement is not usable";
      return false;
    }
    w2c = Inverse(tm);
  }
  if (!(fov > 0.0f && fov < CameraObject::kMaxFov) || !(hither > 0.0f) || !(yon > hither) ||
      !(orthoWidth > 0.0f)) {
    if (error) *error = "the camera's lens or clipping distances are not usable";
    return false;
  }
  gc.time = t;
  gc.inMtlEdit = s.inMtlEdit;
  gc.devWidth = s.width;
  gc.devHeight = s.height;
  gc.devAspect = s.pixelAspect;
  gc.projType = ortho ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
  gc.worldToCam = w2c;
  gc.camToWorld = Inverse(w2c);
  vp.zoom = orthoWidth / 400.0f;
  if (ortho) {
    gc.xscale = s.width / (vp.zoom * 400.0f);
  } else {
    gc.xscale = -(1.0f / std::tan(fov * 0.5f)) * s.width * 0.5f;
  }
  gc.yscale = -(gc.xscale * s.pixelAspect);
  gc.xc = s.width * 0.5f;
  gc.yc = s.height * 0.5f;
  gc.nearRange = 0.0f;
  gc.farRange = yon;
  gc.bgColor = s.background;
  gc.globalAmbient = s.ambient;
  gc.envMap = s.envMap;
  gc.atmos = s.atmos;
  gc.supersample = std::clamp(s.supersample, 1, 8);
  vp.prevAffineTM = vp.affineTM;
  vp.affineTM = w2c;
  vp.projType = gc.projType;
  vp.hither = hither;
  vp.yon = yon;
  vp.distance = dist;
  vp.fov = fov;
  vp.nearRange = 0.0f;
  vp.farRange = yon;
  gc.SetViewParams(&vp);
  f.hither = hither;
  f.yon = yon;
  f.background = s.background;
  return true;
}

// Device, screen mapping and camera of gc become those of the view vp laid out as srp says;
// false when the view has no usable screen mapping.
bool DescribeView(RenderGlobalContext& gc, const ViewParams& vp, const SubRendParams& srp) {
  gc.devWidth = srp.devWidth;
  gc.devHeight = srp.devHeight;
  gc.devAspect = srp.devAspect;
  gc.projType = vp.projType;
  if (vp.projType == PROJ_PARALLEL)
    gc.xscale = srp.devWidth / (vp.zoom * 400.0f);
  else
    gc.xscale = -(1.0f / std::tan(vp.fov * 0.5f)) * srp.devWidth * 0.5f;
  gc.yscale = -(gc.xscale * srp.devAspect);
  gc.xc = srp.devWidth * 0.5f - srp.xorg;
  gc.yc = srp.devHeight * 0.5f - srp.yorg;
  if (!std::isfinite(gc.xscale) || !std::isfinite(gc.yscale) || gc.xscale == 0.0f) return false;
  gc.worldToCam = vp.affineTM;
  gc.camToWorld = Inverse(vp.affineTM);
  gc.nearRange = vp.nearRange;
  gc.farRange = vp.farRange;
  return true;
}

// Renders the frame's scene seen as vp says (its world-to-camera, projection, lens and
// clipping distances) into bm, laid out as srp says, leaving instance `exclude` out and
// cutting by the camera-space clip planes. The frame itself is left as it was: the view
// gets copies of the instances and lights, placed in its own camera space.
bool RenderSubView(Frame& f, int exclude, const RenderSettings& s, Bitmap* bm,
                   const ViewParams& vp, const SubRendParams& srp, const float (*clipPlanes)[4],
                   int clipPlaneCount) {
  if (!bm || srp.devWidth < 1 || srp.devHeight < 1 || srp.devWidth > 65535 ||
      srp.devHeight > 65535 || !(srp.devAspect > 0.0f) || !std::isfinite(srp.devAspect))
    return false;
  if (!(vp.hither > 0.0f) || !(vp.yon > vp.hither)) return false;
  Frame sub;
  RenderGlobalContext& gc = sub.gc;
  gc = f.gc;
  if (!DescribeView(gc, vp, srp)) return false;
  if (!srp.doEnvMap) gc.envMap = nullptr;
  sub.view = vp;
  gc.SetViewParams(&sub.view);
  sub.hither = vp.hither;
  sub.yon = vp.yon;
  sub.background = f.background;
  for (int i = 0; clipPlanes && i < clipPlaneCount; ++i)
    sub.clipPlanes.push_back({clipPlanes[i][0], clipPlanes[i][1], clipPlanes[i][2], clipPlanes[i][3]});
  sub.instances = f.instances;
  sub.twoSided = f.twoSided;
  for (RenderInstance& ri : sub.instances) {
    Frame::PlaceInstance(ri, vp.affineTM);
    if (ri.index == exclude) ri.flags |= RINST_HIDDEN;
  }
  gc.SetRenderInstances(sub.instances.empty() ? nullptr : sub.instances.data(),
                        int(sub.instances.size()));
  for (const auto& l : f.lights) {
    auto copy = std::make_unique<RenderLight>(*l);
    copy->bvh = nullptr;
    copy->Place(vp.affineTM);
    sub.lights.push_back(std::move(copy));
  }
  if (bm->Width() != gc.devWidth || bm->Height() != gc.devHeight)
    if (!bm->Create(gc.devWidth, gc.devHeight)) return false;
  RenderSettings settings = s;
  settings.width = gc.devWidth;
  settings.height = gc.devHeight;
  // Maps shading the view read the views built so far; the frame stays the current one.
  return ShadeFrame(sub, settings, *bm, nullptr);
}

// The renderer's side of MtlBase::BuildMaps for one instance of the frame.
class InstanceMapsContext : public RenderMapsContext {
 public:
  InstanceMapsContext(Frame& f, RenderInstance& ri, const RenderSettings& s)
      : f_(f), ri_(ri), s_(s) {}
  ~InstanceMapsContext() override { ShowFrame(); }

  INode* GetNode() override { return ri_.node; }
  int NodeRenderID() override { return ri_.index; }
  void GetCurrentViewParams(ViewParams& vp) override { vp = f_.view; }
  void GetSubRendParams(SubRendParams& srp) override {
    srp = SubRendParams();
    srp.devWidth = f_.gc.devWidth;
    srp.devHeight = f_.gc.devHeight;
    srp.devAspect = f_.gc.devAspect;
  }
  int SubMtlIndex() override { return subMtl_; }
  void SetSubMtlIndex(int index) override { subMtl_ = index; }
  void FindMtlPlane(float plane[4]) override {
    ShowFrame();
    plane[0] = 0;
    plane[1] = 0;
    plane[2] = 1;
    plane[3] = 0;
    for (int face = 0; face < ri_.NumFaces(); ++face) {
      if (!OfSubMtl(face)) continue;
      const Point3 n = ri_.GetFaceNormal(face);
      const Point3 p = ri_.GetCamVert(ri_.mesh->faces()[face].v[0]);
      plane[0] = n.x;
      plane[1] = n.y;
      plane[2] = n.z;
      plane[3] = -DotProd(n, p);
      return;
    }
  }
  void FindMtlScreenBox(int box[4], Matrix3*, int mtlIndex) override {
    ShowFrame();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const int keep = subMtl_;
    if (mtlIndex >= 0) subMtl_ = mtlIndex;
    for (int face = 0; face < ri_.NumFaces(); ++face) {
      if (!OfSubMtl(face)) continue;
      for (int k = 0; k < 3; ++k) {
        const Point3 c = ri_.GetCamVert(ri_.mesh->faces()[face].v[k]);
        if (!(c.z < 0.0f) && f_.gc.projType != PROJ_PARALLEL) continue;
        const Point3 sp = f_.gc.MapCamToScreen(c);
        x0 = std::fmin(x0, sp.x);
        y0 = std::fmin(y0, sp.y);
        x1 = std::fmax(x1, sp.x);
        y1 = std::fmax(y1, sp.y);
      }
    }
    subMtl_ = keep;
    if (!(x0 <= x1)) {
      box[0] = box[1] = 0;
      box[2] = box[3] = -1;
      return;
    }
    box[0] = int(std::floor(x0));
    box[1] = int(std::floor(y0));
    box[2] = int(std::floor(x1));
    box[3] = int(std::floor(y1));
  }
  Box3 CameraSpaceBoundingBox() override {
    ShowFrame();
    Box3 b;
    for (int v = 0; v < ri_.NumVerts(); ++v) b += ri_.GetCamVert(v);
    return b;
  }
  Box3 ObjectSpaceBoundingBox() override { return ri_.obBox; }
  Matrix3 ObjectToWorldTM() override { return ri_.objToWorld; }
  RenderGlobalContext* GetGlobalContext() override { return &f_.gc; }
  int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, const float (*clipPlanes)[4],
             int clipPlaneCount) override {
    ShowFrame();
    if (!RenderSubView(f_, ri_.index, s_, bm, vp, srp, clipPlanes, clipPlaneCount)) return 0;
    ShowView(vp, srp);
    return 1;
  }

 private:
  // Once a view is rendered the frame's context describes it (device, screen mapping, camera,
  // view record, instances placed in the view's camera space), so that what is drawn over
  // the view's image afterwards (its lines) sees the geometry it shows. The frame comes back
  // at the next call that reads its geometry (render, plane, boxes) or at the context's end.
  void ShowView(const ViewParams& vp, const SubRendParams& srp) {
    frameContext_ = f_.gc;
    viewShown_ = true;
    shownView_ = vp;
    DescribeView(f_.gc, shownView_, srp);
    f_.gc.SetViewParams(&shownView_);
    for (RenderInstance& ri : f_.instances) Frame::PlaceInstance(ri, vp.affineTM);
  }
  void ShowFrame() {
    if (!viewShown_) return;
    viewShown_ = false;
    f_.gc = frameContext_;
    for (RenderInstance& ri : f_.instances) Frame::PlaceInstance(ri, f_.gc.worldToCam);
  }
  bool OfSubMtl(int face) const {
    return subMtl_ < 0 || !ri_.mesh || ri_.mesh->faces()[face].getMatID() == subMtl_;
  }

  Frame& f_;
  RenderInstance& ri_;
  const RenderSettings& s_;
  int subMtl_ = -1;
  bool viewShown_ = false;
  RenderGlobalContext frameContext_;
  ViewParams shownView_;
};

// "frame 12", or "time 100 (ticks)" for a time between frames, for messages.
std::string TimeText(TimeValue t) {
  const int perFrame = GetCOREInterface()->GetTicksPerFrame();
  if (perFrame > 0 && t % perFrame == 0) return "frame " + std::to_string(t / perFrame);
  return "time " + std::to_string(t) + " (ticks)";
}

bool CheckSettings(const RenderSettings& s, std::string* error) {
  if (s.width < 1 || s.height < 1 || s.width > 65535 || s.height > 65535) {
    if (error) *error = "the image size must be 1 to 65535 pixels each way";
    return false;
  }
  if (!(s.pixelAspect > 0.0f) || !std::isfinite(s.pixelAspect)) {
    if (error) *error = "the pixel aspect must be a positive number";
    return false;
  }
  return true;
}

}  // namespace

}  // namespace render

using namespace render;

Bitmap* GetRenderOutputBitmap() { return g_output.load(); }
bool GetRenderIsSequence() { return g_sequence.load(); }

bool RenderFrames(const RenderSettings& s, const std::vector<TimeValue>& frames,
                  RenderCallbacks* callbacks, std::string* error) {
  if (!CheckSettings(s, error)) return false;
  if (frames.empty()) {
    if (error) *error = "no frames to render";
    return false;
  }
  // Settings are checked before anything is broadcast, the view of every frame with them:
  // a frame whose view is not usable fails the render before any frame is written.
  {
    Frame probe;
    for (TimeValue t : frames)
      if (!SetupView(probe, s, t, error)) {
        if (error) *error += " at " + TimeText(t);
        return false;
      }
  }
  SetRenderAbort(false);
  HostAbort hostAbort;
  CheckAbortCallback* abort = s.abort ? s.abort : &hostAbort;
  RenderElementMgr* mgr = GetRenderElementMgr();
  bool ok = true;

  g_sequence = frames.size() > 1;
  BroadcastNotification(NOTIFY_PRE_RENDER);
  for (size_t fi = 0; fi < frames.size() && ok; ++fi) {
    const TimeValue t = frames[fi];
    Frame f;
    SetupView(f, s, t, nullptr);
    f.Build(s, t);
    f.gc.SetRenderElementMgr(mgr);

    Bitmap output(s.width, s.height);
    if (output.IsEmpty()) {
      if (error) *error = "not enough memory for the image";
      ok = false;
      break;
    }
    // Enabled elements get their slot of the shade output and a bitmap of the frame's size.
    if (s.renderElements) f.elements = mgr->EnabledElements();
    if (int(f.elements.size()) > ShadeOutput::kMaxElements) f.elements.resize(ShadeOutput::kMaxElements);
    for (int i = 0; i < mgr->NumRenderElements(); ++i)
      if (IRenderElement* e = mgr->GetRenderElement(i)) e->SetShadeOutputIndex(-1);
    for (int i = 0; i < int(f.elements.size()); ++i) {
      IRenderElement* e = f.elements[i];
      e->SetShadeOutputIndex(i);
      Bitmap* bm = e->GetRenderBitmap();
      if (!bm || bm->Width() != s.width || bm->Height() != s.height) {
        bm = mgr->ElementBitmap(e, s.width, s.height);
        e->SetRenderBitmap(bm);
      }
      if (bm) bm->Fill(PixelRGBA16());
    }
    // Materials and maps bring their caches up to date before shading starts.
    {
      Interval valid = FOREVER;
      std::vector<Mtl*> done;
      for (RenderInstance& ri : f.instances)
        if (ri.mtl && std::find(done.begin(), done.end(), ri.mtl) == done.end()) {
          done.push_back(ri.mtl);
          ri.mtl->Update(t, valid);
        }
      if (s.envMap) s.envMap->Update(t, valid);
    }

    g_output = &output;
    g_frame = &f;
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &f.gc);
    // Maps that render views of the scene do so now, once per node that carries them.
    for (RenderInstance& ri : f.instances)
      if (ri.mtl) {
        InstanceMapsContext maps(f, ri, s);
        ri.mtl->BuildMaps(t, maps);
      }
    ok = ShadeFrame(f, s, output, abort);
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &f.gc);
    ok = ok && !GetRenderAbort();

    if (ok && s.applyEffects && GetRenderEffectsOn()) {
      // An effect told to stop may have left the frame half done: the frame is dropped. One
      // that ran to its end before any stop reached it is whole, and may have written files
      // of its own for the frame: then the frame stands (the next one's shading stops).
      TellingAbort told(abort);
      RenderEffectList* list = GetRenderEffectList();
      for (int i = 0; i < list->Count() && ok; ++i) {
        Effect* e = list->Get(i);
        if (!e || !e->GetActive(t)) continue;
        if (told.Check()) {
          ok = false;
          break;
        }
        told.TakeTold();
        Interval valid = FOREVER;
        e->Update(t, valid);
        e->Apply(t, &output, &f.gc, &told);
        if (told.TakeTold()) ok = false;
      }
    }
    if (ok && callbacks) callbacks->FrameDone(int(fi), t, output, f.gc);
    g_frame = nullptr;
    g_output = nullptr;
    f.ClearRenderIDs();
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  g_sequence = false;
  if (!ok && error && error->empty()) *error = "the render was aborted";
  return ok;
}

bool RenderFrame(const RenderSettings& s, TimeValue t, Bitmap& output, std::string* error) {
  struct Keep : RenderCallbacks {
    Bitmap* out;
    void FrameDone(int, TimeValue, Bitmap& bm, RenderGlobalContext&) override { *out = bm; }
  } keep;
  keep.out = &output;
  return RenderFrames(s, {t}, &keep, error);
}

bool RenderView(RenderGlobalContext& gc, Bitmap& bm, const RenderSettings& s) {
  Frame* current = g_frame.load();
  if (!current || gc.devWidth < 1 || gc.devHeight < 1) return false;
  if (bm.Width() != gc.devWidth || bm.Height() != gc.devHeight)
    if (!bm.Create(gc.devWidth, gc.devHeight)) return false;
  // Same instances and lights; the view's own screen mapping.
  const RenderGlobalContext saved = current->gc;
  current->gc = gc;
  current->gc.SetRenderInstances(current->instances.empty() ? nullptr : current->instances.data(),
                                 int(current->instances.size()));
  const std::vector<IRenderElement*> elements = std::move(current->elements);
  current->elements.clear();
  RenderSettings sub = s;
  sub.width = gc.devWidth;
  sub.height = gc.devHeight;
  const bool ok = ShadeFrame(*current, sub, bm, nullptr);
  current->elements = elements;
  current->gc = saved;
  return ok;
}
