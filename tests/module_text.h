// A text of the module's string table, empty for an id the table does not hold.
#pragma once

#include <tchar.h>

#include "frame/strings.h"
#include "hostapi.h"

inline MSTR Str(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}
