// A drawing unit: one brush of one line set and one visibility. It collects the edge
// records the edge stages assign to its brush, links them into strokes and draws every
// stroke with the brush onto the stroke canvas or into a vector receiver.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/edges/edge_unit.h"
#include "engine/line_shade_context.h"
#include "engine/strokes/brush_texture_cache.h"
#include "engine/strokes/draw_context.h"
#include "engine/strokes/noise_lattice.h"
#include "engine/strokes/stroke_linking.h"
#include "htime.h"
#include "lines/brush_params.h"

class Zvr3Brush;
class Zvr3BrushDetail;
class CheckAbortCallback;
class UVWInstance;
class PartialRenderParamInstance;
struct LineCamera;
struct LineDrawOptions;
struct LinesetWork;

// Sees every piece a unit hands to the canvas, with the stroke values of the moment; for
// tests and tools. Pieces of records left out by the options' kind filter are not shown.
class StrokePieceObserver {
 public:
  virtual void BeginStroke(const BrushParams&) {}
  virtual void Piece(const StrokeSample& a, const StrokeSample& b, int kind,
                     const BrushParams& params) = 0;
  virtual void EndStroke() {}

 protected:
  ~StrokePieceObserver() = default;
};

// Merges the samples of one segment into pieces: a sample extends the open piece while
// its dash state stays and its displacement keeps changing by about the same amount per
// step, so the rasterisers get few, long pieces.
class PieceMerger {
 public:
  // A piece from a to b with the dash on.
  template <class Draw>
  void Add(const StrokeSample& s, float displacement, int dashOn, bool last, int& dashState,
           Draw&& draw);
  void Start() { count_ = 0; }

 private:
  StrokeSample first_{}, prev_{};
  float firstDisp_ = 0, prevDisp_ = 0;
  int steps_ = 0;  // from the piece's first sample to the previous sample
  int count_ = 0;  // samples seen in this segment
};

template <class Draw>
void PieceMerger::Add(const StrokeSample& s, float d, int on, bool last, int& dashState,
                      Draw&& draw) {
  const int index = count_++;
  if (index == 0) {
    first_ = prev_ = s;
    firstDisp_ = prevDisp_ = d;
    steps_ = 0;
    if (!last) return;
  }
  if (index == 1 && !last) {
    dashState = on;
  } else if (!last) {
    // Twice the step count: the test compares the latest change with half the mean change.
    const float mean = (prevDisp_ - firstDisp_) / float(2 * steps_);
    const float change = d - prevDisp_;
    if (!(on == dashState && std::fabs(change - mean) < 0.025f)) {
      if (dashState == 1) draw(first_, prev_);
      first_ = prev_;
      firstDisp_ = prevDisp_;
      steps_ = 0;
      dashState = on;
    }
  } else {
    if (dashState == 1 && index > 0) draw(first_, s);
    dashState = on;
    return;
  }
  prev_ = s;
  prevDisp_ = d;
  ++steps_;
}

class Zvr3DrawBrush : public EdgeUnit {
 public:
  Zvr3DrawBrush() = default;
  virtual ~Zvr3DrawBrush();
  Zvr3DrawBrush(const Zvr3DrawBrush&) = delete;
  Zvr3DrawBrush& operator=(const Zvr3DrawBrush&) = delete;

  // Forgets work record and brush and frees every record.
  virtual void Reset();
  // 1 when the line set answers a brush for (visibility, slot) and the pool is ready;
  // otherwise Reset and 0.
  int Setup(LinesetWork* work, int visibility, int slot, TimeValue t);
  // Links the records into strokes (kept while the link settings stay); 1 when the unit
  // holds valid strokes, 0 after an abort or a failed allocation (no strokes then).
  int LinkStrokes(TimeValue t, CheckAbortCallback* abort, float sizeFactor);
  const std::vector<LinkedStroke>& Strokes() const { return strokes_; }
  // Per record: the next record of its stroke with bit 31 for a backwards walk.
  const std::vector<uint32_t>& NextRecords() const { return next_; }
  const StrokeLinkCache& LinkCache() const { return cache_; }

  // Draws every stroke with the unit's brush (or, for the preview, its detail): 1 when
  // drawn or stopped by the user, 0 without brush and detail, or when memory ran out (the
  // lattice cannot be made, or the canvas lost fragments): lines of the unit are missing.
  // canvas and buffers may be null (vector receiver only); uvw and renderParams are
  // the engine's per-instance arrays of instanceCount entries, either may be null. With
  // leaveOnCanvas a unit that draws one pass leaves it on the canvas (LeftOnCanvas) for
  // ResolveLeft instead of resolving it into the buffers.
  int Draw(DrawContext* canvas, DrawContextBuffers* buffers, UVWInstance* uvw,
           PartialRenderParamInstance* renderParams, int instanceCount, int seed,
           NoiseLattice* lattice, float cellSize, BrushTextureCache* textureCache, TimeValue t,
           const LineDrawOptions* options, CheckAbortCallback* abort, bool leaveOnCanvas = false);
  bool LeftOnCanvas() const { return leftOnCanvas_; }
  // Puts the pass left on the canvas onto the bitmap as the buffers' composite would, or
  // into the buffers when that cannot be done: 0 as Draw when the unit lost fragments; laid
  // false as the buffers' composite when memory ran out while blending.
  int ResolveLeft(DrawContext& canvas, DrawContextBuffers& buffers, Bitmap* bm, bool& laid);
  void SetPieceObserver(StrokePieceObserver* observer) { observer_ = observer; }
  // The blend index the unit's drawing is composited with (kept for the draw buffers).
  int BlendIndex() const { return blend_; }

 protected:
  Zvr3BrushDetail* detail_ = nullptr;
  std::vector<LinkedStroke> strokes_;
  std::vector<uint32_t> next_;
  bool linked_ = false;
  StrokeLinkCache cache_;
  int blend_ = 0;
  bool leftOnCanvas_ = false;

 protected:
  // Per-draw context of the strokes.
  struct DrawState {
    DrawContext* canvas;
    UVWInstance* uvw;
    PartialRenderParamInstance* renderParams;
    int instanceCount;
    float cellSize;
    bool parallel;  // the render camera's projection
    bool preview;
    const LineCamera* camera;
  };
  void DrawStroke(const LinkedStroke& stroke, DrawState& ds, BrushParams& p, bool randomPass);
  // One record (or overshoot copy) walked from its walk start to its walk end.
  void DrawSegment(const EdgePoint& r, bool walkBackwards, DrawState& ds, BrushParams& p,
                   float strokeLength, float& done, Point2 normalStart, Point2 normalEnd,
                   int& emitted);
  void DropStrokes();

  struct WalkStep {
    const EdgePoint* record;
    bool backwards;
  };
  std::vector<WalkStep> walk_;  // the records of the stroke being drawn
  StrokePieceObserver* observer_ = nullptr;
  SCLine3D* shadeContext_ = nullptr;  // where noise maps are read; null: not read
};

// The stroke preview's unit: a detail without a brush, drawn as a fixed S-shaped stroke
// into an 8-bit coverage image with a canvas, lattice and tip cache of its own.
class Zvr3DrawBrushForPreview : public Zvr3DrawBrush {
 public:
  Zvr3DrawBrushForPreview() = default;
  ~Zvr3DrawBrushForPreview() override = default;

  // Only empties the image: records, strokes and links stay.
  void Reset() override { image_.clear(); }
  // Empties image, records and strokes and readies the pool; 0 when it cannot.
  int SetupPreview();
  // 1 when the image holds the preview of detail at t, w × h bytes.
  int RenderPreview(Zvr3BrushDetail* detail, TimeValue t, int width, int height);
  const std::vector<uint8_t>& Image() const { return image_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::vector<uint8_t> image_;
  int width_ = 0, height_ = 0;
  DrawContextBuffers buffers_;
  DrawContext canvas_;
  NoiseLattice lattice_;
  BrushTextureCache cache_;
  SCLine3D context_;
};
