// File-write benchmark: what a write over an existing file (644, replaced by a new one that the
// machine's side gives its group, mode and attributes) costs beside the write of a new file of
// the same bytes, in one process, the two taken in turn (new, replaced, replaced, new, ...) so
// that a drift of the machine's speed falls on both. Run by hand, under Wine:
//   replace_bench.exe FOLDER [files] [bytes]     (default 200 files of 100000 bytes)
// FOLDER: an empty folder of the user's (a Windows name, e.g. Z:\tmp\bench). Prints the median
// and quartiles of each kind, per file, and the median of the pairs' differences; the one start
// of the machine's side (the first replaced file of the process) is printed apart.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "filewrite.h"

namespace {

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// One write, timed; negative when it failed.
double Timed(const std::wstring& path, const std::string& bytes) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  const int error = WriteWholeFile(path.c_str(), bytes.data(), bytes.size());
  QueryPerformanceCounter(&end);
  if (error) {
    std::fprintf(stderr, "replace_bench: %ls: %s\n", path.c_str(), WholeFileWriteReason(error));
    return -1;
  }
  return Ms(start, end);
}

double At(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("%-26s median %7.2f ms   quartiles %7.2f .. %7.2f ms   (%zu files)\n", what, At(ms, 0.5), At(ms, 0.25),
              At(ms, 0.75), ms.size());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: replace_bench.exe FOLDER [files] [bytes]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  const int files = argc > 2 ? std::max(2, _wtoi(argv[2])) : 200;
  const size_t size = argc > 3 ? size_t(std::max(1, _wtoi(argv[3]))) : 100000;
  std::string bytes(size, 'z');
  auto name = [&](const wchar_t* kind, int i) { return folder + kind + std::to_wstring(i) + L".bin"; };

  // The files to be replaced, and the first replace apart (it starts the machine's side).
  for (int i = 0; i < files; ++i)
    if (Timed(name(L"old", i), bytes) < 0) return 1;
  const double first = Timed(name(L"old", 0), bytes);
  if (first < 0) return 1;

  std::vector<double> made, replaced, differences;
  for (int i = 0; i < files; ++i) {
    bytes[0] = char('a' + i % 26);
    const bool newFirst = (i & 1) == 0;
    double a = 0, b = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == newFirst) {
        a = Timed(name(L"new", i), bytes);
      } else {
        b = Timed(name(L"old", i), bytes);
      }
    }
    if (a < 0 || b < 0) return 1;
    made.push_back(a);
    replaced.push_back(b);
    differences.push_back(b - a);
    DeleteFileW(name(L"new", i).c_str());
  }
  for (int i = 0; i < files; ++i) DeleteFileW(name(L"old", i).c_str());
  std::printf("%d files of %zu bytes, each kind in turn\n", files, size);
  Report("new file", made);
  Report("over an existing 644 file", replaced);
  Report("difference, pair by pair", differences);
  std::printf("%-26s %7.2f ms (once per process)\n", "first replace", first);
  return 0;
}
