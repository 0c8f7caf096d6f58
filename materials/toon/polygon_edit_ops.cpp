// The polygon editor's geometric edits: node and handle drags, adding and deleting nodes,
// node types with default handles, and keeping handles inside their neighbours' sectors.
#include <algorithm>
#include <cmath>

#include "coreinterface.h"
#include "hold.h"
#include "materials/toon/polygon_editor.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// A node drag normally settles within a few hundred passes; a drag that slides back and
// forth between constraints must still end.
constexpr int kMaxDragPasses = 20000;

PolyVec Add(PolyVec a, PolyVec b) { return {a.x + b.x, a.y + b.y}; }
PolyVec Sub(PolyVec a, PolyVec b) { return {a.x - b.x, a.y - b.y}; }
PolyVec Scale(PolyVec a, float s) { return {a.x * s, a.y * s}; }
float Dot(PolyVec a, PolyVec b) { return a.x * b.x + a.y * b.y; }
float Cross(PolyVec u, PolyVec v) { return u.x * v.y - u.y * v.x; }
float Length(PolyVec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
bool Same(PolyVec a, PolyVec b) { return a.x == b.x && a.y == b.y; }
PolyVec IntoCircle(PolyVec a) {
  const float l = Length(a);
  return l > 1.0f ? Scale(a, 1.0f / l) : a;
}
// Inverse of atan2(x, -y): angle 0 points up and angles grow clockwise.
PolyVec Direction(float angle) { return {std::sin(angle), -std::cos(angle)}; }

// The factor at which the line p + s v meets the line of the ray through d.
float RayFactor(PolyVec p, PolyVec v, PolyVec d) {
  const float c = Cross(v, d);
  // Parallel lines give 100000, too large to shorten any handle. Example: p = (0, -1), v = (1, 0),
  // d = Direction(pi/4) = (0.707, -0.707) gives 1, and p + v = (1, -1) lies on that ray.
  return c == 0.0f ? 100000.0f : -Cross(p, d) / c;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// node drag

void KvPolygonCtrlDlgProc::DragNodes() {
  Square sq;
  if (!UpdateScreenPoints() || !GetDrawSquare(sq)) return;
  const int n = NodeCount();
  EnsureSelectionSize();
  // Mouse offset since the press, converted by sq.e into plane units and capped at length 2, the
  // unit circle's diameter.
  PolyVec d{float(current_.x - press_.x) / sq.e, float(current_.y - press_.y) / sq.e};
  if (Length(d) > 2.0f) d = Scale(d, 2.0f / Length(d));
  dragCopy_.resize(n);
  // work_ holds five n-long slices: settled positions, targets, trial positions, in-handles and
  // out-handles. It loads from the block once per drag or when the node count changes; later calls
  // continue from the positions the previous call settled, with handles fixed as they were at the
  // start of the drag.
  if (reload_ || int(work_.size()) != 5 * n) {
    work_.assign(5 * n, PolyVec{});
    for (int k = 0; k < n; ++k) {
      work_[k] = BlockPos(k);
      ctrl_->GetNodePolar(k, dragCopy_[k].x, dragCopy_[k].y);
      ctrl_->GetInHandle(k, work_[3 * n + k].x, work_[3 * n + k].y);
      ctrl_->GetOutHandle(k, work_[4 * n + k].x, work_[4 * n + k].y);
    }
    reload_ = false;
  }
  PolyVec* start = &work_[0];
  PolyVec* target = &work_[n];
  PolyVec* trial = &work_[2 * n];
  const PolyVec* in = &work_[3 * n];
  const PolyVec* out = &work_[4 * n];
  // Targets come from block positions, which stay unchanged until commit, so the aim does not
  // drift as nodes move.
  for (int k = 0; k < n; ++k)
    target[k] = Selected(k) ? IntoCircle(Add(BlockPos(k), d)) : start[k];

  // Each pass moves a node at most a quarter of what one pixel maps to in d, so it meets a
  // constraint before it can jump past it.
  const float step = 0.25f / sq.e;
  int still = 0;
  for (int pass = 0; pass < kMaxDragPasses; ++pass) {
    bool travelling = false;
    for (int k = 0; k < n; ++k) {
      if (!Selected(k) || Same(target[k], start[k])) {
        trial[k] = start[k];
        continue;
      }
      travelling = true;
      const PolyVec towards = Sub(target[k], start[k]);
      const float dist = Length(towards);
      const PolyVec x = dist <= step ? target[k] : Add(start[k], Scale(towards, step / dist));
      const int p = (k + n - 1) % n, q = (k + 1) % n;
      const PolyVec sp = start[p], sq2 = start[q];
      const PolyVec pOut = Add(sp, out[p]), qIn = Add(sq2, in[q]);
      PolyVec w;
      bool blocked = true;
      // The first broken rule wins. The node and its handle tips must stay between the previous
      // and next nodes' rays, the node must not pass the rays through the neighbours' facing
      // handle tips, and each handle must stay on its own side of the node's ray. w is the line
      // that was hit.
      if (Cross(sp, Add(x, in[k])) < 0.0f) w = sp;
      else if (Cross(sq2, Add(x, out[k])) > 0.0f) w = sq2;
      else if (Cross(sp, x) < 0.0f) w = sp;
      else if (Cross(sq2, x) > 0.0f) w = sq2;
      else if (Cross(pOut, x) < 0.0f) w = pOut;
      else if (Cross(qIn, x) > 0.0f) w = qIn;
      else if (Cross(x, Add(x, in[k])) > 0.0f) w = in[k];
      else if (Cross(x, Add(x, out[k])) < 0.0f) w = out[k];
      else blocked = false;
      if (!blocked) {
        trial[k] = x;
        continue;
      }
      trial[k] = start[k];
      const float wl = Length(w);
      // A zero w gives no direction to slide along, so the node stops.
      if (wl == 0.0f) {
        target[k] = start[k];
        continue;
      }
      // Slide along the blocking line in the next passes.
      const PolyVec u = Scale(w, 1.0f / wl);
      const PolyVec aim = IntoCircle(Add(BlockPos(k), d));
      // Projects the aim onto the line through the node along w, so the following passes slide
      // along that line.
      target[k] = IntoCircle(Add(start[k], Scale(u, Dot(Sub(aim, start[k]), u))));
    }
    bool moved = false;
    for (int k = 0; k < n; ++k) {
      if (!Selected(k) || Same(trial[k], start[k])) continue;
      moved = true;
      // A node landing exactly on the centre is nudged back toward where it was, so atan2 below
      // still yields an angle.
      if (trial[k].x == 0.0f && trial[k].y == 0.0f) trial[k] = Scale(start[k], 0.0001f);
    }
    for (int k = 0; k < n; ++k) start[k] = trial[k];
    still = moved ? 0 : still + 1;
    // Stops when no node has anywhere to go, or after six passes in a row that moved nothing.
    if (!travelling || still >= 6) break;
  }
  for (int k = 0; k < n; ++k)
    if (Selected(k)) dragCopy_[k] = PolyVec{std::atan2(start[k].x, -start[k].y), Length(start[k])};
  stale_ = true;
  UpdateScreenPoints();
}

bool KvPolygonCtrlDlgProc::CommitNodeDrag() {
  // A click without motion makes no edit.
  if (current_.x == press_.x && current_.y == press_.y) return false;
  const bool wasDragging = nodeDrag_;
  nodeDrag_ = true;  // the drag copy shows while the last step runs
  DragNodes();
  nodeDrag_ = wasDragging;
  const int n = NodeCount();
  // Without a drag copy matching the current node count, nothing is written.
  if (int(dragCopy_.size()) != n) return false;
  IParamBlock2* b = ctrl_->GetParamBlock(0);
  for (int k = 0; k < n; ++k) {
    if (!Selected(k)) continue;
    // Only selected nodes are written, taking the angle from x and the radius from y.
    b->SetValue(kPolyNodeAngle, 0, dragCopy_[k].x, k);
    b->SetValue(kPolyNodeRadius, 0, dragCopy_[k].y, k);
  }
  stale_ = true;
  UpdateScreenPoints();
  return true;
}

// ---------------------------------------------------------------------------------------
// handle drag

void KvPolygonCtrlDlgProc::DragHandle() {
  // Cleared first, so every early return leaves a zero vector.
  dragVec_ = PolyVec{};
  const int n = NodeCount();
  Square sq;
  if (n <= 0 || dragCode_ < 0) return;
  // dragCode_ packs side * n + i, where side 1 is the in-handle and 2 the out-handle; with n = 6,
  // code 9 is node 3's in-handle.
  const int i = dragCode_ % n, side = dragCode_ / n;
  if ((side != 1 && side != 2) || !GetDrawSquare(sq)) return;
  IParamBlock2* b = ctrl_->GetParamBlock(0);
  const int type = b->GetInt(kPolyNodeType, 0, i);
  if (type == kPolyCorner) return;
  stale_ = true;
  handleMoved_ = true;
  POINT cur = current_;
  // The cursor is held inside area_, so dragging outside the control stops the handle at its edge.
  cur.x = std::clamp(cur.x, area_.left, std::max(area_.left, area_.right - 1));
  cur.y = std::clamp(cur.y, area_.top, std::max(area_.top, area_.bottom - 1));
  const Point3 h0 = b->GetPoint3(kPolyHandle0, 0, i), h1 = b->GetPoint3(kPolyHandle1, 0, i);
  PolyVec h;
  // Dragging a smooth node's out-handle edits the mirror of its stored in-handle.
  if (type == kPolyBezierSmooth)
    h = side == 2 ? PolyVec{-h0.x, -h0.y} : PolyVec{h0.x, h0.y};
  else
    h = side == 1 ? PolyVec{h0.x, h0.y} : PolyVec{h1.x, h1.y};
  // The block is unchanged during the drag, so the handle at the press plus the full offset since
  // the press is the new handle.
  PolyVec v{h.x + float(cur.x - press_.x) / sq.e, h.y + float(cur.y - press_.y) / sq.e};

  float a, r;
  ctrl_->GetNodePolar(i, a, r);
  const PolyVec u = Direction(a);
  const PolyVec pos = Scale(u, r);
  const float c = Cross(pos, Add(pos, v));
  // The in-handle must keep this cross product at or below 0 and the out-handle at or above 0, the
  // same side rule SetNodeType sets up.
  if ((side == 1 && c > 0.0f) || (side == 2 && c < 0.0f)) {
    // Back onto the node's own ray, just on the handle's side of it.
    float t = std::max(Dot(v, u), -r);
    if (type == kPolyBezierSmooth) t = std::min(t, r);
    const float o = side == 1 ? 0.001f : -0.001f;
    v = Add(Scale(u, t), Scale(PolyVec{u.y, -u.x}, o));
  }
  float pa, pr, qa, qr;
  ctrl_->GetNodePolar((i + n - 1) % n, pa, pr);
  ctrl_->GetNodePolar((i + 1) % n, qa, qr);
  const PolyVec dp = Direction(pa), dn = Direction(qa);
  if (type == kPolyBezierCorner) {
    // The tip stops 1% short of where it meets the neighbour's ray; a handle that reaches no ray
    // within its length keeps its length.
    const float s = RayFactor(pos, v, side == 1 ? dp : dn) * 0.99f;
    if (s > 0.0f && s < 1.0f) v = Scale(v, s);
  } else {
    const PolyVec inH = side == 1 ? v : Scale(v, -1.0f);
    const PolyVec outH = Scale(inH, -1.0f);
    // A smooth node's tips both count; the smallest positive factor shrinks the shared vector.
    const float s1 = RayFactor(pos, inH, dp) * 0.99f;
    const float s2 = RayFactor(pos, outH, dn) * 0.99f;
    float s = s1 > 0.0f ? s1 : 1.0f;
    if (s2 > 0.0f && s2 <= s) s = s2;
    if (s < 1.0f) v = Scale(v, s);
  }
  // Smooth handles are stored as the in-handle, so an out-side drag is negated back.
  dragVec_ = (type == kPolyBezierSmooth && side == 2) ? Scale(v, -1.0f) : v;
}

bool KvPolygonCtrlDlgProc::CommitHandleDrag() {
  const int n = NodeCount();
  // A press on a handle that never moved writes nothing (the drag vector is still empty).
  if (!handleMoved_ || n <= 0 || dragCode_ < 0) return false;
  handleMoved_ = false;
  const int i = dragCode_ % n, side = dragCode_ / n;
  IParamBlock2* b = ctrl_->GetParamBlock(0);
  const int type = b->GetInt(kPolyNodeType, 0, i);
  if (type == kPolyCorner) return false;
  const Point3 v(dragVec_.x, dragVec_.y, 0.0f);
  // A smooth node always writes handle 0; a bezier corner writes handle 0 for the in-side and
  // handle 1 for the out-side.
  b->SetValue(type == kPolyBezierSmooth || side == 1 ? kPolyHandle0 : kPolyHandle1, 0, v, i);
  stale_ = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// adding and deleting

void KvPolygonCtrlDlgProc::AddNodeAt(POINT p, int type) {
  Square sq;
  if (!hwnd_ || !GetDrawSquare(sq)) return;
  const PolyVec f = ClientToPlane(sq, p);
  // The angle comes from atan2(x, -y), and the radius is capped at the unit circle.
  InsertNodes({PolyVec{std::atan2(f.x, -f.y), std::min(Length(f), 1.0f)}}, type);
}

void KvPolygonCtrlDlgProc::InsertNodes(const std::vector<PolyVec>& polar, int type) {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  if (!b) return;
  // Only inserted nodes end up selected, and SetNodeType gives them the requested type.
  selection_.assign(NodeCount(), false);
  for (const PolyVec& pt : polar) {
    const int n = NodeCount();
    if (n == 0) continue;
    for (int j = 0; j < n; ++j) {
      float prevA, prevR, a, r;
      ctrl_->GetNodePolar((j + n - 1) % n, prevA, prevR);
      ctrl_->GetNodePolar(j, a, r);
      float span = a - prevA;
      if (span < 0.0f) span += kTwoPi;
      float offset = pt.x - prevA;
      if (offset < 0.0f) offset += kTwoPi;
      // Inserts at the first j whose clockwise span from node j-1 holds the new angle: with prev
      // at 0.5 and j at -2.5 the span is about 3.28, and 2.0 lies 1.5 in, so it goes in at j.
      if (span < offset) continue;
      PB2Value angle, radius, kind, handle;
      angle.f = pt.x;
      radius.f = pt.y;
      kind.i = kPolyCorner;
      // The new node starts as a corner with zero handles.
      handle.p = Point3(0, 0, 0);
      b->Insert(kPolyNodeAngle, j, 1, &angle);
      b->Insert(kPolyNodeRadius, j, 1, &radius);
      b->Insert(kPolyNodeType, j, 1, &kind);
      b->Insert(kPolyHandle0, j, 1, &handle);
      b->Insert(kPolyHandle1, j, 1, &handle);
      selection_.insert(selection_.begin() + j, true);
      break;
    }
  }
  // New nodes' rays can cut across existing handles, so handles are clamped before the new nodes
  // get default ones.
  ClampHandles();
  SetNodeType(selection_, type);
  stale_ = true;
}

void KvPolygonCtrlDlgProc::DeleteNodes(const std::vector<int>& indices) {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  const int n = NodeCount();
  if (!b) return;
  std::vector<int> list = indices;
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Sorted, with duplicates and out-of-range indices dropped.
  list.erase(std::remove_if(list.begin(), list.end(), [n](int i) { return i < 0 || i >= n; }), list.end());
  // At least three nodes must remain; otherwise beep and delete nothing.
  if (n - int(list.size()) < 3) {
    MessageBeep(0);
    return;
  }
  int removed = 0;
  for (int i : list) {
    // Indices run in ascending order and each deletion shifts later entries down, so {1, 4}
    // deletes 1 and then 3.
    const int at = i - removed;
    for (ParamID id : {kPolyNodeAngle, kPolyNodeRadius, kPolyNodeType, kPolyHandle0, kPolyHandle1})
      b->Delete(id, at, 1);
    ++removed;
  }
  // A gap of more than half a turn gets a tiny node in its middle, so the outline stays
  // around the centre.
  const int m = NodeCount();
  for (int j = 0; j < m; ++j) {
    float a, r, na, nr;
    ctrl_->GetNodePolar(j, a, r);
    ctrl_->GetNodePolar((j + 1) % m, na, nr);
    float span = na - a;
    if (span < 0.0f) span += kTwoPi;
    if (span <= kPi) continue;
    // The middle of the gap is wrapped back into -pi..pi; only the first such gap gets a node.
    float mid = a + span * 0.5f;
    if (mid > kPi) mid -= kTwoPi;
    InsertNodes({PolyVec{mid, 0.0001f}}, kPolyCorner);
    break;
  }
  selection_.assign(NodeCount(), false);
  stale_ = true;
}

void KvPolygonCtrlDlgProc::DeleteSelected() {
  std::vector<int> list;
  for (int i = 0; i < int(selection_.size()) && i < NodeCount(); ++i)
    if (selection_[i]) list.push_back(i);
  if (!list.empty()) DeleteNodes(list);
}

// ---------------------------------------------------------------------------------------
// node types and handles

void KvPolygonCtrlDlgProc::SetNodeType(const std::vector<bool>& selection, int type) {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  const int n = NodeCount();
  // A bad type, an empty outline or no selected node changes nothing.
  if (!b || type < 0 || type > 2 || n == 0) return;
  if (std::find(selection.begin(), selection.end(), true) == selection.end()) return;
  for (int i = 0; i < n && i < int(selection.size()); ++i) {
    if (!selection[i]) continue;
    b->SetValue(kPolyNodeType, 0, type, i);
    if (type == kPolyCorner) continue;
    const PolyVec p = BlockPos(i), prev = BlockPos((i + n - 1) % n), next = BlockPos((i + 1) % n);
    const PolyVec a = Sub(prev, p), c = Sub(next, p);
    const float la = Length(a), lb = Length(c);
    // a*lb + c*la equals la*lb times the sum of the unit vectors to the neighbours, which bisects
    // the angle at the node; (-y, x) turns it a quarter turn into a tangent.
    PolyVec h{-(a.y * lb + c.y * la), a.x * lb + c.x * la};
    const float hl = Length(h);
    // Zero when the neighbours lie exactly opposite each other through the node, or coincide with
    // it: the handles are zeroed.
    if (hl == 0.0f) {
      b->SetValue(kPolyHandle0, 0, Point3(0, 0, 0), i);
      b->SetValue(kPolyHandle1, 0, Point3(0, 0, 0), i);
      continue;
    }
    // Orients h as the in-handle, on the side DragHandle allows.
    if (Cross(p, Add(p, h)) > 0.0f) h = Scale(h, -1.0f);
    float pa, pr, qa, qr;
    ctrl_->GetNodePolar((i + n - 1) % n, pa, pr);
    ctrl_->GetNodePolar((i + 1) % n, qa, qr);
    const float w = RayFactor(p, h, Direction(pa));
    const float x = RayFactor(p, Scale(h, -1.0f), Direction(qa));
    float len;
    // Takes the nearer of the factors at which the in-handle or the mirrored out-handle reaches a
    // neighbour's ray, else length 1.6.
    if (w >= 0.0f && x >= 0.0f)
      len = std::min(w, x);
    else if (w >= 0.0f)
      len = w;
    else if (x >= 0.0f)
      len = x;
    else
      len = 1.6f / hl;
    const float least = 0.05f / hl;
    // Lengths above 0.05 are halved above that floor and capped at 0.4: with hl = 2, w = 0.3 and x
    // = 0.5, len goes 0.3 to 0.1625, a handle 0.325 long.
    if (len > least) len = (len - least) / 2.0f + least;
    len = std::min(len, 0.4f / hl);
    b->SetValue(kPolyHandle0, 0, Point3(len * h.x, len * h.y, 0.0f), i);
    // The out-handle mirrors the in-handle; a smooth node reads only handle 0.
    b->SetValue(kPolyHandle1, 0, Point3(-len * h.x, -len * h.y, 0.0f), i);
  }
  stale_ = true;
}

void KvPolygonCtrlDlgProc::ClampHandles() {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  const int n = NodeCount();
  if (!b || n == 0) return;
  for (int i = 0; i < n; ++i) {
    const int type = b->GetInt(kPolyNodeType, 0, i);
    if (type == kPolyCorner) continue;
    PolyVec in, out;
    ctrl_->GetInHandle(i, in.x, in.y);
    ctrl_->GetOutHandle(i, out.x, out.y);
    float pa, pr, qa, qr;
    ctrl_->GetNodePolar((i + n - 1) % n, pa, pr);
    ctrl_->GetNodePolar((i + 1) % n, qa, qr);
    const PolyVec p = BlockPos(i);
    // Factors at which the in-handle meets the previous node's ray and the out-handle meets the
    // next node's ray.
    const float k = RayFactor(p, in, Direction(pa));
    const float m = RayFactor(p, out, Direction(qa));
    const Point3 h0 = b->GetPoint3(kPolyHandle0, 0, i), h1 = b->GetPoint3(kPolyHandle1, 0, i);
    if (type == kPolyBezierSmooth) {
      float s = k > 0.0f ? k : 1.0f;
      if (m > 0.0f && m <= s) s = m;
      // A smooth node's single vector shrinks by the smaller positive factor, only when that is
      // below 1.
      if (s < 1.0f) b->SetValue(kPolyHandle0, 0, Point3(h0.x * s, h0.y * s, h0.z), i);
    } else {
      // A bezier corner shrinks each handle separately, only when its ray is reached within the
      // handle.
      if (k > 0.0f && k < 1.0f) b->SetValue(kPolyHandle0, 0, Point3(h0.x * k, h0.y * k, h0.z), i);
      if (m > 0.0f && m < 1.0f) b->SetValue(kPolyHandle1, 0, Point3(h1.x * m, h1.y * m, h1.z), i);
    }
  }
}

void KvPolygonCtrlDlgProc::ResetShape() {
  IParamBlock2* b = ctrl_ ? ctrl_->GetParamBlock(0) : nullptr;
  if (!b) return;
  // The node count comes from the reset parameter, which the block keeps in 3..32.
  const int n = b->GetInt(kPolyNodeResetNum, 0);
  ctrl_->ResetNodes(n);
  selection_.assign(NodeCount(), false);
  // A non-corner new-node type is applied to every node, giving each default handles.
  if (newNodeType_ != kPolyCorner) {
    std::vector<bool> all(NodeCount(), true);
    SetNodeType(all, newNodeType_);
  }
  selection_.assign(NodeCount(), false);
  stale_ = true;
}
