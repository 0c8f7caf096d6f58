#include "filewrite.h"

#include <cerrno>

#include "whole_file.h"
#include "write_error.h"

namespace {
// The host's work files, apart from the module's.
constexpr wchar_t kWorkPrefix[] = L"~zw";
}  // namespace

int WriteWholeFile(const wchar_t* path, const void* data, size_t size) {
  return whole_file::Write(path, data, size, kWorkPrefix);
}

const char* WholeFileWriteReason(int error) { return whole_file::ErrorWords(error); }

void LimitWholeFileWritesForTests(long long bytes, int wholeFirst, int cutFiles, bool failing) {
  whole_file::LimitForTests(bytes, wholeFirst, cutFiles, failing);
}
