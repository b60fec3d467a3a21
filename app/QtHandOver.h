#pragma once
// Plugs the Qt event loop into the hand-over of work from the reader thread.
//
// Each queued hand-over writes to an eventfd that a QSocketNotifier watches on
// the user-interface thread; its slot drains the counter and runs the pending
// hand-overs. The notifier fires in any loop of that thread, a message box's
// nested loop included. The reader only writes to a descriptor: no Qt object
// or allocation crosses threads, so what orders a hand-over is the
// synchronizer's own mutex, which ThreadSanitizer sees.

#include <functional>
#include <memory>

class QSocketNotifier;
class TIdSynchronizer;

class TQtWakeUp {
 public:
  /// The calling thread (which must have a Qt event loop) becomes
  /// ASynchronizer's main thread; every request wakes that loop.
  explicit TQtWakeUp(TIdSynchronizer& ASynchronizer);
  /// Puts back the wake-up that was plugged in before.
  ~TQtWakeUp();
  TQtWakeUp(const TQtWakeUp&) = delete;
  TQtWakeUp& operator=(const TQtWakeUp&) = delete;

 private:
  struct TSignal;
  TIdSynchronizer& fSynchronizer;
  std::function<void()> fPrevious;
  std::shared_ptr<TSignal> fSignal;  // shared with copies of the wake-up a reader still holds
  std::unique_ptr<QSocketNotifier> fNotifier;
};
