#include <gtest/gtest.h>

#include "frame/module.h"
#include "host.h"

// The module's code and resources are linked into this program, which stands in for the
// module's instance handle. Its classes are registered once, as the host does when it
// loads the module.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  SetModuleInstance(GetModuleHandle(nullptr));
  GetCOREInterface()->SetQuietMode(true);
  LibInitialize();
  for (int i = 0; i < LibNumberClasses(); ++i) GetClassRegistry().Add(LibClassDesc(i));
  return RUN_ALL_TESTS();
}
