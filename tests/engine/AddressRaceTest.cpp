// Every address of a switch, as the tools reach it on their loop (RFC 8305):
// real loopback sockets, literals, and host names from a private /etc/hosts.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ConnectRace.h"
#include "Engine.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"
#include "SocketError.h"
#include "TcpTable.h"

namespace {

using namespace PlugboardEngine;
using namespace TestSupport;

constexpr const char* cRefused = "Socket Error # 10061 Connection refused.";
constexpr const char* cTimedOut = "Socket Error # 10060 Connection timed out.";
// Names that are in no hosts file go to a name server that refuses at once.
constexpr const char* cNoNameServer = "nameserver 127.0.0.1\n";

// "127.0.0.2:40000", "[::1]:40000".
std::string Where(const std::string& AAddress, std::uint16_t APort) {
  const std::string port = std::to_string(APort);
  return AAddress.find(':') != std::string::npos ? "[" + AAddress + "]:" + port : AAddress + ":" + port;
}

#define SKIP_WITHOUT_IPV6_LOOPBACK() \
  if (!IPv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off)"

// Sockets of this network namespace waiting for an answer to their SYN
// (SYN_SENT) to AAddress:APort (IPv4), from /proc/net/tcp.
int SynSentTo(const std::string& AAddress, std::uint16_t APort) {
  in_addr addr{};
  ::inet_pton(AF_INET, AAddress.c_str(), &addr);
  const std::string remote = TcpTableEnd(addr, APort);
  int count = 0;
  for (const TTcpEntry& entry : TcpTable()) {
    if (entry.fRemote == remote && entry.Is(TTcpState::tsSynSent)) ++count;
  }
  return count;
}

TTask<void> LookUpAndConnect(TEngine& AEngine, std::string AHost, TIdIPVersion AVersion, std::uint16_t APort, TTime AUntil,
                             const TIdConnectNoteEvent& ANote, TConnectResult& AResult, bool& ADone) {
  const TLookupResult found = co_await AEngine.fLookup.Lookup(std::move(AHost), AVersion, APort, AUntil);
  if (found.fError != 0) {
    AResult.fError = found.fError;
  } else {
    AResult = co_await ConnectFirst(AEngine.fLoop, found.fAddresses, AUntil, ANote);
  }
  ADone = true;
}

class AddressRace : public testing::Test {
 protected:
  ~AddressRace() override {
    if (fFd >= 0) ::close(fFd);
  }

  /// Connects to AHost:APort within ALimitMs (0: none); the failure's message
  /// on one line, or "" when connected.
  std::string Connect(const std::string& AHost, std::uint16_t APort, TIdIPVersion AVersion, int ALimitMs = 0) {
    fNotes.clear();
    if (fFd >= 0) ::close(std::exchange(fFd, -1));
    TEngine engine;  // made now: it reads the name servers of the test's own files
    TConnectResult result;
    bool done = false;
    const TTime until = ALimitMs > 0 ? TClock::now() + std::chrono::milliseconds(ALimitMs) : cNever;
    const TIdConnectNoteEvent note = [this](const TIdConnectNote& ANote) { fNotes += ANote.Text() + "\n"; };
    Spawn(LookUpAndConnect(engine, AHost, AVersion, APort, until, note, result, done));
    engine.fLoop.Run([&] { return done; });
    fFd = result.fFd;
    return result.fFd >= 0 ? "" : IdSocketError::LineMessage(result.fError);
  }

  int fFd = -1;
  std::string fNotes;
};

TEST_F(AddressRace, AnIPv6LiteralConnectsWhereIPv6IsTaken) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  TListener listener("::1");
  struct TRow {
    TIdIPVersion fVersion;
    const char* fHost;
  };
  const TRow rows[] = {
      {Id_IPv6, "::1"},
      {Id_IPvEither, "::1"},
      {Id_IPvEither, "0:0::1"},  // written any way the resolver reads
      {Id_IPv6, "::1%1"},        // with a zone (lo is interface 1)
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.fHost << " version " << row.fVersion);
    EXPECT_EQ(Connect(row.fHost, listener.Port(), row.fVersion, 5000), "");
    EXPECT_TRUE(listener.Accept().Valid());
    // The address as the connect saw it: "[::1]:PORT", "[::1%1]:PORT".
    EXPECT_NE(fNotes.find("connected to [::1"), std::string::npos) << fNotes;
    EXPECT_NE(fNotes.find("]:" + std::to_string(listener.Port()) + "\n"), std::string::npos) << fNotes;
  }
}

TEST_F(AddressRace, AVersionRefusesTheOtherFamilysLiteralAsHostNotFound) {
  // A mend: an IPv4-mapped address reaches its host over IPv4, so IPv6 only does not take it.
  for (const auto& [version, host] : {std::pair{Id_IPv4, "::1"}, std::pair{Id_IPv6, "127.0.0.1"},
                                      std::pair{Id_IPv6, "::ffff:127.0.0.1"}}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(Connect(host, 1, version), "Socket Error # 11001 Host not found.");
    EXPECT_EQ(fNotes, "");  // no address was tried
  }
}

// IPv4 only takes an IPv4-mapped address: it is the IPv4 address it maps.
TEST_F(AddressRace, AnIPv4MappedAddressIsIPv4) {
  TListener listener;
  for (const TIdIPVersion version : {Id_IPv4, Id_IPvEither}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    EXPECT_EQ(Connect("::ffff:127.0.0.1", listener.Port(), version, 5000), "");
    EXPECT_TRUE(listener.Accept().Valid());
  }
}

TEST(AddressVersion, AnIPv4MappedAddressCountsAsIPv4) {
  const std::pair<const char*, TIdIPVersion> rows[] = {
      {"192.0.2.1", Id_IPv4},  {"::ffff:192.0.2.1", Id_IPv4},   {"::FFFF:c000:201", Id_IPv4},
      {"::1", Id_IPv6},        {"::192.0.2.1", Id_IPv6},        {"::ffff:0:192.0.2.1", Id_IPv6},
      {"fe80::1%lo", Id_IPv6}, {"64:ff9b::192.0.2.1", Id_IPv6}, {"switch", Id_IPvEither},
      {"127.1", Id_IPvEither}, {"", Id_IPvEither},
  };
  for (const auto& [host, version] : rows) EXPECT_EQ(IdLiteralVersion(host), version) << host;
  EXPECT_EQ(IdLiteralVersion(std::string("::ffff:192.0.2.1\0x", 18)), Id_IPvEither);
}

// From here on the names come from the test's own /etc/hosts.
class AddressRaceOfAName : public AddressRace {
 protected:
  // c-ares takes names that share an address in the hosts file for one host
  // (1.34 does): each name here has addresses of its own, but dual.test,
  // whose addresses are localhost's.
  explicit AddressRaceOfAName(const char* AHostsText = "127.0.0.1 localhost\n"
                                                       "::1 six.test\n"
                                                       "127.0.0.2 two.test\n"
                                                       "127.0.0.3 two.test\n")
      : fHostsText(AHostsText) {}
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, fHostsText, cNoNameServer);
  }
  void TearDown() override { fHosts.reset(); }

  /// The addresses of two.test in the resolver's order.
  std::vector<std::string> Two() {
    std::vector<std::string> order = ResolverOrder("two.test", AF_UNSPEC);
    EXPECT_EQ(order.size(), 2u);
    order.resize(2);
    return order;
  }

  const char* fHostsText;
  std::optional<TPrivateHosts> fHosts;
};

class AddressRaceOfADualName : public AddressRaceOfAName {
 protected:
  AddressRaceOfADualName() : AddressRaceOfAName("127.0.0.1 localhost\n127.0.0.1 dual.test\n::1 dual.test\n") {}
};

TEST_F(AddressRaceOfAName, ANameWithOnlyAnIPv6Address) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  TListener listener("::1");
  EXPECT_EQ(Connect("six.test", listener.Port(), Id_IPvEither, 5000), "");
  EXPECT_TRUE(listener.Accept().Valid());
  const std::string at = Where("::1", listener.Port());
  EXPECT_EQ(fNotes, "trying " + at + "\nconnected to " + at + "\n");
  EXPECT_EQ(Connect("six.test", listener.Port(), Id_IPv6, 5000), "");
  EXPECT_TRUE(listener.Accept().Valid());
}

TEST_F(AddressRaceOfADualName, IPv4OnlyAndIPv6OnlyChooseTheFamily) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  TListener four("127.0.0.1");
  TListener six("::1", four.Port());
  const std::vector<std::string> order = ResolverOrder("dual.test", AF_UNSPEC);
  ASSERT_EQ(order.size(), 2u);
  struct TRow {
    TIdIPVersion fVersion;
    std::string fExpected;
  };
  const TRow rows[] = {
      {Id_IPv4, "127.0.0.1"},
      {Id_IPv6, "::1"},
      {Id_IPvEither, order[0]},  // both answer: the resolver's first wins
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "version " << row.fVersion);
    EXPECT_EQ(Connect("dual.test", four.Port(), row.fVersion, 5000), "");
    const TListener& chosen = row.fExpected == "::1" ? six : four;
    const TListener& other = row.fExpected == "::1" ? four : six;
    EXPECT_TRUE(chosen.Accept().Valid());
    EXPECT_FALSE(other.HasPendingConnection(50));
    EXPECT_EQ(fNotes.find("trying " + Where(row.fExpected == "::1" ? "127.0.0.1" : "::1", four.Port())),
              std::string::npos)
        << fNotes;
  }
}

TEST_F(AddressRaceOfAName, AFirstAddressThatRefusesHandsOverToTheSecond) {
  const std::vector<std::string> order = Two();
  TListener second(order[1].c_str());
  const std::string first = Where(order[0], second.Port());
  const std::string serving = Where(order[1], second.Port());
  EXPECT_EQ(Connect("two.test", second.Port(), Id_IPvEither, cPatienceMs), "");
  EXPECT_TRUE(second.Accept().Valid());
  EXPECT_EQ(fNotes, "trying " + first + "\n" + first + " failed: " + cRefused + "\ntrying " + serving +
                        "\nconnected to " + serving + "\n");
}

TEST_F(AddressRaceOfAName, AFirstAddressThatNeverAnswersGetsAHeadStartNotTheWholeLimit) {
  const std::vector<std::string> order = Two();
  TListener second(order[1].c_str());
  TSilentListener first(order[0].c_str(), second.Port());
  const int waiting = SynSentTo(order[0], second.Port());  // the silent listener's own unanswered one
  ASSERT_GE(waiting, 1);

  const auto start = TClock::now();
  EXPECT_EQ(Connect("two.test", second.Port(), Id_IPvEither, cPatienceMs), "");
  const auto took = TClock::now() - start;
  EXPECT_TRUE(second.Accept().Valid());
  // The second address's turn came after the first's head start, long before the limit.
  EXPECT_GE(took, cAttemptDelay);
  EXPECT_LT(took, std::chrono::milliseconds(cPatienceMs / 2));
  const std::string silent = Where(order[0], second.Port());
  const std::string serving = Where(order[1], second.Port());
  EXPECT_EQ(fNotes, "trying " + silent + "\ntrying " + serving + "\nconnected to " + serving + "\n");
  // The losing attempt is closed, not left knocking.
  EXPECT_EQ(SynSentTo(order[0], second.Port()), waiting);
}

TEST_F(AddressRaceOfAName, WhenEveryAddressFailsTheLastOneTriedSpeaks) {
  enum TPeerKind { pkNothing, pkSilent };
  struct TRow {
    const char* fName;
    TPeerKind fFirst, fSecond;
    int fLimitMs;
    const char* fMessage;
    // The notes, with {A} and {B} for the first and the second address.
    std::vector<std::string> fNotes;
  };
  const std::string refused = std::string(" failed: ") + cRefused;
  const std::string timedOut = std::string(" failed: ") + cTimedOut;
  const TRow rows[] = {
      {"both refuse", pkNothing, pkNothing, 0, cRefused, {"trying {A}", "{A}" + refused, "trying {B}", "{B}" + refused}},
      {"neither answers", pkSilent, pkSilent, 600, cTimedOut,
       {"trying {A}", "trying {B}", "{A}" + timedOut, "{B}" + timedOut}},
      {"first refuses, second never answers", pkNothing, pkSilent, 600, cTimedOut,
       {"trying {A}", "{A}" + refused, "trying {B}", "{B}" + timedOut}},
      // The limit ends what is still waiting: the time-out is the last word.
      {"first never answers, second refuses", pkSilent, pkNothing, 600, cTimedOut,
       {"trying {A}", "trying {B}", "{B}" + refused, "{A}" + timedOut}},
  };
  const std::vector<std::string> order = Two();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const std::uint16_t port = ClosedPort();
    std::optional<TSilentListener> silentFirst, silentSecond;
    if (row.fFirst == pkSilent) silentFirst.emplace(order[0].c_str(), port);
    if (row.fSecond == pkSilent) silentSecond.emplace(order[1].c_str(), port);
    const auto start = TClock::now();
    EXPECT_EQ(Connect("two.test", port, Id_IPvEither, row.fLimitMs), row.fMessage);
    if (row.fLimitMs > 0 && (row.fFirst == pkSilent || row.fSecond == pkSilent)) {
      EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(row.fLimitMs));
    }
    std::string expected;
    for (std::string line : row.fNotes) {
      if (const auto at = line.find("{A}"); at != std::string::npos) line.replace(at, 3, Where(order[0], port));
      if (const auto at = line.find("{B}"); at != std::string::npos) line.replace(at, 3, Where(order[1], port));
      expected += line + "\n";
    }
    EXPECT_EQ(fNotes, expected);
  }
}

TEST_F(AddressRaceOfAName, ANameWithoutAddressesIsNotFound) {
  EXPECT_EQ(Connect("nosuch.test", 1234, Id_IPvEither, 5000), "Socket Error # 11001 Host not found.");
  EXPECT_EQ(fNotes, "");
}

}  // namespace
