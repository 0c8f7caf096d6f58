/*
 * Writes log lines to stderr, flushing each at once: ordinary lines only while verbose is on,
 * errors always, with an atomic count of errors logged.
 */
#include "hostlog.h"

#include <atomic>
#include <cstdio>

namespace {
bool verbose = false;
std::atomic<int> errors{0};
}  // namespace

bool GetHostVerbose() { return verbose; }
void SetHostVerbose(bool on) { verbose = on; }

void HostLogLine(const char* text) {
  if (!verbose || !text) return;
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void HostLogError(const char* text) {
  ++errors;
  std::fprintf(stderr, "%s\n", text && *text ? text : "(error without a message)");
  std::fflush(stderr);
}

int GetHostErrorCount() { return errors; }
