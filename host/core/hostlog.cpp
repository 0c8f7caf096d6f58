#include "hostlog.h"

#include <cstdio>

namespace {
bool verbose = false;
}

bool GetHostVerbose() { return verbose; }
void SetHostVerbose(bool on) { verbose = on; }

void HostLogLine(const char* text) {
  if (!verbose || !text) return;
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}
