/*
 * Shared helpers: one message-box path that logs each request before maybe showing it, and a copy
 * of a reference holder's targets.
 */
#include "materials/toon/toon_util.h"

#include "frame/reference_holder.h"

ToonMessageLog& GetToonMessageLog() {
  static ToonMessageLog log;
  return log;
}

int ToonMessageBox(HWND owner, const TCHAR* text, const TCHAR* caption, UINT type) {
  ToonMessageLog& log = GetToonMessageLog();
  ++log.count;
  log.lastText = text ? text : _T("");
  // Quiet mode answers IDOK, as if the user accepted, and the request is still logged.
  if (GetCOREInterface()->GetQuietMode()) return IDOK;
  return MessageBox(owner, text ? text : _T(""), caption ? caption : _T(""), type);
}

std::vector<ReferenceTarget*> HeldTargets(ReferenceHolder& holder) {
  std::vector<ReferenceTarget*> list(holder.NumRefs());
  for (int i = 0; i < int(list.size()); ++i) list[i] = holder.GetReference(i);
  return list;
}
