#include "engine/edges/bucket_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr float kCellSize = 32.0f;
constexpr int kMaxCellsPerAxis = 512;
// A box over more cells than this is served by the plain scan, unless those cells hold fewer
// records than a quarter of all: then gathering them costs less.
constexpr int kMaxCellsPerBox = 16;

inline bool IsNumber(const FBox2& b) {
  return !std::isnan(b.pmin.x) && !std::isnan(b.pmin.y) && !std::isnan(b.pmax.x) &&
         !std::isnan(b.pmax.y);
}

inline int PolyPointCount(uint8_t cls) { return (cls & FACE_NEARCLIP_MASK) == 1 ? 4 : 3; }

// Clamped to the grid, in float before the conversion: monotone in v, so two intervals that
// meet map to cell ranges that meet.
inline int CellOf(float v, float origin, float inv, int n) {
  float t = (v - origin) * inv;
  if (!(t > 0.0f)) t = 0.0f;
  if (t > float(n - 1)) t = float(n - 1);
  return int(t);
}

}  // namespace

// Why a group's box may stand in for its faces, q in the bucket's box of diagonal D. The
// point-in-triangle test rounds the corner differences A, B, C (each within 2^-24 of its
// length) and decides on the signs of the rounded cross products. Rounding is monotone: a
// product that comes out positive or negative has that sign exactly over A, B, C, and one
// that comes out 0 is within 2^-24 |A||B| of 0. So the test passes only if (a) all three have
// one strict sign: q inside the triangle of A, B, C, within 2^-23 D of the face; or (b) each
// edge is seen from q at a signed angle whose sine is below 2^-24: either one edge is seen at
// nearly 180 degrees (q within 2^-23 D of that edge) or the whole triangle within about
// 2^-22, impossible for a face whose least height exceeds 2^-16 D, seen from within D under
// at least 2^-16. Such faces grow their group's box by 2^-12 D; thinner faces and clipped
// quadrilaterals give their group the whole plane.
void MakeFaceGroups(const ObjectLineData& rec, const FaceBucket& b, FaceGroups& out) {
  const float inf = std::numeric_limits<float>::infinity();
  const FBox2& bb = b.screenBox;
  // span >= the box's diagonal, so the heights are measured against it.
  const float span = (bb.pmax.x - bb.pmin.x) + (bb.pmax.y - bb.pmin.y);
  const float minTwiceArea = span * span * 0x1p-15f;
  // 2^-12 D, plus more than the rounding of the grown box's own coordinates.
  const float grow = span * 0x1p-12f + (std::fabs(bb.pmin.x) + std::fabs(bb.pmin.y) +
                                        std::fabs(bb.pmax.x) + std::fabs(bb.pmax.y)) * 0x1p-20f;
  // A tiny or unbounded box: no group is narrowed (a NaN span fails here too).
  const bool narrow = span >= 0x1p-20f && grow < inf;
  bool whole[kFaceGroups] = {};
  for (int g = 0; g < kFaceGroups; ++g) {
    out.box[g].Init();
    out.polyAt[g] = 0;
  }
  const uint8_t* cls = rec.faceClass;
  const Point2* polys = rec.facePolys + b.firstPolyPoint;
  int at = 0;
  for (int i = 0; i < b.faceCount; ++i) {
    const int g = i / kFaceGroupSize;
    if (i % kFaceGroupSize == 0) out.polyAt[g] = uint8_t(at);
    const uint8_t c = cls[b.firstFace + i];
    if (IsCulled(c)) continue;
    const int n = PolyPointCount(c);
    const Point2* p = polys + at;
    at += n;
    // Every point test passes over these before looking at the polygon.
    if (c & FACE_NO_MASK) continue;
    if (n == 4 || !narrow) {
      whole[g] = true;
      continue;
    }
    const float twiceArea = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (!(std::fabs(twiceArea) > minTwiceArea)) {
      whole[g] = true;
      continue;
    }
    out.box[g] += p[0];
    out.box[g] += p[1];
    out.box[g] += p[2];
  }
  for (int g = 0; g < kFaceGroups; ++g) {
    FBox2& box = out.box[g];
    if (whole[g]) {
      box.pmin = Point2(-inf, -inf);
      box.pmax = Point2(inf, inf);
    } else if (!box.IsEmpty()) {
      box.pmin = box.pmin - Point2(grow, grow);
      box.pmax = box.pmax + Point2(grow, grow);
    }
  }
}

int BucketGrid::CellX(float x) const { return CellOf(x, x0_, inv_, nx_); }
int BucketGrid::CellY(float y) const { return CellOf(y, y0_, inv_, ny_); }

void BucketGrid::Clear() {
  cells_.Clear();
  groups_.clear();
  triedGroups_.clear();
}

bool BucketGrid::Build(const LineEngineGlobals& g, size_t maxEntries) {
  Clear();
  const float w = g.screenRect[2] - g.screenRect[0], h = g.screenRect[3] - g.screenRect[1];
  if (!(w > 0.0f && h > 0.0f && w < 1e9f && h < 1e9f)) return false;
  // The grid spans the records' boxes within the rectangle, in cells about as large as a
  // typical record (32 pixels at most): many small instances spread over few cells otherwise.
  // Any span serves: clamping a position to the grid is monotone, so a box that meets a
  // record's box still covers a cell of the record's.
  FBox2 span;
  std::vector<float> extents;
  try {
    extents.reserve(g.objects.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (const ObjectLineData& rec : g.objects) {
    const FBox2& b = rec.screenBox;
    if (!rec.Usable() || !IsNumber(b)) continue;
    span += b.pmin;
    span += b.pmax;
    extents.push_back(std::max(std::fabs(b.pmax.x - b.pmin.x), std::fabs(b.pmax.y - b.pmin.y)));
  }
  float x0 = g.screenRect[0], y0 = g.screenRect[1], x1 = g.screenRect[2], y1 = g.screenRect[3];
  float cell = kCellSize;
  if (!extents.empty()) {
    x0 = std::max(x0, span.pmin.x);
    y0 = std::max(y0, span.pmin.y);
    x1 = std::min(x1, span.pmax.x);
    y1 = std::min(y1, span.pmax.y);
    if (!(x1 > x0 && y1 > y0)) {
      x0 = g.screenRect[0], y0 = g.screenRect[1], x1 = g.screenRect[2], y1 = g.screenRect[3];
    }
    std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
    cell = std::min(kCellSize, extents[extents.size() / 2]);
  }
  const float sw = x1 - x0, sh = y1 - y0;
  cell = std::max({cell, sw / kMaxCellsPerAxis, sh / kMaxCellsPerAxis});
  if (!(cell > 0.0f)) cell = kCellSize;
  x0_ = x0;
  y0_ = y0;
  inv_ = 1.0f / cell;
  nx_ = std::clamp(int(std::ceil(sw / cell)), 1, kMaxCellsPerAxis);
  ny_ = std::clamp(int(std::ceil(sh / cell)), 1, kMaxCellsPerAxis);
  const int records = int(g.objects.size());
  records_ = records;
  // The cell range of each usable record: a box of either orientation covers from its lower
  // to its upper value; a box that is not a number covers every cell.
  const auto cover = [&](int i, int r[4]) {
    if (!g.objects[i].Usable()) return false;
    const FBox2& b = g.objects[i].screenBox;
    if (!IsNumber(b)) {
      r[0] = 0, r[1] = 0, r[2] = nx_ - 1, r[3] = ny_ - 1;
      return true;
    }
    r[0] = CellX(std::min(b.pmin.x, b.pmax.x));
    r[2] = CellX(std::max(b.pmin.x, b.pmax.x));
    r[1] = CellY(std::min(b.pmin.y, b.pmax.y));
    r[3] = CellY(std::max(b.pmin.y, b.pmax.y));
    return true;
  };
  size_t total = 0;
  for (int i = 0; i < records; ++i) {
    int r[4];
    if (!cover(i, r)) continue;
    total += size_t(r[2] - r[0] + 1) * size_t(r[3] - r[1] + 1);
    if (total > maxEntries) return false;
  }
  perCell_ = double(total) / (double(nx_) * double(ny_));
  try {
    cells_.Build(nx_, ny_, records, cover);
    groups_.resize(size_t(records));
    triedGroups_.assign(size_t(records), 0);
    gathered_.reserve(64);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  return true;
}

bool BucketGrid::Candidates(const FBox2& box, const int32_t*& first, size_t& count) const {
  if (!Ready() || !IsNumber(box)) return false;
  const int x0 = CellX(std::min(box.pmin.x, box.pmax.x)), x1 = CellX(std::max(box.pmin.x, box.pmax.x));
  const int y0 = CellY(std::min(box.pmin.y, box.pmax.y)), y1 = CellY(std::max(box.pmin.y, box.pmax.y));
  const int64_t cells = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
  if (cells > kMaxCellsPerBox && double(cells) * perCell_ * 4.0 > double(records_)) return false;
  if (x0 == x1 && y0 == y1) {
    const size_t c = size_t(y0) * nx_ + x0;
    first = cells_.Begin(c);
    count = size_t(cells_.End(c) - first);
    return true;
  }
  gathered_.clear();
  try {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const size_t c = size_t(y) * nx_ + x;
        gathered_.insert(gathered_.end(), cells_.Begin(c), cells_.End(c));
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::sort(gathered_.begin(), gathered_.end());
  gathered_.erase(std::unique(gathered_.begin(), gathered_.end()), gathered_.end());
  first = gathered_.data();
  count = gathered_.size();
  return true;
}

void BucketGrid::MakeGroups(const ObjectLineData& rec) {
  const int i = rec.instanceIndex;
  if (i < 0 || size_t(i) >= triedGroups_.size() || triedGroups_[i] || !rec.buckets) return;
  triedGroups_[i] = 1;
  std::vector<FaceGroups>& list = groups_[i];
  try {
    list.resize(rec.bucketCount);
  } catch (const std::bad_alloc&) {
    list.clear();
    return;
  }
  for (uint32_t k = 0; k < rec.bucketCount; ++k) MakeFaceGroups(rec, rec.buckets[k], list[k]);
}
