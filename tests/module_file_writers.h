// The module's writers of ini files (a line-set or preset file, a settings key, a batch of
// settings), each given the name it writes, so that the file-write suites put every one of
// them through the same cases.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"

struct NamedFileWriter {
  const char* what;
  std::function<bool(const std::wstring&)> write;
  // Files the writer puts down before the whole-file write (the profile functions' copy).
  int filesBefore = 0;
};

inline std::vector<NamedFileWriter> IniFileWriters(MemIniHandler& presets, IniHandler& settings) {
  return {
      {"line-set or preset file", [&](const std::wstring& p) { return presets.Save(p.c_str()); }},
      {"settings key", [&](const std::wstring& p) {
         settings.SetPath(p.c_str());
         return settings.WriteString(L"Basic", L"size", L"3.000000") != 0;
       }, 1},
      {"settings batch", [&](const std::wstring& p) {
         settings.SetPath(p.c_str());
         settings.BeginWrites();
         settings.WriteString(L"Basic", L"width", L"1.000000");
         settings.WriteString(L"Stroke", L"on", L"1");
         return settings.EndWrites() != 0;
       }, 1},
  };
}
