#include "update_hold.h"

#include <cstdio>
#include <string>

#include "text.h"

namespace {

// The holds are byte locks in one file of the machine's temporary folder, one byte for each
// file (by its number on its disk, which all its names share). Wine keeps such a lock as one
// of the machine's, so that runs on other Wine servers see it, and lets it go with the
// process however it ends. Not a lock on the scene itself: the scene is replaced by a move at
// the end, which Wine refuses while anyone has it open.
constexpr wchar_t kHoldsFolder[] = L"\\\\?\\unix\\tmp\\";

// The number of path's file on its disk; false when there is no such file.
bool FileNumber(const std::wstring& path, unsigned long long& number) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  number = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return known;
}

// The user's file of holds, made when missing. Only a plain file of one name is taken: a name
// another user put there (a link somewhere else) is never written through, and never made.
HANDLE OpenHolds(std::string& problem) {
  wchar_t user[256] = L"";
  DWORD size = 256;
  if (!GetUserNameW(user, &size)) wcscpy(user, L"user");
  const std::wstring name = std::wstring(kHoldsFolder) + L"zhost-holds-" + user;
  for (int attempt = 0; attempt < 2; ++attempt) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // (Write access: Wine shows the other servers only the locks of a file open to write.)
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
      h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1 && info.nFileSizeLow == 0 &&
        info.nFileSizeHigh == 0 && GetFileType(h) == FILE_TYPE_DISK)
      return h;
    CloseHandle(h);
    break;
  }
  problem = "cannot take the hold that keeps merges into one scene apart (/tmp/zhost-holds-" + Utf8(user) +
            " is not a file of this user's that zhost can lock)";
  return INVALID_HANDLE_VALUE;
}

}  // namespace

UpdateHold::UpdateHold(const std::wstring& path) {
  unsigned long long number = 0;
  if (!FileNumber(path, number)) return;
  holds_ = OpenHolds(problem_);
  if (holds_ == INVALID_HANDLE_VALUE) return;
  bool said = false;
  for (DWORD waited = 0;; waited += 20) {
    at_ = OVERLAPPED{};
    // Below 2^40, the most Wine locks for the machine.
    const unsigned long long offset = number % (1ull << 40);
    at_.Offset = DWORD(offset);
    at_.OffsetHigh = DWORD(offset >> 32);
    if (LockFileEx(holds_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at_)) {
      // The run before may have replaced the file while this one waited: held only while the
      // name still stands for the file whose hold this is.
      unsigned long long now = 0;
      if (!FileNumber(path, now) || now == number) {
        held_ = true;
        return;
      }
      UnlockFileEx(holds_, 0, 1, 0, &at_);
      number = now;
      continue;
    }
    if (const DWORD code = GetLastError(); code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      problem_ = "cannot take the hold that keeps merges into one scene apart (Windows error " +
                 std::to_string(code) + ")";
      return;
    }
    if (!said && waited >= 1000) {
      std::fprintf(stderr, "zhost: waiting for %s: another run is updating it\n", Utf8(path).c_str());
      std::fflush(stderr);
      said = true;
    }
    Sleep(20);
  }
}

UpdateHold::~UpdateHold() {
  if (holds_ == INVALID_HANDLE_VALUE) return;
  if (held_) UnlockFileEx(holds_, 0, 1, 0, &at_);
  CloseHandle(holds_);
}
