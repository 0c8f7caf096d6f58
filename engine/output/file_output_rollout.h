// The file output's first rollout: the file type in a drop-down list and the file name,
// shown as text, chosen with the system's save-file dialog or cleared. The parameter map
// binds neither; this procedure keeps both.
#pragma once

#include <windows.h>

#include "iparamm2.h"
#include "hostapi.h"

class FileOutDlgProc : public ParamMap2UserDlgProc {
 public:
  // Answers 0 to every message.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  // One instance serves every rollout: the map never deletes it.
  void DeleteThis() override {}
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Refresh(t, map); }

  // The file name (or the no-file text) in text 1711 and the file type in combo 1735.
  static void Refresh(TimeValue t, IParamMap2* map);
  // The system's save-file dialog over owner, starting at current and offering the type's
  // files and all files; the chosen path, or empty when it was cancelled.
  static MSTR AskFileName(HWND owner, const TCHAR* current, int fileType);
};

FileOutDlgProc* GetFileOutDlgProc();
