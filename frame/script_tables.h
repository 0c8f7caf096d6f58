// Table arguments of published functions whose entries must be of one class.
#pragma once

#include <string>
#include <vector>

#include "ifnpub.h"

// Whether every entry of table argument `arg` (0-based, named `name`) is empty or passes
// `is`; otherwise records in p, naming the argument and the entry, that `what` was
// expected, and answers false. Empty entries are left to the callee, which keeps an empty
// slot for them.
inline bool TableEntriesAre(FPParams* p, int arg, const TCHAR* name, const std::vector<ReferenceTarget*>& tab,
                            bool (*is)(Animatable*), const TCHAR* what) {
  for (size_t i = 0; i < tab.size(); ++i) {
    ReferenceTarget* t = tab[i];
    if (!t || is(t)) continue;
    MSTR got;
    t->GetClassName(got);
    if (got.empty()) got = _T("another object");
    const std::string number = std::to_string(arg + 1), entry = std::to_string(i + 1);
    p->SetError(_T("Argument ") + MSTR(number.begin(), number.end()) + _T(" (\"") + name + _T("\"), entry ") +
                MSTR(entry.begin(), entry.end()) + _T(": ") + what + _T(" expected, got ") + got);
    return false;
  }
  return true;
}
