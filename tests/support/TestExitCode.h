#pragma once
// The exit code of a test program: GoogleTest's, except 77 (CTest's
// SKIP_RETURN_CODE) when something was skipped and nothing failed. A failure
// in a suite's set-up or tear-down marks its cases skipped in the output, but
// UnitTest::Failed() sees it, so such a run keeps failing.

#include <gtest/gtest.h>

namespace TestSupport {

inline constexpr int cSkippedExitCode = 77;

inline int TestExitCode(int ARunAllTestsResult) {
  const auto& Unit = *::testing::UnitTest::GetInstance();
  if (ARunAllTestsResult == 0 && !Unit.Failed() && Unit.skipped_test_count() > 0) return cSkippedExitCode;
  return ARunAllTestsResult;
}

}  // namespace TestSupport
