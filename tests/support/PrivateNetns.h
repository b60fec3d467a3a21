#pragma once
// For tests that must never run on a network shared with anything else (a
// cluster fencer that could reach real machines, say): the test command runs
// each pass in a network namespace of its own with only a loopback and sets
// PLUGBOARD_PRIVATE_NETNS=1 there (scripts/test.sh). Elsewhere such a test
// skips, saying why:
//
//   TEST(Fencer, ...) {
//     PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
//     ...
//   }

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace TestSupport {

inline constexpr const char* cPrivateNetnsVariable = "PLUGBOARD_PRIVATE_NETNS";
inline constexpr const char* cNotInPrivateNetns = "runs only inside the test command's private network namespace";

/// Whether the test command says this process runs in its private network namespace.
inline bool InPrivateNetns() {
  const char* Value = std::getenv(cPrivateNetnsVariable);
  return Value != nullptr && std::string_view(Value) == "1";
}

}  // namespace TestSupport

// A macro: GTEST_SKIP must return from the test itself.
#define PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS()                                            \
  do {                                                                                  \
    if (!::TestSupport::InPrivateNetns()) GTEST_SKIP() << ::TestSupport::cNotInPrivateNetns; \
  } while (false)
