#include <gtest/gtest.h>

#include "custcont.h"
#include "host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GetCOREInterface()->SetQuietMode(true);
  InitCustomControls();
  return RUN_ALL_TESTS();
}
