// Object edges: the outline, object, smoothing-group, material-ID and normal-angle lines a
// render instance contributes by itself, sampled for visibility and stored as EdgePoint
// records in the drawing units of the owning line set.
#pragma once

#include "engine/edges/point2.h"
#include "hmath.h"

class CheckAbortCallback;
class LineEngine;
class LinesetAssignment;
class PartialRenderParamInstance;
class UVWInstance;
struct LineDrawOptions;
// One stage's work space, reused from instance to instance (object_edges.cpp).
class ObjectEdgeScratch;

// 0 when uvwInstances is null, else 1 (also after an abort).
int DetectObjectEdges(LineEngine* engine, const LinesetAssignment& assignment,
                      UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                      float outsideLength, CheckAbortCallback* abort,
                      const LineDrawOptions* options);
// 0 when the instance's face classes, screen vertices or normals are unavailable. scratch:
// the running stage's, when it has one.
int DetectInstanceEdges(int index, LineEngine* engine, const LinesetAssignment& assignment,
                        UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                        CheckAbortCallback* abort, ObjectEdgeScratch* scratch = nullptr);
// Clips the screen segment a-b to the running detection's rectangle and moves the camera
// ends along; 0 when nothing is left.
int ClipSegmentToScreen(Point2& a, Point2& b, Point3& p0, Point3& p1);
