#include <gtest/gtest.h>

#include "frame/module.h"
#include "host.h"
#include "tests_ended.h"

// The module's code and resources are linked into this program, which stands in for the
// module's instance handle.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  SetModuleInstance(GetModuleHandle(nullptr));
  GetCOREInterface()->SetQuietMode(true);
  return RunTestsToTheEnd();
}
