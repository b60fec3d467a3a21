// plugboard-ctl and what a switch says of its outlets, as a separate process
// against the built simulator and against switches scripted by the test: the
// status action (lines and JSON), confirmations tied to their lines, refusals
// read as a terminal shows them, and the wait for the login's answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CtlProcess.h"
#include "LoopbackPeer.h"
#include "ScriptedSwitch.h"
#include "SessionDefaults.h"

namespace {

using namespace CtlTest;
using namespace TestSupport;

const std::string cStates(PlugboardSession::cSimulatorStatePattern);

// The status action prints each outlet's state per host, in the order of the
// hosts, and nothing of the switch's own text; a host that fails says why on
// standard error (and in its JSON object), and the highest exit code wins.
TEST_F(CtlProcess, StatusShowsEachOutletsStatePerHost) {
  const std::vector<std::string> login{"--user", "admin", "--password-file", PasswordFile()};
  const auto with = [&](std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.end(), login.begin(), login.end());
    return AArgs;
  };
  ASSERT_EQ(Run(with({"--host", cSwitchA, "off", "all", "on", "2", "on", "4"})).fCode, 0);
  ASSERT_EQ(Run(with({"--host", cSwitchB, "on", "all", "off", "3"})).fCode, 0);
  const std::vector<std::string> query{"--status-command", "status", "--state-pattern", cStates};
  const std::string a = cSwitchA;
  const std::string b = cSwitchB;
  const std::string nobody = cNobody;
  struct TRow {
    std::vector<std::string> fArgs;
    int fCode;
    std::string fOut;
    std::string fErr;
  };
  const TRow rows[] = {
      {{"--host", a + "," + b, "status"}, 0,
       a + ": 1 off\n" + a + ": 2 on\n" + a + ": 3 off\n" + a + ": 4 on\n" + b + ": 1 on\n" + b + ": 2 on\n" + b +
           ": 3 off\n" + b + ": 4 on\n",
       ""},
      {{"--host", b + "," + nobody + "," + a, "status", "3,1"}, 2,
       b + ": 3 off\n" + b + ": 1 on\n" + a + ": 3 off\n" + a + ": 1 off\n",
       nobody + ": Socket Error # 10061 Connection refused.\n"},
      {{"--host", a + "," + nobody, "--json", "status", "2"}, 2,
       "{\"host\": \"" + a + "\", \"outlets\": {\"2\": \"on\"}}\n{\"host\": \"" + nobody +
           "\", \"outlets\": {\"2\": \"unknown\"}, \"error\": \"Socket Error # 10061 Connection refused.\"}\n",
       nobody + ": Socket Error # 10061 Connection refused.\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.fArgs));
    fSwitch.Mark();
    std::vector<std::string> args = with(row.fArgs);
    args.insert(args.end(), query.begin(), query.end());
    const TToolRun run = Run(args);
    EXPECT_EQ(run.fCode, row.fCode);
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_EQ(run.fErr, row.fErr);
    ASSERT_TRUE(fSwitch.WaitForEnds(row.fArgs[1].find(b) != std::string::npos ? 2 : 1));
    EXPECT_EQ(fSwitch.Commands(a), WithLogin({"status"}));
  }
}

// What a status action needs, and what goes with it, is said before anything connects.
TEST(CtlStatusUsage, UsageErrorsNameWhatIsMissing) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::string fError;
  };
  const TRow rows[] = {
      {{"status"}, "'status' needs --status-command and --state-pattern: the switch's status command, and how its reply "
                   "names each outlet's state"},
      {{"--status-command", "status", "status"},
       "--status-command needs --state-pattern, the words its reply names each outlet's state with"},
      {{"--status-command", "status", "--state-pattern", cStates, "status", "off", "2"},
       "'status' stands alone: give no other action with it"},
      {{"--status-command", "status", "--state-pattern", cStates, "status", "5"},
       "'status' takes the outlets to show: 1, 2, 3, 4, a list such as 1,3, or all; not '5'"},
      {{"--json", "on", "1"}, "--json is for the status action"},
      {{"--state-pattern", "^Port (\\d) (ON|OFF)$", "on", "1"},
       "--state-pattern is not a valid pattern: needs the named groups outlet and state, e.g. ^Port (?P<outlet>[1-4]) "
       "(?P<state>ON|OFF)$"},
      // A mend: a pattern that matches the empty line confirmed every line.
      {{"--state-pattern", "(?P<outlet>1)(?P<state>ON)|", "on", "1"},
       "--state-pattern is not a valid pattern: matches an empty line, so it would read a state into any line"},
      {{"--state-pattern", cStates, "--on-word", "", "on", "1"}, "--on-word is not a valid pattern: matches an empty text"},
      {{"--login-ok-pattern", "ok|", "on", "1"}, "--login-ok-pattern matches an empty line"},
      // Never released: it points to what took its place.
      {{"--confirm-pattern", "^Port", "on", "1"},
       "--confirm-pattern is gone: a confirmation is now tied to its outlet line; give --state-pattern (see --help)"},
  };
  for (const TRow& row : rows) {
    std::vector<std::string> argv{CTL_PATH, "--host", "127.0.0.1", "--user", "admin"};
    argv.insert(argv.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = RunTool(argv, {"PLUGBOARD_PASSWORD=pw"});
    EXPECT_EQ(run.fCode, 1) << row.fError;
    EXPECT_EQ(run.fErr, "plugboard-ctl: " + row.fError + "\nTry 'plugboard-ctl --help'.\n");
    EXPECT_EQ(run.fOut, "");
  }
}

// JSON for monitoring tools stays JSON whatever the switch says: its quote in
// an error comes with its controls and octets that are not UTF-8 written out
// (as on a terminal), and that text is escaped for JSON.
TEST(CtlStatusJson, TheSwitchsWordsAreEscaped) {
  TScriptedSwitch sw([](TPeer& APeer, const std::string& ALine, int) {
    if (ALine == "status") SendAll(APeer.Fd(), "Error: \"locked\\\" \xe9\x01\r\n");
  });
  const TToolRun run = RunTool({CTL_PATH, "--host", sw.Host(), "--user", "admin", "--status-command", "status",
                                "--state-pattern", cStates, "--json", "status", "1"},
                               {"PLUGBOARD_PASSWORD=pw"});
  EXPECT_EQ(run.fCode, 4);
  EXPECT_EQ(run.fOut, "{\"host\": \"" + sw.Host() +
                          "\", \"outlets\": {\"1\": \"unknown\"}, \"error\": \"switch refused: Error: \\\"locked\\\\\\\" "
                          "\\\\xe9\\\\x01\"}\n");
  EXPECT_EQ(sw.Lines(), (std::vector<std::string>{"login admin pw", "status"}));
}

// Refusals are matched on what a terminal shows, before the password is
// masked (mends: each of these exited 0). Switches played by the test.
TEST(CtlRefusals, ReadAsATerminalShowsThem) {
  struct TRow {
    const char* fName;
    std::string fPassword;
    std::string fAnswer;  // to the login line
    std::string fErr;     // after "HOST: "
  };
  const TRow rows[] = {
      {"bold", "pw", "\x1b[1mError: outlet locked\x1b[0m\r\n", "switch refused: Error: outlet locked\n"},
      {"nul", "pw", std::string("E\0rror: outlet locked\r\n", 23), "switch refused: Error: outlet locked\n"},
      {"overwritten", "pw", "OK\rError: outlet locked\r\n", "switch refused: Error: outlet locked\n"},
      {"one-letter password", "o", "Error: login failed\r\n", "switch refused: Err***r: l***gin failed\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TScriptedSwitch sw([&](TPeer& APeer, const std::string&, int AIndex) {
      if (AIndex == 0) SendAll(APeer.Fd(), row.fAnswer);
    });
    const TToolRun run = RunTool({CTL_PATH, "--host", sw.Host(), "--user", "admin", "--cycle-off-time", "2", "cycle", "1"},
                                 {"PLUGBOARD_PASSWORD=" + row.fPassword});
    EXPECT_EQ(run.fCode, 4);
    EXPECT_EQ(run.fErr, sw.Host() + ": " + row.fErr);
    // Refused before the cycle's on line.
    EXPECT_EQ(sw.Lines(), (std::vector<std::string>{"login admin " + row.fPassword, "port 1 0"}));
  }
}

// With the words of a good login given, the outlet lines wait for them: a
// wrong password's lines never reach the switch (the simulator logs no
// "refused: not logged in"), and a switch that never says them fails at the
// time limit.
TEST_F(CtlProcess, OutletLinesWaitForTheLoginsAnswer) {
  const std::string wrong = PasswordFile() + "-wrong";
  std::ofstream(wrong) << "Xq-n0t-it\n";
  ::chmod(wrong.c_str(), 0600);
  struct TRow {
    std::string fPasswordFile;
    std::vector<std::string> fOptions;
    int fCode;
    std::vector<std::string> fCommands;
    bool fRefusedLines;  // the simulator refused an outlet line for want of a login
  };
  const TRow rows[] = {
      {wrong, {}, 4, {"login admin ***", "port 2 0"}, true},
      {wrong, {"--login-ok-pattern", "^Login OK"}, 4, {"login admin ***"}, false},
      {PasswordFile(), {"--login-ok-pattern", "^Login OK"}, 0, {"login admin ***", "port 2 0"}, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.fOptions) + " " + row.fPasswordFile);
    fSwitch.Mark();
    std::vector<std::string> args{"--host", cSwitchA, "--user", "admin", "--password-file", row.fPasswordFile, "off", "2"};
    args.insert(args.end(), row.fOptions.begin(), row.fOptions.end());
    EXPECT_EQ(Run(args).fCode, row.fCode);
    ASSERT_TRUE(fSwitch.WaitForEnds(1));
    EXPECT_EQ(fSwitch.Commands(cSwitchA), row.fCommands);
    EXPECT_EQ(fSwitch.NewLog().find("refused: not logged in") != std::string::npos, row.fRefusedLines);
  }
  std::remove(wrong.c_str());

  TScriptedSwitch silent(nullptr);
  const TToolRun run = RunTool({CTL_PATH, "--host", silent.Host(), "--user", "admin", "--timeout", "0.5",
                                "--login-ok-pattern", "^Login OK", "off", "2"},
                               {"PLUGBOARD_PASSWORD=pw"});
  EXPECT_EQ(run.fCode, 4);
  EXPECT_EQ(run.fErr, silent.Host() + ": login not confirmed\n");
  EXPECT_EQ(silent.Lines(), std::vector<std::string>{"login admin pw"});
}

}  // namespace
