/*
 * Runs every host UI test with quiet mode on and custom controls initialised first.
 */
#include <gtest/gtest.h>

#include "custcont.h"
#include "host.h"
#include "tests_ended.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GetCOREInterface()->SetQuietMode(true);
  InitCustomControls();
  return RunTestsToTheEnd();
}
