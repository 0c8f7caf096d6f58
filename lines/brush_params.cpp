/*
 * Copies a line set's depth-reduction settings from one reduction block into a BrushParams record
 * for one time. FillReductionParams runs the same two helpers for the size group and then for the
 * alpha group: FillCurve picks the curve and reads the range, and FillObject takes the position of
 * the reference node.
 */
#include "lines/brush_params.h"

#include <cmath>

#include "curve.h"
#include "inode.h"
#include "iparamb2.h"

namespace {

// One group of the reduction block: switch, start, end, object switch, object node.
struct ReductionGroup {
  ParamID enable, min, max, objectEnable, objectNode;
};

// The curve of one group, or null; writes the range, and the reciprocal only with a curve.
ICurve* FillCurve(TimeValue t, IParamBlock2* block, ICurveCtl* control, const ReductionGroup& g,
                  float& minOut, float& maxOut, float& invRange) {
  Interval v = FOREVER;
  int on = 0;
  block->GetValue(g.enable, t, on, v);
  // The switch only decides whether the control's first curve is a candidate; the range check
  // below can still drop it.
  ICurve* curve = on ? control->GetControlCurve(0) : nullptr;
  float lo = 0.0f, hi = 0.0f;
  block->GetValue(g.min, t, lo, v);
  block->GetValue(g.max, t, hi, v);
  minOut = lo;
  maxOut = hi;
  // An empty or undefined range has nothing to reduce over.
  if (!(lo != hi) || std::isnan(lo) || std::isnan(hi)) curve = nullptr;
  if (curve) {
    Interval all = FOREVER;
    control->Update(t, all);
    // Only a kept curve gets a reciprocal, so without one invRange keeps its earlier value; lo 10
    // and hi 30 give 1 / 20 = 0.05.
    invRange = 1.0f / (hi - lo);
  }
  return curve;
}

int FillObject(TimeValue t, IParamBlock2* block, const ReductionGroup& g, float pos[3]) {
  Interval v = FOREVER;
  int on = 0;
  block->GetValue(g.objectEnable, t, on, v);
  // With the switch off or no node set this returns 0 and leaves pos untouched; otherwise it
  // writes the translation of the node's object transform and returns 1.
  if (!on) return 0;
  INode* node = block->GetINode(g.objectNode, t);
  if (!node) return 0;
  const Point3 p = node->GetObjectTM(t).GetTrans();
  pos[0] = p.x;
  pos[1] = p.y;
  pos[2] = p.z;
  return 1;
}

}  // namespace

void FillReductionParams(TimeValue t, IParamBlock2* block, ICurveCtl* sizeControl,
                         ICurveCtl* alphaControl, BrushParams& p) {
  // Any missing argument writes nothing at all, not even the group whose own control is present.
  if (!block || !sizeControl || !alphaControl) return;
  const ReductionGroup size{kZScaleEnable, kZScaleMin, kZScaleMax, kZScaleObjectEnable,
                            kZScaleObjectNode};
  const ReductionGroup alpha{kZAlphaEnable, kZAlphaMin, kZAlphaMax, kZAlphaObjectEnable,
                             kZAlphaObjectNode};
  p.sizeReductionCurve = FillCurve(t, block, sizeControl, size, p.zScaleMin, p.zScaleMax,
                                   p.zScaleInvRange);
  p.alphaReductionCurve = FillCurve(t, block, alphaControl, alpha, p.zAlphaMin, p.zAlphaMax,
                                    p.zAlphaInvRange);
  p.zScaleObjectEnable = FillObject(t, block, size, p.zScaleObjectPos);
  p.zAlphaObjectEnable = FillObject(t, block, alpha, p.zAlphaObjectPos);
}
