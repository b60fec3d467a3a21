/*
 * Drives a TCP client over real loopback connections and checks both what the client reports and
 * what the far end receives. Most cases connect to a listener in the same process, accept the
 * other end, then write, read or disconnect. Much turns on the handler behind the client: it is
 * null before the first connect, kept by Disconnect, reused by the next Connect and released when
 * a connect attempt fails. Host and port have to be set before Connect.
 */
#include <gtest/gtest.h>

#include <string>

#include "IdException.h"
#include "IdTCPClient.h"
#include "FixedHostLookup.h"
#include "LoopbackPeer.h"

namespace {

using namespace TestSupport;

/// Counts the notification hook that Disconnect runs before closing.
class TCountingClient : public TIdTCPClientCustom {
 public:
  int NotifyCount = 0;

 protected:
  void DisconnectNotifyPeer() override { ++NotifyCount; }
};

class TCPClient : public testing::Test {
 protected:
  /// Connects fClient to fListener and accepts the far end.
  TPeer ConnectToListener(const std::u16string& AHost = u"127.0.0.1") {
    fClient.SetHost(AHost);
    fClient.SetPort(fListener.Port());
    // Connect can return before Accept is called, because the kernel completes the handshake for a
    // listening socket; one thread can therefore play both ends.
    fClient.Connect();
    return fListener.Accept();
  }

  // Declared before the client, so the lookup is in place when the client is built and outlives
  // it.
  const TFixedHostLookup fNames;
  TListener fListener;
  TCountingClient fClient;
};

// The host constant is a narrow string, so it is widened one char at a time, which gives the right
// UTF-16 only for an ASCII name.
TEST_F(TCPClient, HostNamesGoThroughTheLookup) {
  // A name that is not a dotted quad reaches whatever the lookup answers.
  TPeer Peer = ConnectToListener(std::u16string(cKnownHostName, cKnownHostName + std::char_traits<char>::length(cKnownHostName)));
  ASSERT_TRUE(Peer.Valid());
  EXPECT_TRUE(fClient.Connected());
}

// IOHandler() answers null without a transport, while Socket() raises, so only the first can be
// used to test for one.
TEST_F(TCPClient, WithoutTransportNothingHappens) {
  EXPECT_FALSE(fClient.Connected());
  EXPECT_EQ(fClient.IOHandler(), nullptr);
  EXPECT_NO_THROW(fClient.Disconnect());
  EXPECT_NO_THROW(fClient.Disconnect(false));
  EXPECT_NO_THROW(fClient.Disconnect());
  EXPECT_EQ(fClient.NotifyCount, 0);
  try {
    fClient.Socket();
    ADD_FAILURE() << "no error raised";
  } catch (const EIdNotConnected& E) {
    EXPECT_STREQ(E.what(), "Not Connected");
  }
}

TEST_F(TCPClient, ConnectNeedsHostAndPort) {
  struct TCase {
    std::u16string Host;
    std::uint16_t Port;
    bool HostMissing;
  };
  // The row with both values missing fixes the order of the checks: an empty host with port 0 must
  // raise the host error, not the port error.
  const TCase Cases[] = {{u"", 1234, true}, {u"", 0, true}, {u"127.0.0.1", 0, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Port);
    fClient.SetHost(C.Host);
    fClient.SetPort(C.Port);
    try {
      fClient.Connect();
      ADD_FAILURE() << "Connect succeeded";
    } catch (const EIdHostRequired& E) {
      EXPECT_TRUE(C.HostMissing);
      EXPECT_STREQ(E.what(), "");
    } catch (const EIdPortRequired& E) {
      EXPECT_FALSE(C.HostMissing);
      EXPECT_STREQ(E.what(), "");
    }
    EXPECT_EQ(fClient.IOHandler(), nullptr);  // no socket was opened
  }
}

TEST_F(TCPClient, FailedConnectReleasesTheHandler) {
  struct TCase {
    std::u16string Host;
    std::uint16_t Port;
    const char* Message;
  };
  const TCase Cases[] = {
      {u"127.0.0.1", ClosedPort(), "Socket Error # 10061\r\nConnection refused."},
      {u"nonexistent.invalid", 1234, "Socket Error # 11001\r\nHost not found."},
      {u"\u00fcberall.invalid", 1234, "Socket Error # 11001\r\nHost not found."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    // Also from a state that already has a handler: the failure releases it.
    TPeer Peer = ConnectToListener();
    // Without this, the Connect below would raise EIdAlreadyConnected. Disconnect closes the
    // socket but keeps the handler, so each pass starts its failing attempt with a handler to
    // release, even though the pass before left none.
    fClient.Disconnect();
    ASSERT_NE(fClient.IOHandler(), nullptr);

    fClient.SetHost(C.Host);
    fClient.SetPort(C.Port);
    try {
      fClient.Connect();
      ADD_FAILURE() << "Connect succeeded";
    } catch (const EIdSocketError& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
    EXPECT_FALSE(fClient.Connected());
    EXPECT_EQ(fClient.IOHandler(), nullptr);
    EXPECT_THROW(fClient.Socket(), EIdNotConnected);
  }
}

TEST_F(TCPClient, ConnectsToLocalhostInAnyCaseAndToADottedQuad) {
  for (const std::u16string Host : {u"localhost", u"LocalHost", u"LOCALHOST", u"127.0.0.1"}) {
    SCOPED_TRACE(std::string(Host.begin(), Host.end()));
    TPeer Peer = ConnectToListener(Host);
    ASSERT_TRUE(Peer.Valid());
    EXPECT_TRUE(fClient.Connected());
    fClient.Socket().WriteLn(u"port 1 1");
    EXPECT_EQ(Peer.Receive(10), "port 1 1\r\n");
    // The next pass connects the same client again, which would be refused while this connection
    // is open.
    fClient.Disconnect();
  }
}

TEST_F(TCPClient, ConnectWhileConnectedFailsAndTheConnectionGoesOn) {
  TPeer Peer = ConnectToListener();
  TIdIOHandlerSocket* Handler = fClient.IOHandler();

  fClient.SetHost(u"nonexistent.invalid");  // stored for later, the open connection is not affected
  try {
    fClient.Connect();
    ADD_FAILURE() << "Connect succeeded";
  } catch (const EIdAlreadyConnected& E) {
    EXPECT_STREQ(E.what(), "Already connected.");
  }
  EXPECT_EQ(fClient.Host(), u"nonexistent.invalid");
  // A refused Connect must leave the handler alone, unlike an attempt that fails on the network,
  // which releases it.
  EXPECT_EQ(fClient.IOHandler(), Handler);
  EXPECT_TRUE(fClient.Connected());
  EXPECT_FALSE(fListener.HasPendingConnection());

  fClient.Socket().WriteLn(u"port 2 1");
  EXPECT_EQ(Peer.Receive(10), "port 2 1\r\n");
  Peer.Send("ok");
  EXPECT_TRUE(WaitUntil([&] { return fClient.Socket().CheckForDataOnSource(50); }));
  EXPECT_EQ(fClient.Socket().InputBufferAsString(), u"ok");
}

TEST_F(TCPClient, DisconnectSendsNothingAndThePeerSeesTheEnd) {
  TPeer Peer = ConnectToListener();
  fClient.Disconnect();
  EXPECT_EQ(fClient.NotifyCount, 1);
  bool Eof = false;
  // An empty result with Eof set means an orderly close in which no octet was sent, not even by
  // the notification.
  EXPECT_EQ(Peer.ReceiveToEnd(Eof), "");
  EXPECT_TRUE(Eof);
  EXPECT_FALSE(fClient.Connected());
  EXPECT_NE(fClient.IOHandler(), nullptr);

  fClient.Disconnect();  // the second one does nothing
  EXPECT_EQ(fClient.NotifyCount, 1);
}

TEST_F(TCPClient, DisconnectNotifiesThePeerHookOnlyWhenAsked) {
  TPeer Peer = ConnectToListener();
  fClient.Disconnect(false);
  EXPECT_EQ(fClient.NotifyCount, 0);
  EXPECT_FALSE(fClient.IOHandler()->Opened());
}

// Connected() is true here before the second Connect, just as in the test where Connect is
// refused; the difference is that the socket is closed. The refusal therefore cannot rest on
// Connected() alone.
TEST_F(TCPClient, NextConnectReusesTheHandlerAndEmptiesItsBuffer) {
  TPeer Peer = ConnectToListener();
  TIdIOHandlerSocket* Handler = fClient.IOHandler();
  Peer.Send("left over");
  ASSERT_TRUE(WaitUntil([&] {
    Handler->CheckForDataOnSource(50);
    return !Handler->InputBufferIsEmpty();
  }));

  fClient.Disconnect();
  EXPECT_EQ(fClient.IOHandler(), Handler);
  EXPECT_FALSE(Handler->InputBufferIsEmpty());  // Disconnect keeps the octets
  EXPECT_TRUE(fClient.Connected());             // ...and so still counts as connected

  // Octets left behind a closed socket do not block a new connection.
  fClient.Connect();
  TPeer Second = fListener.Accept();
  EXPECT_EQ(fClient.IOHandler(), Handler);
  EXPECT_TRUE(Handler->InputBufferIsEmpty());
  fClient.Socket().WriteLn(u"again");
  EXPECT_EQ(Second.Receive(7), "again\r\n");
}

TEST_F(TCPClient, ReconnectsAfterThePeerClosed) {
  TPeer Peer = ConnectToListener();
  Peer.Close();
  ASSERT_TRUE(WaitUntil([&] {
    // The client learns of the peer's close only by receiving, so the check has to be repeated
    // until the end of the stream has arrived.
    fClient.Socket().CheckForDataOnSource(50);
    return fClient.Socket().ClosedGracefully();
  }));
  EXPECT_FALSE(fClient.Connected());
  try {
    fClient.Socket().WriteLn(u"port 3 0");
    ADD_FAILURE() << "write succeeded";
  } catch (const EIdConnClosedGracefully& E) {
    EXPECT_STREQ(E.what(), "Connection Closed Gracefully.");
  }

  // No Disconnect is needed first: the peer's close, once seen, already leaves the client ready to
  // connect, and connecting clears the mark of that close.
  fClient.Connect();
  TPeer Second = fListener.Accept();
  EXPECT_TRUE(fClient.Connected());
  EXPECT_FALSE(fClient.Socket().ClosedGracefully());
  fClient.Socket().WriteLn(u"port 3 0");
  EXPECT_EQ(Second.Receive(10), "port 3 0\r\n");
}

TEST_F(TCPClient, HostAndPortReachAnExistingHandler) {
  TPeer Peer = ConnectToListener();
  fClient.Disconnect();
  TListener Other;
  // Both setters must pass their values on to the handler that Disconnect left behind. If they
  // only stored them for the next Connect, the direct Open below would go back to fListener's
  // port.
  fClient.SetHost(u"localhost");
  fClient.SetPort(Other.Port());
  fClient.IOHandler()->Open();  // opens where the client now points, without Connect
  TPeer Second = Other.Accept();
  EXPECT_TRUE(Second.Valid());
  EXPECT_FALSE(fListener.HasPendingConnection());
}

TEST(TCPClientLifetime, DestroyingAConnectedClientClosesTheConnection) {
  TListener Listener;
  // Lives outside the inner block so that it is still open after the client's destructor has run;
  // the read below then shows that destruction alone ends the stream.
  TPeer Peer;
  {
    TIdTCPClientCustom Client;
    Client.SetHost(u"127.0.0.1");
    Client.SetPort(Listener.Port());
    Client.Connect();
    Peer = Listener.Accept();
  }
  bool Eof = false;
  EXPECT_EQ(Peer.ReceiveToEnd(Eof), "");
  EXPECT_TRUE(Eof);
}

}  // namespace
