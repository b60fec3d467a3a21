#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IdException.h"
#include "IdIOHandlerSocket.h"
#include "FixedHostLookup.h"
#include "LoopbackPeer.h"

namespace {

using namespace TestSupport;

/// A handler opened to a loopback listener, and the accepted far end.
class IOHandlerSocket : public testing::Test {
 protected:
  void SetUp() override {
    fHandler.SetDestination(u"127.0.0.1", fListener.Port());
    fHandler.Open();
    fPeer = fListener.Accept();
    ASSERT_TRUE(fPeer.Valid());
  }

  /// Receives until AWant characters have been taken from the input buffer.
  std::u16string ReceiveAtLeast(std::size_t AWant) {
    std::u16string Got;
    WaitUntil([&] {
      fHandler.CheckForDataOnSource(50);
      Got += fHandler.InputBufferAsString();
      return Got.size() >= AWant;
    });
    return Got;
  }

  /// Polls until the handler has seen the peer's end of the stream.
  bool WaitForPeerClose() {
    return WaitUntil([&] {
      fHandler.CheckForDataOnSource(50);
      return fHandler.ClosedGracefully();
    });
  }

  TListener fListener;
  TIdIOHandlerSocket fHandler;
  TPeer fPeer;
};

struct TLineCase {
  std::u16string Text;
  std::string Wire;
};

TEST_F(IOHandlerSocket, WriteLnSendsAsciiWithCrLfAndQuestionMarkForOthers) {
  const TLineCase Cases[] = {
      {u"port 1 1", Octets({0x70, 0x6F, 0x72, 0x74, 0x20, 0x31, 0x20, 0x31, 0x0D, 0x0A})},
      {u"", "\r\n"},
      {u"login  ", "login  \r\n"},
      {u"caf\u00e9 \u20ac!", "caf? ?!\r\n"},
      {u"\u00ff\u0080\u007f", Octets({'?', '?', 0x7F, 0x0D, 0x0A})},  // never an IAC octet
      {u"\U0001F600", "??\r\n"},                                         // one '?' per 16-bit unit
      {std::u16string(u"a\0b", 3), std::string("a\0b\r\n", 5)},
  };
  for (const TLineCase& C : Cases) {
    SCOPED_TRACE(C.Wire);
    fHandler.WriteLn(C.Text);
    EXPECT_EQ(fPeer.Receive(C.Wire.size()), C.Wire);
  }
  fHandler.Close();
  bool Eof = false;
  EXPECT_EQ(fPeer.ReceiveToEnd(Eof), "");  // nothing beyond the lines
  EXPECT_TRUE(Eof);
}

TEST_F(IOHandlerSocket, WriteSendsOctetsUnchanged) {
  std::vector<std::uint8_t> All;
  std::string Expected;
  for (int V = 0; V < 256; ++V) {
    All.push_back(static_cast<std::uint8_t>(V));
    Expected.push_back(static_cast<char>(V));
  }
  fHandler.Write(All);
  EXPECT_EQ(fPeer.Receive(256), Expected);
}

TEST_F(IOHandlerSocket, VeryLongLineGoesOutWhole) {
  std::u16string Line(1024 * 1024 + 7, u'x');
  Line[1000] = u'\u00e9';
  std::string Expected(Line.size(), 'x');
  Expected[1000] = '?';
  Expected += "\r\n";

  std::string Got;
  bool Eof = false;
  std::jthread Reader([&] { Got = fPeer.ReceiveToEnd(Eof); });
  fHandler.WriteLn(Line);
  fHandler.Close();
  Reader.join();
  EXPECT_TRUE(Eof);
  ASSERT_EQ(Got.size(), Expected.size());
  EXPECT_TRUE(Got == Expected);
}

// Where octets become characters. The decoder's table covers IAC IAC as
// data; the window's hostile-input test sends every octet value (255 doubled)
// through the whole chain into the output box.
TEST_F(IOHandlerSocket, EveryOctetValueArrivesAsTheSameCharacter) {
  std::string Sent;
  std::u16string Expected;
  for (int V = 0; V < 256; ++V) {
    Sent.push_back(static_cast<char>(V));
    Expected.push_back(static_cast<char16_t>(V));
  }
  fPeer.Send(Sent);
  const std::u16string Got = ReceiveAtLeast(256);
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(Got[233], u'\u00e9');
  EXPECT_TRUE(fHandler.InputBufferIsEmpty());
}

TEST_F(IOHandlerSocket, PeerCloseIsRaisedOnlyOnceTheBufferIsEmpty) {
  fPeer.Send("bye\r\n");
  fPeer.Close();
  ASSERT_TRUE(WaitForPeerClose());

  EXPECT_FALSE(fHandler.Opened());  // the socket was released at once
  EXPECT_FALSE(fHandler.InputBufferIsEmpty());
  EXPECT_TRUE(fHandler.Connected());  // octets still wait
  EXPECT_NO_THROW(fHandler.CheckForDisconnect(true, false));
  EXPECT_THROW(fHandler.CheckForDisconnect(true, true), EIdConnClosedGracefully);
  EXPECT_FALSE(fHandler.CheckForDataOnSource(50));  // not open: returns at once

  EXPECT_EQ(fHandler.InputBufferAsString(), u"bye\r\n");
  EXPECT_FALSE(fHandler.Connected());
  EXPECT_NO_THROW(fHandler.CheckForDisconnect(false, false));
  try {
    fHandler.CheckForDisconnect(true, false);
    ADD_FAILURE() << "no error raised";
  } catch (const EIdConnClosedGracefully& E) {
    EXPECT_STREQ(E.what(), "Connection Closed Gracefully.");
  }
}

TEST_F(IOHandlerSocket, WriteAfterPeerCloseSendsNothing) {
  fPeer.ShutdownWrite();  // the peer ends its stream but still reads
  ASSERT_TRUE(WaitForPeerClose());

  EXPECT_THROW(fHandler.WriteLn(u"port 1 1"), EIdConnClosedGracefully);
  const std::uint8_t Reply[] = {255, 252, 24};
  EXPECT_THROW(fHandler.Write(Reply), EIdConnClosedGracefully);

  bool Eof = false;
  EXPECT_EQ(fPeer.ReceiveToEnd(Eof), "");
  EXPECT_TRUE(Eof);
}

TEST_F(IOHandlerSocket, WriteToResetPeerRaisesSocketError) {
  fPeer.Reset();
  // The first send may still be accepted before the reset is seen; none may
  // raise a signal. The process living on is part of the check.
  int Wsa = 0;
  WaitUntil([&] {
    try {
      fHandler.WriteLn(u"port 1 1");
    } catch (const EIdSocketError& E) {
      Wsa = E.LastError();
      EXPECT_EQ(std::string(E.what()).rfind("Socket Error # ", 0), 0u);
    }
    return Wsa != 0;
  });
  EXPECT_TRUE(Wsa == 10054 || Wsa == 10058 || Wsa == 10053) << Wsa;
  EXPECT_TRUE(fHandler.Opened());  // a failed write changes no state
}

TEST_F(IOHandlerSocket, ReceiveErrorIsRaisedAndTheSocketStays) {
  fPeer.Reset();
  int Wsa = 0;
  WaitUntil([&] {
    try {
      fHandler.CheckForDataOnSource(50);
    } catch (const EIdSocketError& E) {
      Wsa = E.LastError();
    }
    return Wsa != 0;
  });
  EXPECT_EQ(Wsa, 10054);
  EXPECT_TRUE(fHandler.Opened());
  EXPECT_FALSE(fHandler.ClosedGracefully());
}

TEST_F(IOHandlerSocket, CloseEndsTheStreamWithoutSending) {
  fHandler.Close();
  EXPECT_FALSE(fHandler.Opened());
  fHandler.Close();  // a second close does nothing
  bool Eof = false;
  EXPECT_EQ(fPeer.ReceiveToEnd(Eof), "");
  EXPECT_TRUE(Eof);
  EXPECT_FALSE(fHandler.Connected());
  EXPECT_FALSE(fHandler.ClosedGracefully());
  EXPECT_THROW(fHandler.WriteLn(u"x"), EIdConnClosedGracefully);
  EXPECT_THROW(fHandler.CheckForDisconnect(true, false), EIdConnClosedGracefully);
}

TEST_F(IOHandlerSocket, CloseKeepsTheInputBuffer) {
  fPeer.Send("left");
  ASSERT_TRUE(WaitUntil([&] {
    fHandler.CheckForDataOnSource(50);
    return !fHandler.InputBufferIsEmpty();
  }));
  fHandler.Close();
  EXPECT_TRUE(fHandler.Connected());  // octets left in the buffer
  EXPECT_EQ(fHandler.InputBufferAsString(), u"left");
}

TEST_F(IOHandlerSocket, OpenEmptiesTheBufferAndClearsThePeerCloseMark) {
  fPeer.Send("old");
  fPeer.Close();
  ASSERT_TRUE(WaitForPeerClose());
  ASSERT_FALSE(fHandler.InputBufferIsEmpty());

  fHandler.Open();
  TPeer Second = fListener.Accept();
  EXPECT_TRUE(fHandler.InputBufferIsEmpty());
  EXPECT_FALSE(fHandler.ClosedGracefully());
  EXPECT_TRUE(fHandler.Connected());
  fHandler.WriteLn(u"new");
  EXPECT_EQ(Second.Receive(5), "new\r\n");
}

TEST(IOHandlerSocketUnopened, NeverOpenedHandlerIsClosed) {
  TIdIOHandlerSocket Handler;
  EXPECT_FALSE(Handler.Opened());
  EXPECT_FALSE(Handler.CheckForDataOnSource(60000));  // at once, not after the timeout
  EXPECT_FALSE(Handler.Connected());
  EXPECT_TRUE(Handler.InputBufferIsEmpty());
  EXPECT_EQ(Handler.InputBufferAsString(), u"");
  EXPECT_THROW(Handler.WriteLn(u"port 1 1"), EIdConnClosedGracefully);
  EXPECT_THROW(Handler.CheckForDisconnect(true, false), EIdConnClosedGracefully);
  EXPECT_NO_THROW(Handler.Close());
}

TEST(IOHandlerSocketUnopened, HostsThatCannotResolveFailWithHostNotFound) {
  const TFixedHostLookup Names;
  const std::u16string Hosts[] = {
      u"nonexistent.invalid",
      u"h\u00f6st.invalid",          // outside ASCII: no lookup can find it
      u"\u4e2d\u6587",               // wide characters must not be cut to 8 bits
      std::u16string(u"127.0.0.1\0x", 11),  // a NUL must not shorten the name
  };
  for (const std::u16string& Host : Hosts) {
    SCOPED_TRACE(std::string(Host.begin(), Host.end()));
    TIdIOHandlerSocket Handler;
    Handler.SetDestination(Host, 1234);
    try {
      Handler.Open();
      ADD_FAILURE() << "Open succeeded";
    } catch (const EIdSocketError& E) {
      EXPECT_EQ(E.LastError(), 11001);
      EXPECT_STREQ(E.what(), "Socket Error # 11001\r\nHost not found.");
    }
    EXPECT_FALSE(Handler.Opened());
  }
}

TEST(IOHandlerSocketUnopened, RefusedConnectLeavesHandlerClosed) {
  TIdIOHandlerSocket Handler;
  Handler.SetDestination(u"127.0.0.1", ClosedPort());
  try {
    Handler.Open();
    ADD_FAILURE() << "Open succeeded";
  } catch (const EIdSocketError& E) {
    EXPECT_EQ(E.LastError(), 10061);
    EXPECT_STREQ(E.what(), "Socket Error # 10061\r\nConnection refused.");
  }
  EXPECT_FALSE(Handler.Opened());
  EXPECT_FALSE(Handler.Connected());
}

// The reader's loop as the Telnet reader runs it: wait, take, end check.
std::u16string RunReader(TIdIOHandlerSocket& AHandler, int ATimeoutMs = 50) {
  std::u16string Got;
  try {
    for (;;) {
      AHandler.CheckForDataOnSource(ATimeoutMs);
      if (!AHandler.InputBufferIsEmpty()) Got += AHandler.InputBufferAsString();
      AHandler.CheckForDisconnect(true, false);
    }
  } catch (const EIdConnClosedGracefully&) {
  }
  return Got;
}

TEST_F(IOHandlerSocket, ReaderAndUserThreadShareTheHandler) {
  // The peer echoes every octet; the reader collects the echo while this
  // thread writes, tests Connected and finally closes.
  std::jthread Echo([&] {
    char Chunk[4096];
    for (;;) {
      const ssize_t N = ::recv(fPeer.Fd(), Chunk, sizeof Chunk, 0);
      if (N <= 0) break;
      ::send(fPeer.Fd(), Chunk, static_cast<std::size_t>(N), MSG_NOSIGNAL);
    }
  });
  std::u16string Echoed;
  std::jthread Reader([&] { Echoed = RunReader(fHandler); });

  std::u16string Sent;
  for (int I = 0; I < 300; ++I) {
    const std::u16string Line = u"port " + std::u16string(1, static_cast<char16_t>(u'0' + I % 10));
    fHandler.WriteLn(Line);
    Sent += Line + u"\r\n";
    EXPECT_TRUE(fHandler.Connected());
  }
  // Connected() only peeks, so every octet of the echo reaches the input
  // buffer through the reader's CheckForDataOnSource; the close may cut the
  // echo short.
  fHandler.Close();
  Reader.join();
  Echo.join();
  // Whatever was received before the close came in order, and nothing else came.
  EXPECT_EQ(Sent.compare(0, Echoed.size(), Echoed), 0);
}

/// Octets waiting unread on the socket whose far end is APeer (the handler's).
int UnreadAtTheOtherEnd(const TPeer& APeer) {
  sockaddr_in Far{};
  socklen_t Length = sizeof Far;
  if (::getsockname(APeer.Fd(), reinterpret_cast<sockaddr*>(&Far), &Length) != 0) return -1;
  for (int Fd = 0; Fd < 1024; ++Fd) {
    sockaddr_in Peer{};
    Length = sizeof Peer;
    if (Fd == APeer.Fd() || ::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Length) != 0) continue;
    if (Peer.sin_port != Far.sin_port || Peer.sin_addr.s_addr != Far.sin_addr.s_addr) continue;
    int Unread = -1;
    return ::ioctl(Fd, FIONREAD, &Unread) == 0 ? Unread : -1;
  }
  return -1;
}

TEST_F(IOHandlerSocket, ConnectedOnlyPeeks) {
  fPeer.Send("abc");
  ASSERT_TRUE(WaitUntil([&] { return UnreadAtTheOtherEnd(fPeer) == 3; }));
  EXPECT_TRUE(fHandler.Connected());
  EXPECT_EQ(UnreadAtTheOtherEnd(fPeer), 3);
  EXPECT_TRUE(fHandler.InputBufferIsEmpty()) << "Connected took octets";
  ASSERT_TRUE(fHandler.CheckForDataOnSource(TestSupport::cPatienceMs));
  EXPECT_EQ(fHandler.InputBufferAsString(), u"abc");
}

// Connected() on the user-interface thread while the reader takes a long
// stream: it only peeks, so the reader gets every octet, in order.
TEST_F(IOHandlerSocket, ConnectedWhileTheReaderReceivesLosesNoOctet) {
  std::string Sent;
  for (int I = 0; I < 200000; ++I) Sent.push_back(static_cast<char>('a' + I % 23));
  std::jthread Sender([&] {
    for (std::size_t Pos = 0; Pos < Sent.size(); Pos += 997) fPeer.Send(Sent.substr(Pos, 997));
    fPeer.Close();
  });
  std::atomic<bool> Done{false};
  std::u16string Got;
  std::jthread Reader([&] {
    Got = RunReader(fHandler);
    Done = true;
  });
  while (!Done) fHandler.Connected();
  Reader.join();
  Sender.join();
  EXPECT_EQ(Got.size(), Sent.size());
  EXPECT_TRUE(Got == std::u16string(Sent.begin(), Sent.end()));
}

TEST_F(IOHandlerSocket, CloseWakesAReaderWaitingForData) {
  // A broken wake-up would leave the reader waiting out its long timeout.
  std::atomic<bool> Started{false};
  bool Received = true;
  std::jthread Reader([&] {
    Started = true;
    Received = fHandler.CheckForDataOnSource(120000);
  });
  WaitUntil([&] { return Started.load(); });
  const auto ClosedAt = std::chrono::steady_clock::now();
  fHandler.Close();
  Reader.join();
  // Loosely "at once": far less than the reader's wait, even on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - ClosedAt, TestSupport::cPatience);
  EXPECT_FALSE(Received);
}

TEST_F(IOHandlerSocket, CloseDuringABlockedWriteEndsTheWrite) {
  // The peer reads nothing, so a large write blocks; Close must not wait for it.
  std::atomic<bool> Started{false};
  std::jthread Writer([&] {
    Started = true;
    const std::vector<std::uint8_t> Big(32 * 1024 * 1024, 'x');
    try {
      fHandler.Write(Big);
    } catch (const EIdException&) {
      // 10058 when the close cut in, "Connection Closed Gracefully." when it came first
    }
  });
  WaitUntil([&] { return Started.load(); });
  fHandler.Close();
  Writer.join();
  EXPECT_FALSE(fHandler.Opened());
}

}  // namespace
