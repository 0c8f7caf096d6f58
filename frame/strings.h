// String-table texts and the settings folder.
#pragma once

#include <windows.h>
#include <tchar.h>
#include <string>

// Text of string-table entry id in one module-wide buffer of 256 characters, which the
// next call overwrites; null before the module handle is known or for an id without text.
const TCHAR* GetString(int id);

// "<common documents>\KALDO", created on first use; empty when the shell cannot name
// the common documents folder.
const wchar_t* GetMakerFolder();
// "<maker folder>\Zevrin3\", created on first use; empty like the maker folder.
const wchar_t* GetSettingsFolder();

// The two folder paths for a given common documents folder (empty for null or empty).
struct SettingsPaths {
  std::wstring maker;
  std::wstring settings;
};
SettingsPaths MakeSettingsPaths(const wchar_t* commonDocuments);
