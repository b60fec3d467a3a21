// The hand-over queue's withdraw: a reader whose connection is being replaced
// is answered without its work running, at once or while it waits in the queue,
// so that whoever joins it never waits for a main thread that will not serve it.

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
