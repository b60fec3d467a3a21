// fence_plugboard and every address of a switch, as a separate process
// against the built simulator: a bare IPv6 address in ip= and -a, names from
// the test's own /etc/hosts (an IPv6 address only, a first address that
// refuses or never answers), inet4_only and inet6_only, and a malformed ip.
// Only inside the test command's private network namespace, where ::1 and the
// names are the test's alone.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileText.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;

constexpr const char* cPassword = "Pl8g-f3nce-6602";
// Addresses of tests/fence's range; every switch here at port 1280, as plugboard-ctl's tests have ::1 at 1234.
constexpr const char* cPort = "1280";
constexpr const char* cSix = "[::1]:1280";
constexpr const char* cFourA = "127.0.0.82";
constexpr const char* cFourB = "127.0.0.83";
constexpr const char* cFourC = "127.0.0.84";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class FenceAddresses : public testing::Test {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    if (!IPv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off)";
    std::remove(DebugFile().c_str());
  }
  void TearDown() override {
    fHosts.reset();
    std::remove(DebugFile().c_str());
  }

  /// The simulator on these addresses only (with their port).
  void Listen(const std::vector<std::string>& AAddresses) {
    std::vector<std::string> args{"--user", "admin"};
    for (const std::string& address : AAddresses) args.insert(args.end(), {"--listen", address});
    ASSERT_EQ(fSwitch.Start(args, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}), "");
  }


  static std::string DebugFile() {
    return testing::TempDir() + "fence-addresses-" + std::to_string(::getpid()) + ".log";
  }

  /// The agent as the fencer runs it: ip=AIp, ipport 1280, action off on outlet
  /// 2 unless AMore says otherwise, every log line into DebugFile().
  static TToolRun Fence(const std::string& AIp, const std::vector<std::string>& AMore = {}) {
    std::string input = "ip=" + AIp + "\nipport=" + cPort + "\nusername=admin\npassword=" + cPassword +
                        "\naction=off\nplug=2\ndebug_file=" + DebugFile() + "\n";
    for (const std::string& line : AMore) input += line + "\n";
    return RunTool({FENCE_PATH}, {}, input);
  }

  /// The test's own /etc/hosts while it lives (PLUGBOARD_USE_PRIVATE_HOSTS).
  std::optional<TPrivateHosts> fHosts;
  TSimulatedSwitch fSwitch;
};

const std::vector<std::string> cOffTwo{"login admin ***", "port 2 0"};

// A bare IPv6 address in ip= (and in brackets, and -a on the command line)
// reaches the switch at ::1; the log writes it with its port in brackets.
TEST_F(FenceAddresses, AnIPv6LiteralOnStandardInputAndTheCommandLine) {
  Listen({cSix});
  for (const char* ip : {"::1", "[::1]", "0:0::1"}) {
    SCOPED_TRACE(ip);
    fSwitch.Mark();
    const TToolRun run = Fence(ip);
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    EXPECT_EQ(run.fOut, "Success: Powered OFF\n");
    ASSERT_TRUE(fSwitch.WaitForCloses(1));
    EXPECT_EQ(fSwitch.Commands(), cOffTwo);
  }
  const std::string log = ReadFile(DebugFile());
  EXPECT_NE(log.find("INFO: Connecting to [::1]:1280\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DEBUG: trying [::1]:1280\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DEBUG: connected to [::1]:1280\n"), std::string::npos) << log;

  fSwitch.Mark();
  const TToolRun argv = RunTool({FENCE_PATH, "-a", "::1", "-u", cPort, "-l", "admin", "-p", cPassword, "-o", "off", "-n", "2"});
  EXPECT_EQ(argv.fCode, 0) << argv.fErr;
  EXPECT_EQ(argv.fOut, "Success: Powered OFF\n");
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.Commands(), cOffTwo);
}

TEST_F(FenceAddresses, ANameWithOnlyAnIPv6Address) {
  Listen({cSix});
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, "::1 six.test\n");
  const TToolRun run = Fence("six.test", {"action=monitor"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.Commands(), std::vector<std::string>{"login admin ***"});
}

// The first address refuses: the second serves, and the debug log says how the first failed.
TEST_F(FenceAddresses, AFirstAddressThatRefusesHandsOverToTheSecond) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourB) + " two.test\n" + cFourC + " two.test\n");
  const std::vector<std::string> order = ResolverOrder("two.test", AF_UNSPEC);
  ASSERT_EQ(order.size(), 2u);
  Listen({order[1] + ":" + cPort});
  const TToolRun run = Fence("two.test");
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fErr, "");
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.Commands(), cOffTwo);
  const std::string log = ReadFile(DebugFile());
  const std::string first = order[0] + ":" + cPort;
  EXPECT_NE(log.find("DEBUG: " + first + " failed: Socket Error # 10061 Connection refused.\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("DEBUG: connected to " + order[1] + ":" + cPort + "\n"), std::string::npos) << log;
}

// A first address that never answers holds the connect for its head start
// (250 ms), not for login_timeout (20 s here).
TEST_F(FenceAddresses, AFirstAddressThatNeverAnswersGetsOnlyItsHeadStart) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourB) + " two.test\n" + cFourC + " two.test\n");
  const std::vector<std::string> order = ResolverOrder("two.test", AF_UNSPEC);
  ASSERT_EQ(order.size(), 2u);
  const TSilentListener silent(order[0].c_str(), 1280);
  Listen({order[1] + ":" + cPort});
  const long long started = NowMs();
  const TToolRun run = Fence("two.test", {"login_timeout=20"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  const long long connected = fSwitch.Stamp(" connected from ");
  ASSERT_GE(connected, 0) << fSwitch.NewLog();
  // The second address's turn came after the first's head start, long before the limit.
  EXPECT_GE(connected - started, 250);
  EXPECT_LT(connected - started, 10000);
  EXPECT_LT(run.fTook, std::chrono::seconds(10));
}

// inet4_only and inet6_only (-4, -6) choose the family of a name that has
// both: with the switch on one family only, the other fails to reach it, with
// the last address's failure as the reason.
TEST_F(FenceAddresses, Inet4AndInet6OnlyChooseTheFamily) {
  PLUGBOARD_USE_PRIVATE_HOSTS(fHosts, std::string(cFourA) + " dual.test\n::1 dual.test\n");
  const std::string four = std::string(cFourA) + ":" + cPort;
  struct TRow {
    std::string fListen;
    std::vector<std::string> fOption;
    bool fReached;
  };
  const TRow rows[] = {
      {cSix, {}, true},  {cSix, {"inet6_only=1"}, true},  {cSix, {"inet4_only=1"}, false},
      {four, {}, true},  {four, {"inet4_only=1"}, true},  {four, {"inet6_only=yes"}, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fListen + (row.fOption.empty() ? "" : " " + row.fOption[0]));
    Listen({row.fListen});
    const TToolRun run = Fence("dual.test", row.fOption);
    if (row.fReached) {
      EXPECT_EQ(run.fCode, 0) << run.fErr;
      ASSERT_TRUE(fSwitch.WaitForCloses(1));
      EXPECT_EQ(fSwitch.Commands(), cOffTwo);
    } else {
      EXPECT_EQ(run.fCode, 1);
      EXPECT_NE(run.fErr.find("ERROR: Unable to connect/login to fencing device\n"), std::string::npos) << run.fErr;
      EXPECT_NE(run.fErr.find("ERROR: Socket Error # 10061 Connection refused.\n"), std::string::npos) << run.fErr;
      EXPECT_EQ(LinesWith(fSwitch.Log(), " connected from ").size(), 0u);
    }
  }
  // The same on the command line.
  Listen({cSix});
  for (const char* flag : {"-6", "-4"}) {
    SCOPED_TRACE(flag);
    const TToolRun run = RunTool({FENCE_PATH, flag, "-a", "dual.test", "-u", cPort, "-l", "admin", "-p", cPassword,
                                  "-o", "monitor"});
    EXPECT_EQ(run.fCode, std::string(flag) == "-6" ? 0 : 1) << run.fErr;
  }
}

// A malformed ip, or both families, fail before any connection, naming what is wrong.
TEST_F(FenceAddresses, AMalformedAddressOrBothFamiliesStopBeforeAnyConnection) {
  Listen({cSix});
  struct TRow {
    std::string fIp;
    std::vector<std::string> fMore;
    std::string fError;
  };
  const TRow rows[] = {
      {"[::1", {}, "ERROR: Failed: The value you have entered for --ip is not a valid host name or address: host '[::1': "
                   "no ']' closes the '['\n"},
      {"[::1]:1280", {}, "ERROR: Failed: The value you have entered for --ip is not a valid host name or address: host "
                         "'[::1]:1280': no port may be given here\n"},
      {"::1", {"inet4_only=1", "inet6_only=1"}, "ERROR: Failed: inet4_only and inet6_only exclude each other: give one\n"},
      {"::1", {"inet4_only=1"}, "ERROR: Failed: ip is an IPv6 address, but inet4_only allows IPv4 addresses only\n"},
      // A mend: an IPv4-mapped address connected over IPv4 with inet6_only.
      {"::ffff:127.0.0.1", {"inet6_only=1"},
       "ERROR: Failed: ip is an IPv4 address (IPv4-mapped), but inet6_only allows IPv6 addresses only\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fError);
    const TToolRun run = Fence(row.fIp, row.fMore);
    EXPECT_EQ(run.fCode, 1);
    EXPECT_NE(run.fErr.find(row.fError), std::string::npos) << run.fErr;
    EXPECT_NE(run.fErr.find("ERROR: Please use '-h' for usage\n"), std::string::npos) << run.fErr;
  }
  EXPECT_EQ(LinesWith(fSwitch.Log(), " connected from ").size(), 0u);
}

}  // namespace
