// Sampling of the stroke pattern: one shading sample into stroke space, then the coverage
// and colour of every stroke of the cell grid that can reach it. Reads only the cache,
// the references and the random tables, so it runs on any render thread.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "colorutil.h"
#include "materials/maps/stroke_map.h"
#include "render.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// Stroke units across the image height.
constexpr float kStrokeUnits = 480.0f;
// Cell indices beyond this come only from coordinates no image reaches.
constexpr float kMaxCell = 1.0e9f;

// step(x) = (x * 2061 + 7) mod 65536 on 16-bit values.
inline unsigned Step(unsigned x) { return (x * 2061u + 7u) & 0xFFFFu; }
inline float Unit(unsigned x) { return float(x) / 65536.0f; }

inline float CosF(float a) { return float(std::cos(double(a))); }
inline float SinF(float a) { return float(std::sin(double(a))); }

std::array<int, 65536> MakeTable(unsigned seed) {
  std::array<int, 65536> table{};
  unsigned x = seed;
  for (int& e : table) {
    x = Step(x);
    e = int(x);
  }
  return table;
}

// Key of a cell index into the tables: negatives continue from 65536, so the pattern has
// no seam at the axes; beyond ±65536 keys repeat.
inline unsigned CellKey(int k) {
  const long long shifted = k < 0 ? (long long)k + 65536 : (long long)k;
  return unsigned(std::llabs(shifted)) & 0xFFFFu;
}

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The render instance of the sample's node, when the sample has a render context.
RenderInstance* InstanceOf(ShadeContext& sc) {
  RenderGlobalContext* gc = sc.globContext;
  return gc ? gc->GetRenderInstance(sc.NodeID()) : nullptr;
}

}  // namespace

const std::array<int, 65536>& StrokeRandomTableA() {
  static const std::array<int, 65536> table = MakeTable(1024);
  return table;
}

const std::array<int, 65536>& StrokeRandomTableB() {
  static const std::array<int, 65536> table = MakeTable(55535);
  return table;
}

AColor Zvr3Stroke::SampleStrokes(ShadeContext& sc, float u, float v, int frameIndex,
                                 float strokeScale) {
  const StrokeCache& c = cache_;
  RenderGlobalContext* gc = sc.globContext;
  RenderInstance* inst = InstanceOf(sc);
  const bool onObject = c.origin == kStrokeOriginObject && !sc.InMtlEditor() && gc && inst;

  // Centre: the screen centre, or the object's pivot as the host projects it.
  float x = u - 0.5f;
  float y = v - 0.5f;
  if (onObject) {
    const Point3 p = inst->objToCam.GetTrans();
    float sx, sy;
    if (gc->projType == PROJ_PARALLEL) {
      sx = p.x * gc->xscale + gc->xc;
      sy = p.y * gc->yscale + gc->yc;
    } else {
      const float cz = p.z == 0.0f ? 0.000001f : p.z;
      sx = p.x * gc->xscale / cz + gc->xc;
      sy = p.y * gc->yscale / cz + gc->yc;
    }
    x = u - sx / float(gc->devWidth);
    y = v - sy / float(gc->devHeight);
  }

  // Aspect: screen coordinates span the width; strokes are measured by the height.
  UVGen* uv = GetTheUVGen();
  if (gc && uv && uv->GetSlotType() == MAPSLOT_ENVIRON)
    x = x * float(gc->devWidth) * gc->devAspect / float(gc->devHeight);

  y = -y;

  if (sc.NodeID() != -1 && gc && inst) ApplySurfaceOffset(sc, *gc, *inst, x, y);

  // Random offset of the frame: the same for every sample of the frame.
  const unsigned slot = unsigned(frameIndex) & 0xFFFFu;
  const unsigned a = Step(unsigned(StrokeRandomTableA()[slot]));
  x = x + (Unit(a) - 0.5f) * -2.0f * c.randomU;
  const unsigned b = Step(a);
  y = y + (Unit(b) - 0.5f) * -2.0f * c.randomV;

  float xr = c.cosAngle * x - c.sinAngle * y;
  float yr = c.sinAngle * x + c.cosAngle * y;

  if (onObject) ApplyDepthScale(*inst, xr, yr);

  const float xs = xr * kStrokeUnits;
  const float X = xs * strokeScale;
  const float Y = (yr * kStrokeUnits + xs * 0.0001f * xs * c.bend) * strokeScale;
  return AccumulateCells(sc, sc.CurTime(), X, Y, frameIndex);
}

void Zvr3Stroke::ApplySurfaceOffset(ShadeContext& sc, RenderGlobalContext& gc,
                                    RenderInstance& inst, float& x, float& y) {
  // The shaded point's offset from the pivot in camera axes.
  const Point3 w = sc.VectorFrom(sc.PObj(), REF_OBJECT);
  float r = std::sqrt(inst.radsq);
  if (gc.projType != PROJ_PARALLEL) r = r * sc.P().z;
  const float denominator = float(gc.devHeight) * r;
  // A point object, or a point at the camera, has no surface to follow.
  if (denominator == 0.0f || !std::isfinite(denominator)) return;
  const float k = cache_.surface * 0.01f * w.z / denominator;
  x = x - w.x * k * gc.xscale;
  y = y - w.y * k * gc.yscale;
}

float StrokeDepthFactor(float d, float s, float e) {
  constexpr float C = 0.00001f;
  if (d > s && s < e) return (std::min(d, e) + C) / (s + C);
  if (d < s && e < s) return (s + C) / (std::max(d, e) + C);
  return 1.0f;
}

unsigned StrokeCellSeed(int column, int row, int frameIndex) {
  const std::array<int, 65536>& A = StrokeRandomTableA();
  const unsigned aj = unsigned(A[CellKey(column)]);
  const unsigned frameKey = unsigned(A[unsigned(frameIndex) & 0xFFFFu]);
  return (unsigned(StrokeRandomTableB()[CellKey(row)]) * (aj + 1u) + aj + frameKey) & 0xFFFFu;
}

void Zvr3Stroke::ApplyDepthScale(RenderInstance& inst, float& x, float& y) {
  // d is the pivot's distance in front of the camera.
  const float f = StrokeDepthFactor(-inst.objToCam.GetTrans().z, cache_.zScaleStart, cache_.zScaleEnd);
  x = x * f;
  y = y * f;
}

AColor Zvr3Stroke::AccumulateCells(ShadeContext& sc, TimeValue t, float X, float Y,
                                   int frameIndex) {
  const StrokeCache& c = cache_;
  Color base = c.baseColor;
  if (c.mapEnable)
    if (Texmap* map = GetStrokeMap()) {
      const AColor m = map->EvalColor(sc);
      const float o = c.mapOpacity * 0.01f;
      base = base * (1.0f - m.a * o) + Color(m.r, m.g, m.b) * o;
    }

  // The widest strokes fill everything.
  if (c.width == 100.0f) return AColor(base.r, base.g, base.b, 1.0f);

  const float j0f = (X - c.cellWidth - c.reachX) / c.cellWidth;
  const float j1f = (X + c.cellWidth + c.reachX) / c.cellWidth;
  const float i0f = (Y - c.cellHeight - c.reachY) / c.cellHeight;
  const float i1f = (Y + c.cellHeight + c.reachY) / c.cellHeight;
  // Also refuses coordinates that are not numbers.
  if (!(std::fabs(j0f) < kMaxCell && std::fabs(j1f) < kMaxCell && std::fabs(i0f) < kMaxCell &&
        std::fabs(i1f) < kMaxCell))
    return AColor(0, 0, 0, 0);
  // Truncated toward zero, as the cells were always counted.
  const int j0 = int(j0f), j1 = int(j1f);
  const int i0 = int(i0f), i1 = int(i1f);

  float sr = 0, sg = 0, sb = 0, weight = 0, coverage = 0;
  for (int j = j0; j < j1; ++j) {
    for (int i = i0; i < i1; ++i) {
      const unsigned seed = StrokeCellSeed(j, i, frameIndex);
      const float q = StrokeCoverage(t, X, Y, j, i, int(seed));
      if (q == 0.0f) continue;

      Color k = base;
      if (c.colorModOn) {
        const unsigned c1 = (seed * 2061u + 19899u) & 0xFFFFu;
        const unsigned c2 = Step(c1);
        const unsigned c3 = Step(c2);
        const float dB = (Unit(c1) * 2.0f - 1.0f) * c.colorModB;
        const float dG = (Unit(c2) * 2.0f - 1.0f) * c.colorModG;
        const float dR = (Unit(c3) * 2.0f - 1.0f) * c.colorModR;
        if (c.colorModType == 0) {
          k = Color(Clamp01(base.r + dR), Clamp01(base.g + dG), Clamp01(base.b + dB));
        } else {
          const Color hsv = RGBtoHSV(base);
          float h = hsv.r + dR * 0.5f, s = hsv.g + dG, v = hsv.b + dB;
          while (h > 1.0f) h -= 1.0f;
          while (h < 0.0f) h += 1.0f;
          k = HSVtoRGB(Color(Clamp01(h), Clamp01(s), Clamp01(v)));
        }
      }
      sr += k.r * q;
      sg += k.g * q;
      sb += k.b * q;
      weight += q;
      coverage = 1.0f - (1.0f - q) * (1.0f - coverage);
    }
  }
  if (weight > 0.0f && weight != 1.0f) {
    sr /= weight;
    sg /= weight;
    sb /= weight;
  }
  return AColor(sr, sg, sb, coverage);
}

float Zvr3Stroke::StrokeCoverage(TimeValue t, float X, float Y, int j, int i, int seed) {
  const StrokeCache& c = cache_;
  // One chain of seven values per stroke, whichever steps use them.
  const unsigned s1 = Step(unsigned(seed) & 0xFFFFu), s2 = Step(s1), s3 = Step(s2), s4 = Step(s3),
                 s5 = Step(s4), s6 = Step(s5), s7 = Step(s6);

  const float dx = ((Unit(s1) - 0.5f) * c.hRnd * 0.01f + (float(j) + 0.5f)) * c.cellWidth - X;
  const float dy = ((Unit(s2) - 0.5f) * c.vRnd * 0.01f + (float(i) + 0.5f)) * c.cellHeight - Y;

  const float a = (Unit(s3) - 0.5f) * c.angleRnd * 0.99f * kDegToRad;
  const float ca = CosF(a), sa = SinF(a);

  const float dw = (Unit(s4) - 0.5f) * c.widthRnd * 0.02f;
  float hw = (dw + c.edge) * c.width;
  if (!(hw > 0.0f)) return 0.0f;

  const float across = std::fabs(dx * sa - dy * ca);
  if (across > hw) return 0.0f;

  const float along = dy * sa + dx * ca;
  const float hl = ((Unit(s5) - 0.5f) * c.lengthRnd * 0.02f + 1.0f) * c.length * 0.5f;
  const float reach = hl + hw;
  const float farAlong = std::fabs(along);
  if (farAlong > reach) return 0.0f;

  // Round ends.
  float E = 0.0f;
  if (farAlong > hl) {
    E = (farAlong - hl) * (farAlong - hl) + across * across;
    if (E > hw * hw) return 0.0f;
  }

  float fs = c.solid;
  if (c.dampSizeOn)
    if (ICurveCtl* control = GetSizeCurveControl())
      if (ICurve* curve = control->GetControlCurve(0)) {
        const float p = -along / reach;
        const float n = noise1(float(s6) + p);
        const float pos = Clamp01((n * (1.0f - p * p) * c.dampSizeRnd + p + 1.0f) * 0.5f);
        const float g = std::max(curve->GetValue(t, pos, nullptr, TRUE), 0.0f);
        hw = hw * g;
        fs = fs * g;
        if (!(hw > 0.0f)) return 0.0f;
      }

  float d = (E > 0.0f ? std::sqrt(E) : across) / hw;
  if (d > 1.0f) return 0.0f;
  if (dw < 0.0f) d = 1.0f - (1.0f - d) * (dw + 1.0f);

  float q = 1.0f;
  if (d > fs) {
    const float k = (d - fs) / (1.0f - fs);
    q = 1.0f - (0.375f - (k - 0.5f) * (k + 0.5f) * (k - 1.5f)) * 1.3333334f;
  }

  if (c.dampAlphaOn)
    if (ICurveCtl* control = GetAlphaCurveControl())
      if (ICurve* curve = control->GetControlCurve(0)) {
        const float p = -along / (hl + hw);
        const float n = noise1(float(s7) + p);
        const float pos = Clamp01((n * (1.0f - p * p) * c.dampAlphaRnd + p + 1.0f) * 0.5f);
        q = q * std::max(curve->GetValue(t, pos, nullptr, TRUE), 0.0f);
      }
  return q;
}
