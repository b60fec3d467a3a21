// The hand-over queue's withdraw: a reader whose connection is being replaced
// is answered without its work running, at once or while it waits in the queue,
// so that whoever joins it never waits for a main thread that will not serve it.
// ServeUntil's condition: it may ask the synchronizer itself, and no wake-up is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "IdException.h"
#include "IdSync.h"
#include "Patience.h"
#include "ServeHandOvers.h"

namespace {

using namespace TestSupport;

enum TOutcome : int { oWaiting, oReturned, oWithdrawn, oOtherError };

TEST(Synchronizer, WithdrawAnswersTheRequesterWithoutRunningItsWork) {
  struct TRow {
    const char* fName;
    bool fWithdrawFirst;       // before the request
    bool fReadmit;             // after that withdrawal
    bool fWithdrawWhenQueued;  // while the request waits in the queue
    TOutcome fOutcome;
  };
  for (const TRow& row : {TRow{"withdrawn, then asked: raises at once", true, false, false, oWithdrawn},
                          TRow{"queued, then withdrawn: raises", false, false, true, oWithdrawn},
                          TRow{"withdrawn and readmitted: runs again", true, true, false, oReturned}}) {
    SCOPED_TRACE(row.fName);
    TIdSynchronizer sync;  // this thread is its main thread
    const int requester = 0;
    if (row.fWithdrawFirst) sync.Withdraw(&requester);
    if (row.fReadmit) sync.Readmit(&requester);
    std::atomic<bool> ran{false};
    std::atomic<int> outcome{oWaiting};
    std::thread reader([&] {
      try {
        sync.Synchronize([&] { ran = true; }, &requester);
        outcome = oReturned;
      } catch (const EIdConnClosedGracefully&) {
        outcome = oWithdrawn;
      } catch (...) {
        outcome = oOtherError;
      }
    });
    if (row.fWithdrawWhenQueued) {
      EXPECT_TRUE(WaitUntil([&] { return sync.Pending() == 1; }));
      sync.Withdraw(&requester);
    }
    if (row.fOutcome == oWithdrawn) {
      // Nobody serves the queue: the withdrawal alone must answer the reader.
      EXPECT_TRUE(WaitUntil([&] { return outcome != oWaiting; }));
    }
    // Serves whatever is still queued, so that the reader ends in every case.
    EXPECT_TRUE(ServeUntil(sync, [&] { return outcome != oWaiting; }));
    reader.join();
    EXPECT_EQ(outcome, row.fOutcome);
    EXPECT_EQ(ran, row.fOutcome == oReturned);
    EXPECT_EQ(sync.Pending(), 0u);
  }
}

// One ServeUntil on a main thread of its own, and another thread that makes
// its condition true. Shared, so that a serve that never returns can be left
// behind with everything it uses: the test then fails instead of hanging.
struct TServing {
  TIdSynchronizer Sync;
  std::atomic<bool> Done{false};  // set by the other thread
  std::atomic<bool> Returned{false};
};

TEST(Synchronizer, ServeUntilsConditionMayAskTheSynchronizer) {
  using TCondition = bool (*)(TServing&);
  struct TRow {
    const char* fName;
    TCondition fCondition;
    bool fByHandOver;  // Done is set inside a hand-over; otherwise beside it, then Notify
  };
  for (const TRow& row : {
           TRow{"asks nothing, made true by a hand-over", [](TServing& s) { return s.Done.load(); }, true},
           TRow{"asks nothing, made true and notified", [](TServing& s) { return s.Done.load(); }, false},
           TRow{"asks Pending", [](TServing& s) { return s.Done && s.Sync.Pending() == 0; }, true},
           TRow{"asks IsMainThread", [](TServing& s) { return s.Done && s.Sync.IsMainThread(); }, false},
       }) {
    SCOPED_TRACE(row.fName);
    const auto s = std::make_shared<TServing>();
    std::thread server([s, row] {
      s->Sync.SetMainThread(std::this_thread::get_id());
      s->Sync.ServeUntil([&] { return row.fCondition(*s); });
      s->Returned = true;
    });
    std::thread other([s, row] {
      if (row.fByHandOver) {
        s->Sync.Synchronize([&] { s->Done = true; });
      } else {
        s->Done = true;
        s->Sync.Notify();
      }
    });
    const bool returned = WaitUntil([&] { return s->Returned.load(); });
    EXPECT_TRUE(returned) << "ServeUntil never returned";
    if (returned) {
      server.join();
      other.join();
    } else {
      server.detach();
      other.detach();
    }
  }
}

}  // namespace
