/*
 * Runs the zhost tests after parsing the gtest flags, setting the host to quiet mode and
 * registering the archive classes first.
 */
#include <gtest/gtest.h>

#include "host.h"
#include "scene_archive.h"
#include "tests_ended.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GetCOREInterface()->SetQuietMode(true);
  RegisterArchiveClasses();
  return RunTestsToTheEnd();
}
