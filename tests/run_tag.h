// A tag for names a test run makes outside its own Wine prefix (under /tmp, /dev/shm): the
// Windows process id alone is not enough there, as each Wine server hands out the same
// small ids, so two runs in two prefixes would share a folder.
#pragma once

#include <windows.h>

#include <string>

inline const std::wstring& RunTag() {
  static const std::wstring tag = [] {
    FILETIME created{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t text[64];
    swprintf(text, 64, L"%lu_%08lx%08lx", GetCurrentProcessId(), created.dwLowDateTime,
             static_cast<unsigned long>(now.QuadPart & 0xFFFFFFFF));
    return std::wstring(text);
  }();
  return tag;
}

inline std::string RunTagA() {
  std::string out;
  for (wchar_t c : RunTag()) out += char(c);
  return out;
}
