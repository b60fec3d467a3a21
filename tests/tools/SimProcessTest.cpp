// The built simulator as its own process, on its own loopback address, over real sockets.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OptionTable.h"
#include "FileText.h"
#include "ProcessTable.h"
#include "SimDocs.h"
#include "SimServer.h"
#include "SimOptions.h"
#include "SimTestClient.h"
#include "TelnetOctets.h"

namespace SwitchSimTest {
namespace {

using TestSupport::Octets;

constexpr char cPassword[] = "Pw-9f3!x";

class SwitchProcess : public testing::Test {
 protected:
  /// Starts the simulator on AAddress:1234 with the password in the environment.
  void StartOn(const std::string& AAddress) {
    fSim.Launch({"--listen", AAddress, "--user", "admin"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
    ASSERT_TRUE(fSim.WaitForLog("listening on " + AAddress + ":1234")) << fSim.Log() << fSim.Errors();
  }
  void TearDown() override {
    // Whatever a test did, the password shows up nowhere the simulator writes.
    EXPECT_EQ(fSim.Log().find(cPassword), std::string::npos) << fSim.Log();
    EXPECT_EQ(fSim.Errors().find(cPassword), std::string::npos) << fSim.Errors();
  }
  TSimulatedSwitch fSim;
};

TEST_F(SwitchProcess, NegotiatesAsksForTheTerminalTypeAndGreets) {
  StartOn("127.0.0.20");
  TTestClient client;
  ASSERT_TRUE(client.Connect("127.0.0.20"));
  ASSERT_TRUE(client.ReadUntil("Plugboard simulated power switch\r\n")) << client.fReceived;
  EXPECT_EQ(client.fReceived.rfind(Octets({255, 251, 1, 255, 253, 24}), 0), 0u) << "WILL ECHO, DO TERMINAL-TYPE first";

  client.fReceived.clear();
  ASSERT_TRUE(client.Send(Octets({255, 253, 1, 255, 251, 24})));
  ASSERT_TRUE(client.ReadUntil(Octets({255, 250, 24, 1, 255, 240})));
  ASSERT_TRUE(client.Send(TestSupport::cDumbAnswer));
  EXPECT_TRUE(fSim.WaitForLog("#1 terminal type dumb\n")) << fSim.Log();
  EXPECT_NE(fSim.Log().find("#1 connected from 127.0.0."), std::string::npos);
}

TEST_F(SwitchProcess, LoginSwitchAndStatus) {
  StartOn("127.0.0.21");
  TTestClient client;
  ASSERT_TRUE(client.Connect("127.0.0.21"));
  ASSERT_TRUE(client.Send("port 1 1\r\n"));
  ASSERT_TRUE(client.ReadUntil("Error: not logged in")) << client.fReceived;
  ASSERT_TRUE(client.Send("login admin wrong\r\n"));
  ASSERT_TRUE(client.ReadUntil("Error: login failed")) << client.fReceived;
  // A refused login closes the connection once its reply is out (--login-attempts 1).
  EXPECT_TRUE(client.ReadUntilClosed());
  EXPECT_TRUE(fSim.WaitForLog("#1 closing after 1 refused login\n")) << fSim.Log();

  TTestClient again;
  ASSERT_TRUE(again.Connect("127.0.0.21"));
  ASSERT_TRUE(again.Send(std::string("login admin ") + cPassword + "\r\n"));
  ASSERT_TRUE(again.ReadUntil("Login OK.\r\n"));
  ASSERT_TRUE(again.Send("port 1 1\r\nport 4 1\r\nport 1 0\r\nstatus\r\n"));
  ASSERT_TRUE(again.ReadUntil("Port 1: OFF\r\nPort 2: OFF\r\nPort 3: OFF\r\nPort 4: ON\r\n")) << again.fReceived;
  EXPECT_NE(again.fReceived.find("Port 1 ON\r\nPort 4 ON\r\nPort 1 OFF\r\n"), std::string::npos);
  EXPECT_EQ(again.fReceived.find(cPassword), std::string::npos) << "no echo of the password";

  ASSERT_TRUE(fSim.WaitForLog("#2 command: status"));
  for (const char* line : {"#1 command: port 1 1\n", "#1 refused: not logged in\n", "#1 command: login admin ***\n",
                           "#1 login refused for admin\n", "#2 login accepted for admin\n",
                           "#2 outlet 1 OFF -> ON\n", "#2 outlet 4 OFF -> ON\n", "#2 outlet 1 ON -> OFF\n"}) {
    EXPECT_NE(fSim.Log().find(line), std::string::npos) << line << " missing in\n" << fSim.Log();
  }
  ASSERT_TRUE(again.Send("quit\r\n"));
  EXPECT_TRUE(again.ReadUntilClosed());
  EXPECT_NE(again.fReceived.find("Bye.\r\n"), std::string::npos);
  EXPECT_TRUE(fSim.WaitForLog("#2 closed after quit"));
}

TEST_F(SwitchProcess, LoginAttemptsSetsHowManyRefusalsAConnectionGets) {
  fSim.Launch({"--listen", "127.0.0.29", "--user", "admin", "--login-attempts", "2"},
              {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  ASSERT_TRUE(fSim.WaitForLog("listening on 127.0.0.29:1234")) << fSim.Log() << fSim.Errors();
  TTestClient client;
  ASSERT_TRUE(client.Connect("127.0.0.29"));
  ASSERT_TRUE(client.Send("login admin wrong\r\n"));
  ASSERT_TRUE(client.ReadUntil("Error: login failed")) << client.fReceived;
  // Still open: the second try is answered, and the lines behind it are
  // not: more of them than the switch reads at once.
  std::string behind;
  while (behind.size() < 64 * 1024) behind += "status\r\n";
  client.fReceived.clear();
  ASSERT_TRUE(client.Send("login admin wrong again\r\n" + behind));
  ASSERT_TRUE(client.ReadUntil("Error: login failed: wrong user name or password.\r\n")) << client.fReceived;
  EXPECT_TRUE(fSim.WaitForLog("#1 closing after 2 refused logins\n")) << fSim.Log();
  // A mend: the switch closed with those lines unread, and the reset this
  // made could throw its reply away before a client read it. What comes
  // after the close is read and dropped; the connection ends in order.
  EXPECT_TRUE(client.SeesEndOfStream());
  EXPECT_EQ(client.fReceived.find("Port 1:"), std::string::npos) << client.fReceived;
}

TEST_F(SwitchProcess, ClientsShareOutletsAndAVanishedClientIsCleanedUp) {
  StartOn("127.0.0.22");
  TTestClient first, second, silent;
  ASSERT_TRUE(first.Connect("127.0.0.22"));
  ASSERT_TRUE(second.Connect("127.0.0.22"));
  ASSERT_TRUE(silent.Connect("127.0.0.22"));
  ASSERT_TRUE(silent.ReadUntil("commands.\r\n"));  // so its close is an orderly end, not a reset
  ASSERT_TRUE(first.Send(std::string("login admin ") + cPassword + "\r\nport 3 1\r\n"));
  ASSERT_TRUE(first.ReadUntil("Port 3 ON\r\n"));
  ASSERT_TRUE(second.Send(std::string("login admin ") + cPassword + "\r\nstatus\r\n"));
  ASSERT_TRUE(second.ReadUntil("Port 3: ON\r\n")) << second.fReceived;

  first.Abort();
  ASSERT_TRUE(fSim.WaitForLog("#1 connection lost")) << fSim.Log();
  silent.Close();
  ASSERT_TRUE(fSim.WaitForLog("#3 closed by the client")) << fSim.Log();

  // The others carry on, and the state outlives the client that set it.
  second.fReceived.clear();
  ASSERT_TRUE(second.Send(std::string("login admin ") + cPassword + "\r\nport 3 0\r\nstatus\r\n"));
  ASSERT_TRUE(second.ReadUntil("Port 3: OFF\r\n")) << second.fReceived;
  EXPECT_TRUE(fSim.WaitForLog("#2 outlet 3 ON -> OFF"));
}

TEST_F(SwitchProcess, JunkAndOverlongLinesGetErrorsNotACrash) {
  StartOn("127.0.0.27");
  TTestClient client;
  ASSERT_TRUE(client.Connect("127.0.0.27"));
  std::mt19937 random(1234);
  std::string junk(200000, '\0');
  for (char& c : junk) c = static_cast<char>(random() & 0xff);
  ASSERT_TRUE(client.Send(junk));
  ASSERT_TRUE(client.Send(Octets({255, 240}) + std::string(9000, 'x') + "\r\nlogin admin " + cPassword + "\r\nstatus\r\n"));
  ASSERT_TRUE(client.ReadUntil("Port 4: OFF\r\n")) << "the switch still answers\n" << fSim.Log().substr(0, 3000);
  EXPECT_NE(client.fReceived.find("Error: line too long (limit 4096 octets).\r\n"), std::string::npos);
  EXPECT_NE(client.fReceived.find("Error: unknown command"), std::string::npos);

  // Every log line is one printable line: client junk is escaped.
  for (const char c : fSim.Log()) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "octet " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

// A mend: 64 connections that never logged in took every place for good.
// Now each is closed at the login limit; a client that logged in stays.
TEST_F(SwitchProcess, AClientThatDoesNotLogInInTimeIsClosed) {
  fSim.Launch({"--listen", "127.0.0.28", "--user", "admin", "--login-timeout", "1"},
             {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  ASSERT_TRUE(fSim.WaitForLog("listening on 127.0.0.28:1234")) << fSim.Log() << fSim.Errors();
  const std::string login = std::string("login admin ") + cPassword + "\r\n";
  TTestClient member;
  ASSERT_TRUE(member.Connect("127.0.0.28"));
  ASSERT_TRUE(member.Send(login));
  ASSERT_TRUE(member.ReadUntil("Login OK.\r\n")) << member.fReceived;
  // Every other place, taken by clients that never log in (one tries and fails).
  std::vector<TTestClient> idle(63);
  for (TTestClient& client : idle) ASSERT_TRUE(client.Connect("127.0.0.28"));
  ASSERT_TRUE(idle.front().Send("login admin wrong\r\n"));
  for (TTestClient& client : idle) {
    EXPECT_TRUE(client.ReadUntilClosed());
    EXPECT_NE(client.fReceived.find("Error: no login within 1 s; closing.\r\n"), std::string::npos) << client.fReceived;
  }
  EXPECT_TRUE(TestSupport::WaitUntil(
      [&] { return TestSupport::LinesWith(fSim.Log(), " closed: no login within 1 s").size() == idle.size(); }))
      << fSim.Log();
  // The places are free again, and the member was never closed.
  TTestClient late;
  ASSERT_TRUE(late.Connect("127.0.0.28"));
  ASSERT_TRUE(late.Send(login + "port 2 1\r\n"));
  ASSERT_TRUE(late.ReadUntil("Port 2 ON\r\n")) << late.fReceived;
  ASSERT_TRUE(member.Send("status\r\n"));
  EXPECT_TRUE(member.ReadUntil("Port 2: ON\r\n")) << member.fReceived;
}

// The processor time (user and system) APid has used, in clock ticks.
long CpuTicks(pid_t APid) {
  const std::string stat = TestSupport::ReadFile("/proc/" + std::to_string(APid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stol(field);
  }
  return ticks;
}

// Mends: a client beyond a switch's places got the busy reply and then a
// reset, for the simulator closed with its login line unread (plugboard-ctl
// then failed on its next write, exit 3, instead of reading the refusal, exit
// 4). And out of descriptors (ulimit -n 16, 20 idle clients) the simulator
// spun on its listening socket, about a core, and answered nobody it could not
// take. Now a client it cannot take gets the busy reply and an orderly end,
// and it waits, idle, while it has no descriptor left.
TEST_F(SwitchProcess, AClientWithoutAPlaceReadsTheBusyReplyAndNothingSpins) {
  struct TRow {
    const char* fName;
    std::size_t fIdle;  // clients that connect and never log in
    rlim_t fDescriptors;  // the simulator's limit; 0: as it is
  };
  const TRow rows[] = {
      {"every place taken", SwitchSim::TSimServer::cMaxClients, 0},
      {"out of descriptors", 20, 16},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    StartOn("127.0.0.29");
    if (row.fDescriptors != 0) {
      rlimit limit{};
      ASSERT_EQ(::prlimit(fSim.Pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
      limit.rlim_cur = row.fDescriptors;
      ASSERT_EQ(::prlimit(fSim.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    }
    std::vector<TTestClient> idle(row.fIdle);
    for (TTestClient& client : idle) ASSERT_TRUE(client.Connect("127.0.0.29"));
    // A second with everyone connected and nobody reading: an idle simulator
    // uses a few ticks of it, a spinning one all of it.
    const long before = CpuTicks(fSim.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = CpuTicks(fSim.Pid()) - before;
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << used << " ticks in a second";
    // Each, in the order they came: greeted, or told it is busy and closed in order.
    std::size_t refused = 0;
    for (TTestClient& client : idle) {
      ASSERT_TRUE(client.ReadUntil("\r\n")) << client.fReceived;
      if (client.fReceived.find("Error: too many connections.\r\n") == std::string::npos) continue;
      ++refused;
      EXPECT_TRUE(client.SeesEndOfStream());
      client.Close();
    }
    EXPECT_EQ(refused == 0, row.fDescriptors == 0);
    // One more, as plugboard-ctl does: its login line at once, then a look.
    TTestClient late;
    ASSERT_TRUE(late.Connect("127.0.0.29"));
    ASSERT_TRUE(late.Send(std::string("login admin ") + cPassword + "\r\n"));
    ASSERT_TRUE(late.ReadUntil("\r\n")) << late.fReceived;
    EXPECT_EQ(late.fReceived, "Error: too many connections.\r\n");
    EXPECT_TRUE(late.Send("port 1 1\r\n")) << "the refused connection was reset";
    EXPECT_TRUE(late.SeesEndOfStream()) << "the refused connection was reset";
    EXPECT_NE(fSim.Log().find("refused connection from 127.0.0.1:"), std::string::npos);
    fSim.Signal(SIGTERM);
    EXPECT_EQ(fSim.WaitExit(), 0);
  }
}

TEST_F(SwitchProcess, StopsCleanlyOnSigtermAndSigint) {
  for (const int signal : {SIGTERM, SIGINT}) {
    StartOn("127.0.0.23");
    TTestClient client;
    ASSERT_TRUE(client.Connect("127.0.0.23"));
    ASSERT_TRUE(client.ReadUntil("switch\r\n"));
    ASSERT_TRUE(fSim.WaitForLog("connected from"));
    fSim.Signal(signal);
    EXPECT_EQ(fSim.WaitExit(), 0) << fSim.Log() << fSim.Errors();
    EXPECT_NE(fSim.Log().find(signal == SIGTERM ? "stopping on SIGTERM" : "stopping on SIGINT"), std::string::npos);
    EXPECT_TRUE(client.ReadUntilClosed()) << "the client sees the end of the stream";
  }
}

TEST_F(SwitchProcess, SaysClearlyWhenThePortIsTaken) {
  const TestSupport::TListener holder("127.0.0.24", 1234);
  fSim.Launch({"--listen", "127.0.0.24"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  EXPECT_EQ(fSim.WaitExit(), 1);
  EXPECT_NE(fSim.Errors().find("127.0.0.24:1234 is already in use"), std::string::npos) << fSim.Errors();
}

TEST_F(SwitchProcess, PasswordFileKeepsThePasswordOutOfTheProcessList) {
  char path[] = "/tmp/switchsim-pw-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, cPassword, sizeof cPassword - 1), static_cast<ssize_t>(sizeof cPassword - 1));
  close(fd);
  fSim.Launch({"--listen", "127.0.0.26", "--password-file", path});
  ASSERT_TRUE(fSim.WaitForLog("listening on 127.0.0.26:1234")) << fSim.Errors();
  EXPECT_EQ(TestSupport::CommandLine(fSim.Pid()).find(cPassword), std::string::npos);

  TTestClient client;
  ASSERT_TRUE(client.Connect("127.0.0.26"));
  ASSERT_TRUE(client.Send(std::string("login admin ") + cPassword + "\r\n"));
  EXPECT_TRUE(client.ReadUntil("Login OK.\r\n")) << client.fReceived;
  std::remove(path);
}

// One process, several switches: each has its own outlets, and each log line
// says which switch it is about.
TEST_F(SwitchProcess, SeveralListenAddressesAreSeveralSwitches) {
  fSim.Launch({"--listen", "127.0.0.63", "--listen", "127.0.0.64", "--listen", "127.0.0.63:1235"},
             {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  ASSERT_TRUE(fSim.WaitForLog("127.0.0.63:1235 listening on 127.0.0.63:1235")) << fSim.Log() << fSim.Errors();
  const std::string login = std::string("login admin ") + cPassword + "\r\n";
  TTestClient a, b, c;
  ASSERT_TRUE(a.Connect("127.0.0.63"));
  ASSERT_TRUE(a.Send(login + "port 2 1\r\nstatus\r\n"));
  ASSERT_TRUE(a.ReadUntil("Port 4: OFF\r\n")) << a.fReceived;
  EXPECT_NE(a.fReceived.find("Port 2: ON\r\n"), std::string::npos);
  for (TTestClient* other : {&b, &c}) {
    ASSERT_TRUE(other == &b ? other->Connect("127.0.0.64") : other->Connect("127.0.0.63", 1235));
    ASSERT_TRUE(other->Send(login + "status\r\n"));
    ASSERT_TRUE(other->ReadUntil("Port 4: OFF\r\n")) << other->fReceived;
    EXPECT_NE(other->fReceived.find("Port 2: OFF\r\n"), std::string::npos) << "outlets of another switch";
  }
  ASSERT_TRUE(fSim.WaitForLog("127.0.0.63:1235 #3 command: status\n")) << fSim.Log();
  for (const char* line : {"127.0.0.63:1234 listening on 127.0.0.63:1234", "127.0.0.64:1234 listening on 127.0.0.64:1234",
                           "127.0.0.63:1234 #1 outlet 2 OFF -> ON", "127.0.0.64:1234 #2 command: status"}) {
    EXPECT_NE(fSim.Log().find(line), std::string::npos) << line;
  }
  for (const std::string& line : TestSupport::LinesWith(fSim.Log(), "\n")) {
    EXPECT_NE(line.find("Z 127.0.0.6"), std::string::npos) << "a line without its switch: " << line;
  }
}

TEST_F(SwitchProcess, ASwitchThatCannotListenStopsTheStartByName) {
  fSim.Launch({"--listen", "127.0.0.65", "--listen", "127.0.0.65:1234"},
             {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  EXPECT_EQ(fSim.WaitExit(), 2);
  EXPECT_NE(fSim.Errors().find("--listen 127.0.0.65:1234 is given twice"), std::string::npos) << fSim.Errors();

  const TestSupport::TListener holder("127.0.0.66", 1234);
  TSimulatedSwitch taken;
  taken.Launch({"--listen", "127.0.0.65", "--listen", "127.0.0.66"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  EXPECT_EQ(taken.WaitExit(), 1);
  EXPECT_NE(taken.Errors().find("127.0.0.66:1234 is already in use"), std::string::npos) << taken.Errors();
}

// An IPv6 switch: its address in brackets on the command line and in every
// line of its log, clients seen by their IPv6 address.
TEST_F(SwitchProcess, ListensOnIPv6AndWritesItsAddressInBrackets) {
  std::uint16_t port = 0;
  try {
    port = TestSupport::TListener("::1").Port();  // free now: the listener is gone
  } catch (const std::exception& e) {
    GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off): " << e.what();
  }
  const std::string where = "[::1]:" + std::to_string(port);
  fSim.Launch({"--listen", where, "--listen", "127.0.0.67:" + std::to_string(port)},
             {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  ASSERT_TRUE(fSim.WaitForLog(where + " listening on " + where + ", user admin")) << fSim.Log() << fSim.Errors();
  TTestClient client;
  ASSERT_TRUE(client.Connect("::1", port));
  ASSERT_TRUE(client.Send(std::string("login admin ") + cPassword + "\r\nport 3 1\r\n"));
  ASSERT_TRUE(client.ReadUntil("Port 3 ON")) << client.fReceived;
  ASSERT_TRUE(fSim.WaitForLog(where + " #1 outlet 3 OFF -> ON\n")) << fSim.Log();
  EXPECT_NE(fSim.Log().find(where + " #1 connected from [::1]:"), std::string::npos) << fSim.Log();

  // The same address written bare is the same switch.
  TSimulatedSwitch same;
  same.Launch({"--listen", "[::1]", "--listen", "::1"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  EXPECT_EQ(same.WaitExit(), 2);
  EXPECT_NE(same.Errors().find("--listen [::1]:1234 is given twice"), std::string::npos) << same.Errors();
}

TEST_F(SwitchProcess, UsageErrorsAndHelp) {
  fSim.Launch({"--listen", "127.0.0.26:99999"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  EXPECT_EQ(fSim.WaitExit(), 2);
  EXPECT_NE(fSim.Errors().find("--listen"), std::string::npos);

  TSimulatedSwitch noPassword;
  noPassword.Launch({"--listen", "127.0.0.26"});
  EXPECT_EQ(noPassword.WaitExit(), 2);
  EXPECT_NE(noPassword.Errors().find("no password given"), std::string::npos);

  TSimulatedSwitch help;
  help.Launch({"--help"});
  EXPECT_EQ(help.WaitExit(), 0);
  EXPECT_NE(help.Log().find("Usage: plugboard-switchsim"), std::string::npos);
  // The option list is the table's own rendering, whole.
  EXPECT_NE(help.Log().find(PlugboardCli::HelpOptionList(SwitchSim::SimOptionTable(), 30, 79)), std::string::npos)
      << help.Log();

  // As the other tools: the name and version, nothing else, and no password needed.
  TSimulatedSwitch version;
  version.Launch({"--version"});
  EXPECT_EQ(version.WaitExit(), 0);
  EXPECT_EQ(version.Log(), SwitchSim::VersionText());
  EXPECT_EQ(version.Log().rfind("plugboard-switchsim ", 0), 0u) << version.Log();
}

}  // namespace
}  // namespace SwitchSimTest
