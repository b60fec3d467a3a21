// The window against switches that misbehave on purpose: connect failures,
// a switch that hangs up or resets at awkward moments, one that never reads.
// In every case: no crash, no hang, the documented message, and Login
// connects again. Each test listens on its own 127.0.0.N, port 1234.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FaultPeer.h"
#include "FixedHostLookup.h"
#include "IdTelnetReadThread.h"
#include "ProcessProbe.h"
#include "WindowDriver.h"

namespace {

/// Login goes through on APeer: the new connection carries the login line,
/// its greeting is shown, and an outlet line follows.
void ExpectLoginWorks(TFormMain& AForm, TFaultPeer& APeer, const char* AAddress, TDeliveryTap& ATap) {
  TBoxCatcher Boxes;
  Login(AForm, AAddress, QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(Boxes.Texts().empty()) << Boxes.Texts().front().toStdString();
  ASSERT_TRUE(APeer.Accept());
  ASSERT_TRUE(APeer.WaitForOctets(11));
  EXPECT_EQ(APeer.Received(), "login u p\r\n");
  ATap.Joined.clear();
  ASSERT_TRUE(APeer.Send("Welcome\r\n"));
  EXPECT_TRUE(PumpUntil([&] { return ATap.Joined == u"Welcome\r\n"; })) << ATap.Joined.size();
  AForm.ButtonP3ON->click();
  EXPECT_TRUE(APeer.WaitForOctets(21));
  EXPECT_EQ(APeer.Received(), "login u p\r\nport 3 1\r\n");
  EXPECT_TRUE(Boxes.Texts().empty());
}

TEST(WindowFaults, ConnectFailuresShowTheirMessageAndLeaveNothingBehind) {
  const TestSupport::TFixedHostLookup Names;
  TFaultPeer Peer("127.0.0.40", 1234);  // the only one listening
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  QCoreApplication::processEvents();
  // Warm up: the first failure box and the first session may start threads
  // and descriptors of Qt's or of a sanitizer's own, which stay.
  {
    TBoxCatcher Boxes;
    Form.ButtonP1ON->click();
    ExpectLoginWorks(Form, Peer, "127.0.0.40", Tap);
    Form.IdTelnet1->Disconnect();
    EXPECT_TRUE(Peer.WaitForEnd());
    Peer.Close();
  }
  const std::size_t Descriptors = WindowDescriptors();
  const int Threads = OwnThreads();

  // A failed open releases the transport; an empty host is refused before
  // that, so the closed transport of the session before stays.
  struct TCase {
    const char* Host;
    const char* Message;
    const char* OutletMessage;
  };
  const char* const NoTransport = "Not Connected.";
  const char* const Closed = "Connection Closed Gracefully.";
  const TCase Cases[] = {
      {"127.0.0.41", "Socket Error # 10061\r\nConnection refused.", NoTransport},  // nothing listens there
      {"no-such-switch.invalid", "Socket Error # 11001\r\nHost not found.", NoTransport},
      {"", "", Closed},  // EIdHostRequired carries no message
      {" 127.0.0.40", "Socket Error # 11001\r\nHost not found.", NoTransport},
      {"127.0.0.40 ", "Socket Error # 11001\r\nHost not found.", NoTransport},
      {" 127.0.0.40 ", "Socket Error # 11001\r\nHost not found.", NoTransport},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string("host \"") + Case.Host + "\"");
    TBoxCatcher Boxes;
    Login(Form, Case.Host, QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_EQ(Boxes.Texts().front(), QString::fromLatin1(Case.Message));
    EXPECT_EQ(Form.IdTelnet1->IOHandler() == nullptr, Case.OutletMessage == NoTransport);
    EXPECT_FALSE(Form.IdTelnet1->IOHandler() && Form.IdTelnet1->IOHandler()->Opened());
    EXPECT_EQ(Form.IdTelnet1->TelnetThread(), nullptr);
    EXPECT_EQ(WindowDescriptors(), Descriptors) << DescribeDescriptors();
    EXPECT_EQ(OwnThreads(), Threads);
    EXPECT_FALSE(Peer.Accept(0)) << "a host with blanks reached the listener";
    // An outlet says what is missing and sends nothing.
    Form.ButtonP1ON->click();
    ASSERT_EQ(Boxes.Texts().size(), 2u);
    EXPECT_EQ(Boxes.Texts().back(), QString::fromLatin1(Case.OutletMessage));
    ExpectLoginWorks(Form, Peer, "127.0.0.40", Tap);
    Form.IdTelnet1->Disconnect();
    EXPECT_TRUE(Peer.WaitForEnd());
    Peer.Close();  // the switch's end of it, so that descriptors compare
    EXPECT_EQ(Form.IdTelnet1->TelnetThread(), nullptr);
  }
}

// The switch ends the connection; the reader notices on its own and says
// nothing; the next outlet fails with a documented message; Login reconnects.
TEST(WindowFaults, SwitchEndsTheConnectionAtAwkwardMoments) {
  TFaultPeer Peer("127.0.0.42", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);

  struct TCase {
    const char* Name;
    const char* Before;  // sent once the login line is in, before the end
    enum { ecCloseAtOnce, ecCloseAfterLogin, ecReset } End;
    const char16_t* Shown;
  };
  const TCase Cases[] = {
      {"closes before any greeting", "", TCase::ecCloseAtOnce, u""},
      {"closes right after the login line", "", TCase::ecCloseAfterLogin, u""},
      {"closes inside IAC SB ... IAC SE", "Hello\r\n\xFF\xFA\x18\x01", TCase::ecCloseAfterLogin, u"Hello\r\n"},
      {"closes inside IAC SB IAC", "Hi\xFF\xFA\xFF", TCase::ecCloseAfterLogin, u"Hi"},
      {"resets after the greeting (SO_LINGER 0)", "Hello\r\n", TCase::ecReset, u"Hello\r\n"},
      {"resets inside a negotiation", "Hello\r\n\xFF\xFD", TCase::ecReset, u"Hello\r\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBoxCatcher Boxes;
    Tap.Joined.clear();
    Login(Form, "127.0.0.42", QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(Peer.Accept());
    if (Case.End == TCase::ecCloseAtOnce) Peer.ShutdownSend();
    ASSERT_TRUE(Peer.WaitForOctets(11));
    ASSERT_TRUE(Peer.Send(Case.Before) || Case.End == TCase::ecCloseAtOnce);
    if (!std::u16string_view(Case.Shown).empty()) {
      ASSERT_TRUE(PumpUntil([&] { return Tap.Joined == Case.Shown; }));
    }
    if (Case.End == TCase::ecReset)
      Peer.Reset();
    else
      Peer.Close();

    // The reader ends by itself, silently.
    ASSERT_TRUE(PumpUntil([&] { return Form.IdTelnet1->TelnetThread()->Finished(); }));
    EXPECT_TRUE(Boxes.Texts().empty());
    EXPECT_EQ(Tap.Joined, Case.Shown);
    // Nothing was answered: a half-received request gets no reply.
    EXPECT_EQ(Peer.Received(), "login u p\r\n");

    Form.ButtonP2OFF->click();
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_TRUE(IsDocumentedWriteFailure(Boxes.Texts().front())) << Boxes.Texts().front().toStdString();
    if (Case.End != TCase::ecReset) {
      EXPECT_EQ(Boxes.Texts().front(), QStringLiteral("Connection Closed Gracefully."));
    }

    // A new connection starts a new Telnet stream: its greeting is shown whole.
    ExpectLoginWorks(Form, Peer, "127.0.0.42", Tap);
    Form.IdTelnet1->Disconnect();
    EXPECT_TRUE(Peer.WaitForEnd());
  }
}

// The switch hangs up while the panel sends line after line: every octet that
// reached it belongs to the lines in order, the failure is a documented one,
// and Login reconnects.
TEST(WindowFaults, SwitchHangsUpWhileThePanelWrites) {
  TFaultPeer Peer("127.0.0.43", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  for (const bool WithReset : {false, true}) {
    SCOPED_TRACE(WithReset ? "reset" : "close");
    TBoxCatcher Boxes;
    Login(Form, "127.0.0.43", QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(Peer.Accept());

    std::jthread Switch([&] {
      Peer.WaitForOctets(11 + 10 * 200);
      WithReset ? Peer.Reset() : Peer.Close();
    });
    std::string Expected = "login u p\r\n";
    std::size_t Press = 0;
    for (; Boxes.Texts().empty() && Press < 2000000; ++Press) {
      OutletButton(Form, Press)->click();
      if (Boxes.Texts().empty()) Expected += std::string(Outlets[Press % 8].Line) + "\r\n";
    }
    Switch.join();
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_TRUE(IsDocumentedWriteFailure(Boxes.Texts().front())) << Boxes.Texts().front().toStdString();
    const std::string Received = Peer.Received();
    EXPECT_GE(Received.size(), 11u + 10 * 200);
    EXPECT_TRUE(Expected.starts_with(Received)) << "octets out of order or corrupted";

    // Once the reader has seen the end, the next press fails the same way.
    ASSERT_TRUE(PumpUntil([&] { return Form.IdTelnet1->TelnetThread()->Finished(); }));
    Form.ButtonP1ON->click();
    ASSERT_EQ(Boxes.Texts().size(), 2u);
    EXPECT_TRUE(IsDocumentedWriteFailure(Boxes.Texts().back())) << Boxes.Texts().back().toStdString();

    ExpectLoginWorks(Form, Peer, "127.0.0.43", Tap);
    Form.IdTelnet1->Disconnect();
    EXPECT_TRUE(Peer.WaitForEnd());
  }
}

// A switch that never reads: the panel's writes fill the socket buffers and
// one blocks. The switch then hangs up (a close with unread octets is a reset
// too); the blocked write fails with a documented socket error at once, the
// window goes on, and Login reconnects.
TEST(WindowFaults, SwitchThatNeverReadsThenHangsUp) {
  TFaultPeer Peer("127.0.0.44", 1234, 4096);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  const pid_t WindowThread = CurrentThreadId();
  for (const bool WithReset : {true, false}) {
    SCOPED_TRACE(WithReset ? "reset" : "close");
    TBoxCatcher Boxes;
    Login(Form, "127.0.0.44", QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(Peer.Accept());
    // A small send buffer fills after a few thousand lines instead of a few hundred thousand.
    const int Socket = ClientSocketTo("127.0.0.44", 1234);
    ASSERT_GE(Socket, 0);
    const int SendBuffer = 4096;
    ASSERT_EQ(::setsockopt(Socket, SOL_SOCKET, SO_SNDBUF, &SendBuffer, sizeof SendBuffer), 0);

    std::atomic<bool> SawBlockedWrite{false};
    std::jthread Switch([&] {
      // Hang up only once the window's thread sits in a send that cannot finish;
      // give up waiting (and hang up anyway) rather than hang the suite.
      const auto Deadline = std::chrono::steady_clock::now() + TestSupport::cPatience;
      while (!SendIsStuck(WindowThread, Socket) && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SawBlockedWrite = SendIsStuck(WindowThread, Socket);
      WithReset ? Peer.Reset() : Peer.Close();
    });
    std::size_t Press = 0;
    for (; Boxes.Texts().empty() && Press < 1000000; ++Press) OutletButton(Form, Press)->click();
    Switch.join();
    EXPECT_TRUE(SawBlockedWrite);
    ASSERT_EQ(Boxes.Texts().size(), 1u) << Press << " presses";
    const QString Message = Boxes.Texts().front();
    EXPECT_TRUE(Message == QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.") ||
                Message == QStringLiteral("Socket Error # 10058\r\nCannot send or receive after socket is closed."))
        << Message.toStdString();

    ExpectLoginWorks(Form, Peer, "127.0.0.44", Tap);
    Form.IdTelnet1->Disconnect();
    EXPECT_TRUE(Peer.WaitForEnd());
  }
}

}  // namespace
