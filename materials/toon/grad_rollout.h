// The toon material's gradation rollout: the gradient editor laid over the dialog's frame,
// kept in step with the animation time, with copy and paste of zone positions, set as
// default and named zone-set presets.
#pragma once

#include "coreinterface.h"
#include "frame/preset_dlg_proc.h"
#include "materials/toon/grad_ctrl.h"

class Zvr3Mtl;
class IMtlParams;
class IParamMap2;
class MemIniHandler;

class Zvr3MtlGradDlgProc : public PresetDlgProc {
 public:
  Zvr3MtlGradDlgProc(Zvr3Mtl* material, IMtlParams* mtlParams);
  ~Zvr3MtlGradDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The material editor shows another toon material.
  void SetThing(ReferenceTarget* thing) override;

  void CopySettings() override;
  void PasteSettings(TimeValue t, IParamMap2* map) override;
  void SaveAsDefault() override;
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  HWND GetHWnd() const { return hwnd_; }
  // Null once the material has gone (the material detaches the control as it goes).
  Zvr3Mtl* GetMaterial() const;
  GradCtrl& Control() { return ctrl_; }

  // Zone colours may be animated: the picture follows the time slider.
  class GradTimeChangeCallback : public TimeChangeCallback {
   public:
    explicit GradTimeChangeCallback(Zvr3MtlGradDlgProc* owner) : owner_(owner) {}
    void TimeChanged(TimeValue t) override;

   private:
    Zvr3MtlGradDlgProc* owner_;
  };

 private:
  // The material's rollout control is this one while the rollout shows it.
  void Bind(Zvr3Mtl* material);
  void Unbind();

  HWND hwnd_ = nullptr;
  Zvr3Mtl* material_ = nullptr;
  GradCtrl ctrl_;
  GradTimeChangeCallback timeChange_{this};
};

// Makes the gradation rollout the user procedure of the "grad" block's map; nothing
// without a map or a material.
void CreateGradationRollout(IParamMap2* gradMap, Zvr3Mtl* material, IMtlParams* mtlParams);

// Set as default: the file (memory and disk) becomes the material's zones as its one
// section "Default". When the file cannot be written the memory image stays as it was, so
// new materials keep the defaults the disk still holds; false then.
bool SaveGradationDefaults(MemIniHandler& file, Zvr3Mtl* material);
