// How the reader's poll of at most 50 ms per pass ends: a stop alone, the
// switch's text, its close or its reset, and a stop that races arriving octets.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "IdTelnetReadThread.h"
#include "ReaderFixture.h"

namespace {

using TestSupport::WaitUntil;

class ReaderPoll : public ReaderFixture {
 protected:
  TIdTelnetReadThread& Reader() { return *fClient.TelnetThread(); }
};

TEST_F(ReaderPoll, AStopAloneEndsTheReaderAndClosesNothing) {
  ConnectAndAccept();
  Reader().Terminate();
  ASSERT_TRUE(WaitUntil([&] { return Reader().Finished(); }));
  EXPECT_EQ(Reader().TerminatingException(), "");
  EXPECT_TRUE(fClient.Connected()) << "a stop closes nothing";
  fClient.Disconnect();
  EXPECT_EQ(fClient.TelnetThread(), nullptr);
  EXPECT_TRUE(fPeer.SeesEndOfStream());
}

// What the switch does, and what the reader delivers, answers and ends with.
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

TEST_F(ReaderPoll, DeliversAnswersAndEnds) {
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
TEST_F(ReaderPoll, StopRacingArrivingData) {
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

}  // namespace
