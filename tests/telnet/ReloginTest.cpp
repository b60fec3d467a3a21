// Logging in again after the switch hung up: the previous connection's reader
// and its last hand-over must be gone before the handler opens again, the
// login line comes first on every new connection, and a reset is raised once.

#include <gtest/gtest.h>

#include <thread>

#include "IdException.h"
#include "ReaderFixture.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::WaitUntil;

const std::string LoginLine = "login u p\r\n";

class Relogin : public ReaderFixture {
 protected:
  /// The reader has asked for a hand-over that this thread has not served.
  bool HandOverPending() {
    return WaitUntil([&] { return fSync.Pending() > 0; });
  }

  /// The switch sends its last words and hangs up; with AServe the reader's
  /// last hand-over is served and the reader has ended, otherwise the
  /// hand-over is left pending, as when the window is busy.
  void SwitchHangsUp(bool AServe) {
    fPeer.Send("bye\r\n");
    fPeer.Close();
    if (AServe) {
      ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));
    } else {
      ASSERT_TRUE(HandOverPending());
    }
  }

  /// Connects, accepts and writes the login line as the window does.
  void Login() {
    ConnectAndAccept();
    fClient.Socket().WriteLn(u"login u p");
  }
};

TEST_F(Relogin, FailedLoginWhileTheLastHandOverIsPending) {
  ConnectAndAccept();
  SwitchHangsUp(false);
  TIdTelnetReadThread* const ended = fClient.TelnetThread();

  fClient.SetPort(TestSupport::ClosedPort());
  try {
    fClient.Connect();
    FAIL() << "the connect must be refused";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10061);
  }
  // The old reader has ended without its hand-over; the failed connect
  // released the handler and left TelnetThread as it was.
  EXPECT_EQ(fClient.TelnetThread(), ended);
  EXPECT_TRUE(ended->Finished());
  EXPECT_EQ(fClient.IOHandler(), nullptr);
  EXPECT_EQ(fSync.Pending(), 0u);
  EXPECT_FALSE(fSync.RunPending()) << "a failure box's loop must find nothing to run";
  EXPECT_EQ(Deliveries(), 0u) << "the last words went with the input buffer";
  EXPECT_THROW(fClient.Socket(), EIdNotConnected);

  fClient.SetPort(fListener.Port());
  Login();
  fPeer.Send("hello");
  ASSERT_TRUE(ServeUntil([&] { return Deliveries() > 0; }));
  EXPECT_EQ(Joined(), u"hello");
  EXPECT_EQ(fPeer.Receive(LoginLine.size()), LoginLine);
}

TEST_F(Relogin, LoginLineComesFirstWhateverTheReaderStartTiming) {
  struct Case {
    const char* name;
    bool serveLastHandOver;  // the window served the hung-up connection's last text
    bool slowStart;          // the new reader has queued the greeting before Connect returns
  };
  const Case cases[] = {
      {"served, prompt start", true, false},
      {"served, slow start", true, true},
      {"pending, prompt start", false, false},
      {"pending, slow start", false, true},
  };
  // The switch greets and asks for the terminal type the moment it accepts.
  const std::string greeting = "\xFF\xFD\x18Welcome\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectAndAccept();
    SwitchHangsUp(c.serveLastHandOver);
    {
      std::lock_guard lock(fLock);
      fDelivered.clear();
    }

    fClient.AfterReaderStart = [&] {
      fPeer = fListener.Accept();
      fPeer.Send(greeting);
      if (c.slowStart) {
        ASSERT_TRUE(HandOverPending());
      }
    };
    fClient.Connect();
    fClient.AfterReaderStart = nullptr;
    fClient.Socket().WriteLn(u"login u p");

    EXPECT_EQ(TestSupport::Hex(ReceiveServing(LoginLine.size() + 3)), TestSupport::Hex(LoginLine + "\xFF\xFB\x18"));
    ASSERT_TRUE(ServeUntil([&] { return Deliveries() > 0; }));
    EXPECT_EQ(Joined(), u"Welcome\r\n") << "the old connection's text is never shown twice or in the new stream";
    fClient.Disconnect();
  }
}

TEST_F(Relogin, WaitingForAnEndedReaderServesNothing) {
  ConnectAndAccept();
  fPeer.Close();
  ASSERT_TRUE(ServeUntil([&] { return ReaderEnded(); }));

  std::atomic<bool> ran = false;
  std::jthread other([&] { fSync.Synchronize([&] { ran = true; }); });
  ASSERT_TRUE(HandOverPending());
  fClient.TelnetThread()->WaitFor();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(ServeUntil([&] { return ran.load(); }));
}

TEST_F(Relogin, AResetIsRaisedOnceToWhoeverMeetsItFirst) {
  struct Case {
    const char* name;
    std::function<void(TIdTelnet&)> meet;
  };
  const Case cases[] = {
      {"Connected", [](TIdTelnet& c) { (void)c.Connected(); }},
      {"Login", [](TIdTelnet& c) { c.Connect(); }},
      {"outlet line", [](TIdTelnet& c) { c.Socket().WriteLn(u"port 1 1"); }},
      {"close", [](TIdTelnet& c) { c.Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Login();
    ASSERT_EQ(fPeer.Receive(LoginLine.size()), LoginLine);
    // The reader waits for its hand-over and cannot meet the reset itself.
    fPeer.Send("x");
    ASSERT_TRUE(HandOverPending());
    ASSERT_TRUE(fPeer.ResetUntilTaken());

    try {
      c.meet(fClient);
      ADD_FAILURE() << "the reset must be raised";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.LastError(), 10054);
      EXPECT_STREQ(e.what(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    // Raised once: from now on the connection counts as ended.
    EXPECT_NO_THROW((void)fClient.Connected());
    Login();
    EXPECT_EQ(fPeer.Receive(LoginLine.size()), LoginLine);
    fClient.Disconnect();
    std::lock_guard lock(fLock);
    fDelivered.clear();
  }
}

}  // namespace
