// The Telnet client under a flooding peer and under Disconnect at awkward
// moments, without the window: each client hands over to its own
// synchronizer, served by the test's thread.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FaultPeer.h"
#include "IdException.h"
#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "ProcessProbe.h"
#include "ServeHandOvers.h"

namespace {

using TestSupport::ServeUntil;
using TestSupport::WaitUntil;

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

/// Data octets of the flood: 256 MiB, scaled down under the sanitizers, which
/// slow every octet's handling by an order of magnitude (see docs/reliability.md).
constexpr std::size_t FullFloodOctets = std::size_t{256} << 20;
constexpr std::size_t SanitizerFloodOctets = std::size_t{64} << 20;
constexpr std::size_t FloodOctets = UnderSanitizer ? SanitizerFloodOctets : FullFloodOctets;

/// Dense, and prime, so negotiations fall on every offset of the 32 KiB
/// receives and each chunk carries a dozen replies.
constexpr std::size_t NegotiationEvery = 1999;

/// The n-th data octet of a flood: every value 0 to 255 occurs, 255 included.
inline unsigned char PatternOctet(std::size_t AIndex) {
  return static_cast<unsigned char>((AIndex * 131u) ^ (AIndex >> 11));
}

struct TNegotiation {
  const char* Request;
  const char* Reply;
};
const TNegotiation Negotiations[] = {
    {"\xFF\xFD\x18", "\xFF\xFB\x18"},  // DO TERMINAL-TYPE: WILL
    {"\xFF\xFB\x01", "\xFF\xFD\x01"},  // WILL ECHO: DO
    {"\xFF\xFD\x03", "\xFF\xFC\x03"},  // DO SUPPRESS-GO-AHEAD: WONT
    {"\xFF\xFC\x01", "\xFF\xFE\x01"},  // WONT ECHO: DONT
    {"\xFF\xFE\x01", "\xFF\xFC\x01"},  // DONT ECHO: WONT
    {"\xFF\xFB\x19", "\xFF\xFD\x19"},  // WILL END-OF-RECORD: DO
    {"\xFF\xFB\x1F", "\xFF\xFE\x1F"},  // WILL NAWS: DONT
};

/// A client bound to its own synchronizer, at the peer's port.
struct TTestClient {
  explicit TTestClient(std::uint16_t APort) {
    Client.SetSynchronizer(&Sync);
    Client.SetHost(u"127.0.0.1");
    Client.SetPort(APort);
  }
  bool ReaderEnded() { return Client.TelnetThread() && Client.TelnetThread()->Finished(); }

  TIdSynchronizer Sync;  // outlives the client, whose destructor still hands over
  TIdTelnet Client;
};

// The peer's side of the flood: data with negotiations woven in, sent as fast
// as the client takes it, while the replies are read back.
struct TFloodResult {
  bool Accepted = false;
  bool SentAll = false;
  std::string Replies;
  std::string ExpectedReplies;
};

TFloodResult RunFloodPeer(TFaultPeer& APeer, std::size_t ADataOctets) {
  TFloodResult Result;
  Result.Accepted = APeer.Accept();
  if (!Result.Accepted) return Result;

  std::string Block;
  std::size_t Data = 0;
  std::size_t Negotiation = 0;
  std::size_t Offset = 0;  // of Block already sent
  const auto Deadline = TClock::now() + 300s;
  for (;;) {
    if (Offset == Block.size()) {
      Block.clear();
      Offset = 0;
      while (Block.size() < 65536 && Data < ADataOctets) {
        if (Data % NegotiationEvery == NegotiationEvery - 1) {
          const TNegotiation& N = Negotiations[Negotiation++ % std::size(Negotiations)];
          Block += N.Request;
          Result.ExpectedReplies += N.Reply;
        }
        const unsigned char Octet = PatternOctet(Data++);
        Block.push_back(static_cast<char>(Octet));
        if (Octet == 0xFF) Block.push_back('\xFF');  // doubled: one data octet 255
      }
      if (Block.empty()) break;
    }
    pollfd Entry{APeer.Descriptor(), POLLIN | POLLOUT, 0};
    ::poll(&Entry, 1, 100);
    if (!APeer.Poll() || TClock::now() > Deadline) return Result;  // the client went away
    Offset += APeer.SendSome(Block.data() + Offset, Block.size() - Offset);
  }
  Result.SentAll = true;
  // Every reply read before the close, so that the close is an orderly one.
  APeer.WaitForOctets(Result.ExpectedReplies.size());
  Result.Replies = APeer.Received();
  APeer.Close();
  return Result;
}

TEST(ClientFlood, EveryDataOctetOnceInOrderEveryNegotiationAnsweredMemoryFlat) {
  TFaultPeer Peer;
  TTestClient T(Peer.Port());

  // Checked and counted as it arrives: nothing is kept.
  std::size_t Delivered = 0;
  std::size_t Mismatches = 0;
  std::size_t FirstMismatch = 0;
  std::size_t LargestChunk = 0;
  std::size_t Deliveries = 0;
  long PeakAfterWarmUp = -1;
  T.Client.SetOnDataAvailable([&](TIdTelnet*, const std::u16string& ABuffer) {
    ++Deliveries;
    LargestChunk = std::max(LargestChunk, ABuffer.size());
    for (const char16_t C : ABuffer) {
      if (C != PatternOctet(Delivered) && Mismatches++ == 0) FirstMismatch = Delivered;
      ++Delivered;
    }
    if (PeakAfterWarmUp < 0 && Delivered >= FloodOctets / 8) PeakAfterWarmUp = PeakResidentKiB();
  });

  auto PeerDone = std::async(std::launch::async, [&] { return RunFloodPeer(Peer, FloodOctets); });
  T.Client.Connect();
  // The whole flood, not one condition: a few patiences, still well under the test's time-out.
  ASSERT_TRUE(ServeUntil(T.Sync, [&] { return T.ReaderEnded(); }, 8 * TestSupport::cPatienceMs)) << "delivered " << Delivered;
  const TFloodResult Result = PeerDone.get();
  const long PeakAtEnd = PeakResidentKiB();

  ASSERT_TRUE(Result.Accepted);
  EXPECT_TRUE(Result.SentAll);
  EXPECT_EQ(Delivered, FloodOctets);
  EXPECT_EQ(Mismatches, 0u) << "first at data octet " << FirstMismatch;
  EXPECT_EQ(Result.Replies.size(), Result.ExpectedReplies.size());
  EXPECT_TRUE(Result.Replies == Result.ExpectedReplies) << "replies differ";
  // Each chunk is what one receive brought: the buffer is emptied every pass,
  // however many replies the chunk asked for.
  EXPECT_LE(LargestChunk, TIdIOHandlerSocket::RecvBufferSize);
  EXPECT_GE(Deliveries, FloodOctets / TIdIOHandlerSocket::RecvBufferSize);
  EXPECT_TRUE(T.Client.IOHandler()->InputBufferIsEmpty());
  EXPECT_EQ(T.Client.TelnetThread()->TerminatingException(), "Connection Closed Gracefully.");
  // Flat: seven eighths of the stream pass without raising the peak.
  const long ToleranceKiB = UnderSanitizer ? 64 * 1024 : 16 * 1024;
  ASSERT_GT(PeakAfterWarmUp, 0);
  EXPECT_LT(PeakAtEnd - PeakAfterWarmUp, ToleranceKiB)
      << "VmHWM " << PeakAfterWarmUp << " kB after an eighth, " << PeakAtEnd << " kB at the end";
  T.Client.Disconnect();
}

// The peer floods plain data until the client goes; Disconnect comes while the
// reader waits for a hand-over that nobody has served yet.
TEST(ClientFlood, DisconnectWhileAHandOverIsPendingAndThePeerFloods) {
  const std::size_t DescriptorsBefore = OwnDescriptors();
  const int ThreadsBefore = OwnThreads();
  for (int Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    TFaultPeer Peer;
    TTestClient T(Peer.Port());
    std::atomic<int> Requests{0};
    T.Sync.SetWakeUp([&] { ++Requests; });
    std::u16string Delivered;
    T.Client.SetOnDataAvailable([&](TIdTelnet*, const std::u16string& ABuffer) { Delivered += ABuffer; });

    std::atomic<bool> PeerEnded{false};
    std::jthread Flooder([&] {
      if (Peer.Accept()) {
        std::string Block(16384, '\0');
        std::size_t Index = 0;
        for (;;) {
          for (char& C : Block) {
            unsigned char Octet = PatternOctet(Index++);
            if (Octet == 0xFF) Octet = 0xFE, --Index;  // no IAC: data maps one to one
            C = static_cast<char>(Octet);
          }
          if (!Peer.Send(Block)) break;  // the client has closed
        }
      }
      PeerEnded = true;
    });

    T.Client.Connect();
    // Serve a few hand-overs, then leave the next one pending.
    const int Served = Round % 5;
    ASSERT_TRUE(ServeUntil(T.Sync, [&] { return Requests.load() > Served; }));
    ASSERT_TRUE(WaitUntil([&] { return Requests.load() > Served; }));
    T.Client.Disconnect();

    EXPECT_EQ(T.Client.TelnetThread(), nullptr);
    EXPECT_FALSE(T.Client.IOHandler()->Opened());
    ASSERT_FALSE(Delivered.empty());  // the pending hand-over ran inside Disconnect
    std::size_t Index = 0;
    std::size_t Wrong = 0;
    for (const char16_t C : Delivered) {
      unsigned char Octet = PatternOctet(Index++);
      if (Octet == 0xFF) Octet = 0xFE, --Index;
      if (C != Octet) ++Wrong;
    }
    EXPECT_EQ(Wrong, 0u) << "of " << Delivered.size();
    EXPECT_TRUE(WaitUntil([&] { return PeerEnded.load(); }));
    Flooder.join();
  }
  EXPECT_EQ(OwnDescriptors(), DescriptorsBefore);
  EXPECT_EQ(OwnThreads(), ThreadsBefore);
}

// A write blocks because the peer never reads; Disconnect from another thread
// ends it with a socket error, and nothing is left behind once it has let go.
TEST(ClientWrite, DisconnectWhileAWriteIsInProgress) {
  const std::size_t DescriptorsBefore = OwnDescriptors();
  TFaultPeer Peer("127.0.0.1", 0, 4096);
  TTestClient T(Peer.Port());
  T.Client.SetOnDataAvailable([](TIdTelnet*, const std::u16string&) {});
  T.Client.Connect();
  ASSERT_TRUE(Peer.Accept());

  std::atomic<pid_t> WriterTid{0};
  std::promise<std::string> Outcome;
  auto Failure = Outcome.get_future();
  std::jthread Writer([&] {
    WriterTid = CurrentThreadId();
    // Far more than both socket buffers can hold.
    const std::vector<std::uint8_t> Block(std::size_t{64} << 20, 'x');
    try {
      T.Client.Socket().Write(Block);
      Outcome.set_value("no failure");
    } catch (const EIdException& E) {
      Outcome.set_value(E.what());
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return WriterTid.load() != 0 && WaitsForSendBuffer(WriterTid.load()); }));
  T.Client.Disconnect();
  EXPECT_EQ(T.Client.TelnetThread(), nullptr);

  const bool Ended = Failure.wait_for(TestSupport::cPatience) == std::future_status::ready;
  if (!Ended) Peer.Reset();  // never leave the writer hanging
  Writer.join();
  ASSERT_TRUE(Ended) << "the write went on after Disconnect";
  EXPECT_EQ(Failure.get(), "Socket Error # 10058\r\nCannot send or receive after socket is closed.");
  // The writer held the descriptor while it used it; now it is gone.
  Peer.Reset();
  EXPECT_EQ(OwnDescriptors(), DescriptorsBefore + 1);  // the peer's listener
}

}  // namespace
