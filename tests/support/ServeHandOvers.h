#pragma once
// Serving a synchronizer's hand-overs on the test's thread (which plays the
// user-interface thread) while waiting for a condition.

#include <chrono>
#include <functional>
#include <thread>

#include "IdSync.h"
#include "Patience.h"

namespace TestSupport {

/// Runs ASync's pending hand-overs until APredicate holds; false after AMs.
inline bool ServeUntil(TIdSynchronizer& ASync, const std::function<bool()>& APredicate, int AMs = cPatienceMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    if (!ASync.RunPending()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace TestSupport
