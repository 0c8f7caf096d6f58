/*
 * Shows the owner's curve control inside a frame control of the rollout. WM_INITDIALOG stores a
 * CurveDisableView pointer in the frame's user data and subclasses the frame with FrameProc, which
 * paints a shared picture and passes mouse input to the parent while the curve control is
 * inactive. FitCurve sizes and places the curve in the frame, and UpdateCurveEnable sets its
 * active state from IsCurveEnabled. The picture is one module-wide bitmap, loaded on demand under
 * a lock that lasts for the process and freed at shutdown. Copy and Paste go through the curve
 * clipboard and Paste undo records, and PastedCurve refits the rollout after a curve paste, undo
 * or redo.
 */
#include "frame/curve_cap_dlg_proc.h"

#include <algorithm>

#include "coreinterface.h"
#include "curve.h"
#include "frame/curve_clipboard.h"
#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "iparamb2.h"
#include "notify.h"

// ---------------------------------------------------------------------------------------
// disabled-curve picture

namespace {

struct Picture {
  HBITMAP bitmap = nullptr;
  CRITICAL_SECTION* lock = nullptr;
};
Picture& ThePicture() {
  // A function-local static, made on the first call.
  static Picture picture;
  return picture;
}

CRITICAL_SECTION* PictureLock() {
  // Made on first use and kept for the process: the picture may be drawn again after the
  // shutdown notification freed it.
  static CRITICAL_SECTION* lock = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
  }();
  return lock;
}

// Runs at the shutdown notification; a later call to DisabledCurvePicture loads the bitmap again.
void OnShutdown(void*, NotifyInfo*) { FreeDisabledCurvePicture(); }

struct PictureRegistrar {
  // A namespace-scope object registers when the module's statics are built and unregisters when
  // they are destroyed.
  PictureRegistrar() { RegisterNotification(OnShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN2); }
  ~PictureRegistrar() { UnRegisterNotification(OnShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN2); }
} pictureRegistrar;

}  // namespace

HBITMAP DisabledCurvePicture() {
  CriticalSectionGuard guard(PictureLock());
  Picture& p = ThePicture();
  // A failed load leaves the bitmap null, so each later call tries again.
  if (!p.bitmap && GetModuleInstance())
    p.bitmap = LoadBitmap(GetModuleInstance(), MAKEINTRESOURCE(IDB_CURVE_DISABLED));
  return p.bitmap;
}

void FreeDisabledCurvePicture() {
  CriticalSectionGuard guard(PictureLock());
  Picture& p = ThePicture();
  if (p.bitmap) DeleteObject(p.bitmap);
  // Reset to null after deleting, so a second free does nothing and the next drawing reloads the
  // picture.
  p.bitmap = nullptr;
}

namespace {

void DrawDisabledCurve(HWND frame) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  if (HBITMAP picture = DisabledCurvePicture()) {
    RECT r;
    GetClientRect(frame, &r);
    BITMAP info{};
    GetObject(picture, sizeof(info), &info);
    // Not stretched: the frame's client area and one pixel more, as far as the picture goes.
    const int w = std::min(int(r.right - r.left) + 1, int(info.bmWidth));
    // Example: a client area 0..199 wide gives 201, so a picture 180 wide is copied 180 wide.
    const int h = std::min(int(r.bottom - r.top) + 1, int(info.bmHeight));
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture);
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(frame, &ps);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// curve rollout

BOOL CurveDisableView::IsCurveDisabled() {
  if (!owner_) return FALSE;
  ICurveCtl* curve = CurveControl();
  // A curve control that cannot be found counts as not disabled, so the frame keeps its default
  // handling.
  return curve && !curve->IsActive();
}

// owner_ belongs to the CurveDisableView base, so it is assigned in the body and not in the
// initializer list.
CurveCapDlgProc::CurveCapDlgProc(ReferenceMaker* owner) { owner_ = owner; }

CurveCapDlgProc::~CurveCapDlgProc() {
  // The frame stores the CurveDisableView subobject's address, which can differ from this; the
  // check uses the same cast so it matches the value written at WM_INITDIALOG.
  if (window_)
    if (HWND frame = GetDlgItem(window_, IDC_CURVE_FRAME))
      if (GetWindowLongPtr(frame, GWLP_USERDATA) == LONG_PTR(static_cast<CurveDisableView*>(this)))
        SetWindowLongPtr(frame, GWLP_USERDATA, 0);
}

ICurveCtl* CurveCapDlgProc::CurveControl() {
  // dynamic_cast gives null when the reference is missing or is not a curve control, and callers
  // check for that.
  return owner_ ? dynamic_cast<ICurveCtl*>(owner_->GetReference(GetCurveRefIndex())) : nullptr;
}

IParamBlock2* CurveCapDlgProc::ParamBlock() {
  return owner_ ? dynamic_cast<IParamBlock2*>(owner_->GetReference(GetParamBlockRefIndex()))
                : nullptr;
}

INT_PTR CurveCapDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                 WPARAM wParam, LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      if (HWND frame = GetDlgItem(window, IDC_CURVE_FRAME)) {
        // FrameProc reads this value back as a CurveDisableView, so the pointer is cast to that
        // base first; with two bases, the raw this would point at the wrong subobject.
        SetWindowLongPtr(frame, GWLP_USERDATA, LONG_PTR(static_cast<CurveDisableView*>(this)));
        SetWindowLongPtr(frame, GWLP_WNDPROC, LONG_PTR(FrameProc));
      }
      // window_ is set first because FitCurve and UpdateCurveEnable need the rollout window.
      FitCurve();
      UpdateCurveEnable(t);
      return 0;
    case WM_DESTROY:
      if (ICurveCtl* curve = CurveControl()) {
        // The frame goes with the rollout: the curve must not keep it as its home.
        if (curve->GetCustomParentWnd() == GetDlgItem(window, IDC_CURVE_FRAME))
          curve->SetCustomParentWnd(nullptr);
        // The sink is cleared only while it is still this rollout, so a curve shown elsewhere
        // keeps its own.
        if (curve->GetMessageSink() == window) curve->SetMessageSink(nullptr);
      }
      window_ = nullptr;
      return 0;
  }
  return 0;
}

void CurveCapDlgProc::FitCurve() {
  ICurveCtl* curve = CurveControl();
  if (!curve || !window_) return;
  HWND frame = GetDlgItem(window_, IDC_CURVE_FRAME);
  curve->SetMessageSink(window_);
  RECT r{};
  if (frame) GetWindowRect(frame, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The unit square with room for the editor's scales; integer division towards zero.
  curve->SetZoomValues(float(w - 56), float(h - 64));
  // Example: a frame 256 × 165 gives zoom 200 × 101 and scroll −16, −54, since (165 − 64) / 2 is
  // 50. Without a frame the rectangle stays zero and gives zoom −56 × −64.
  curve->SetScrollValues(-16, -4 - (h - 64) / 2);
  curve->SetCustomParentWnd(frame);
}

void CurveCapDlgProc::UpdateCurveEnable(TimeValue t) {
  ICurveCtl* curve = CurveControl();
  if (!curve) return;
  // Changing the active state while the hold is suspended adds no undo record.
  HoldSuspend suspend;
  curve->SetActive(IsCurveEnabled(t) ? TRUE : FALSE);
  if (window_)
    if (HWND frame = GetDlgItem(window_, IDC_CURVE_FRAME)) InvalidateRect(frame, nullptr, TRUE);
}

void CurveCapDlgProc::SetThing(ReferenceTarget* thing) { SetOwner(thing); }

void CurveCapDlgProc::SetOwner(ReferenceMaker* owner) {
  {
    HoldSuspend suspend;
    // The previous owner's curve is switched off before the rollout moves to the new owner.
    if (ICurveCtl* old = CurveControl()) old->SetActive(FALSE);
  }
  owner_ = owner;
  FitCurve();
  UpdateCurveEnable(GetCOREInterface()->GetTime());
}

void CurveCapDlgProc::CopySettings() {
  if (!owner_) return;
  // A missing block or curve control is stored as null, and pasting then finds nothing to clone
  // for it.
  CurveClipboardCopy(GetClipKind(), ParamBlock(), CurveControl());
}

void CurveCapDlgProc::PastedCurve(ReferenceMaker* owner, ReferenceTarget*,
                                  ReferenceTarget* added, void* data) {
  // The block is looked for among the owner's references: one replaced meanwhile is gone.
  IParamBlock2* block = nullptr;
  // data is the block the rollout showed when the paste was made; if several references match, the
  // last one wins.
  for (int i = 0; owner && i < owner->NumRefs(); ++i)
    if (owner->GetReference(i) == data) block = dynamic_cast<IParamBlock2*>(owner->GetReference(i));
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  auto* rollout = map ? dynamic_cast<CurveCapDlgProc*>(map->GetUserDlgProc()) : nullptr;
  // Nothing is refitted unless that block's first map still shows this owner's rollout and a new
  // target was put in place.
  if (!rollout || rollout->owner_ != owner || !added) return;
  rollout->FitCurve();
  rollout->UpdateCurveEnable(GetCOREInterface()->GetTime());
}

void CurveCapDlgProc::PasteSettings(TimeValue, IParamMap2*) {
  if (!owner_) return;
  const int kind = CurveClipboardKind();
  if (kind == 0) return;
  const std::vector<int>& accepted = GetAcceptedClipKinds();
  const bool same = kind == GetClipKind();
  // Kind 0 means nothing was copied; a clip of another kind is used only when it is accepted, and
  // then only its curve.
  if (!same && std::find(accepted.begin(), accepted.end(), kind) == accepted.end()) return;
  // A clipboard whose source was deleted since the copy has nothing to paste.
  ReferenceTarget* curve = CurveClipboardClone(1);
  ReferenceTarget* block = same ? CurveClipboardClone(0) : nullptr;
  if (!curve || (same && !block)) {
    // Clones that cannot be used are deleted with the hold suspended, so no undo record is made.
    HoldSuspend suspend;
    if (curve) curve->DeleteMe();
    if (block) block->DeleteMe();
    return;
  }
  theHold.Begin();
  // The block is pasted first, so the ParamBlock() handed to the curve paste is the new block, the
  // one PastedCurve later looks for among the owner's references.
  if (same) PasteReference(owner_, GetParamBlockRefIndex(), block);
  PasteReferenceWithCallback(owner_, GetCurveRefIndex(), curve, PastedCurve, ParamBlock());
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void CurveCapDlgProc::SaveAsDefault() {
  IniHandler* ini = GetIniHandler();
  if (!ini || !owner_) return;
  IParamBlock2* block = ParamBlock();
  ICurveCtl* curve = CurveControl();
  const wchar_t* section = GetIniSection();
  if (section && block) ini->WriteParamBlock(section, block, nullptr, nullptr);
  const wchar_t* curveSection = GetCurveIniKey();
  if (curveSection && curve && curve->GetControlCurve(0))
    ini->WriteCurve(curveSection, curve->GetControlCurve(0), nullptr);
  // The defaults are read back only after the block and the curve were written.
  if (block && section) ini->ReadParamDefaults(section, block->GetDesc());
}

LRESULT CALLBACK CurveCapDlgProc::FrameProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* view = reinterpret_cast<CurveDisableView*>(GetWindowLongPtr(window, GWLP_USERDATA));
  // A frame without a view returns 0 for every message, skipping default handling.
  if (!view) return 0;
  if (view->IsCurveDisabled()) {
    switch (message) {
      case WM_PAINT: DrawDisabledCurve(window); return 1;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: ForwardMouseToParent(window, message, wParam, lParam); return 1;
    }
  }
  return DefWindowProc(window, message, wParam, lParam);
}
