// The host's text (wide in the 2013 build, the system's code page in the 2012 build) and wide
// text, both ways: what the scene files keep is wide, whichever build wrote them.
#pragma once

#include <windows.h>

#include <string>

#include "hostapi.h"

inline std::wstring WideOfText(const MSTR& s) {
#ifdef UNICODE
  return s;
#else
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), int(s.size()), w.data(), n);
  return w;
#endif
}

inline MSTR TextOfWide(const std::wstring& w) {
#ifdef UNICODE
  return w;
#else
  const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
#endif
}
