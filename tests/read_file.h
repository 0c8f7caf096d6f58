// Files the tests read back whole.
#pragma once

#include <cstdio>
#include <string>

// The file's bytes; empty when it cannot be read. opened, when given, tells whether it could
// be opened.
inline std::string ReadFileBytes(const std::wstring& path, bool* opened = nullptr) {
  std::string text;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (opened) *opened = f != nullptr;
  if (f) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}
