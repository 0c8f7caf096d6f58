// The curve rollout base: the owner's curve control shown in frame 1006 of the rollout,
// switched on and off with the owner's enable parameter and covered by a picture while off,
// and Copy and Paste of the parameter block and the curve through the curve clipboard.
#pragma once

#include <vector>

#include "frame/preset_dlg_proc.h"

class ICurveCtl;
class IniHandler;
class ReferenceMaker;

// What the curve frame asks its rollout: whether to show the picture over the curve.
class CurveDisableView {
 public:
  virtual ~CurveDisableView() = default;
  // False without owner or curve control; else true while the curve control is inactive.
  virtual BOOL IsCurveDisabled();

 protected:
  virtual ICurveCtl* CurveControl() = 0;

  HWND window_ = nullptr;             // the rollout
  ReferenceMaker* owner_ = nullptr;   // holds the curve control and the parameter block
};

class CurveCapDlgProc : public PresetDlgProc, public CurveDisableView {
 public:
  explicit CurveCapDlgProc(ReferenceMaker* owner);
  ~CurveCapDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // set-object: the rollout shows another owner
  void SetThing(ReferenceTarget* thing) override;
  void SetOwner(ReferenceMaker* owner);
  // update for a time
  void Update(TimeValue t) override { UpdateCurveEnable(t); }
  void UpdateCurveEnable(TimeValue t);
  void CopySettings() override;
  void PasteSettings(TimeValue t, IParamMap2* map) override;
  void SaveAsDefault() override;

  virtual BOOL IsCurveEnabled(TimeValue t) = 0;
  // The kind of this rollout's clips (never 0) and the other kinds whose curve it takes.
  virtual int GetClipKind() = 0;
  virtual const std::vector<int>& GetAcceptedClipKinds() = 0;
  virtual int GetCurveRefIndex() = 0;
  // The section of the defaults file that holds the default curve.
  virtual const wchar_t* GetCurveIniKey() { return nullptr; }
  virtual int GetParamBlockRefIndex() = 0;
  virtual const wchar_t* GetIniSection() { return nullptr; }
  virtual IniHandler* GetIniHandler() { return nullptr; }

  // Puts the curve control into frame 1006: zoom and scroll from the frame's size, the
  // rollout as message sink, the frame as parent.
  void FitCurve();

  ReferenceMaker* Owner() const { return owner_; }
  HWND Window() const { return window_; }
  ICurveCtl* CurveControl() override;
  IParamBlock2* ParamBlock();

 private:
  static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static void PastedCurve(ReferenceMaker* owner, ReferenceTarget* replaced,
                          ReferenceTarget* added, void* data);
};

// The disabled-curve picture (bitmap 112), loaded on first need; null when it cannot be.
HBITMAP DisabledCurvePicture();
// Frees the picture; a later drawing loads it again (done at the second shutdown stage).
void FreeDisabledCurvePicture();
