// The reflection map's rollouts: the basic settings with the blend combo box, and the
// colour range of the reflection lines.
#pragma once

#include "frame/color_mod_dlg_proc.h"
#include "materials/maps/reflection_map.h"

class Zvr3RefMapBasicDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3RefMapBasicDlgProc(Zvr3RefMap* map) : map_(map) {}
  ~Zvr3RefMapBasicDlgProc() override = default;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  // Selects the entry of blendType.
  void SelectBlend();

 private:
  HWND window_ = nullptr;
  Zvr3RefMap* map_;
};

// The colour range's preview shows the replacement colour varied by the amounts.
class Zvr3RefMapColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Zvr3RefMapColorModDlgProc(Zvr3RefMap* map) : ColorModDlgProc(map) {}
  Color GetBaseColor(TimeValue t) override;
  Point3 GetColorModAmounts(TimeValue t) override;
  int GetColorModType(TimeValue t) override;
  void SetColorModType(int type, TimeValue t) override;
  IParamBlock2* GetColorModParamBlock() override;
  const wchar_t* GetIniSection() override { return kRefMapColorRangeSection; }
  IniHandler* GetIniHandler() override { return &RefMapDefaultsFile(); }

 private:
  Zvr3RefMap* Map() { return dynamic_cast<Zvr3RefMap*>(Owner()); }
};
