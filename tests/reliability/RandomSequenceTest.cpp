// What a user and a switch do at the same time, in random order: Login (to a
// live or a refused address), outlet lines, hand-overs served at once or late,
// Disconnect; the switch greets (also before Connect has returned),
// negotiates, sends, hangs up or resets. After every step the invariants
// hold. Fixed seeds make any failure repeatable; the seed and step are traced.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "IdException.h"
#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "LoopbackPeer.h"
#include "ProcessProbe.h"
#include "SocketError.h"
#include "SeamClient.h"

namespace {

using TestSupport::TListener;
using TestSupport::TPeer;

constexpr int StepsPerSeed = 700;
const unsigned Seeds[] = {1, 7, 42, 2026};

/// What the switch may ask; every request is answered by the fixed policy.
const char* const Requests[] = {"\xFF\xFD\x18", "\xFF\xFB\x01", "\xFF\xFA\x18\x01\xFF\xF0", "\xFF\xFD\x03"};

/// The client, with a seam that lets the switch greet before Connect returns.
using TClient = TSeamClient;

/// The switch's end of one connection.
struct TSwitchSide {
  TPeer Peer;
  std::string Received;
  int Sent = 0;  // tokens sent so far
  bool Gone = false;
};

/// Messages a failure may carry: the fixed ones, or a socket error of the table.
bool KnownFailure(const EIdException& E) {
  static const std::set<std::string> Fixed{"Not Connected", "Already connected.", "Connection Closed Gracefully."};
  if (Fixed.count(E.what())) return true;
  const auto* Socket = dynamic_cast<const EIdSocketError*>(&E);
  return Socket && !IdSocketError::Text(Socket->LastError()).empty() &&
         E.what() == IdSocketError::Message(Socket->LastError());
}

class TSequence {
 public:
  explicit TSequence(unsigned ASeed) : fRandom(ASeed) {
    fClient.SetSynchronizer(&fSync);
    fClient.SetHost(u"127.0.0.1");
    fClient.SetOnDataAvailable([this](TIdTelnet*, const std::u16string& ABuffer) { fDelivered += ABuffer; });
  }

  void Step() {
    switch (Pick(12)) {
      case 0:
      case 1: Login(true, false); break;
      case 2: Login(true, true); break;
      case 3: Login(false, false); break;
      case 4: Try("outlet line", [&] { fClient.Socket().WriteLn(u"port 2 1"); }); break;
      case 5: Try("Disconnect", [&] { fClient.Disconnect(); }); break;
      case 6: Try("Connected", [&] { (void)fClient.Connected(); }); break;
      case 7: fSync.RunPending(); break;  // served at once
      case 8: ServeLate(); break;
      default: SwitchActs(); break;
    }
    Drain();
    CheckInvariants();
  }

  /// Ends the last connection and lets nothing pend.
  void Finish() {
    Try("Disconnect", [&] { fClient.Disconnect(); });
    fSync.RunPending();
    Drain();
    CheckInvariants();
    fSides.clear();
  }

 private:
  int Pick(int AChoices) { return std::uniform_int_distribution<int>(0, AChoices - 1)(fRandom); }

  template <class TAction>
  void Try(const char* AWhat, TAction&& AAction) {
    try {
      AAction();
    } catch (const EIdException& E) {
      EXPECT_TRUE(KnownFailure(E)) << AWhat << " failed with an unexpected message: " << TestSupport::Hex(E.what());
    } catch (const std::exception& E) {
      ADD_FAILURE() << AWhat << " failed with something other than a connection error: " << E.what();
    }
  }

  /// A data token that names its connection and its place in it.
  std::string Token(std::size_t AIndex) {
    return "[" + std::to_string(AIndex) + "." + std::to_string(++fSides[AIndex].Sent) + "]";
  }

  void Accept() {
    TPeer Peer = fListener.Accept();
    ASSERT_TRUE(Peer.Valid());
    fSides.push_back({std::move(Peer), {}});
  }

  /// The window's Login: Connect, then the login line at once.
  void Login(bool ALive, bool AGreetFirst) {
    fClient.SetPort(ALive ? fListener.Port() : fRefusedPort);
    const std::size_t Index = fSides.size();
    bool Accepted = false;
    if (AGreetFirst) {
      fClient.AfterReaderStart = [&] {
        Accept();
        Accepted = true;
        std::string Greeting = Token(Index);
        Greeting += Requests[Pick(4)];
        Send(Index, Greeting);
        // Let the new reader queue its first hand-over before Connect returns.
        TestSupport::WaitUntil([&] { return fSync.Pending() > 0; }, 200);
      };
    }
    Try("Login", [&] {
      fClient.Connect();
      if (!Accepted) Accept();
      fClient.Socket().WriteLn(u"login u p");
    });
    fClient.AfterReaderStart = nullptr;
  }

  void Send(std::size_t AIndex, const std::string& AOctets) {
    TSwitchSide& Side = fSides[AIndex];
    if (!Side.Gone) TestSupport::SendAll(Side.Peer.Fd(), AOctets);  // may fail once the client is gone
  }

  void SwitchActs() {
    if (fSides.empty() || fSides.back().Gone) return;
    const std::size_t Index = fSides.size() - 1;
    switch (Pick(6)) {
      case 0:
      case 1: Send(Index, Token(Index)); break;
      case 2: Send(Index, Requests[Pick(4)]); break;
      case 3: {
        std::string Octets = Token(Index);  // one after the other: the tokens count up
        Octets += Requests[Pick(4)];
        Octets += Token(Index);
        Send(Index, Octets);
        break;
      }
      case 4:
        Drain();
        fSides[Index].Peer.Close();
        fSides[Index].Gone = true;
        break;
      default:
        Drain();
        fSides[Index].Peer.Reset();
        fSides[Index].Gone = true;
        break;
    }
  }

  /// A busy window: the reader's hand-over waits a little before it is served.
  void ServeLate() {
    TestSupport::WaitUntil([&] { return fSync.Pending() > 0; }, 5);
    fSync.RunPending();
  }

  /// Takes in what the client has sent to each live connection.
  void Drain() {
    for (TSwitchSide& Side : fSides) {
      if (Side.Gone) continue;
      char Buffer[4096];
      for (;;) {
        const ssize_t N = ::recv(Side.Peer.Fd(), Buffer, sizeof Buffer, MSG_DONTWAIT);
        if (N <= 0) break;
        Side.Received.append(Buffer, static_cast<std::size_t>(N));
      }
    }
  }

  void CheckInvariants() {
    // On every connection the login line comes first.
    for (std::size_t I = 0; I < fSides.size(); ++I) {
      const std::string Line = "login u p\r\n";
      const std::string& Got = fSides[I].Received;
      const std::size_t N = std::min(Got.size(), Line.size());
      ASSERT_EQ(TestSupport::Hex(Got.substr(0, N)), TestSupport::Hex(Line.substr(0, N))) << "connection " << I;
    }
    // Every delivered octet belongs to a whole token: none twice, none out of
    // its connection's order, none after a later connection's text.
    std::size_t Pos = 0;
    std::pair<long, long> Last{-1, 0};
    while (Pos < fDelivered.size()) {
      const std::size_t End = fDelivered.find(u']', Pos);
      ASSERT_TRUE(fDelivered[Pos] == u'[' && End != std::u16string::npos) << "stray text at " << Pos;
      const std::string Text(fDelivered.begin() + static_cast<long>(Pos) + 1, fDelivered.begin() + static_cast<long>(End));
      const std::size_t Dot = Text.find('.');
      ASSERT_NE(Dot, std::string::npos) << Text;
      const std::pair<long, long> Seen{std::stol(Text.substr(0, Dot)), std::stol(Text.substr(Dot + 1))};
      ASSERT_LT(Last, Seen) << "token [" << Text << "] delivered twice or out of order";
      Last = Seen;
      Pos = End + 1;
    }
    // One reader at most; an ended one has been joined before the next starts.
    EXPECT_LE(OwnThreads() - fBaseThreads, 1);
  }

  std::mt19937 fRandom;
  TIdSynchronizer fSync;
  std::u16string fDelivered;
  TListener fListener;
  const std::uint16_t fRefusedPort = TestSupport::ClosedPort();
  std::vector<TSwitchSide> fSides;
  const int fBaseThreads = OwnThreads();
  TClient fClient;
};

TEST(RandomSequence, InvariantsHoldAfterEveryStep) {
  const int BaseThreads = OwnThreads();
  const std::size_t BaseDescriptors = OwnDescriptors();
  for (unsigned Seed : Seeds) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    {
      TSequence Sequence(Seed);
      for (int Step = 0; Step < StepsPerSeed; ++Step) {
        SCOPED_TRACE("step " + std::to_string(Step));
        Sequence.Step();
        if (::testing::Test::HasFatalFailure()) return;
      }
      Sequence.Finish();
    }
    EXPECT_EQ(OwnThreads(), BaseThreads) << "a reader outlived its client";
    EXPECT_EQ(OwnDescriptors(), BaseDescriptors) << "a socket outlived its client";
  }
}

}  // namespace
