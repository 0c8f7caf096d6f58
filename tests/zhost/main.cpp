#include <gtest/gtest.h>

#include "host.h"
#include "scene_archive.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GetCOREInterface()->SetQuietMode(true);
  RegisterArchiveClasses();
  return RUN_ALL_TESTS();
}
