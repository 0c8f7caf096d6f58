/*
 * Runs every test with the host set to quiet mode first.
 */
#include <gtest/gtest.h>

#include "host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GetCOREInterface()->SetQuietMode(true);
  return RUN_ALL_TESTS();
}
