// The tools' loop on its own: timers in time order and never early, a wait
// that ends by its wake-up, its time or the loop's stop, and a stop that
// reaches every waiter, from a call or from a signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Signal.h"
#include "Task.h"

namespace {

using namespace PlugboardEngine;
using namespace std::chrono_literals;

TEST(EventLoop, TimersFireInTimeOrderAndNeverEarly) {
  TEventLoop loop;
  const TTime start = TClock::now();
  std::vector<std::pair<int, TClock::duration>> fired;
  const auto at = [&](int AName, std::chrono::milliseconds AAfter) {
    loop.At(start + AAfter, [&, AName] { fired.emplace_back(AName, TClock::now() - start); });
  };
  at(3, 60ms);
  at(1, 20ms);
  at(2, 40ms);
  const TEventLoop::TTimerId cancelled = loop.At(start + 30ms, [&] { fired.emplace_back(0, TClock::now() - start); });
  loop.Cancel(cancelled);
  loop.Run([&] { return fired.size() == 3; });
  ASSERT_EQ(fired.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fired[static_cast<std::size_t>(i)].first, i + 1);
    EXPECT_GE(fired[static_cast<std::size_t>(i)].second, std::chrono::milliseconds(20 * (i + 1)));
  }
}

// A coroutine that waits once and keeps how the wait ended.
TTask<void> WaitOnce(TSignal& ASignal, TTime AUntil, std::vector<TWaitResult>& AEnded) {
  AEnded.push_back(co_await ASignal.Wait(AUntil));
}

TEST(EventLoop, AWaitEndsByItsWakeUpItsTimeOrTheStop) {
  TEventLoop loop;
  TSignal fired(loop), timed(loop), stopped(loop), early(loop);
  std::vector<TWaitResult> ends;
  early.Fire();  // before anybody waits: the next wait returns at once
  Spawn(WaitOnce(early, cNever, ends));
  ASSERT_EQ(ends, std::vector<TWaitResult>{TWaitResult::wrReady});
  Spawn(WaitOnce(fired, cNever, ends));
  Spawn(WaitOnce(timed, TClock::now() + 30ms, ends));
  Spawn(WaitOnce(stopped, cNever, ends));
  loop.At(TClock::now() + 10ms, [&] { fired.Fire(); });
  loop.At(TClock::now() + 60ms, [&] { loop.Stop(); });
  loop.Run([&] { return ends.size() == 4; });
  EXPECT_EQ(ends, (std::vector<TWaitResult>{TWaitResult::wrReady, TWaitResult::wrReady, TWaitResult::wrTimedOut,
                                            TWaitResult::wrStopped}));
  // Once stopped, every wait ends at once.
  TSignal late(loop);
  Spawn(WaitOnce(late, cNever, ends));
  EXPECT_EQ(ends.back(), TWaitResult::wrStopped);
}

TEST(EventLoop, NothingLeftToWakeAWaiterStopsTheLoop) {
  TEventLoop loop;
  TSignal forgotten(loop);
  std::vector<TWaitResult> ends;
  Spawn(WaitOnce(forgotten, cNever, ends));
  loop.Run([&] { return !ends.empty(); });
  EXPECT_EQ(ends, std::vector<TWaitResult>{TWaitResult::wrStopped});
  EXPECT_TRUE(loop.Stopping());
}

TEST(EventLoop, ASocketWakesItsWatcherAndAnUnwatchedOneNobody) {
  TEventLoop loop;
  int pipes[2][2];
  ASSERT_EQ(::pipe(pipes[0]), 0);
  ASSERT_EQ(::pipe(pipes[1]), 0);
  std::vector<int> woken;
  loop.Watch(pipes[0][0], EPOLLIN, [&](std::uint32_t AEvents) {
    EXPECT_NE(AEvents & EPOLLIN, 0u);
    woken.push_back(0);
    loop.Unwatch(pipes[0][0]);
    // Unwatched in the same round as it became ready: the other is never called.
    loop.Unwatch(pipes[1][0]);
  });
  loop.Watch(pipes[1][0], EPOLLIN, [&](std::uint32_t) { woken.push_back(1); });
  ASSERT_EQ(::write(pipes[0][1], "x", 1), 1);
  ASSERT_EQ(::write(pipes[1][1], "x", 1), 1);
  loop.At(TClock::now() + 50ms, [] {});
  bool later = false;
  loop.At(TClock::now() + 60ms, [&] { later = true; });
  loop.Run([&] { return later; });
  // Whichever epoll listed first, nobody is called for a descriptor once unwatched.
  EXPECT_TRUE(woken == std::vector<int>{0} || woken == (std::vector<int>{1, 0})) << woken.size();
  for (auto& pipe : pipes) {
    ::close(pipe[0]);
    ::close(pipe[1]);
  }
}

// The signal stops every wait; given back, it ends the program as it would
// have without the loop.
void StopBySignal() {
  TEventLoop loop;
  loop.StopOnSignals({SIGUSR1});
  TSignal waiting(loop);
  std::vector<TWaitResult> ends;
  Spawn(WaitOnce(waiting, TClock::now() + 60s, ends));
  loop.At(TClock::now() + 10ms, [] { ::kill(::getpid(), SIGUSR1); });
  loop.Run([&] { return !ends.empty(); });
  if (ends != std::vector<TWaitResult>{TWaitResult::wrStopped} || loop.StopSignal() != SIGUSR1) std::_Exit(2);
  loop.RestoreSignals();
  std::_Exit(3);  // not reached: the signal ends it
}

TEST(EventLoop, ASignalStopsTheLoopAndIsRaisedAgainAfterwards) {
  EXPECT_EXIT(StopBySignal(), testing::KilledBySignal(SIGUSR1), "");
}

}  // namespace
