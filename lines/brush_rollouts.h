// The brush's rollout: the first page of the brush editor window and, as a variant, the
// child rollout of the line-set rollouts. Besides the brush's own block it shows the tip's
// stretch and angle of the brush's detail, a live tip preview and one brush button.
#pragma once

#include <windows.h>

#include "iparamm2.h"
#include "lines/brush.h"
#include "lines/brush_button.h"
#include "lines/brush_preview.h"

class Zvr3Lineset;

// Detail parameters (block "basic") shown on the brush rollout.
extern const ParamID BrushRolloutDetailParams[2];
constexpr int kBrushRolloutDetailParamCount = 2;

// Posted by a brush whose size map changed: the rollout re-captions its buttons.
constexpr UINT WM_BRUSH_ROLLOUT_REFRESH = WM_USER + 1;

class Zvr3BrushDlgProc : public ParamMap2UserDlgProc,
                         public BrushButtonUserDlgProc,
                         public BrushPreviewDlgProc {
 public:
  explicit Zvr3BrushDlgProc(Zvr3Brush* brush);
  ~Zvr3BrushDlgProc() override;

  // parameter-map procedure
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override;
  void Update(TimeValue t) override {}

  // brush buttons: one button, the brush's detail on the editor page
  int GetButtonCount() override { return 1; }
  HWND GetButton(int i) override;
  ReferenceTarget* GetOwner(int i) override;
  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* target) override;
  const TCHAR* GetButtonCaption(int i) override;
  Class_ID GetAcceptedClassID(int i) override;
  SClass_ID GetAcceptedSuperClassID(int i) override;

  // preview
  Zvr3BrushDetail* GetPreviewDetail() override;

  Zvr3Brush* GetBrush() const { return brush_; }
  HWND GetHWnd() const { return RolloutWindow(); }

  // Selects the entry of `blend` (at time 0) in combo 1047.
  void UpdateBlendCombo();
  // Re-captions the brush button and both map buttons.
  void UpdateButtons();
  // "M" with a map, empty without; the tooltip is the map's full name.
  static void SetMapButton(Texmap* map, HWND button);
  // The colour map's button reads as the parameter map labels a map button: the map's name,
  // its kind when it has none, "None" without a map.
  static void SetMapButtonLabel(Texmap* map, HWND button);
  // The detail parameter's spinner shows its value at t, with key brackets on a key.
  void UpdateDetailSpinner(ParamID id, TimeValue t);
  // Limits, step and edit link of the detail spinners from the detail's block; disabled
  // without a detail.
  void SetupDetailSpinners(TimeValue t);

 protected:
  void OpenMapBrowser(ParamID id, TimeValue t);
  // The detail parameter whose spinner or edit control this is, -1 when none.
  ParamID DetailParamOfControl(int control);
  void SetDetailParam(ParamID id, TimeValue t, float value);

  Zvr3Brush* brush_;
  MSTR caption_;
  bool dragHold_ = false;
};

// The child rollout of the line-set rollouts: its button is the brush itself.
class Zvr3BrushDlgProcForLineset : public Zvr3BrushDlgProc {
 public:
  Zvr3BrushDlgProcForLineset(Zvr3Brush* brush, Zvr3Lineset* owner, POINT offset)
      : Zvr3BrushDlgProc(brush), owner_(owner), offset_(offset) {}

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;

  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* target) override;
  const TCHAR* GetButtonCaption(int i) override;
  Class_ID GetAcceptedClassID(int i) override;

  Zvr3Lineset* GetOwnerLineset() const { return owner_; }
  POINT GetOffset() const { return offset_; }

 private:
  Zvr3Lineset* owner_;
  POINT offset_;
};
