/*
 * Host-side wrappers over whole_file and unix_side. Each whole-file write and old-bytes copy
 * passes the host's own work-file prefix, which keeps its work files apart from the module's. The
 * test hooks forward their arguments unchanged.
 */
#include "filewrite.h"

#include <cerrno>

#include "unix_side.h"
#include "whole_file.h"
#include "write_error.h"

// The host's exported codes must equal whole_file's, because WholeFileWriteReason and
// WriteWholeFile pass codes straight through without mapping.
static_assert(kOldBytesBeside == whole_file::kOldBytesBeside && kNotThisRunsFile == whole_file::kNotThisRunsFile &&
              kUntrustedLink == whole_file::kUntrustedLink);

namespace {
// The host's work files, apart from the module's.
constexpr wchar_t kWorkPrefix[] = L"~zw";
}  // namespace

int WriteWholeFile(const wchar_t* path, const void* data, size_t size) {
  return whole_file::Write(path, data, size, kWorkPrefix);
}

void GuardWritesOnCtrlC() { whole_file::GuardStepsOnCtrlC(); }

const char* WholeFileWriteReason(int error) { return whole_file::ErrorWords(error); }

std::wstring OldBytesCopyOf(const wchar_t* path, std::wstring* notOurs) {
  return whole_file::OldBytesCopy(path, kWorkPrefix, notOurs);
}

void LimitWholeFileWritesForTests(long long bytes, int wholeFirst, int cutFiles, bool failing) {
  whole_file::LimitForTests(bytes, wholeFirst, cutFiles, failing);
}

void EndWriteHelperForTests() { unix_side::EndForTests(); }

bool WriteHelperStartedForTests() { return unix_side::StartedForTests(); }
