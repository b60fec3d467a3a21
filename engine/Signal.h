#pragma once
// What a coroutine of the loop waits on: a wake-up that callbacks fire (a
// socket became ready, a name was found), bounded by a time and cut short by
// the loop's stop. Every wait of a session is one of these: an event or a
// timer, never a poll on an interval.

#include <coroutine>
#include <optional>

#include "EventLoop.h"

namespace PlugboardEngine {

enum class TWaitResult {
  wrReady,     // fired
  wrTimedOut,  // the time given passed first
  wrStopped,   // the loop stopped first
};

/// One coroutine waits at a time. A Fire while nobody waits is kept for the
/// next wait, which then returns at once.
class TSignal {
 public:
  explicit TSignal(TEventLoop& ALoop) : fLoop(ALoop) {}
  ~TSignal() { Disarm(); }
  TSignal(const TSignal&) = delete;
  TSignal& operator=(const TSignal&) = delete;

  TEventLoop& Loop() const { return fLoop; }

  /// Resumes the waiter now, from the caller's callback; the waiter may end
  /// and free this signal before Fire returns.
  void Fire() {
    if (fWaiter) {
      Resume(TWaitResult::wrReady);
    } else {
      fFired = true;
    }
  }

  class TAwaiter {
   public:
    TAwaiter(TSignal& ASignal, TTime AUntil) : fSignal(ASignal), fUntil(AUntil) {}
    bool await_ready() {
      if (std::exchange(fSignal.fFired, false)) return Ready(TWaitResult::wrReady);
      if (fSignal.fLoop.Stopping()) return Ready(TWaitResult::wrStopped);
      if (fUntil != cNever && fUntil <= TClock::now()) return Ready(TWaitResult::wrTimedOut);
      return false;
    }
    void await_suspend(std::coroutine_handle<> AWaiter) { fSignal.Arm(AWaiter, fUntil); }
    TWaitResult await_resume() const { return fSignal.fResult; }

   private:
    bool Ready(TWaitResult AResult) {
      fSignal.fResult = AResult;
      return true;
    }
    TSignal& fSignal;
    TTime fUntil;
  };

  /// Until Fire, AUntil (cNever: no limit) or the loop's stop.
  TAwaiter Wait(TTime AUntil = cNever) { return TAwaiter(*this, AUntil); }

 private:
  void Arm(std::coroutine_handle<> AWaiter, TTime AUntil) {
    fWaiter = AWaiter;
    if (AUntil != cNever) fTimer = fLoop.At(AUntil, [this] {
      fTimer.reset();
      Resume(TWaitResult::wrTimedOut);
    });
    fStopListener = fLoop.OnStop([this] {
      fStopListener.reset();
      Resume(TWaitResult::wrStopped);
    });
  }
  void Disarm() {
    if (fTimer) fLoop.Cancel(*std::exchange(fTimer, std::nullopt));
    if (fStopListener) fLoop.RemoveOnStop(*std::exchange(fStopListener, std::nullopt));
  }
  void Resume(TWaitResult AResult) {
    Disarm();
    fResult = AResult;
    // The last thing done here: the waiter may free this signal.
    std::exchange(fWaiter, {}).resume();
  }

  TEventLoop& fLoop;
  bool fFired = false;
  std::coroutine_handle<> fWaiter;
  TWaitResult fResult = TWaitResult::wrReady;
  std::optional<TEventLoop::TTimerId> fTimer;
  std::optional<TEventLoop::TStopListenerId> fStopListener;
};

}  // namespace PlugboardEngine
