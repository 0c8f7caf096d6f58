// The selected line set's rollouts below the line effect's: the basic rollout (name,
// switches, a tab per visibility bank, the bank's main brush and edge settings as
// children) and the reduction rollout (the bank's size and alpha reduction as a child).
#pragma once

#include <windows.h>

#include "coreinterface.h"
#include "iparamm2.h"
#include "lines/brush_button.h"
#include "lines/lineset.h"

// The bank on show (0 visible lines, 1 hidden lines), shared by every line set's rollouts.
int GetVisibilityOnShow();
void SetVisibilityOnShow(int v);

// What the basic and reduction rollouts share: the line set they show, which SetThing
// replaces, and their window.
class LinesetRolloutProc : public ParamMap2UserDlgProc {
 public:
  explicit LinesetRolloutProc(Zvr3Lineset* lineset) : lineset_(lineset) {}
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override {}
  void SetParamBlock(IParamBlock2* block) override {}

  Zvr3Lineset* GetLineset() const { return lineset_; }
  HWND GetHWnd() const { return window_; }

 protected:
  Zvr3Lineset* lineset_;
  HWND window_ = nullptr;
};

class Zvr3LinesetBasicDlgProc : public LinesetRolloutProc {
 public:
  using LinesetRolloutProc::LinesetRolloutProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;

  IParamMap2* GetEdgeChild() const { return edgeChild_; }
  IParamMap2* GetBrushChild() const { return brushChild_; }
  // Shows the edge settings of a bank's edge block below frame 1047 (none: removes them).
  void ShowEdgeChild(IParamBlock2* block, IParamMap2* map);
  // Shows a brush's line-set rollout below frame 1046 (none: removes it).
  void ShowBrushChild(Zvr3Brush* brush, IParamMap2* map);
  // The main brush of the bank on show was replaced: the open child shows the new brush,
  // or goes when there is none.
  void ReplaceBrushChild(ReferenceTarget* brush);

 private:
  IParamMap2* brushChild_ = nullptr;
  IParamMap2* edgeChild_ = nullptr;
};

class Zvr3LinesetDamprollDlgProc : public LinesetRolloutProc {
 public:
  using LinesetRolloutProc::LinesetRolloutProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;

  IParamMap2* GetDampChild() const { return dampChild_; }
  void ShowDampChild(IParamBlock2* block, IParamMap2* map);

 private:
  IParamMap2* dampChild_ = nullptr;
};

class Zvr3LinesetDampDlgProc : public LinesetRolloutProc {
 public:
  using LinesetRolloutProc::LinesetRolloutProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  using LinesetRolloutProc::Update;
  void Update(TimeValue t) override { UpdateEnable(t); }

  void UpdateEnable(TimeValue t);
  // Opens the size (false) or alpha (true) reduction curve of the bank on show.
  void OpenCurve(bool alpha);
  // Copies the size (8) or alpha (9) settings of the bank on show to the curve clipboard.
  void CopyReduction(int kind);
  // Pastes the clipboard's size or alpha settings into the group of kind 8 (size) or 9
  // (alpha) of the bank on show, with its curve; one undo step.
  void PasteReduction(int kind);
};

class Zvr3LinesetEdgeDlgProc : public ParamMap2UserDlgProc, public BrushButtonUserDlgProc {
 public:
  Zvr3LinesetEdgeDlgProc(Zvr3Lineset* lineset, int visibility, POINT offset);
  ~Zvr3LinesetEdgeDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override { UpdateWireControls(t); }
  void SetParamBlock(IParamBlock2* block) override {}

  HWND GetHWnd() const { return window_; }
  int GetVisibility() const { return visibility_; }
  void UpdateWireControls(TimeValue t);

  // brush buttons: index i is the edge kind (0 the main brush, which has no button here)
  int GetButtonCount() override { return 7; }
  HWND GetButton(int i) override;
  ReferenceTarget* GetOwner(int i) override { return GetButtonObject(i); }
  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* object) override;
  const TCHAR* GetButtonCaption(int i) override;
  Class_ID GetAcceptedClassID(int i) override;
  SClass_ID GetAcceptedSuperClassID(int i) override;

  // Follows the host's time so animated switches show.
  class Zvr3LinesetEdgeDlgProcTimeChangeCallback : public TimeChangeCallback {
   public:
    explicit Zvr3LinesetEdgeDlgProcTimeChangeCallback(Zvr3LinesetEdgeDlgProc* proc) : proc_(proc) {}
    void TimeChanged(TimeValue t) override { proc_->Update(t); }

   private:
    Zvr3LinesetEdgeDlgProc* proc_;
  };

 private:
  Zvr3Lineset* lineset_;
  int visibility_;
  HWND window_ = nullptr;
  POINT offset_;
  MSTR caption_;
  Zvr3LinesetEdgeDlgProcTimeChangeCallback timeChange_;
};

// The open rollout procedures of a line set, null when that rollout is not open for it.
Zvr3LinesetBasicDlgProc* FindBasicRollout(Zvr3Lineset* lineset);
Zvr3LinesetDamprollDlgProc* FindDamprollRollout(Zvr3Lineset* lineset);
Zvr3LinesetEdgeDlgProc* FindEdgeRollout(Zvr3Lineset* lineset, int visibility);
Zvr3LinesetDampDlgProc* FindDampRollout(Zvr3Lineset* lineset, int visibility);
