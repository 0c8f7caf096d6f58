// The six pages of a brush detail in the brush editor window (tip, stroke, noise, size and
// alpha reduction, colour range), built on the shared rollout bases, and the lead page that
// leads back to the brush. What the pages save lives in the brush defaults file and in the
// two preset lists of brush_defaults.cpp.
#pragma once

#include <memory>
#include <vector>

#include "frame/color_mod_dlg_proc.h"
#include "frame/curve_cap_dlg_proc.h"
#include "frame/preset_dlg_proc.h"
#include "lines/brush_preview.h"

class MemIniHandler;
class Texmap;
class Zvr3BrushDetail;

// Clip kinds of the curve clipboard that the pages copy; 6 and 7 are the stroke map's
// reduction curves, which the reduction pages accept too.
enum BrushDetailClipKind {
  kClipDetailBasic = 1,
  kClipDetailStroke = 2,
  kClipDetailNoise = 3,
  kClipDetailDampSize = 4,
  kClipDetailDampAlpha = 5,
  kClipStrokeMapDampSize = 6,
  kClipStrokeMapDampAlpha = 7,
};

// The preset lists of the basic page and of the stroke page, loaded with the module.
MemIniHandler& BrushPresetFile();
MemIniHandler& StrokePresetFile();

// The detail a page edits, held weakly: a page never touches a detail that was deleted.
class DetailHandle {
 public:
  void Set(Zvr3BrushDetail* detail);
  Zvr3BrushDetail* Get() const;

 private:
  std::shared_ptr<ReferenceMaker*> self_;
  Zvr3BrushDetail* detail_ = nullptr;
};

// What the tip, stroke and noise pages share: the detail they edit, their window, and the
// copy, paste and set-as-default of the page's block with the page's map, if it has one.
class DetailBlockPage : public PresetDlgProc {
 public:
  void DeleteThis() override { delete this; }
  // The page shows another detail.
  void SetThing(ReferenceTarget* thing) override;
  void CopySettings() override;
  void PasteSettings(TimeValue t, IParamMap2* map) override;
  void SaveAsDefault() override;

  Zvr3BrushDetail* Detail() const { return detail_.Get(); }
  HWND Window() const { return window_; }

 protected:
  using MapOf = Texmap* (Zvr3BrushDetail::*)();
  // mapRef -1 and map null: a page without a map.
  DetailBlockPage(Zvr3BrushDetail* detail, int clipKind, int blockRef, int mapRef, MapOf map,
                  const wchar_t* section);
  // After SetThing took another detail.
  virtual void DetailChanged() {}

  DetailHandle detail_;
  HWND window_ = nullptr;

 private:
  int clipKind_;
  int blockRef_;
  int mapRef_;
  MapOf map_;
  const wchar_t* section_;
};

// The tip page: tip type, tip map and the tip's shape, with a live picture of the tip.
class Zvr3BrushDetailBasicDlgProc : public DetailBlockPage, public BrushPreviewDlgProc {
 public:
  explicit Zvr3BrushDetailBasicDlgProc(Zvr3BrushDetail* detail);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void Update(TimeValue t) override;
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  Zvr3BrushDetail* GetPreviewDetail() override { return detail_.Get(); }
  // The preview draws the new detail.
  void DetailChanged() override { RequestRedraw(true, false); }

  // Selects the combo entry of `type` (at time 0).
  void UpdateTypeCombo();
  // Enables the tip controls that the tip type at t uses.
  void UpdateEnables(TimeValue t);
  // Captions the tip-map button with the map's name.
  void UpdateMapButton();

 private:
  // The page's window, not the preview's.
  using DetailBlockPage::window_;
};

// The stroke page: stroke type, style and loop direction radios, the dash and offset
// values, with a live sample stroke.
class Zvr3BrushDetailStrokeDlgProc : public DetailBlockPage, public StrokePreviewDlgProc {
 public:
  explicit Zvr3BrushDetailStrokeDlgProc(Zvr3BrushDetail* detail);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void Update(TimeValue t) override;
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  Zvr3BrushDetail* GetPreviewDetail() override { return detail_.Get(); }
  // The preview draws the new detail.
  void DetailChanged() override { RequestRedraw(true, false); }

  void UpdateEnables(TimeValue t);
  // Checks the radio of the stroke type, the style and the loop direction at t.
  void UpdateTypeRadios(TimeValue t);
  void UpdateStyleRadios(TimeValue t);
  void UpdateLoopRadios(TimeValue t);

 private:
  using DetailBlockPage::window_;
};

// The distortion-noise page.
class Zvr3BrushDetailNoiseDlgProc : public DetailBlockPage {
 public:
  explicit Zvr3BrushDetailNoiseDlgProc(Zvr3BrushDetail* detail);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void Update(TimeValue t) override;

  // Every noise control but the switch itself follows the switch.
  void UpdateEnables(TimeValue t);
  void UpdateMapButton();
};

// The size-reduction page: the reduction switch and the size curve.
class Zvr3BrushDetailDampSizeDlgProc : public CurveCapDlgProc {
 public:
  explicit Zvr3BrushDetailDampSizeDlgProc(Zvr3BrushDetail* detail);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  BOOL IsCurveEnabled(TimeValue t) override;
  int GetClipKind() override { return clipKind_; }
  const std::vector<int>& GetAcceptedClipKinds() override { return accepted_; }
  int GetCurveRefIndex() override { return curveRef_; }
  const wchar_t* GetCurveIniKey() override { return curveSection_; }
  int GetParamBlockRefIndex() override { return blockRef_; }
  const wchar_t* GetIniSection() override { return section_; }
  IniHandler* GetIniHandler() override;

 protected:
  // The alpha page: the same page on the other block, curve and sections.
  Zvr3BrushDetailDampSizeDlgProc(Zvr3BrushDetail* detail, int clipKind, std::vector<int> accepted,
                                 int blockRef, int curveRef, const wchar_t* section,
                                 const wchar_t* curveSection);

 private:
  int clipKind_;
  std::vector<int> accepted_;
  int blockRef_;
  int curveRef_;
  const wchar_t* section_;
  const wchar_t* curveSection_;
};

// The alpha-reduction page.
class Zvr3BrushDetailDampAlphaDlgProc : public Zvr3BrushDetailDampSizeDlgProc {
 public:
  explicit Zvr3BrushDetailDampAlphaDlgProc(Zvr3BrushDetail* detail);
};

// The colour-range page: the brush's colour varied by the detail's amounts.
class Zvr3BrushDetailColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Zvr3BrushDetailColorModDlgProc(Zvr3BrushDetail* detail);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void SetThing(ReferenceTarget* thing) override;
  Color GetBaseColor(TimeValue t) override;
  Point3 GetColorModAmounts(TimeValue t) override;
  int GetColorModType(TimeValue t) override;
  void SetColorModType(int type, TimeValue t) override;
  IParamBlock2* GetColorModParamBlock() override;
  const wchar_t* GetIniSection() override;
  IniHandler* GetIniHandler() override;

  Zvr3BrushDetail* Detail() const { return detail_.Get(); }

 private:
  DetailHandle detail_;
};

// The lead page ahead of a detail's pages: its one button turns the brush editor back to
// the owner kept in the page window's user data.
INT_PTR CALLBACK BrushDetailLeadPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
