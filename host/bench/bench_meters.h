// Clocks and memory readers of the benchmarks, which are run by hand, never by the tests.
#pragma once

#include <windows.h>
#include <psapi.h>

// Wall clock in seconds, from the performance counter.
inline double NowSeconds() {
  static const double perSecond = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) / perSecond;
}

inline double NowMs() { return NowSeconds() * 1000.0; }

// Processor time of the whole process, all threads, kernel and user, in seconds.
inline double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto secs = [](const FILETIME& f) {
    return double((unsigned long long)f.dwHighDateTime << 32 | f.dwLowDateTime) * 1e-7;
  };
  return secs(kernel) + secs(user);
}

// Committed memory of the process now and at its peak, in MB.
inline double CurrentMB() {
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return double(pmc.PagefileUsage) / (1024.0 * 1024.0);
}

inline double PeakMB() {
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return double(pmc.PeakPagefileUsage) / (1024.0 * 1024.0);
}
