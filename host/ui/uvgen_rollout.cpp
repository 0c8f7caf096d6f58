// The standard UV generator's coordinates rollout in the material editor.
#include <windows.h>

#include <iterator>

#include "custcont.h"
#include "hold.h"
#include "hostdlgids.h"
#include "iparamm2.h"
#include "ui_internal.h"
#include "uvgen.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

class UVGenRollout : public ParamDlg {
 public:
  UVGenRollout(StdUVGen* uv, IMtlParams* host) : uv_(uv), host_(host) {
    page_ = host->AddRollupPage(HostUiInstance(), MAKEINTRESOURCE(IDD_HOST_UVGEN), Proc,
                                _T("Coordinates"), LPARAM(this));
  }
  ~UVGenRollout() override {
    if (page_) {
      SetWindowLongPtr(page_, GWLP_USERDATA, 0);
      host_->DeleteRollupPage(page_);
    }
  }

  Class_ID ClassID() override { return STDUVGEN_CLASS_ID; }
  void SetThing(ReferenceTarget* thing) override {
    if (auto* uv = dynamic_cast<StdUVGen*>(thing)) uv_ = uv;
    ReloadDialog();
  }
  ReferenceTarget* GetThing() override { return uv_; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override { Show(); }
  void DeleteThis() override { delete this; }

 private:
  struct Spin {
    int spin, edit;
    float lo, hi, scale;
  };
  // Spinners in the order of the setters in Set().
  static constexpr Spin kSpins[] = {
      {IDC_HOST_UV_UOFFS_SPIN, IDC_HOST_UV_UOFFS_EDIT, -1e6f, 1e6f, 0.001f},
      {IDC_HOST_UV_VOFFS_SPIN, IDC_HOST_UV_VOFFS_EDIT, -1e6f, 1e6f, 0.001f},
      {IDC_HOST_UV_USCL_SPIN, IDC_HOST_UV_USCL_EDIT, -1e6f, 1e6f, 0.01f},
      {IDC_HOST_UV_VSCL_SPIN, IDC_HOST_UV_VSCL_EDIT, -1e6f, 1e6f, 0.01f},
      {IDC_HOST_UV_WANG_SPIN, IDC_HOST_UV_WANG_EDIT, -1e6f, 1e6f, 0.1f},
      {IDC_HOST_UV_BLUR_SPIN, IDC_HOST_UV_BLUR_EDIT, 0.0f, 100.0f, 0.01f},
      {IDC_HOST_UV_BLUROFFS_SPIN, IDC_HOST_UV_BLUROFFS_EDIT, 0.0f, 1.0f, 0.001f},
  };

  float Get(int i) {
    const TimeValue t = 0;
    switch (i) {
      case 0: return uv_->GetUOffs(t);
      case 1: return uv_->GetVOffs(t);
      case 2: return uv_->GetUScl(t);
      case 3: return uv_->GetVScl(t);
      case 4: return uv_->GetWAng(t) / kDegToRad;
      case 5: return uv_->GetBlur(t);
      default: return uv_->GetBlurOffs(t);
    }
  }
  void Set(int i, float v) {
    const TimeValue t = 0;
    switch (i) {
      case 0: uv_->SetUOffs(v, t); break;
      case 1: uv_->SetVOffs(v, t); break;
      case 2: uv_->SetUScl(v, t); break;
      case 3: uv_->SetVScl(v, t); break;
      case 4: uv_->SetWAng(v * kDegToRad, t); break;
      case 5: uv_->SetBlur(v, t); break;
      default: uv_->SetBlurOffs(v, t); break;
    }
  }

  void Init(HWND page) {
    page_ = page;
    HWND combo = GetDlgItem(page, IDC_HOST_UV_MAPPING);
    for (const TCHAR* s : {_T("Explicit Map Channel"), _T("Spherical Environment"),
                           _T("Cylindrical Environment"), _T("Shrink-wrap Environment"), _T("Screen")})
      SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
    for (const Spin& s : kSpins) ReleaseISpinner(SetupFloatSpinner(page, s.spin, s.edit, s.lo, s.hi, 0, s.scale));
    ReleaseISpinner(SetupIntSpinner(page, IDC_HOST_UV_CHANNEL_SPIN, IDC_HOST_UV_CHANNEL_EDIT, 1, 99, 1));
    Show();
  }

  void Show() {
    if (!page_ || !uv_) return;
    const int slot = uv_->GetSlotType();
    CheckRadioButton(page_, IDC_HOST_UV_TEXTURE, IDC_HOST_UV_ENVIRON,
                     slot == MAPSLOT_ENVIRON ? IDC_HOST_UV_ENVIRON : IDC_HOST_UV_TEXTURE);
    // A texture slot maps through the channel only.
    HWND combo = GetDlgItem(page_, IDC_HOST_UV_MAPPING);
    SendMessage(combo, CB_SETCURSEL, slot == MAPSLOT_ENVIRON ? uv_->GetCoordMapping(0) : COORDMAP_EXPLICIT, 0);
    EnableWindow(combo, slot == MAPSLOT_ENVIRON);
    for (int i = 0; i < int(std::size(kSpins)); ++i)
      if (ISpinnerControl* s = GetISpinner(GetDlgItem(page_, kSpins[i].spin))) {
        s->SetValue(Get(i), FALSE);
        ReleaseISpinner(s);
      }
    if (ISpinnerControl* s = GetISpinner(GetDlgItem(page_, IDC_HOST_UV_CHANNEL_SPIN))) {
      s->SetValue(uv_->GetMapChannel(), FALSE);
      ReleaseISpinner(s);
    }
  }

  // One undo step per edit; a spinner drag is one step from press to release.
  template <class F>
  void Edit(F f) {
    const bool own = !theHold.Holding();
    if (own) theHold.Begin();
    f();
    if (own) theHold.Accept(_T("Parameter Change"));
  }

  void SpinnerChanged(int id, ISpinnerControl* s) {
    for (int i = 0; i < int(std::size(kSpins)); ++i)
      if (kSpins[i].spin == id) Edit([&] { Set(i, s->GetFVal()); });
    if (id == IDC_HOST_UV_CHANNEL_SPIN) Edit([&] { uv_->SetMapChannel(s->GetIVal()); });
  }

  INT_PTR Message(UINT msg, WPARAM wp, LPARAM lp) {
    if (!uv_) return FALSE;
    switch (msg) {
      case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == IDC_HOST_UV_TEXTURE || LOWORD(wp) == IDC_HOST_UV_ENVIRON)) {
          const int slot = LOWORD(wp) == IDC_HOST_UV_ENVIRON ? MAPSLOT_ENVIRON : MAPSLOT_TEXTURE;
          if (slot != uv_->GetSlotType()) Edit([&] { uv_->SetSlotType(slot); });
          Show();
          return TRUE;
        }
        if (LOWORD(wp) == IDC_HOST_UV_MAPPING && HIWORD(wp) == CBN_SELCHANGE) {
          const int m = int(SendMessage(HWND(lp), CB_GETCURSEL, 0, 0));
          if (m >= 0 && m != uv_->GetCoordMapping(0)) Edit([&] { uv_->SetCoordMapping(m); });
          return TRUE;
        }
        return FALSE;
      case CC_SPINNER_BUTTONDOWN:
        theHold.Begin();
        return TRUE;
      case CC_SPINNER_BUTTONUP:
        if (theHold.Holding()) {
          if (HIWORD(wp)) theHold.Accept(_T("Parameter Change"));
          else theHold.Cancel();
        }
        Show();
        return TRUE;
    }
    return FALSE;
  }

  static INT_PTR CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtr(w, GWLP_USERDATA, lp);
      reinterpret_cast<UVGenRollout*>(lp)->Init(w);
      return TRUE;
    }
    auto* self = reinterpret_cast<UVGenRollout*>(GetWindowLongPtr(w, GWLP_USERDATA));
    if (!self) return FALSE;
    if (msg == WM_DESTROY) {
      // The rollup went first (the editor closed): nothing left to delete.
      self->page_ = nullptr;
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      return FALSE;
    }
    if (msg == CC_SPINNER_CHANGE) {
      ISpinnerControl* s = GetISpinner(HWND(lp));
      if (s) {
        self->SpinnerChanged(LOWORD(wp), s);
        ReleaseISpinner(s);
      }
      return TRUE;
    }
    return self->Message(msg, wp, lp);
  }

  StdUVGen* uv_;
  IMtlParams* host_;
  HWND page_ = nullptr;
};

}  // namespace

ParamDlg* StdUVGen::CreateParamDlg(HWND, IMtlParams* imp) {
  if (!imp) return nullptr;
  return new UVGenRollout(this, imp);
}
