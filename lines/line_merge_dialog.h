// The merge dialog: asks, merged line effect by merged line effect, what to do with it.
// Its choices outlive each showing, so the next effect starts from the last answer.
#pragma once

#include <vector>

#include "iparamm2.h"

class ReferenceTarget;

enum LineMergeAction { kMergeAsNew = 0, kMergeIntoExisting = 1, kMergeSkip = 2 };

class LineMergeDlgProc : public ParamMap2UserDlgProc {
 public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  // Owned by the merge that shows it, never by the dialog's map.
  void DeleteThis() override {}

  // Shows the dialog for merged effect `index` of `count`; the host's answer (IDOK, IDCANCEL
  // for the close box, -1 when the dialog cannot be made).
  // In the host's quiet mode nobody would answer (unless a test's answer waits): the
  // dialog's default is taken without opening it (IDOK), whether or not a window could be
  // made.
  INT_PTR Show(IParamBlock2* block, int index, int count, ReferenceTarget* effect);

  // the choices
  int action = kMergeAsNew;
  int listIndex = 0;
  bool byLinesetName = false;
  bool applyToRest = false;
  bool sceneMtls = false;
  bool sceneObjects = false;
  // what is on show
  int effectIndex = 0;
  int effectCount = 0;
  ReferenceTarget* effect = nullptr;
  std::vector<ReferenceTarget*> existing;  // the scene's line effects

 private:
  // The choices the dialog offers first: an action the scene allows, a valid target.
  void OfferedChoices();
  void Open(HWND window);
  // The action of the first checked radio button, the stored one when none is checked.
  int CheckedAction(HWND window) const;
  void Enable(HWND window);
};
