#pragma once
// Guards for tests that run the whole application or hold back hand-overs:
// each puts back on its way out what it changed, even when a check failed.

#include <QApplication>
#include <functional>
#include <utility>

#include "IdSync.h"

/// Replaces ASynchronizer's wake-up while it lives; the previous one comes back.
class TWakeUpOverride {
 public:
  TWakeUpOverride(TIdSynchronizer& ASynchronizer, std::function<void()> AWakeUp)
      : fSynchronizer(ASynchronizer), fPrevious(ASynchronizer.SetWakeUp(std::move(AWakeUp))) {}
  ~TWakeUpOverride() { fSynchronizer.SetWakeUp(std::move(fPrevious)); }
  TWakeUpOverride(const TWakeUpOverride&) = delete;
  TWakeUpOverride& operator=(const TWakeUpOverride&) = delete;

 private:
  TIdSynchronizer& fSynchronizer;
  std::function<void()> fPrevious;
};

/// The test binary's loop outlives closed windows; a test that lets the last
/// window end the loop (as the application does) gets that back afterwards.
class TQuitOnLastWindowGuard {
 public:
  TQuitOnLastWindowGuard() = default;
  ~TQuitOnLastWindowGuard() { QApplication::setQuitOnLastWindowClosed(false); }
  TQuitOnLastWindowGuard(const TQuitOnLastWindowGuard&) = delete;
  TQuitOnLastWindowGuard& operator=(const TQuitOnLastWindowGuard&) = delete;
};
