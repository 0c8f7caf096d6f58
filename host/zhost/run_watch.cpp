#include "run_watch.h"

#include <windows.h>

namespace {

// Only system calls here: the status file is written from a Ctrl-C's thread too, while the
// main thread may hold the C library's locks.
SRWLOCK statusTurn = SRWLOCK_INIT;
bool runGone = false;

void RemoveStatusFile() {
  wchar_t path[1024];
  const DWORD n = GetEnvironmentVariableW(L"ZHOST_STATUS_FILE", path, 1024);
  if (n > 0 && n < 1024) DeleteFileW(path);
}

// Ctrl-C's handlers run here, in the order the system calls them (a write's last step is
// waited for), as on a Ctrl-C of zhost's own but from a thread that held nothing when it came.
void TakeCtrlC() {
  using Routine = DWORD(WINAPI*)(void*);
  const auto ctrl = reinterpret_cast<Routine>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (ctrl) ctrl(reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_C_EVENT)));
  else TerminateProcess(GetCurrentProcess(), 130);
}

// The run has gone: its status file goes at once, and zhost ends as on its own Ctrl-C.
void TakeRunEnd() {
  AcquireSRWLockExclusive(&statusTurn);
  runGone = true;
  RemoveStatusFile();
  ReleaseSRWLockExclusive(&statusTurn);
  TakeCtrlC();
}

// A read returns a byte the script wrote (an interruption it hands on), or nothing once the pipe
// has no writer left (0 bytes, or a broken pipe), that is once the run has ended, whatever ended
// it (a pipe not opened fails at once). A thread blocked here does not keep the program from
// ending.
DWORD WINAPI Watch(void* pipe) {
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(pipe, &byte, 1, &got, nullptr) && got > 0) TakeCtrlC();
  TakeRunEnd();
  return 0;
}

}  // namespace

void WatchRun() {
  wchar_t path[1024];
  const DWORD n = GetEnvironmentVariableW(L"ZHOST_RUN_PIPE", path, 1024);
  if (n == 0 || n >= 1024) return;
  // (The run's own end of a pipe, through its process's folder: with no writer the read ends at
  // once, and a run that has gone before zhost got here has no such folder, which the open
  // fails for: either is taken as the run's end.)
  HANDLE pipe = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  HANDLE thread = CreateThread(nullptr, 64 * 1024, Watch, pipe, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread) CloseHandle(thread);
}

RunStatusTurn::RunStatusTurn() { AcquireSRWLockExclusive(&statusTurn); }
RunStatusTurn::~RunStatusTurn() { ReleaseSRWLockExclusive(&statusTurn); }
bool RunStatusTurn::RunGone() const { return runGone; }
