// Helpers shared by the toon material's classes.
#pragma once

#include <windows.h>
#include <tchar.h>

#include <string>
#include <vector>

#include "coreinterface.h"
#include "ref.h"

class ReferenceHolder;

// Every message box of the toon material goes through here: nothing is shown in the
// host's quiet mode. Each request is also counted with its text, shown or not, so that a
// caller (and a test) can tell that a warning was raised.
int ToonMessageBox(HWND owner, const TCHAR* text, const TCHAR* caption, UINT type);

struct ToonMessageLog {
  int count = 0;
  std::basic_string<TCHAR> lastText;
};
ToonMessageLog& GetToonMessageLog();

// The targets a holder holds, in order (empty entries as null).
std::vector<ReferenceTarget*> HeldTargets(ReferenceHolder& holder);
