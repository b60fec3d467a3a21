#include "QtHandOver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "IdSync.h"

// The eventfd lives as long as the last copy of the wake-up: a reader that
// took a copy just before the unplug still writes to an open descriptor.
struct TQtWakeUp::TSignal {
  int Fd;
  TSignal() : Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (Fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  ~TSignal() { ::close(Fd); }
  TSignal(const TSignal&) = delete;
  TSignal& operator=(const TSignal&) = delete;

  void Raise() const {
    const std::uint64_t One = 1;
    // Only fails when the counter is full, and then the loop is woken already.
    [[maybe_unused]] const ssize_t Written = ::write(Fd, &One, sizeof One);
  }
  void Drain() const {
    std::uint64_t Count;
    [[maybe_unused]] const ssize_t Read = ::read(Fd, &Count, sizeof Count);
  }
};

TQtWakeUp::TQtWakeUp(TIdSynchronizer& ASynchronizer)
    : fSynchronizer(ASynchronizer), fSignal(std::make_shared<TSignal>()) {
  fNotifier = std::make_unique<QSocketNotifier>(fSignal->Fd, QSocketNotifier::Read);
  // Drained before running: a request queued meanwhile raises it again, and
  // the next loop (a nested one too) sees it.
  QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [Signal = fSignal.get(), &ASynchronizer] {
    Signal->Drain();
    ASynchronizer.RunPending();
  });
  ASynchronizer.SetMainThread(std::this_thread::get_id());
  fPrevious = ASynchronizer.SetWakeUp([Signal = std::shared_ptr<const TSignal>(fSignal)] { Signal->Raise(); });
}

TQtWakeUp::~TQtWakeUp() {
  // A request that raised only this wake-up is not lost: the one put back is raised once.
  const std::function<void()> Previous = fPrevious;
  fSynchronizer.SetWakeUp(std::move(fPrevious));
  fNotifier.reset();
  if (Previous) Previous();
}
