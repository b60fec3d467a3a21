// Cases whose outcome the summary must count right: one passes, one skips,
// one crashes, and one fails in its suite's set-up (GoogleTest shows that
// case as skipped, yet the program fails). Their names say that they fail
// and skip on purpose, wherever a reader meets them.

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Deliberately, Passes) {}
TEST(Deliberately, Skips) { GTEST_SKIP() << "skipped on purpose"; }
TEST(Deliberately, Crashes) { std::abort(); }

class DeliberatelyFailingSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ADD_FAILURE() << "the suite's set-up fails on purpose"; }
};
TEST_F(DeliberatelyFailingSetUp, Case) {}
