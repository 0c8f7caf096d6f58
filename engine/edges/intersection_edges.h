// Intersection edges: where the surfaces of two render instances, or two parts of one,
// pass through each other. Triangle pairs are found through three levels of boxes.
#pragma once

#include "hmath.h"

class CheckAbortCallback;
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
// Always 1.
int IntersectInstancePair(int a, int b, LineEngine* engine, const LinesetAssignment& assignment,
                          UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                          CheckAbortCallback* abort);
// 1 with the point in out when the segment p-q meets the triangle tri with normal n.
int IntersectSegmentTriangle(const Point3 tri[3], const Point3& n, const Point3& p,
                             const Point3& q, Point3& out);
