// The stroke canvas: a sparse, supersampled raster of fragment chains (one fragment per
// line kind and pixel). A stroke is rasterised into a stroke buffer and merged into the
// canvas once, when it ends, so it never builds up opacity where it overlaps itself. A
// drawing unit's canvas is filtered, reduced to output size and handed to the draw
// buffers, which blend every unit onto the host bitmap kind by kind, farther lines first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edges/render_context.h"
#include "frame/block_pool.h"

struct BrushParams;
class CheckAbortCallback;
class SCLine3D;
class Texmap;
class Bitmap;

// A tip position handed over by the stroke drawing.
struct StrokeSample {
  float x, y;   // output pixels
  float z;      // camera-space depth
  float pos;    // stroke position, 0 at the start, 1 at the end
  float weight; // map weight the line shade context is placed with
};

struct PixelFragment {
  float coverage;
  float depth;  // negated camera-space depth: the distance in front of the camera
  uint32_t kind;
  float red, green, blue;  // colour sums, each colour times its weight
  float weight;
  int32_t next;
};

struct ResolvedFragment {
  float coverage;
  float depth;
  uint32_t kind;
  int32_t unit;  // position of the unit in the draw buffers' unit list
  float red, green, blue;
  float weight;
  int32_t next;
};

// A width x height grid of fragment chains. The heads lie in tiles of 8 x 8 pixels: a tile
// gets heads of its own with its first fragment, and tiles without fragments share one tile
// of empty heads, so that thin lines over a large canvas touch little memory. Fragments
// live in blocks of 4096 addressed by 32-bit indices; they are never freed one by one, and a
// reset only empties the tiles taken since the last one.
template <class Fragment>
class ScanlineBuffer {
 public:
  static constexpr uint32_t kBlockShift = 12;
  static constexpr uint32_t kBlockFragments = 1u << kBlockShift;
  static constexpr int kTileShift = 3;
  static constexpr int kTileSide = 1 << kTileShift;
  static constexpr int kTileMask = kTileSide - 1;
  static constexpr int kTileCells = kTileSide * kTileSide;

  ScanlineBuffer() = default;
  ScanlineBuffer(const ScanlineBuffer&) = delete;
  ScanlineBuffer& operator=(const ScanlineBuffer&) = delete;

  // Sizes the heads and resets; false (and a zero-size buffer) when memory runs out.
  bool Init(int width, int height);
  // Empties the taken tiles and starts the store anew; false when the store cannot be had.
  bool Reset();
  // Links a copy in front of the chain at (x, y); false (nothing added) when the store is full.
  bool AddFragment(int x, int y, const Fragment& f);
  void Free();
  // For a caller that has emptied every head itself: the next reset visits none.
  void ForgetTouched();

  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t Count() const { return count_; }
  // The head index at (x, y), -1 for an empty pixel; (x, y) must lie on the grid. Only a
  // pixel that holds a chain may be written through the reference.
  int32_t& Head(int x, int y) { return tiles_[TileIndex(x, y)][Cell(x, y)]; }
  int32_t Head(int x, int y) const { return tiles_[TileIndex(x, y)][Cell(x, y)]; }
  // The tiles of tile row ty, TilesX() of them, each kTileSide rows of kTileSide heads;
  // an untaken tile is the shared empty one.
  int32_t* const* TileRow(int ty) const { return tiles_ + size_t(ty) * size_t(tilesX_); }
  bool Taken(const int32_t* tile) const { return tile != blank_; }
  bool Taken(int tx, int ty) const { return Taken(TileRow(ty)[tx]); }
  int TilesX() const { return tilesX_; }
  int TilesY() const { return tilesY_; }
  // The position of (x, y) in its tile.
  static int Cell(int x, int y) { return ((y & kTileMask) << kTileShift) | (x & kTileMask); }
  Fragment& At(int32_t i) { return blockPtrs_[uint32_t(i) >> kBlockShift][i & (kBlockFragments - 1)]; }
  const Fragment& At(int32_t i) const {
    return blockPtrs_[uint32_t(i) >> kBlockShift][i & (kBlockFragments - 1)];
  }
  int FirstX() const { return firstX_; }
  int LastX() const { return lastX_; }
  int FirstY() const { return firstY_; }
  int LastY() const { return lastY_; }

 private:
  size_t TileIndex(int x, int y) const {
    return size_t(y >> kTileShift) * size_t(tilesX_) + size_t(x >> kTileShift);
  }
  bool GrowStore();
  // Heads of its own for tile t, all empty; null when none can be had.
  int32_t* TakeTile(size_t t);
  void ReleaseTiles();

  int width_ = 0, height_ = 0;
  int tilesX_ = 0, tilesY_ = 0;
  BlockPool headPool_;
  int32_t blank_[kTileCells];       // the heads of every tile that holds no fragment
  std::vector<int32_t*> tileVec_;   // per tile its heads, row of tiles by row
  std::vector<uint32_t> taken_;     // the tiles given heads since the last reset
  std::vector<int32_t*> spare_;     // heads emptied and given back, all -1
  BlockPool store_;
  std::vector<Fragment*> blocks_;   // fragment block i, in store order
  // The vectors' storage, read without bounds checks in the pixel loops.
  int32_t** tiles_ = nullptr;
  Fragment** blockPtrs_ = nullptr;
  uint32_t count_ = 0;
  int firstX_ = 0x7FFFFFFF, lastX_ = 0, firstY_ = 0x7FFFFFFF, lastY_ = 0;
};

class DrawContextBuffers;

class DrawContext {
 public:
  DrawContext() = default;
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // Builds the buffers, subpixel weights and filter kernel; the camera is taken from the
  // line engine's render context (SetCamera replaces it). False when memory cannot be had:
  // the canvas is then empty, and every operation on it does nothing.
  bool Setup(int outputWidth, int outputHeight, int overSampling, float antiAliasSize);
  void SetCamera(const LineCamera& camera) { camera_ = camera; }
  void Release();
  // Empties both buffers and the stroke buffer's row extents.
  void Clear();
  // The abort looked at while strokes are rasterised, once per kAbortArea canvas pixels the
  // pieces cover: one stroke of a wide brush at a high over-sampling takes seconds. Once it
  // says stop, every later piece is skipped and Stopped() is true, until the next call.
  static constexpr int64_t kAbortArea = int64_t(1) << 20;
  void WatchAbort(CheckAbortCallback* abort);
  bool Stopped() const { return stopped_; }
  // Starts a stroke: no previous end; dir is the stroke's first direction (unit vector).
  void BeginStroke(float dirX, float dirY);
  // One piece of a stroke with the simple (stretched) tip, and with the image tip stamped.
  void DrawStretchedTipSegment(const StrokeSample& a, const StrokeSample& b, int kind,
                               BrushParams& params);
  void DrawPlainTipSegment(const StrokeSample& a, const StrokeSample& b, int kind,
                           BrushParams& params);
  // One pixel of the current stroke, canvas coordinates; per kind the largest coverage.
  void AddToStroke(int x, int y, const float color[3], float coverage, float depth,
                   uint32_t kind);
  // Merges the stroke into the canvas with the brush's alpha and empties the stroke buffer.
  void EndStroke(float alpha);
  // Filters and reduces the whole canvas into the buffers as the unit blendIndexRef points
  // to (the reference is kept until the buffers are composited); the canvas is left empty.
  // False when memory ran out since the last Clear: some of the unit's fragments are lost.
  bool Resolve(DrawContextBuffers& buffers, int* blendIndexRef);
  // For a unit alone in its buffers: filters and reduces the canvas straight onto the bitmap,
  // each pixel as the buffers' composite would blend it there; the canvas is left empty.
  // False (nothing done) when the scratch memory cannot be had. Else whole is false as
  // Resolve would return false, and laid false as the composite would (fragments left out).
  bool ResolveOnto(Bitmap* bm, int blendIndex, bool& whole, bool& laid);
  // The largest coverage of each canvas pixel as one byte, width bytes a row.
  void ToGray8(unsigned char* image, int width, int height);

  int OutputWidth() const { return outWidth_; }
  int OutputHeight() const { return outHeight_; }
  int CanvasWidth() const { return width_; }
  int CanvasHeight() const { return height_; }
  int OverSampling() const { return n_; }
  float EdgeGain() const { return gain_; }
  float FilterRadius() const { return radius_; }
  int FilterReach() const { return reach_; }
  const std::vector<float>& SubpixelWeights() const { return subWeights_; }
  const std::vector<float>& Kernel() const { return kernel_; }
  const ScanlineBuffer<PixelFragment>& Canvas() const { return canvas_; }
  const ScanlineBuffer<PixelFragment>& StrokeBuffer() const { return stroke_; }

 private:
  struct Piece;
  struct Sample;
  struct Stamp {
    float x, y;  // canvas centre
    float radius;
    float alpha;
    float depth;
    uint32_t kind;
    float rho;     // tip radius before the size factors
    float fx, fy;  // stretch
    float gamma, eta;  // rotation against the stroke's reference direction
  };
  // What a canvas pixel spreads to its neighbours, and what a neighbour collects: one array
  // per field, so that a row of the kernel runs over adjacent cells in one sweep.
  struct FilterCells {
    std::vector<float> coverage, depth, red, green, blue, weight;
    std::vector<uint32_t> kinds;
    bool Resize(size_t count);
    void Free();
  };
  void PreparePiece(const StrokeSample& a, const StrokeSample& b, float ax, float ay, float qx,
                    float qy, const BrushParams& p, Piece& piece) const;
  void SampleAt(float f, const Piece& piece, const BrushParams& p, Sample& s) const;
  void Place(const Sample& s, float stepX, float stepY, BrushParams& p) const;
  float SizeMapFactor(const BrushParams& p) const;
  void BaseColor(const BrushParams& p, const Piece* piece, float c[3]) const;
  void SampleColor(const Piece& piece, const BrushParams& p, float c[3]) const;
  float TipRadius(const BrushParams& p) const;
  static void TipStretch(const BrushParams& p, float& fx, float& fy);
  void DrawStamp(const Stamp& st, const Piece& piece, BrushParams& p);
  void Filter();
  // Reduces the canvas to output pixels, handing each output fragment and the end of each
  // pixel to the sink.
  template <class Sink>
  void Reduce(int outW, int outH, int32_t unit, Sink& sink);
  void SpreadRow(int y, int x0, int x1);
  void CompleteRow(int y, int x0, int x1);

  int outWidth_ = 0, outHeight_ = 0;
  int width_ = 0, height_ = 0;
  int n_ = 1;
  float invN_ = 1;
  float softness_ = 0;
  float gain_ = 1;
  float prevEndX_ = 3.4028235e38f, prevEndY_ = 0;
  float refX_ = 1, refY_ = 0;
  float prevDirX_ = 1, prevDirY_ = 0;
  ScanlineBuffer<PixelFragment> stroke_;
  ScanlineBuffer<PixelFragment> canvas_;
  std::vector<int> rowFirst_, rowLast_;
  int firstRow_ = 0, lastRow_ = 0;
  std::vector<float> subWeights_;
  std::vector<int32_t*> subCells_;  // reduction scratch: the n x n heads of an output pixel
  float radius_ = 0;
  int reach_ = 0;
  std::vector<float> kernel_;
  FilterCells ring_;     // 2r + 1 rows of cells, one per canvas column
  FilterCells sources_;  // the spreading pixels of one canvas row, left to right
  std::vector<int> sourceX_;
  std::vector<int> ringFirst_, ringLast_;  // the columns each ring row has taken spread in
  LineCamera camera_;
  bool ready_ = false;
  bool lost_ = false;  // a fragment could not be stored since the last Clear
  CheckAbortCallback* abort_ = nullptr;
  int64_t area_ = 0;  // covered since the abort was last looked at
  bool stopped_ = false;
  // Counts the area a piece or stamp is about to cover; true when drawing is to stop.
  bool StopBefore(int64_t area);
};

// The output-size buffers every drawing unit of one visibility is resolved into.
class DrawContextBuffers {
 public:
  DrawContextBuffers() = default;
  DrawContextBuffers(const DrawContextBuffers&) = delete;
  DrawContextBuffers& operator=(const DrawContextBuffers&) = delete;

  // False (and released) when memory cannot be had.
  bool Setup(int outputWidth, int outputHeight);
  void Release();
  // Empties the fragments and the unit list.
  void Reset();
  // Blends every fragment onto the bitmap: per pixel kinds with the larger bit first, within
  // a kind the farther first, each unit with its blend mode. Untouched pixels keep their values.
  // False when memory ran out and fragments were left out.
  bool CompositeToBitmap(Bitmap* bm);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<int*>& Units() const { return units_; }
  const ScanlineBuffer<ResolvedFragment>& Fragments() const { return frags_; }

 private:
  friend class DrawContext;
  int width_ = 0, height_ = 0;
  std::vector<int*> units_;
  ScanlineBuffer<ResolvedFragment> frags_;
  bool ready_ = false;
};

// Coverage 0..1 of a soft elliptic tip (semi-axes radius aspectX, radius aspectY) at offset
// (x, y) from its centre; the rim fades over 1 / gain pixels.
float ComputeStrokeAlpha(float x, float y, float radius, float gain, float aspectX,
                         float aspectY);
// Adds a stroke's colour variation in RGB (hsvMode 0) or HSV.
void ApplyColorVariation(float color[3], const float variation[3], int hsvMode);
