/*
 * Runs callbacks for ready descriptors, due timers and a stop, without locks, so its calls belong
 * on one thread. Run repeats one pass: ask ADone, sleep in epoll_wait no longer than the first
 * timer allows, hand events to their watches, then run due timers. Callbacks may change the maps
 * that Run and Stop walk, so each is copied or moved out before it is called. Signals arrive
 * through one more watched descriptor, whose reader calls Stop.
 */
#include "EventLoop.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace PlugboardEngine {

namespace {

[[noreturn]] void RaiseErrno(const char* AWhat) { throw std::system_error(errno, std::generic_category(), AWhat); }

// An epoll event's data: the descriptor, and the generation of its watch.
std::uint64_t EventData(int AFd, std::uint32_t AGeneration) {
  // Generation 3 of descriptor 7 gives 0x0000000300000007; Run takes the halves apart again.
  return (static_cast<std::uint64_t>(AGeneration) << 32) | static_cast<std::uint32_t>(AFd);
}

}  // namespace

TEventLoop::TEventLoop() : fEpoll(::epoll_create1(EPOLL_CLOEXEC)) {
  if (fEpoll < 0) RaiseErrno("epoll_create1");
}

TEventLoop::~TEventLoop() {
  if (fSignalFd >= 0) {
    ::close(fSignalFd);
    ::sigprocmask(SIG_SETMASK, &fMaskBefore, nullptr);
  }
  ::close(fEpoll);
}

void TEventLoop::Watch(int AFd, std::uint32_t AEvents, TReadyCallback AOnReady) {
  const auto found = fWatches.find(AFd);
  // The generation stays the same here, so an event already fetched in this round goes to the new
  // callback.
  if (found != fWatches.end() && found->second.fEvents == AEvents) {
    found->second.fOnReady = std::move(AOnReady);
    return;
  }
  const bool known = found != fWatches.end();
  epoll_event event{};
  event.events = AEvents;
  const std::uint32_t generation = ++fGenerations;
  event.data.u64 = EventData(AFd, generation);
  if (::epoll_ctl(fEpoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, AFd, &event) != 0) RaiseErrno("epoll_ctl");
  fWatches[AFd] = {AEvents, generation, std::move(AOnReady)};
}

void TEventLoop::Unwatch(int AFd) {
  if (fWatches.erase(AFd) == 0) return;
  ::epoll_ctl(fEpoll, EPOLL_CTL_DEL, AFd, nullptr);
}

TEventLoop::TTimerId TEventLoop::At(TTime AWhen, TCallback ADue) {
  const TTimerId id{AWhen, ++fTimerSequence};
  fTimers.emplace(id, std::move(ADue));
  return id;
}

void TEventLoop::Cancel(const TTimerId& ATimer) { fTimers.erase(ATimer); }

void TEventLoop::Stop() {
  if (fStopping) return;
  fStopping = true;
  // Each listener resumes a waiter, which may remove or (finding the loop
  // stopping) not add others: take them one at a time.
  while (!fStopListeners.empty()) {
    const auto first = fStopListeners.begin();
    const TCallback onStop = std::move(first->second);
    fStopListeners.erase(first);
    onStop();
  }
}

TEventLoop::TStopListenerId TEventLoop::OnStop(TCallback AOnStop) {
  const TStopListenerId id = ++fStopListenerSequence;
  if (fStopping) {
    // Runs before the caller has its id. That id names no entry, so removing it later does
    // nothing.
    AOnStop();
  } else {
    fStopListeners.emplace(id, std::move(AOnStop));
  }
  return id;
}

void TEventLoop::RemoveOnStop(TStopListenerId AId) { fStopListeners.erase(AId); }

void TEventLoop::StopOnSignals(std::initializer_list<int> ASignals) {
  sigemptyset(&fSignals);
  for (const int signal : ASignals) sigaddset(&fSignals, signal);
  // Blocked before the signalfd is read: an unblocked signal would take its usual action instead
  // of waiting there. The old mask is kept for RestoreSignals and the destructor.
  if (::sigprocmask(SIG_BLOCK, &fSignals, &fMaskBefore) != 0) RaiseErrno("sigprocmask");
  fSignalFd = ::signalfd(-1, &fSignals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fSignalFd < 0) RaiseErrno("signalfd");
  Watch(fSignalFd, EPOLLIN, [this](std::uint32_t) { ReadSignal(); });
}

void TEventLoop::ReadSignal() {
  signalfd_siginfo info{};
  if (::read(fSignalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
  if (fStopSignal == 0) fStopSignal = static_cast<int>(info.ssi_signo);
  Stop();
}

void TEventLoop::RestoreSignals() {
  if (fSignalFd < 0) return;
  Unwatch(fSignalFd);
  ::close(fSignalFd);
  // Tells the destructor, and a second call, that there is nothing left to restore.
  fSignalFd = -1;
  // The default actions come back before the mask does, so a signal still pending meets them once
  // it is unblocked.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&fSignals, signal) == 1) ::signal(signal, SIG_DFL);
  }
  ::sigprocmask(SIG_SETMASK, &fMaskBefore, nullptr);
  // The signalfd took it: raised again, it ends the program as it would have.
  if (fStopSignal != 0) {
    // A signal that ends the process skips the flushing a normal exit does, so buffered output
    // would be lost.
    std::fflush(nullptr);
    ::raise(fStopSignal);
  }
}

int TEventLoop::SleepMs() const {
  if (fTimers.empty()) return -1;
  const auto left = fTimers.begin()->first.first - TClock::now();
  if (left <= TClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // At most one day, which keeps the value within int: 25 hours, 90,000,000 ms, become 86,400,000.
  // Waking then with no timer due only starts another pass.
  return ms > 86'400'000 ? 86'400'000 : static_cast<int>(ms);
}

void TEventLoop::RunDueTimers() {
  // Read once: a timer that a callback sets for later than this waits for the next pass, so ADone
  // and the sockets get their turn.
  const TTime now = TClock::now();
  while (!fTimers.empty() && fTimers.begin()->first.first <= now) {
    const auto first = fTimers.begin();
    const TCallback due = std::move(first->second);
    fTimers.erase(first);
    due();
  }
}

void TEventLoop::Run(const std::function<bool()>& ADone) {
  std::array<epoll_event, 64> events{};
  while (!ADone()) {
    // The signalfd's own watch does not count as work; otherwise the loop would sleep on with only
    // a signal to wake it.
    const bool onlySignals = fWatches.size() == (fSignalFd >= 0 ? 1u : 0u);
    if (onlySignals && fTimers.empty()) {
      // Nothing could ever wake a waiter: end them as stopped.
      if (fStopping) return;
      Stop();
      continue;
    }
    const int sleepMs = SleepMs();
    if (sleepMs != 0 && fBeforeSleep) fBeforeSleep();
    const int count = ::epoll_wait(fEpoll, events.data(), static_cast<int>(events.size()), sleepMs);
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("epoll_wait");
    }
    for (int i = 0; i < count; ++i) {
      const int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
      const auto generation = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
      const auto found = fWatches.find(fd);
      // Unwatched, or watched anew, by an earlier callback of this round.
      if (found == fWatches.end() || found->second.fGeneration != generation) continue;
      // A copy, because the callback may unwatch or replace its own watch, which would destroy the
      // function while it runs.
      const TReadyCallback onReady = found->second.fOnReady;
      onReady(events[i].events);
    }
    RunDueTimers();
  }
}

rlim_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    // A refused raise leaves the old soft limit in force, so that is the answer.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return before;
  }
  return limit.rlim_cur;
}

}  // namespace PlugboardEngine
