#pragma once
// The hand-over of work from a background thread to the user-interface thread.
//
// A reader calls Synchronize and blocks until its work has run on the main
// thread; an exception thrown there is raised again in the reader. The main
// thread runs queued work when the application's event loop is woken through
// the plugged-in wake-up (the Qt layer signals an eventfd), inside any nested loop,
// and while it waits for a reader to end (ServeUntil). Nothing here knows Qt.

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

class TIdSynchronizer {
 public:
  TIdSynchronizer();
  ~TIdSynchronizer();
  TIdSynchronizer(const TIdSynchronizer&) = delete;
  TIdSynchronizer& operator=(const TIdSynchronizer&) = delete;

  /// The thread that runs hand-overs; by default the thread that created this object.
  void SetMainThread(std::thread::id AId);
  bool IsMainThread() const;

  /// Called from the requesting thread each time work is queued. The
  /// application plugs in something that makes its event loop call RunPending.
  /// Answers the wake-up plugged in before, so that it can be put back.
  std::function<void()> SetWakeUp(std::function<void()> AWakeUp);

  /// Runs AMethod on the main thread and returns when it has returned; raises
  /// again whatever it raised. Called on the main thread, runs it at once.
  /// ARequester names who asks (a thread object), so that its requests can be
  /// withdrawn; a withdrawn request raises EIdConnClosedGracefully instead.
  void Synchronize(const std::function<void()>& AMethod, const void* ARequester = nullptr);

  /// Answers every queued request of ARequester without running it, and every
  /// later one at once, until Readmit: a reader whose connection is being
  /// replaced must end without its last hand-over touching the new one.
  void Withdraw(const void* ARequester);
  void Readmit(const void* ARequester);

  /// Hand-overs queued and not yet run.
  std::size_t Pending() const;

  /// Main thread: runs every queued hand-over, in order. Answers whether any ran.
  bool RunPending();

  /// Main thread: keeps running hand-overs until ADone answers true; when it
  /// already does, returns at once and runs nothing. Whoever changes what
  /// ADone reads calls Notify afterwards. ADone runs outside this object's
  /// lock, so it may ask this synchronizer too (Pending, IsMainThread).
  void ServeUntil(const std::function<bool()>& ADone);

  /// Wakes ServeUntil so that it tests its condition again.
  void Notify();

 private:
  struct TState;
  std::unique_ptr<TState> f;
};

/// The one synchronizer of the process, bound to the thread that first asks for it
/// unless SetMainThread says otherwise.
TIdSynchronizer& MainThreadSynchronizer();
