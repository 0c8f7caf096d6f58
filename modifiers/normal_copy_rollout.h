// The normal-copy modifier's rollout procedure (dialog 117): enable states from the switch
// parameters and the status line. One instance serves every normal-copy modifier.
#pragma once

#include "iparamm2.h"

class Zvr3NormcpyMod;

class Zvr3NormcpyModDlgProc : public ParamMap2UserDlgProc {
 public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  // The instance is the module's, never the map's.
  void DeleteThis() override {}
  void Update(TimeValue t) override { UpdateControls(t); }

  void UpdateControls(TimeValue t);
  // Whether the copy works for the node or nodes the edited modifier is on.
  void UpdateStatusText(Zvr3NormcpyMod* mod);
  void ShowStatus(int status);
  void ShowStatusCounts(int copied, int total);

  HWND GetHWnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;  // kept after the rollout closes; nothing writes while none is edited
};

Zvr3NormcpyModDlgProc& GetNormcpyDlgProc();
