// Curves of plug-in objects in a scene: the curve controls an object names (INamedCurves),
// shaped from JSON points and described for the reference. Nothing here knows a class.
#pragma once

#include <string>
#include <vector>

#include "curve.h"
#include "json_at.h"

// The most points a curve of a scene may have.
constexpr size_t kMaxScenePoints = 1000;

// Sets each member of curves ({"name": [point, ...]}) on the object. A point is [x, y] (a
// corner) or {"at": [x, y], "in": [dx, dy], "out": [dx, dy], "bezier": b, "lockX": b}: the
// handles are relative to the point, in pointing left and out right; "bezier" (true when
// a handle is given) makes the handles shape the segments beside the point, and "lockX"
// keeps the point's x when the curve is edited. Points go from left to right inside the
// control's ranges.
void SetCurves(Animatable* object, const JsonAt& curves);

// The curves an object names, for the reference: name, ranges and the curve as a scene
// gives it.
struct CurveInfo {
  std::string name;
  CurveXY xRange, yRange;
  std::string points;  // JSON
};
std::vector<CurveInfo> DescribeCurves(Animatable* object);
