// The stroke map's rollouts: coordinate extension, strokes with named presets, the two
// damping curve pages and the colour range, plus the UV generator's own rollout beside them.
#pragma once

#include <vector>

#include "frame/color_mod_dlg_proc.h"
#include "frame/curve_cap_dlg_proc.h"
#include "frame/preset_dlg_proc.h"
#include "materials/maps/stroke_map.h"

// The UV generator rollout that the open stroke-map rollouts show; null while none is open.
ParamDlg* StrokeUVGenRollout();

// "座標拡張": random offsets, the pattern's origin and the depth scale.
class Zvr3StrokeExcdDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3StrokeExcdDlgProc(Zvr3Stroke* map) : map_(map) {}
  ~Zvr3StrokeExcdDlgProc() override = default;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  // Origin radios from the block; radios and depth-scale spinners enabled as the UV
  // generator's slot and the origin allow.
  void Refresh();

 private:
  HWND window_ = nullptr;
  Zvr3Stroke* map_;
};

// "ストローク": the stroke's look, the blend combo box and the stroke presets.
class Zvr3StrokeBasicDlgProc : public PresetDlgProc {
 public:
  Zvr3StrokeBasicDlgProc(Zvr3Stroke* map, MemIniHandler* presets) : map_(map) { presets_ = presets; }
  ~Zvr3StrokeBasicDlgProc() override = default;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;
  // Selects the entry of strokeBlend.
  void SelectBlend();

 private:
  HWND window_ = nullptr;
  Zvr3Stroke* map_;
};

// The damping curve pages; the two differ only in their values.
class Zvr3StrokeDampDlgProc : public CurveCapDlgProc {
 public:
  Zvr3StrokeDampDlgProc(ReferenceMaker* owner, int curveRef, int blockRef, const wchar_t* curveKey,
                        const wchar_t* section, int clipKind, std::vector<int> accepted)
      : CurveCapDlgProc(owner), curveRef_(curveRef), blockRef_(blockRef), curveKey_(curveKey),
        section_(section), clipKind_(clipKind), accepted_(std::move(accepted)) {}
  BOOL IsCurveEnabled(TimeValue t) override;
  int GetClipKind() override { return clipKind_; }
  const std::vector<int>& GetAcceptedClipKinds() override { return accepted_; }
  int GetCurveRefIndex() override { return curveRef_; }
  const wchar_t* GetCurveIniKey() override { return curveKey_; }
  int GetParamBlockRefIndex() override { return blockRef_; }
  const wchar_t* GetIniSection() override { return section_; }
  IniHandler* GetIniHandler() override;

 private:
  int curveRef_;
  int blockRef_;
  const wchar_t* curveKey_;
  const wchar_t* section_;
  int clipKind_;
  std::vector<int> accepted_;
};

// Curve clip kinds shared with the brush detail's reduction pages.
enum StrokeClipKind {
  kClipBrushDetailSize = 4,
  kClipBrushDetailAlpha = 5,
  kClipStrokeSize = 6,
  kClipStrokeAlpha = 7,
};

class Zvr3StrokeDampSizeDlgProc : public Zvr3StrokeDampDlgProc {
 public:
  explicit Zvr3StrokeDampSizeDlgProc(ReferenceMaker* owner);
};
class Zvr3StrokeDampAlphaDlgProc : public Zvr3StrokeDampDlgProc {
 public:
  explicit Zvr3StrokeDampAlphaDlgProc(ReferenceMaker* owner);
};

// "カラー範囲": the stroke colour varied by the colour range.
class Zvr3StrokeColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Zvr3StrokeColorModDlgProc(Zvr3Stroke* map) : ColorModDlgProc(map) {}
  Color GetBaseColor(TimeValue t) override;
  Point3 GetColorModAmounts(TimeValue t) override;
  int GetColorModType(TimeValue t) override;
  void SetColorModType(int type, TimeValue t) override;
  IParamBlock2* GetColorModParamBlock() override;
  const wchar_t* GetIniSection() override { return kStrokeColorRangeSection; }
  IniHandler* GetIniHandler() override { return &StrokeDefaultsFile(); }

 private:
  IParamBlock2* Block();
};
