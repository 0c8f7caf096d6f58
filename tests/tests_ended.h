// The last line of a test program, written only when its tests ran to their end. Under Wine a
// program whose stack overflowed ends with exit code 0 and says nothing: only this line tells
// a finished run from a crashed one, so the test runs require it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

inline int RunTestsToTheEnd() {
  const int result = RUN_ALL_TESTS();
  std::printf("tests ended with %d\n", result);
  std::fflush(stdout);
  return result;
}
