// The selected line set's rollouts below the line effect's: the basic rollout (name,
// switches, a tab per visibility bank and the bank's edge settings as a child) and the
// reduction rollout (the bank's size and alpha reduction as a child).
#pragma once

#include <windows.h>

#include "iparamm2.h"
#include "lines/lineset.h"

// The bank on show (0 visible lines, 1 hidden lines), shared by every line set's rollouts.
int GetVisibilityOnShow();
void SetVisibilityOnShow(int v);

class Zvr3LinesetBasicDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3LinesetBasicDlgProc(Zvr3Lineset* lineset) : lineset_(lineset) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override {}
  void SetParamBlock(IParamBlock2* block) override {}

  Zvr3Lineset* GetLineset() const { return lineset_; }
  HWND GetHWnd() const { return window_; }
  IParamMap2* GetEdgeChild() const { return edgeChild_; }
  // Shows the edge settings of a bank's edge block below frame 1047 (none: removes them).
  void ShowEdgeChild(IParamBlock2* block, IParamMap2* map);

 private:
  Zvr3Lineset* lineset_;
  HWND window_ = nullptr;
  IParamMap2* brushChild_ = nullptr;
  IParamMap2* edgeChild_ = nullptr;
};

class Zvr3LinesetDamprollDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3LinesetDamprollDlgProc(Zvr3Lineset* lineset) : lineset_(lineset) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override {}
  void SetParamBlock(IParamBlock2* block) override {}

  Zvr3Lineset* GetLineset() const { return lineset_; }
  HWND GetHWnd() const { return window_; }
  IParamMap2* GetDampChild() const { return dampChild_; }
  void ShowDampChild(IParamBlock2* block, IParamMap2* map);

 private:
  Zvr3Lineset* lineset_;
  HWND window_ = nullptr;
  IParamMap2* dampChild_ = nullptr;
};

class Zvr3LinesetDampDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3LinesetDampDlgProc(Zvr3Lineset* lineset) : lineset_(lineset) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override { UpdateEnable(t); }
  void SetParamBlock(IParamBlock2* block) override {}

  HWND GetHWnd() const { return window_; }
  void UpdateEnable(TimeValue t);
  // Opens the size (false) or alpha (true) reduction curve of the bank on show.
  void OpenCurve(bool alpha);

 private:
  Zvr3Lineset* lineset_;
  HWND window_ = nullptr;
};

class Zvr3LinesetEdgeDlgProc : public ParamMap2UserDlgProc {
 public:
  Zvr3LinesetEdgeDlgProc(Zvr3Lineset* lineset, int visibility, POINT offset)
      : lineset_(lineset), visibility_(visibility), offset_(offset) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override { UpdateWireControls(t); }
  void SetParamBlock(IParamBlock2* block) override {}

  HWND GetHWnd() const { return window_; }
  int GetVisibility() const { return visibility_; }
  void UpdateWireControls(TimeValue t);
  // The caption of a brush button of kind 1 to 6: the brush's name or "None".
  void UpdateButton(int kind);

 private:
  Zvr3Lineset* lineset_;
  int visibility_;
  HWND window_ = nullptr;
  POINT offset_;
};

// The open rollout procedures of a line set, null when that rollout is not open for it.
Zvr3LinesetBasicDlgProc* FindBasicRollout(Zvr3Lineset* lineset);
Zvr3LinesetDamprollDlgProc* FindDamprollRollout(Zvr3Lineset* lineset);
Zvr3LinesetEdgeDlgProc* FindEdgeRollout(Zvr3Lineset* lineset, int visibility);
Zvr3LinesetDampDlgProc* FindDampRollout(Zvr3Lineset* lineset, int visibility);
