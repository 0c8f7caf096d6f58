#include "update_hold.h"

#include <cstdio>

#include "text.h"
#include "whole_file.h"

namespace {

// The file a name stands for, told alike however it is named (links followed, in full), in
// one letter case, as Windows takes names.
std::wstring FileIdentity(const std::wstring& path) {
  std::wstring name = whole_file::RealName(path.c_str());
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
