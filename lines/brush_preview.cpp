/*
 * Implements both previews. HandleMessage hooks the rollout's picture control to PreviewWindowProc
 * on WM_INITDIALOG. Edits, time changes and rollout updates then call RefreshPreview or
 * RequestRedraw, which take a snapshot of the watched values and invalidate the control when it
 * differs from the snapshot stored at the last drawing. Paint redraws the cached bitmap through
 * the virtual DrawPicture and copies it to the control. The critical section guards both snapshot
 * lists, and a thread can enter it again, which the nested locks in RequestRedraw and TakeSnapshot
 * rely on.
 */
#include "lines/brush_preview.h"

#include <algorithm>
#include <cstring>

#include "coreinterface.h"
#include "curve.h"
#include "modifier.h"
#include "engine/strokes/draw_brush.h"
#include "frame/utilities.h"
#include "iparamb2.h"
#include "lines/brush_detail.h"
#include "paramtype.h"

namespace {

// Controls this small leave no room for the tip's unit square with its margins.
constexpr int kMinimumSide = 5;

TimeValue CurrentTime() {
  Interface* ip = GetCOREInterface();
  return ip ? ip->GetTime() : 0;
}

// Holds a critical section for the length of a scope.
class Locked {
 public:
  explicit Locked(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~Locked() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION& cs_;
};

}  // namespace

BrushPreviewDlgProc::BrushPreviewDlgProc(int controlId) : controlId_(controlId) {
  InitializeCriticalSection(&lock_);
  // Registered for the preview's whole lifetime; the destructor unregisters the same member before
  // anything else is torn down.
  GetCOREInterface7()->RegisterTimeChangeCallback(&timeChange_);
}

BrushPreviewDlgProc::~BrushPreviewDlgProc() {
  GetCOREInterface7()->UnRegisterTimeChangeCallback(&timeChange_);
  if (HWND control = PreviewControl()) {
    // The control outlives the preview only inside a dying rollout: it forgets us.
    if (GetWindowLongPtr(control, GWLP_USERDATA) == LONG_PTR(this))
      SetWindowLongPtr(control, GWLP_USERDATA, 0);
  }
  if (window_ && IsWindow(window_)) KillTimer(window_, kTimerId);
  if (bitmap_) DeleteObject(bitmap_);
  DeleteCriticalSection(&lock_);
}

HWND BrushPreviewDlgProc::PreviewControl() const {
  return window_ && IsWindow(window_) ? GetDlgItem(window_, controlId_) : nullptr;
}

bool BrushPreviewDlgProc::HandleMessage(HWND window, UINT message, WPARAM wParam) {
  if (message == WM_INITDIALOG) {
    window_ = window;
    if (HWND control = GetDlgItem(window, controlId_)) {
      // The user-data slot is set before the window procedure is swapped, so the first message the
      // new procedure sees already finds this preview.
      SetWindowLongPtr(control, GWLP_USERDATA, LONG_PTR(this));
      SetWindowLongPtr(control, GWLP_WNDPROC, LONG_PTR(&PreviewWindowProc));
    }
    RequestRedraw(true, true);
    // Returning false lets the rollout's own WM_INITDIALOG handling run as well.
    return false;
  }
  if (message == WM_TIMER && wParam == kTimerId) {
    // The timer is one-shot: it is killed first, so each RefreshPreview leads to at most one
    // comparison.
    KillTimer(window, kTimerId);
    Locked hold(lock_);
    TakeSnapshot();
    if (current_ != drawn_)
      if (HWND control = PreviewControl()) InvalidateRect(control, nullptr, FALSE);
    return true;
  }
  return false;
}

void BrushPreviewDlgProc::RefreshPreview() {
  if (!window_ || !IsWindow(window_)) return;
  HWND focus = GetFocus();
  // The interval is 50 ms while the rollout or one of its direct children has the focus, and 250
  // ms otherwise.
  const bool focused = focus && (focus == window_ || GetParent(focus) == window_);
  // Setting the timer again restarts its interval.
  SetTimer(window_, kTimerId, focused ? kFocusedInterval : kUnfocusedInterval, nullptr);
}

void BrushPreviewDlgProc::RequestRedraw(bool clear, bool now) {
  if (clear) {
    Locked hold(lock_);
    // An empty drawn snapshot never equals a fresh one that has records, so the next comparison
    // repaints.
    drawn_.clear();
  }
  if (!now) {
    RefreshPreview();
    return;
  }
  Locked hold(lock_);
  TakeSnapshot();
  if (current_ != drawn_)
    if (HWND control = PreviewControl()) InvalidateRect(control, nullptr, FALSE);
}

void BrushPreviewDlgProc::SnapshotBlock(Zvr3BrushDetail* detail, int blockId, int t) {
  IParamBlock2* block = detail ? detail->GetBlock(blockId) : nullptr;
  if (!block) return;
  // Records are appended in the block's index order, so two snapshots compare equal only if every
  // parameter kept both its kind and its value.
  for (int i = 0; i < block->NumParams(); ++i) {
    const ParamID id = block->IndexToID(i);
    SnapshotRecord r;
    Interval valid = FOREVER;
    switch (block->GetParameterType(id)) {
      case TYPE_FLOAT:
      case TYPE_PCNT_FRAC:
      case TYPE_WORLD: {
        float f = 0.0f;
        block->GetValue(id, t, f, valid);
        uint32_t u;
        // Floats are compared by their bit pattern: 0.0 and -0.0 count as different, and a NaN
        // counts as equal to itself.
        std::memcpy(&u, &f, sizeof u);
        r.kind = 0;
        r.bits = u;
        break;
      }
      case TYPE_INT:
      case TYPE_BOOL: {
        int v = 0;
        block->GetValue(id, t, v, valid);
        r.kind = 1;
        r.bits = uint32_t(v);
        break;
      }
      case TYPE_TEXMAP:
      case TYPE_MTL:
      case TYPE_REFTARG: {
        ReferenceTarget* ref = nullptr;
        block->GetValue(id, t, ref, valid);
        r.kind = 2;
        // Only the pointer is recorded, so swapping in another object counts as a change but edits
        // inside the same object do not.
        r.bits = uint64_t(uintptr_t(ref));
        break;
      }
      default:
        // Other kinds are seen only through a redraw request with clear.
        if (!current_.empty()) r = current_.back();
        break;
    }
    current_.push_back(r);
  }
}

void BrushPreviewDlgProc::TakeSnapshot() {
  Locked hold(lock_);
  current_.clear();
  // Only the basic block is watched, at the host's current time; without a detail the snapshot
  // stays empty.
  if (Zvr3BrushDetail* detail = GetPreviewDetail()) SnapshotBlock(detail, kDetailRefBasic, CurrentTime());
}

void BrushPreviewDlgProc::Paint(HWND control) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  RECT client;
  GetClientRect(control, &client);
  const int W = client.right - client.left;
  const int H = client.bottom - client.top;
  bool due = false;
  // A control that changed size gets a bitmap of its new size.
  if (bitmap_ && (bitmapW_ != W + 1 || bitmapH_ != H + 1)) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  if (!bitmap_) {
    bitmap_ = CreateCompatibleBitmap(dc, W + 1, H + 1);
    bitmapW_ = W + 1;
    bitmapH_ = H + 1;
    due = true;
  }
  {
    Locked hold(lock_);
    if (current_ != drawn_) due = true;
  }
  bool copy = true;
  if (due && bitmap_) {
    // The buffer starts out black, and the loops in DrawPicture leave row 0, column 0, row H and
    // column W untouched, so the picture keeps a one-pixel black frame.
    std::vector<uint32_t> bits(size_t(W + 1) * size_t(H + 1), 0u);
    ++drawCount_;
    copy = DrawPicture(bits, W, H);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = W + 1;
    // A negative height makes the bitmap top-down, matching row 0 of bits being the top row.
    info.bmiHeader.biHeight = -(H + 1);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBits(dc, bitmap_, 0, UINT(H + 1), bits.data(), &info, DIB_RGB_COLORS);
    Locked hold(lock_);
    // The snapshot is taken again after drawing, so drawn_ records the values as they were once
    // the picture was finished.
    TakeSnapshot();
    drawn_ = current_;
  }
  // When DrawPicture returns false the bitmap is still updated and drawn_ still set, but nothing
  // is copied to the control.
  if (copy && bitmap_) {
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
      HGDIOBJ old = SelectObject(memory, bitmap_);
      BitBlt(dc, 0, 0, W + 1, H + 1, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  EndPaint(control, &ps);
}

bool BrushPreviewDlgProc::DrawPicture(std::vector<uint32_t>& bits, int W, int H) {
  Zvr3BrushDetail* detail = GetPreviewDetail();
  if (!detail) return false;
  // Tiny controls count as drawn with a blank picture; at W or H of 5 the divisor W - 5 or H - 5
  // would be zero.
  if (W <= kMinimumSide || H <= kMinimumSide) return true;
  const TimeValue t = CurrentTime();
  Interval valid = FOREVER;
  detail->Update(t, valid);
  // The tip's unit square sits inside the control with about two pixels to spare.
  for (int y = 1; y < H; ++y) {
    // v runs from 1 at the top to 0 at the bottom. With H 105, y 2.5 gives v 1 and y 102.5 gives v
    // 0.
    const float v = 1.0f - (float(y) - 2.5f) / float(H - 5);
    for (int x = 1; x < W; ++x) {
      const float u = (float(x) - 2.5f) / float(W - 5);
      const float c = detail->EvalTip(u, v, 0);
      // Tip value 1 maps to black and 0 to white; the result is rounded and clamped to 0..255, and
      // multiplying by 0x010101 copies it into the red, green and blue bytes.
      const int gray = std::clamp(int((1.0f - c) * 255.0f + 0.5f), 0, 255);
      bits[size_t(y) * size_t(W + 1) + size_t(x)] = uint32_t(gray) * 0x010101u;
    }
  }
  return true;
}

LRESULT CALLBACK BrushPreviewDlgProc::PreviewWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
  auto* preview = reinterpret_cast<BrushPreviewDlgProc*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A control whose preview has gone swallows every message.
  if (!preview) return 0;
  switch (message) {
    case WM_PAINT:
      preview->Paint(hwnd);
      return 1;
    case WM_ERASEBKGND:
      // Reporting the background as erased skips the erase, so the control is not cleared before
      // Paint copies the bitmap over it.
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ForwardMouseToParent(hwnd, message, wParam, lParam);
      return 1;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------
// stroke preview

StrokePreviewDlgProc::StrokePreviewDlgProc()
    : BrushPreviewDlgProc(1127), unit_(std::make_unique<Zvr3DrawBrushForPreview>()) {}

StrokePreviewDlgProc::~StrokePreviewDlgProc() = default;

void StrokePreviewDlgProc::TakeSnapshot() {
  BrushPreviewDlgProc::TakeSnapshot();
  Zvr3BrushDetail* detail = GetPreviewDetail();
  if (!detail) return;
  const TimeValue t = CurrentTime();
  // The basic block came first; the colour range (block 5) does not change the stroke.
  for (int id = kDetailRefStroke; id <= kDetailRefDampAlpha; ++id) SnapshotBlock(detail, id, t);
  for (ICurveCtl* control : {detail->GetSizeCurveControl(), detail->GetAlphaCurveControl()}) {
    ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
    if (!curve) continue;
    for (int i = 0; i < curve->GetNumPts(); ++i) {
      const CurvePoint p = curve->GetPoint(t, i);
      // Each curve point adds six float records (its position and both handles) and then one int
      // record for its flags, so adding or removing a point or changing a handle changes the
      // snapshot.
      for (float f : {p.p.x, p.p.y, p.in.x, p.in.y, p.out.x, p.out.y}) {
        SnapshotRecord r;
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        r.bits = u;
        Current().push_back(r);
      }
      SnapshotRecord flags;
      flags.kind = 1;
      flags.bits = uint32_t(p.flags);
      Current().push_back(flags);
    }
  }
}

bool StrokePreviewDlgProc::DrawPicture(std::vector<uint32_t>& bits, int W, int H) {
  if (!unit_) return false;
  Zvr3BrushDetail* detail = GetPreviewDetail();
  // Small controls skip rendering; they count as drawn only when there is a detail.
  if (W <= 5 || H <= 5) return detail != nullptr;
  if (!unit_->RenderPreview(detail, CurrentTime(), W + 1, H + 1)) return false;
  const std::vector<uint8_t>& image = unit_->Image();
  // The image has one byte per pixel, W + 1 wide, so anything shorter than (W + 1) × (H + 1) bytes
  // would be read past its end.
  if (image.size() < size_t(W + 1) * size_t(H + 1)) return false;
  if (!detail) return false;
  for (int y = 1; y < H; ++y)
    for (int x = 1; x < W; ++x) {
      // Inverted, so a full byte of 255 paints black and 0 paints white.
      const uint32_t gray = 255u - image[size_t(y) * size_t(W + 1) + size_t(x)];
      bits[size_t(y) * size_t(W + 1) + size_t(x)] = gray * 0x010101u;
    }
  return true;
}
