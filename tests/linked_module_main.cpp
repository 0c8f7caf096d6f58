#include <gtest/gtest.h>

#include "linked_module.h"

// The main of the test areas that link the module in.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartLinkedModule();
  return RUN_ALL_TESTS();
}
