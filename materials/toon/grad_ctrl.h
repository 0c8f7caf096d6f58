// The gradient (zone) editor: a control laid over an existing child window that shows the
// zones of one toon material, or the inner bounds of several at once, as a colour strip
// with two arrow handles per zone, and edits them with the mouse and the keyboard.
#pragma once

#include <windows.h>

#include <vector>

#include "hmath.h"
#include "hostdraw.h"
#include "htime.h"

struct NotifyInfo;

class Zvr3Mtl;
class Mtl;
class IMtlParams;

// Pending operation of the model.
enum GradOperation { GRAD_OP_NONE = 0, GRAD_OP_DELETE = 1, GRAD_OP_REORDER = 2, GRAD_OP_SPLIT = 3 };
// Selection bits of one zone.
constexpr int GRAD_SEL_MIN = 0x1;
constexpr int GRAD_SEL_MAX = 0x10000;
// What the caller's callback is told.
enum GradCallbackCode { GRAD_CB_EDIT_END = 0, GRAD_CB_DOUBLE_CLICK = 1, GRAD_CB_DISPLAY_CHANGED = 2 };
// What the pointer holds during a press.
enum GradDragMode { GRAD_DRAG_NONE = 0, GRAD_DRAG_HANDLE = 1, GRAD_DRAG_ZONE = 2, GRAD_DRAG_BAND = 3 };

// Timers of the control's window.
constexpr UINT_PTR kGradTimerDisplay = 1;    // 50 ms after a change of the picture
constexpr UINT_PTR kGradTimerWriteBack = 2;  // 300 ms after a multi-material drag step

using GradCtrlCallback = void (*)(int code, Mtl* material, INT_PTR userData);

// One picture of the zones: positions 0..100, colours, selection and what is pending.
struct GradCtrlState {
  int hintId = 0;
  int currentZone = -1;
  float splitRatio = 0.0f;  // 0.1..0.9 of the zone's width, negative for a leftward split
  int operation = GRAD_OP_NONE;
  std::vector<float> posMin;
  std::vector<float> posMax;
  std::vector<Color> colors;
  std::vector<int> selection;  // GRAD_SEL_MIN | GRAD_SEL_MAX per zone
  int pendingWriteBack = 0;    // not compared

  int Count() const { return int(posMin.size()); }
  bool ValidZone(int i) const { return i >= 0 && i < Count(); }
  bool AnySelected() const;
  bool Differs(const GradCtrlState& other) const;
  // The delete preview: zones with a selected handle go, the ends are made 0 and 100.
  void RemoveSelected();
  // Cuts every zone with a selected handle at |splitRatio|; the part on the side the drag
  // came from takes a colour halfway to that neighbour and becomes current.
  void SplitSelected(bool keepFlags);
  void Resize(int n);
};

// One bound of one material's zone in the multi-material handle list.
struct GradHandle {
  Zvr3Mtl* material;
  int zoneIndex;
  int isMax;
  float Position() const;
};
bool GradHandleLess(const GradHandle& a, const GradHandle& b);

// A hit on a handle: its zone and bound; zone -1 for none.
struct GradHit {
  int zone = -1;
  bool isMax = false;
};

class GradCtrlRestore;
class GradCtrlContextHandler;

class GradCtrl : public EventUser {
 public:
  GradCtrl();
  ~GradCtrl() override;
  GradCtrl(const GradCtrl&) = delete;
  GradCtrl& operator=(const GradCtrl&) = delete;

  // The host's Delete key while the control has the focus.
  void Notify() override { DeleteSelectedZones(); }

  // set-up (the rollout's control: SetMaterial, SetMtlParams, Attach)
  void SetMaterial(Zvr3Mtl* material);
  void SetMtlParams(IMtlParams* params) { mtlParams_ = params; }
  // Takes over the window: its user-data slot holds the control, its procedure becomes the
  // control's; Detach gives the window its own procedure back.
  void Attach(HWND hwnd);
  void Detach();
  // The material is going away: the control stops showing it.
  void DetachMaterial(Zvr3Mtl* material);

  HWND GetWindow() const { return window_; }
  Zvr3Mtl* GetMaterial() const { return material_; }
  const std::vector<Zvr3Mtl*>& GetMaterials() const { return materials_; }
  bool IsMulti() const { return !materials_.empty() || multi_; }
  bool IsExternal() const { return external_ != 0; }

  void Refresh(bool rebuild, bool force);
  // Copies per-zone selection flags (count of them) into the model.
  void SetSelection(const int* flags, int count);
  void NotifyCaller(int code);
  void Paint();

  // layout, in client pixels of the window
  int PosToX(float pos) const;
  float XToPos(int x) const;
  int HandleX(float pos) const;
  RECT HandleRect(int index, bool isMax, bool tall) const;
  RECT ZoneRect(int index) const;
  RECT StripRect() const;
  RECT ToleranceRect() const;
  GradHit HitTestHandle(bool preferCurrent, POINT p);
  int HitTestZone(POINT p);

  // input
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnMouseDown(POINT p, WPARAM keys);
  void OnMouseMove(POINT p, WPARAM keys);
  void OnMouseUp(POINT p, WPARAM keys);
  void OnDoubleClick(POINT p);
  void OnDoubleClickLocked(POINT p);
  void OnKeyState();
  void DragHandles(GradCtrlContextHandler& h, bool shift, bool shiftAlt);
  void DragReorder(GradCtrlContextHandler& h);
  void DragSplit();
  void ApplyDelete();
  void ApplySplit();
  // Writes multi-material positions into the zones (not into skip's).
  void FlushWriteBack(Zvr3Mtl* skip = nullptr);
  void EndEdit();
  void DeleteSelectedZones();

  // inspection
  GradCtrlState GetModel();
  const std::vector<GradHandle>& GetHandles() const { return handles_; }
  int GetDragMode() const { return dragMode_; }
  int GetGrabIndex() const { return grabIndex_; }

 private:
  friend GradCtrl* SetupGradCtrl(Mtl*, const std::vector<Mtl*>&, HWND, INT_PTR, INT_PTR);
  friend void ReleaseGradCtrl(GradCtrl*);
  static void ColorChanged(void* param, NotifyInfo* info);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void RebuildSingle(TimeValue t);
  void RebuildMulti();
  std::vector<GradHandle> MakeHandles() const;
  bool HasFocus() const;
  void ClientSize(int& w, int& h) const;
  RECT HandleRectAt(float pos, bool tall) const;
  bool SelectedBit(const GradCtrlState& s, int zone, bool isMax) const;
  void DrawPicture(HDC dc, int w, int h, const GradCtrlState& shown);
  void DrawHandle(HDC dc, int w, int h, int x, const Color& color, bool selected, bool dimmed,
                  bool current, std::vector<int>& tips);
  Zvr3Mtl* HandleMaterial(int handle) const;
  // The grabbed zone becomes the current one (in its material too).
  void MakeCurrent(int zone, bool upper);

  HWND window_ = nullptr;
  WNDPROC ownProc_ = nullptr;
  Zvr3Mtl* material_ = nullptr;
  std::vector<Zvr3Mtl*> materials_;
  bool multi_ = false;  // stays multi-material after its materials went away
  IMtlParams* mtlParams_ = nullptr;
  int external_ = 0;
  GradCtrlCallback callback_ = nullptr;
  INT_PTR callbackUserData_ = 0;
  HBITMAP backBuffer_ = nullptr;
  GradCtrlState model_;
  GradCtrlState painted_;
  CRITICAL_SECTION lock_;

  // interaction
  int dragMode_ = GRAD_DRAG_NONE;
  POINT downPoint_{0, 0};
  POINT curPoint_{0, 0};
  POINT prevPoint_{0, 0};
  int moved_ = 0;
  float grabOffset_ = 0.0f;
  int grabIndex_ = -1;
  int grabMin_ = 0;
  int grabMax_ = 0;
  int plainClick_ = 0;
  int toggleMin_ = 0;
  int toggleMax_ = 0;
  int holdCountAtDown_ = 0;
  GradCtrlRestore* downRecord_ = nullptr;
  int reselect_ = 0;

  std::vector<GradHandle> handles_;
  // Set while a caller's callback runs: the destructor marks it, so the window procedure
  // knows the control went.
  bool* released_ = nullptr;
};

// Re-entrant lock of one control for a scope.
class GradLock {
 public:
  explicit GradLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~GradLock() { LeaveCriticalSection(&cs_); }
  GradLock(const GradLock&) = delete;
  GradLock& operator=(const GradLock&) = delete;

 private:
  CRITICAL_SECTION& cs_;
};

// A control for a window of an outside caller: null for a missing or wrong material or a
// missing window. otherMaterials non-empty: every toon material among them is shown too.
GradCtrl* SetupGradCtrl(Mtl* material, const std::vector<Mtl*>& otherMaterials, HWND hwnd,
                        INT_PTR callback, INT_PTR callbackUserData);
// Detaches and destroys a control made by SetupGradCtrl; null is ignored.
void ReleaseGradCtrl(GradCtrl* ctrl);
