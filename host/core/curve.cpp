/*
 * Implements a curve control that owns up to 32 curves. Each curve is a list of points, expected
 * in increasing x, evaluated piecewise as lines or cubic Bezier segments, optionally through a
 * lookup table. CurveImpl edits push a CurvePointsRestore snapshot when a hold is open, mark the
 * table dirty, and call back into the owning CurveCtlImpl, which notifies dependents and refreshes
 * the editor window. The table is rebuilt under a lock on the first read after a change. In scene
 * files a CHUNK_CONTROL of view settings comes first, followed by one CHUNK_CURVE per curve
 * holding state and point chunks.
 */
#include "curve.h"
#include "curve_editor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "hold.h"
#include "isave.h"

ICurve::~ICurve() = default;

// Sizes the curve first, then sets each point without range checks.
void ICurve::SetPoints(TimeValue t, const std::vector<CurvePoint>& points, BOOL notify) {
  SetNumPts(int(points.size()));
  for (int i = 0; i < int(points.size()); ++i) SetPoint(t, i, points[i], FALSE, notify);
}
ResourceMakerCallback::~ResourceMakerCallback() = default;
ICurveCtl::~ICurveCtl() = default;

namespace {

// Scene-file chunks of a control.
enum CurveChunk : unsigned short {
  CHUNK_CONTROL = 0x0100,  // flags, display mode, ranges, view, active
  CHUNK_CURVE = 0x0200,    // one per curve, in order; holds the two below
  CHUNK_CURVE_STATE = 0x0210,
  CHUNK_CURVE_POINTS = 0x0220,
};

// Caps on table size and point count, also applied to values read from files. A saved point takes
// 28 bytes where float and int are four bytes each, and that size is used to reject point counts
// the chunk is too short to hold.
constexpr int kMaxLookupTable = 1 << 16;
constexpr int kMaxPoints = 1 << 16;
// Bytes of one saved point: six floats and the flags.
constexpr unsigned long kSavedPointBytes = 6 * sizeof(float) + sizeof(int);

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

float Bezier(float p0, float p1, float p2, float p3, float s) {
  float r = 1 - s;
  // Cubic Bernstein form: s = 0 gives p0 and s = 1 gives p3.
  return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// y on the segment from a to b at x, a.p.x <= x <= b.p.x.
float SegmentValue(const CurvePoint& a, const CurvePoint& b, float x) {
  float w = b.p.x - a.p.x;
  // A zero, negative or NaN width returns b's y.
  if (!(w > 0)) return b.p.y;
  bool aBez = (a.flags & CURVE_POINT_BEZIER) != 0;
  bool bBez = (b.flags & CURVE_POINT_BEZIER) != 0;
  // Example: a = (0, 0), b = (2, 4) and x = 0.5 give 1.
  if (!aBez && !bBez) return Lerp(a.p.y, b.p.y, (x - a.p.x) / w);
  // Control points; handle x is kept inside the segment so that x(s) stays monotonic.
  float x1 = a.p.x, y1 = a.p.y, x2 = b.p.x, y2 = b.p.y;
  if (aBez) {
    x1 = std::clamp(a.p.x + a.out.x, a.p.x, b.p.x);
    y1 = a.p.y + a.out.y;
  }
  if (bBez) {
    x2 = std::clamp(b.p.x + b.in.x, a.p.x, b.p.x);
    y2 = b.p.y + b.in.y;
  }
  // Solve x(s) = x by bisection: robust for any handles, and the table makes it rare.
  float lo = 0, hi = 1;
  // Forty halvings shrink the parameter interval to 2^-40 of its starting width, well below float
  // precision.
  for (int i = 0; i < 40; ++i) {
    float mid = 0.5f * (lo + hi);
    if (Bezier(a.p.x, x1, x2, b.p.x, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return Bezier(a.p.y, y1, y2, b.p.y, 0.5f * (lo + hi));
}

float EvaluatePoints(const std::vector<CurvePoint>& pts, float x) {
  if (pts.empty()) return 0;
  // Written so that NaN lands on the first value.
  if (!(x > pts.front().p.x)) return pts.front().p.y;
  // Points are assumed to be in increasing x, and the first segment spanning x is used. An x
  // beyond the last point, or inside no segment, gives the last y.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    if (x <= pts[i + 1].p.x && x >= pts[i].p.x) return SegmentValue(pts[i], pts[i + 1], x);
  return pts.back().p.y;
}

class CurveCtlImpl;

class CurveImpl : public ICurve {
 public:
  explicit CurveImpl(CurveCtlImpl* owner) : owner_(owner) {}
  // The copy takes the points and settings but not the table, which starts dirty and is rebuilt on
  // first use.
  CurveImpl(const CurveImpl& o, CurveCtlImpl* owner)
      : owner_(owner), pts_(o.pts_), tableSize_(o.tableSize_), enabled_(o.enabled_),
        pen_(o.pen_) {}

  // curve
  int GetNumPts() override { return int(pts_.size()); }
  void SetNumPts(int n) override;
  CurvePoint GetPoint(TimeValue t, int i, Interval* valid) override {
    // An out-of-range index yields a default point rather than failing.
    return i >= 0 && i < int(pts_.size()) ? pts_[i] : CurvePoint();
  }
  void SetPoint(TimeValue t, int i, const CurvePoint& point, BOOL checkRange,
                BOOL notify) override;
  void SetPoints(TimeValue t, const std::vector<CurvePoint>& points, BOOL notify) override;
  int InsertPoint(int where, const CurvePoint& point) override;
  void Delete(int i) override;
  float GetValue(TimeValue t, float x, Interval* valid, BOOL useLookupTable) override;
  void SetLookupTableSize(int n) override;
  int GetLookupTableSize() override { return tableSize_; }
  void SetEnabled(BOOL on) override { enabled_ = on != FALSE; }
  BOOL IsEnabled() override { return enabled_; }
  void SetPenColor(COLORREF color) override { pen_ = color; }
  COLORREF GetPenColor() override { return pen_; }

  // for the control
  std::vector<CurvePoint>& Points() { return pts_; }
  // Used by undo: it marks the table dirty but neither records undo nor notifies, which is left to
  // the caller.
  void RestorePoints(std::vector<CurvePoint> pts) {
    pts_ = std::move(pts);
    Changed();
  }
  // The release store pairs with the acquire load in BuildTable.
  void Changed() { dirty_.store(true, std::memory_order_release); }
  void BuildTable();
  IOResult Save(ISave* isave);
  IOResult Load(ILoad* iload);

 private:
  void RecordUndo();
  void Notify();

  // A back pointer that does not own the control; the control owns each curve through curves_.
  CurveCtlImpl* owner_;
  std::vector<CurvePoint> pts_;
  int tableSize_ = 0;
  bool enabled_ = true;
  COLORREF pen_ = RGB(0, 0, 0);
  // The table is built on first use after a change; render threads may race for it.
  std::vector<float> table_;
  // The x span the table was sampled over, from the first point to the last.
  float tableX0_ = 0, tableX1_ = 0;
  std::atomic<bool> dirty_{true};
  std::mutex tableLock_;
};

class CurveCtlImpl : public ICurveCtl {
 public:
  // A new control starts with two default curves.
  CurveCtlImpl() { SetNumCurves(2); }
  ~CurveCtlImpl() override { CloseCurveEditor(this); }

  void GetClassName(MSTR& s) override { s = _T("Curve Control"); }

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // curve control
  void SetCCFlags(DWORD flags) override { flags_ = flags; }
  DWORD GetCCFlags() override { return flags_; }
  void SetXRange(float min, float max, BOOL rescaleKeys) override;
  CurveXY GetXRange() override { return xRange_; }
  void SetYRange(float min, float max) override { yRange_ = CurveXY(min, max); }
  CurveXY GetYRange() override { return yRange_; }
  void SetDisplayMode(DWORD mask) override { displayMode_ = mask; }
  DWORD GetDisplayMode() override { return displayMode_; }
  void SetNumCurves(int n) override;
  int GetNumCurves() override { return int(curves_.size()); }
  ICurve* GetControlCurve(int i) override {
    return i >= 0 && i < int(curves_.size()) ? curves_[i].get() : nullptr;
  }
  // The editor is refreshed on every change and opened only when the control becomes active.
  void SetActive(BOOL active) override {
    active_ = active != FALSE;
    UpdateCurveEditor(this);
    if (active_) OpenCurveEditor(this);
  }
  BOOL IsActive() override { return active_; }
  void SetZoomValues(float h, float v) override { zoom_ = CurveXY(h, v); }
  void GetZoomValues(float* h, float* v) override {
    if (h) *h = zoom_.x;
    if (v) *v = zoom_.y;
  }
  void SetScrollValues(int h, int v) override {
    scrollH_ = h;
    scrollV_ = v;
  }
  void GetScrollValues(int* h, int* v) override {
    if (h) *h = scrollH_;
    if (v) *v = scrollV_;
  }
  void ZoomExtents() override;
  void SetTitle(const TCHAR* title) override { title_ = title ? title : _T(""); }
  MSTR GetTitle() override { return title_; }
  void SetMessageSink(HWND sink) override { sink_ = sink; }
  HWND GetMessageSink() override { return sink_; }
  void SetCustomParentWnd(HWND parent) override {
    parent_ = parent;
    UpdateCurveEditor(this);
  }
  HWND GetCustomParentWnd() override { return parent_; }
  void Redraw() override { UpdateCurveEditor(this); }
  void RegisterResourceMaker(ReferenceMaker* maker) override;
  int NumResourceMakers() override;
  ReferenceMaker* GetResourceMaker(int i) override;
  void Update(TimeValue t, Interval& valid) override {
    // Builds any dirty table ahead of evaluation; valid is not narrowed.
    for (auto& c : curves_) c->BuildTable();
  }

  void CurveChanged() {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    UpdateCurveEditor(this);
  }
  CurveImpl* Curve(int i) {
    return i >= 0 && i < int(curves_.size()) ? curves_[i].get() : nullptr;
  }

 private:
  void PruneMakers();

  std::vector<std::unique_ptr<CurveImpl>> curves_;
  DWORD flags_ = 0;
  DWORD displayMode_ = 0xFFFFFFFF;
  CurveXY xRange_{0, 1};
  CurveXY yRange_{0, 1};
  bool active_ = false;
  CurveXY zoom_{1, 1};
  int scrollH_ = 0, scrollV_ = 0;
  MSTR title_;
  HWND sink_ = nullptr;
  HWND parent_ = nullptr;
  // Weak slots of the registered makers; PruneMakers removes any slot that has been emptied.
  std::vector<std::shared_ptr<ReferenceMaker*>> makers_;
};

// Undo of a curve's points: the curve is found again through its control, which may be
// gone by then.
class CurvePointsRestore : public RestoreObj {
 public:
  // The curve is held by index rather than by pointer, because Load can replace the curve objects.
  // The control is held through its weak slot.
  CurvePointsRestore(CurveCtlImpl* control, int curve, std::vector<CurvePoint> before)
      : control_(control->WeakSelf()), curve_(curve), before_(std::move(before)) {}
  void Restore(int isUndo) override {
    if (CurveImpl* c = Curve()) {
      // The current points are kept for Redo before the old ones are restored.
      after_ = c->Points();
      c->RestorePoints(before_);
      Control()->CurveChanged();
    }
  }
  void Redo() override {
    if (CurveImpl* c = Curve()) {
      c->RestorePoints(after_);
      Control()->CurveChanged();
    }
  }
  MSTR Description() override { return _T("curve points"); }

 private:
  CurveCtlImpl* Control() { return *control_ ? static_cast<CurveCtlImpl*>(*control_) : nullptr; }
  CurveImpl* Curve() { return Control() ? Control()->Curve(curve_) : nullptr; }

  std::shared_ptr<ReferenceMaker*> control_;
  int curve_;
  std::vector<CurvePoint> before_, after_;
};

// ---------------------------------------------------------------------------------------
// curve

void CurveImpl::RecordUndo() {
  if (!theHold.Holding()) return;
  // The curve finds its own index by scanning the owner, and a curve not in the list records
  // nothing. Callers run this before changing pts_, so the snapshot holds the old state.
  int index = -1;
  for (int i = 0; i < owner_->GetNumCurves(); ++i)
    if (owner_->Curve(i) == this) index = i;
  if (index >= 0) theHold.Put(new CurvePointsRestore(owner_, index, pts_));
}

void CurveImpl::Notify() { owner_->CurveChanged(); }

void CurveImpl::SetNumPts(int n) {
  // Counts are clamped to 0..kMaxPoints, and an unchanged count records nothing.
  n = std::clamp(n, 0, kMaxPoints);
  if (n == int(pts_.size())) return;
  RecordUndo();
  int kept = std::min(n, int(pts_.size()));
  int added = n - kept;
  CurveXY xr = owner_->GetXRange(), yr = owner_->GetYRange();
  float from = kept > 0 ? pts_[kept - 1].p.x : xr.x;
  pts_.resize(n);
  // Example: two kept points ending at x = 0.5, an x range of 0..1 and n = 4 add points at 0.75
  // and 1. With no points kept, three new points land at the start, middle and end of the range,
  // and a single new point lands at the start. New points sit at the bottom of the y range.
  for (int j = 0; j < added; ++j) {
    // With no point kept the first new one starts the range; the last one ends it.
    float f = kept > 0 ? float(j + 1) / added : (added > 1 ? float(j) / (added - 1) : 0.0f);
    CurvePoint p;
    p.p = CurveXY(Lerp(from, xr.y, f), yr.x);
    pts_[kept + j] = p;
  }
  Changed();
  Notify();
}

void CurveImpl::SetPoint(TimeValue, int i, const CurvePoint& point, BOOL checkRange,
                         BOOL notify) {
  if (i < 0 || i >= int(pts_.size())) return;
  CurvePoint p = point;
  // With checkRange, x is kept between its neighbours and inside the x range, and y inside the y
  // range. Example: with neighbours at 0.2 and 0.6, a range of 0..1 and a requested x of 0.9, x
  // becomes 0.6.
  if (checkRange) {
    CurveXY xr = owner_->GetXRange(), yr = owner_->GetYRange();
    float lo = std::min(xr.x, xr.y), hi = std::max(xr.x, xr.y);
    if (i > 0) lo = std::max(lo, pts_[i - 1].p.x);
    if (i + 1 < int(pts_.size())) hi = std::min(hi, pts_[i + 1].p.x);
    // CURVE_POINT_LOCK_X on either the old or the new point keeps the old x.
    if ((p.flags | pts_[i].flags) & CURVE_POINT_LOCK_X) p.p.x = pts_[i].p.x;
    // A NaN x falls back on the point's own place.
    if (std::isnan(p.p.x)) p.p.x = pts_[i].p.x;
    // lo > hi happens when the neighbours lie outside the range or out of order, and x is then
    // left unclamped.
    if (lo <= hi) p.p.x = std::clamp(p.p.x, lo, hi);
    float ylo = std::min(yr.x, yr.y), yhi = std::max(yr.x, yr.y);
    // A NaN y becomes the bottom of the y range.
    p.p.y = std::isnan(p.p.y) ? ylo : std::clamp(p.p.y, ylo, yhi);
    // Handles point away from the point they belong to.
    p.in.x = std::min(p.in.x, 0.0f);
    p.out.x = std::max(p.out.x, 0.0f);
  }
  // An unchanged point records no undo and sends no notification.
  if (p == pts_[i]) return;
  RecordUndo();
  pts_[i] = p;
  Changed();
  // With notify false the table is still marked dirty; only the owner is not told.
  if (notify) Notify();
}

void CurveImpl::SetPoints(TimeValue, const std::vector<CurvePoint>& points, BOOL notify) {
  // Points past kMaxPoints are dropped, and no range or order check is applied.
  const size_t n = std::min(points.size(), size_t(kMaxPoints));
  if (n == pts_.size() && std::equal(points.begin(), points.begin() + n, pts_.begin())) return;
  RecordUndo();
  pts_.assign(points.begin(), points.begin() + n);
  Changed();
  if (notify) Notify();
}

int CurveImpl::InsertPoint(int where, const CurvePoint& point) {
  // Returns -1 at the cap. Otherwise where is clamped to 0..size, and the point is inserted as
  // given, with no range or order check.
  if (int(pts_.size()) >= kMaxPoints) return -1;
  where = std::clamp(where, 0, int(pts_.size()));
  RecordUndo();
  pts_.insert(pts_.begin() + where, point);
  Changed();
  Notify();
  return where;
}

void CurveImpl::Delete(int i) {
  if (i < 0 || i >= int(pts_.size())) return;
  RecordUndo();
  pts_.erase(pts_.begin() + i);
  Changed();
  Notify();
}

void CurveImpl::SetLookupTableSize(int n) {
  // Sizes below 2 turn the table off (0), and larger sizes are capped, so 1 becomes 0 and 100000
  // becomes 65536. The owner is not notified.
  n = n < 2 ? 0 : std::min(n, kMaxLookupTable);
  if (n == tableSize_) return;
  tableSize_ = n;
  Changed();
}

void CurveImpl::BuildTable() {
  // A clean table returns without locking. The second check, made under the lock, stops two
  // threads from both rebuilding.
  if (!dirty_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(tableLock_);
  if (!dirty_.load(std::memory_order_relaxed)) return;
  table_.assign(tableSize_, 0.0f);
  if (tableSize_ >= 2 && !pts_.empty()) {
    tableX0_ = pts_.front().p.x;
    tableX1_ = pts_.back().p.x;
    // Example: size 5 over x 0..1 samples x = 0, 0.25, 0.5, 0.75 and 1. With no points the table
    // stays all zero and the span is left as it was.
    for (int i = 0; i < tableSize_; ++i)
      table_[i] = EvaluatePoints(pts_, Lerp(tableX0_, tableX1_, float(i) / (tableSize_ - 1)));
  }
  dirty_.store(false, std::memory_order_release);
}

float CurveImpl::GetValue(TimeValue, float x, Interval*, BOOL useLookupTable) {
  if (pts_.empty()) return 0;
  // Sizes below 2 mean there is no table, so the curve is evaluated directly.
  if (!useLookupTable || tableSize_ < 2) return EvaluatePoints(pts_, x);
  BuildTable();
  // A table over points out of order or of no width cannot stand for the curve.
  if (!(tableX1_ > tableX0_)) return EvaluatePoints(pts_, x);
  if (!(x > tableX0_)) return pts_.front().p.y;
  if (x >= tableX1_) return pts_.back().p.y;
  // Example: size 5, span 0..1 and x = 0.6 give f = 2.4 and i = 2, blending entries 2 and 3 at
  // 0.4. The min keeps i + 1 in range if f rounds up to 4.
  float f = (x - tableX0_) / (tableX1_ - tableX0_) * (tableSize_ - 1);
  int i = std::min(int(f), tableSize_ - 2);
  return Lerp(table_[i], table_[i + 1], f - i);
}

IOResult CurveImpl::Save(ISave* isave) {
  // The state chunk comes first, then the points: a count followed by six floats and the flags for
  // each point, which is the layout Load expects.
  isave->BeginChunk(CHUNK_CURVE_STATE);
  int enabled = enabled_ ? 1 : 0;
  isave->WriteValue(enabled);
  isave->WriteValue(static_cast<unsigned int>(pen_));
  isave->WriteValue(tableSize_);
  isave->EndChunk();
  isave->BeginChunk(CHUNK_CURVE_POINTS);
  int n = int(pts_.size());
  isave->WriteValue(n);
  for (const CurvePoint& p : pts_) {
    for (float v : {p.p.x, p.p.y, p.in.x, p.in.y, p.out.x, p.out.y}) isave->WriteValue(v);
    isave->WriteValue(p.flags);
  }
  isave->EndChunk();
  return IO_OK;
}

IOResult CurveImpl::Load(ILoad* iload) {
  IOResult res = IO_OK;
  // Unknown chunk IDs are skipped by closing them, and the loop stops at the first read error.
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    switch (iload->CurChunkID()) {
      case CHUNK_CURVE_STATE: {
        int enabled = 1, size = 0;
        unsigned int pen = 0;
        res = iload->ReadValue(enabled);
        if (res == IO_OK) res = iload->ReadValue(pen);
        if (res == IO_OK) res = iload->ReadValue(size);
        if (res == IO_OK) {
          enabled_ = enabled != 0;
          pen_ = pen;
          // The same bounds as in SetLookupTableSize are applied to the stored size.
          tableSize_ = size < 2 ? 0 : std::min(size, kMaxLookupTable);
        }
        break;
      }
      case CHUNK_CURVE_POINTS: {
        int n = 0;
        res = iload->ReadValue(n);
        // A count the chunk cannot hold is damage, not a reason to allocate.
        if (res == IO_OK &&
            (n < 0 || n > kMaxPoints ||
             (unsigned long)n * kSavedPointBytes > iload->CurChunkLength()))
          res = IO_ERROR;
        // Points are read into a local list and replace pts_ only when all of them have been read.
        std::vector<CurvePoint> pts(res == IO_OK ? n : 0);
        for (CurvePoint& p : pts) {
          for (float* v : {&p.p.x, &p.p.y, &p.in.x, &p.in.y, &p.out.x, &p.out.y})
            if (res == IO_OK) res = iload->ReadValue(*v);
          if (res == IO_OK) res = iload->ReadValue(p.flags);
        }
        if (res == IO_OK) pts_ = std::move(pts);
        break;
      }
    }
    iload->CloseChunk();
  }
  // The table is marked dirty even on failure, so it is rebuilt from whatever points are held.
  Changed();
  return res;
}

// ---------------------------------------------------------------------------------------
// control

void CurveCtlImpl::SetXRange(float min, float max, BOOL rescaleKeys) {
  CurveXY old = xRange_;
  xRange_ = CurveXY(min, max);
  float w = old.y - old.x;
  // xRange_ is set in every case. Keys are rescaled only when asked, when the old width is nonzero
  // and not NaN, and when the range has changed. A plain range change notifies no one.
  if (!rescaleKeys || !(w != 0) || (old == xRange_)) return;
  float scale = (max - min) / w;
  for (auto& c : curves_) {
    for (CurvePoint& p : c->Points()) {
      // Maps the old range linearly onto the new one. Example: old 0..1, new 0..10, so scale is
      // 10, and a point at 0.5 moves to 5 while its handles' x grow tenfold.
      p.p.x = min + (p.p.x - old.x) * scale;
      p.in.x *= scale;
      p.out.x *= scale;
    }
    c->Changed();
  }
  CurveChanged();
}

void CurveCtlImpl::SetNumCurves(int n) {
  // At most 32 curves are kept, and extra curves are destroyed when the count shrinks.
  n = std::clamp(n, 0, 32);
  int old = int(curves_.size());
  if (n == old) return;
  curves_.resize(n);
  // Each new curve runs from the first corner of the stored ranges, (xRange_.x, yRange_.x), to the
  // second, (xRange_.y, yRange_.y).
  for (int i = old; i < n; ++i) {
    curves_[i] = std::make_unique<CurveImpl>(this);
    auto& pts = curves_[i]->Points();
    pts.resize(2);
    pts[0].p = CurveXY(xRange_.x, yRange_.x);
    pts[1].p = CurveXY(xRange_.y, yRange_.y);
  }
  PruneMakers();
  // Each registered maker that is a ResourceMakerCallback hears of every new curve index.
  for (int i = old; i < n; ++i) {
    // Copied: a callback may register further makers.
    auto makers = makers_;
    for (auto& m : makers)
      if (auto* cb = *m ? dynamic_cast<ResourceMakerCallback*>(*m) : nullptr)
        cb->NewCurveCreatedCallback(i, this);
  }
  CurveChanged();
}

void CurveCtlImpl::ZoomExtents() {
  // The ranges fill the editor's view but for a margin on every side.
  constexpr int kMargin = 16;
  int vw = 0, vh = 0;
  CurveEditorViewSize(this, vw, vh);
  // Example: a 400 by 300 view leaves 368 by 268 inside the margins. An x range of 0..1 gives a
  // zoom x of 368 and a scroll H of -16. A y range of 0..1 gives a zoom y of 268 and a scroll V of
  // 16 - 150 = -134.
  const float uw = float(std::max(1, vw - 2 * kMargin)), uh = float(std::max(1, vh - 2 * kMargin));
  const float w = std::fabs(xRange_.y - xRange_.x), h = std::fabs(yRange_.y - yRange_.x);
  // A range of zero width keeps zoom 1 on that axis.
  zoom_ = CurveXY(w != 0 ? uw / w : 1.0f, h != 0 ? uh / h : 1.0f);
  const float x0 = std::min(xRange_.x, xRange_.y), y0 = std::min(yRange_.x, yRange_.y);
  // x0 lands on the left margin, y0 on the bottom one (see the editor's view mapping).
  scrollH_ = int(std::lround(x0 * zoom_.x)) - kMargin;
  scrollV_ = kMargin - vh / 2 - int(std::lround(y0 * zoom_.y));
}

void CurveCtlImpl::PruneMakers() {
  std::erase_if(makers_, [](const std::shared_ptr<ReferenceMaker*>& m) { return !*m; });
}

void CurveCtlImpl::RegisterResourceMaker(ReferenceMaker* maker) {
  // Null and already registered makers are ignored, and only the maker's weak slot is stored.
  if (!maker) return;
  PruneMakers();
  for (auto& m : makers_)
    if (*m == maker) return;
  makers_.push_back(maker->WeakSelf());
}

int CurveCtlImpl::NumResourceMakers() {
  PruneMakers();
  return int(makers_.size());
}

// Indices count only live makers, since pruning runs first.
ReferenceMaker* CurveCtlImpl::GetResourceMaker(int i) {
  PruneMakers();
  return i >= 0 && i < int(makers_.size()) ? *makers_[i] : nullptr;
}

ReferenceTarget* CurveCtlImpl::Clone(RemapDir& remap) {
  auto* c = new CurveCtlImpl();
  c->flags_ = flags_;
  c->displayMode_ = displayMode_;
  c->xRange_ = xRange_;
  c->yRange_ = yRange_;
  c->active_ = active_;
  c->zoom_ = zoom_;
  c->scrollH_ = scrollH_;
  c->scrollV_ = scrollV_;
  c->title_ = title_;
  // Owners, sink and parent window stay with the original: the copy's owner registers
  // itself.
  c->curves_.clear();
  // The constructor's two default curves are replaced by copies whose owner is the clone.
  for (auto& curve : curves_) c->curves_.push_back(std::make_unique<CurveImpl>(*curve, c));
  BaseClone(this, c, remap);
  return c;
}

IOResult CurveCtlImpl::Save(ISave* isave) {
  isave->BeginChunk(CHUNK_CONTROL);
  isave->WriteValue(static_cast<unsigned int>(flags_));
  isave->WriteValue(static_cast<unsigned int>(displayMode_));
  for (float v : {xRange_.x, xRange_.y, yRange_.x, yRange_.y, zoom_.x, zoom_.y})
    isave->WriteValue(v);
  isave->WriteValue(scrollH_);
  isave->WriteValue(scrollV_);
  int active = active_ ? 1 : 0;
  isave->WriteValue(active);
  isave->EndChunk();
  // Each curve is wrapped in its own CHUNK_CURVE, in index order, and saving stops at the first
  // failure.
  for (auto& c : curves_) {
    isave->BeginChunk(CHUNK_CURVE);
    IOResult res = c->Save(isave);
    isave->EndChunk();
    if (res != IO_OK) return res;
  }
  return IO_OK;
}

IOResult CurveCtlImpl::Load(ILoad* iload) {
  IOResult res = IO_OK;
  // Control settings are applied as soon as their chunk reads, even if a later curve fails. Curves
  // are gathered here first, so a file with no curve chunks loads successfully and leaves the
  // control with no curves.
  std::vector<std::unique_ptr<CurveImpl>> curves;
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    switch (iload->CurChunkID()) {
      case CHUNK_CONTROL: {
        unsigned int flags = 0, mode = 0;
        float v[6] = {};
        int h = 0, s = 0, active = 0;
        res = iload->ReadValue(flags);
        if (res == IO_OK) res = iload->ReadValue(mode);
        for (float& f : v)
          if (res == IO_OK) res = iload->ReadValue(f);
        if (res == IO_OK) res = iload->ReadValue(h);
        if (res == IO_OK) res = iload->ReadValue(s);
        if (res == IO_OK) res = iload->ReadValue(active);
        if (res == IO_OK) {
          flags_ = flags;
          displayMode_ = mode;
          xRange_ = CurveXY(v[0], v[1]);
          yRange_ = CurveXY(v[2], v[3]);
          zoom_ = CurveXY(v[4], v[5]);
          scrollH_ = h;
          scrollV_ = s;
          active_ = active != 0;
        }
        break;
      }
      case CHUNK_CURVE:
        // Curve chunks beyond 32 are skipped, matching the cap in SetNumCurves.
        if (curves.size() < 32) {
          curves.push_back(std::make_unique<CurveImpl>(this));
          res = curves.back()->Load(iload);
        }
        break;
    }
    iload->CloseChunk();
  }
  // A damaged file leaves the curves as they were.
  if (res == IO_OK) curves_ = std::move(curves);
  return res;
}

}  // namespace

// Each call returns a new control with two default curves.
ICurveCtl* NewCurveControl() { return new CurveCtlImpl(); }
