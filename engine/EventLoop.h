#pragma once
// The tools' one event loop: every switch of a command is served by one thread
// that sleeps in epoll until a socket is ready, a time has come or a stop is
// asked for. Nothing here polls on an interval: a room of switches in their
// off time costs no wake-ups.

#include <chrono>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <utility>

namespace PlugboardEngine {

using TClock = std::chrono::steady_clock;
using TTime = TClock::time_point;

/// No time limit.
inline constexpr TTime cNever = TTime::max();

class TEventLoop {
 public:
  using TCallback = std::function<void()>;
  /// Gets the events that were ready (EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP).
  using TReadyCallback = std::function<void(std::uint32_t AEvents)>;
  /// A timer's place in the queue: its time, then the order it was set in.
  using TTimerId = std::pair<TTime, std::uint64_t>;
  using TStopListenerId = std::uint64_t;

  /// Raises std::system_error when the system gives no epoll descriptor.
  TEventLoop();
  ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  /// Calls AOnReady each time AFd is ready for AEvents (EPOLLIN, EPOLLOUT;
  /// an error or hang-up counts as ready for both), until Unwatch. One watch
  /// per descriptor: a second call replaces the first (with the same events,
  /// without asking the system). Raises std::system_error when epoll refuses
  /// the descriptor.
  void Watch(int AFd, std::uint32_t AEvents, TReadyCallback AOnReady);
  /// Ends the watch. Safe inside a callback, for any watch.
  void Unwatch(int AFd);
  /// Ends the watch of a descriptor that the caller closes right after, and
  /// that no other descriptor shares: closing it takes it out of epoll.
  void UnwatchClosing(int AFd) { fWatches.erase(AFd); }

  /// Calls ADue once, at AWhen or soon after (never before).
  TTimerId At(TTime AWhen, TCallback ADue);
  /// A timer that has not fired yet does not fire; others are ignored.
  void Cancel(const TTimerId& ATimer);

  /// From now on every wait ends at once as stopped: a stop reaches each
  /// session wherever it waits. Called once more, it does nothing.
  void Stop();
  bool Stopping() const { return fStopping; }
  /// AOnStop runs when Stop is called (at once when it was), once.
  TStopListenerId OnStop(TCallback AOnStop);
  void RemoveOnStop(TStopListenerId AId);

  /// Stop on the first of these signals (blocked for the process from now on
  /// and read through a signalfd, so a signal never interrupts a session half
  /// way). StopSignal tells which one came; 0 for none. Raises std::system_error.
  void StopOnSignals(std::initializer_list<int> ASignals);
  int StopSignal() const { return fStopSignal; }
  /// Gives the signals back their default action and unblocks them; the one
  /// that stopped the loop is raised again, and ends the process as it would
  /// have without us (the caller's stdio is flushed first).
  void RestoreSignals();

  /// ABeforeSleep runs each time the loop is about to wait for the system
  /// (output kept while the loop was busy can go out then, in one write).
  void SetBeforeSleep(TCallback ABeforeSleep) { fBeforeSleep = std::move(ABeforeSleep); }

  /// Serves watches and timers until ADone answers true. When nothing is left
  /// that could ever make it true (no watch, no timer), it stops the loop, so
  /// that whoever still waits ends as stopped instead of hanging.
  void Run(const std::function<bool()>& ADone);

 private:
  struct TWatch {
    std::uint32_t fEvents;
    std::uint32_t fGeneration;  // tells an event for an earlier watch of the same number from this one
    TReadyCallback fOnReady;
  };
  // Milliseconds epoll may sleep: until the first timer, rounded up so that
  // it never wakes early and spins; -1 without a timer.
  int SleepMs() const;
  void RunDueTimers();
  void ReadSignal();

  int fEpoll = -1;
  std::unordered_map<int, TWatch> fWatches;
  std::uint32_t fGenerations = 0;
  std::map<TTimerId, TCallback> fTimers;
  std::uint64_t fTimerSequence = 0;
  std::map<TStopListenerId, TCallback> fStopListeners;
  TStopListenerId fStopListenerSequence = 0;
  bool fStopping = false;
  TCallback fBeforeSleep;
  int fSignalFd = -1;
  sigset_t fSignals{};
  sigset_t fMaskBefore{};
  int fStopSignal = 0;
};

/// A room of switches takes a descriptor each: the soft limit of open
/// descriptors is raised as far as the hard limit allows (epoll has no limit
/// of its own, unlike select). Answers the soft limit now in force.
rlim_t RaiseDescriptorLimit();

}  // namespace PlugboardEngine
