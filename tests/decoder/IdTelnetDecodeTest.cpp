// TIdTelnet's decoding wired to its connection and events: replies dropped
// while closed, one delivery per chunk, failures, the reset on Connect, and
// replies reaching a real loopback peer in order.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"

namespace {

using namespace IdTelnetCodes;
using enum TIdTelnetState;
using enum TIdTelnetCommand;

const TOctets DumbAnswer = {255, 250, 24, 0, 'd', 'u', 'm', 'b', 255, 240};

/// A client whose decoder the test drives itself: no reader is started.
class TTestTelnet : public TIdTelnet {
 public:
  using TIdTelnet::DecodeChunk;
  using TIdTelnet::ResetDecoder;

  void Decode(const TOctets& AChunk) { DecodeChunk(Widen(AChunk)); }
  const std::vector<std::uint8_t>& SubnegotiationData() const { return fSubnegotiationData; }

 protected:
  std::unique_ptr<TIdTelnetReadThread> CreateReadThread() override { return nullptr; }
};

/// Records both events of a client.
struct TEvents {
  std::vector<std::u16string> Deliveries;
  std::vector<TIdTelnetCommand> Commands;
  std::vector<TIdTelnet*> Senders;

  void Attach(TIdTelnet& AClient, bool AData = true) {
    if (AData)
      AClient.SetOnDataAvailable([this](TIdTelnet* Sender, const std::u16string& Buffer) {
        Senders.push_back(Sender);
        Deliveries.push_back(Buffer);
      });
    AClient.SetOnTelnetCommand([this](TIdTelnet* Sender, TIdTelnetCommand Status) {
      Senders.push_back(Sender);
      Commands.push_back(Status);
    });
  }
};

TEST(TelnetDecode, NotConnectedDropsRepliesWithoutError) {
  TTestTelnet Client;
  TEvents Events;
  Events.Attach(Client);
  ASSERT_FALSE(Client.Connected());
  EXPECT_NO_THROW(Client.Decode(Seq({"ab", IAC, DO, 1, IAC, SB, 24, 1, IAC, SE, "cd"})));
  EXPECT_EQ(Events.Commands, std::vector<TIdTelnetCommand>{tncLocalEcho});
  EXPECT_EQ(Events.Deliveries, std::vector<std::u16string>{u"abcd"});
  for (TIdTelnet* Sender : Events.Senders) EXPECT_EQ(Sender, &Client);
  EXPECT_EQ(Client.State(), tnsDATA);
}

TEST(TelnetDecode, OneDeliveryPerChunkNoneForCommandsOnly) {
  TTestTelnet Client;
  TEvents Events;
  Events.Attach(Client);
  Client.Decode(Seq({"one", IAC, WILL, 3, "two"}));
  Client.Decode(Seq({IAC, DO, 24, IAC, NOP}));
  Client.Decode(Seq({IAC, IAC}));
  EXPECT_EQ(Events.Deliveries, (std::vector<std::u16string>{u"onetwo", std::u16string(1, char16_t(255))}));
}

TEST(TelnetDecode, WithoutDataHandlerCommandsOnlyRaiseNothing) {
  TTestTelnet Client;
  EXPECT_NO_THROW(Client.Decode(Seq({IAC, DO, 3, IAC, WILL, 1, IAC, SB, 24, 1, IAC, SE})));
  EXPECT_EQ(Client.State(), tnsDATA);
}

TEST(TelnetDecode, WithoutDataHandlerDataFailsAfterTheWholeChunk) {
  TTestTelnet Client;
  TEvents Events;
  Events.Attach(Client, false);
  try {
    Client.Decode(Seq({"x", IAC, DONT, 1, IAC}));
    FAIL() << "no error";
  } catch (const EIdTelnetServerOnDataAvailableIsNil& E) {
    EXPECT_STREQ(E.what(), "OnDataAvailable event is nil.");
  }
  // Decoded to the end before the failure: the event was raised, the state is final.
  EXPECT_EQ(Events.Commands, std::vector<TIdTelnetCommand>{tncEcho});
  EXPECT_EQ(Client.State(), tnsIAC);
}

TEST(TelnetDecode, CommandHandlerFailureStopsAtItsOctet) {
  TTestTelnet Client;
  TEvents Events;
  Events.Attach(Client);
  bool Fail = true;
  Client.SetOnTelnetCommand([&](TIdTelnet*, TIdTelnetCommand Status) {
    if (Fail) throw std::logic_error("handler");
    Events.Commands.push_back(Status);
  });
  EXPECT_THROW(Client.Decode(Seq({"ab", IAC, WONT, 1, "cd"})), std::logic_error);
  EXPECT_TRUE(Events.Deliveries.empty());
  EXPECT_EQ(Client.State(), tnsIAC_WONT);

  // The next chunk's first octet is read as that negotiation's option.
  Fail = false;
  Client.Decode(Seq({1, "e"}));
  EXPECT_EQ(Events.Commands, std::vector<TIdTelnetCommand>{tncLocalEcho});
  EXPECT_EQ(Events.Deliveries, std::vector<std::u16string>{u"e"});
}

TEST(TelnetDecode, EmptyTerminalBecomesDumb) {
  TTestTelnet Client;
  Client.SetTerminal(u"");
  Client.Decode(Seq({IAC, SB, 24, 1, IAC, SE}));
  EXPECT_EQ(Client.Terminal(), u"dumb");
}

TEST(TelnetDecode, ResetDecoderStartsANewStream) {
  TTestTelnet Client;
  TEvents Events;
  Events.Attach(Client);
  Client.Decode(Seq({IAC, SB, 24, 1}));
  ASSERT_EQ(Client.State(), tnsIAC_SBDATA);
  ASSERT_FALSE(Client.SubnegotiationData().empty());
  Client.ResetDecoder();
  EXPECT_EQ(Client.State(), tnsDATA);
  EXPECT_TRUE(Client.SubnegotiationData().empty());
  Client.Decode(Seq({IAC, SE, "x"}));
  EXPECT_EQ(Events.Deliveries, std::vector<std::u16string>{u"x"});
}

/// A peer on 127.0.0.1 at a port of the system's choice; every wait has a limit.
class TLoopbackPeer {
 public:
  static constexpr int WaitMs = 5000;

  TLoopbackPeer() {
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fListener < 0) throw std::runtime_error("socket");
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = 0;
    socklen_t Len = sizeof Addr;
    if (::bind(fListener, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 || ::listen(fListener, 4) != 0 ||
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
      throw std::runtime_error("listen");
    fPort = ntohs(Addr.sin_port);
  }
  ~TLoopbackPeer() {
    CloseConnection();
    ::close(fListener);
  }
  TLoopbackPeer(const TLoopbackPeer&) = delete;
  TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

  std::uint16_t Port() const { return fPort; }

  void Accept() {
    CloseConnection();
    pollfd P{fListener, POLLIN, 0};
    if (::poll(&P, 1, WaitMs) != 1) throw std::runtime_error("no connection");
    fConnection = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fConnection < 0) throw std::runtime_error("accept");
  }

  void CloseConnection() {
    if (fConnection >= 0) ::close(fConnection);
    fConnection = -1;
  }

  /// Reads until ACount octets have come, the stream ends or the wait runs out.
  TOctets Read(std::size_t ACount) {
    TOctets Out;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (Out.size() < ACount) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0) break;
      pollfd P{fConnection, POLLIN, 0};
      if (::poll(&P, 1, static_cast<int>(Left.count())) != 1) break;
      std::uint8_t Buffer[256];
      const ssize_t Got = ::recv(fConnection, Buffer, std::min(sizeof Buffer, ACount - Out.size()), 0);
      if (Got <= 0) break;
      Out.insert(Out.end(), Buffer, Buffer + Got);
    }
    return Out;
  }

  /// Everything until the client closes its side.
  TOctets ReadToEnd() { return Read(1 << 20); }

 private:
  int fListener = -1;
  int fConnection = -1;
  std::uint16_t fPort = 0;
};

class TelnetDecodeLoopback : public testing::Test {
 protected:
  void Connect() {
    Client.SetHost(u"127.0.0.1");
    Client.SetPort(Peer.Port());
    Client.Connect();
    Peer.Accept();
  }

  // Declared before the client, which delivers into them until it is gone.
  TEvents Events;
  TLoopbackPeer Peer;
  TTestTelnet Client;
};

TEST_F(TelnetDecodeLoopback, RepliesReachTheWireInOrderBeforeTheData) {
  Connect();
  Events.Attach(Client);
  const TOctets Expected =
      Seq({IAC, WILL, 1, IAC, DONT, 3, IAC, WILL, 24, IAC, DO, 25, 255, 250, 24, 0, "dumb", 255, 240, IAC, WONT, 31});
  // By the time the data is delivered every reply has been written.
  TOctets SeenAtDelivery;
  Client.SetOnDataAvailable([&](TIdTelnet*, const std::u16string& Buffer) {
    Events.Deliveries.push_back(Buffer);
    SeenAtDelivery = Peer.Read(Expected.size());
  });
  Client.Decode(Seq({"Hello", IAC, DO, 1, IAC, WILL, 3, "\r\n", IAC, DO, 24, IAC, WILL, 25, IAC, SB, 24, 1, IAC, SE,
                     IAC, DONT, 31, "login: "}));
  EXPECT_EQ(SeenAtDelivery, Expected);
  EXPECT_EQ(Events.Deliveries, std::vector<std::u16string>{u"Hello\r\nlogin: "});
  EXPECT_EQ(Events.Commands, std::vector<TIdTelnetCommand>{tncLocalEcho});

  // A request split at every border of its own is answered once, whole.
  for (const TOctets& Piece : {Seq({IAC}), Seq({SB}), Seq({24}), Seq({1}), Seq({IAC}), Seq({SE})}) Client.Decode(Piece);
  Client.Disconnect();
  EXPECT_EQ(Peer.ReadToEnd(), DumbAnswer);
}

TEST_F(TelnetDecodeLoopback, DataHandlerFailureComesAfterTheReplies) {
  Connect();
  Client.SetOnDataAvailable([](TIdTelnet*, const std::u16string&) { throw std::logic_error("handler"); });
  EXPECT_THROW(Client.Decode(Seq({"a", IAC, DO, 24, "b", IAC, WILL, 3, IAC})), std::logic_error);
  EXPECT_EQ(Client.State(), tnsIAC);
  Client.Disconnect();
  EXPECT_EQ(Peer.ReadToEnd(), Seq({IAC, WILL, 24, IAC, DONT, 3}));
}

TEST_F(TelnetDecodeLoopback, NewConnectionStartsInData) {
  Events.Attach(Client);
  // The first connection ends inside a negotiation...
  Connect();
  Client.Decode(Seq({"bye", IAC, DO}));
  ASSERT_EQ(Client.State(), tnsIAC_DO);
  Client.Disconnect();
  EXPECT_TRUE(Peer.ReadToEnd().empty());

  // ...the next one's greeting is read as data, whole, and answers nothing.
  Connect();
  EXPECT_EQ(Client.State(), tnsDATA);
  Client.Decode(Seq({"login: "}));
  Client.Disconnect();
  EXPECT_TRUE(Peer.ReadToEnd().empty());
  EXPECT_EQ(Events.Deliveries, (std::vector<std::u16string>{u"bye", u"login: "}));
}

TEST_F(TelnetDecodeLoopback, NewConnectionForgetsSubnegotiationData) {
  Connect();
  Client.Decode(Seq({IAC, SB, 24, 1}));
  Client.Disconnect();
  Connect();
  // Read from the start, IAC SE is a stray command: no terminal-type answer.
  Client.Decode(Seq({IAC, SE, IAC, DO, 24}));
  Client.Disconnect();
  EXPECT_EQ(Peer.ReadToEnd(), Seq({IAC, WILL, 24}));
}

}  // namespace
