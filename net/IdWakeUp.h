#pragma once
// A wake-up descriptor for a thread that sleeps in poll beside a socket:
// another thread signals it once, and from then on it stays readable, so a
// waiter that comes to poll after the signal returns at once as well.

class TIdWakeUp {
 public:
  /// Raises EIdSocketError when the system gives no descriptor.
  TIdWakeUp();
  ~TIdWakeUp();
  TIdWakeUp(const TIdWakeUp&) = delete;
  TIdWakeUp& operator=(const TIdWakeUp&) = delete;

  /// Makes Fd readable for good; any thread, any number of times.
  void Signal() const;
  /// For poll (POLLIN).
  int Fd() const { return fFd; }

 private:
  int fFd;
};
