/*
 * Keeps one module-wide detector, registered for four render notifications, that tells whether
 * each render instance's world-space vertices changed since the previous frame. The notifications
 * mark frame edges: pre-render starts a first frame, pre-render-frame adopts the context through
 * `BeginFrame`, post-frame drops it and post-render forgets everything. Evaluation is lazy:
 * `IsMoved` and `GetStillCount` call `Evaluate`, which compares stored points once per instance
 * per frame. `frameLock_` guards frame edges and `evalLock_` guards per-instance state; when both
 * are needed, `frameLock_` is taken first.
 */
#include "frame/render_move_detector.h"

#include <cmath>
#include <new>

#include "frame/utilities.h"
#include "render.h"

namespace {

void OnRenderNotify(void* param, NotifyInfo* info) {
  // param is the `this` given to `RegisterNotification` in the constructor.
  auto* d = static_cast<RenderMoveDetector*>(param);
  switch (info->intcode) {
    case NOTIFY_PRE_RENDER: d->OnPreRender(); break;
    case NOTIFY_PRE_RENDERFRAME:
      // For this code, callParam carries the frame's global render context.
      d->OnPreRenderFrame(static_cast<RenderGlobalContext*>(info->callParam));
      break;
    case NOTIFY_POST_RENDERFRAME: d->OnPostRenderFrame(); break;
    case NOTIFY_POST_RENDER: d->OnPostRender(); break;
  }
}

constexpr int kCodes[] = {NOTIFY_PRE_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME,
                          NOTIFY_POST_RENDER};

}  // namespace

RenderMoveDetector::RenderMoveDetector() {
  InitializeCriticalSection(&evalLock_);
  InitializeCriticalSection(&frameLock_);
  for (int code : kCodes) RegisterNotification(OnRenderNotify, this, code);
}

RenderMoveDetector::~RenderMoveDetector() {
  for (int code : kCodes) UnRegisterNotification(OnRenderNotify, this, code);
  // Cleared after unregistering, so no notification can refill the state.
  Clear();
  DeleteCriticalSection(&frameLock_);
  DeleteCriticalSection(&evalLock_);
}

void RenderMoveDetector::OnPreRender() {
  CriticalSectionGuard guard(&frameLock_);
  // On a first frame, evaluations only record positions and count no movement.
  firstFrame_ = true;
  context_ = nullptr;  // a frame left open by an earlier render is over
}

void RenderMoveDetector::OnPreRenderFrame(RenderGlobalContext* context) {
  if (context) BeginFrame(context);
}

void RenderMoveDetector::OnPostRenderFrame() {
  CriticalSectionGuard guard(&frameLock_);
  context_ = nullptr;
  // Later frames compare against the positions stored during this one.
  firstFrame_ = false;
}

void RenderMoveDetector::OnPostRender() { Clear(); }

void RenderMoveDetector::Clear() {
  // Same lock order as `BeginFrame`, so two threads can never each hold one lock and wait for the
  // other.
  CriticalSectionGuard frame(&frameLock_);
  CriticalSectionGuard eval(&evalLock_);
  ClearLocked();
}

void RenderMoveDetector::ClearLocked() {
  records_.clear();
  still_.clear();
  moved_.clear();
  evaluated_.clear();
  count_ = 0;
  firstFrame_ = true;
  // A stale context would keep detection from seeing the next frame's.
  context_ = nullptr;
}

void RenderMoveDetector::BeginFrame(RenderGlobalContext* context) {
  CriticalSectionGuard frame(&frameLock_);
  if (context_) return;  // once per frame, whoever calls first
  CriticalSectionGuard eval(&evalLock_);
  // A negative instance count is treated as zero.
  const int n = context ? std::max(context->NumRenderInstances(), 0) : 0;
  // A different instance count means the indices no longer name the same instances, e.g. going
  // from 10 to 11 drops all stored points and still counts and makes the frame a first frame
  // again.
  if (n != count_) ClearLocked();
  context_ = context;
  if (n > 0) {
    if (int(records_.size()) != n) {
      try {
        records_.resize(n);
        // These vectors stay the same length as `records_`, so any i below `count_` is valid in
        // all of them.
        still_.assign(n, 0);
        moved_.assign(n, false);
        evaluated_.assign(n, false);
      } catch (const std::bad_alloc&) {
        // On allocation failure everything is forgotten; `count_` stays 0, so queries answer false
        // or 0.
        ClearLocked();
        return;
      }
      count_ = n;
    }
    // Only the per-frame flags are reset; still counts and stored points carry over.
    std::fill(moved_.begin(), moved_.end(), false);
    std::fill(evaluated_.begin(), evaluated_.end(), false);
  }
}

bool RenderMoveDetector::IsMoved(int i) {
  // Checked without the lock as a quick reject, then checked again under the lock, because a clear
  // may shrink the state in between.
  if (i < 0 || i >= count_) return false;
  if (!Evaluate(i)) return false;
  CriticalSectionGuard eval(&evalLock_);
  return i < count_ && moved_[i];
}

int RenderMoveDetector::GetStillCount(int i) {
  if (i < 0 || i >= count_) return 0;
  if (!Evaluate(i)) return 0;
  CriticalSectionGuard eval(&evalLock_);
  return i < count_ ? still_[i] : 0;
}

int RenderMoveDetector::Evaluate(int i) {
  CriticalSectionGuard eval(&evalLock_);
  if (!context_ || i < 0 || i >= count_) return 0;
  // Later calls in the same frame reuse the result, so a still count grows at most once per frame.
  if (evaluated_[i]) return 1;
  RenderInstance* inst = context_->GetRenderInstance(i);
  // A missing render instance counts as not moved.
  const bool moved = inst ? CompareInstance(i, inst) : false;
  if (firstFrame_) {
    moved_[i] = false;
    still_[i] = 0;
  } else if (moved) {
    moved_[i] = true;
  } else {
    // Grows by one for each frame without movement: three still frames give 3.
    ++still_[i];
  }
  evaluated_[i] = true;
  return 1;
}

bool RenderMoveDetector::CompareInstance(int i, RenderInstance* inst) {
  Mesh* mesh = inst->mesh;
  // An instance without a mesh counts as moved.
  if (!mesh) return true;
  Record& r = records_[i];
  const unsigned long long n = unsigned(std::max(mesh->numVerts(), 0));
  // Stored points cannot be matched to a different vertex count, so they are dropped.
  if (n != r.count) {
    r.points.reset();
    r.count = 0;
  }
  bool moved = false;
  if (!r.points) {
    // At least one element is allocated, so an empty mesh still gets a buffer and counts as
    // recorded.
    r.points.reset(new (std::nothrow) Point3[n ? n : 1]);
    if (!r.points) return true;  // nothing to compare with: count it as movement
    r.count = n;
    // A fresh buffer has nothing to compare against: the loop below only stores points.
    moved = true;
  }
  // The tolerance scales with the instance's bounding radius: radsq 100 gives radius 10 and
  // tolerance 1e-5.
  const float tolerance = std::sqrt(inst->radsq) * 1e-6f;
  for (unsigned long long v = 0; v < n; ++v) {
    const Point3 p = inst->objToWorld.PointTransform(mesh->getVert(int(v)));
    Point3& stored = r.points[v];
    // Each axis is tested on its own; every point is stored either way, so the next frame compares
    // against this frame's positions.
    if (!moved && (std::fabs(p.x - stored.x) > tolerance || std::fabs(p.y - stored.y) > tolerance ||
                   std::fabs(p.z - stored.z) > tolerance))
      moved = true;
    stored = p;
  }
  return moved;
}

RenderMoveDetector& TheRenderMoveDetector() {
  // Built on first call and destroyed at module unload.
  static RenderMoveDetector detector;
  return detector;
}

namespace {
// The detector follows the host's renders from the moment the module loads.
[[maybe_unused]] RenderMoveDetector& detectorAtLoad = TheRenderMoveDetector();
}  // namespace
