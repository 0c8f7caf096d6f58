// EPS files the engine tests have the file output write.
#pragma once

#include <windows.h>

#include <string>

#include "engine/output/file_output.h"
#include "iparamb2.h"

// A file of the temp folder named stem, the process id and ".eps".
inline std::wstring TempEpsPath(const wchar_t* stem) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + stem + std::to_wstring(GetCurrentProcessId()) + L".eps";
}

// out writes files of fileType to path.
inline void SetOutputFile(Zvr3Fileout* out, const std::wstring& path, int fileType) {
#ifdef UNICODE
  out->GetParamBlock(0)->SetValue(kFoFileName, 0, path.c_str());
#else
  char narrow[MAX_PATH * 2];
  WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  out->GetParamBlock(0)->SetValue(kFoFileName, 0, narrow);
#endif
  out->GetParamBlock(0)->SetValue(kFoFileType, 0, fileType);
}
