// Live pictures on the brush rollouts: the brush preview paints the detail's tip, the
// stroke preview a sample stroke. Both redraw only when a snapshot of the values they
// depend on changed, checked when a timer fires, so a burst of edits repaints once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "coreinterface.h"

class Zvr3BrushDetail;
class Zvr3DrawBrushForPreview;

class BrushPreviewDlgProc {
 public:
  static constexpr UINT_PTR kTimerId = 21538;
  static constexpr UINT kFocusedInterval = 50;
  static constexpr UINT kUnfocusedInterval = 250;

  // One watched value: a float, an int or a reference, compared bit for bit.
  struct SnapshotRecord {
    int kind = 0;  // 0 float, 1 int, 2 reference
    uint64_t bits = 0;
    bool operator==(const SnapshotRecord& o) const { return kind == o.kind && bits == o.bits; }
  };

  explicit BrushPreviewDlgProc(int controlId = 1089);
  virtual ~BrushPreviewDlgProc();
  BrushPreviewDlgProc(const BrushPreviewDlgProc&) = delete;
  BrushPreviewDlgProc& operator=(const BrushPreviewDlgProc&) = delete;

  // A time change may change animated values: the timer compares them.
  class BrushPreviewTimeChangeCallback : public TimeChangeCallback {
   public:
    explicit BrushPreviewTimeChangeCallback(BrushPreviewDlgProc* preview) : preview_(preview) {}
    void TimeChanged(TimeValue t) override { preview_->RefreshPreview(); }

   private:
    BrushPreviewDlgProc* preview_;
  };

  // The rollout hands every message here first; true when it was the preview's.
  virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam);
  // Starts (or restarts) the refresh timer.
  virtual void RefreshPreview();
  // The detail shown; may be null.
  virtual Zvr3BrushDetail* GetPreviewDetail() = 0;
  // Paints the control from the cached picture, redrawing it first when values changed.
  virtual void Paint(HWND control);
  // Fills the current snapshot from the detail.
  virtual void TakeSnapshot();

  // clear forgets what was drawn; now compares at once instead of starting the timer.
  void RequestRedraw(bool clear, bool now);

  int ControlId() const { return controlId_; }
  HWND RolloutWindow() const { return window_; }
  HWND PreviewControl() const;
  HBITMAP CachedBitmap() const { return bitmap_; }
  // How many times the picture was drawn into the cached bitmap.
  int DrawCount() const { return drawCount_; }

 protected:
  // Draws the picture into bits (w × h pixels, 0x00RRGGBB, row 0 at the top); false when
  // nothing is to be copied to the control.
  virtual bool DrawPicture(std::vector<uint32_t>& bits, int w, int h);
  // Appends the values of every parameter of the detail's block id, in block order.
  void SnapshotBlock(Zvr3BrushDetail* detail, int blockId, int t);
  std::vector<SnapshotRecord>& Current() { return current_; }

 private:
  static LRESULT CALLBACK PreviewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  int controlId_;
  HWND window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int bitmapW_ = 0, bitmapH_ = 0;
  CRITICAL_SECTION lock_;
  std::vector<SnapshotRecord> current_;
  std::vector<SnapshotRecord> drawn_;
  int drawCount_ = 0;
  BrushPreviewTimeChangeCallback timeChange_{this};
};

// The stroke page's preview: a sample stroke drawn by its own preview drawing unit.
class StrokePreviewDlgProc : public BrushPreviewDlgProc {
 public:
  StrokePreviewDlgProc();
  ~StrokePreviewDlgProc() override;

  void TakeSnapshot() override;

 protected:
  bool DrawPicture(std::vector<uint32_t>& bits, int w, int h) override;

 private:
  std::unique_ptr<Zvr3DrawBrushForPreview> unit_;
};
