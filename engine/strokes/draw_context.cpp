/*
 * Draws brush strokes onto an oversampled canvas whose pixels hold short lists of fragments, one
 * per kind, and turns that canvas into output pixels. Each piece of a stroke is either swept as
 * one band with elliptical end caps or stamped with a textured tip, and every covered sub-pixel
 * goes through AddToStroke into a stroke buffer. EndStroke merges that buffer into the canvas,
 * scaled by the stroke's alpha. Resolve or ResolveOnto then run Filter, a Gaussian spread through
 * a ring of rows when the anti-alias size exceeds one pixel, and Reduce, which folds each n by n
 * block into resolved fragments. Those fragments go either to DrawContextBuffers for a later
 * CompositeToBitmap or straight onto a bitmap. Setup must come first; BeginStroke, the segment
 * calls and EndStroke make up one stroke, and Clear empties the canvas for the next image.
 */
#include "engine/strokes/draw_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include <emmintrin.h>

#include "bitmap.h"
#include "colorutil.h"
#include "curve.h"
#include "engine/line_shade_context.h"
#include "engine/strokes/brush_texture_cache.h"
#include "engine/strokes/noise_lattice.h"
#include "frame/blend_modes.h"
#include "lines/brush_params.h"
#include "mtl.h"
#include "renderelements.h"

namespace {

// Marks that there is no previous piece end, so the first piece of a stroke never counts as
// continuing one.
constexpr float kNoEnd = FLT_MAX;
// Turn step of the corner fill: cos and sin of 8 degrees.
constexpr float kTurnCos = 0.99026807f;
constexpr float kTurnSin = 0.13917310f;
// Longer pieces (canvas pixels) lie far outside any image; they are not stamped.
constexpr float kLongestPiece = 16777216.0f;

// A piece of a stroke in canvas pixels: start, end, vector and length.
struct CanvasPiece {
  float ax, ay, bx, by, qx, qy, len;
};

// The piece a-b on a canvas n times the output size; false for a piece of no length, or one
// so long that it lies far outside any image.
inline bool ToCanvas(const StrokeSample& a, const StrokeSample& b, float n, CanvasPiece& c) {
  c.ax = n * a.x;
  c.ay = n * a.y;
  c.bx = n * b.x;
  c.by = n * b.y;
  c.qx = c.bx - c.ax;
  c.qy = c.by - c.ay;
  c.len = std::sqrt(c.qx * c.qx + c.qy * c.qy);
  // Written so that a NaN length, for which both comparisons are false, is rejected as well.
  return c.len > 0.0f && c.len < kLongestPiece;
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
inline float Cross(float px, float py, float qx, float qy) { return px * qy - py * qx; }

// A reduction curve read over the distance to the chosen object, or over the depth when
// there is none.
inline float ReductionAt(ICurve* curve, TimeValue t, int toObject, const float objectPos[3],
                         float nearest, float invRange, const Point3& camPoint, float z) {
  // The distance is mapped onto [0, 1] over the range that starts at nearest; with nearest 10 and
  // invRange 0.1, a distance of 15 reads the curve at 0.5.
  float dist;
  if (toObject) {
    dist = Length(camPoint - Point3(objectPos[0], objectPos[1], objectPos[2]));
  } else {
    // Without an object the depth stands in for the distance: a point at z = -20 gives 20.
    dist = -z;
  }
  return curve->GetValue(t, Clamp01((dist - nearest) * invRange));
}

// The line shade context at a sample, and the brush maps read through it.
inline void PlaceLineShadeContext(SCLine3D* sc, float x, float y, float dx, float dy,
                                  const Point3& camPoint, float weight) {
  if (sc) sc->Place(x, y, dx, dy, camPoint, weight);
}
inline float EvalLineMapMono(Texmap* map, SCLine3D* sc) {
  // With no map or no context the factor is 1, so SizeMapFactor leaves the size unchanged.
  return map && sc ? map->EvalMono(*sc) : 1.0f;
}
inline void EvalLineMapColor(Texmap* map, SCLine3D* sc, float out[3]) {
  if (!map || !sc) {
    // Black when there is no map or no context to read it through.
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const AColor c = map->EvalColor(*sc);
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// fragment grid

template <class Fragment>
bool ScanlineBuffer<Fragment>::Init(int width, int height) {
  // Freed first, so a failed Init always leaves an empty buffer whose width is zero.
  Free();
  if (width <= 0 || height <= 0) return false;
  // Rounds up, so a partial tile at the right or bottom edge still gets a whole tile; the 64-bit
  // sum keeps a width near the int limit from overflowing.
  const uint32_t tilesX = uint32_t((int64_t(width) + kTileMask) >> kTileShift);
  const uint32_t tilesY = uint32_t((int64_t(height) + kTileMask) >> kTileShift);
  const uint64_t tileBytes = uint64_t(kTileCells) * sizeof(int32_t);
  const uint64_t tileRowBytes = tileBytes * tilesX;
  const uint64_t gridBytes = tileRowBytes * tilesY;
  // Room for every tile is taken now, so that drawing never runs out of heads; one block
  // where it fits, which costs nothing until a tile is first written.
  const bool oneBlock = gridBytes <= 0xFFFFFFFFu;
  // When even one tile row does not fit in 32 bits, the buffer is refused.
  if (tileRowBytes > 0xFFFFFFFFu ||
      !(oneBlock ? headPool_.Init(uint32_t(gridBytes), 1, uint32_t(tileRowBytes), 1)
                 : headPool_.Init(uint32_t(tileRowBytes), tilesY, uint32_t(tileRowBytes), tilesY))) {
    Free();
    return false;
  }
  // blank_ is a single shared tile of empty heads; every untaken tile points at it, so reading a
  // cell that was never written sees -1 without any allocation.
  std::fill_n(blank_, kTileCells, -1);
  try {
    const size_t tiles = size_t(tilesX) * size_t(tilesY);
    tileVec_.assign(tiles, blank_);
    // Reserved for every tile so that the push_back calls in TakeTile and ReleaseTiles never
    // reallocate.
    taken_.reserve(tiles);
    spare_.reserve(tiles);
    blocks_.reserve(64);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  tiles_ = tileVec_.data();
  width_ = width;
  height_ = height;
  tilesX_ = int(tilesX);
  tilesY_ = int(tilesY);
  // Reset sets up the fragment store; Init fails with it.
  if (!Reset()) {
    Free();
    return false;
  }
  return true;
}

template <class Fragment>
int32_t* ScanlineBuffer<Fragment>::TakeTile(size_t t) {
  int32_t* tile;
  // A spare tile is already all -1 (Reset and the merges empty every head before tiles are
  // released), so only a fresh allocation has to be filled.
  if (!spare_.empty()) {
    tile = spare_.back();
    spare_.pop_back();
  } else {
    tile = static_cast<int32_t*>(headPool_.Alloc(uint32_t(kTileCells * sizeof(int32_t))));
    if (!tile) return nullptr;
    std::fill_n(tile, kTileCells, -1);
  }
  tiles_[t] = tile;
  // Reserved for every tile: never grows here.
  taken_.push_back(uint32_t(t));
  return tile;
}

template <class Fragment>
void ScanlineBuffer<Fragment>::ReleaseTiles() {
  // A tile is given back only once all its heads are empty; it then serves any tile again.
  for (const uint32_t t : taken_) {
    spare_.push_back(tiles_[t]);
    tiles_[t] = blank_;
  }
  taken_.clear();
}

template <class Fragment>
void ScanlineBuffer<Fragment>::ForgetTouched() {
  ReleaseTiles();
  // An empty touched box: first above last, which FirstX() > LastX() tests elsewhere.
  firstX_ = firstY_ = 0x7FFFFFFF;
  lastX_ = lastY_ = 0;
}

template <class Fragment>
bool ScanlineBuffer<Fragment>::Reset() {
  // Fails on a buffer that was never initialised or has been freed.
  if (!width_) return false;
  // The heads are emptied before the tiles are released, so spare tiles stay blank.
  for (const uint32_t t : taken_) std::fill_n(tiles_[t], kTileCells, -1);
  ForgetTouched();
  count_ = 0;
  blocks_.clear();
  const uint32_t blockBytes = kBlockFragments * uint32_t(sizeof(Fragment));
  // All fragments are dropped: count_ restarts at zero and the store is set up afresh for one
  // block at a time.
  return store_.Init(blockBytes, 1, blockBytes, 1) != 0;
}

template <class Fragment>
bool ScanlineBuffer<Fragment>::GrowStore() {
  // The whole next block is taken at once; the pool hands blocks out in table order.
  void* block = store_.Alloc(kBlockFragments * uint32_t(sizeof(Fragment)));
  if (!block) return false;
  if (blocks_.size() == blocks_.capacity()) {
    try {
      blocks_.reserve(blocks_.size() * 2 + 16);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  blocks_.push_back(static_cast<Fragment*>(block));
  // Refreshed after each push, since the reserve above can move the vector's data.
  blockPtrs_ = blocks_.data();
  return true;
}

template <class Fragment>
bool ScanlineBuffer<Fragment>::AddFragment(int x, int y, const Fragment& f) {
  // Fails on an uninitialised buffer or when the count has reached the 32-bit limit; x and y must
  // already lie inside the buffer, as nothing here checks them.
  if (!width_ || count_ == 0xFFFFFFFFu) return false;
  const size_t t = TileIndex(x, y);
  int32_t* tile = tiles_[t];
  if (tile == blank_ && !(tile = TakeTile(t))) return false;
  // The index splits into block count_ >> kBlockShift and slot count_ & (kBlockFragments - 1),
  // which needs kBlockFragments to be 2 to the kBlockShift; a new block is taken whenever the slot
  // comes back to zero.
  if ((count_ & (kBlockFragments - 1)) == 0 && !GrowStore()) return false;
  const int32_t index = int32_t(count_);
  Fragment& g = blockPtrs_[count_ >> kBlockShift][count_ & (kBlockFragments - 1)];
  g = f;
  int32_t& head = tile[Cell(x, y)];
  // Pushed at the front of the cell's chain, so a chain holds its newest fragment first.
  g.next = head;
  head = index;
  ++count_;
  // The touched box grows to hold every cell that was written.
  if (x < firstX_) firstX_ = x;
  if (x > lastX_) lastX_ = x;
  if (y < firstY_) firstY_ = y;
  if (y > lastY_) lastY_ = y;
  return true;
}

template <class Fragment>
void ScanlineBuffer<Fragment>::Free() {
  headPool_.FreeAll();
  store_.FreeAll();
  // Swapping with empty vectors gives the capacity back, which clear() would keep.
  std::vector<int32_t*>().swap(tileVec_);
  std::vector<uint32_t>().swap(taken_);
  std::vector<int32_t*>().swap(spare_);
  std::vector<Fragment*>().swap(blocks_);
  tiles_ = nullptr;
  blockPtrs_ = nullptr;
  width_ = height_ = 0;
  tilesX_ = tilesY_ = 0;
  count_ = 0;
  firstX_ = firstY_ = 0x7FFFFFFF;
  lastX_ = lastY_ = 0;
}

// Built here for the two fragment types the drawing code uses.
template class ScanlineBuffer<PixelFragment>;
template class ScanlineBuffer<ResolvedFragment>;

// ---------------------------------------------------------------------------------------
// free functions

float ComputeStrokeAlpha(float x, float y, float radius, float gain, float aspectX,
                         float aspectY) {
  // The coverage in [0, 1] of the point (x, y) from the centre of an elliptical tip: its depth
  // inside the rim times gain, capped at 1. With radius 3, gain 0.5 and a point (2, 0) on a round
  // tip, d = 1 and the coverage is 0.5.
  float d;
  if (y == 0.0f && aspectX == 1.0f) {
    // Round tip on its own axis: the rim distance is radius - |x| and no square root is needed.
    d = radius - std::fabs(x);
    if (d <= 0.0f) return 0.0f;
  } else {
    // Dividing by the aspects turns the ellipse into a circle of the given radius; with aspectX
    // 0.5 and x = 1, sx = 2, q = 4 and d = 1, which the scale below halves to 0.5.
    const float sx = aspectX == 1.0f ? x : x / aspectX;
    const float sy = aspectY == 1.0f ? y : y / aspectY;
    const float q = sx * sx + sy * sy;
    if (q >= radius * radius) return 0.0f;
    d = radius - std::sqrt(q);
    if (aspectX != 1.0f || aspectY != 1.0f) {
      // The exact centre is fully covered, which also keeps the scale below from dividing by zero.
      if (q == 0.0f) return 1.0f;
      // The rim distance measured in unscaled units.
      d *= std::sqrt((x * x + y * y) / q);
    }
  }
  if (gain != 1.0f) d *= gain;
  return d > 1.0f ? 1.0f : d;
}

void ApplyColorVariation(float color[3], const float variation[3], int hsvMode) {
  // No variation leaves the colour untouched, even out of range.
  if (variation[0] == 0.0f && variation[1] == 0.0f && variation[2] == 0.0f) return;
  if (hsvMode == 0) {
    for (int i = 0; i < 3; ++i) color[i] = Clamp01(color[i] + variation[i]);
    return;
  }
  Color hsv = RGBtoHSV(Color(color[0], color[1], color[2]));
  // The hue shift is three quarters of the given variation: h = 0.9 with variation 0.4 gives 1.2,
  // which the loops below wrap to 0.2.
  float h = hsv.r + 0.75f * variation[0];
  // Hue wraps around; far-out values (never from a sane brush) are brought in at once.
  if (h > 4.0f || h < -4.0f) h -= std::floor(h);
  while (h > 1.0f) h -= 1.0f;
  while (h < 0.0f) h += 1.0f;
  hsv.r = Clamp01(h);
  hsv.g = Clamp01(hsv.g + variation[1]);
  hsv.b = Clamp01(hsv.b + variation[2]);
  const Color rgb = HSVtoRGB(hsv);
  color[0] = rgb.r;
  color[1] = rgb.g;
  color[2] = rgb.b;
}

// ---------------------------------------------------------------------------------------
// canvas set-up

void DrawContext::Release() {
  stroke_.Free();
  canvas_.Free();
  std::vector<int>().swap(rowFirst_);
  std::vector<int>().swap(rowLast_);
  std::vector<float>().swap(subWeights_);
  std::vector<int32_t*>().swap(subCells_);
  std::vector<float>().swap(kernel_);
  ring_.Free();
  sources_.Free();
  std::vector<int>().swap(sourceX_);
  std::vector<int>().swap(ringFirst_);
  std::vector<int>().swap(ringLast_);
  // Back to the state before Setup; ready_ false makes every drawing call return at once.
  outWidth_ = outHeight_ = width_ = height_ = 0;
  n_ = 1;
  invN_ = 1;
  radius_ = 0;
  reach_ = 0;
  firstRow_ = lastRow_ = 0;
  ready_ = false;
}

bool DrawContext::Setup(int outputWidth, int outputHeight, int overSampling,
                        float antiAliasSize) {
  Release();
  // An over-sampling below 2 means one canvas pixel per output pixel.
  const int n = overSampling >= 2 ? overSampling : 1;
  const int64_t w = int64_t(outputWidth) * n, h = int64_t(outputHeight) * n;
  // Each canvas side is kept at or below 0x7FFFFFF pixels.
  if (outputWidth <= 0 || outputHeight <= 0 || w > 0x7FFFFFF || h > 0x7FFFFFF) return false;
  // A damaged value must not make the rim or the kernel unbounded.
  if (!(antiAliasSize >= 0.0f)) antiAliasSize = 0.0f;
  if (antiAliasSize > 64.0f) antiAliasSize = 64.0f;
  outWidth_ = outputWidth;
  outHeight_ = outputHeight;
  n_ = n;
  invN_ = 1.0f / float(n);
  width_ = int(w);
  height_ = int(h);
  if (!canvas_.Init(width_, height_) || !stroke_.Init(width_, height_)) {
    Release();
    return false;
  }
  // The rim softness is capped at one output pixel; the part of the anti-alias size above 1
  // becomes the filter radius below.
  softness_ = antiAliasSize < 1.0f ? antiAliasSize : 1.0f;
  // The rim ramps over n * softness canvas pixels: n = 4 and softness 0.5 give gain 0.5, a ramp
  // two canvas pixels wide. Zero softness makes any point inside the tip fully covered.
  gain_ = softness_ == 0.0f ? FLT_MAX : 1.0f / (float(n) * softness_);
  try {
    // A row is empty while its first column lies above its last.
    rowFirst_.assign(size_t(height_), width_);
    rowLast_.assign(size_t(height_), -width_);
    subWeights_.resize(size_t(n) * n);
    subCells_.resize(size_t(n) * n);
    float sum = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        // Sub-pixel centres lie in [-0.5, 0.5]; the Gaussian weights are made to sum to 1. For n =
        // 2 all four centres sit at plus or minus 0.25 and each weight is 0.25.
        const float u = (float(i) + 0.5f) / float(n) - 0.5f;
        const float v = (float(j) + 0.5f) / float(n) - 0.5f;
        subWeights_[i * n + j] = std::exp(-(u * u + v * v));
        sum += subWeights_[i * n + j];
      }
    }
    for (float& wt : subWeights_) wt /= sum;
    const float excess = antiAliasSize - 1.0f;
    // The filter radius in canvas pixels, rounded up to reach_: size 1.5 with n = 4 gives radius 2
    // and reach 2, while radius 2.1 gives reach 3.
    radius_ = float(n) * (excess > 0.0f ? excess : 0.0f);
    reach_ = int(radius_ + 0.9999f);
    if (reach_ > 0) {
      const int side = 2 * reach_ + 1;
      kernel_.resize(size_t(side) * side);
      float ksum = 0;
      const float r2 = radius_ * radius_;
      for (int l = -reach_; l <= reach_; ++l) {
        for (int m = -reach_; m <= reach_; ++m) {
          // Gaussian falloff over the radius, normalised below so that spreading keeps the total.
          const float v = std::exp(-float(l * l + m * m) / r2);
          kernel_[(l + reach_) * side + (m + reach_)] = v;
          ksum += v;
        }
      }
      for (float& v : kernel_) v /= ksum;
      // The ring holds side rows of the canvas width, each canvas row going to row y % side;
      // sources_ holds one canvas row of spreading pixels.
      if (!ring_.Resize(size_t(side) * width_) || !sources_.Resize(size_t(width_))) {
        Release();
        return false;
      }
      sourceX_.resize(size_t(width_));
      // Every ring row starts with an empty span.
      ringFirst_.assign(size_t(side), width_);
      ringLast_.assign(size_t(side), -1);
    }
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  firstRow_ = height_;
  lastRow_ = -height_;
  prevEndX_ = kNoEnd;
  // The camera is copied once per Setup; SampleAt unprojects through this copy.
  camera_ = GetLineEngineGlobals().camera;
  ready_ = true;
  return true;
}

void DrawContext::Clear() {
  if (!ready_) return;
  const bool strokeReady = stroke_.Reset(), canvasReady = canvas_.Reset();
  // A failed reset leaves lost_ set, which the resolve calls report.
  lost_ = !strokeReady || !canvasReady;
  for (int y = 0; y < height_; ++y) {
    rowFirst_[y] = width_;
    rowLast_[y] = -width_;
  }
  firstRow_ = height_;
  lastRow_ = -height_;
}

void DrawContext::WatchAbort(CheckAbortCallback* abort) {
  abort_ = abort;
  area_ = 0;
  stopped_ = false;
}

// True once drawing should stop. The abort callback is asked only after every kAbortArea pixels of
// boxes, and a stop holds until WatchAbort is called again.
bool DrawContext::StopBefore(int64_t area) {
  if (stopped_) return true;
  if (!abort_) return false;
  area_ += area;
  if (area_ < kAbortArea) return false;
  area_ = 0;
  stopped_ = abort_->Check() != 0;
  return stopped_;
}

void DrawContext::BeginStroke(float dirX, float dirY) {
  // Forgets the previous end so the first piece draws its start cap; the direction is the
  // reference that stamp rotations are measured from.
  prevEndX_ = kNoEnd;
  refX_ = dirX;
  refY_ = dirY;
}

// ---------------------------------------------------------------------------------------
// values along a piece

// What a rasteriser needs of a piece, fixed for its length.
struct DrawContext::Piece {
  const StrokeSample* a;
  const StrokeSample* b;
  float ax, ay, qx, qy;  // canvas start and vector
  bool needPoint;        // a camera-space point is wanted
  bool maps;             // the shade context is placed
  bool constantColor;    // no colour map: one colour for the whole piece
  float color[3];
};

// One point along a piece: z its camera depth, g the size factor and h the alpha factor from the
// reduction and damping curves, weight the map coordinate along the line.
struct DrawContext::Sample {
  float z;
  float g, h;
  Point3 camPoint;
  float weight;
  float px, py;  // canvas position
};

void DrawContext::PreparePiece(const StrokeSample& a, const StrokeSample& b, float ax, float ay,
                               float qx, float qy, const BrushParams& p, Piece& piece) const {
  piece.a = &a;
  piece.b = &b;
  piece.ax = ax;
  piece.ay = ay;
  piece.qx = qx;
  piece.qy = qy;
  // Maps are read only when there is a shade context to place.
  piece.maps = (p.sizeMap || p.colorMap) && p.lineShadeContext;
  piece.needPoint = p.zScaleObjectEnable || p.zAlphaObjectEnable || p.sizeMap || p.colorMap;
  piece.constantColor = !p.colorMap;
  // Without a colour map the colour is fixed for the piece and worked out once here.
  if (piece.constantColor) BaseColor(p, nullptr, piece.color);
}

void DrawContext::SampleAt(float f, const Piece& piece, const BrushParams& p, Sample& s) const {
  const StrokeSample& a = *piece.a;
  const StrokeSample& b = *piece.b;
  const bool parallel = camera_.Parallel();
  // The ends take the sample depths exactly.
  if (f <= 0.0f) {
    s.z = a.z;
  } else if (f >= 1.0f) {
    s.z = b.z;
  } else if (parallel) {
    s.z = (1.0f - f) * a.z + f * b.z;
  } else {
    // In perspective 1/z is linear on screen, so z = a.z * b.z / ((a.z - b.z) f + b.z): a.z = -10,
    // b.z = -20 and f = 0.5 give -13.33, not -15.
    const float div = (a.z - b.z) * f + b.z;
    s.z = div == 0.0f ? 0.0f : a.z * b.z / div;
  }
  s.px = piece.ax + f * piece.qx;
  s.py = piece.ay + f * piece.qy;
  if (piece.needPoint) {
    // Canvas to output pixels, then back through the camera's centre and scale; in perspective the
    // offset is multiplied by the depth, and a zero depth is replaced by a tiny one.
    const float sx = s.px * invN_, sy = s.py * invN_;
    if (parallel) {
      s.camPoint = Point3((sx - camera_.xc) / camera_.xscale, (sy - camera_.yc) / camera_.yscale,
                          s.z);
    } else {
      const float z = s.z == 0.0f ? 1e-6f : s.z;
      s.camPoint = Point3((sx - camera_.xc) * z / camera_.xscale,
                          (sy - camera_.yc) * z / camera_.yscale, z);
    }
  }
  s.g = 1.0f;
  s.h = 1.0f;
  if (p.sizeReductionCurve) {
    s.g = ReductionAt(p.sizeReductionCurve, p.time, p.zScaleObjectEnable, p.zScaleObjectPos,
                      p.zScaleMin, p.zScaleInvRange, s.camPoint, s.z);
  }
  if (p.alphaReductionCurve) {
    s.h = ReductionAt(p.alphaReductionCurve, p.time, p.zAlphaObjectEnable, p.zAlphaObjectPos,
                      p.zAlphaMin, p.zAlphaInvRange, s.camPoint, s.z);
  }
  if (p.sizeDampCurve || p.alphaDampCurve) {
    // The position along the whole stroke, from which the damping curves are read.
    const float sp = Clamp01((1.0f - f) * a.pos + f * b.pos);
    if (p.sizeDampCurve) s.g *= p.sizeDampCurve->GetValue(p.time, sp);
    if (p.alphaDampCurve) s.h *= p.alphaDampCurve->GetValue(p.time, sp);
  }
  if (piece.maps) {
    float w = Clamp01((1.0f - f) * a.weight + f * b.weight);
    if (!parallel) {
      // Map coordinates follow the surface, not the screen.
      const float div = (p.zStart - p.zEnd) * w + p.zEnd;
      // The same 1/z correction as the depth, using the depths at the map's two ends.
      w = div == 0.0f ? 0.0f : p.zStart * w / div;
    }
    s.weight = w;
  } else {
    s.weight = 0.0f;
  }
}

float DrawContext::SizeMapFactor(const BrushParams& p) const {
  // Moves the map value toward 1 as the amount drops: a map value of 0.4 with amount 0.5 gives
  // 0.7.
  const float m = EvalLineMapMono(p.sizeMap, p.lineShadeContext);
  return Clamp01((m - 1.0f) * p.sizeMapAmount + 1.0f);
}

void DrawContext::BaseColor(const BrushParams& p, const Piece* piece, float c[3]) const {
  // Order: base colour, then the colour map blended by its opacity, then the override, then the
  // variation.
  c[0] = p.color[0];
  c[1] = p.color[1];
  c[2] = p.color[2];
  // A null piece, as in PreparePiece, skips the map, which is why only map-free pieces get a
  // constant colour.
  if (p.colorMap && piece && piece->maps) {
    float m[3];
    EvalLineMapColor(p.colorMap, p.lineShadeContext, m);
    for (int i = 0; i < 3; ++i) c[i] = Clamp01(c[i] + (m[i] - c[i]) * p.colorMapOpacity);
  }
  if (p.colorOverride) {
    for (int i = 0; i < 3; ++i)
      c[i] = c[i] + (p.colorOverrideColor[i] - c[i]) * p.colorOverrideAmount;
  }
  ApplyColorVariation(c, p.colorVariation, p.colorModType);
}

void DrawContext::SampleColor(const Piece& piece, const BrushParams& p, float c[3]) const {
  if (piece.constantColor) {
    c[0] = piece.color[0];
    c[1] = piece.color[1];
    c[2] = piece.color[2];
  } else {
    BaseColor(p, &piece, c);
  }
}

void DrawContext::Place(const Sample& s, float stepX, float stepY, BrushParams& p) const {
  // The context is placed in output pixels, with the step along the piece.
  PlaceLineShadeContext(p.lineShadeContext, s.px * invN_, s.py * invN_, stepX, stepY,
                        s.camPoint, s.weight);
}

float DrawContext::TipRadius(const BrushParams& p) const {
  const float w = p.strokeSize;
  // The tip radius in canvas pixels: width 3, softness 0.5 and n = 2 give (3 + 1 + 0.5) / 2 * 2 =
  // 4.5; width 1 gives 1.5 * 0.5 * 2 = 1.5.
  const float out = w >= 2.0f ? (w + 1.0f + softness_) * 0.5f : (softness_ + 1.0f) * (w * 0.5f);
  return float(n_) * out;
}

void DrawContext::TipStretch(const BrushParams& p, float& fx, float& fy) {
  // The stretch is a percentage; a positive one narrows the tip along its first axis, a negative
  // one along its second: 20 gives fx = 1 / (5 * 0.2 + 1) = 0.5.
  const float e = p.tipStretch * 0.01f;
  fx = fy = 1.0f;
  if (e > 0.0f) fx = 1.0f / (5.0f * e + 1.0f);
  else if (e < 0.0f) fy = 1.0f / (1.0f - 5.0f * e);
}

// ---------------------------------------------------------------------------------------
// the simple tip, swept along the piece

void DrawContext::DrawStretchedTipSegment(const StrokeSample& a, const StrokeSample& b, int kind,
                                          BrushParams& p) {
  if (!ready_) return;
  CanvasPiece c;
  if (!ToCanvas(a, b, float(n_), c)) return;
  const float ax = c.ax, ay = c.ay, bx = c.bx, by = c.by, qx = c.qx, qy = c.qy, len = c.len;
  const float rho = TipRadius(p);
  float fx, fy;
  TipStretch(p, fx, fy);
  const float ct = p.tipCos, st = p.tipSin;
  // The tip's two axes, turned by the tip angle.
  const float a1x = ct, a1y = -st, a2x = -st, a2y = -ct;
  // Band vector: the point of the tip ellipse farthest from the line along q.
  const float ux = qx / len, uy = qy / len;
  float tc = fx * Cross(a1x, a1y, ux, uy), ts = fy * Cross(a2x, a2y, ux, uy);
  const float tl = std::sqrt(tc * tc + ts * ts);
  if (tl > 0.0f) {
    tc /= tl;
    ts /= tl;
  }
  // A point c of the band is pq * q + o * s, with pq running 0 to 1 along the piece and o running
  // -1 to 1 across it.
  const float sx = rho * (fx * tc * a1x + fy * ts * a2x);
  const float sy = rho * (fx * tc * a1y + fy * ts * a2y);
  const float sLen = std::sqrt(sx * sx + sy * sy);

  float dmax = 1.0f;
  if (p.sizeDampCurve) {
    // The damping curve is read twice per canvas pixel of length, at least twice in all, for the
    // largest size factor, which bounds the box: a length of 10.4 gives 20 readings.
    const int steps = int(len) * 2 > 2 ? int(len) * 2 : 2;
    dmax = -FLT_MAX;
    for (int i = 0; i < steps; ++i) {
      const float f = float(i) / float(steps - 1);
      const float sp = Clamp01((1.0f - f) * a.pos + f * b.pos);
      const float v = p.sizeDampCurve->GetValue(p.time, sp);
      if (v > dmax) dmax = v;
    }
  }
  const float reach = dmax * rho;
  int x0 = int((ax < bx ? ax : bx) - reach - 1.0f), y0 = int((ay < by ? ay : by) - reach - 1.0f);
  int x1 = int(reach + (ax > bx ? ax : bx) + 1.0f), y1 = int(reach + (ay > by ? ay : by) + 1.0f);
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width_) x1 = width_;
  if (y1 > height_) y1 = height_;
  // The abort check is charged with the box area before any pixel is drawn.
  if (x0 < x1 && y0 < y1 && StopBefore(int64_t(x1 - x0) * (y1 - y0))) return;

  const float det = Cross(qx, qy, sx, sy);
  // A band along the piece itself, or one of no width, covers nothing.
  if (det == 0.0f) return;
  const float invDet = 1.0f / det;
  // Only an exact match with the previous end counts as continuing it.
  const bool continues = ax == prevEndX_ && ay == prevEndY_;
  Piece piece;
  PreparePiece(a, b, ax, ay, qx, qy, p, piece);
  // Shade-context step: one canvas pixel along the piece, in output pixels.
  const float stepX = ux * invN_, stepY = uy * invN_;
  Sample s;
  float color[3];
  for (int y = y0; y < y1; ++y) {
    const float cy = float(y) + 0.5f - ay;
    // The band's columns in this row (O is linear in x), a pixel wider each side; the exact
    // test below decides.
    int rx0 = x0, rx1 = x1;
    if (qy != 0.0f) {
      // With o = 0, cx = qx * cy / qy gives the band's centre column, and |o| <= dmax bounds the
      // offset from it by |dmax * det / qy|.
      const float mid = ax - 0.5f + qx * cy / qy;
      const float half = std::fabs(dmax * det / qy);
      const float lo = mid - half - 1.0f, hi = mid + half + 2.0f;
      if (lo > float(rx0)) rx0 = lo < float(x1) ? int(lo) : x1;
      if (hi < float(rx1)) rx1 = hi > float(x0) ? int(hi) : x0;
    }
    for (int x = rx0; x < rx1; ++x) {
      const float cx = float(x) + 0.5f - ax;
      // pq and o solve c = pq * q + o * s by Cramer's rule.
      const float pq = Cross(cx, cy, sx, sy) * invDet;
      const float o = Cross(qx, qy, cx, cy) * invDet;
      // Written so that a NaN offset is skipped too.
      if (!(o >= -dmax && o <= dmax)) continue;
      if (pq <= 0.0f && continues) continue;  // the previous piece's end cap drew there
      SampleAt(pq, piece, p, s);
      if (piece.maps) {
        Place(s, stepX, stepY, p);
        if (p.sizeMap) s.g *= SizeMapFactor(p);
      }
      // A sample whose size or alpha factor has fallen to zero, or to NaN, draws nothing.
      if (!(s.g > 0.0f && s.h > 0.0f)) continue;
      float cov;
      if (pq >= 0.0f && pq <= 1.0f) {
        // Inside the band the rim distance is taken across it, so the band's width follows the
        // size factor.
        cov = ComputeStrokeAlpha(o * sLen, 0.0f, s.g * sLen, gain_, 1.0f, 1.0f);
      } else {
        // Beyond either end an elliptical cap is drawn around that end, in the tip's axes and with
        // its stretch.
        const float ex = pq < 0.0f ? cx : float(x) + 0.5f - bx;
        const float ey = pq < 0.0f ? cy : float(y) + 0.5f - by;
        cov = ComputeStrokeAlpha(ex * ct - ey * st, -(ex * st + ey * ct), s.g * rho, gain_, fx,
                                 fy);
      }
      if (!(cov > 0.0f)) continue;
      SampleColor(piece, p, color);
      cov *= s.h;
      // The depth is passed as -z, so the nearer fragment has the smaller value.
      if (cov > 0.0f) AddToStroke(x, y, color, cov, -s.z, uint32_t(kind));
    }
  }
  // Kept so that the next piece can tell whether it continues this one.
  prevEndX_ = bx;
  prevEndY_ = by;
}

// ---------------------------------------------------------------------------------------
// the image tip, stamped along the piece

void DrawContext::DrawPlainTipSegment(const StrokeSample& a, const StrokeSample& b, int kind,
                                      BrushParams& p) {
  if (!ready_) return;
  CanvasPiece c;
  const float n = float(n_);
  if (!ToCanvas(a, b, n, c)) return;
  const float ax = c.ax, ay = c.ay, bx = c.bx, by = c.by, qx = c.qx, qy = c.qy, len = c.len;
  Stamp st;
  st.rho = TipRadius(p);
  TipStretch(p, st.fx, st.fy);
  st.gamma = 1.0f;
  st.eta = 0.0f;
  st.kind = uint32_t(kind);
  Piece piece;
  PreparePiece(a, b, ax, ay, qx, qy, p, piece);
  Sample s;
  // m = floor(2 * len / n) + 1 stamp steps, so stamps sit at most half an output pixel apart: len
  // 6 with n = 2 gives m = 7 and eight stamps.
  const int m = 1 - int(-2.0f * len / n);
  // The shade-context step is one stamp step in output pixels.
  const float stepX = qx / (float(m) * n), stepY = qy / (float(m) * n);

  if (p.strokeType == 1) {
    const float ux = qx / len, uy = qy / len;
    // Stroke type 1 turns each stamp with the piece: gamma and eta are the cosine and sine of its
    // direction against the stroke's reference direction.
    st.gamma = refX_ * ux + refY_ * uy;
    st.eta = refY_ * ux - refX_ * uy;
    const float ex = ax - prevEndX_, ey = ay - prevEndY_;
    // A joint counts when the previous end lies within one canvas pixel and the direction has
    // turned so that the dot product falls below 0.99.
    if (prevEndX_ != kNoEnd && ux * prevDirX_ + uy * prevDirY_ < 0.99f &&
        std::sqrt(ex * ex + ey * ey) < 1.0f) {
      // A sharp turn at a joint: filled from the new direction back to the old one.
      SampleAt(0.0f, piece, p, s);
      if (piece.maps) Place(s, stepX, stepY, p);
      if (s.g > 0.0f && s.h > 0.0f) {
        // The sign of the turn picks which way the corner stamps rotate.
        const float turn = uy * prevDirX_ - ux * prevDirY_;
        const float rs = kTurnSin * (turn >= 0.0f ? -1.0f : 1.0f);
        float vx = ux, vy = uy;
        Stamp corner = st;
        corner.x = ax;
        corner.y = ay;
        corner.radius = s.g * st.rho;
        corner.alpha = s.h;
        corner.depth = -a.z;
        // Each stamp turns 8 degrees further, and the loop stops as soon as the direction has
        // crossed the old one; 64 steps span more than a full turn.
        for (int guard = 0; guard < 64; ++guard) {
          corner.gamma = vx * refX_ + vy * refY_;
          corner.eta = vx * refY_ - vy * refX_;
          DrawStamp(corner, piece, p);
          const float nx = vx * kTurnCos - vy * rs, ny = vx * rs + vy * kTurnCos;
          vx = nx;
          vy = ny;
          if (!((vy * prevDirX_ - vx * prevDirY_) * turn > 0.0f)) break;
        }
      }
    }
    // Only this stroke type keeps the previous direction.
    prevDirX_ = ux;
    prevDirY_ = uy;
  }

  const bool continues = ax == prevEndX_ && ay == prevEndY_;
  // A continuing piece skips its first stamp, which the previous piece's last stamp already drew.
  for (int i = continues ? 1 : 0; i <= m; ++i) {
    const float f = float(i) / float(m);
    SampleAt(f, piece, p, s);
    if (!(s.g > 0.0f && s.h > 0.0f)) continue;
    if (piece.maps) Place(s, stepX, stepY, p);
    st.x = s.px;
    st.y = s.py;
    st.radius = s.g * st.rho;
    st.alpha = s.h;
    st.depth = -s.z;
    DrawStamp(st, piece, p);
  }
  prevEndX_ = bx;
  prevEndY_ = by;
}

void DrawContext::DrawStamp(const Stamp& st, const Piece& piece, BrushParams& p) {
  float rs = st.radius;
  // The size map is read at the context the caller placed for this stamp.
  if (p.sizeMap && piece.maps) rs *= SizeMapFactor(p);
  if (!(rs > 0.0f)) return;
  float color[3];
  SampleColor(piece, p, color);
  // The unclipped corner is kept, as it picks the lattice cell below.
  const int bx0 = int(st.x - rs), by0 = int(st.y - rs);
  int x0 = bx0, y0 = by0;
  int x1 = int(st.x + rs) + 1, y1 = int(st.y + rs) + 1;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width_) x1 = width_;
  if (y1 > height_) y1 = height_;
  if (x0 >= x1 || y0 >= y1) return;
  if (StopBefore(int64_t(x1 - x0) * (y1 - y0))) return;
  BrushTextureCache* cache = p.textureCache;
  if (!cache) return;
  if (p.strokeType == 2 && p.lattice && p.lattice->Ready()) {
    // Stroke type 2 picks a texture variant from the lattice at the output cell of the stamp's
    // corner: a value of 0.6 with five variants picks variant 3.
    const float v = p.lattice->CellValue(bx0 / n_, by0 / n_);
    cache->Select(p.detail, int(v * float(cache->VariantCount())));
  }
  // gamma is 1 only when the stamp faces the reference direction, which then needs no rotation.
  const bool rotated = st.gamma < 1.0f;
  // Texture coordinates cover the stamp's diameter, one texture width for 2 * rs canvas pixels.
  const float inv = 1.0f / (2.0f * rs);
  cache->SetStep(st.gamma * inv, st.eta * inv);
  const float ct = p.tipCos, sn = p.tipSin;
  float ux = ct, uy = -sn, vx = -sn, vy = -ct;
  if (rotated) {
    // The tip axes are turned by the stamp's direction, the same way as the texture steps.
    const float rux = uy * st.eta + ux * st.gamma, ruy = uy * st.gamma - ux * st.eta;
    const float rvx = vy * st.eta + vx * st.gamma, rvy = vy * st.gamma - vx * st.eta;
    ux = rux;
    uy = ruy;
    vx = rvx;
    vy = rvy;
  }
  for (int y = y0; y < y1; ++y) {
    const float ey = float(y) + 0.5f - st.y;
    const float oq = ey * inv;
    const float o0 = (float(x0) + 0.5f - st.x) * inv;
    // The row's first pixel in texture coordinates, shifted by 0.5 so that the stamp centre reads
    // the texture centre.
    if (rotated)
      cache->SetPosition(o0 * st.gamma - oq * st.eta + 0.5f, oq * st.gamma + o0 * st.eta + 0.5f);
    else
      cache->SetPosition(o0 + 0.5f, oq + 0.5f);
    for (int x = x0; x < x1; ++x) {
      // Sample is called once for each column in order, after SetPosition for the row.
      const float tau = cache->Sample() * st.alpha;
      if (tau == 0.0f) continue;
      const float ex = float(x) + 0.5f - st.x;
      const float cov = tau * ComputeStrokeAlpha(ex * ux + ey * uy, ex * vx + ey * vy, rs, gain_,
                                                 st.fx, st.fy);
      if (cov > 0.0f) AddToStroke(x, y, color, cov, st.depth, st.kind);
    }
  }
}

// ---------------------------------------------------------------------------------------
// stroke buffer and merge

void DrawContext::AddToStroke(int x, int y, const float color[3], float coverage, float depth,
                              uint32_t kind) {
  // The unsigned casts reject negative coordinates and those past the edge with one compare each.
  if (!ready_ || unsigned(x) >= unsigned(width_) || unsigned(y) >= unsigned(height_)) return;
  int& first = rowFirst_.data()[y];
  int& last = rowLast_.data()[y];
  // The row's span and the row range widen to take the pixel, so the merge visits only touched
  // cells.
  if (x < first) first = x;
  if (x > last) last = x;
  if (y < firstRow_) firstRow_ = y;
  if (y > lastRow_) lastRow_ = y;
  // One fragment per kind and pixel: overlapping stamps add colour weighted by coverage, but the
  // coverage kept is the largest, so overlaps do not build up. The depth goes with the largest
  // coverage, and with the nearer on a tie.
  for (int32_t i = stroke_.Head(x, y); i >= 0;) {
    PixelFragment& f = stroke_.At(i);
    if (f.kind == kind) {
      f.red += coverage * color[0];
      f.green += coverage * color[1];
      f.blue += coverage * color[2];
      f.weight += coverage;
      if (coverage > f.coverage) {
        f.coverage = coverage;
        f.depth = depth;
      } else if (coverage == f.coverage && depth < f.depth) {
        f.depth = depth;
      }
      return;
    }
    i = f.next;
  }
  // The colour is stored already multiplied by coverage, with weight holding the sum of coverages.
  const PixelFragment f = {coverage, depth, kind, coverage * color[0], coverage * color[1],
                           coverage * color[2], coverage, -1};
  // A fragment that cannot be stored is dropped and marked lost.
  if (!stroke_.AddFragment(x, y, f)) lost_ = true;
}

void DrawContext::EndStroke(float alpha) {
  if (!ready_) return;
  // A stopped drawing is thrown away: merging a wide stroke costs about a second.
  if (stopped_) {
    for (int y = firstRow_; y <= lastRow_; ++y) {
      // Only the touched rows are reset, so a stopped stroke costs its rows and not the canvas.
      rowFirst_[y] = width_;
      rowLast_[y] = -width_;
    }
    firstRow_ = height_;
    lastRow_ = -height_;
    stroke_.Reset();
    return;
  }
  using Buffer = ScanlineBuffer<PixelFragment>;
  for (int y = firstRow_; y <= lastRow_; ++y) {
    int32_t* const* strokeTiles = stroke_.TileRow(y >> Buffer::kTileShift);
    const int xEnd = rowLast_[y];
    for (int x = rowFirst_[y]; x <= xEnd; ++x) {
      int32_t* tile = strokeTiles[x >> Buffer::kTileShift];
      if (!stroke_.Taken(tile)) {
        x |= Buffer::kTileMask;  // no fragment in the rest of this tile's row
        continue;
      }
      int32_t& cell = tile[Buffer::Cell(x, y)];
      const int32_t head = cell;
      // Each head is emptied as it is read, so the stroke buffer holds no chains once the merge is
      // done.
      cell = -1;
      for (int32_t i = head; i >= 0;) {
        const PixelFragment& f = stroke_.At(i);
        i = f.next;
        // c scales the stroke's coverage by its alpha, and w turns the colour sum into its average
        // times c. Stamps of coverage 0.5 and 1 in red add up to red 1.5 and weight 1.5; alpha 0.8
        // gives c = 0.8 and a red term of 0.8.
        const float c = alpha * f.coverage;
        if (!(c > 0.0f) || !(f.weight > 0.0f)) continue;
        const float w = c / f.weight;
        int32_t j = canvas_.Head(x, y);
        while (j >= 0 && canvas_.At(j).kind != f.kind) j = canvas_.At(j).next;
        if (j >= 0) {
          PixelFragment& g = canvas_.At(j);
          // Between strokes the coverage is again the largest, while colour and weight add, so the
          // canvas colour is a coverage-weighted sum.
          if (c > g.coverage) {
            g.coverage = c;
            g.depth = f.depth;
          } else if (c == g.coverage && f.depth < g.depth) {
            g.depth = f.depth;
          }
          g.red += w * f.red;
          g.green += w * f.green;
          g.blue += w * f.blue;
          g.weight += c;
        } else {
          const PixelFragment g = {c, f.depth, f.kind, w * f.red, w * f.green, w * f.blue, c, -1};
          if (!canvas_.AddFragment(x, y, g)) lost_ = true;
        }
      }
    }
    rowFirst_[y] = width_;
    rowLast_[y] = -width_;
  }
  firstRow_ = height_;
  lastRow_ = -height_;
  // Every head was emptied above: a long diagonal stroke must not cost its whole box.
  stroke_.ForgetTouched();
  // Reset then restarts the fragment store for the next stroke.
  stroke_.Reset();
}

// ---------------------------------------------------------------------------------------
// filter, reduction and the gray image

bool DrawContext::FilterCells::Resize(size_t count) {
  try {
    for (std::vector<float>* v : {&coverage, &red, &green, &blue, &weight}) v->assign(count, 0.0f);
    // Depth starts at FLT_MAX, so the first minimum taken keeps the incoming depth.
    depth.assign(count, FLT_MAX);
    kinds.assign(count, 0u);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  return true;
}

void DrawContext::FilterCells::Free() {
  for (std::vector<float>* v : {&coverage, &depth, &red, &green, &blue, &weight})
    std::vector<float>().swap(*v);
  std::vector<uint32_t>().swap(kinds);
}

namespace {

// One pixel's spread into the cells [m0, m1] around it along one kernel row. Each cell
// takes its terms in the order the pixels come, one multiply and one add each, so the
// sums are the same bits whichever way the loops are cut.
struct Spread {
  float* __restrict coverage;
  float* __restrict depth;
  float* __restrict red;
  float* __restrict green;
  float* __restrict blue;
  float* __restrict weight;
  uint32_t* __restrict kinds;

  void Add(int at, const float* __restrict k, int m0, int m1, float cov, float d, float r, float g,
           float b, float w, uint32_t kindMask) {
    // At least four cells take the vector path; the scalar loop finishes the rest.
    int m = m0;
    if (m1 - m0 >= 3) {
      // Four cells at a time: the same single-precision steps, side by side.
      const __m128 vc = _mm_set1_ps(cov), vr = _mm_set1_ps(r), vg = _mm_set1_ps(g);
      const __m128 vb = _mm_set1_ps(b), vw = _mm_set1_ps(w), vd = _mm_set1_ps(d);
      const __m128i vk = _mm_set1_epi32(int(kindMask));
      for (; m + 3 <= m1; m += 4) {
        const int i = at + m;
        const __m128 kw = _mm_loadu_ps(k + m);
        _mm_storeu_ps(coverage + i, _mm_add_ps(_mm_loadu_ps(coverage + i), _mm_mul_ps(vc, kw)));
        _mm_storeu_ps(red + i, _mm_add_ps(_mm_loadu_ps(red + i), _mm_mul_ps(vr, kw)));
        _mm_storeu_ps(green + i, _mm_add_ps(_mm_loadu_ps(green + i), _mm_mul_ps(vg, kw)));
        _mm_storeu_ps(blue + i, _mm_add_ps(_mm_loadu_ps(blue + i), _mm_mul_ps(vb, kw)));
        _mm_storeu_ps(weight + i, _mm_add_ps(_mm_loadu_ps(weight + i), _mm_mul_ps(vw, kw)));
        // min(d, depth) answers d < depth ? d : depth, as the single step below.
        _mm_storeu_ps(depth + i, _mm_min_ps(vd, _mm_loadu_ps(depth + i)));
        __m128i* kp = reinterpret_cast<__m128i*>(kinds + i);
        _mm_storeu_si128(kp, _mm_or_si128(_mm_loadu_si128(kp), vk));
      }
    }
    for (; m <= m1; ++m) {
      const int i = at + m;
      const float kw = k[m];
      coverage[i] += cov * kw;
      red[i] += r * kw;
      green[i] += g * kw;
      blue[i] += b * kw;
      weight[i] += w * kw;
      kinds[i] |= kindMask;
      depth[i] = d < depth[i] ? d : depth[i];
    }
  }
};

}  // namespace

// Spreads canvas row y into the ring rows within reach, for the columns x0 to x1.
void DrawContext::SpreadRow(int y, int x0, int x1) {
  const int r = reach_;
  const int side = 2 * r + 1;
  const float centre = kernel_[r * side + r];
  using Buffer = ScanlineBuffer<PixelFragment>;
  int32_t* const* tiles = canvas_.TileRow(y >> Buffer::kTileShift);
  // First the row's spreading pixels, each with its unfiltered values; the fragments keep the
  // centre's share.
  int count = 0;
  for (int x = x0; x <= x1; ++x) {
    const int32_t* tile = tiles[x >> Buffer::kTileShift];
    if (!canvas_.Taken(tile)) {
      x |= Buffer::kTileMask;
      continue;
    }
    int32_t i = tile[Buffer::Cell(x, y)];
    if (i < 0) continue;
    // A pixel spreads as one: the largest coverage of its kinds, the nearest depth, the union of
    // the kind bits, and the sums of colour and weight.
    float cov = 0, depth = FLT_MAX, red = 0, green = 0, blue = 0, w = 0;
    uint32_t kinds = 0;
    for (; i >= 0;) {
      PixelFragment& f = canvas_.At(i);
      if (f.coverage > cov) cov = f.coverage;
      if (f.depth < depth) depth = f.depth;
      kinds |= f.kind;
      red += f.red;
      green += f.green;
      blue += f.blue;
      w += f.weight;
      // The fragments keep only the kernel's centre share in place; the rest goes out through the
      // ring.
      f.coverage *= centre;
      f.red *= centre;
      f.green *= centre;
      f.blue *= centre;
      f.weight *= centre;
      i = f.next;
    }
    // A pixel whose fragments have no coverage does not spread.
    if (cov == 0.0f) continue;
    sourceX_[count] = x;
    sources_.coverage[count] = cov;
    sources_.depth[count] = depth;
    sources_.red[count] = red;
    sources_.green[count] = green;
    sources_.blue[count] = blue;
    sources_.weight[count] = w;
    sources_.kinds[count] = kinds;
    ++count;
  }
  if (count == 0) return;
  // Then kernel row by kernel row: a cell gets its terms from one canvas row at a time,
  // left to right, as if each pixel spread its whole square in turn.
  for (int l = -r; l <= r; ++l) {
    const int yy = y + l;
    if (yy < 0 || yy >= height_) continue;
    // Ring rows are reused modulo side, which leaves 2 * reach + 1 distinct rows for the rows in
    // reach.
    const int ringRow = yy % side;
    const size_t base = size_t(ringRow) * width_;
    // The ring row's span widens to the reach around the first and last sources, clipped to the
    // canvas.
    const int first = sourceX_[0] - r, last = sourceX_[count - 1] + r;
    if (first < ringFirst_[ringRow]) ringFirst_[ringRow] = first < 0 ? 0 : first;
    if (last > ringLast_[ringRow]) ringLast_[ringRow] = last >= width_ ? width_ - 1 : last;
    Spread to = {&ring_.coverage[base], &ring_.depth[base], &ring_.red[base],
                 &ring_.green[base],    &ring_.blue[base],  &ring_.weight[base],
                 &ring_.kinds[base]};
    // k is centred on the kernel row, so k[m] holds the weights for offsets m from -r to r.
    const float* k = &kernel_[(l + r) * side + r];
    for (int s = 0; s < count; ++s) {
      const int x = sourceX_[s];
      // The offsets are clipped so that no cell falls off the canvas.
      const int m0 = x - r < 0 ? -x : -r;
      const int m1 = x + r >= width_ ? width_ - 1 - x : r;
      const float cov = sources_.coverage[s], d = sources_.depth[s];
      const float red = sources_.red[s], green = sources_.green[s], blue = sources_.blue[s];
      const float w = sources_.weight[s];
      const uint32_t kinds = sources_.kinds[s];
      if (l != 0) {
        to.Add(x, k, m0, m1, cov, d, red, green, blue, w, kinds);
      } else {
        // The pixel itself keeps its centre share in its fragments.
        to.Add(x, k, m0, -1, cov, d, red, green, blue, w, kinds);
        to.Add(x, k, 1, m1, cov, d, red, green, blue, w, kinds);
      }
    }
  }
}

void DrawContext::CompleteRow(int y, int x0, int x1) {
  // Adds the spread gathered for row y to its fragments, then empties the ring row for reuse.
  const int side = 2 * reach_ + 1;
  const int ringRow = y % side;
  // Only the columns that took spread can hold anything.
  if (ringFirst_[ringRow] > x0) x0 = ringFirst_[ringRow];
  if (ringLast_[ringRow] < x1) x1 = ringLast_[ringRow];
  // The span is cleared here, since this ring row serves another canvas row next.
  ringFirst_[ringRow] = width_;
  ringLast_[ringRow] = -1;
  if (x0 > x1) return;
  const size_t base = size_t(ringRow) * width_;
  float* coverage = &ring_.coverage[base];
  float* depth = &ring_.depth[base];
  float* red = &ring_.red[base];
  float* green = &ring_.green[base];
  float* blue = &ring_.blue[base];
  float* weight = &ring_.weight[base];
  uint32_t* kinds = &ring_.kinds[base];
  for (int x = x0; x <= x1; ++x) {
    if (coverage[x] == 0.0f) continue;
    const float c = coverage[x], d = depth[x];
    const float r = red[x], g = green[x], b = blue[x], w = weight[x];
    uint32_t left = kinds[x];
    // Every fragment at the pixel takes the whole spread sum, whatever its kind.
    for (int32_t i = canvas_.Head(x, y); i >= 0;) {
      PixelFragment& f = canvas_.At(i);
      f.coverage += c;
      f.red += r;
      f.green += g;
      f.blue += b;
      f.weight += w;
      if (d < f.depth) f.depth = d;
      left &= ~f.kind;
      i = f.next;
    }
    // Kinds that only spread here get fragments of their own; each carries the mask
    // still left when it is made.
    for (uint32_t mask = left; mask;) {
      const PixelFragment f = {c, d, mask, r, g, b, w, -1};
      if (!canvas_.AddFragment(x, y, f)) lost_ = true;
      // Clearing the lowest bit each time: left = 0b0110 gives a fragment of kind 0b0110, then one
      // of kind 0b0100.
      mask &= mask - 1;
    }
  }
  // The cells are emptied for the row the ring brings here next.
  const size_t span = size_t(x1 - x0 + 1);
  std::fill_n(coverage + x0, span, 0.0f);
  std::fill_n(depth + x0, span, FLT_MAX);
  std::fill_n(red + x0, span, 0.0f);
  std::fill_n(green + x0, span, 0.0f);
  std::fill_n(blue + x0, span, 0.0f);
  std::fill_n(weight + x0, span, 0.0f);
  std::fill_n(kinds + x0, span, 0u);
}

void DrawContext::Filter() {
  // Nothing to do without a filter or on an empty canvas.
  if (reach_ > 0 && canvas_.FirstX() <= canvas_.LastX()) {
    // Only the touched rectangle and the filter's reach around it can hold fragments.
    int x0 = canvas_.FirstX() - reach_, x1 = canvas_.LastX() + reach_;
    int y0 = canvas_.FirstY() - reach_, y1 = canvas_.LastY() + reach_;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > width_ - 1) x1 = width_ - 1;
    if (y1 > height_ - 1) y1 = height_ - 1;
    // Spreading runs reach_ rows ahead of completion: row j is complete once rows up to j + reach_
    // have spread, and those rows write up to j + 2 * reach_, which the ring's side rows still
    // hold.
    int spread = y0;
    for (int j = y0; j <= y1; ++j) {
      const int last = j + reach_ < y1 ? j + reach_ : y1;
      for (; spread <= last; ++spread) SpreadRow(spread, x0, x1);
      CompleteRow(j, x0, x1);
    }
  }
}

template <class Sink>
void DrawContext::Reduce(int outW, int outH, int32_t unit, Sink& sink) {
  const int n = n_;
  // The output pixels whose blocks lie in the canvas's touched box.
  const int ox0 = canvas_.FirstX() / n, ox1 = canvas_.LastX() / n;
  const int oy0 = canvas_.FirstY() / n, oy1 = canvas_.LastY() / n;
  const int subCount = n * n;
  using Buffer = ScanlineBuffer<PixelFragment>;
  int32_t** cells = subCells_.data();
  for (int oy = oy0; oy <= oy1; ++oy) {
    const int by = oy * n;
    const int ty0 = by >> Buffer::kTileShift, ty1 = (by + n - 1) >> Buffer::kTileShift;
    for (int ox = ox0; ox <= ox1; ++ox) {
      const int bx = ox * n;
      // Most blocks are empty: a column of untaken tiles is passed over at once, up to the
      // first block that reaches into the next column.
      const int tx = bx >> Buffer::kTileShift;
      bool taken = false;
      for (int ty = ty0; ty <= ty1 && !taken; ++ty) taken = canvas_.Taken(tx, ty);
      if (!taken) {
        // The first output column whose block starts in the next tile column; the skip only moves
        // forward.
        const int next = ((tx + 1) << Buffer::kTileShift) / n;
        if (next > ox) {
          ox = next - 1;
          continue;
        }
      }
      // Then a plain look at the heads before anything else.
      bool any = false;
      for (int i = 0; i < n && !any; ++i)
        for (int j = 0; j < n; ++j)
          if (canvas_.Head(bx + j, by + i) >= 0) {
            any = true;
            break;
          }
      if (!any) continue;
      for (int i = 0, s = 0; i < n; ++i)
        for (int j = 0; j < n; ++j, ++s) cells[s] = &canvas_.Head(bx + j, by + i);
      // One pass per kind: the kind of the first non-empty cell's head is pulled out of every
      // cell, so each pass removes at least that head and the loop ends.
      for (;;) {
        int first = -1;
        for (int s = 0; s < subCount; ++s) {
          if (*cells[s] >= 0) {
            first = s;
            break;
          }
        }
        if (first < 0) break;
        const PixelFragment& head = canvas_.At(*cells[first]);
        const uint32_t kappa = head.kind;
        float largest = head.coverage;
        float depth = head.depth;
        float cov = 0, r = 0, g = 0, b = 0, w = 0;
        // Cells before first are already empty.
        for (int s = first; s < subCount; ++s) {
          int32_t* link = cells[s];
          while (*link >= 0 && canvas_.At(*link).kind != kappa) link = &canvas_.At(*link).next;
          if (*link < 0) continue;
          const PixelFragment& f = canvas_.At(*link);
          *link = f.next;
          if (!(f.coverage > 0.0f)) continue;
          const float sw = subWeights_[s];
          // The sub-pixel weights sum to 1, so the block's coverage is their weighted mean, with
          // empty cells adding nothing.
          cov += sw * f.coverage;
          r += sw * f.red;
          g += sw * f.green;
          b += sw * f.blue;
          w += sw * f.weight;
          if (f.coverage > largest) {
            largest = f.coverage;
            depth = f.depth;
          } else if (f.coverage == largest && f.depth < depth) {
            depth = f.depth;
          }
        }
        // Blocks past the output size are still unlinked, but no fragment is made for them.
        if (ox < outW && oy < outH) {
          // Coverage is capped at 1, and the fragment carries the unit that made it.
          const ResolvedFragment rf = {cov < 1.0f ? cov : 1.0f, depth, kappa, unit, r, g, b, w, -1};
          if (!sink.Add(ox, oy, rf)) lost_ = true;
        }
      }
      sink.PixelDone(ox, oy);
    }
  }
  sink.Done();
  // The reduction unlinked every fragment: nothing is left for the next clear to visit.
  canvas_.ForgetTouched();
}

namespace {

// Into the draw buffers, to be composited with the other units.
struct BufferSink {
  ScanlineBuffer<ResolvedFragment>& frags;
  bool Add(int x, int y, const ResolvedFragment& f) { return frags.AddFragment(x, y, f); }
  void PixelDone(int, int) {}
  void Done() {}
};

// Blends one pixel's fragments (list in chain order, reordered here) onto px: larger kind
// first (the outline bit last, on top), within a kind the farther first, each unit with its
// blend mode. False when nothing was drawn there.
bool BlendFragments(PixelRGBA16& px, std::vector<const ResolvedFragment*>& list,
                    const std::vector<int*>& units) {
  // Insertion sort: larger kind first and, within a kind, the larger depth value first; being
  // stable, it keeps chain order for ties.
  for (size_t i = 1; i < list.size(); ++i) {
    const ResolvedFragment* f = list[i];
    size_t j = i;
    while (j > 0 && (list[j - 1]->kind < f->kind ||
                     (list[j - 1]->kind == f->kind && list[j - 1]->depth < f->depth))) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = f;
  }
  float c[3] = {Bitmap::FromChannel(px.r), Bitmap::FromChannel(px.g), Bitmap::FromChannel(px.b)};
  float al = Bitmap::FromChannel(px.a);
  bool changed = false;
  const int* prevRef = nullptr;
  bool havePrev = false;
  Color runColor(0, 0, 0);
  const size_t count = list.size();
  // Runs of one unit blend as one layer, at the largest coverage in the run.
  for (size_t i = 0; i < count;) {
    const int32_t unit = list[i]->unit;
    size_t end = i;
    float cov = 0;
    while (end < count && list[end]->unit == unit) {
      if (list[end]->coverage > cov) cov = list[end]->coverage;
      ++end;
    }
    const int* ref = unit >= 0 && size_t(unit) < units.size() ? units[unit] : nullptr;
    // The averaged colour is worked out again only when the blend reference changes, across every
    // following fragment that shares it.
    if (!havePrev || ref != prevRef) {
      // Passes of one unit share one averaged colour.
      float r = 0, g = 0, b = 0, wsum = 0;
      for (size_t k = i; k < count; ++k) {
        const int32_t u = list[k]->unit;
        const int* kref = u >= 0 && size_t(u) < units.size() ? units[u] : nullptr;
        if (kref != ref) break;
        r += list[k]->red;
        g += list[k]->green;
        b += list[k]->blue;
        wsum += list[k]->weight;
      }
      // Colour sums divided by their weight; with no weight the sums are used as they stand.
      runColor = wsum > 0.0f ? Color(r / wsum, g / wsum, b / wsum) : Color(r, g, b);
      prevRef = ref;
      havePrev = true;
    }
    if (cov != 0.0f) {
      Color base(c[0], c[1], c[2]);
      // A fragment without a blend reference uses blend code 0.
      BlendColor(base, runColor, BlendModeCode(ref ? *ref : 0));
      c[0] = Clamp01(c[0] + (base.r - c[0]) * cov);
      c[1] = Clamp01(c[1] + (base.g - c[1]) * cov);
      c[2] = Clamp01(c[2] + (base.b - c[2]) * cov);
      // Alpha is composited over: 0.5 under a layer of coverage 0.4 becomes 0.7.
      al = (1.0f - cov) * al + cov;
      changed = true;
    }
    i = end;
  }
  if (!changed) return false;  // nothing drawn here: the pixel keeps its exact values
  // Written back as 16-bit channels, truncating.
  px.r = WORD(Clamp01(c[0]) * 65535.0f);
  px.g = WORD(Clamp01(c[1]) * 65535.0f);
  px.b = WORD(Clamp01(c[2]) * 65535.0f);
  px.a = WORD(Clamp01(al) * 65535.0f);
  return true;
}

// Straight onto the bitmap, pixel by pixel, as the composite would blend a unit that is
// alone in its buffers: a pixel's fragments in the order its chain would hold them.
struct BitmapSink {
  Bitmap* bm;
  int x0, x1;  // the span of output columns read and written back
  std::vector<PixelRGBA16>& row;
  std::vector<ResolvedFragment>& pixel;
  std::vector<const ResolvedFragment*>& list;
  const std::vector<int*>& units;
  bool& laid;  // false once the blend left fragments out
  int rowY = -1;

  bool Add(int, int, const ResolvedFragment& f) {
    try {
      pixel.push_back(f);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  void PixelDone(int x, int y) {
    if (pixel.empty()) return;
    // The bitmap row is read once and written back once, when the reduction moves to another row.
    if (y != rowY) {
      Flush();
      bm->GetPixels(x0, y, x1 - x0 + 1, row.data());
      rowY = y;
    }
    list.clear();
    // A chain holds its newest fragment first.
    for (size_t i = pixel.size(); i-- > 0;) {
      try {
        list.push_back(&pixel[i]);
      } catch (const std::bad_alloc&) {
        laid = false;
        break;
      }
    }
    BlendFragments(row[size_t(x - x0)], list, units);
    pixel.clear();
  }
  void Flush() {
    // Writes back the cached row, if there is one.
    if (rowY >= 0) bm->PutPixels(x0, rowY, x1 - x0 + 1, row.data());
    rowY = -1;
  }
  void Done() { Flush(); }
};

}  // namespace

bool DrawContext::Resolve(DrawContextBuffers& buffers, int* blendIndexRef) {
  // Nothing to resolve counts as success.
  if (!ready_ || !buffers.ready_) return true;
  try {
    buffers.units_.push_back(blendIndexRef);
  } catch (const std::bad_alloc&) {
    // A unit that cannot be registered is harmless only when nothing was drawn.
    return canvas_.Count() == 0;
  }
  // The unit's index in units_ is what the fragments carry, so BlendFragments can find its blend
  // reference.
  const int32_t unit = int32_t(buffers.units_.size() - 1);
  if (canvas_.Count() == 0) return !lost_;
  Filter();
  if (canvas_.FirstX() > canvas_.LastX()) return !lost_;
  // Clipped to both the canvas's output size and the buffers.
  const int outW = outWidth_ < buffers.width_ ? outWidth_ : buffers.width_;
  const int outH = outHeight_ < buffers.height_ ? outHeight_ : buffers.height_;
  BufferSink sink{buffers.frags_};
  // Reduce unlinks the canvas fragments; their storage comes back only with the next Clear.
  Reduce(outW, outH, unit, sink);
  return !lost_;
}

bool DrawContext::ResolveOnto(Bitmap* bm, int blendIndex, bool& whole, bool& laid) {
  // whole reports that no fragment was lost while drawing; laid reports that the blend used every
  // fragment it was given.
  laid = true;
  whole = !lost_;
  if (!ready_ || !bm || bm->IsEmpty()) return false;
  if (canvas_.Count() == 0 || canvas_.FirstX() > canvas_.LastX()) return true;
  const int outW = outWidth_ < bm->Width() ? outWidth_ : bm->Width();
  const int outH = outHeight_ < bm->Height() ? outHeight_ : bm->Height();
  // A local copy, so that the single unit entry points at something that lives through the call.
  int blend = blendIndex;
  std::vector<PixelRGBA16> row;
  std::vector<ResolvedFragment> pixel;
  std::vector<const ResolvedFragment*> list;
  std::vector<int*> units;
  try {
    row.resize(size_t(outW));
    pixel.reserve(64);
    list.reserve(64);
    units.push_back(&blend);
  } catch (const std::bad_alloc&) {
    return false;  // nothing touched: the caller can still go through the buffers
  }
  Filter();
  if (canvas_.FirstX() <= canvas_.LastX()) {
    // The columns the reduction can give fragments, read and written back row by row.
    const int x0 = canvas_.FirstX() / n_;
    // The last column is clipped to the bitmap's output width.
    const int x1 = canvas_.LastX() / n_ < outW - 1 ? canvas_.LastX() / n_ : outW - 1;
    BitmapSink sink{bm, x0, x1, row, pixel, list, units, laid};
    // Unit 0 is the only entry in units, the one for this blend.
    Reduce(outW, outH, 0, sink);
  }
  whole = !lost_;
  return true;
}

// Writes the largest fragment coverage at each canvas pixel as a byte, with no filtering or
// reduction; pixels outside the canvas are 0, and 0.5 becomes 128.
void DrawContext::ToGray8(unsigned char* image, int width, int height) {
  if (!image || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    unsigned char* out = image + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      float v = 0;
      if (ready_ && x < width_ && y < height_) {
        for (int32_t i = canvas_.Head(x, y); i >= 0; i = canvas_.At(i).next)
          if (canvas_.At(i).coverage > v) v = canvas_.At(i).coverage;
      }
      const float byte = v * 255.0f + 0.5f;
      out[x] = byte <= 0.0f ? 0 : byte >= 255.0f ? 255 : (unsigned char)(int(byte));
    }
  }
}

// ---------------------------------------------------------------------------------------
// draw buffers

bool DrawContextBuffers::Setup(int outputWidth, int outputHeight) {
  Release();
  if (!frags_.Init(outputWidth, outputHeight)) {
    Release();
    return false;
  }
  try {
    // Reserved so that registering units seldom reallocates.
    units_.reserve(64);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  width_ = outputWidth;
  height_ = outputHeight;
  ready_ = true;
  return true;
}

void DrawContextBuffers::Release() {
  frags_.Free();
  std::vector<int*>().swap(units_);
  width_ = height_ = 0;
  ready_ = false;
}

void DrawContextBuffers::Reset() {
  if (!ready_) return;
  // Keeps the memory for the next frame and forgets every registered unit.
  frags_.Reset();
  units_.clear();
}

bool DrawContextBuffers::CompositeToBitmap(Bitmap* bm) {
  // True when there is nothing to composite; false only when the scratch space cannot be had.
  if (!ready_ || !bm || bm->IsEmpty() || frags_.Count() == 0) return true;
  const int w = bm->Width() < width_ ? bm->Width() : width_;
  const int h = bm->Height() < height_ ? bm->Height() : height_;
  if (frags_.FirstX() > frags_.LastX() || frags_.FirstX() >= w || frags_.FirstY() >= h) return true;
  const int x0 = frags_.FirstX(), x1 = frags_.LastX() < w - 1 ? frags_.LastX() : w - 1;
  const int y0 = frags_.FirstY(), y1 = frags_.LastY() < h - 1 ? frags_.LastY() : h - 1;
  std::vector<PixelRGBA16> row;
  std::vector<const ResolvedFragment*> list;
  try {
    row.resize(size_t(x1 - x0 + 1));
    list.reserve(64);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool whole = true;
  using Buffer = ScanlineBuffer<ResolvedFragment>;
  for (int y = y0; y <= y1; ++y) {
    int32_t* const* tiles = frags_.TileRow(y >> Buffer::kTileShift);
    // A first look for any head in the row, so that rows with nothing to draw are never read from
    // the bitmap.
    bool any = false;
    for (int x = x0; x <= x1 && !any; ++x) {
      const int32_t* tile = tiles[x >> Buffer::kTileShift];
      if (!frags_.Taken(tile)) {
        x |= Buffer::kTileMask;
        continue;
      }
      any = tile[Buffer::Cell(x, y)] >= 0;
    }
    if (!any) continue;
    // Only the span that can change is read and written back.
    bm->GetPixels(x0, y, x1 - x0 + 1, row.data());
    for (int x = x0; x <= x1; ++x) {
      const int32_t* tile = tiles[x >> Buffer::kTileShift];
      if (!frags_.Taken(tile)) {
        x |= Buffer::kTileMask;
        continue;
      }
      const int32_t head = tile[Buffer::Cell(x, y)];
      if (head < 0) continue;
      list.clear();
      // Chain order, newest first; BlendFragments sorts the list before blending.
      for (int32_t i = head; i >= 0; i = frags_.At(i).next) {
        try {
          list.push_back(&frags_.At(i));
        } catch (const std::bad_alloc&) {
          // A fragment that cannot be listed leaves the pixel's blend incomplete, which the result
          // reports.
          whole = false;
          break;
        }
      }
      BlendFragments(row[size_t(x - x0)], list, units_);
    }
    bm->PutPixels(x0, y, x1 - x0 + 1, row.data());
  }
  return whole;
}
