// Intersection edges: where the surfaces of two render instances, or two parts of one,
// pass through each other. Triangle pairs are found through three levels of boxes.
#pragma once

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
// Every wanted pair (a, b), a <= b, in that order, found without trying every pair of records.
void FindInstancePairs(const LineEngineGlobals& g, const LinesetAssignment& assignment,
                       std::vector<std::pair<int, int>>& pairs);
// 1 with the point in out when the segment p-q meets the triangle tri with normal n.
int IntersectSegmentTriangle(const Point3 tri[3], const Point3& n, const Point3& p,
                             const Point3& q, Point3& out);
