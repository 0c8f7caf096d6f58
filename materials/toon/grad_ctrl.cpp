// The gradient editor control: its model and how it is filled from the materials, the
// layout, painting, hit tests, the refresh protocol and attaching to windows.
#include "materials/toon/grad_ctrl.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "coreinterface.h"
#include "hostui.h"
#include "frame/strings.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "notify.h"

// ---------------------------------------------------------------------------------------
// model

bool GradCtrlState::AnySelected() const {
  // True when any zone has its lower or upper bound selected.
  for (int s : selection)
    if (s & (GRAD_SEL_MIN | GRAD_SEL_MAX)) return true;
  return false;
}

// Covers everything the picture depends on. hintId is part of it so Refresh can force a repaint by
// changing painted_.hintId, and colours are compared on r, g and b only.
bool GradCtrlState::Differs(const GradCtrlState& o) const {
  if (hintId != o.hintId || currentZone != o.currentZone || splitRatio != o.splitRatio ||
      operation != o.operation)
    return true;
  if (posMin != o.posMin || posMax != o.posMax || selection != o.selection) return true;
  if (colors.size() != o.colors.size()) return true;
  for (size_t i = 0; i < colors.size(); ++i)
    if (colors[i].r != o.colors[i].r || colors[i].g != o.colors[i].g || colors[i].b != o.colors[i].b)
      return true;
  return false;
}

// Grown slots start at position 0 and black; selection is left alone and callers size it
// themselves.
void GradCtrlState::Resize(int n) {
  posMin.resize(n, 0.0f);
  posMax.resize(n, 0.0f);
  colors.resize(n, Color(0, 0, 0));
}

// Keeps only the zones with neither bound selected; missing selection entries count as unselected.
// The survivors are pinned to 0 and 100 at their outer ends so the strip stays covered: deleting
// the first of [0,30], [30,60], [60,100] leaves [0,60], [60,100].
void GradCtrlState::RemoveSelected() {
  GradCtrlState kept = *this;
  kept.posMin.clear();
  kept.posMax.clear();
  kept.colors.clear();
  kept.selection.clear();
  for (int i = 0; i < Count(); ++i) {
    const int sel = i < int(selection.size()) ? selection[i] : 0;
    if (sel & (GRAD_SEL_MIN | GRAD_SEL_MAX)) continue;
    kept.posMin.push_back(posMin[i]);
    kept.posMax.push_back(posMax[i]);
    kept.colors.push_back(colors[i]);
    kept.selection.push_back(sel);
  }
  if (kept.Count() > 0) {
    kept.posMin.front() = 0.0f;
    kept.posMax.back() = 100.0f;
  }
  kept.currentZone = -1;
  *this = std::move(kept);
}

// Cuts each selected zone at posMin + |splitRatio| * width: ratio 0.25 on [20,60] gives [20,30]
// and [30,60]. A negative ratio recolours the upper half to the mean of the zone and the next one
// (white after the last), and the current zone moves to that half. A positive ratio recolours the
// lower half with the previous zone (black before the first). Unless keepFlags is set, only the
// recoloured half stays selected. Unselected zones are copied as they are, and currentZone follows
// them to their new index.
void GradCtrlState::SplitSelected(bool keepFlags) {
  const GradCtrlState old = *this;
  const float r = std::fabs(splitRatio);
  posMin.clear();
  posMax.clear();
  colors.clear();
  selection.clear();
  int current = currentZone;
  for (int i = 0; i < old.Count(); ++i) {
    const int sel = i < int(old.selection.size()) ? old.selection[i] : 0;
    if (!(sel & (GRAD_SEL_MIN | GRAD_SEL_MAX))) {
      if (i == old.currentZone) current = Count();
      posMin.push_back(old.posMin[i]);
      posMax.push_back(old.posMax[i]);
      colors.push_back(old.colors[i]);
      selection.push_back(sel);
      continue;
    }
    const float s = old.posMin[i] + r * (old.posMax[i] - old.posMin[i]);
    const int first = Count();
    posMin.push_back(old.posMin[i]);
    posMax.push_back(s);
    posMin.push_back(s);
    posMax.push_back(old.posMax[i]);
    colors.push_back(old.colors[i]);
    colors.push_back(old.colors[i]);
    selection.push_back(sel);
    selection.push_back(sel);
    if (splitRatio < 0.0f) {
      const Color next = i + 1 < old.Count() ? old.colors[i + 1] : Color(1, 1, 1);
      colors[first + 1] = (old.colors[i] + next) * 0.5f;
      if (i == old.currentZone) current = first + 1;
      if (!keepFlags) selection[first] = 0;
    } else {
      const Color prev = i > 0 ? old.colors[i - 1] : Color(0, 0, 0);
      colors[first] = (prev + old.colors[i]) * 0.5f;
      if (i == old.currentZone) current = first;
      if (!keepFlags) selection[first + 1] = 0;
    }
  }
  // A current zone that was out of range before the split stays at its old value.
  currentZone = old.ValidZone(old.currentZone) ? current : old.currentZone;
}

// 0 when there is no material or no such zone.
float GradHandle::Position() const {
  Zvr3Zone* zone = material ? material->GetZone(zoneIndex) : nullptr;
  if (!zone) return 0.0f;
  return isMax ? zone->GetPosMax() : zone->GetPosMin();
}

// A strict order for sorting handles: by position, a lower bound before an upper bound at the same
// spot, then zone index within one material, and finally the material pointer through std::less.
bool GradHandleLess(const GradHandle& a, const GradHandle& b) {
  const float pa = a.Position(), pb = b.Position();
  if (pa != pb) return pa < pb;
  if (a.isMax != b.isMax) return a.isMax < b.isMax;
  if (a.material == b.material) return a.zoneIndex < b.zoneIndex;
  return std::less<Zvr3Mtl*>()(a.material, b.material);
}

// ---------------------------------------------------------------------------------------
// life

GradCtrl::GradCtrl() {
  InitializeCriticalSection(&lock_);
  // A host colour change forces a repaint with no rebuild.
  RegisterNotification(&GradCtrl::ColorChanged, this, NOTIFY_COLOR_CHANGE);
}

// Teardown order: unregister first, then give the window its procedure back and free the bitmap.
// The bool behind released_, if set, turns true last.
GradCtrl::~GradCtrl() {
  UnRegisterNotification(&GradCtrl::ColorChanged, this, NOTIFY_COLOR_CHANGE);
  // The host must never hand the Delete key to a control that is gone.
  GetCOREInterface7()->UnRegisterDeleteUser(this);
  Detach();
  if (backBuffer_) DeleteObject(backBuffer_);
  DeleteCriticalSection(&lock_);
  if (released_) *released_ = true;
}

void GradCtrl::ColorChanged(void* param, NotifyInfo*) { static_cast<GradCtrl*>(param)->Refresh(false, true); }

void GradCtrl::SetMaterial(Zvr3Mtl* material) {
  // Painting and hit tests read the model under this same lock.
  GradLock l(lock_);
  material_ = material;
}

void GradCtrl::Attach(HWND hwnd) {
  // A control holds one window at a time.
  Detach();
  window_ = hwnd;
  if (!hwnd) return;
  // A window another control holds already: this one takes over, and gives the window its
  // own procedure back when it goes.
  auto* holder = reinterpret_cast<GradCtrl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // When this class's procedure is already installed, the value SetWindowLongPtr returns is that
  // procedure, not the window's own. The original is then taken from the previous holder if it
  // still records this window; otherwise it is null, and Detach restores nothing.
  const bool held = GetWindowLongPtr(hwnd, GWLP_WNDPROC) == LONG_PTR(&GradCtrl::WndProc);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(this));
  const LONG_PTR previous = SetWindowLongPtr(hwnd, GWLP_WNDPROC, LONG_PTR(&GradCtrl::WndProc));
  if (!held)
    ownProc_ = reinterpret_cast<WNDPROC>(previous);
  else
    ownProc_ = holder && holder != this && holder->window_ == hwnd ? holder->ownProc_ : nullptr;
}

void GradCtrl::Detach() {
  if (!window_) return;
  if (IsWindow(window_)) {
    KillTimer(window_, kGradTimerDisplay);
    KillTimer(window_, kGradTimerWriteBack);
    // User data and procedure are restored only while this control still owns the window, so a
    // control that took the window over keeps it.
    if (GetWindowLongPtr(window_, GWLP_USERDATA) == LONG_PTR(this)) {
      SetWindowLongPtr(window_, GWLP_USERDATA, 0);
      if (ownProc_ && GetWindowLongPtr(window_, GWLP_WNDPROC) == LONG_PTR(&GradCtrl::WndProc))
        SetWindowLongPtr(window_, GWLP_WNDPROC, LONG_PTR(ownProc_));
    }
    if (GetCapture() == window_) ReleaseCapture();
  }
  window_ = nullptr;
  ownProc_ = nullptr;
}

// Materials this control does not show are ignored. Any pending write-back is flushed first.
// Handles are dropped so the next rebuild makes them again, and a drag in progress is cancelled.
void GradCtrl::DetachMaterial(Zvr3Mtl* material) {
  if (!material) return;
  {
    GradLock l(lock_);
    const bool shown = material_ == material ||
                       std::find(materials_.begin(), materials_.end(), material) != materials_.end();
    if (!shown) return;
    // Positions dragged but not yet written go into the materials that stay.
    if (model_.pendingWriteBack) FlushWriteBack(material);
    if (material_ == material) material_ = nullptr;
    materials_.erase(std::remove(materials_.begin(), materials_.end(), material), materials_.end());
    handles_.clear();
    if (grabIndex_ >= 0) dragMode_ = GRAD_DRAG_NONE;
    grabIndex_ = -1;
  }
  Refresh(true, false);
}

// ---------------------------------------------------------------------------------------
// refresh

bool GradCtrl::HasFocus() const { return window_ && GetFocus() == window_; }

// Colours are read at t, positions without time. Selection and operation are reset only when the
// zone count changes, so a selection survives plain refreshes.
void GradCtrl::RebuildSingle(TimeValue t) {
  const int n = material_ ? material_->getZoneNum() : 0;
  model_.Resize(n);
  for (int i = 0; i < n; ++i) {
    auto* zone = static_cast<Zvr3Zone*>(material_->getZone(i));
    if (!zone) continue;
    model_.colors[i] = zone->GetColor(t);
    model_.posMin[i] = zone->GetPosMin();
    model_.posMax[i] = zone->GetPosMax();
  }
  if (int(model_.selection.size()) != n) {
    model_.operation = GRAD_OP_NONE;
    model_.selection.assign(n, 0);
  }
  model_.currentZone = material_ && n > 0 ? material_->getZoneSelected() : -1;
}

// Two handles per zone, except that every material after the first skips the lower bound of its
// first zone and the upper bound of its last zone. The shared outer ends therefore appear once:
// two materials of three zones give 6 + 4 = 10 handles, which is five display zones.
std::vector<GradHandle> GradCtrl::MakeHandles() const {
  std::vector<GradHandle> made;
  for (size_t j = 0; j < materials_.size(); ++j) {
    Zvr3Mtl* m = materials_[j];
    if (!m) continue;
    const int count = m->getZoneNum();
    for (int k = 0; k < count; ++k) {
      if (!(j > 0 && k == 0)) made.push_back({m, k, 0});
      if (!(j > 0 && k == count - 1)) made.push_back({m, k, 1});
    }
  }
  return made;
}

// While the control has focus and the handle count is unchanged, the sorted list is kept, so
// handles do not swap places as they cross during a drag. Handles 2i and 2i + 1 make display zone
// i, drawn in white.
void GradCtrl::RebuildMulti() {
  const bool focus = HasFocus();
  std::vector<GradHandle> made = MakeHandles();
  if (made.size() != handles_.size() || !focus) {
    if (made.size() != handles_.size()) model_.currentZone = -1;
    std::stable_sort(made.begin(), made.end(), GradHandleLess);
    handles_ = std::move(made);
  }
  const int n = int(handles_.size() / 2);
  model_.Resize(n);
  for (int i = 0; i < n; ++i) {
    model_.posMin[i] = handles_[2 * i].Position();
    model_.posMax[i] = handles_[2 * i + 1].Position();
    model_.colors[i] = Color(1, 1, 1);
  }
  if (int(model_.selection.size()) != n || !focus) {
    model_.operation = GRAD_OP_NONE;
    model_.selection.assign(n, 0);
  }
  if (!model_.ValidZone(model_.currentZone)) model_.currentZone = -1;
}

void GradCtrl::Refresh(bool rebuild, bool force) {
  const TimeValue t = GetCOREInterface()->GetTime();
  GradLock l(lock_);
  // No rebuild while a write-back is pending, so dragged positions in the model are not replaced
  // by the materials' older values.
  if (rebuild && !model_.pendingWriteBack) {
    if (IsMulti())
      RebuildMulti();
    else
      RebuildSingle(t);
  }
  // Makes Differs true against the last painted state.
  if (force) painted_.hintId = model_.hintId + 1;
  if (model_.Differs(painted_) && window_ && IsWindow(window_)) {
    InvalidateRect(window_, nullptr, FALSE);
    // The display timer runs every 50 ms while the model differs from what was last painted.
    SetTimer(window_, kGradTimerDisplay, 50, nullptr);
  }
}

// Single-material mode only. Copies min(count, zones) flags and ignores any extra.
void GradCtrl::SetSelection(const int* flags, int count) {
  if (IsMulti() || !flags || count <= 0) return;
  GradLock l(lock_);
  const int n = std::min(count, int(model_.selection.size()));
  std::copy(flags, flags + n, model_.selection.begin());
  Refresh(false, false);
}

Zvr3Mtl* GradCtrl::HandleMaterial(int handle) const {
  return handle >= 0 && handle < int(handles_.size()) ? handles_[handle].material : nullptr;
}

void GradCtrl::NotifyCaller(int code) {
  if (!callback_) return;
  Zvr3Mtl* m = material_;
  // In multi mode the callback gets the material of the grabbed handle. It gets null when nothing
  // is grabbed or the handle is an outer end (index 0 or the last), which all materials share.
  if (IsMulti()) {
    GradLock l(lock_);
    m = nullptr;
    if (model_.ValidZone(model_.currentZone) && (grabMin_ || grabMax_)) {
      const int h = 2 * model_.currentZone + (grabMax_ ? 1 : 0);
      if (h != 0 && h != int(handles_.size()) - 1) m = HandleMaterial(h);
    }
  }
  callback_(code, m, callbackUserData_);
}

GradCtrlState GradCtrl::GetModel() {
  GradLock l(lock_);
  return model_;
}

// ---------------------------------------------------------------------------------------
// layout

void GradCtrl::ClientSize(int& w, int& h) const {
  RECT r{0, 0, 0, 0};
  if (window_) GetClientRect(window_, &r);
  w = r.right - r.left;
  h = r.bottom - r.top;
}

// A 15-pixel margin on each side, with positions 0 to 100. With width 230, u is 200 and position
// 50 maps to 15 + 202 * 0.5 = 116; XToPos maps 116 back to 101 * 100 / 202 = 50.
int GradCtrl::PosToX(float pos) const {
  int w, h;
  ClientSize(w, h);
  const int u = std::abs(w - 30);
  return int(15.0f + float(u + 2) * pos * 0.01f);
}

float GradCtrl::XToPos(int x) const {
  int w, h;
  ClientSize(w, h);
  const int u = std::abs(w - 30);
  return float(x - 15) * 100.0f / float(u + 2);
}

int GradCtrl::HandleX(float pos) const {
  int w, h;
  ClientSize(w, h);
  const int u = std::abs(w - 30);
  // Uses u + 1 and rounds, so handles can sit a pixel off PosToX: with width 230, position 100
  // gives 216 here and 217 there.
  return 15 + int(float(u + 1) * pos * 0.01f + 0.5f);
}

RECT GradCtrl::HandleRectAt(float pos, bool tall) const {
  int w, h;
  ClientSize(w, h);
  const int x = HandleX(pos);
  // 10 pixels wide. A tall rect starts at the strip's top (used in multi mode); a short rect
  // covers only the marker 30 pixels above the bottom.
  return RECT{x - 5, tall ? 30 : h - 30, x + 5, h - 10};
}

RECT GradCtrl::HandleRect(int index, bool isMax, bool tall) const {
  if (!model_.ValidZone(index)) return RECT{0, 0, 0, 0};
  return HandleRectAt(isMax ? model_.posMax[index] : model_.posMin[index], tall);
}

RECT GradCtrl::ZoneRect(int index) const {
  int w, h;
  ClientSize(w, h);
  if (!model_.ValidZone(index)) return RECT{0, 0, 0, 0};
  return RECT{PosToX(model_.posMin[index]), 30, PosToX(model_.posMax[index]), h - 32};
}

RECT GradCtrl::StripRect() const {
  int w, h;
  ClientSize(w, h);
  return RECT{15, 30, w - 15, h - 32};
}

RECT GradCtrl::ToleranceRect() const {
  int w, h;
  ClientSize(w, h);
  // The client area grown by 96 pixels on each side and 32 above and below.
  return RECT{-96, -32, w + 96, h + 32};
}

// ---------------------------------------------------------------------------------------
// hit tests

bool GradCtrl::SelectedBit(const GradCtrlState& s, int zone, bool isMax) const {
  const int sel = zone >= 0 && zone < int(s.selection.size()) ? s.selection[zone] : 0;
  // During a reorder, either flag counts for both bounds.
  if (s.operation == GRAD_OP_REORDER) return (sel & (GRAD_SEL_MIN | GRAD_SEL_MAX)) != 0;
  return (sel & (isMax ? GRAD_SEL_MAX : GRAD_SEL_MIN)) != 0;
}

// First tries the current zone's two bounds: selected bounds in both orders, then any. The upper
// bound comes first unless the zone is the last one. Next it walks slots 2k (lower of k) and 2k +
// 1 downwards from the current zone. It skips the outer slots, which are tried last with short
// rects. For 3 zones with current 1 and its lower bound unselected, the order is 2, 1, 4, 3. No
// hit returns GradHit{}.
GradHit GradCtrl::HitTestHandle(bool preferCurrent, POINT p) {
  GradLock l(lock_);
  const bool tall = IsMulti();
  const int n = model_.Count();
  auto selected = [&](int z, bool isMax) {
    const int sel = z < int(model_.selection.size()) ? model_.selection[z] : 0;
    return (sel & (isMax ? GRAD_SEL_MAX : GRAD_SEL_MIN)) != 0;
  };
  auto inside = [&](int z, bool isMax, bool tallRect) {
    const RECT r = HandleRect(z, isMax, tallRect);
    return PtInRect(&r, p) != FALSE;
  };
  if (preferCurrent && model_.ValidZone(model_.currentZone)) {
    const int c = model_.currentZone;
    const bool last = c == n - 1;
    for (int attempt = 1; attempt <= 4; ++attempt) {
      const bool onlySelected = attempt <= 2;
      const bool odd = attempt == 1 || attempt == 3;
      const bool isMax = last ? !odd : odd;
      if (onlySelected && !selected(c, isMax)) continue;
      if (inside(c, isMax, tall)) return GradHit{c, isMax};
    }
  }
  if (n > 0) {
    // Slots 2k (lower of k) and 2k + 1 (upper of k), walked downwards with wrap-around.
    const int d = model_.ValidZone(model_.currentZone) ? model_.currentZone : 0;
    const int slots = 2 * n;
    int start = selected(d, false) ? 2 * d - 1 : 2 * d;
    start = (start + slots) % slots;
    for (int step = 0; step < slots; ++step) {
      const int s = (start - step + slots) % slots;
      if (s == 0 || s == slots - 1) continue;
      if (inside(s / 2, (s & 1) != 0, tall)) return GradHit{s / 2, (s & 1) != 0};
    }
    if (inside(0, false, false)) return GradHit{0, false};
    if (inside(n - 1, true, false)) return GradHit{n - 1, true};
  }
  return GradHit{};
}

int GradCtrl::HitTestZone(POINT p) {
  if (IsMulti()) return -1;
  GradLock l(lock_);
  const RECT strip = StripRect();
  if (!PtInRect(&strip, p)) return -1;
  const int n = model_.Count();
  if (n == 0) return -1;
  const float pos = XToPos(p.x);
  // A position on a shared boundary lies in both zones; starting at the current zone makes that
  // zone win.
  const int start = model_.ValidZone(model_.currentZone) ? model_.currentZone : 0;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (model_.posMin[i] <= pos && pos <= model_.posMax[i]) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// painting

namespace {

inline float Ease(float w) { return ZoneEase(w); }

inline int Channel8(float c) { return int(c * 255.0f + 0.5f); }

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  if (r <= l || b <= t) return;
  SetDCBrushColor(dc, c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, HBRUSH(GetStockObject(DC_BRUSH)));
}

COLORREF Blend73(COLORREF c, COLORREF bg) {
  // 70/30 mix, rounded: 200 over 100 gives (1400 + 300 + 5) / 10 = 170.
  auto mix = [](int a, int b) { return (7 * a + 3 * b + 5) / 10; };
  return RGB(mix(GetRValue(c), GetRValue(bg)), mix(GetGValue(c), GetGValue(bg)),
             mix(GetBValue(c), GetBValue(bg)));
}

void SoftPixel(HDC dc, int x, int y, COLORREF bg) {
  const COLORREF c = GetPixel(dc, x, y);
  // Pixels outside the clip come back invalid and are left alone.
  if (c == CLR_INVALID) return;
  SetPixel(dc, x, y, Blend73(c, bg));
}

}  // namespace

// The pointer is a triangle from its tip at h - 29 down to h - 21, half-width 2 at the tip and 5
// at the base, above a 10-pixel box filled with the zone colour. Edges are softened only for the
// first handle drawn at each x, tracked in tips, so stacked handles are not blended twice.
// Unselected handles are hollow. Dimmed colours are a quarter colour and three quarters
// background. The current zone gets a small diamond above the pointer.
void GradCtrl::DrawHandle(HDC dc, int w, int h, int x, const Color& color, bool selected, bool dimmed,
                          bool current, std::vector<int>& tips) {
  const COLORREF bg = ColorMan()->GetColor(HOSTCOLOR_BACKGROUND);
  const COLORREF dim = RGB((3 * GetRValue(bg) + 2) >> 2, (3 * GetGValue(bg) + 2) >> 2, (3 * GetBValue(bg) + 2) >> 2);
  const COLORREF ink = dimmed ? dim : RGB(0, 0, 0);
  const bool soften = std::find(tips.begin(), tips.end(), x) == tips.end();
  if (soften) tips.push_back(x);
  const int tip = h - 29;
  for (int y = h - 21; y >= tip; --y) {
    const int half = (4 * (y - tip) + 4) / 8 + 1;
    if (soften) {
      SoftPixel(dc, x + half, y, bg);
      SoftPixel(dc, x - half - 1, y, bg);
      if (y == tip)
        for (int px = x - half; px < x + half; ++px) SoftPixel(dc, px, y - 1, bg);
    }
    Fill(dc, x - half, y, x + half, y + 1, ink);
    if (!selected) Fill(dc, x - half + 1, y, x + half - 1, y + 1, bg);
  }
  Fill(dc, x - 5, h - 20, x + 5, h - 10, ink);
  int r = std::clamp(Channel8(color.r), 0, 255), g = std::clamp(Channel8(color.g), 0, 255),
      b = std::clamp(Channel8(color.b), 0, 255);
  if (dimmed) {
    r = (r + 3 * GetRValue(bg) + 2) >> 2;
    g = (g + 3 * GetGValue(bg) + 2) >> 2;
    b = (b + 3 * GetBValue(bg) + 2) >> 2;
  }
  Fill(dc, x - 4, h - 19, x + 4, h - 11, RGB(r, g, b));
  if (current) {
    for (int k = 0; k < 8; ++k) {
      const int y = h - 38 + k;
      const int half = (9 - std::abs(8 - 2 * k)) / 2;
      Fill(dc, x - half, y, x + half, y + 1, RGB(0, 0, 0));
      if (k >= 1 && k <= 6) Fill(dc, x - half + 1, y, x + half - 1, y + 1, RGB(255, 255, 255));
    }
  }
  (void)w;
}

// In single mode each strip column blends zone colours. Inside a zone the weight is 1. In the gap
// to the neighbour's bound, the weight falls off by twice-eased 1 - v, where v is the fraction of
// the gap crossed. The sum is divided by the total only above 1, and columns with no weight keep
// the background. Past the last zone the falloff runs to 100.01. Multi mode draws a white strip
// with black lines at the inner bounds.
void GradCtrl::DrawPicture(HDC dc, int w, int h, const GradCtrlState& shown) {
  const COLORREF bg = ColorMan()->GetColor(HOSTCOLOR_BACKGROUND);
  Fill(dc, 0, 0, w + 1, h + 1, bg);
  WhiteRect3D(dc, RECT{13, 28, w - 13, h - 30}, TRUE);
  if (HasFocus() && shown.hintId != 0) {
    HGDIOBJ oldFont = SelectObject(dc, GetFixedFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorMan()->GetColor(HOSTCOLOR_TEXT));
    RECT area{13, 1, w - 13, 28};
    DrawText(dc, GetString(shown.hintId), -1, &area, DT_BOTTOM | DT_NOCLIP);
    SelectObject(dc, oldFont);
  }
  const int n = shown.Count();
  const int u = std::abs(w - 30);
  if (n > 0) {
    if (!IsMulti()) {
      const int stripH = std::abs(h - 62);
      for (int i = 0; i < u; ++i) {
        const float p = float(i) * 100.0f / float(u);
        Color sum(0, 0, 0);
        float total = 0.0f;
        for (int j = 0; j < n; ++j) {
          const float a = shown.posMin[j], b = shown.posMax[j];
          const float prev = j > 0 ? shown.posMax[j - 1] : 0.0f;
          const float next = j < n - 1 ? shown.posMin[j + 1] : 100.01f;
          float weight = 0.0f;
          if (a <= p && p < b) {
            weight = 1.0f;
          } else {
            float v = -1.0f;
            if (prev < p && p < a)
              v = (a - p) / (a - prev);
            else if (b <= p && p < next)
              v = (p - b) / (next - b);
            if (v >= 0.0f && 1.0f - v != 0.0f) weight = Ease(Ease(1.0f - v));
          }
          if (weight == 0.0f) continue;
          sum += shown.colors[j] * weight;
          total += weight;
        }
        if (total == 0.0f) continue;
        if (total > 1.0f) sum = sum * (1.0f / total);
        const int r = Channel8(std::clamp(sum.r, 0.0f, 1.0f)), g = Channel8(std::clamp(sum.g, 0.0f, 1.0f)),
                  b = Channel8(std::clamp(sum.b, 0.0f, 1.0f));
        Fill(dc, 15 + i, 30, 16 + i, 30 + stripH, RGB(r, g, b));
      }
    } else {
      Fill(dc, 15, 30, w - 15, h - 32, RGB(255, 255, 255));
      for (int i = 0; i < n; ++i)
        for (int bound = 0; bound < 2; ++bound) {
          if ((i == 0 && bound == 0) || (i == n - 1 && bound == 1)) continue;
          const float p = bound ? shown.posMax[i] : shown.posMin[i];
          const int x = 15 + int(float(u) * p * 0.01f + 0.5f);
          Fill(dc, x, 30, x + 1, h - 32, RGB(0, 0, 0));
        }
    }
  }
  // Handles: unselected first, the current zone last in each pass.
  const bool anySelected = shown.AnySelected();
  std::vector<int> tips;
  // Unselected handles are drawn before selected ones so selected handles end up on top. Once
  // anything is selected, the unselected ones are dimmed.
  for (int pass = 0; pass < 2; ++pass) {
    const bool wantSelected = pass == 1;
    auto visit = [&](int i) {
      for (int bound = 0; bound < 2; ++bound) {
        const bool selected = SelectedBit(shown, i, bound == 1);
        if (selected != wantSelected) continue;
        const float p = bound ? shown.posMax[i] : shown.posMin[i];
        DrawHandle(dc, w, h, HandleX(p), shown.colors[i], selected, !selected && anySelected,
                   !IsMulti() && i == shown.currentZone, tips);
      }
    };
    for (int i = 0; i < n; ++i)
      if (i != shown.currentZone) visit(i);
    if (shown.ValidZone(shown.currentZone)) visit(shown.currentZone);
  }
  // A dotted XOR rectangle for a drag band, clamped to the client area.
  if (dragMode_ == GRAD_DRAG_BAND) {
    int l = std::min(downPoint_.x, curPoint_.x), r = std::max(downPoint_.x, curPoint_.x);
    int t = std::min(downPoint_.y, curPoint_.y), b = std::max(downPoint_.y, curPoint_.y);
    l = std::clamp(l, 0, std::max(0, w - 1));
    r = std::clamp(r, 0, std::max(0, w - 1));
    t = std::clamp(t, 0, std::max(0, h - 1));
    b = std::clamp(b, 0, std::max(0, h - 1));
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int oldRop = SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, l, t, nullptr);
    LineTo(dc, r + 1, t);
    LineTo(dc, r + 1, b + 1);
    LineTo(dc, l, b + 1);
    LineTo(dc, l, t);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
}

void GradCtrl::Paint() {
  if (!window_) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  int w, h;
  ClientSize(w, h);
  bool fresh = false;
  // The back buffer is made at the size of the first paint.
  if (!backBuffer_) {
    backBuffer_ = CreateCompatibleBitmap(dc, std::abs(w) + 1, std::abs(h) + 1);
    fresh = true;
  }
  HDC mem = backBuffer_ ? CreateCompatibleDC(dc) : nullptr;
  if (!backBuffer_ || !mem) {
    if (mem) DeleteDC(mem);
    EndPaint(window_, &ps);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, backBuffer_);
  GradCtrlState copy;
  {
    GradLock l(lock_);
    // The model is copied under the lock and drawn with the lock released.
    copy = model_;
  }
  const bool changed = copy.Differs(painted_);
  GradCtrlState shown = copy;
  // A pending delete or split is shown as its result before it is applied.
  if (shown.operation == GRAD_OP_DELETE) shown.RemoveSelected();
  if (shown.operation == GRAD_OP_SPLIT) shown.SplitSelected(false);
  // Unchanged models are only blitted again from the buffer.
  if (fresh || changed) DrawPicture(mem, w, h, shown);
  BitBlt(dc, 0, 0, std::abs(w) + 1, std::abs(h) + 1, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  EndPaint(window_, &ps);
  GradLock l(lock_);
  // The unprocessed copy is stored, so the next Differs compares raw models.
  painted_ = std::move(copy);
}

// ---------------------------------------------------------------------------------------
// outside callers

GradCtrl* SetupGradCtrl(Mtl* material, const std::vector<Mtl*>& otherMaterials, HWND hwnd, INT_PTR callback,
                        INT_PTR callbackUserData) {
  // Returns null unless given a toon material and a live window. Other materials switch on multi
  // mode; duplicates and non-toon materials among them are skipped. Every shown material registers
  // the control, and the first Refresh builds the model.
  if (!material || !IsZvr3Mtl(material) || !hwnd || !IsWindow(hwnd)) return nullptr;
  auto* mtl = static_cast<Zvr3Mtl*>(material);
  auto* ctrl = new GradCtrl();
  mtl->AddGradCtrl(ctrl);
  if (!otherMaterials.empty()) {
    ctrl->multi_ = true;
    ctrl->materials_.push_back(mtl);
    for (Mtl* other : otherMaterials) {
      if (!other || !IsZvr3Mtl(other)) continue;
      auto* o = static_cast<Zvr3Mtl*>(other);
      if (std::find(ctrl->materials_.begin(), ctrl->materials_.end(), o) != ctrl->materials_.end()) continue;
      ctrl->materials_.push_back(o);
      o->AddGradCtrl(ctrl);
    }
  } else {
    ctrl->material_ = mtl;
  }
  ctrl->external_ = 1;
  ctrl->callback_ = reinterpret_cast<GradCtrlCallback>(callback);
  ctrl->callbackUserData_ = callbackUserData;
  ctrl->Attach(hwnd);
  ctrl->Refresh(true, false);
  return ctrl;
}

// Unregisters from every material and detaches. It then repaints the parent's area under the
// window before deleting the control.
void ReleaseGradCtrl(GradCtrl* ctrl) {
  if (!ctrl) return;
  if (ctrl->material_) ctrl->material_->RemoveGradCtrl(ctrl);
  for (Zvr3Mtl* m : ctrl->materials_)
    if (m) m->RemoveGradCtrl(ctrl);
  HWND hwnd = ctrl->window_;
  ctrl->Detach();
  if (hwnd && IsWindow(hwnd)) {
    HWND parent = GetParent(hwnd);
    if (parent) {
      RECT r;
      GetWindowRect(hwnd, &r);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
  }
  delete ctrl;
}
