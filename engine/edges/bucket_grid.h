// A detection stage's index of the instance records by screen position, so that a segment's
// buckets come from the few grid cells its box covers instead of a scan of every record;
// and, per bucket, the boxes of its groups of 8 faces, so that a point test passes over the
// groups whose box misses the point. Built once a stage, after the stage's exclusions; a
// grid that could not be built leaves its callers on the plain scan.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edges/cell_lists.h"
#include "engine/edges/render_context.h"

constexpr int kFaceGroupSize = 8;
constexpr int kFaceGroups = 32 / kFaceGroupSize;

// The groups of a bucket: faces firstFace + 8 g onwards. No face of group g contains, in
// the point-in-polygon test, a point of the bucket's box outside box[g] (see MakeFaceGroups);
// polyAt[g]: the group's first polygon point, counted from the bucket's first.
struct FaceGroups {
  FBox2 box[kFaceGroups];
  uint8_t polyAt[kFaceGroups];

  // q lies outside group g's box; never for a box that is not a number.
  bool Misses(int g, const Point2& q) const {
    const FBox2& b = box[g];
    return q.x < b.pmin.x || q.x > b.pmax.x || q.y < b.pmin.y || q.y > b.pmax.y;
  }
};

// The face groups of bucket b of rec (its classes and polygons made).
void MakeFaceGroups(const ObjectLineData& rec, const FaceBucket& b, FaceGroups& out);

class BucketGrid {
 public:
  // Indexes the usable records of g; false, leaving the grid empty, when memory runs out, the
  // grown rectangle is not a finite area, or the records would fill more than maxEntries
  // cell places (many instances as large as the frame: the plain scan serves them as well).
  bool Build(const LineEngineGlobals& g, size_t maxEntries = size_t(1) << 22);
  bool Ready() const { return !cells_.Empty(); }

  // The records listed in the cells the box covers, ascending, each once: a superset of the
  // usable records whose screen box meets it. False when the box is not a number or covers
  // too many cells for their records to be fewer than a scan's: the caller scans every record
  // then.
  bool Candidates(const FBox2& box, const int32_t*& first, size_t& count) const;

  // Makes rec's face groups once its buckets are made; a failure leaves it without.
  void MakeGroups(const ObjectLineData& rec);
  // The groups of a bucket whose owner's groups are made, else null.
  const FaceGroups* GroupsOf(const FaceBucket& b) const {
    const ObjectLineData* rec = b.owner;
    const int i = rec->instanceIndex;
    if (i < 0 || size_t(i) >= groups_.size()) return nullptr;
    const std::vector<FaceGroups>& list = groups_[i];
    const size_t k = size_t(&b - rec->buckets);
    return k < list.size() ? &list[k] : nullptr;
  }

 private:
  void Clear();
  int CellX(float x) const;
  int CellY(float y) const;

  float x0_ = 0, y0_ = 0, inv_ = 1;
  int nx_ = 0, ny_ = 0;
  int64_t records_ = 0;
  double perCell_ = 0;  // the records a cell lists, on average
  CellLists cells_;  // record indices, ascending within a cell
  mutable std::vector<int32_t> gathered_;
  std::vector<std::vector<FaceGroups>> groups_;  // per record
  std::vector<uint8_t> triedGroups_;
};
