/*
 * Binds one toon material to a gradient control and refreshes the control when the dialog opens,
 * at each time-slider change and when the editor shows another material. Copy, paste, default and
 * preset commands go to the zone helpers only while that binding holds. Binding hands the control
 * to the material so the material can detach it, and GetMaterial checks both sides before any
 * command runs.
 */
#include "materials/toon/grad_rollout.h"

#include "frame/mem_ini_handler.h"
#include "iparamm2.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone_paste.h"
#include "modifier.h"
#include "resource.h"

Zvr3MtlGradDlgProc::Zvr3MtlGradDlgProc(Zvr3Mtl* material, IMtlParams* mtlParams) {
  presets_ = &GetGradationPresets();
  ctrl_.SetMtlParams(mtlParams);
  Bind(material);
  // Paired with the destructor's unregistration; the callback refreshes ctrl_ through its owner.
  GetCOREInterface7()->RegisterTimeChangeCallback(&timeChange_);
}

Zvr3MtlGradDlgProc::~Zvr3MtlGradDlgProc() {
  GetCOREInterface7()->UnRegisterTimeChangeCallback(&timeChange_);
  Unbind();
}

Zvr3Mtl* Zvr3MtlGradDlgProc::GetMaterial() const {
  // Both sides must agree: once the control's material has been cleared, the stored pointer counts
  // as gone.
  return material_ && ctrl_.GetMaterial() == material_ ? material_ : nullptr;
}

void Zvr3MtlGradDlgProc::Bind(Zvr3Mtl* material) {
  material_ = material;
  ctrl_.SetMaterial(material);
  if (material) material->SetRolloutGradCtrl(&ctrl_);
}

void Zvr3MtlGradDlgProc::Unbind() {
  Zvr3Mtl* m = GetMaterial();
  // Leaves the material's link alone if another control has taken its place.
  if (m && m->GetRolloutGradCtrl() == &ctrl_) m->SetRolloutGradCtrl(nullptr);
  material_ = nullptr;
  ctrl_.SetMaterial(nullptr);
}

void Zvr3MtlGradDlgProc::GradTimeChangeCallback::TimeChanged(TimeValue) {
  owner_->ctrl_.Refresh(true, false);
}

INT_PTR Zvr3MtlGradDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                    WPARAM wParam, LPARAM lParam) {
  // The preset base class takes its messages first; the editor control is attached only once the
  // dialog window exists.
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  if (message != WM_INITDIALOG) return 0;
  hwnd_ = window;
  ctrl_.Attach(GetDlgItem(window, IDC_GRAD_EDITOR));
  ctrl_.Refresh(true, false);
  return 1;
}

void Zvr3MtlGradDlgProc::SetThing(ReferenceTarget* thing) {
  Unbind();
  Bind(IsZvr3Mtl(thing) ? static_cast<Zvr3Mtl*>(thing) : nullptr);
  ctrl_.Refresh(true, false);
}

void Zvr3MtlGradDlgProc::CopySettings() {
  if (Zvr3Mtl* m = GetMaterial()) CopyZonePositions(m);
}

void Zvr3MtlGradDlgProc::PasteSettings(TimeValue t, IParamMap2*) {
  if (Zvr3Mtl* m = GetMaterial()) PasteZonePositions(m, hwnd_, t);
}

void Zvr3MtlGradDlgProc::SaveAsDefault() {
  if (Zvr3Mtl* m = GetMaterial()) SaveGradationDefaults(GetGradationDefaults(), m);
}

void Zvr3MtlGradDlgProc::LoadPreset(const wchar_t* name) {
  if (Zvr3Mtl* m = GetMaterial()) LoadGradationZones(presets_, m, name, true);
}

void Zvr3MtlGradDlgProc::SavePreset(const wchar_t* name) {
  if (Zvr3Mtl* m = GetMaterial()) SaveGradationZones(presets_, m, name);
}

void CreateGradationRollout(IParamMap2* gradMap, Zvr3Mtl* material, IMtlParams* mtlParams) {
  if (!gradMap || !material) return;
  gradMap->SetUserDlgProc(new Zvr3MtlGradDlgProc(material, mtlParams));
}
