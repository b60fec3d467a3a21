// The reader: polling, the hand-over of whole chunks, and how it ends.

#include <gtest/gtest.h>

#include "IdTelnetReadThread.h"
#include "ReaderFixture.h"

namespace {

// Waits for the total length and not for a number of deliveries, so text split over several
// hand-overs would still arrive in full and then fail the count.
TEST_F(ReaderFixture, LinesSentTogetherArriveInOneDelivery) {
  ConnectAndAccept();
  const std::u16string lines = u"one\r\ntwo\r\nthree\r\n";
  fPeer.Send("one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(ServeUntil([&] { return Joined().size() == lines.size(); }));
  EXPECT_EQ(Deliveries(), 1u);
  EXPECT_EQ(Joined(), lines);
}

// The text and the close may both be waiting before the reader has handed anything over; the text
// must not be lost to the close.
TEST_F(ReaderFixture, TextThenCloseIsDeliveredThenTheReaderEndsQuietly) {
  ConnectAndAccept();
  fPeer.Send("bye\r\n");
  fPeer.Close();
  ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));
  EXPECT_EQ(Joined(), u"bye\r\n");
  // The reader keeps the reason it ended as a text; nothing is raised on the test's thread until
  // the write below.
  EXPECT_EQ(fClient.TelnetThread()->TerminatingException(), "Connection Closed Gracefully.");
  EXPECT_FALSE(fClient.Connected());
  try {
    fClient.Socket().WriteLn(u"port 1 1");
    FAIL() << "a write after the peer's close must fail";
  } catch (const EIdConnClosedGracefully& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
}

TEST_F(ReaderFixture, HandlerRunsOnTheMainThreadUnlessThreadedEvent) {
  // One client serves both rounds, so the changed setting has to take effect at the next Connect.
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "ThreadedEvent true" : "ThreadedEvent false");
    std::atomic<bool> onMainThread = false;
    std::atomic<bool> delivered = false;
    const auto mainThread = std::this_thread::get_id();
    fClient.SetThreadedEvent(threaded);
    fClient.SetOnDataAvailable([&](TIdTelnet*, const std::u16string&) {
      onMainThread = std::this_thread::get_id() == mainThread;
      // Set last: once the wait sees this flag, onMainThread already holds its final value.
      delivered = true;
    });
    ConnectAndAccept();
    fPeer.Send("x");
    ASSERT_TRUE(ServeUntil([&] { return delivered.load(); }));
    EXPECT_EQ(onMainThread.load(), !threaded);
    // The handler refers to this round's local variables, so the reader has to be gone before they
    // are.
    fClient.Disconnect();
  }
}

// The reader's failure stays in TerminatingException and does not touch the socket. The client
// therefore still counts as connected and refuses a new Connect until Disconnect is called.
TEST_F(ReaderFixture, FailedHandOverEndsTheReaderSilentlyAndTheClientStaysConnected) {
  struct Case {
    const char* name;
    bool assignHandler;
  };
  for (const Case& c : {Case{"handler raises", true}, Case{"no handler", false}}) {
    SCOPED_TRACE(c.name);
    if (c.assignHandler) {
      fClient.SetOnDataAvailable([](TIdTelnet*, const std::u16string&) { throw std::runtime_error("handler failed"); });
    } else {
      fClient.SetOnDataAvailable(nullptr);
    }
    ConnectAndAccept();
    // Commands alone deliver nothing, so they raise nothing even without a handler.
    fPeer.Send("\xFF\xFD\x01");
    // The switch's DO for option 1 is answered with WILL. Once the answer is here the reader has
    // handled the command, so the next check really shows that it survived.
    EXPECT_EQ(ReceiveServing(3), "\xFF\xFB\x01");
    EXPECT_FALSE(ReaderEnded());
    fPeer.Send("text");
    ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));
    EXPECT_EQ(fClient.TelnetThread()->TerminatingException(),
              c.assignHandler ? "handler failed" : "OnDataAvailable event is nil.");
    EXPECT_TRUE(fClient.Connected());
    EXPECT_THROW(fClient.Connect(), EIdAlreadyConnected);
    fClient.Disconnect();
  }
}

// Nothing in this test serves the synchronizer once the text is sent, so the delivery can only
// come from within Disconnect.
TEST_F(ReaderFixture, HandOverRequestedBeforeDisconnectIsDeliveredBeforeItReturns) {
  std::atomic<bool> requested = false;
  fSync.SetWakeUp([&] { requested = true; });
  ConnectAndAccept();
  fPeer.Send("last words");
  // Not serving: the reader now waits for its hand-over.
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return requested.load(); }));
  // Runs on the thread the reader is waiting for. If Disconnect waited for the reader without
  // running the pending hand-over, neither could go on.
  fClient.Disconnect();
  EXPECT_EQ(Joined(), u"last words");
  EXPECT_EQ(fClient.TelnetThread(), nullptr);
  EXPECT_TRUE(fPeer.SeesEndOfStream());
}

TEST_F(ReaderFixture, ReaderLivesFromConnectToDisconnect) {
  EXPECT_EQ(fClient.TelnetThread(), nullptr);
  ConnectAndAccept();
  ASSERT_NE(fClient.TelnetThread(), nullptr);
  EXPECT_EQ(fClient.TelnetThread()->Client(), &fClient);
  EXPECT_FALSE(fClient.TelnetThread()->Finished());
  fClient.Disconnect();
  EXPECT_EQ(fClient.TelnetThread(), nullptr);
  // A second Disconnect, with no connection and no reader left, must do nothing.
  EXPECT_NO_THROW(fClient.Disconnect());
}

// The peer's close ends the reader but leaves the object in place. A Connect that fails at the TCP
// stage must not replace or drop it; only the next one that succeeds brings a running reader.
TEST_F(ReaderFixture, FailedTcpConnectLeavesTheEndedReaderReferenced) {
  ConnectAndAccept();
  fPeer.Close();
  ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));
  TIdTelnetReadThread* ended = fClient.TelnetThread();
  fClient.SetPort(TestSupport::ClosedPort());  // nothing listens there
  EXPECT_THROW(fClient.Connect(), EIdSocketError);
  EXPECT_EQ(fClient.TelnetThread(), ended);
  fClient.SetPort(fListener.Port());
  ConnectAndAccept();
  EXPECT_NE(fClient.TelnetThread(), nullptr);
  // A new reader may get the old one's address, so this check and not the pointer shows that it is
  // another one.
  EXPECT_FALSE(fClient.TelnetThread()->Finished());
}

// Plays a system that has run out of threads: the exception is the kind std::thread throws when it
// cannot start one.
class FailingReaderClient : public TIdTelnet {
 protected:
  std::unique_ptr<TIdTelnetReadThread> CreateReadThread() override { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }
};

TEST(ReadThreadStart, ReaderThatCannotStartClosesTheNewConnection) {
  TIdSynchronizer sync;
  TestSupport::TListener listener;
  FailingReaderClient client;
  client.SetSynchronizer(&sync);
  client.SetHost(u"127.0.0.1");
  client.SetPort(listener.Port());
  try {
    client.Connect();
    FAIL() << "Connect must fail";
  } catch (const EIdTelnetClientConnectError& e) {
    EXPECT_STREQ(e.what(), "Cannot create listening thread.");
  }
  EXPECT_FALSE(client.Connected());
  // The TCP connection was complete before the reader failed, so it can still be accepted here,
  // and the end of stream proves that the client closed its side.
  const TestSupport::TPeer peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());
  EXPECT_TRUE(peer.SeesEndOfStream());
}

TEST_F(ReaderFixture, ManyConnectTrafficDisconnectCycles) {
  // Even cycles wait for a delivery first; odd ones disconnect at once, which may catch the reader
  // at any point of its work, a pending hand-over included.
  for (int cycle = 0; cycle < 300; ++cycle) {
    ConnectAndAccept();
    fPeer.Send("\xFF\xFD\x18" "hello\r\n");
    fClient.Socket().WriteLn(u"port 1 1");
    if (cycle % 2 == 0) {
      ASSERT_TRUE(ServeUntil([&] { return Deliveries() > 0; }));
    }
    fClient.Disconnect();
    ASSERT_TRUE(fPeer.SeesEndOfStream());
    std::lock_guard lock(fLock);
    // Emptied so that the next cycle's wait for a delivery is not met by text from this one; the
    // lock is the one guarding the record of deliveries.
    fDelivered.clear();
  }
}

}  // namespace
