// The toon material's rollouts in the material editor: the basic rollout's procedure and
// the dialog object that holds the basic, gradation and zone rollouts together.
#pragma once

#include <windows.h>

#include <memory>

#include "hostui.h"
#include "iparamm2.h"

class Zvr3Mtl;

class Zvr3MtlDlgProc : public ParamMap2UserDlgProc {
 public:
  // mtlEditor: the material editor's window, which goes to the maps of the level and
  // glossiness buttons.
  explicit Zvr3MtlDlgProc(Zvr3Mtl* material, HWND mtlEditor = nullptr);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The editor shows another toon material: the zone rollout follows it.
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t) override;
  void SetParamBlock(IParamBlock2*) override {}

  // Enables the controls that depend on other parameters, read at t.
  void UpdateEnables(TimeValue t);
  void UpdateHiBlendCombo();
  // The material shown, null once it has gone.
  Zvr3Mtl* GetMaterial() const;
  HWND GetHWnd() const { return window_; }

 private:
  Zvr3Mtl* material_;
  std::shared_ptr<ReferenceMaker*> materialLink_;
  HWND mtlEditor_;
  HWND window_ = nullptr;

  void OnCommand(TimeValue t, int id, int code);
  void UpdateSubMtlLabels();
};

// What the material editor holds for a toon material: the automatic rollouts of its
// blocks and the zone rollout, which closes with them.
class Zvr3MtlParamDlg : public ParamDlg {
 public:
  Zvr3MtlParamDlg(IAutoParamDlg* blocks, IParamMap2* zoneRollout) : blocks_(blocks), zoneRollout_(zoneRollout) {}
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* thing) override;
  ReferenceTarget* GetThing() override;
  void SetTime(TimeValue t) override;
  void ReloadDialog() override;
  void DeleteThis() override;
  void ActivateDlg(BOOL on) override;
  IAutoParamDlg* GetBlocksDlg() { return blocks_; }
  IParamMap2* GetZoneRollout() { return zoneRollout_; }
  void SetZoneRollout(IParamMap2* map) { zoneRollout_ = map; }

 private:
  IAutoParamDlg* blocks_;
  IParamMap2* zoneRollout_;
};

// The basic rollout's procedure while that rollout shows material, else null.
Zvr3MtlDlgProc* FindBasicRollout(Zvr3Mtl* material);
