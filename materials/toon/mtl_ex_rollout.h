// The advanced-settings rollout: the automatic controls of block "basic" plus the two
// blend-mode combo boxes, the polygon editor of the highlight design over frame 1128, and
// named highlight-design presets (the shape only).
#pragma once

#include <memory>

#include "frame/preset_dlg_proc.h"

class Zvr3MtlEx;
class KvPolygonCtrl;

class Zvr3MtlExDlgProc : public PresetDlgProc {
 public:
  explicit Zvr3MtlExDlgProc(Zvr3MtlEx* material);
  ~Zvr3MtlExDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The editor shows another advanced-settings material: the polygon editor follows.
  void SetThing(ReferenceTarget* thing) override;

  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  // Combo boxes 1030 and 1044 select the blend modes the block holds at time 0.
  void UpdateBlendControls();

  HWND GetHWnd() const { return hwnd_; }
  // Null once the material is gone.
  Zvr3MtlEx* GetMaterial() const { return alive_ && *alive_ ? material_ : nullptr; }

 private:
  KvPolygonCtrl* Polygon() const;
  void OpenEditor();
  void CloseEditor();
  void OnBlendCombo(int combo, short param);
  void SetMaterial(Zvr3MtlEx* material);

  HWND hwnd_ = nullptr;
  Zvr3MtlEx* material_ = nullptr;
  // Reads null once the material is deleted: the host may delete it while it shows.
  std::shared_ptr<ReferenceMaker*> alive_;
};
