/*
 * Converts between the build's TCHAR text and wide text. A UNICODE build passes the text through,
 * other builds convert with the system code page, and null or empty input gives an empty string.
 */
#include "frame/text.h"

#include <cstring>

std::wstring ToWide(const TCHAR* s) {
#ifdef UNICODE
  return s ? s : L"";
#else
  if (!s || !*s) return L"";
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  // n counts the terminator, and this resize drops it.
  w.resize(wcslen(w.c_str()));
  return w;
#endif
}

MSTR FromWide(const wchar_t* s) {
#ifdef UNICODE
  return s ? s : L"";
#else
  if (!s || !*s) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string a(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, -1, a.data(), n, nullptr, nullptr);
  a.resize(strlen(a.c_str()));
  return a;
#endif
}
