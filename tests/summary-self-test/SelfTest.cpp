// Cases whose outcome the summary must count right: one passes, one skips,
// one crashes, and one fails in its suite's set-up (GoogleTest shows that
// case as skipped, yet the program fails).

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Summary, Passes) {}
TEST(Summary, Skips) { GTEST_SKIP() << "skipped on purpose"; }
TEST(Summary, Crashes) { std::abort(); }

class FailingSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ADD_FAILURE() << "the suite's set-up fails on purpose"; }
};
TEST_F(FailingSetUp, Case) {}
