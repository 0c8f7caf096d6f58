// Pictures of windows the user-interface tests leave for people to look at.
#pragma once

#include <windows.h>

#include <string>

// name in the folder ui_output beside the test program, which is made when missing.
inline std::wstring OutputPath(const wchar_t* name) {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dir = exe;
  dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"ui_output";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\" + name;
}
