// Stroke drawing of a drawing unit: per-stroke values from the noise lattice, overshoot,
// dashes, sub-steps, perspective depth and noise displacement, samples merged into pieces
// for the canvas, or path segments for a vector receiver.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/edges/map_channels.h"
#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/line_shade_context.h"
#include "engine/lineset_assignment.h"
#include "engine/strokes/draw_brush.h"
#include "engine/strokes/vector_receiver.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "mtl.h"
#include "renderelements.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

inline Point2 UnitDir(const EdgePoint& r, bool backwards) {
  Point2 d = backwards ? r.p0 - r.p1 : r.p1 - r.p0;
  const float len = d.Length();
  return len > 0.0f ? d * (1.0f / len) : Point2(0.0f, 0.0f);
}
inline Point2 WalkStart(const EdgePoint& r, bool backwards) { return backwards ? r.p1 : r.p0; }
inline Point2 WalkEnd(const EdgePoint& r, bool backwards) { return backwards ? r.p0 : r.p1; }
inline float RecordLength(const EdgePoint& r) { return (r.p1 - r.p0).Length(); }

// x - trunc(x)
inline float Frac(float x) { return x - std::trunc(x); }

// The phase brought to at most pi by whole turns, as repeated subtraction of 2 pi would,
// without looping on large values.
inline float WrapPhase(float phase) {
  // Values not above pi, and NaN, pass unchanged. Phase 4 gives r = fmod(4 - pi, 2 pi) = 0.858 and
  // returns 0.858 - pi, which is 4 - 2 pi; phase 3 pi leaves r = 0 and returns pi, where
  // subtraction would stop.
  if (!(phase > kPi)) return phase;
  const float r = std::fmod(phase - kPi, kTwoPi);
  return r == 0.0f ? kPi : kPi + r - kTwoPi;
}

// The dash accumulator brought to at most one period (period > 0).
inline float WrapDash(float acc, float period) {
  // acc 2.5 with period 1 gives 0.5; acc 2 leaves r = 0 and returns the period itself, as
  // subtraction stopping at the period would.
  if (!(acc > period)) return acc;
  const float r = std::fmod(acc, period);
  return r == 0.0f ? period : r;
}

// Dash length and period of a new dash at the lattice's corner set 1.
void ChooseDash(const NoiseLattice& lattice, BrushParams& p) {
  // SmoothValue lies in (-1, 1), so v = -0.4 with strokeLengthRnd 0.5 gives 0.8 x strokeLength.
  // The period is the varied gap plus this dash, so each period opens with its dash.
  p.dashLength = (lattice.SmoothValue(57814) * p.strokeLengthRnd + 1.0f) * p.strokeLength;
  p.dashPeriod = (lattice.SmoothValue(22254) * p.strokeSpaceingRnd + 1.0f) * p.strokeSpacing +
                 p.dashLength;
}

// Canvas kind byte: object lines count as outlines, and intersections of a stroke that
// holds an outline do too.
inline int KindByte(uint16_t flags, int outlineStroke) {
  const int kind = flags & 0xFF;
  if (kind == EDGEPT_OBJECT || (outlineStroke && (kind & EDGEPT_ISECT))) return EDGEPT_OUTLINE;
  return kind;
}

bool KindFiltered(const LineDrawOptions* o, uint16_t flags) {
  // skipKind[0] turns the filter on; slot k then drops a record whose flag bit k is set. Flag bit
  // 0 is never tested.
  if (!o || !o->skipKind[0]) return false;
  for (int k = 1; k < kEdgeKindSlots; ++k)
    if ((flags & (1u << k)) && o->skipKind[k]) return true;
  return false;
}

// The line shade context along a segment: map records of the segment's ends, or none.
void AttachSegment(SCLine3D* sc, UVWInstance* uvw, int recordIndex, bool walkBackwards) {
  // With no map data for the instance, the context's segment is detached rather than filled.
  if (uvw)
    uvw->GetSegmentData(sc, recordIndex, walkBackwards);
  else
    sc->DetachSegment();
}

// The noise map's mono value with the context placed at a sample.
float NoiseMapValue(Texmap* map, SCLine3D* sc, const Point2& p, const Point2& step,
                    const Point3& camPoint, float weight) {
  sc->Place(p.x, p.y, step.x, step.y, camPoint, weight);
  return map->EvalMono(*sc);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// one unit

int Zvr3DrawBrush::Draw(DrawContext* canvas, DrawContextBuffers* buffers, UVWInstance* uvw,
                        PartialRenderParamInstance* renderParams, int instanceCount, int seed,
                        NoiseLattice* lattice, float cellSize, BrushTextureCache* textureCache,
                        TimeValue t, const LineDrawOptions* options, CheckAbortCallback* abort,
                        bool leaveOnCanvas) {
  leftOnCanvas_ = false;
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : detail_;
  // No brush and no detail returns 0; no strokes returns 1 with nothing drawn; a missing lattice
  // returns 0.
  if (!brush_ && !detail_) return 0;
  if (strokes_.empty()) return 1;
  if (!lattice) return 0;
  // This is a copy, so the size scale and overrides below leave the caller's options alone.
  // p.options points at it, so that pointer holds only during this call.
  LineDrawOptions local = options ? *options : DefaultLineDrawOptions();
  const bool preview = brush_ == nullptr;
  LineEngineGlobals& globals = GetLineEngineGlobals();
  // Brush units read their maps through the render's one context; the preview has its own.
  if (!preview) shadeContext_ = globals.lineShadeContext;

  BrushParams p{};
  if (!preview) {
    brush_->FillBrushParams(t, p);
    if (work_ && work_->lineset) work_->lineset->FillReduction(t, visibility_, p);
    blend_ = p.blend;
    // Reference nodes are compared with camera-space sample points.
    if (globals.viewParamsValid) {
      const Matrix3& tm = globals.viewParams.affineTM;
      for (float* pos : {p.zScaleObjectPos, p.zAlphaObjectPos}) {
        const Point3 c = tm.PointTransform(Point3(pos[0], pos[1], pos[2]));
        pos[0] = c.x;
        pos[1] = c.y;
        pos[2] = c.z;
      }
    }
    if (local.mirror) {
      p.angle = -p.angle;
      p.strokeOffsetX = -p.strokeOffsetX;
    }
    // Every length scales alike. A scale of 0 makes noisePeriod 0, which DrawStroke and
    // DrawSegment test before dividing by it.
    const float k = local.sizeScale;
    for (float* f : {&p.size, &p.strokeMinimumLength, &p.strokeOvershoot, &p.strokeOffsetX,
                     &p.strokeOffsetY, &p.strokeOffsetXRnd, &p.strokeOffsetYRnd,
                     &p.strokeNormalOffset, &p.strokeNormalOffsetRnd, &p.noiseAmp, &p.noisePeriod,
                     &p.strokeLength, &p.strokeSpacing})
      *f *= k;
    if (local.overrideAlphaBlend) {
      p.alpha = local.alpha;
      blend_ = local.blendMode;
    }
    // The override is applied once per sample, after the colour map (by the canvas, or
    // here for a vector receiver), never also to the brush colour.
    if (local.overrideColor) {
      p.colorOverride = 1;
      p.colorOverrideAmount = local.colorAmount;
      for (int c = 0; c < 3; ++c) p.colorOverrideColor[c] = local.color[c];
    }
    if (local.overrideColorRange) {
      p.colorModType = local.colorRangeType;
      p.colorModR = local.colorRange[0];
      p.colorModG = local.colorRange[1];
      p.colorModB = local.colorRange[2];
    }
  } else {
    // The preview fills from the detail, then fixes size 10, full alpha and blend 0 with no maps,
    // curves or colour changes, so it shows only the stroke's shape.
    detail_->FillBrushParams(t, p);
    p.sizeReductionCurve = p.alphaReductionCurve = nullptr;
    p.sizeMap = p.colorMap = nullptr;
    p.size = 10.0f;
    p.strokeSizeRnd = 0.0f;
    p.alpha = 1.0f;
    p.blend = 0;
    p.colorMapOpacity = 0.0f;
    p.colorModType = 0;
    p.colorOverride = 0;
  }
  p.lattice = lattice;
  p.lineShadeContext = shadeContext_;
  p.textureCache = textureCache;
  p.detail = detail;
  p.time = t;
  p.options = &local;

  // The preview's stroke lies in its own image: a parallel view of unit scale.
  static const LineCamera previewCamera = [] {
    LineCamera c;
    c.projType = PROJ_PARALLEL;
    return c;
  }();
  const LineCamera& camera = preview ? previewCamera : globals.camera;
  DrawState ds{canvas, uvw, renderParams, instanceCount, cellSize, camera.Parallel(), preview,
               &camera};
  VectorReceiver* receiver = local.receiver;
  // Units sharing a seed differ through visibility and first slot: seed 5, visibility 1 and slot 2
  // give 10011, kept to 16 bits.
  int s = (seed + visibility_ * 10000 + firstSlot_ * 3) & 0xFFFF;
  // The last strokeMultipleRnd passes are random passes, in which DrawStroke may drop a stroke.
  const int passes = p.strokeMultiple + p.strokeMultipleRnd;
  const int strokes = int(strokes_.size());
  const int total = std::max(passes * strokes - 15, 1);
  int i = 0;
  bool whole = true;
  if (canvas) canvas->WatchAbort(abort);
  for (int j = 0; j < passes; ++j) {
    if (abort && abort->Check()) return 1;
    // A brush unit clears before every pass and resolves after it. The preview clears only before
    // the first pass, so its passes add up on the canvas.
    if (canvas && (!preview || j == 0)) canvas->Clear();
    // The seed steps once per pass and the tables are refilled, so passes differ while each call
    // repeats the same seeds.
    s = NoiseLattice::Step(s);
    if (!lattice->Init(s)) return 0;
    const bool randomPass = j >= passes - p.strokeMultipleRnd;
    for (int k = 0; k < strokes; ++k, ++i) {
      if (i % 16 == 0 && abort) {
        if (abort->Check()) return 1;
        abort->Progress(i, total);
      }
      DrawStroke(strokes_[k], ds, p, randomPass);
      if (canvas && canvas->Stopped()) return 1;
    }
    if (abort && abort->Check()) return 1;
    if (!preview && !receiver && canvas && buffers) {
      // A single pass asked to stay on the canvas waits for ResolveLeft. Otherwise a failed
      // resolve makes the result 0, while later passes still draw.
      if (leaveOnCanvas && passes == 1)
        leftOnCanvas_ = true;
      else if (!canvas->Resolve(*buffers, &blend_))
        whole = false;
    }
  }
  return whole ? 1 : 0;
}

int Zvr3DrawBrush::ResolveLeft(DrawContext& canvas, DrawContextBuffers& buffers, Bitmap* bm,
                               bool& laid) {
  laid = true;
  if (!leftOnCanvas_) return 1;
  leftOnCanvas_ = false;
  bool whole = true;
  // Resolving onto the bitmap is tried first; only when that returns false does Resolve into the
  // buffers decide the result.
  if (!canvas.ResolveOnto(bm, blend_, whole, laid)) whole = canvas.Resolve(buffers, &blend_);
  return whole ? 1 : 0;
}

void Zvr3DrawBrush::DrawStroke(const LinkedStroke& stroke, DrawState& ds, BrushParams& p,
                               bool randomPass) {
  const float L0 = stroke.length;
  // The negated test also skips a stroke whose length is NaN.
  if (!(L0 > p.strokeMinimumLength) || stroke.count <= 0) return;

  // The stroke's records in walk order.
  walk_.clear();
  // Each reference holds a record index and a backwards bit. The walk stops at kEndOfStroke, after
  // count steps, at a missing record, or at an index past next_.
  uint32_t ref = stroke.first;
  for (int k = 0; k < stroke.count && ref != kEndOfStroke; ++k) {
    const uint32_t index = ref & kRecordIndexMask;
    const EdgePoint* r = records_.GetEdgePoint(index);
    if (!r) break;
    walk_.push_back({r, (ref & kRecordBackwards) != 0});
    ref = index < next_.size() ? next_[index] : kEndOfStroke;
  }
  if (walk_.empty()) return;
  // The random part of every per-stroke value below comes from lattice corners at these two
  // walk-order ends.
  const Point2 S = WalkStart(*walk_.front().record, walk_.front().backwards);
  const Point2 T = WalkEnd(*walk_.back().record, walk_.back().backwards);

  NoiseLattice& lat = *p.lattice;
  lat.GetCorners2(S, T, ds.cellSize);
  // A random pass drops the stroke when this value is negative.
  if (randomPass && lat.SmoothValue2(314, 222) < 0.0f) return;
  // Each value is v x random amount + base: v = 0.5 with strokeSizeRnd 0.2 gives 1.1 x size.
  p.strokeSize = (lat.SmoothValue2(14814, 22222) * p.strokeSizeRnd + 1.0f) * p.size;
  p.colorVariation[0] = lat.SmoothValue2(1224, 2003) * p.colorModR;
  p.colorVariation[1] = lat.SmoothValue2(715, 2202) * p.colorModG;
  p.colorVariation[2] = lat.SmoothValue2(930, 1408) * p.colorModB;
  p.offsetX = lat.SmoothValue2(898, 32552) * p.strokeOffsetXRnd + p.strokeOffsetX;
  p.offsetY = lat.SmoothValue2(25993, 37) * p.strokeOffsetYRnd + p.strokeOffsetY;
  p.normalOffset = lat.SmoothValue2(9737, 46543) * p.strokeNormalOffsetRnd + p.strokeNormalOffset;
  // E extends the start and G the end; swapping the salts gives each end its own value.
  const float E = (lat.SmoothValue2(814, 222) * p.strokeOvershootRnd + 1.0f) * p.strokeOvershoot;
  const float G = (lat.SmoothValue2(222, 814) * p.strokeOvershootRnd + 1.0f) * p.strokeOvershoot;

  // The corners are taken again at half the noise period and replace both sets. The phase, stretch
  // and angle below therefore read these corners, not the cell-size ones.
  lat.GetCorners2(S, T, p.noisePeriod * 0.5f);
  p.noisePhaseStart = lat.SmoothValue2(511, 21097) * p.noisePhaseRandom + p.noisePhase;
  // A zero period (a size scale of 0) has no phase to shift.
  if (p.noisePeriod != 0.0f) p.noisePhaseStart -= (L0 * 0.5f + E) / p.noisePeriod;
  p.tipStretch = p.type == 2 ? p.stretch : 0.0f;
  if (p.tipStretch > 0.0f && p.stretchRnd != 0.0f)
    p.tipStretch = (1.0f - (lat.SmoothValue2(29318, 814) + 1.0f) * 0.5f * p.stretchRnd) * p.stretch;
  const float angle = lat.SmoothValue2(29318, 222) * p.angleRnd + p.angle;
  p.tipCos = std::cos(angle);
  p.tipSin = std::sin(angle);
  // Every tip but the simple one samples a variant image; an unknown type draws as normal.
  if (p.type != 2 && p.textureCache && p.detail) {
    const float cx = (S.x + T.x) / (2.0f * ds.cellSize);
    const float cy = (S.y + T.y) / (2.0f * ds.cellSize);
    const float v = lat.CellValue(int(cx), int(cy));
    p.textureCache->Select(p.detail, int(v * float(p.textureCache->VariantCount())));
  }

  p.dashState = 1;
  const float L = L0 + E + G;
  // Every style but solid draws dashes.
  if (p.strokeStyle != 0) {
    p.dashAccumulator = 0.0f;
    lat.GetCorners1(S, p.strokeSpacing + p.strokeLength);
    ChooseDash(lat, p);
  }

  p.outlineStroke = 0;
  float signedLength = 0.0f;
  // One outline record marks the whole stroke. Walked-backwards lengths count as negative, so
  // backwards means more length runs against the records than with them; the normals then flip.
  for (const WalkStep& w : walk_) {
    if (w.record->flags & EDGEPT_OUTLINE) p.outlineStroke = 1;
    const float len = RecordLength(*w.record);
    signedLength += w.backwards ? -len : len;
  }
  const bool backwards = signedLength < 0.0f;
  // Normals are averaged at joins only when something displaces along them; otherwise every
  // segment keeps the first record's normal.
  const bool smooth = p.noiseAmp != 0.0f || p.normalOffset != 0.0f || p.noiseMap;

  Point2 d1 = UnitDir(*walk_.front().record, walk_.front().backwards);
  Point2 N0(d1.y, -d1.x);
  if (backwards) N0 = N0 * -1.0f;
  Point2 N1 = N0;
  VectorReceiver* receiver = p.options ? p.options->receiver : nullptr;
  if (receiver) {
    // The receiver takes one colour per path: the brush colour mixed towards the override by its
    // amount, then varied.
    float color[3] = {p.color[0], p.color[1], p.color[2]};
    if (p.colorOverride)
      for (int c = 0; c < 3; ++c)
        color[c] += (p.colorOverrideColor[c] - color[c]) * p.colorOverrideAmount;
    ApplyColorVariation(color, p.colorVariation, p.colorModType);
    receiver->BeginStyledPath(p.strokeSize, color[0], color[1], color[2], p.strokeStyle,
                              p.strokeLength, p.strokeSpacing);
  } else if (ds.canvas) {
    ds.canvas->BeginStroke(d1.x, d1.y);
  }
  if (observer_) observer_->BeginStroke(p);

  float done = 0.0f;
  int emitted = 0;
  const int n = int(walk_.size());
  for (int m = 0; m < n; ++m) {
    const EdgePoint& r = *walk_[m].record;
    const bool back = walk_[m].backwards;
    const Point2 d2 = m + 1 < n ? UnitDir(*walk_[m + 1].record, walk_[m + 1].backwards) : d1;
    if (smooth) {
      // The join's normal is the rotated sum of both directions: d1 = (1, 0) and d2 = (0, 1) give
      // (1, -1) before normalizing.
      const Point2 w(d1.y + d2.y, -(d1.x + d2.x));
      const float len = w.Length();
      N1 = len > 0.0f ? w * (1.0f / len) : d1;
      if (backwards) N1 = N1 * -1.0f;
    }
    // The start overshoot is a copy of the first record moved back by E along its direction. It is
    // ordered so the walk runs from the moved point to the start, and both its ends keep the
    // start's depth and the normal N0.
    if (m == 0 && p.strokeOvershoot != 0.0f) {
      // Extended by E before the start, along the first record.
      EdgePoint c = r;
      const Point2 start = WalkStart(r, back);
      const float zs = back ? r.z1 : r.z0;
      const Point2 moved = start - d1 * E;
      if (back) {
        c.p0 = start, c.z0 = zs, c.p1 = moved;
      } else {
        c.p1 = start, c.z1 = zs, c.p0 = moved;
      }
      DrawSegment(c, back, ds, p, L, done, N0, N0, emitted);
    }
    DrawSegment(r, back, ds, p, L, done, N0, N1, emitted);
    // At the last record, d1 is that record's own direction, so G extends straight on from the end
    // to the moved point, with the end's depth.
    if (m == n - 1 && p.strokeOvershoot != 0.0f) {
      EdgePoint c = r;
      const Point2 end = WalkEnd(r, back);
      const float ze = back ? r.z0 : r.z1;
      const Point2 moved = end + d1 * G;
      if (back) {
        c.p1 = end, c.z1 = ze, c.p0 = moved;
      } else {
        c.p0 = end, c.z0 = ze, c.p1 = moved;
      }
      DrawSegment(c, back, ds, p, L, done, N1, N1, emitted);
    }
    N0 = N1;
    d1 = d2;
  }

  if (receiver) {
    if (emitted)
      receiver->StrokePath();
    else
      receiver->DropOpenPath();
  } else if (ds.canvas) {
    ds.canvas->EndStroke(p.alpha);
  }
  if (observer_) observer_->EndStroke();
}

void Zvr3DrawBrush::DrawSegment(const EdgePoint& r, bool walkBackwards, DrawState& ds,
                                BrushParams& p, float strokeLength, float& done, Point2 N0,
                                Point2 N1, int& emitted) {
  const Point2 S = WalkStart(r, walkBackwards), T = WalkEnd(r, walkBackwards);
  const float segLen = (T - S).Length();

  // Line-functions replacement of the lowest kind: it changes the brush colour, under the
  // colour map; the options' override still comes once after the map.
  const float keepColor[3] = {p.color[0], p.color[1], p.color[2]};
  // Only records whose instance has render parameters take an override; its kind is the lowest set
  // flag bit from 1 up. Amount 1 gives the override colour, and 0 keeps the brush colour.
  if (ds.renderParams && r.instance >= 0 && r.instance < ds.instanceCount) {
    int kind = 0;
    for (int b = 1; b < kEdgeKindSlots && !kind; ++b)
      if (r.flags & (1u << b)) kind = b;
    if (const MtlLineEdgeParams::Kind* o =
            kind ? ds.renderParams[r.instance].FindOverride(r.mtlLineIndex, kind) : nullptr)
      for (int c = 0; c < 3; ++c) p.color[c] = p.color[c] + (o->color[c] - p.color[c]) * o->amount;
  }
  // Every return goes through here: done grows by the unoffset screen length and the brush colour
  // comes back, so an override colours this segment alone.
  auto restore = [&] {
    done += segLen;
    for (int c = 0; c < 3; ++c) p.color[c] = keepColor[c];
  };

  const Point2 offset(p.offsetX, p.offsetY);
  const Point2 A = S + offset + N0 * p.normalOffset;
  const Point2 B = T + offset + N1 * p.normalOffset;
  const float zA = walkBackwards ? r.z1 : r.z0;
  const float zB = walkBackwards ? r.z0 : r.z1;

  const bool filtered = KindFiltered(p.options, r.flags);
  // A receiver gets one straight segment per record, with no sub-steps, noise, dashes or depth. A
  // filtered record still advances done.
  if (VectorReceiver* receiver = p.options ? p.options->receiver : nullptr) {
    if (!filtered) {
      receiver->AddSegment(A.x, A.y, B.x, B.y);
      emitted = 1;
    }
    restore();
    return;
  }

  // The segment is one piece unless noise or dashes need sub-steps, which are under one unit long:
  // Lc = 3.5 gives count 4 and step 0.875.
  int count = 1;
  float step = segLen;
  const bool dashed = p.strokeStyle != 0;
  if (p.noiseAmp != 0.0f || p.noiseMap || dashed) {
    float Lc = p.normalOffset != 0.0f ? (B - A).Length() : segLen;
    // Screen segments are clipped to the grown frame; this only keeps damaged data finite.
    if (!(Lc < 1.0e6f)) Lc = Lc < 1.0e6f ? 0.0f : 1.0e6f;
    count = int(Lc) + 1;
    step = Lc / float(count);
  }

  float increment = 0.0f, phase = 0.0f;
  if (p.noiseAmp > 0.0f && p.noisePeriod != 0.0f) {
    // Phase grows one turn per noisePeriod of screen length: segLen 10, period 20 and count 11
    // give pi / 11 per sample. The start is recomputed from done, so the wave follows stroke
    // length across segments.
    increment = segLen * kTwoPi / (p.noisePeriod * float(count));
    phase = Frac(done / p.noisePeriod + p.noisePhaseStart) * kTwoPi;
  }

  SCLine3D* sc = p.lineShadeContext;
  if (sc) {
    const bool mapped = ds.uvw && r.instance >= 0 && r.instance < ds.instanceCount;
    AttachSegment(sc, mapped ? &ds.uvw[r.instance] : nullptr, r.uvwIndex, walkBackwards);
  }
  p.zStart = zA;
  p.zEnd = zB;

  const LineCamera& cam = *ds.camera;
  // A filtered record still walks its samples, so dashes and phase advance, but it draws nothing.
  const bool draws = !filtered && (ds.canvas || observer_);
  const int kind = KindByte(r.flags, p.outlineStroke);
  auto drawPiece = [&](const StrokeSample& a, const StrokeSample& b) {
    if (!draws) return;
    if (observer_) observer_->Piece(a, b, kind, p);
    if (!ds.canvas) return;
    if (p.type == 2)
      ds.canvas->DrawStretchedTipSegment(a, b, kind, p);
    else
      ds.canvas->DrawPlainTipSegment(a, b, kind, p);
  };

  PieceMerger merger;
  merger.Start();
  bool redone = false;
  int dashState = p.dashState;
  Point2 prevPos = A;
  for (int i = 0; i <= count; ++i) {
    float t = float(i);
    int on = dashState;
    bool extra = false;
    if (dashed && i > 0) {
      p.dashAccumulator += step;
      const float acc = p.dashAccumulator;
      // A period of 0 or less has no room for a dash.
      on = p.dashPeriod > 0.0f && (acc < p.dashLength || acc > p.dashPeriod);
      // At a flip the sample moves back to the crossing: step 0.9, acc 4.3 and dash length 4 give
      // t = i - 0.333.
      if (on != dashState && step > 0.0f) {
        if (on)
          t = float(i) - WrapDash(acc, p.dashPeriod) / step;
        else
          t = float(i) - (acc - p.dashLength) / step;
        // The dash begins inside the last sub-step: its start is an extra sample, then the
        // segment's end is taken as well.
        if (on && i == count && !redone && t < float(count)) extra = redone = true;
      }
      // Past a period the accumulator wraps, and the next dash is chosen at the previous sample's
      // position.
      if (p.dashPeriod > 0.0f && acc > p.dashPeriod) {
        p.dashAccumulator = WrapDash(acc, p.dashPeriod);
        p.lattice->GetCorners1(prevPos, p.strokeSpacing + p.strokeLength);
        ChooseDash(*p.lattice, p);
      }
    }
    for (int pass = 0; pass < (extra ? 2 : 1); ++pass) {
      const float f = (pass == 1 ? float(count) : t) / float(count);
      const bool last = i == count && !(extra && pass == 0);
      StrokeSample s;
      Point2 P = A + (B - A) * f;
      // s.pos is the fraction of L. done includes the start overshoot, so samples run from 0 to
      // about 1 over the whole stroke.
      s.pos = segLen * f + done;
      s.pos = strokeLength != 0.0f ? s.pos / strokeLength : 0.0f;
      float z, w;
      // Under perspective, 1 / z is linear along the screen: zA = 1, zB = 3 and f = 0.5 give div
      // 2, z = 1.5 and w = 0.25.
      if (f <= 0.0f) {
        z = zA;
        w = 0.0f;
      } else if (f >= 1.0f) {
        z = zB;
        w = 1.0f;
      } else if (ds.parallel) {
        z = (1.0f - f) * zA + f * zB;
        w = f;
      } else {
        const float div = zA * f + zB * (1.0f - f);
        z = div != 0.0f ? zA * zB / div : 0.0f;
        w = div != 0.0f ? f * zA / div : 0.0f;
      }
      float disp = 0.0f;
      if (increment != 0.0f) {
        if (pass == 0) phase = WrapPhase(phase + increment);
        // Corners at the sample are needed only when amplitude or period is randomised; they
        // replace corner set 1.
        if (p.noiseAmpRandom > 0.0f || p.noisePeriodRandom > 0.0f)
          p.lattice->GetCorners1(P, p.noisePeriod * 0.5f);
        float angle = phase;
        if (p.noisePeriodRandom != 0.0f) angle += p.lattice->SmoothValue(9997) * p.noisePeriodRandom;
        disp = std::sin(angle) * p.noiseAmp;
        if (p.noiseAmpRandom > 0.0f) disp *= p.lattice->SmoothValue(789) * p.noiseAmpRandom + 1.0f;
      }
      if (p.noiseMap && sc) {
        // The map's point is in camera space: the offset from the screen centre divided by the
        // scale, times the depth under perspective, with depth 0 taken as 1e-6.
        const float zz = z == 0.0f ? 1e-6f : z;
        const Point3 cp = ds.parallel
                              ? Point3((P.x - cam.xc) / cam.xscale, (P.y - cam.yc) / cam.yscale, z)
                              : Point3((P.x - cam.xc) * zz / cam.xscale,
                                       (P.y - cam.yc) * zz / cam.yscale, zz);
        disp += NoiseMapValue(p.noiseMap, sc, P, (B - A) * (1.0f / float(count)), cp, w) *
                p.noiseMapOpacity;
      }
      if (disp != 0.0f) P = P + (N0 + (N1 - N0) * f) * disp;
      s.x = P.x;
      s.y = P.y;
      s.z = z;
      // The canvas interpolates between samples in screen space and corrects for perspective
      // itself: it takes the raw parameter, not the corrected weight the noise map read at.
      s.weight = std::clamp(f, 0.0f, 1.0f);
      merger.Add(s, disp, on, last, dashState, drawPiece);
      prevPos = P;
    }
  }
  p.dashState = dashState;
  restore();
}

// ---------------------------------------------------------------------------------------
// preview

int Zvr3DrawBrushForPreview::SetupPreview() {
  Zvr3DrawBrush::Reset();
  image_.clear();
  width_ = height_ = 0;
  if (!records_.InitFixed()) return 0;
  work_ = nullptr;
  detail_ = nullptr;
  visibility_ = 0;
  firstSlot_ = 0;
  return 1;
}

int Zvr3DrawBrushForPreview::RenderPreview(Zvr3BrushDetail* detail, TimeValue t, int width,
                                           int height) {
  if (!detail || width <= 0 || height <= 0) return 0;
  const size_t bytes = size_t(width) * size_t(height);
  // Records, canvas and lattice are rebuilt only when the size changes; a new height at the same
  // width changes the byte count.
  if (image_.size() != bytes || width_ != width) {
    if (!SetupPreview()) return 0;
    try {
      image_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      image_.clear();
      return 0;
    }
    width_ = width;
    height_ = height;
    // x runs from 10% to 85% of the width over 15 records; y follows a sine around mid-height with
    // an amplitude of 0.3 of the height.
    auto point = [&](int i) {
      const float f = float(i) / 16.0f;
      return Point2((f * 0.8f + 0.1f) * float(width),
                    (0.5f - 0.3f * std::sin(f * kTwoPi * 1.2f)) * float(height));
    };
    for (int i = 0; i < 15; ++i) {
      EdgePoint e{};
      e.mtlLineIndex = 0;
      e.p0 = point(i);
      e.p1 = point(i + 1);
      e.uvwIndex = -1;
      if (!records_.Append(e)) return 0;
    }
    if (!canvas_.Setup(width, height, 1, 1.0f)) return 0;
    if (!lattice_.Init(0)) return 0;
  }
  if (!cache_.Setup()) return 0;
  if (image_.empty()) return 0;
  std::fill(image_.begin(), image_.end(), uint8_t(0));

  const LineDrawOptions options = DefaultLineDrawOptions();
  detail_ = detail;
  LinkStrokes(t, nullptr, 1.0f);
  canvas_.Clear();
  // A context of its own, never the render's shared one: previews draw while renders run.
  context_.Setup(1, width, height, t, Matrix3(), Matrix3());
  shadeContext_ = &context_;
  // Seed 0 is used with a cell of a 24th of the longer side. The preview is never resolved per
  // pass, so the canvas holds every pass for ToGray8.
  Draw(&canvas_, &buffers_, nullptr, nullptr, 0, 0, &lattice_,
       float(std::max(width, height)) / 24.0f, &cache_, t, &options, nullptr);
  canvas_.ToGray8(image_.data(), width, height);
  return 1;
}
