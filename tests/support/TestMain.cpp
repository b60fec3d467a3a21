// main() for test programs without Qt: GoogleTest's own, but a run whose only
// departure from passing is a skip exits with 77 (see TestExitCode.h).

#include <gtest/gtest.h>

#include "TestExitCode.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return TestSupport::TestExitCode(RUN_ALL_TESTS());
}
