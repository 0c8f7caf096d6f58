/*
 * Registers the polygon's class and its parameter block, and keeps the outline in that block as
 * parallel per-node tables of angle, radius, type and two handles, which every node getter reads
 * directly. BuildRadiusTable walks the closed outline once, one ray per degree, finds the edge
 * each ray crosses, and bisects that edge's cubic for the crossing's distance from the centre.
 * GetRadiusAtAngle then interpolates between neighbouring degrees of that table. Any change
 * message from the block empties the validity interval, so the next Update rebuilds the table.
 */
#include "materials/toon/polygon_ctrl.h"

#include <cmath>

#include "hold.h"
#include "resource.h"

namespace {

// One over 360, turning degrees into turns.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kInv360 = 0.0027777778f;

class KvPolygonCtrlClassDesc : public PluginClassDesc {
 public:
  // Returning 0 keeps the class out of the user-facing class lists; only code creates a polygon.
  int IsPublic() override { return 0; }
  // The only descriptor whose create does not mark that plug-in objects exist: a polygon
  // never lives outside the advanced settings that made it.
  void* Create(BOOL) override { return new KvPolygonCtrl(); }
  const TCHAR* ClassName() override { return _T("KvPolygonCtrl"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return KV_POLYGON_CTRL_CLASS_ID; }
  const TCHAR* InternalName() override { return _T("KvPolygonCtrl"); }
};
KvPolygonCtrlClassDesc polygonDesc;

// Named to its descriptor here: registration does not bind it.
ParamBlockDesc2 polygonBlock(
    0, _T("main"), 0, &polygonDesc, P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(kPolyNodeAngle, _T("polyNodeAngle"), TYPE_FLOAT_TAB, 0, IDS_POLY_NODE_RADIUS),
        ParamDef(kPolyNodeRadius, _T("polyNodeRadius"), TYPE_FLOAT_TAB, 0, IDS_POLY_NODE_ANGLE),
        ParamDef(kPolyNodeType, _T("polyNodeTYPE"), TYPE_INT_TAB, 0, IDS_POLY_NODE_TYPE),
        ParamDef(kPolyHandle0, _T("polyHandle0"), TYPE_POINT3_TAB, 0, IDS_POLY_HANDLE0),
        ParamDef(kPolyHandle1, _T("polyHandle1"), TYPE_POINT3_TAB, 0, IDS_POLY_HANDLE1),
        ParamDef(kPolyNodeResetNum, _T("polyNodeResetNum"), TYPE_INT, 0, IDS_POLY_NODE_RESET_NUM)
            .Default(6).Range(3, 32).Ui(UI_SPINNER, {1129, 1130}, EDIT_INT, 1.0f),
    });

PluginClassRegistrar registrar({11, &polygonDesc, {}, {}, 11});

}  // namespace

ClassDesc2* GetKvPolygonCtrlDesc() { return &polygonDesc; }
ParamBlockDesc2* GetKvPolygonBlockDesc() { return &polygonBlock; }

bool IsKvPolygonCtrl(Animatable* object) {
  return IsInstanceOf(object, REF_TARGET_CLASS_ID, KV_POLYGON_CTRL_CLASS_ID);
}

// ---------------------------------------------------------------------------------------
// construction

KvPolygonCtrl::KvPolygonCtrl() {
  HoldSuspend suspend;  // building an object is never an undoable edit
  // Must come before ResetNodes, which does nothing while block_ is still null.
  polygonDesc.MakeAutoParamBlocks(this);
  ResetNodes(6);
  // The table starts as the unit circle, and the empty interval makes the first Update rebuild it
  // from the nodes.
  table_ = new float[kTableSize];
  for (int j = 0; j < kTableSize; ++j) table_[j] = 1.0f;
  valid_.SetEmpty();
}

KvPolygonCtrl::~KvPolygonCtrl() {
  // Closes any open editor before the table is freed.
  CreateEditor(nullptr);
  delete[] table_;
  table_ = nullptr;
}


// ---------------------------------------------------------------------------------------
// shape

int KvPolygonCtrl::GetNodeCount() { return block_ ? block_->Count(kPolyNodeAngle) : 0; }

// No null or range check: callers need a block and i in 0..GetNodeCount()-1.
void KvPolygonCtrl::GetNodePolar(int i, float& angle, float& radius) {
  angle = block_->GetFloat(kPolyNodeAngle, 0, i);
  radius = block_->GetFloat(kPolyNodeRadius, 0, i);
}

void KvPolygonCtrl::GetInHandle(int i, float& x, float& y) {
  x = y = 0.0f;
  // A corner reports zero handles, so an edge between two corners is a straight segment in
  // BuildRadiusTable.
  if (block_->GetInt(kPolyNodeType, 0, i) == kPolyCorner) return;
  const Point3 h = block_->GetPoint3(kPolyHandle0, 0, i);
  x = h.x;
  y = h.y;
}

void KvPolygonCtrl::GetOutHandle(int i, float& x, float& y) {
  x = y = 0.0f;
  switch (block_->GetInt(kPolyNodeType, 0, i)) {
    // A smooth node stores one vector, and its out-handle is the mirror of the in-handle, e.g. in
    // (0.1, -0.2) gives out (-0.1, 0.2), which keeps the tangent continuous.
    case kPolyBezierSmooth: {
      const Point3 h = block_->GetPoint3(kPolyHandle0, 0, i);
      x = -h.x;
      y = -h.y;
      break;
    }
    case kPolyBezierCorner: {
      const Point3 h = block_->GetPoint3(kPolyHandle1, 0, i);
      x = h.x;
      y = h.y;
      break;
    }
    default: break;
  }
}

PolygonNode KvPolygonCtrl::GetNode(int i) {
  PolygonNode n;
  GetNodePolar(i, n.angle, n.radius);
  n.type = block_->GetInt(kPolyNodeType, 0, i);
  GetInHandle(i, n.inX, n.inY);
  GetOutHandle(i, n.outX, n.outY);
  return n;
}

void KvPolygonCtrl::SetNode(int i, const PolygonNode& node) {
  block_->SetValue(kPolyNodeType, 0, node.type, i);
  block_->SetValue(kPolyNodeAngle, 0, node.angle, i);
  block_->SetValue(kPolyNodeRadius, 0, node.radius, i);
  // Handle entries that the node's type does not use are left as stored; the getters ignore them.
  if (node.type == kPolyBezierSmooth || node.type == kPolyBezierCorner)
    block_->SetValue(kPolyHandle0, 0, Point3(node.inX, node.inY, 0.0f), i);
  if (node.type == kPolyBezierCorner)
    block_->SetValue(kPolyHandle1, 0, Point3(node.outX, node.outY, 0.0f), i);
}

void KvPolygonCtrl::ResetNodes(int n) {
  if (!block_ || n < 0) return;
  block_->SetCount(kPolyNodeAngle, n);
  block_->SetCount(kPolyNodeRadius, n);
  block_->SetCount(kPolyNodeType, n);
  block_->SetCount(kPolyHandle0, n);
  block_->SetCount(kPolyHandle1, n);
  for (int i = 0; i < n; ++i) {
    float a = float(i) * kTwoPi / float(n);
    // Keeps angles in -pi..pi: with n = 6 the angles are 0, 60 and 120 degrees, then 180 becomes
    // -180, 240 becomes -120 and 300 becomes -60, still clockwise in cyclic order.
    if (a >= kPi) a = a - kTwoPi;
    block_->SetValue(kPolyNodeAngle, 0, a, i);
    block_->SetValue(kPolyNodeRadius, 0, 1.0f, i);
    block_->SetValue(kPolyNodeType, 0, int(kPolyCorner), i);
  }
}

// ---------------------------------------------------------------------------------------
// radius table

void KvPolygonCtrl::Update(TimeValue t, Interval& valid) {
  if (!valid_.InInterval(t)) {
    // The table reads only time-0 values, so once rebuilt it holds until the next change message.
    valid_ = FOREVER;
    BuildRadiusTable();
  }
  valid &= valid_;
}

KvPolygonCtrl::Vec2 KvPolygonCtrl::NodePosition(int i) {
  float a, r;
  GetNodePolar(i, a, r);
  // Angle 0 points up, to (0, -r) in a plane with y down; pi/2 points right, to (r, 0).
  return {r * std::sin(a), -r * std::cos(a)};
}

KvPolygonCtrl::Vec2 KvPolygonCtrl::FindCrossing(const Vec2* c, Vec2 d, float low, float high,
                                                float t, int depth) {
  for (;;) {
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    const Vec2 q{b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x,
                 b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y};
    // Called at depth 1, it returns the seventh evaluation after six halvings; from t = 0.75 in
    // [0.5, 1] the steps are 0.125, 0.0625, down to about 0.004.
    if (depth >= 7) return q;
    const float s = q.x * d.y - q.y * d.x;  // > 0: the point lies before the ray
    if (s > 0.0f) {
      low = t;
      t = (t + high) * 0.5f;
    } else {
      high = t;
      t = (t + low) * 0.5f;
    }
    ++depth;
  }
}

void KvPolygonCtrl::BuildRadiusTable() {
  if (!table_ || !block_) return;
  const int n = GetNodeCount();
  // Fewer than three nodes cannot enclose the centre, so the table becomes the unit circle.
  if (n < 3) {
    for (int j = 0; j < kTableSize; ++j) table_[j] = 1.0f;
    return;
  }
  int a = 0, b = 1;
  Vec2 pa = NodePosition(a), pb = NodePosition(b);
  for (int j = 0; j < kTableSize; ++j) {
    // Degree j = 0 looks down (-pi), j = 180 looks up (0) and j = 270 looks right (pi/2).
    const float ang = float(j) * kTwoPi * kInv360 - kPi;
    const Vec2 d{std::sin(ang), -std::cos(ang)};
    // The cursor carries over from the previous ray: rays sweep the outline once.
    bool found = false;
    for (int tries = 0; tries <= n; ++tries) {
      const float ca = d.y * pa.x - d.x * pa.y;
      const float cb = d.y * pb.x - d.x * pb.y;
      // The edge from a to b starts on or before the ray and ends past it, using the same sign as
      // FindCrossing; because rays turn steadily, the cursor only ever moves forward, at most one
      // lap of n steps per ray.
      if (ca >= 0.0f && cb < 0.0f) {
        found = true;
        break;
      }
      if (tries == n) break;
      a = b;
      pa = pb;
      b = (b + 1) % n;
      pb = NodePosition(b);
    }
    if (!found) {
      // No straddling edge was found in a full lap, so this degree falls back to radius 1.
      table_[j] = 1.0f;
      continue;
    }
    float ox, oy, ix, iy;
    GetOutHandle(a, ox, oy);
    GetInHandle(b, ix, iy);
    // The edge leaves a along its out-handle and reaches b against b's in-handle.
    const Vec2 curve[4] = {pa, {pa.x + ox, pa.y + oy}, {pb.x + ix, pb.y + iy}, pb};
    // The cubic at t = 1/2 has weights 1/8, 3/8, 3/8, 1/8; its side of the ray picks which half of
    // the curve holds the crossing.
    const Vec2 mid{0.125f * curve[0].x + 0.375f * curve[1].x + 0.375f * curve[2].x + 0.125f * curve[3].x,
                   0.125f * curve[0].y + 0.375f * curve[1].y + 0.375f * curve[2].y + 0.125f * curve[3].y};
    const float s = mid.x * d.y - mid.y * d.x;
    const Vec2 q = s > 0.0f ? FindCrossing(curve, d, 0.5f, 1.0f, 0.75f, 1)
                            : FindCrossing(curve, d, 0.0f, 0.5f, 0.25f, 1);
    table_[j] = std::sqrt(q.x * q.x + q.y * q.y);
  }
}

float KvPolygonCtrl::GetRadiusAtAngle(float angle) const {
  if (!table_) return 1.0f;
  // A damaged or runaway value must not index outside the table.
  if (!std::isfinite(angle)) return 1.0f;
  // Shifts so that -pi lands on degree 0, as in the table; 0.5 rad gives 208.65, so table[208] and
  // table[209] are blended 0.35 to 0.65.
  float a = (angle + 3.1415927f) * 57.29578f;
  // Wraps into [0, 360): 725 becomes 5 and -10 becomes 350.
  if (a >= 360.0f)
    a = a - std::trunc(a * kInv360) * 360.0f;
  else if (a < 0.0f)
    a = a + std::trunc(a * -kInv360) * 360.0f + 360.0f;
  int i = int(std::trunc(a));
  const float f = a - float(i);
  // Rounding in the wrap can leave a at 360, which is index 0.
  if (i >= kTableSize) i -= kTableSize;
  if (i < 0 || i >= kTableSize) i = ((i % kTableSize) + kTableSize) % kTableSize;
  // Degree 359 blends with degree 0 across the seam at -pi/pi.
  return (1.0f - f) * table_[i] + f * table_[(i + 1) % kTableSize];
}

// ---------------------------------------------------------------------------------------
// references

void KvPolygonCtrl::SetReference(int, RefTargetHandle target) {
  // Target is not a block, or is null: block_ becomes null.
  block_ = dynamic_cast<IParamBlock2*>(target);
}

RefResult KvPolygonCtrl::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&,
                                          RefMessage message, bool) {
  switch (message) {
    case REFMSG_CHANGE:
      valid_.SetEmpty();
      RefreshEditor();
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // Entries inserted into or deleted from the tables reach dependents as a plain change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
  }
  return REF_SUCCEED;
}

ReferenceTarget* KvPolygonCtrl::Clone(RemapDir& remap) {
  auto* copy = new KvPolygonCtrl();
  // The copy's constructor built its own six-node block; swapping in a clone of this block gives
  // it the same outline, and its table is rebuilt on its first Update.
  if (block_) copy->ReplaceReference(0, remap.CloneRef(block_));
  BaseClone(this, copy, remap);
  return copy;
}
