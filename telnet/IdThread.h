#pragma once
// A looping background thread: calls Run pass after pass until it is asked
// to stop or a pass raises. The error that ended it is recorded and reported
// to OnException, if assigned, and otherwise to no one.

#include <exception>
#include <functional>
#include <memory>
#include <string>

class TIdSynchronizer;

class TIdThread {
 public:
  using TIdExceptionThreadEvent = std::function<void(TIdThread* AThread, const std::exception_ptr& AException)>;

  /// ALoop false runs Run once. The thread does not start before Start, which a
  /// derived class calls at the end of its own constructor when not ACreateSuspended.
  /// ACreateSuspended and AName are part of the component's interface; the base reads neither.
  explicit TIdThread(bool ACreateSuspended = true, bool ALoop = true, std::string AName = {});
  /// Asks the thread to stop and waits for it.
  virtual ~TIdThread();
  TIdThread(const TIdThread&) = delete;
  TIdThread& operator=(const TIdThread&) = delete;

  /// Starts the operating-system thread; raises when it cannot be created.
  void Start();
  /// Asks the thread to stop after the pass in progress; returns at once.
  void Terminate();
  /// Returns when the thread has ended. On the synchronizer's main thread it
  /// keeps running hand-over requests while it waits; for a thread that has
  /// already ended it returns at once and runs none.
  void WaitFor();
  /// Asks the thread to stop and waits for it without running any of its
  /// hand-overs: the one it waits for, and any it asks for later, end it with
  /// EIdConnClosedGracefully instead.
  void Abandon();

  /// Asked to stop, or not running the loop any more.
  bool Stopped() const;
  /// True once the thread body has returned (or the thread never started).
  bool Finished() const;

  /// Class name and message of the error that ended the thread, empty if none.
  std::string TerminatingExceptionClass() const;
  std::string TerminatingException() const;

  /// Runs AMethod on the main thread (see TIdSynchronizer).
  void Synchronize(const std::function<void()>& AMethod);

  /// Part of the component's interface; the reader leaves it unassigned.
  TIdExceptionThreadEvent OnException;
  /// Part of the component's interface; false: the owner releases the thread object.
  bool FreeOnTerminate = false;

  /// The synchronizer used by Synchronize and WaitFor (the process's one by default).
  void SetSynchronizer(TIdSynchronizer* ASynchronizer);

  /// Operating-system threads of this class that were started and not yet
  /// joined, process-wide: tests compare it with a baseline to find a leaked
  /// thread without counting threads that other libraries start.
  static int LiveThreads();

 protected:
  /// One pass of the loop.
  virtual void Run() = 0;

 private:
  void Execute();
  void Join();

  bool fLoop;
  struct TState;
  std::unique_ptr<TState> f;
};
