// plugboard-ctl and every address of a switch, as a separate process against
// the built simulator: IPv6 literals in each writing, names from the test's
// own /etc/hosts (an IPv6 address only, a first address that refuses or never
// answers), and -4/-6. Only inside the test command's private network
// namespace, where ::1 and the names are the test's alone.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CtlProcess.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"

namespace {

using namespace CtlTest;
using namespace TestSupport;

// Addresses of tests/ctl's range; all at port 1234, ::1 too (the agent's tests use another port there).
constexpr const char* cSix = "[::1]";
constexpr const char* cFourA = "127.0.0.63";
constexpr const char* cFourB = "127.0.0.64";
constexpr const char* cFourC = "127.0.0.65";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class CtlAddresses : public CtlProcess {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    if (!IPv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off)";
    CtlProcess::SetUp();
  }
  void TearDown() override {
    fHosts.reset();
    CtlProcess::TearDown();
  }

  /// The simulator again, on these addresses only.
  void Listen(const std::vector<std::string>& AAddresses) {
    std::vector<std::string> args{"--user", "admin", "--password-file", PasswordFile()};
    for (const std::string& address : AAddresses) args.insert(args.end(), {"--listen", address});
    fListening = AAddresses.size();
    ASSERT_EQ(fSwitch.Start(args), "");
  }

  /// The switch at AAddress's side of the log (the simulator names it only when it serves several).
  std::string At(const std::string& AAddress) const { return fListening > 1 ? AAddress : ""; }
  std::vector<std::string> Sent(const std::string& AAddress) { return fSwitch.Commands(At(AAddress)); }

  /// plugboard-ctl on AHost: its login and "on 1", with AMore.
  TToolRun Switch(const std::string& AHost, const std::vector<std::string>& AMore = {}) {
    std::vector<std::string> args{"--host", AHost, "--user", "admin", "--password-file", PasswordFile(), "--settle", "100"};
    args.insert(args.end(), AMore.begin(), AMore.end());
    args.insert(args.end(), {"on", "1"});
    return Run(args);
  }

  /// Powerman mode on AHost, "on 1" and its answer; the log's text in ALog.
  TToolRun Powerman(const std::string& AHost, std::string& ALog) {
    const std::string log = testing::TempDir() + "ctl-addresses-" + std::to_string(::getpid()) + ".log";
    std::remove(log.c_str());
    const TToolRun run = Run({"--powerman", "--host", AHost, "--user", "admin", "--password-file", PasswordFile(),
                              "--settle", "100", "--log", log},
                             {}, "on 1\n");
    ALog = ReadFile(log);
    std::remove(log.c_str());
    return run;
  }

  /// The test's own /etc/hosts while it lives (PLUGBOARD_USE_PRIVATE_HOSTS).
  std::optional<TPrivateHosts> fHosts;
  std::size_t fListening = 0;
};

const std::string cPrompt = "plugboard> ";

// Every writing of an IPv6 address reaches the switch at ::1, alone or in a
// list; output and failures keep the host as it was given.
TEST_F(CtlAddresses, AnIPv6LiteralInEveryWriting) {
  Listen({cSix, cFourA});
  for (const char* host : {"[::1]", "::1", "[::1]:1234", "0:0::1", "[0::1]"}) {
    SCOPED_TRACE(host);
    fSwitch.Mark();
    const TToolRun run = Switch(host);
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    EXPECT_EQ(run.fErr, "");
    EXPECT_NE(run.fOut.find("Login OK."), std::string::npos) << run.fOut;
    ASSERT_TRUE(fSwitch.WaitForEnds(1));
    EXPECT_EQ(Sent(cSix), WithLogin({"port 1 1"}));
  }

  fSwitch.Mark();
  const TToolRun both = Switch(std::string("[::1],") + cFourA);
  EXPECT_EQ(both.fCode, 0) << both.fErr;
  EXPECT_NE(both.fOut.find("[::1]: Login OK."), std::string::npos) << both.fOut;
  EXPECT_NE(both.fOut.find(std::string(cFourA) + ": Login OK."), std::string::npos) << both.fOut;
  ASSERT_TRUE(fSwitch.WaitForEnds(2));
  EXPECT_EQ(Sent(cSix), WithLogin({"port 1 1"}));
  EXPECT_EQ(Sent(cFourA), WithLogin({"port 1 1"}));

  const TToolRun nobody = Switch("[::1]:1299");
  EXPECT_EQ(nobody.fCode, 2);
  EXPECT_EQ(nobody.fErr, "[::1]:1299: Socket Error # 10061 Connection refused.\n");
}

// A malformed host text is a usage error naming it, before any connection.
TEST_F(CtlAddresses, AMalformedHostTextStopsBeforeAnyConnection) {
  Listen({cSix});
  fSwitch.Mark();
  const TToolRun run = Switch("[::1");
  EXPECT_EQ(run.fCode, 1);
  EXPECT_EQ(run.fErr, "plugboard-ctl: --host: host '[::1': no ']' closes the '['\nTry 'plugboard-ctl --help'.\n");
  const TToolRun powerman = Run({"--powerman", "--host", "[::1]:0", "--user", "admin", "--password-file", PasswordFile()},
                                {}, "on 1\n");
  EXPECT_EQ(powerman.fCode, 1);
  const std::string error = "error: --host: host '[::1]:0': the port must be a number 1-65535\n";
  EXPECT_EQ(powerman.fOut, cPrompt + "1: " + error + error + cPrompt);
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 0u);
}

// Powerman mode on an IPv6 address: its log tells each address tried.
TEST_F(CtlAddresses, PowermanModeReachesAnIPv6Literal) {
  Listen({cSix});
  fSwitch.Mark();
  std::string log;
  const TToolRun run = Powerman("[::1]", log);
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ(run.fOut, cPrompt + "1: ok\nok\n" + cPrompt);
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(Sent(cSix), WithLogin({"port 1 1"}));
  EXPECT_NE(log.find("[::1]: trying [::1]:1234\n[::1]: connected to [::1]:1234\n"), std::string::npos) << log;
}

TEST_F(CtlAddresses, ANameWithOnlyAnIPv6Address) {
  Listen({cSix});
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, "::1 six.test\n");
  fSwitch.Mark();
  const TToolRun run = Switch("six.test");
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(Sent(cSix), WithLogin({"port 1 1"}));

  fSwitch.Mark();
  std::string log;
  EXPECT_EQ(Powerman("six.test:1234", log).fOut, cPrompt + "1: ok\nok\n" + cPrompt);
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(Sent(cSix), WithLogin({"port 1 1"}));
}

// The first address refuses: the second serves, on the command line without a
// word about the first, and powerman mode's log says how the first failed.
TEST_F(CtlAddresses, AFirstAddressThatRefusesHandsOverToTheSecond) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourB) + " two.test\n" + cFourC + " two.test\n");
  const std::vector<std::string> order = ResolverOrder("two.test", AF_UNSPEC);
  ASSERT_EQ(order.size(), 2u);
  Listen({order[1]});
  fSwitch.Mark();
  const TToolRun run = Switch("two.test");
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fErr, "");
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(Sent(order[1]), WithLogin({"port 1 1"}));

  std::string log;
  EXPECT_EQ(Powerman("two.test", log).fOut, cPrompt + "1: ok\nok\n" + cPrompt);
  const std::string first = order[0] + ":1234", second = order[1] + ":1234";
  EXPECT_NE(log.find("two.test: trying " + first + "\ntwo.test: " + first +
                     " failed: Socket Error # 10061 Connection refused.\ntwo.test: trying " + second +
                     "\ntwo.test: connected to " + second + "\n"),
            std::string::npos)
      << log;
}

// A first address that never answers holds the connect for its head start
// (250 ms), not for the time limit (20 s here).
TEST_F(CtlAddresses, AFirstAddressThatNeverAnswersGetsOnlyItsHeadStart) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourB) + " two.test\n" + cFourC + " two.test\n");
  const std::vector<std::string> order = ResolverOrder("two.test", AF_UNSPEC);
  ASSERT_EQ(order.size(), 2u);
  const TSilentListener silent(order[0].c_str(), 1234);
  Listen({order[1]});
  fSwitch.Mark();
  const long long started = NowMs();
  const TToolRun run = Switch("two.test", {"--timeout", "20"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  const long long connected = fSwitch.Stamp(" connected from ", At(order[1]));
  ASSERT_GE(connected, 0) << fSwitch.NewLog();
  // The second address's turn came after the first's head start, long before the limit.
  EXPECT_GE(connected - started, 250);
  EXPECT_LT(connected - started, 10000);
  EXPECT_LT(run.fTook, std::chrono::seconds(10));
}

// -4 and -6 choose the family of a name that has both: with the switch on one
// family only, the other option fails to reach it, and says so as the last
// address tried failed.
TEST_F(CtlAddresses, FourAndSixChooseTheFamily) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourA) + " dual.test\n::1 dual.test\n");
  struct TRow {
    const char* fListen;
    std::vector<std::string> fOption;
    int fCode;
  };
  const TRow rows[] = {
      {cSix, {}, 0},     {cSix, {"-6"}, 0},     {cSix, {"--ipv4"}, 2},
      {cFourA, {}, 0},   {cFourA, {"-4"}, 0},   {cFourA, {"--ipv6"}, 2},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.fListen) + (row.fOption.empty() ? "" : " " + row.fOption[0]));
    Listen({row.fListen});
    fSwitch.Mark();
    const TToolRun run = Switch("dual.test", row.fOption);
    EXPECT_EQ(run.fCode, row.fCode) << run.fErr;
    if (row.fCode == 0) {
      ASSERT_TRUE(fSwitch.WaitForEnds(1));
      EXPECT_EQ(Sent(row.fListen), WithLogin({"port 1 1"}));
    } else {
      EXPECT_EQ(run.fErr, "dual.test: Socket Error # 10061 Connection refused.\n");
      EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 0u);
    }
  }
}

// Mends: an IPv4-mapped address is IPv4. With -6 it reached an IPv4-only
// switch; with -4 it was refused as IPv6. A name whose address is IPv4-mapped
// is not taken by -6 either.
TEST_F(CtlAddresses, AnIPv4MappedAddressIsIPv4) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, "::ffff:" + std::string(cFourA) + " mapped.test\n");
  Listen({cFourA});
  const std::string literal = "[::ffff:" + std::string(cFourA) + "]";
  struct TRow {
    std::string fHost;
    std::vector<std::string> fOption;
    int fCode;
    std::string fErr;
  };
  const TRow rows[] = {
      {literal, {}, 0, ""},
      {literal, {"-4"}, 0, ""},
      {literal, {"-6"}, 1,
       "plugboard-ctl: --host: '" + literal + "' is an IPv4 address (IPv4-mapped), but -6 (--ipv6) allows IPv6 only\n"
       "Try 'plugboard-ctl --help'.\n"},
      {"mapped.test", {"-6"}, 2, "mapped.test: Socket Error # 11001 Host not found.\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fHost + (row.fOption.empty() ? "" : " " + row.fOption[0]));
    fSwitch.Mark();
    const TToolRun run = Switch(row.fHost, row.fOption);
    EXPECT_EQ(run.fCode, row.fCode) << run.fErr;
    EXPECT_EQ(run.fErr, row.fErr);
    if (row.fCode == 0) {
      ASSERT_TRUE(fSwitch.WaitForEnds(1));
      EXPECT_EQ(Sent(cFourA), WithLogin({"port 1 1"}));
    } else {
      EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 0u);
    }
  }
}

}  // namespace
