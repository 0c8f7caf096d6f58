// Hidden-line tests of edge samples: occlusion by the faces in front, clip planes, the
// masking of hidden lines, and the outline probe that tells outlines from object lines.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edges/render_context.h"

class BucketGrid;
class LineEngine;
class LinesetAssignment;
struct FaceGroups;

// A camera-space ray: P(t) = origin + t * direction.
struct LineRay {
  Point3 origin, direction;
  Point3 At(float t) const { return origin + direction * t; }
};

// The faces a tested segment lies on: face0 of owner0 and face1 of owner1 (face1 -1 none).
struct SegmentFaces {
  ObjectLineData* owner0 = nullptr;
  int face0 = -1;
  ObjectLineData* owner1 = nullptr;
  int face1 = -1;
  // face1 is a second face other than face0.
  bool SecondUsable() const {
    return owner1 && face1 != -1 && !(owner1 == owner0 && face1 == face0);
  }
};

// Per-sample results of one segment, one byte per sample.
struct SampleBits {
  std::vector<uint8_t> hidden;   // another face lies in front
  std::vector<uint8_t> valid;    // the sample may be drawn
  std::vector<uint8_t> outline;  // outline (1) or object line (0); probe only
  int count = 0;
};

using BucketList = std::vector<FaceBucket*>;

// Point in the triangle p0 p1 p2, either winding.
bool PointInTriangle(const Point2& p, const Point2& p0, const Point2& p1, const Point2& p2);
// A point passes the clip planes of the running detection's options.
bool PassesClipPlanes(const LineEngineGlobals& g, const Point3& p);

// bucket tests; groups, when given, are b's face groups and q lies in b's screen box
bool IsOccluded(const FaceBucket& b, const LineRay& ray, float ta, float tb, const Point2& q,
                const SegmentFaces& faces, const FaceGroups* groups = nullptr);
bool IsMasked(const FaceBucket& b, const LineRay& ray, float ta, float tb, const Point2& q,
              const SegmentFaces& faces, const FaceGroups* groups = nullptr);
bool FindNearestHit(const FaceBucket& b, const LineRay& ray, float& nearest, float tmin,
                    const Point2& q, const SegmentFaces& faces, const FaceGroups* groups = nullptr);
bool IsCovered(const FaceBucket& b, const LineRay& ray, const Point2& q, const SegmentFaces& faces,
               const FaceGroups* groups = nullptr);

// The buckets whose screen boxes meet the segment's box (grown by offset when given); own
// gets those of owner. A grid of the running stage finds the same buckets in the same order
// from the records of the cells the box covers, and makes their face groups.
void CollectSegmentBuckets(const Point2& a, const Point2& b, BucketList& all, BucketList* own,
                           const ObjectLineData* owner, const Point2* offset,
                           BucketGrid* grid = nullptr);

// The most samples one segment gets: far beyond any frame's grown rectangle.
constexpr int kMaxSegmentSamples = 1 << 24;

// Samples the segment a-b (camera ends p0, p1): 1 + 1.5 samples per pixel. hasBorderUnit
// (visible, hidden), own and offset are given together for the outline probe. The grid that
// collected the buckets, when given, lends its face groups.
void SampleSegmentVisibility(const Point2& a, const Point2& b, const Point3& p0, const Point3& p1,
                             const BucketList& all, const SegmentFaces& faces,
                             const int* hasBorderUnit, const BucketList* own,
                             const Point2* offset, SampleBits& bits,
                             const BucketGrid* grid = nullptr);

// Builds the other-line-set mask tables of every record for the effect's assignment;
// 0 at the first failure.
int ScanHiddenMaskTargets(LineEngine* engine, const LinesetAssignment& assignment);
