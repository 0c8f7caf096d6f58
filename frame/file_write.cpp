/*
 * Forwards whole-file writes to whole_file with the module's work-file prefix, and builds a text
 * file's bytes in memory with CR LF line ends.
 */
#include "frame/file_write.h"

#include <cstdarg>
#include <cstdio>

#include "whole_file.h"

namespace {
// The module's work files, apart from the host's.
constexpr wchar_t kWorkPrefix[] = L"~zv";
}  // namespace

int WriteFileWhole(const wchar_t* path, const void* data, size_t size) {
  return whole_file::Write(path, data, size, kWorkPrefix);
}

std::wstring NewFileBeside(const wchar_t* path, int& error) {
  return whole_file::NewFileBeside(path, kWorkPrefix, error);
}

int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path) {
  return whole_file::ReplaceWithFile(newFile, path, kWorkPrefix);
}

void TextFileBytes::Put(const char* text) {
  for (const char* p = text; *p; ++p) {
    // "a\nb" becomes "a\r\nb".
    if (*p == '\n') bytes_ += '\r';
    bytes_ += *p;
  }
}

void TextFileBytes::Printf(const char* format, ...) {
  char local[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes args, so the copy serves the second pass for text of 256 bytes or
  // more.
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n >= 0 && size_t(n) < sizeof local) {
    Put(local);
  } else if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    Put(text.c_str());
  }
  va_end(again);
}

void LimitFileWritesForTests(long long bytes, int wholeFirst, int cutFiles, bool failing) {
  whole_file::LimitForTests(bytes, wholeFirst, cutFiles, failing);
}
long long FileWriteLimitForTests() { return whole_file::NextLimitForTests(); }
