// How the reader waits: the panel's poll of at most 50 ms per pass, and the
// tools' wait that ends only when the switch sends (or closes) or the reader
// is told to stop. Both deliver and end alike; only the second sleeps through
// a quiet connection.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "IdTelnetReadThread.h"
#include "ReaderFixture.h"

namespace {

using TestSupport::WaitUntil;

class ReaderWaits : public ReaderFixture, public ::testing::WithParamInterface<TIdReadWait> {
 protected:
  ReaderWaits() { fClient.SetReadWait(GetParam()); }

  bool Sleeps() const { return GetParam() == TIdReadWait::rwUntilReadable; }
  TIdTelnetReadThread& Reader() { return *fClient.TelnetThread(); }
};

std::string WaitName(const ::testing::TestParamInfo<TIdReadWait>& AInfo) {
  return AInfo.param == TIdReadWait::rwPoll ? "Poll" : "UntilReadable";
}

TEST_P(ReaderWaits, QuietConnectionWakesOnlyThePollingReaderAndAStopEndsEither) {
  ConnectAndAccept();
  ASSERT_EQ(Reader().Wait(), GetParam());
  if (Sleeps()) {
    // An observation window, not a wait for a condition: four of the panel's
    // poll periods, in which the sleeping reader must not wake once.
    std::this_thread::sleep_for(4 * std::chrono::milliseconds(TIdTelnetReadThread::PollWaitMs));
    EXPECT_EQ(Reader().Passes(), 0u) << "the reader woke with nothing to read";
  } else {
    EXPECT_TRUE(WaitUntil([&] { return Reader().Passes() >= 3; })) << "the panel's reader polls";
  }
  // The stop alone, nothing closed: a wait without a time limit ends only
  // because the stop woke it.
  const unsigned long before = Reader().Passes();
  Reader().Terminate();
  ASSERT_TRUE(WaitUntil([&] { return Reader().Finished(); }));
  if (Sleeps()) {
    EXPECT_EQ(Reader().Passes(), before + 1) << "one wake-up, the stop's";
  }
  EXPECT_EQ(Reader().TerminatingException(), "");
  EXPECT_TRUE(fClient.Connected()) << "a stop closes nothing";
  fClient.Disconnect();
  EXPECT_EQ(fClient.TelnetThread(), nullptr);
  EXPECT_TRUE(fPeer.SeesEndOfStream());
}

// What the switch does, and what the reader delivers, answers and ends with:
// the same for both waits.
struct TSwitchActs {
  const char* name;
  std::string send;
  enum { eaStayOpen, eaClose, eaReset } then;
  std::u16string delivered;
  std::string reply;       // what the client answers on the wire
  const char* endedBy;     // the reader's terminating error class; nullptr: it goes on
};

const TSwitchActs cActs[] = {
    {"LinesSentTogether", "one\r\ntwo\r\n", TSwitchActs::eaStayOpen, u"one\r\ntwo\r\n", "", nullptr},
    {"NegotiationThenText", "\xFF\xFD\x01" "hi", TSwitchActs::eaStayOpen, u"hi", "\xFF\xFB\x01", nullptr},
    {"TextThenClose", "bye\r\n", TSwitchActs::eaClose, u"bye\r\n", "", "EIdConnClosedGracefully"},
    {"Reset", "", TSwitchActs::eaReset, u"", "", "EIdSocketError"},
};

TEST_P(ReaderWaits, DeliversAnswersAndEndsAsThePanelsReader) {
  for (const TSwitchActs& acts : cActs) {
    SCOPED_TRACE(acts.name);
    ConnectAndAccept();
    if (!acts.send.empty()) fPeer.Send(acts.send);
    if (acts.then == TSwitchActs::eaClose) fPeer.Close();
    if (acts.then == TSwitchActs::eaReset) {
      ASSERT_TRUE(fPeer.ResetUntilTaken());
    }
    if (!acts.reply.empty()) {
      EXPECT_EQ(ReceiveServing(acts.reply.size()), acts.reply);
    }
    if (acts.endedBy) {
      ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));
      EXPECT_EQ(Reader().TerminatingExceptionClass(), acts.endedBy);
    } else {
      ASSERT_TRUE(ServeUntil([&] { return Joined().size() >= acts.delivered.size(); }));
      EXPECT_FALSE(ReaderEnded());
    }
    EXPECT_EQ(Joined(), acts.delivered);
    if (!acts.delivered.empty()) {
      EXPECT_EQ(Deliveries(), 1u);
    }
    fClient.Disconnect();
    std::lock_guard lock(fLock);
    fDelivered.clear();
  }
}

// A stop (with or without the close that follows in Disconnect) meets octets
// that arrive at the same moment: the reader ends every time, and what it
// took before the end is delivered whole, before Disconnect returns.
TEST_P(ReaderWaits, StopRacingArrivingData) {
  const std::string text = "port 1 is on\r\n";
  for (int round = 0; round < 200; ++round) {
    ConnectAndAccept();
    const bool stopFirst = round % 2 == 1;
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 40));
      fPeer.Send(text);
    });
    if (stopFirst) fClient.TelnetThread()->Terminate();
    fClient.Disconnect();
    sender.join();
    ASSERT_EQ(fClient.TelnetThread(), nullptr);
    const std::u16string delivered = Joined();
    ASSERT_TRUE(delivered.empty() || delivered == u"port 1 is on\r\n") << "round " << round;
    ASSERT_TRUE(fPeer.SeesEndOfStream());
    std::lock_guard lock(fLock);
    fDelivered.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Wait, ReaderWaits, ::testing::Values(TIdReadWait::rwPoll, TIdReadWait::rwUntilReadable),
                         WaitName);

}  // namespace
