#include "file_kind.h"

#include <windows.h>

namespace file_kind {

namespace {
constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which MinGW's headers lack
}

Kind Of(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  // Wine has no attributes for a name that is neither file nor folder (nor a character
  // device or a pipe, which it opens).
  bool special = false;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_CANT_RESOLVE_FILENAME) return kLoop;
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return kMissing;
    special = e == ERROR_INVALID_PARAMETER;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return kFolder;
  }
  // No access asked for: opening a pipe this way does not wait for its other end.
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Wine opens no socket: "no such device"; a block device is refused.
    if (!special) return kUnknown;
    return GetLastError() == kNoSuchDevice ? kSocket : kSpecial;
  }
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_PIPE ? kPipe : type == FILE_TYPE_CHAR ? kDevice : kPlain;
}

}  // namespace file_kind
