// The built fence_plugboard and what a switch says of its outlets, against the
// built simulator and switches scripted by the test: status, list and
// list-status as the fence-agents library prints them, off, on and reboot read
// back until the state is as wanted, and confirmations tied to their lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AgentRun.h"
#include "LoopbackPeer.h"
#include "ScriptedSwitch.h"
#include "SessionDefaults.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;
using namespace AgentTest;

constexpr const char* cPassword = "Pl8g-st4tes-3301";
constexpr const char* cSwitch = "127.0.0.86";  // the simulator
const std::string cPattern(PlugboardSession::cSimulatorStatePattern);
// What status, list, list-status and the read-back need: the simulator's words.
const std::vector<std::string> cQuery{"status_command=status", "state_pattern=" + cPattern};

std::vector<std::string> Login(const std::string& AAddress, std::uint16_t APort = 1234) {
  return LoginLines(AAddress, APort, cPassword);
}

class FenceStates : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fSwitch.Start({"--listen", cSwitch, "--user", "admin"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
              "");
  }
  TSimulatedSwitch fSwitch;
};

// status answers 0 for on, 2 for off (on when any outlet of the plug is on),
// list every outlet with an empty alias, list-status with its state; from
// standard input and from the command line alike, one connection each.
TEST_F(FenceStates, StatusListAndListStatus) {
  ASSERT_EQ(RunStdin(Plus(Login(cSwitch), {"action=off", "plug=1,2,3,4"})).fCode, 0);
  ASSERT_EQ(RunStdin(Plus(Login(cSwitch), {"action=on", "plug=2"})).fCode, 0);
  struct TRow {
    std::vector<std::string> fOptions;  // standard input, with cQuery
    std::vector<std::string> fArgs;     // or the command line
    int fCode;
    const char* fOut;
  };
  const std::vector<std::string> argv{"-a", cSwitch, "-l", "admin", "-p", cPassword, "--status-command", "status",
                                      "--state-pattern", cPattern};
  const TRow rows[] = {
      {{"action=status", "plug=2"}, {}, 0, "Status: ON\n"},
      {{"action=status", "plug=1"}, {}, 2, "Status: OFF\n"},
      {{"action=status", "plug=1,2"}, {}, 0, "Status: ON\n"},
      {{"action=list"}, {}, 0, "1,\n2,\n3,\n4,\n"},
      {{"action=list-status"}, {}, 0, "1,,OFF\n2,,ON\n3,,OFF\n4,,OFF\n"},
      {{}, Plus(argv, {"-o", "status", "-n", "3"}), 2, "Status: OFF\n"},
      {{}, Plus(argv, {"-o", "list-status"}), 0, "1,,OFF\n2,,ON\n3,,OFF\n4,,OFF\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.fOptions) + testing::PrintToString(row.fArgs));
    fSwitch.Mark();
    std::vector<std::string> args{FENCE_PATH};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = row.fArgs.empty() ? RunStdin(Plus(Plus(Login(cSwitch), cQuery), row.fOptions)) : RunTool(args);
    EXPECT_EQ(run.fCode, row.fCode) << run.fErr;
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_EQ(run.fErr, "");
    ASSERT_TRUE(fSwitch.WaitForCloses(1));
    EXPECT_EQ(fSwitch.Commands(), (std::vector<std::string>{"login admin ***", "status"}));
  }
  // The metadata offers them only when they can work.
  const TToolRun plain = RunStdin({"action=metadata"});
  const TToolRun offered = RunStdin(Plus({"action=metadata"}, cQuery));
  for (const char* action : {"status", "list", "list-status"}) {
    const std::string element = std::string("<action name=\"") + action + "\"";
    EXPECT_EQ(plain.fOut.find(element), std::string::npos) << action;
    EXPECT_NE(offered.fOut.find(element), std::string::npos) << action;
  }
}

// A reply that does not name the plug's outlet: status cannot tell (exit 1,
// the library's words), list-status says UNKNOWN; never a guess.
TEST(FenceStatesUnnamed, AnOutletTheReplyDoesNotNameIsUnknown) {
  const auto answer = [](TPeer& APeer, const std::string& ALine, int) {
    if (ALine == "status") SendAll(APeer.Fd(), "Port 1: ON\r\nPort 2: REBOOTING\r\n");
  };
  const std::vector<std::string> query{"status_command=status",
                                       "state_pattern=^Port (?P<outlet>[1-4]): (?P<state>[A-Z]+)$"};
  {
    TScriptedSwitch sw(answer);
    const TToolRun run = RunStdin(Plus(Plus(Login("127.0.0.1", sw.Port()), query), {"action=status", "plug=2", "shell_timeout=0.5"}));
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(run.fOut, "");
    EXPECT_EQ(LogTexts(run.fErr),
              std::vector<std::string>{"ERROR: Failed: Unable to obtain correct plug status or plug is not available"});
  }
  {
    TScriptedSwitch sw(answer);
    const TToolRun run = RunStdin(Plus(Plus(Login("127.0.0.1", sw.Port()), query), {"action=list-status", "shell_timeout=0.5"}));
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    EXPECT_EQ(run.fOut, "1,,ON\n2,,UNKNOWN\n3,,UNKNOWN\n4,,UNKNOWN\n");
  }
}

// With a status command, off, on and reboot read the state back after their
// lines until every outlet is as wanted, the status command at most once a
// second, or fail at power_timeout; "Success" means the switch said so.
TEST(FenceReadBack, OffIsReadBackUntilOff) {
  struct TRow {
    const char* fName;
    int fOffAtQuery;  // the status reply that first says outlet 2 is off; 0: never
    int fCode;
    const char* fOut;
    std::vector<std::string> fLog;
  };
  const TRow rows[] = {
      {"off at the third query", 3, 0, "Success: Powered OFF\n", {}},
      {"never off", 0, 1, "", {"ERROR: outlet 2 is still on", "ERROR: Failed: Timed out waiting to power OFF"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TScriptedSwitch sw(TurnsOffAtQuery(2, row.fOffAtQuery, "Port 1: OFF\r\nPort 3: ON\r\n"));
    const auto start = std::chrono::steady_clock::now();
    const TToolRun run = RunStdin(Plus(Plus(Login("127.0.0.1", sw.Port()), cQuery), {"action=off", "plug=2", "power_timeout=2.5"}));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.fCode, row.fCode);
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_EQ(LogTexts(run.fErr), row.fLog);
    const std::vector<std::string> lines = sw.Lines();
    const auto polls = std::count(lines.begin(), lines.end(), "status");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size())),
              (std::vector<std::string>{"login admin " + std::string(cPassword), "port 2 0"}));
    EXPECT_EQ(static_cast<std::size_t>(polls), lines.size() - 2);
    if (row.fOffAtQuery != 0) EXPECT_EQ(polls, row.fOffAtQuery);
    // At most once a second, within power_timeout.
    EXPECT_GE(took, std::chrono::milliseconds(1000 * (polls - 1)));
    EXPECT_LE(polls, 3);
  }
}

// A reboot against the simulator: the offs read back, power_wait, the ons read back.
TEST_F(FenceStates, RebootReadsBackItsOffsAndItsOns) {
  const TToolRun run = RunStdin(Plus(Plus(Login(cSwitch), cQuery), {"action=reboot", "plug=2,3", "power_wait=0.2"}));
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fOut, "Success: Rebooted\n");
  EXPECT_EQ(run.fErr, "");
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.Commands(), (std::vector<std::string>{"login admin ***", "port 2 0", "port 3 0", "status", "port 2 1",
                                                          "port 3 1", "status"}));
}

// Confirmations tied to their lines (mends: counted in order, each of the
// first four exited 0, "Success: Powered OFF"). Switches played by the test;
// the simulator's grammar, or the README's old one made a state grammar.
TEST(FenceConfirmations, EachIsTiedToItsLine) {
  const std::string readme = "state_pattern=^Port (?P<outlet>[1-4]) (?P<state>ON|OFF)$";
  struct TRow {
    const char* fName;
    std::vector<std::string> fOptions;
    TScriptedSwitch::TScript fSwitch;
    int fCode;
    std::vector<std::string> fLog;  // its last lines
  };
  const auto table = [](TPeer& APeer) { SendAll(APeer.Fd(), "Port 1: ON\r\nPort 2: ON\r\nPort 3: OFF\r\nPort 4: OFF\r\n"); };
  const std::vector<TRow> rows = {
      {"a table of other outlets after the login", {readme, "plug=3,4"},
       [](TPeer& APeer, const std::string&, int AIndex) {
         if (AIndex == 0) SendAll(APeer.Fd(), "Login OK.\r\nPort 1 ON\r\nPort 2 ON\r\n");
       },
       1, {"ERROR: Failed: Not confirmed: port 3 0"}},
      {"the same table late, each line locked", {readme, "plug=3,4"},
       [](TPeer& APeer, const std::string&, int AIndex) {
         if (AIndex == 0) {
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
           SendAll(APeer.Fd(), "Login OK.\r\nPort 1 ON\r\nPort 2 ON\r\n");
         } else {
           SendAll(APeer.Fd(), "Sorry, outlet locked\r\n");
         }
       },
       1, {"ERROR: Failed: Not confirmed: port 3 0"}},
      {"the wrong state", {readme, "plug=2"},
       [](TPeer& APeer, const std::string& ALine, int) {
         if (ALine == "port 2 0") SendAll(APeer.Fd(), "Port 2 ON\r\n");
       },
       1, {"ERROR: Failed: The switch says outlet 2 is on"}},
      {"the echo of the command", {"state_pattern=^Port (?P<outlet>[1-4]) (?P<state>\\S+)", "plug=3"},
       [](TPeer& APeer, const std::string& ALine, int AIndex) {
         if (AIndex > 0) SendAll(APeer.Fd(), ALine + "\r\n");
       },
       1, {"ERROR: Failed: Not confirmed: port 3 0"}},
      // The table read before the line (the line waits for the login's answer) confirms nothing.
      {"a status table before the line", {"state_pattern=" + cPattern, "login_ok_pattern=^Login OK", "plug=3"},
       [&](TPeer& APeer, const std::string&, int AIndex) {
         if (AIndex == 0) {
           SendAll(APeer.Fd(), "Login OK.\r\n");
           table(APeer);
         } else {
           SendAll(APeer.Fd(), "Sorry, outlet locked\r\n");
         }
       },
       1, {"ERROR: Failed: Not confirmed: port 3 0"}},
      {"a status table after the line", {"state_pattern=" + cPattern, "plug=3"},
       [&](TPeer& APeer, const std::string&, int AIndex) {
         if (AIndex > 0) table(APeer);
       },
       0, {}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TScriptedSwitch sw(row.fSwitch);
    const TToolRun run =
        RunStdin(Plus(Plus(Login("127.0.0.1", sw.Port()), {"action=off", "shell_timeout=0.7"}), row.fOptions));
    EXPECT_EQ(run.fCode, row.fCode) << run.fErr;
    EXPECT_EQ(run.fOut, row.fCode == 0 ? "Success: Powered OFF\n" : "");
    EXPECT_EQ(LogTexts(run.fErr), row.fLog);
    sw.Lines();
  }
  // A mend: a pattern that matches the empty line was taken, and every line confirmed.
  const TToolRun empty = RunStdin(Plus(Login("127.0.0.1"), {"action=off", "plug=1", "state_pattern=(?P<outlet>1)(?P<state>ON)|"}));
  EXPECT_EQ(empty.fCode, 1);
  EXPECT_EQ(LogTexts(empty.fErr).front(),
            "ERROR: Failed: The value you have entered for --state-pattern is not a valid pattern: matches an empty line, "
            "so it would read a state into any line");
}

}  // namespace
