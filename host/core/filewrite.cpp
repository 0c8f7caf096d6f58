#include "filewrite.h"

#include <cerrno>

#include "whole_file.h"

static_assert(kOldBytesBeside == whole_file::kOldBytesBeside);

namespace {
// The host's work files, apart from the module's.
constexpr wchar_t kWorkPrefix[] = L"~zw";
}  // namespace

int WriteWholeFile(const wchar_t* path, const void* data, size_t size) {
  return whole_file::Write(path, data, size, kWorkPrefix);
}

const char* WholeFileWriteReason(int error) {
  switch (error) {
    case 0: return "written";
    case ENOSPC:
    case EIO: return "the disk did not take all of it (full, or failing)";
    case EBUSY: return "another program (another run?) had it open all the while this one waited";
    case EACCES: return "access was refused (a read-only file, or a folder of that name)";
    case ENOENT: return "its folder does not exist";
    case ENAMETOOLONG: return "the name is too long";
    case EINVAL: return "the name is not one a file can have";
    case EEXIST: return "no new file could be made beside it";
    case whole_file::kOldBytesBeside:
      return "a write killed while it wrote the file left its old bytes beside it (~zw….old), which another write "
             "could lose: put them back or remove that copy first";
    default: return "the system refused it";
  }
}

std::wstring OldBytesCopyOf(const wchar_t* path) { return whole_file::OldBytesCopy(path, kWorkPrefix); }

void LimitWholeFileWritesForTests(long long bytes, int wholeFirst, int cutFiles, bool failing) {
  whole_file::LimitForTests(bytes, wholeFirst, cutFiles, failing);
}
