#include "scene_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text.h"

namespace {

// The fewest digits that read back as v: 1.0000001 is not shown as the 1 it lies beyond.
std::string Number(float v) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtof(text, nullptr) == v) break;
  }
  return text;
}

// The range [lo, hi] whichever way round the control holds it.
CurveXY Ordered(CurveXY r) { return r.x <= r.y ? r : CurveXY(r.y, r.x); }

// [a, b] of two numbers.
CurveXY Pair(const JsonAt& v) {
  if (!v.Value().is_array() || v.Size() != 2) v.Fail("expected [x, y]");
  return CurveXY(v.Item(0).Float(), v.Item(1).Float());
}

// Fails at item i of at when value lies outside range; axis names it ("x", "y").
void CheckInRange(const JsonAt& at, size_t i, float value, CurveXY range, const char* what) {
  range = Ordered(range);
  if (value >= range.x && value <= range.y) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s%s is outside the range %s to %s of the curve's %s", what,
                Number(value).c_str(), Number(range.x).c_str(), Number(range.y).c_str(), i == 0 ? "x" : "y");
  at.Item(i).Fail(text);
}

CurvePoint ReadPoint(const JsonAt& v, CurveXY xr, CurveXY yr) {
  // A point's place, [x, y] within the curve's ranges.
  auto place = [&](const JsonAt& at) {
    const CurveXY xy = Pair(at);
    CheckInRange(at, 0, xy.x, xr, "");
    CheckInRange(at, 1, xy.y, yr, "");
    return xy;
  };
  CurvePoint p;
  if (v.Value().is_array()) {
    p.p = place(v);
    return p;
  }
  if (!v.Value().is_object()) v.Fail("expected a point, [x, y] or {\"at\": [x, y], ...}, found " + v.Kind());
  v.OnlyKeys({"at", "in", "out", "bezier", "lockX"});
  p.p = place(v["at"]);
  // A handle's end stays inside the ranges, so the segments it shapes stay inside them too.
  for (const char* side : {"in", "out"}) {
    if (!v.Has(side)) continue;
    const JsonAt h = v[side];
    const CurveXY d = Pair(h);
    const bool in = side[0] == 'i';
    if (in ? d.x > 0 : d.x < 0)
      h.Item(0).Fail(std::string(in ? "the in handle points right (its x is " : "the out handle points left (its x is ") +
                     Number(d.x) + (in ? "): an in handle points left, its x 0 or less"
                                       : "): an out handle points right, its x 0 or more"));
    CheckInRange(h, 0, p.p.x + d.x, xr, "the handle's end ");
    CheckInRange(h, 1, p.p.y + d.y, yr, "the handle's end ");
    (in ? p.in : p.out) = d;
  }
  if (v.Bool("bezier", v.Has("in") || v.Has("out"))) p.flags |= CURVE_POINT_BEZIER;
  if (v.Bool("lockX", false)) p.flags |= CURVE_POINT_LOCK_X;
  return p;
}

std::vector<std::string> CurveNames(INamedCurves* owner) {
  std::vector<std::string> names;
  for (int i = 0; i < owner->NumNamedCurves(); ++i)
    if (const TCHAR* n = owner->NamedCurveName(i)) names.push_back(Utf8FromText(n));
  return names;
}

// Built by appending: "[" + a temporary trips a false -Wrestrict in the 32-bit builds.
std::string PairText(CurveXY v) {
  std::string s = "[";
  s += Number(v.x);
  s += ", ";
  s += Number(v.y);
  s += ']';
  return s;
}

// A point as a scene gives it: [x, y] for a plain corner.
std::string PointText(const CurvePoint& p) {
  const bool bezier = (p.flags & CURVE_POINT_BEZIER) != 0, lockX = (p.flags & CURVE_POINT_LOCK_X) != 0;
  const bool in = !(p.in == CurveXY()), out = !(p.out == CurveXY());
  if (!bezier && !lockX && !in && !out) return PairText(p.p);
  std::string s = "{\"at\": " + PairText(p.p);
  if (in) s += ", \"in\": " + PairText(p.in);
  if (out) s += ", \"out\": " + PairText(p.out);
  // "bezier" is said only where it differs from what the handles imply.
  if (bezier != (in || out)) s += bezier ? ", \"bezier\": true" : ", \"bezier\": false";
  if (lockX) s += ", \"lockX\": true";
  return s + "}";
}

}  // namespace

void SetCurves(Animatable* object, const JsonAt& curves) {
  auto* owner = dynamic_cast<INamedCurves*>(object);
  if (!owner || owner->NumNamedCurves() <= 0) curves.Fail("the object has no curves");
  const std::vector<std::string> names = CurveNames(owner);
  for (auto it = curves.Object().begin(); it != curves.Value().end(); ++it) {
    const JsonAt list = curves.Member(it.key(), it.value());
    const auto found = std::find(names.begin(), names.end(), it.key());
    if (found == names.end()) {
      std::string hint = DidYouMean(it.key(), names);
      if (hint.empty()) hint = " (its curves: " + NameList(names) + ")";
      list.Fail("the object has no curve " + Quoted(it.key()) + hint);
    }
    int index = -1;
    for (int i = 0; i < owner->NumNamedCurves(); ++i)
      if (const TCHAR* n = owner->NamedCurveName(i); n && Utf8FromText(n) == it.key()) index = i;
    ICurveCtl* control = owner->NamedCurveControl(index);
    ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
    if (!curve) list.Fail("the object holds no curve " + Quoted(it.key()) + " to shape");

    list.Array();
    if (list.Size() < 2) list.Fail("a curve needs two points or more");
    if (list.Size() > kMaxScenePoints)
      list.Fail("a curve takes at most " + std::to_string(kMaxScenePoints) + " points");
    const CurveXY xr = control->GetXRange(), yr = control->GetYRange();
    std::vector<CurvePoint> points;
    for (size_t i = 0; i < list.Size(); ++i) {
      const JsonAt item = list.Item(i);
      const CurvePoint p = ReadPoint(item, xr, yr);
      if (i > 0 && p.p.x < points.back().p.x)
        item.Fail("x " + Number(p.p.x) + " lies left of the point before (" + Number(points.back().p.x) +
                  "): points go from left to right");
      // A bezier handle whose end passes the neighbouring point would turn the segment back on
      // itself (the render cuts it short and the curve is not what the scene says).
      if (i > 0) {
        const CurvePoint& before = points.back();
        const float beforeEnd = before.p.x + before.out.x, end = p.p.x + p.in.x;
        // A handle written to end on its neighbour may pass it by a rounding (0.8 + 0.1).
        const CurveXY x = Ordered(xr);
        const float slack = 1e-6f * std::max(1.0f, x.y - x.x);
        if ((before.flags & CURVE_POINT_BEZIER) && beforeEnd > p.p.x + slack)
          list.Item(i - 1)["out"].Item(0).Fail("the out handle's end (x " + Number(beforeEnd) +
                                               ") reaches past the next point (x " + Number(p.p.x) +
                                               "): the curve would turn back on itself");
        if ((p.flags & CURVE_POINT_BEZIER) && end < before.p.x - slack)
          item["in"].Item(0).Fail("the in handle's end (x " + Number(end) + ") reaches past the point before (x " +
                                  Number(before.p.x) + "): the curve would turn back on itself");
      }
      points.push_back(p);
    }
    curve->SetPoints(0, points);
  }
}

std::vector<CurveInfo> DescribeCurves(Animatable* object) {
  std::vector<CurveInfo> out;
  auto* owner = dynamic_cast<INamedCurves*>(object);
  if (!owner) return out;
  for (int i = 0; i < owner->NumNamedCurves(); ++i) {
    const TCHAR* name = owner->NamedCurveName(i);
    ICurveCtl* control = owner->NamedCurveControl(i);
    ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
    if (!name || !curve) continue;
    CurveInfo info{Utf8FromText(name), Ordered(control->GetXRange()), Ordered(control->GetYRange()), "["};
    for (int k = 0; k < curve->GetNumPts(); ++k)
      info.points += (k ? ", " : "") + PointText(curve->GetPoint(0, k));
    info.points += "]";
    out.push_back(std::move(info));
  }
  return out;
}
