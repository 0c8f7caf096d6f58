#include <gtest/gtest.h>

#include "custcont.h"
#include "frame/module.h"
#include "host.h"
#include "tests_ended.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The module's resources are linked into the test program.
  SetModuleInstance(GetModuleHandle(nullptr));
  GetCOREInterface()->SetQuietMode(true);
  InitCustomControls();
  return RunTestsToTheEnd();
}
