// The standard UV generator's coordinates rollout in the material editor.
#include <windows.h>

#include <iterator>

#include "../core/refkeeper.h"
#include "custcont.h"
#include "hold.h"
#include "hostdlgids.h"
#include "iparamm2.h"
#include "ui_internal.h"
#include "uvgen.h"

namespace {

// Degrees to radians: a spinner showing 90 stores about 1.5708 in the generator.
constexpr float kDegToRad = 0.017453292f;

// A float of the generator as its spinner shows it (angles in degrees).
struct Spin {
  // spin and edit are the dialog ids of the spinner and its edit; lo, hi and scale are passed to
  // SetupFloatSpinner.
  int spin, edit;
  float lo, hi, scale;
  // Both always pass 0 as the generator's last argument, so SetTime has nothing to change.
  float (*get)(StdUVGen&);
  void (*set)(StdUVGen&, float);
  bool noise;  // enabled only while the noise is on
};
// Angle rows convert both ways: a stored 0.785 shows as about 45, and 45 entered stores 45 ×
// kDegToRad.
const Spin kSpins[] = {
    {IDC_HOST_UV_UOFFS_SPIN, IDC_HOST_UV_UOFFS_EDIT, -1e6f, 1e6f, 0.001f,
     [](StdUVGen& g) { return g.GetUOffs(0); }, [](StdUVGen& g, float v) { g.SetUOffs(v, 0); }, false},
    {IDC_HOST_UV_VOFFS_SPIN, IDC_HOST_UV_VOFFS_EDIT, -1e6f, 1e6f, 0.001f,
     [](StdUVGen& g) { return g.GetVOffs(0); }, [](StdUVGen& g, float v) { g.SetVOffs(v, 0); }, false},
    {IDC_HOST_UV_USCL_SPIN, IDC_HOST_UV_USCL_EDIT, -1e6f, 1e6f, 0.01f,
     [](StdUVGen& g) { return g.GetUScl(0); }, [](StdUVGen& g, float v) { g.SetUScl(v, 0); }, false},
    {IDC_HOST_UV_VSCL_SPIN, IDC_HOST_UV_VSCL_EDIT, -1e6f, 1e6f, 0.01f,
     [](StdUVGen& g) { return g.GetVScl(0); }, [](StdUVGen& g, float v) { g.SetVScl(v, 0); }, false},
    {IDC_HOST_UV_UANG_SPIN, IDC_HOST_UV_UANG_EDIT, -1e6f, 1e6f, 0.1f,
     [](StdUVGen& g) { return g.GetUAng(0) / kDegToRad; },
     [](StdUVGen& g, float v) { g.SetUAng(v * kDegToRad, 0); }, false},
    {IDC_HOST_UV_VANG_SPIN, IDC_HOST_UV_VANG_EDIT, -1e6f, 1e6f, 0.1f,
     [](StdUVGen& g) { return g.GetVAng(0) / kDegToRad; },
     [](StdUVGen& g, float v) { g.SetVAng(v * kDegToRad, 0); }, false},
    {IDC_HOST_UV_WANG_SPIN, IDC_HOST_UV_WANG_EDIT, -1e6f, 1e6f, 0.1f,
     [](StdUVGen& g) { return g.GetWAng(0) / kDegToRad; },
     [](StdUVGen& g, float v) { g.SetWAng(v * kDegToRad, 0); }, false},
    {IDC_HOST_UV_BLUR_SPIN, IDC_HOST_UV_BLUR_EDIT, 0.0f, 100.0f, 0.01f,
     [](StdUVGen& g) { return g.GetBlur(0); }, [](StdUVGen& g, float v) { g.SetBlur(v, 0); }, false},
    {IDC_HOST_UV_BLUROFFS_SPIN, IDC_HOST_UV_BLUROFFS_EDIT, 0.0f, 1.0f, 0.001f,
     [](StdUVGen& g) { return g.GetBlurOffs(0); }, [](StdUVGen& g, float v) { g.SetBlurOffs(v, 0); }, false},
    {IDC_HOST_UV_NOISE_AMT_SPIN, IDC_HOST_UV_NOISE_AMT_EDIT, 0.0f, 100.0f, 0.01f,
     [](StdUVGen& g) { return g.GetNoiseAmt(0); }, [](StdUVGen& g, float v) { g.SetNoiseAmt(v, 0); }, true},
    {IDC_HOST_UV_NOISE_SIZE_SPIN, IDC_HOST_UV_NOISE_SIZE_EDIT, 0.0001f, 100.0f, 0.01f,
     [](StdUVGen& g) { return g.GetNoiseSize(0); }, [](StdUVGen& g, float v) { g.SetNoiseSize(v, 0); }, true},
    {IDC_HOST_UV_NOISE_PHS_SPIN, IDC_HOST_UV_NOISE_PHS_EDIT, -1e6f, 1e6f, 0.01f,
     [](StdUVGen& g) { return g.GetNoisePhs(0); }, [](StdUVGen& g, float v) { g.SetNoisePhs(v, 0); }, true},
};

// A check box of the tiling flags (tiling) or of the generator's flags.
struct Check {
  int id;
  // A tiling bit when tiling is true, else a generator flag.
  int mask;
  bool tiling;
};
const Check kChecks[] = {
    {IDC_HOST_UV_UTILE, TILING_U_WRAP, true},
    {IDC_HOST_UV_VTILE, TILING_V_WRAP, true},
    {IDC_HOST_UV_UMIRROR, TILING_U_MIRROR, true},
    {IDC_HOST_UV_VMIRROR, TILING_V_MIRROR, true},
    {IDC_HOST_UV_NOISE_ON, UVGEN_FLAG_NOISE, false},
    {IDC_HOST_UV_NOISE_ANIMATE, UVGEN_FLAG_NOISE_ANIMATED, false},
};

class UVGenRollout : public ParamDlg {
 public:
  // this goes out as the page's LPARAM and comes back with WM_INITDIALOG, where Proc stores it in
  // the page's user data.
  UVGenRollout(StdUVGen* uv, IMtlParams* host) : uv_(uv), host_(host), watch_(this) {
    watch_.Keep(0, uv);
    page_ = host->AddRollupPage(HostUiInstance(), MAKEINTRESOURCE(IDD_HOST_UVGEN), Proc,
                                _T("Coordinates"), LPARAM(this));
  }
  // The page's user data is cleared first, so messages sent while the page is deleted find no
  // object; emptying the watch's slot stops notifications to this dying rollout.
  ~UVGenRollout() override {
    watch_.Keep(0, nullptr);
    if (page_) {
      SetWindowLongPtr(page_, GWLP_USERDATA, 0);
      host_->DeleteRollupPage(page_);
    }
  }

  Class_ID ClassID() override { return STDUVGEN_CLASS_ID; }
  // A thing that is not a StdUVGen keeps the current generator; the dialog is reloaded either way.
  void SetThing(ReferenceTarget* thing) override {
    if (auto* uv = dynamic_cast<StdUVGen*>(thing)) {
      uv_ = uv;
      watch_.Keep(0, uv);
    }
    ReloadDialog();
  }
  ReferenceTarget* GetThing() override { return uv_; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override { Show(); }
  void DeleteThis() override { delete this; }

 private:
  // The generator changes from anywhere (undo, presets, scripts): the rollout follows.
  class Watch : public RefKeeper {
   public:
    // Built with 1; the rollout uses only slot 0, for the generator.
    explicit Watch(UVGenRollout* owner) : RefKeeper(1), owner_(owner) {}
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage msg,
                               bool) override {
      // Any change redraws the page from the generator; a deleted generator leaves uv_ null, after
      // which Show and Message do nothing.
      if (msg == REFMSG_CHANGE) owner_->Show();
      if (msg == REFMSG_TARGET_DELETED) owner_->uv_ = nullptr;
      return REF_SUCCEED;
    }

   private:
    UVGenRollout* owner_;
  };

  bool Checked(const Check& c) {
    return c.tiling ? (uv_->GetTextureTiling() & c.mask) != 0 : uv_->GetFlag(c.mask) != 0;
  }
  // Read, modify and write keeps the other tiling bits: turning on U mirror leaves U and V wrap as
  // they were.
  void SetChecked(const Check& c, bool on) {
    if (c.tiling)
      uv_->SetTextureTiling(on ? uv_->GetTextureTiling() | c.mask : uv_->GetTextureTiling() & ~c.mask);
    else
      uv_->SetFlag(c.mask, on);
  }

  // Sets page_ itself, so Show works here even before the constructor has stored AddRollupPage's
  // result.
  void Init(HWND page) {
    page_ = page;
    HWND combo = GetDlgItem(page, IDC_HOST_UV_MAPPING);
    // The rows' order matters: Show selects the row equal to the mapping value, and the mapping
    // handler stores the selected row as the value.
    for (const TCHAR* s : {_T("Explicit Map Channel"), _T("Spherical Environment"),
                           _T("Cylindrical Environment"), _T("Shrink-wrap Environment"), _T("Screen")})
      SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
    // Each setup call's interface is released at once; the controls stay, and Show then writes
    // their values.
    for (const Spin& s : kSpins) ReleaseISpinner(SetupFloatSpinner(page, s.spin, s.edit, s.lo, s.hi, 0, s.scale));
    ReleaseISpinner(SetupIntSpinner(page, IDC_HOST_UV_CHANNEL_SPIN, IDC_HOST_UV_CHANNEL_EDIT, 1, 99, 1));
    ReleaseISpinner(SetupIntSpinner(page, IDC_HOST_UV_NOISE_LEV_SPIN, IDC_HOST_UV_NOISE_LEV_EDIT, 1, 10, 1));
    Show();
  }

  // Rewrites every control from the generator, so it can follow changes the rollout did not make.
  void Show() {
    if (!page_ || !uv_) return;
    const int slot = uv_->GetSlotType();
    CheckRadioButton(page_, IDC_HOST_UV_TEXTURE, IDC_HOST_UV_ENVIRON,
                     slot == MAPSLOT_ENVIRON ? IDC_HOST_UV_ENVIRON : IDC_HOST_UV_TEXTURE);
    // A texture slot maps through the channel only.
    HWND combo = GetDlgItem(page_, IDC_HOST_UV_MAPPING);
    // An environment slot shows the stored mapping; a texture slot always shows the explicit
    // channel row and disables the list.
    SendMessage(combo, CB_SETCURSEL, slot == MAPSLOT_ENVIRON ? uv_->GetCoordMapping(0) : COORDMAP_EXPLICIT, 0);
    EnableWindow(combo, slot == MAPSLOT_ENVIRON);
    const bool noise = uv_->GetFlag(UVGEN_FLAG_NOISE) != 0;
    for (const Spin& sp : kSpins)
      if (ISpinnerControl* s = GetISpinner(GetDlgItem(page_, sp.spin))) {
        s->SetValue(sp.get(*uv_), FALSE);
        // Noise spinners follow the noise flag; the others keep their enabled state.
        if (sp.noise) s->Enable(noise);
        ReleaseISpinner(s);
      }
    auto showInt = [&](int id, int v, bool on) {
      if (ISpinnerControl* s = GetISpinner(GetDlgItem(page_, id))) {
        s->SetValue(v, FALSE);
        s->Enable(on);
        ReleaseISpinner(s);
      }
    };
    showInt(IDC_HOST_UV_CHANNEL_SPIN, uv_->GetMapChannel(), true);
    showInt(IDC_HOST_UV_NOISE_LEV_SPIN, uv_->GetNoiseLev(0), noise);
    for (const Check& c : kChecks)
      CheckDlgButton(page_, c.id, Checked(c) ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(page_, IDC_HOST_UV_NOISE_ANIMATE), noise);
  }

  // One undo step per edit; a spinner drag is one step from press to release.
  template <class F>
  void Edit(F f) {
    // With a hold already open (a spinner drag begun at button down) the change joins it and the
    // drag's end closes it; otherwise the edit is its own named step.
    const bool own = !theHold.Holding();
    if (own) theHold.Begin();
    f();
    if (own) theHold.Accept(_T("Parameter Change"));
  }

  // Float spinners are found through kSpins; the channel and noise level spinners, set up as
  // integers, are read with GetIVal.
  void SpinnerChanged(int id, ISpinnerControl* s) {
    for (const Spin& sp : kSpins)
      if (sp.spin == id) Edit([&] { sp.set(*uv_, s->GetFVal()); });
    if (id == IDC_HOST_UV_CHANNEL_SPIN) Edit([&] { uv_->SetMapChannel(s->GetIVal()); });
    if (id == IDC_HOST_UV_NOISE_LEV_SPIN) Edit([&] { uv_->SetNoiseLev(s->GetIVal(), 0); });
  }

  INT_PTR Message(UINT msg, WPARAM wp, LPARAM lp) {
    if (!uv_) return FALSE;
    switch (msg) {
      case WM_COMMAND:
        // A click on the current slot records no undo step, but the page is still redrawn to
        // re-sync the mapping list.
        if (HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == IDC_HOST_UV_TEXTURE || LOWORD(wp) == IDC_HOST_UV_ENVIRON)) {
          const int slot = LOWORD(wp) == IDC_HOST_UV_ENVIRON ? MAPSLOT_ENVIRON : MAPSLOT_TEXTURE;
          if (slot != uv_->GetSlotType()) Edit([&] { uv_->SetSlotType(slot); });
          Show();
          return TRUE;
        }
        // The box's new state is compared with the generator, so a click that changes nothing
        // records no step; Show then updates what the noise flag enables.
        if (HIWORD(wp) == BN_CLICKED)
          for (const Check& c : kChecks)
            if (c.id == LOWORD(wp)) {
              const bool on = IsDlgButtonChecked(page_, c.id) == BST_CHECKED;
              if (on != Checked(c)) Edit([&] { SetChecked(c, on); });
              Show();
              return TRUE;
            }
        if (LOWORD(wp) == IDC_HOST_UV_MAPPING && HIWORD(wp) == CBN_SELCHANGE) {
          // CB_GETCURSEL gives -1 with no selection, which is ignored.
          const int m = int(SendMessage(HWND(lp), CB_GETCURSEL, 0, 0));
          if (m >= 0 && m != uv_->GetCoordMapping(0)) Edit([&] { uv_->SetCoordMapping(m); });
          return TRUE;
        }
        return FALSE;
      case CC_SPINNER_BUTTONDOWN:
        // Opens the hold that every change of the drag joins through Edit.
        theHold.Begin();
        return TRUE;
      case CC_SPINNER_BUTTONUP:
        if (theHold.Holding()) {
          // A nonzero high word accepts the drag as one step; zero cancels the hold. The page is
          // redrawn either way.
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
    // lParam is the spinner's window and the low word of wParam its id; the interface is released
    // even when the generator is gone.
    if (msg == CC_SPINNER_CHANGE) {
      ISpinnerControl* s = GetISpinner(HWND(lp));
      if (s && self->uv_) {
        self->SpinnerChanged(LOWORD(wp), s);
      }
      if (s) ReleaseISpinner(s);
      return TRUE;
    }
    return self->Message(msg, wp, lp);
  }

  StdUVGen* uv_;
  IMtlParams* host_;
  HWND page_ = nullptr;
  Watch watch_;
};

}  // namespace

// Without material-editor parameters no rollout is made; a made rollout ends through DeleteThis.
ParamDlg* StdUVGen::CreateParamDlg(HWND, IMtlParams* imp) {
  if (!imp) return nullptr;
  return new UVGenRollout(this, imp);
}
