// Editing in the gradient editor: the window procedure, selection by click and rubber band,
// the three kinds of handle drag, swapping, splitting, inserting and deleting zones, the
// deferred write-back of multi-material drags, and the undo records of the selection.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "coreinterface.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "hostui.h"
#include "materials/toon/grad_ctrl.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "resource.h"

// ---------------------------------------------------------------------------------------
// undo of the selection

// Puts the zone selection back as it was at the press (undo) or at the release (redo); the
// zone values themselves have their own records.
class GradCtrlRestore : public RestoreObj {
 public:
  // An undo record of the zone selection only; isRedoSide 0 makes it act on undo and 1 on redo, so
  // one press puts a 0 record when it starts and a 1 record when it ends.
  GradCtrlRestore(Zvr3Mtl* material, int isRedoSide, int zone, const std::vector<int>& selection)
      : isRedoSide_(isRedoSide), zone_(zone), selection_(selection) {
    material_.SetRef(material);
  }
  // Replaces what the record will put back; OnMouseUp uses it to make a press record carry the
  // selection as released.
  void Store(int zone, const std::vector<int>& selection) {
    zone_ = zone;
    selection_ = selection;
  }
  void Restore(int) override {
    if (!isRedoSide_) Apply();
  }
  void Redo() override {
    if (isRedoSide_) Apply();
  }
  MSTR Description() override { return _T("GradCtrlRestore"); }

 private:
  // Does nothing when the material's zone count no longer equals the stored selection size, since
  // the flags are positional per zone.
  void Apply() {
    auto* m = static_cast<Zvr3Mtl*>(material_.GetReference(0));
    if (m && m->GetZoneCount() == int(selection_.size()))
      m->SelectZone(zone_, selection_.data(), int(selection_.size()));
  }

  ReferenceHolder material_;  // keeps the material alive while the step can be undone
  int isRedoSide_;
  int zone_;
  std::vector<int> selection_;
};

// ---------------------------------------------------------------------------------------
// drag strategies: one algorithm serves both directions

class GradCtrlContextHandler {
 public:
  // The base class is also the "still" handler used when the pointer did not move sideways:
  // IsActive is false, so every drag returns before touching anything, and bound references fall
  // back to dummy_.
  GradCtrlContextHandler(int lead = 0, int trail = 0) : leadParamId(lead), trailParamId(trail) {}
  virtual ~GradCtrlContextHandler() = default;
  virtual bool IsActive() { return false; }
  virtual int EndIndex() { return 0; }
  virtual int StartIndex() { return 0; }
  virtual bool HasForward(int) { return false; }
  virtual bool HasNext(int) { return false; }
  virtual int Forward(int) { return 0; }
  virtual int Next(int) { return 0; }
  virtual bool Orient(bool) { return false; }
  virtual float& LeadBound(int) { return dummy_; }
  virtual float& TrailBound(int) { return dummy_; }
  virtual bool IsLeadSelected(int) { return false; }
  virtual bool IsTrailSelected(int) { return false; }
  virtual bool IsAnySelected(int) { return false; }
  virtual float ForwardNearLimit(int) { return 0.0f; }
  virtual float ForwardFarLimit(int) { return 0.0f; }
  virtual float BackNearLimit(int) { return 0.0f; }
  virtual float BackFarLimit(int) { return 0.0f; }
  virtual float ClampForward(float, float) { return 0.0f; }
  virtual bool IsBeyond(float, float) { return false; }
  virtual float ClampBack(float, float) { return 0.0f; }
  virtual bool IsBefore(float, float) { return false; }

  // Points at the working copy of the model for the length of one drag step; the drags set it
  // before use and reset it to null afterwards.
  GradCtrlState* state = nullptr;
  int leadParamId;
  int trailParamId;

 protected:
  int N() const { return state ? state->Count() : 0; }
  // An index outside the selection vector reads as unselected, so the ends of a walk never fail on
  // a short selection.
  int Sel(int i) const { return state && i >= 0 && i < int(state->selection.size()) ? state->selection[i] : 0; }
  float dummy_ = 0.0f;
};

// The pointer moved to higher positions.
class GradCtrlContextHandlerRight : public GradCtrlContextHandler {
 public:
  // Moving right, a zone's leading bound is posMax and its trailing bound posMin; StartIndex is
  // the last zone and Next walks down to 0, so walks begin at the zone nearest the direction of
  // motion.
  GradCtrlContextHandlerRight() : GradCtrlContextHandler(kZonePosMax, kZonePosMin) {}
  bool IsActive() override { return true; }
  int EndIndex() override { return 0; }
  int StartIndex() override { return N() - 1; }
  bool HasForward(int i) override { return i + 1 < N(); }
  bool HasNext(int i) override { return i - 1 >= 0; }
  int Forward(int i) override { return i + 1; }
  int Next(int i) override { return i - 1; }
  // Returns its argument unchanged here and negated in the leftward handler; DragHandles uses it
  // to pick which end of a grabbed zone anchors the offset.
  bool Orient(bool flag) override { return flag; }
  float& LeadBound(int i) override { return state->posMax[i]; }
  float& TrailBound(int i) override { return state->posMin[i]; }
  bool IsLeadSelected(int i) override { return (Sel(i) & GRAD_SEL_MAX) != 0; }
  bool IsTrailSelected(int i) override { return (Sel(i) & GRAD_SEL_MIN) != 0; }
  bool IsAnySelected(int i) override { return (Sel(i) & (GRAD_SEL_MIN | GRAD_SEL_MAX)) != 0; }
  // The near limit is the forward neighbour's closer bound and the far limit its other bound; past
  // the last zone both are 100 (0 when moving left).
  float ForwardNearLimit(int i) override { return HasForward(i) ? state->posMin[i + 1] : 100.0f; }
  float ForwardFarLimit(int i) override { return HasForward(i) ? state->posMax[i + 1] : 100.0f; }
  float BackNearLimit(int i) override { return HasNext(i) ? state->posMax[i - 1] : 0.0f; }
  float BackFarLimit(int i) override { return HasNext(i) ? state->posMin[i - 1] : 0.0f; }
  // Example moving right: ClampForward(60, 55) gives 55 and ClampBack(60, 65) gives 65; the
  // leftward handler mirrors these with max and min.
  float ClampForward(float x, float limit) override { return std::min(x, limit); }
  bool IsBeyond(float x, float limit) override { return x > limit; }
  float ClampBack(float x, float limit) override { return std::max(x, limit); }
  bool IsBefore(float x, float limit) override { return x < limit; }
};

// The pointer moved to lower positions.
class GradCtrlContextHandlerLeft : public GradCtrlContextHandler {
 public:
  // The mirror of the rightward handler: leading bound posMin, trailing bound posMax, walks start
  // at zone 0 and go upwards.
  GradCtrlContextHandlerLeft() : GradCtrlContextHandler(kZonePosMin, kZonePosMax) {}
  bool IsActive() override { return true; }
  int EndIndex() override { return N() - 1; }
  int StartIndex() override { return 0; }
  bool HasForward(int i) override { return i - 1 >= 0; }
  bool HasNext(int i) override { return i + 1 < N(); }
  int Forward(int i) override { return i - 1; }
  int Next(int i) override { return i + 1; }
  bool Orient(bool flag) override { return !flag; }
  float& LeadBound(int i) override { return state->posMin[i]; }
  float& TrailBound(int i) override { return state->posMax[i]; }
  bool IsLeadSelected(int i) override { return (Sel(i) & GRAD_SEL_MIN) != 0; }
  bool IsTrailSelected(int i) override { return (Sel(i) & GRAD_SEL_MAX) != 0; }
  bool IsAnySelected(int i) override { return (Sel(i) & (GRAD_SEL_MIN | GRAD_SEL_MAX)) != 0; }
  float ForwardNearLimit(int i) override { return HasForward(i) ? state->posMax[i - 1] : 0.0f; }
  float ForwardFarLimit(int i) override { return HasForward(i) ? state->posMin[i - 1] : 0.0f; }
  float BackNearLimit(int i) override { return HasNext(i) ? state->posMin[i + 1] : 100.0f; }
  float BackFarLimit(int i) override { return HasNext(i) ? state->posMax[i + 1] : 100.0f; }
  float ClampForward(float x, float limit) override { return std::max(x, limit); }
  bool IsBeyond(float x, float limit) override { return x < limit; }
  float ClampBack(float x, float limit) override { return std::min(x, limit); }
  bool IsBefore(float x, float limit) override { return x > limit; }
};

namespace {

// The high bit of GetKeyState is the key's current down state, read at message time rather than
// from the message's key flags.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool AltDown() { return KeyDown(VK_LMENU) || KeyDown(VK_RMENU); }

// Rectangles overlap, touching edges included.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Leaves a bound that already has the value untouched; OnMouseUp treats a press whose hold put
// count did not grow as a selection-only click.
void SetBound(Zvr3Zone* zone, int paramId, float value) {
  if (paramId == kZonePosMax) {
    if (zone->GetPosMax() != value) zone->SetPosMax(value);
  } else {
    if (zone->GetPosMin() != value) zone->SetPosMin(value);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// window procedure

LRESULT CALLBACK GradCtrl::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window's user-data slot holds the control; the second test also rejects a control that has
  // since been attached to another window.
  auto* ctrl = reinterpret_cast<GradCtrl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A window no control holds any more still paints and goes away as a plain window.
  if (!ctrl || ctrl->window_ != hwnd) return DefWindowProc(hwnd, message, wParam, lParam);
  return ctrl->Handle(hwnd, message, wParam, lParam);
}

LRESULT GradCtrl::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    // While focused, the host's Delete key reaches Notify and so DeleteSelectedZones.
    case WM_SETFOCUS: GetCOREInterface7()->RegisterDeleteUser(this); break;
    case WM_KILLFOCUS: {
      GetCOREInterface7()->UnRegisterDeleteUser(this);
      GradLock l(lock_);
      model_.hintId = 0;
      Refresh(false, false);
      break;
    }
    case WM_PAINT: Paint(); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Bit 30 of lParam is set for auto-repeat of a key already down, so only the first press of
      // a held key updates the drag and the hint.
      if (!(lParam & (LPARAM(1) << 30))) OnKeyState();
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      OnKeyState();
      // Releasing Alt here must not open the host's menu bar.
      if (wParam == VK_MENU) return 1;
      break;
    case WM_TIMER:
      // Each timer fires once: it is killed first and set again by the code that needs it.
      KillTimer(hwnd, wParam);
      if (wParam == kGradTimerDisplay) {
        NotifyCaller(GRAD_CB_DISPLAY_CHANGED);
      } else if (wParam == kGradTimerWriteBack) {
        FlushWriteBack();
        Refresh(true, true);
      }
      return 1;
    case WM_MOUSEMOVE: OnMouseMove(p, wParam); break;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      GetCOREInterface()->DisableAccelerators();
      SetCapture(hwnd);
      // The hold is opened before OnMouseDown so the press can put its selection record; the
      // matching Accept is in EndEdit on the button release.
      theHold.Begin();
      OnMouseDown(p, wParam);
      break;
    case WM_LBUTTONUP:
      // A release without the capture (for example after a press that began elsewhere) is not an
      // edit of this control and is passed on untouched.
      if (GetCapture() == hwnd) {
        OnMouseUp(p, wParam);
        EndEdit();
        ReleaseCapture();
        GetCOREInterface()->EnableAccelerators();
      }
      break;
    case WM_LBUTTONDBLCLK: {
      SetCapture(hwnd);
      theHold.Begin();
      // The flag lives on this stack frame: if the callback destroys the control, the destructor
      // sets it and nothing of the control may be read after OnDoubleClick.
      bool released = false;
      released_ = &released;
      OnDoubleClick(p);
      if (released) {
        // The caller's callback released the control: the release that closes the hold
        // will not come here.
        theHold.Accept(GetString(IDS_UNDO_ZONES));
        return 0;
      }
      released_ = nullptr;
      break;
    }
    case WM_CAPTURECHANGED:
      // The capture was lost with an edit still open, so it is finished like a release; after a
      // normal button-up, EndEdit has already accepted the hold and ReleaseCapture's message does
      // nothing here.
      if (theHold.Holding()) {
        OnMouseUp(POINT{0, 0}, wParam);
        EndEdit();
        GetCOREInterface()->EnableAccelerators();
      }
      break;
    case WM_NCDESTROY:
      // The window goes first: the control forgets it.
      KillTimer(hwnd, kGradTimerDisplay);
      KillTimer(hwnd, kGradTimerWriteBack);
      GetCOREInterface7()->UnRegisterDeleteUser(this);
      // Clearing the slot and window_ makes WndProc send every later message of this window
      // straight to DefWindowProc.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      window_ = nullptr;
      ownProc_ = nullptr;
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// press, move, release

void GradCtrl::OnMouseDown(POINT p, WPARAM keys) {
  // Every press starts from clean interaction state; nothing of the previous press is carried
  // over.
  dragMode_ = GRAD_DRAG_NONE;
  toggleMin_ = toggleMax_ = 0;
  reselect_ = 0;
  grabIndex_ = -1;
  grabMin_ = grabMax_ = 0;
  plainClick_ = 0;
  downPoint_ = curPoint_ = prevPoint_ = p;
  moved_ = 0;
  {
    GradLock l(lock_);
    downRecord_ = nullptr;
    // The press record is only made for a single material and only inside an open hold;
    // multi-material edits get no selection undo.
    if (!IsMulti() && material_ && theHold.Holding()) {
      downRecord_ = new GradCtrlRestore(material_, 0, material_->getZoneSelected(), model_.selection);
      theHold.Put(downRecord_);
    }
    // Counted after the press record is put, so OnMouseUp can tell whether anything besides that
    // record reached the hold.
    holdCountAtDown_ = theHold.GetGlobalPutCount();
  }
  const GradHit hit = HitTestHandle(true, p);
  int zone = -1;
  if (hit.zone >= 0) {
    GradLock l(lock_);
    grabIndex_ = hit.zone;
    // A handle hit grabs exactly one bound of the zone.
    grabMin_ = hit.isMax ? 0 : 1;
    grabMax_ = hit.isMax ? 1 : 0;
    dragMode_ = GRAD_DRAG_HANDLE;
    // The offset is measured from the zone's posMin: for a max handle it is the zone width, so
    // offset plus posMin lands on the grabbed posMax; for a min handle it is 0.
    grabOffset_ = hit.isMax ? model_.posMax[hit.zone] - model_.posMin[hit.zone] : 0.0f;
    // Remembers that the grabbed bound was already selected, so a plain click without movement can
    // re-pick among overlapping handles on release.
    reselect_ = (model_.selection[hit.zone] & (hit.isMax ? GRAD_SEL_MAX : GRAD_SEL_MIN)) != 0;
  } else if ((zone = HitTestZone(p)) >= 0) {
    GradLock l(lock_);
    grabIndex_ = zone;
    grabMin_ = grabMax_ = 1;
    dragMode_ = GRAD_DRAG_ZONE;
    // A zone body grabs both bounds and keeps the pointer's distance from posMin, e.g. pointer at
    // 35 in a zone 20..60 gives 15.
    grabOffset_ = XToPos(p.x) - model_.posMin[zone];
  } else {
    dragMode_ = GRAD_DRAG_BAND;
  }
  if (grabIndex_ >= 0) {
    GradLock l(lock_);
    if (model_.ValidZone(grabIndex_)) {
      // A click without Shift or Ctrl replaces the selection; with either modifier it adds to it.
      plainClick_ = !(keys & (MK_SHIFT | MK_CONTROL));
      int& sel = model_.selection[grabIndex_];
      const bool selMin = (sel & GRAD_SEL_MIN) != 0, selMax = (sel & GRAD_SEL_MAX) != 0;
      const int grabbed = (grabMin_ ? GRAD_SEL_MIN : 0) | (grabMax_ ? GRAD_SEL_MAX : 0);
      // Plain click on a bound not yet selected: every other zone is cleared and this zone keeps
      // only the grabbed bits; a plain click on an already selected bound keeps the selection so a
      // group can be dragged.
      if (plainClick_ && ((grabMin_ && !selMin) || (grabMax_ && !selMax))) {
        for (int i = 0; i < int(model_.selection.size()); ++i)
          if (i != grabIndex_) model_.selection[i] = 0;
        sel &= grabbed;
      }
      // Ctrl on an already selected bound schedules a toggle off, done on release only if the
      // pointer did not move; for a zone grab both bounds must be selected to toggle.
      if (keys & MK_CONTROL) {
        if (grabMin_ && grabMax_) {
          toggleMin_ = toggleMax_ = selMin && selMax;
        } else {
          toggleMin_ = grabMin_ && selMin;
          toggleMax_ = grabMax_ && selMax;
        }
      }
      // The grabbed bits are always on during the press, so the drag moves them even when Ctrl
      // will deselect them on release.
      sel |= grabbed;
      MakeCurrent(grabIndex_, grabMax_ != 0);
    }
  }
  SetCursor(dragMode_ == GRAD_DRAG_BAND ? LoadCursor(nullptr, IDC_ARROW) : GetSysCursor(SYSCUR_MOVE_HORIZONTAL));
}

void GradCtrl::MakeCurrent(int zone, bool upper) {
  if (!IsMulti()) {
    if (material_) material_->SelectZone(zone);
    return;
  }
  model_.currentZone = zone;
  // In multi mode each model zone stands for a pair of handles, min at 2*zone and max at 2*zone+1,
  // and the material of that handle gets the zone selected.
  const int h = 2 * zone + (upper ? 1 : 0);
  if (Zvr3Mtl* m = HandleMaterial(h)) m->SelectZone(handles_[h].zoneIndex);
}

void GradCtrl::OnMouseMove(POINT p, WPARAM keys) {
  // Without the capture only the cursor shape follows what is under the pointer.
  if (!window_ || GetCapture() != window_) {
    const bool over = HitTestHandle(true, p).zone >= 0 || HitTestZone(p) >= 0;
    SetCursor(over ? GetSysCursor(SYSCUR_MOVE_HORIZONTAL) : LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  if (p.x != prevPoint_.x || p.y != prevPoint_.y) moved_ = 1;
  prevPoint_ = curPoint_;
  curPoint_ = p;
  if (dragMode_ == GRAD_DRAG_NONE) return;
  if (dragMode_ == GRAD_DRAG_BAND) {
    Refresh(true, true);
    return;
  }
  const RECT tolerance = ToleranceRect();
  // Leaving the tolerance area with a single material turns the drag into a delete preview that
  // OnMouseUp commits; moving back in resumes dragging on the next move.
  if (!IsMulti() && !PtInRect(&tolerance, p)) {
    GradLock l(lock_);
    model_.operation = GRAD_OP_DELETE;
    Refresh(false, false);
    return;
  }
  const bool alt = AltDown();
  GradCtrlContextHandlerRight right;
  GradCtrlContextHandlerLeft left;
  GradCtrlContextHandler still;
  // The direction comes from the last two points: a rightward step uses the rightward handler, a
  // leftward one the leftward handler, and an unchanged x the inactive base handler.
  GradCtrlContextHandler& h =
      prevPoint_.x < curPoint_.x ? static_cast<GradCtrlContextHandler&>(right)
                                 : prevPoint_.x > curPoint_.x ? static_cast<GradCtrlContextHandler&>(left) : still;
  const bool shift = (keys & MK_SHIFT) != 0;
  // Multi mode always drags handles; Ctrl+Alt splits and Ctrl alone reorders, which exist only for
  // a single material.
  if (!(keys & MK_CONTROL) || IsMulti())
    DragHandles(h, shift, shift && alt);
  else if (alt)
    DragSplit();
  else
    DragReorder(h);
}

void GradCtrl::OnMouseUp(POINT p, WPARAM keys) {
  GradLock l(lock_);
  // Pending multi-material positions are written before the selection and the hold are settled.
  FlushWriteBack();
  if (reselect_ && plainClick_ && !moved_ && !toggleMin_ && !toggleMax_) {
    // Hit-tested without preferring the current zone, so a second click on stacked handles can
    // pick the other one.
    const GradHit hit = HitTestHandle(false, p);
    grabIndex_ = hit.zone;
    grabMin_ = hit.zone >= 0 && !hit.isMax;
    grabMax_ = hit.zone >= 0 && hit.isMax;
    if (model_.ValidZone(hit.zone)) {
      model_.selection[hit.zone] |= hit.isMax ? GRAD_SEL_MAX : GRAD_SEL_MIN;
      MakeCurrent(hit.zone, hit.isMax);
    }
  }
  const int n = model_.Count();
  // A plain unmoved click, or a band without modifiers, narrows the selection to the grabbed bits
  // of the grabbed zone; a band has grabIndex_ -1, so it clears everything before adding what it
  // touches.
  if ((grabIndex_ >= 0 && plainClick_ && !moved_) ||
      (dragMode_ == GRAD_DRAG_BAND && !(keys & (MK_SHIFT | MK_CONTROL)))) {
    const int grabbed = (grabMin_ ? GRAD_SEL_MIN : 0) | (grabMax_ ? GRAD_SEL_MAX : 0);
    for (int i = 0; i < int(model_.selection.size()); ++i)
      model_.selection[i] = i == grabIndex_ ? model_.selection[i] & grabbed : 0;
  }
  if (grabIndex_ >= 0 && !moved_ && model_.ValidZone(grabIndex_)) {
    if (toggleMin_) model_.selection[grabIndex_] ^= GRAD_SEL_MIN;
    if (toggleMax_) model_.selection[grabIndex_] ^= GRAD_SEL_MAX;
  }
  if (dragMode_ == GRAD_DRAG_BAND) {
    // The band is normalised so a drag up or left still gives a proper rectangle.
    const RECT band{std::min(downPoint_.x, curPoint_.x), std::min(downPoint_.y, curPoint_.y),
                    std::max(downPoint_.x, curPoint_.x), std::max(downPoint_.y, curPoint_.y)};
    const bool tall = IsMulti();
    for (int i = 0; i < n && i < int(model_.selection.size()); ++i) {
      const bool lowerHit = Overlap(band, HandleRect(i, false, tall));
      const bool upperHit = Overlap(band, HandleRect(i, true, tall));
      // With a single material, touching a zone's strip selects both its bounds; otherwise each
      // handle is selected only when the band touches it.
      if (!IsMulti() && Overlap(band, ZoneRect(i))) {
        model_.selection[i] |= GRAD_SEL_MIN | GRAD_SEL_MAX;
      } else if (lowerHit) {
        model_.selection[i] |= GRAD_SEL_MIN;
      }
      if (upperHit) model_.selection[i] |= GRAD_SEL_MAX;
    }
  }
  if (dragMode_ == GRAD_DRAG_HANDLE || dragMode_ == GRAD_DRAG_ZONE) {
    if (model_.operation == GRAD_OP_DELETE) ApplyDelete();
    else if (model_.operation == GRAD_OP_SPLIT) ApplySplit();
  }
  model_.operation = GRAD_OP_NONE;
  // theHold.Cancel below undoes what was put since Begin, so the press record is first given the
  // release selection; the cancel then leaves the selection as clicked with no undo step.
  if (theHold.GetGlobalPutCount() == holdCountAtDown_) {
    // Only the selection changed: no undo step, the selection stays as clicked.
    if (downRecord_) {
      downRecord_->Store(material_ ? material_->getZoneSelected() : 0, model_.selection);
      downRecord_ = nullptr;
    }
    theHold.Cancel();
  } else if (!IsMulti() && material_) {
    theHold.Put(new GradCtrlRestore(material_, 1, material_->getZoneSelected(), model_.selection));
  }
  downRecord_ = nullptr;
  dragMode_ = GRAD_DRAG_NONE;
  Refresh(true, true);
}

void GradCtrl::OnDoubleClick(POINT p) {
  {
    GradLock l(lock_);
    // A double-click on a handle of an external control is handed to the caller; everything else
    // is handled inside the lock.
    if (grabIndex_ < 0 || !external_) {
      OnDoubleClickLocked(p);
      return;
    }
  }
  // Outside the lock, and nothing of the control is read afterwards: the caller's callback
  // may release it.
  NotifyCaller(GRAD_CB_DOUBLE_CLICK);
}

void GradCtrl::OnDoubleClickLocked(POINT p) {
  int w, h;
  ClientSize(w, h);
  // grabIndex_ comes from the press of this double-click, so a handle under it opens its colour
  // picker and focus is given back afterwards.
  if (grabIndex_ >= 0) {
    if (material_) {
      HWND focus = GetFocus();
      material_->OpenZoneColorPicker();
      if (focus && IsWindow(focus)) SetFocus(focus);
    }
    return;
  }
  // Only the bottom 30 pixels, inset 10 on each side, insert a zone.
  const RECT row{10, h - 30, w - 10, h};
  if (!PtInRect(&row, p) || IsMulti() || !material_) return;
  const float pos = std::clamp(XToPos(p.x), 0.0f, 100.0f);
  material_->InsertZoneAt(pos);
  Refresh(true, false);
  // A press is simulated at the top of that row so the new zone is grabbed and can be dragged in
  // the same gesture.
  OnMouseDown(POINT{p.x, h - 30}, 0);
  moved_ = 0;
  reselect_ = 0;
  // The insertion was recorded before the press: the release must keep the hold.
  --holdCountAtDown_;
}

void GradCtrl::OnKeyState() {
  GradLock l(lock_);
  const bool ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT), alt = AltDown();
  // Ctrl gives operation 2 (reorder) or 3 with Alt (split), no Ctrl gives 0; when this differs
  // from the pending operation during a drag, the move is re-run from the current point with the
  // new keys.
  if (model_.operation != GRAD_OP_DELETE && (dragMode_ == GRAD_DRAG_HANDLE || dragMode_ == GRAD_DRAG_ZONE) &&
      (ctrl ? 2 + (alt ? 1 : 0) : 0) != model_.operation) {
    // A modifier pressed or released mid-drag switches the kind of drag from here on.
    downPoint_ = curPoint_;
    OnMouseMove(curPoint_, (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0));
  }
  int hint = 0;
  if (ctrl)
    hint = alt ? IDS_GRAD_HINT_CTRL_ALT : IDS_GRAD_HINT_CTRL;
  else if (shift)
    hint = alt ? IDS_GRAD_HINT_SHIFT_ALT : IDS_GRAD_HINT_SHIFT;
  // Multi mode has no split and its own Ctrl hint.
  if (IsMulti()) {
    if (hint == IDS_GRAD_HINT_CTRL) hint = IDS_GRAD_HINT_CTRL_MULTI;
    else if (hint == IDS_GRAD_HINT_CTRL_ALT) hint = 0;
  }
  if (hint != model_.hintId) {
    model_.hintId = hint;
    Refresh(false, false);
  }
}

// ---------------------------------------------------------------------------------------
// drags

void GradCtrl::DragHandles(GradCtrlContextHandler& h, bool shift, bool shiftAlt) {
  GradLock l(lock_);
  model_.operation = GRAD_OP_NONE;
  // The step works on a copy; with a single material only the zones are written and the model is
  // not assigned from the copy.
  GradCtrlState c = model_;
  h.state = &c;
  const int n = c.Count();
  const int g = grabIndex_;
  const bool multi = IsMulti();
  const bool onlyMin = grabMin_ && !grabMax_, onlyMax = grabMax_ && !grabMin_;
  // The outer ends 0 and 100 never move.
  if (!h.IsActive() || !c.ValidZone(g) || n < 2 || (onlyMin && g == 0) || (onlyMax && g == n - 1) ||
      (!grabMin_ && !grabMax_)) {
    // Returns for the still handler, a bad grab, fewer than two zones, or a grabbed outer end; n
    // of 2 or more also keeps the walk below inside the zone range.
    h.state = nullptr;
    Refresh(true, false);
    return;
  }
  // e is the anchor inside the grabbed zone: width for a max handle, 0 for a min handle, and for a
  // zone drag 0 moving right and the width moving left.
  float e = 0.0f;
  if (onlyMax)
    e = c.posMax[g] - c.posMin[g];
  else if (!onlyMin)
    e = h.Orient(false) ? c.posMax[g] - c.posMin[g] : 0.0f;
  const float offset = h.ClampBack(grabOffset_, e);
  // Clamped so a step never moves against its direction; e.g. moving right with a max handle of a
  // zone 20..40, offset 20, pointer at 45 gives delta 5, pointer at 38 gives 0.
  const float delta = h.ClampBack(XToPos(curPoint_.x) - (offset + c.posMin[g]), 0.0f);

  bool run = false;
  float t = 0.0f;
  // Moves b towards target but not beyond limit; true when it got all the way.
  auto advance = [&](float b, float limit, float& moved) {
    // Example moving right: b 40, delta 5, limit 43 reaches 43, moved is 3 and the result is
    // false.
    const float target = delta + b;
    const float reached = h.ClampForward(target, limit);
    moved = reached - b;
    return reached == target;
  };
  // run and t are shared along the walk: once a selected bound has moved, following selected
  // bounds of the run move by the same t.
  auto trail = [&](int m) {
    float& b = h.TrailBound(m);
    const bool sel = h.IsTrailSelected(m);
    // Shift+Alt: a selected trailing bound only follows an existing run, and with a single
    // material it ends the run; in multi mode it may start one limited by its own leading bound.
    if (shiftAlt && sel) {
      if (run) {
        b += t;
        if (!multi) run = false;
      } else if (multi) {
        advance(b, h.LeadBound(m), t);
        b += t;
        run = true;
      }
    } else if (!sel) {
      run = false;
    } else {
      if (!run) {
        // Without Shift a single material lets the bound go up to its own leading bound, while
        // multi mode lets it go up to the forward neighbour's near bound.
        const float limit = (!multi || shift) ? h.LeadBound(m) : h.ForwardNearLimit(m);
        const bool full = advance(b, limit, t);
        // With Shift a bound that was stopped short ends the run, so the bounds behind it do not
        // move.
        run = !(shift && !full);
      }
      b += t;
      // An unselected leading bound of the same zone is pushed along so the zone never turns
      // inside out.
      if (t != 0.0f && !h.IsLeadSelected(m)) h.LeadBound(m) = h.ClampBack(h.LeadBound(m), b);
    }
  };
  auto lead = [&](int m) {
    float& b = h.LeadBound(m);
    // With Shift+Alt a single material moves a leading bound only when its trailing bound is
    // selected too and it is not the far end.
    const bool treat = h.IsLeadSelected(m) &&
                       (!shiftAlt || (h.IsTrailSelected(m) && m != h.EndIndex()) || multi);
    if (!treat) {
      run = false;
      return;
    }
    // A new run is limited by the neighbour's near bound with Shift, otherwise by its far bound,
    // so without Shift a bound may pass over the neighbour's closer edge.
    if (!run) {
      if (shift) {
        const bool full = advance(b, h.ForwardNearLimit(m), t);
        run = full || shiftAlt;
      } else {
        advance(b, h.ForwardFarLimit(m), t);
        run = true;
      }
    }
    b += t;
    // An unselected trailing bound of the forward neighbour is pushed so zones never overlap in
    // that direction.
    if (t != 0.0f && h.HasForward(m) && !h.IsTrailSelected(h.Forward(m))) {
      float& f = h.TrailBound(h.Forward(m));
      f = h.ClampBack(f, b);
    }
  };
  // For three zones moving right the order is posMin[2], posMax[1], posMin[1], posMax[0]: front to
  // back, each limit already moved, and both outer ends 0 and 100 left out.
  int m = h.StartIndex();
  trail(m);
  for (;;) {
    m = h.Next(m);
    lead(m);
    if (!h.HasNext(m)) break;
    trail(m);
  }

  if (!multi) {
    if (material_) {
      MacroRecorderOff off;
      // The same walk writes both bounds of each zone; it stops at the first missing zone or one
      // without a parameter block.
      for (int k = h.StartIndex();; k = h.Next(k)) {
        Zvr3Zone* zone = material_->GetZone(k);
        if (!zone || !zone->GetParamBlock(0)) break;
        SetBound(zone, h.leadParamId, h.LeadBound(k));
        SetBound(zone, h.trailParamId, h.TrailBound(k));
        if (!h.HasNext(k)) break;
      }
    }
  } else {
    // In multi mode the bounds are only kept in the model and written to the materials by the 300
    // ms timer, the release or the next write-back.
    c.pendingWriteBack = 1;
    model_ = c;
    if (window_) SetTimer(window_, kGradTimerWriteBack, 300, nullptr);
  }
  h.state = nullptr;
  Refresh(true, false);
  // Re-anchored at the new posMin, so the next step measures only the pointer's new movement.
  grabOffset_ = XToPos(curPoint_.x) - c.posMin[g];
}

void GradCtrl::DragReorder(GradCtrlContextHandler& h) {
  if (IsMulti()) return;
  GradLock l(lock_);
  model_.operation = GRAD_OP_REORDER;
  GradCtrlState c = model_;
  h.state = &c;
  const int n = c.Count();
  // order maps each new slot to the zone's old index.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  bool swapped = false;
  int g = grabIndex_;
  // Reordering starts only once the pointer passes the grabbed zone's leading bound, e.g. moving
  // right past posMax.
  if (h.IsActive() && c.ValidZone(g) && int(c.selection.size()) == n &&
      h.IsBeyond(XToPos(curPoint_.x), h.LeadBound(g))) {
    // Nothing is swapped when the selected run containing the grabbed zone already touches the end
    // in that direction.
    int a = g;
    while (h.HasForward(a) && h.IsAnySelected(h.Forward(a))) a = h.Forward(a);
    if (h.HasForward(a)) {
      for (int d = h.StartIndex();;) {
        // d is the front of a selected block whose forward neighbour fz is unselected; f is found
        // as the block's back end, and the block moves one slot forward while fz moves behind it.
        if (h.IsAnySelected(d) && h.HasForward(d) && !h.IsAnySelected(h.Forward(d))) {
          const int fz = h.Forward(d);
          int f = d;
          while (h.HasNext(f) && h.IsAnySelected(h.Next(f))) f = h.Next(f);
          const GradCtrlState snap = c;
          const std::vector<int> snapOrder = order;
          // Example moving right with A 0..30, B 30..60, C 60..100 and B selected: B shifts by
          // 100-60=40 to 70..100 in slot 2, and C shifts by 30-60=-30 to 30..70 in slot 1, so
          // widths are kept and the strip stays covered.
          const float shiftBlock = h.LeadBound(fz) - h.LeadBound(d);
          const float shiftFront = h.TrailBound(f) - h.TrailBound(fz);
          const int step = fz - d;
          // Copies from the snapshot, so writes into the block's new slots never read already
          // moved values.
          for (int k = f;; k = h.Forward(k)) {
            const int to = k + step;
            c.posMin[to] = snap.posMin[k] + shiftBlock;
            c.posMax[to] = snap.posMax[k] + shiftBlock;
            c.colors[to] = snap.colors[k];
            c.selection[to] = snap.selection[k];
            order[to] = snapOrder[k];
            if (k == d) break;
          }
          c.posMin[f] = snap.posMin[fz] + shiftFront;
          c.posMax[f] = snap.posMax[fz] + shiftFront;
          c.colors[f] = snap.colors[fz];
          c.selection[f] = snap.selection[fz];
          order[f] = snapOrder[fz];
          swapped = true;
          // Scanning continues behind the block just moved, so each block moves at most one slot
          // per step.
          if (!h.HasNext(f)) break;
          d = h.Next(f);
          continue;
        }
        if (!h.HasNext(d)) break;
        d = h.Next(d);
      }
    }
  }
  if (swapped) {
    // Inverts order to find where an old zone now sits; the current and grabbed zones follow their
    // zones.
    auto placeOf = [&](int old) {
      for (int i = 0; i < n; ++i)
        if (order[i] == old) return i;
      return old;
    };
    if (c.ValidZone(c.currentZone)) c.currentZone = placeOf(c.currentZone);
    g = grabIndex_ = placeOf(grabIndex_);
    model_.selection = c.selection;
    if (material_) {
      std::vector<ReferenceTarget*> list(n, nullptr);
      {
        MacroRecorderOff off;
        for (int i = 0; i < n; ++i) {
          Zvr3Zone* zone = material_->GetZone(order[i]);
          list[i] = zone;
          if (!zone) continue;
          // As in FlushWriteBack, the bounds are written with the zone's owner cleared.
          zone->SetOwner(nullptr);
          if (zone->GetPosMin() != c.posMin[i]) zone->SetPosMin(c.posMin[i]);
          if (zone->GetPosMax() != c.posMax[i]) zone->SetPosMax(c.posMax[i]);
        }
      }
      // The material takes the zones in their new order.
      material_->SetZonesCopy(list);
      material_->SelectZone(c.currentZone);
    }
  }
  h.state = nullptr;
  if (c.ValidZone(g)) grabOffset_ = XToPos(curPoint_.x) - c.posMin[g];
  Refresh(true, false);
}

void GradCtrl::DragSplit() {
  GradLock l(lock_);
  bool leftward, rightward;
  // Once a split is pending its side stays fixed by the ratio's sign; otherwise it comes from the
  // pointer relative to downPoint_, which OnKeyState resets, so the first step after pressing
  // Ctrl+Alt gives no direction.
  if (model_.operation == GRAD_OP_SPLIT) {
    leftward = model_.splitRatio < 0.0f;
    rightward = model_.splitRatio > 0.0f;
  } else {
    leftward = curPoint_.x < downPoint_.x;
    rightward = curPoint_.x > downPoint_.x;
  }
  model_.operation = leftward || rightward ? GRAD_OP_SPLIT : GRAD_OP_NONE;
  const int g = grabIndex_;
  if (!model_.ValidZone(g)) {
    Refresh(false, false);
    return;
  }
  // Example: zone 20..60, pointer at 30 gives 0.25, stored as -0.25 for a leftward split; a
  // zero-width zone keeps the previous ratio.
  if (model_.operation == GRAD_OP_SPLIT && model_.posMax[g] != model_.posMin[g]) {
    float r = (XToPos(curPoint_.x) - model_.posMin[g]) / (model_.posMax[g] - model_.posMin[g]);
    if (r >= 0.9f) r = 0.9f;
    // Written as a negated test so a ratio that is not a number also becomes 0.1.
    if (!(r > 0.1f)) r = 0.1f;
    model_.splitRatio = leftward ? -r : r;
  }
  grabOffset_ = XToPos(curPoint_.x) - model_.posMin[g];
  Refresh(false, false);
}

// ---------------------------------------------------------------------------------------
// commits

void GradCtrl::ApplyDelete() {
  GradLock l(lock_);
  if (IsMulti() || !material_) return;
  const int n = std::min(model_.Count(), material_->GetZoneCount());
  std::vector<ReferenceTarget*> kept;
  // Counts kept zones before the current one, so it ends as the current zone's new index; e.g.
  // current 3 with zone 1 deleted gives 2, and a deleted current zone gives the index of the zone
  // before it.
  int current = 0;
  const int cz = model_.currentZone;
  for (int i = 0; i < n; ++i) {
    const int sel = i < int(model_.selection.size()) ? model_.selection[i] : 0;
    if (sel & (GRAD_SEL_MIN | GRAD_SEL_MAX)) {
      if (i == cz) --current;
      continue;
    }
    Zvr3Zone* zone = material_->GetZone(i);
    if (!zone) continue;
    kept.push_back(zone);
    if (i < cz) ++current;
  }
  // A material is never left without zones.
  if (kept.empty()) kept.push_back(material_->CreateZone());
  material_->SetZonesCopy(kept);
  {
    MacroRecorderOff off;
    // The remaining zones must still span 0 to 100.
    if (Zvr3Zone* first = material_->GetZone(0))
      if (first->GetPosMin() != 0.0f) first->SetPosMin(0.0f);
    if (Zvr3Zone* last = material_->GetZone(material_->GetZoneCount() - 1))
      if (last->GetPosMax() != 100.0f) last->SetPosMax(100.0f);
  }
  material_->SelectZone(current);
}

void GradCtrl::ApplySplit() {
  // The time is read before taking the lock and is used for all colour reads and writes.
  const TimeValue t = GetCOREInterface()->GetTime();
  GradLock l(lock_);
  if (IsMulti() || !material_) return;
  GradCtrlState split = model_;
  // The preview's split picture decides every position and colour; the list built below must match
  // it slot for slot.
  split.SplitSelected(true);
  std::vector<ReferenceTarget*> list;
  std::vector<Zvr3Zone*> cleared;
  std::vector<ReferenceTarget*> clones;
  // Given up: the zones get their owner back and the clones go; the list stays as it was.
  auto abandon = [&]() {
    // On giving up, owners are restored and the clones are deleted with the hold suspended.
    for (Zvr3Zone* zone : cleared) zone->SetOwner(material_);
    HoldSuspend suspend;
    for (ReferenceTarget* clone : clones) clone->DeleteMe();
  };
  for (int k = 0; k < model_.Count(); ++k) {
    Zvr3Zone* zone = material_->GetZone(k);
    if (!zone) return abandon();
    // Owners are cleared while zones are collected and changed; only these zones get their owner
    // back on abandon.
    if (zone->GetOwner()) {
      cleared.push_back(zone);
      zone->SetOwner(nullptr);
    }
    list.push_back(zone);
    const int sel = k < int(model_.selection.size()) ? model_.selection[k] : 0;
    if (!(sel & (GRAD_SEL_MIN | GRAD_SEL_MAX))) continue;
    ReferenceTarget* clone = nullptr;
    {
      // Cloning runs with the hold suspended, so the clone itself makes no undo records.
      HoldSuspend suspend;
      RemapDir remap;
      clone = zone->Clone(remap);
    }
    if (!clone || !IsZvr3Zone(clone)) {
      if (clone) clones.push_back(clone);
      return abandon();
    }
    clones.push_back(clone);
    list.push_back(clone);
  }
  // One clone per selected zone must give exactly the split's zone count, or nothing is changed.
  if (int(list.size()) != split.Count()) return abandon();
  {
    MacroRecorderOff off;
    for (int i = 0; i < int(list.size()); ++i) {
      auto* zone = static_cast<Zvr3Zone*>(list[i]);
      if (zone->GetPosMin() != split.posMin[i]) zone->SetPosMin(split.posMin[i]);
      if (zone->GetPosMax() != split.posMax[i]) zone->SetPosMax(split.posMax[i]);
      const Color c = zone->GetColor(t);
      // Only colours whose components differ are written.
      if (c.r != split.colors[i].r || c.g != split.colors[i].g || c.b != split.colors[i].b)
        zone->SetColor(split.colors[i], t);
    }
  }
  material_->SetZonesCopy(list);
  // The split's selection replaces the material's, since the zone count has grown.
  material_->SelectZone(split.currentZone, split.selection.data(), int(split.selection.size()));
}

void GradCtrl::FlushWriteBack(Zvr3Mtl* skip) {
  GradLock l(lock_);
  // The flag is cleared before anything else, so a write-back happens once per pending change even
  // if it finds nothing to write.
  if (!model_.pendingWriteBack) return;
  model_.pendingWriteBack = 0;
  if (!IsMulti() || handles_.empty()) return;
  const DWORD start = GetTickCount();
  HCURSOR previous = nullptr;
  bool waiting = false;
  for (int i = 0; i < int(handles_.size()); ++i) {
    // After 50 ms of writing the wait cursor is shown; the previous cursor is put back at the end.
    if (!waiting && GetTickCount() - start > 50) {
      previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      waiting = true;
    }
    const GradHandle& hd = handles_[i];
    // Handle i belongs to model zone i/2; handles of the skipped material, beyond the model, or
    // without a zone are left alone.
    if (!hd.material || hd.material == skip || i / 2 >= model_.Count()) continue;
    Zvr3Zone* zone = hd.material->GetZone(hd.zoneIndex);
    if (!zone) continue;
    // Even handles carry the zone's posMin, odd ones its posMax; the handle's own isMax chooses
    // which bound of the material's zone is written.
    const float pos = (i % 2 == 0) ? model_.posMin[i / 2] : model_.posMax[i / 2];
    const float now = hd.isMax ? zone->GetPosMax() : zone->GetPosMin();
    if (now == pos) continue;
    // Written without the owner: the other materials' bounds are not pushed meanwhile.
    Zvr3Mtl* owner = zone->GetOwner();
    // The owner is restored right after each write.
    zone->SetOwner(nullptr);
    if (hd.isMax)
      zone->SetPosMax(pos);
    else
      zone->SetPosMin(pos);
    zone->SetOwner(owner);
  }
  if (waiting) SetCursor(previous);
}

void GradCtrl::EndEdit() {
  // The caller's callback may release this control: nothing of it is read afterwards.
  IMtlParams* params = external_ ? nullptr : mtlParams_;
  // Parameters are read before the callback; for an external control there is no MtlChanged.
  NotifyCaller(GRAD_CB_EDIT_END);
  theHold.Accept(GetString(IDS_UNDO_ZONES));
  if (params) params->MtlChanged();
}

void GradCtrl::DeleteSelectedZones() {
  // Not during an open edit such as a drag, and only when this control has the focus.
  if (theHold.Holding() || !HasFocus()) return;
  {
    GradLock l(lock_);
    if (!model_.AnySelected()) return;
  }
  theHold.Begin();
  {
    GradLock l(lock_);
    // A fresh press state: the last press's click must not reselect anything now.
    grabIndex_ = -1;
    // grabIndex_ -1 and cleared click flags keep OnMouseUp from narrowing, reselecting or toggling
    // anything.
    grabMin_ = grabMax_ = 0;
    plainClick_ = reselect_ = toggleMin_ = toggleMax_ = 0;
    downRecord_ = nullptr;
    if (!IsMulti() && material_) {
      downRecord_ = new GradCtrlRestore(material_, 0, material_->getZoneSelected(), model_.selection);
      theHold.Put(downRecord_);
    }
    holdCountAtDown_ = theHold.GetGlobalPutCount();
    // A handle drag with a pending delete makes OnMouseUp call ApplyDelete, the same path as
    // dragging handles out of the tolerance area.
    dragMode_ = GRAD_DRAG_HANDLE;
    model_.operation = GRAD_OP_DELETE;
  }
  // The release finishes the delete and the selection records; EndEdit then accepts the hold.
  OnMouseUp(POINT{0, 0}, 0);
  EndEdit();
}
