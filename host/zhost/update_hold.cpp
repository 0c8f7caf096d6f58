#include "update_hold.h"

#include <cstdio>

#include "text.h"

namespace {

// The file a name stands for, told alike however it is named: its final name (symbolic
// links followed) when it exists, else its full name; in one letter case, as Windows takes
// names.
std::wstring FileIdentity(const std::wstring& path) {
  std::wstring name;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    std::wstring resolved(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, resolved.data(), DWORD(resolved.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < resolved.size()) name = resolved.substr(0, n);
    CloseHandle(h);
  }
  if (name.empty()) {
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    name = n > 0 && n < full.size() ? full.substr(0, n) : path;
  }
  if (!name.empty()) CharLowerBuffW(name.data(), DWORD(name.size()));
  return name;
}

}  // namespace

UpdateHold::UpdateHold(const std::wstring& path) {
  // A named object, not a lock on the file: the file is replaced by a move at the end, which
  // the system refuses while anyone has it open.
  unsigned long long hash = 14695981039346656037ull;
  for (wchar_t c : FileIdentity(path)) hash = (hash ^ unsigned(c)) * 1099511628211ull;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\zhost-update-%016llx", hash);
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  if (!mutex_) return;
  // (An owner that ended without letting go leaves it abandoned: taken all the same.)
  if (WaitForSingleObject(mutex_, 1000) != WAIT_TIMEOUT) return;
  std::fprintf(stderr, "zhost: waiting for %s: another run is updating it\n", Utf8(path).c_str());
  std::fflush(stderr);
  WaitForSingleObject(mutex_, INFINITE);
}

UpdateHold::~UpdateHold() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}
