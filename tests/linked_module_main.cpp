#include <gtest/gtest.h>

#include "linked_module.h"
#include "tests_ended.h"

// The main of the test areas that link the module in.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartLinkedModule();
  return RunTestsToTheEnd();
}
