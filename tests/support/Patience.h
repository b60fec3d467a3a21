#pragma once
// How long tests wait for a condition. Generous, for a sanitizer build on a
// loaded machine (a passing test never waits this long), and well under every
// CTest time-out (120 s and more), so that a stuck wait fails with its own
// message instead of being killed. Every wait is for a condition, never a
// fixed time as proof.

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

inline constexpr std::chrono::seconds cPatience{30};
inline constexpr int cPatienceMs = static_cast<int>(std::chrono::milliseconds(cPatience).count());

/// Polls ACondition every AEvery until it holds or AMs have passed; answers
/// whether it held. A costly condition (one that runs a program) asks less often.
inline bool WaitUntil(const std::function<bool()>& ACondition, int AMs = cPatienceMs,
                      std::chrono::microseconds AEvery = std::chrono::microseconds(200)) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(AEvery);
  }
  return true;
}

}  // namespace TestSupport
