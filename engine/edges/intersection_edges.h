// Intersection edges: where the surfaces of two render instances, or two parts of one,
// pass through each other. Triangle pairs are found through three levels of boxes.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "hmath.h"

class BucketGrid;
class CheckAbortCallback;
// One stage's work space, kept from pair to pair (intersection_edges.cpp).
class IntersectionScratch;
class LineEngineGlobals;
class LineEngine;
class LinesetAssignment;
class PartialRenderParamInstance;
class UVWInstance;
struct LineDrawOptions;

// 0 when uvwInstances is null, else 1 (also after an abort).
int DetectIntersectionEdges(LineEngine* engine, const LinesetAssignment& assignment,
                            UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                            float outsideLength, CheckAbortCallback* abort,
                            const LineDrawOptions* options);
// Always 1. grid and scratch: the running stage's, when it has them.
int IntersectInstancePair(int a, int b, LineEngine* engine, const LinesetAssignment& assignment,
                          UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                          CheckAbortCallback* abort, BucketGrid* grid = nullptr,
                          IntersectionScratch* scratch = nullptr);
// Records a <= b are searched for intersections: both usable, one of them needing intersection
// edges, their camera boxes meeting.
bool InstancePairWanted(const LineEngineGlobals& g, const LinesetAssignment& assignment, int a, int b);
// The wanted pairs (a, b), a <= b, record by record, found without trying every pair of
// records; one record's partners are held at a time, never the pairs of all.
class InstancePairWalk {
 public:
  InstancePairWalk(const LineEngineGlobals& g, const LinesetAssignment& assignment);
  ~InstancePairWalk();
  InstancePairWalk(const InstancePairWalk&) = delete;
  InstancePairWalk& operator=(const InstancePairWalk&) = delete;
  int Records() const { return records_; }
  // The records b >= a that record a is paired with, in order.
  void PartnersOf(int a, std::vector<int>& partners) const;

 private:
  struct Index;
  const LineEngineGlobals& g_;
  const LinesetAssignment& assignment_;
  int records_;
  std::unique_ptr<Index> index_;
};
// Every wanted pair (a, b), a <= b, in that order, found without trying every pair of records.
void FindInstancePairs(const LineEngineGlobals& g, const LinesetAssignment& assignment,
                       std::vector<std::pair<int, int>>& pairs);
// 1 with the point in out when the segment p-q meets the triangle tri with normal n.
int IntersectSegmentTriangle(const Point3 tri[3], const Point3& n, const Point3& p,
                             const Point3& q, Point3& out);
