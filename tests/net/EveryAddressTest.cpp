// The client's IP versions and its way with a host of several addresses
// (RFC 8305): real loopback sockets, and host names from a private /etc/hosts.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "IdAddressRace.h"
#include "IdAddresses.h"
#include "IdException.h"
#include "IdTCPClient.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"
#include "TcpTable.h"

namespace {

using namespace TestSupport;
using TClock = std::chrono::steady_clock;

// The notes give an error on one line, with a space where the exception's message has a line
// break. The tests therefore compare these two with fNotes and spell out the exception's text
// separately.
constexpr const char* cRefused = "Socket Error # 10061 Connection refused.";
constexpr const char* cTimedOut = "Socket Error # 10060 Connection timed out.";

// Each byte becomes one UTF-16 unit, which is right for the ASCII names and literals used here.
std::u16string Wide(const std::string& AText) { return std::u16string(AText.begin(), AText.end()); }

// "127.0.0.2:40000", "[::1]:40000".
std::string Where(const std::string& AAddress, std::uint16_t APort) {
  // Only an IPv6 address holds a colon; the brackets keep its own colons apart from the one before
  // the port.
  const std::string Port = std::to_string(APort);
  return AAddress.find(':') != std::string::npos ? "[" + AAddress + "]:" + Port : AAddress + ":" + Port;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave only the helper, and the test would go on.
#define SKIP_WITHOUT_IPV6_LOOPBACK() \
  if (!IPv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off)"

// Sockets of this network namespace waiting for an answer to their SYN
// (SYN_SENT) to AAddress:APort (IPv4), from /proc/net/tcp.
int SynSentTo(const std::string& AAddress, std::uint16_t APort) {
  in_addr Addr{};
  ::inet_pton(AF_INET, AAddress.c_str(), &Addr);
  // The wanted end is put into the same text form as the table's entries, so a plain string
  // comparison finds the matching sockets.
  const std::string Remote = TestSupport::TcpTableEnd(Addr, APort);
  int Count = 0;
  for (const TestSupport::TTcpEntry& Entry : TestSupport::TcpTable()) {
    if (Entry.fRemote == Remote && Entry.Is(TestSupport::TTcpState::tsSynSent)) ++Count;
  }
  return Count;
}

// A client whose connect notes are gathered in fNotes, one per line and in the order they come. A
// test calls Use to choose the version, the way with several addresses and the limit, then
// Connect, and compares both the returned message and the notes. Comparing the whole text also
// checks the order of the attempts and that no further address was tried.
class EveryAddress : public testing::Test {
 protected:
  EveryAddress() {
    fClient.SetOnConnectNote([this](const TIdConnectNote& ANote) { fNotes += ANote.Text() + "\n"; });
  }

  void Use(TIdIPVersion AVersion, bool AEveryAddress, int ALimitMs = 0) {
    fClient.SetIPVersion(AVersion);
    fClient.SetEveryAddress(AEveryAddress);
    fClient.SetConnectTimeout(ALimitMs);
  }

  /// Connects to AHost:APort; the failure's message, or "" when connected.
  std::string Connect(const std::string& AHost, std::uint16_t APort) {
    // Notes and connection of the previous call are dropped first, so a test can call this in a
    // loop and see in fNotes what belongs to the latest attempt.
    fNotes.clear();
    fClient.Disconnect();
    fClient.SetHost(Wide(AHost));
    fClient.SetPort(APort);
    try {
      fClient.Connect();
      return "";
    } catch (const EIdSocketError& E) {
      // Only socket errors become a returned text; an exception of another type leaves the helper
      // and fails the test.
      return E.what();
    }
  }

  TIdTCPClientCustom fClient;
  std::string fNotes;
};

TEST_F(EveryAddress, ThePanelsWayIsTheDefaultAndReportsItsOneAddress) {
  EXPECT_EQ(fClient.IPVersion(), Id_IPv4);
  EXPECT_FALSE(fClient.EveryAddress());
  TListener Listener;
  EXPECT_EQ(Connect("127.0.0.1", Listener.Port()), "");
  EXPECT_TRUE(Listener.Accept().Valid());
  const std::string At = Where("127.0.0.1", Listener.Port());
  EXPECT_EQ(fNotes, "trying " + At + "\nconnected to " + At + "\n");

  // Nothing listens on this port, so the loopback address refuses at once and no time limit has to
  // be set.
  const std::uint16_t Closed = ClosedPort();
  EXPECT_EQ(Connect("127.0.0.1", Closed), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(fNotes, "trying " + Where("127.0.0.1", Closed) + "\n" + Where("127.0.0.1", Closed) + " failed: " +
                        cRefused + "\n");
}

TEST_F(EveryAddress, AnIPv6LiteralConnectsWhereIPv6IsTaken) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  TListener Listener("::1");
  struct TRow {
    TIdIPVersion Version;
    bool Every;
    const char* Host;
  };
  const TRow Rows[] = {
      {Id_IPv6, false, "::1"},      {Id_IPv6, true, "::1"},
      {Id_IPvEither, false, "::1"}, {Id_IPvEither, true, "::1"},
      {Id_IPvEither, true, "0:0::1"},  // written any way the resolver reads
      {Id_IPv6, true, "::1%1"},        // with a zone (lo is interface 1)
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(testing::Message() << Row.Host << " version " << Row.Version << " every " << Row.Every);
    Use(Row.Version, Row.Every, 5000);
    EXPECT_EQ(Connect(Row.Host, Listener.Port()), "");
    // Taking the connection off the listener in each round keeps it from being mistaken for the
    // next row's.
    const TPeer Peer = Listener.Accept();
    EXPECT_TRUE(Peer.Valid());
    EXPECT_TRUE(fClient.Connected());
    // The address as the connect saw it: "[::1]:PORT", "[::1%1]:PORT".
    EXPECT_NE(fNotes.find("connected to [::1"), std::string::npos) << fNotes;
    // The end of the address is checked apart from its beginning, because a zone may stand between
    // "::1" and the closing bracket.
    EXPECT_NE(fNotes.find("]:" + std::to_string(Listener.Port()) + "\n"), std::string::npos) << fNotes;
  }
}

TEST_F(EveryAddress, AVersionRefusesTheOtherFamilysLiteralAsHostNotFound) {
  struct TRow {
    TIdIPVersion Version;
    bool Every;
    const char* Host;
  };
  const TRow Rows[] = {
      {Id_IPv4, false, "::1"},
      {Id_IPv4, true, "::1"},
      {Id_IPv6, false, "127.0.0.1"},
      {Id_IPv6, true, "127.0.0.1"},
      // A mend: an IPv4-mapped address reaches its host over IPv4, so IPv6 only does not take it.
      {Id_IPv6, false, "::ffff:127.0.0.1"},
      {Id_IPv6, true, "::ffff:127.0.0.1"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(testing::Message() << Row.Host << " version " << Row.Version << " every " << Row.Every);
    Use(Row.Version, Row.Every);
    // Port 1 needs no listener or closed-port check: the literal is turned down before an attempt
    // is made, which the empty notes confirm.
    EXPECT_EQ(Connect(Row.Host, 1), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(fNotes, "");  // no address was tried
    EXPECT_EQ(fClient.IOHandler(), nullptr);
  }
}

// IPv4 only takes an IPv4-mapped address: it is the IPv4 address it maps.
TEST_F(EveryAddress, AnIPv4MappedAddressIsIPv4) {
  TListener Listener;
  for (const TIdIPVersion Version : {Id_IPv4, Id_IPvEither}) {
    SCOPED_TRACE(testing::Message() << "version " << Version);
    Use(Version, true, 5000);
    EXPECT_EQ(Connect("::ffff:127.0.0.1", Listener.Port()), "");
    EXPECT_TRUE(Listener.Accept().Valid());
  }
}

TEST(AddressVersion, AnIPv4MappedAddressCountsAsIPv4) {
  const std::pair<const char*, TIdIPVersion> Rows[] = {
      {"192.0.2.1", Id_IPv4},         {"::ffff:192.0.2.1", Id_IPv4}, {"::FFFF:c000:201", Id_IPv4},
      {"::1", Id_IPv6},               {"::192.0.2.1", Id_IPv6},      {"::ffff:0:192.0.2.1", Id_IPv6},
      {"fe80::1%lo", Id_IPv6},        {"64:ff9b::192.0.2.1", Id_IPv6}, {"switch", Id_IPvEither},
      {"127.1", Id_IPvEither},        {"", Id_IPvEither},
  };
  for (const auto& [Host, Version] : Rows) EXPECT_EQ(IdLiteralVersion(Host), Version) << Host;
  // The literal takes 16 characters, the NUL and the x make 18. The explicit length keeps both in
  // the string, so this checks that the text is not read only up to the NUL and taken for an
  // address.
  EXPECT_EQ(IdLiteralVersion(std::string("::ffff:192.0.2.1\0x", 18)), Id_IPvEither);
}

// From here on the names come from the test's own /etc/hosts.
class EveryAddressOfAName : public EveryAddress {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    // dual.test has one address of each family, to show which family is chosen. two.test has two
    // loopback addresses of the same family, so that on one port the first can refuse or stay
    // silent while the second serves.
    PLUGBOARD_USE_PRIVATE_HOSTS(fHosts,
                                "127.0.0.1 localhost\n"
                                "::1 six.test\n"
                                "127.0.0.1 dual.test\n"
                                "::1 dual.test\n"
                                "127.0.0.2 two.test\n"
                                "127.0.0.3 two.test\n");
  }
  void TearDown() override {
    fClient.Disconnect();
    fHosts.reset();
  }

  /// The addresses of two.test in the resolver's order.
  std::vector<std::string> Two() {
    std::vector<std::string> Order = ResolverOrder("two.test", AF_UNSPEC);
    // ASSERT_EQ cannot be used in a function that returns a value. The resize keeps Order[0] and
    // Order[1] valid for the callers even when the count was wrong and the test has already
    // failed.
    EXPECT_EQ(Order.size(), 2u);
    Order.resize(2);
    return Order;
  }

  // Optional, so that it can be filled in SetUp after the check for the private namespace and
  // ended in TearDown once the client has disconnected.
  std::optional<TPrivateHosts> fHosts;
};

TEST_F(EveryAddressOfAName, ANameWithOnlyAnIPv6Address) {
  TListener Listener("::1");
  Use(Id_IPvEither, true, 5000);
  EXPECT_EQ(Connect("six.test", Listener.Port()), "");
  EXPECT_TRUE(Listener.Accept().Valid());
  const std::string At = Where("::1", Listener.Port());
  EXPECT_EQ(fNotes, "trying " + At + "\nconnected to " + At + "\n");
  Use(Id_IPv6, true, 5000);
  EXPECT_EQ(Connect("six.test", Listener.Port()), "");
  EXPECT_TRUE(Listener.Accept().Valid());
  // (Asked for IPv4, glibc's hosts file answers 127.0.0.1 for a name of ::1.)
}

TEST_F(EveryAddressOfAName, IPv4OnlyAndIPv6OnlyChooseTheFamily) {
  TListener Four("127.0.0.1");
  // Both listeners share one port number, so the address alone decides which of them is reached.
  TListener Six("::1", Four.Port());
  const std::vector<std::string> Order = ResolverOrder("dual.test", AF_UNSPEC);
  // Fatal, because Order[0] is read for the last row below.
  ASSERT_EQ(Order.size(), 2u);
  struct TRow {
    TIdIPVersion Version;
    bool Every;
    std::string Expected;
  };
  const TRow Rows[] = {
      {Id_IPv4, true, "127.0.0.1"}, {Id_IPv4, false, "127.0.0.1"},
      {Id_IPv6, true, "::1"},       {Id_IPv6, false, "::1"},
      {Id_IPvEither, true, Order[0]},  // both answer: the resolver's first wins
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(testing::Message() << "version " << Row.Version << " every " << Row.Every);
    Use(Row.Version, Row.Every, 5000);
    EXPECT_EQ(Connect("dual.test", Four.Port()), "");
    const TListener& Chosen = Row.Expected == "::1" ? Six : Four;
    const TListener& Other = Row.Expected == "::1" ? Four : Six;
    EXPECT_TRUE(Chosen.Accept().Valid());
    // The family not chosen must see no connection within 50 ms, and the notes below must not name
    // its address as tried either.
    EXPECT_FALSE(Other.HasPendingConnection(50));
    EXPECT_EQ(fNotes.find("trying " + Where(Row.Expected == "::1" ? "127.0.0.1" : "::1", Four.Port())),
              std::string::npos)
        << fNotes;
  }
}

TEST_F(EveryAddressOfAName, AFirstAddressThatRefusesHandsOverToTheSecond) {
  const std::vector<std::string> Order = Two();
  // Only the second address has a listener; the same port on the first one refuses. The order
  // comes from the resolver, so the test does not depend on which of the two it puts first.
  TListener Second(Order[1].c_str());
  const std::string First = Where(Order[0], Second.Port());
  const std::string Serving = Where(Order[1], Second.Port());

  Use(Id_IPvEither, true, cPatienceMs);
  EXPECT_EQ(Connect("two.test", Second.Port()), "");
  EXPECT_TRUE(Second.Accept().Valid());
  // The refusal is noted before the second address is tried: a failure hands over to the next
  // address.
  EXPECT_EQ(fNotes, "trying " + First + "\n" + First + " failed: " + cRefused + "\ntrying " + Serving +
                        "\nconnected to " + Serving + "\n");

  // Without every address only the first is tried, as the panel does.
  Use(Id_IPvEither, false, cPatienceMs);
  EXPECT_EQ(Connect("two.test", Second.Port()), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(fNotes, "trying " + First + "\n" + First + " failed: " + cRefused + "\n");
  EXPECT_FALSE(Second.HasPendingConnection(50));
}

TEST_F(EveryAddressOfAName, AFirstAddressThatNeverAnswersGetsAHeadStartNotTheWholeLimit) {
  const std::vector<std::string> Order = Two();
  TListener Second(Order[1].c_str());
  // It takes the second listener's port, since the client uses one port for both addresses.
  TSilentListener First(Order[0].c_str(), Second.Port());
  // Taken before the client connects, as the base for the count at the end: a higher number there
  // would mean that the client's own attempt is still open.
  const int Waiting = SynSentTo(Order[0], Second.Port());  // the silent listener's own unanswered one
  ASSERT_GE(Waiting, 1);

  Use(Id_IPvEither, true, cPatienceMs);
  const auto Start = TClock::now();
  EXPECT_EQ(Connect("two.test", Second.Port()), "");
  const auto Took = TClock::now() - Start;
  EXPECT_TRUE(Second.Accept().Valid());
  // The second address's turn came after the first's head start, long before the limit.
  EXPECT_GE(Took, cAttemptDelay);
  EXPECT_LT(Took, std::chrono::milliseconds(cPatienceMs / 2));
  const std::string Silent = Where(Order[0], Second.Port());
  const std::string Serving = Where(Order[1], Second.Port());
  // The silent address has no "failed" line: its attempt was given up because the other one won,
  // not because of an error.
  EXPECT_EQ(fNotes, "trying " + Silent + "\ntrying " + Serving + "\nconnected to " + Serving + "\n");
  // The losing attempt is closed, not left knocking.
  EXPECT_EQ(SynSentTo(Order[0], Second.Port()), Waiting);
}

TEST_F(EveryAddressOfAName, WhenEveryAddressFailsTheLastOneTriedSpeaks) {
  enum TPeerKind { pkNothing, pkSilent };
  struct TRow {
    const char* Name;
    TPeerKind First, Second;
    int LimitMs;
    const char* Message;
    // The notes, with {A} and {B} for the first and the second address.
    std::vector<std::string> Notes;
  };
  const std::string Refused = std::string(" failed: ") + cRefused;
  const std::string TimedOut = std::string(" failed: ") + cTimedOut;
  // The order of the notes shows when the second address gets its turn. After a refusal "{A}
  // failed" comes before "trying {B}"; with a silent first address "trying {B}" comes while {A} is
  // still waiting, and {A} fails only when the 600 ms are over.
  const TRow Rows[] = {
      {"both refuse", pkNothing, pkNothing, 0, "Socket Error # 10061\r\nConnection refused.",
       {"trying {A}", "{A}" + Refused, "trying {B}", "{B}" + Refused}},
      {"neither answers", pkSilent, pkSilent, 600, "Socket Error # 10060\r\nConnection timed out.",
       {"trying {A}", "trying {B}", "{A}" + TimedOut, "{B}" + TimedOut}},
      {"first refuses, second never answers", pkNothing, pkSilent, 600,
       "Socket Error # 10060\r\nConnection timed out.",
       {"trying {A}", "{A}" + Refused, "trying {B}", "{B}" + TimedOut}},
      // The limit ends what is still waiting: the time-out is the last word.
      {"first never answers, second refuses", pkSilent, pkNothing, 600,
       "Socket Error # 10060\r\nConnection timed out.",
       {"trying {A}", "trying {B}", "{B}" + Refused, "{A}" + TimedOut}},
  };
  const std::vector<std::string> Order = Two();
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Each row has its own port and its own listeners, which end with the round. An address whose
    // listener is not created here refuses.
    const std::uint16_t Port = ClosedPort();
    std::optional<TSilentListener> SilentFirst, SilentSecond;
    if (Row.First == pkSilent) SilentFirst.emplace(Order[0].c_str(), Port);
    if (Row.Second == pkSilent) SilentSecond.emplace(Order[1].c_str(), Port);
    Use(Id_IPvEither, true, Row.LimitMs);
    const auto Start = TClock::now();
    EXPECT_EQ(Connect("two.test", Port), Row.Message);
    // A silent address keeps the connect waiting until the limit, so an earlier return would mean
    // it was given up too soon. When both refuse there is no such lower bound.
    if (Row.LimitMs > 0 && (Row.First == pkSilent || Row.Second == pkSilent)) {
      EXPECT_GE(TClock::now() - Start, std::chrono::milliseconds(Row.LimitMs));
    }
    std::string Expected;
    for (std::string Line : Row.Notes) {
      if (const auto At = Line.find("{A}"); At != std::string::npos) Line.replace(At, 3, Where(Order[0], Port));
      if (const auto At = Line.find("{B}"); At != std::string::npos) Line.replace(At, 3, Where(Order[1], Port));
      Expected += Line + "\n";
    }
    EXPECT_EQ(fNotes, Expected);
    EXPECT_EQ(fClient.IOHandler(), nullptr);
  }
}

TEST_F(EveryAddressOfAName, ANameWithoutAddressesIsNotFound) {
  Use(Id_IPvEither, true, 5000);
  EXPECT_EQ(Connect("nosuch.test", 1234), "Socket Error # 11001\r\nHost not found.");
  // The lookup fails before there is an address to try, so not even a "trying" line is noted.
  EXPECT_EQ(fNotes, "");
}

}  // namespace
