#include "filename.h"

void BMMSplitFilename(const TCHAR* name, MSTR& folder, MSTR& base, MSTR& ext) {
  folder.clear();
  base.clear();
  ext.clear();
  if (!name) return;
  // Walked by characters, so a double-byte character's trail byte is never a separator.
  const TCHAR* fileStart = name;
  for (const TCHAR* p = name; *p; p = CharNext(p))
    if (*p == _T('\\') || *p == _T('/') || *p == _T(':')) fileStart = p + 1;
  const TCHAR* dot = nullptr;
  for (const TCHAR* p = fileStart; *p; p = CharNext(p))
    if (*p == _T('.')) dot = p;
  folder.assign(name, fileStart);
  if (dot) {
    base.assign(fileStart, dot);
    ext.assign(dot);
  } else {
    base.assign(fileStart);
  }
}
