// TIdTelnet's decoding wired to its connection and events: replies dropped
// while closed, one delivery per chunk, failures, the reset on Connect, and
// replies reaching a real loopback peer in order.


#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "LoopbackPeer.h"

namespace {

using namespace IdTelnetCodes;
using enum TIdTelnetState;
using enum TIdTelnetCommand;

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

/// The switch's end of a loopback connection, read as octets.
class TLoopbackPeer {
 public:
  std::uint16_t Port() const { return fListener.Port(); }
  /// Takes the next connection; the previous one closes.
  void Accept() { fConnection = fListener.Accept(); }
  /// Reads until ACount octets have come, the stream ends or the patience runs out.
  TOctets Read(std::size_t ACount) { return ToOctets(fConnection.Receive(ACount)); }
  /// Everything until the client closes its side.
  TOctets ReadToEnd() {
    bool Ended = false;
    return ToOctets(fConnection.ReceiveToEnd(Ended));
  }

 private:
  static TOctets ToOctets(const std::string& AText) { return TOctets(AText.begin(), AText.end()); }
  TestSupport::TListener fListener;
  TestSupport::TPeer fConnection;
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

// Wherever the last connection ended, the next one is a new Telnet stream:
// its octets are read from the start, so a half-read command or
// subnegotiation of the old stream neither swallows nor answers anything.
TEST_F(TelnetDecodeLoopback, ANewConnectionStartsANewTelnetStream) {
  struct TRow {
    const char* Name;
    TOctets LastWords;  // the end of the previous connection
    TOctets Greeting;   // the start of the next one
    std::u16string Shown;
    TOctets Answered;
  };
  const TRow Rows[] = {
      {"inside IAC DO", Seq({"bye", IAC, DO}), Seq({"login: "}), u"login: ", {}},
      {"after IAC", Seq({"bye", IAC}), Seq({SE, "x"}), u"\u00f0x", {}},
      {"inside IAC SB", Seq({IAC, SB, 24}), Seq({1, IAC, SE, "greeting"}), u"\x01greeting", {}},
      {"inside subnegotiation data", Seq({IAC, SB, 24, 1}), Seq({IAC, SE, IAC, DO, 24}), u"", Seq({IAC, WILL, 24})},
      {"inside IAC SB ... IAC", Seq({IAC, SB, 24, 1, IAC}), Seq({SE, "x"}), u"\u00f0x", {}},
  };
  Events.Attach(Client);
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Connect();
    Client.Decode(Row.LastWords);
    ASSERT_NE(Client.State(), tnsDATA);
    Client.Disconnect();
    EXPECT_TRUE(Peer.ReadToEnd().empty());
    Events.Deliveries.clear();

    Connect();
    EXPECT_EQ(Client.State(), tnsDATA);
    Client.Decode(Row.Greeting);
    Client.Disconnect();
    EXPECT_EQ(Peer.ReadToEnd(), Row.Answered);
    std::u16string Shown;
    for (const std::u16string& Delivery : Events.Deliveries) Shown += Delivery;
    EXPECT_EQ(Shown, Row.Shown);
  }
}

}  // namespace
