// plugboard-ctl --powerman without powermand: the protocol alone, on a pipe,
// against the built simulated switch (PowermanTest.cpp runs it under powermand).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CtlProcess.h"
#include "SessionDefaults.h"

namespace {

using namespace CtlTest;
using namespace TestSupport;

// A status without --status-command: nothing to ask the switch with, and pm -T shows why.
const std::string cNoStatus = "error: no status query: give the device line --status-command and --state-pattern\n";

// Powerman mode without powermand: the protocol alone, on a pipe. A range is
// one connection; each plug gets its answer line, then the command its own.
TEST_F(CtlProcess, PowermanModeAnswersEachCommand) {
  const std::string prompt = "plugboard> ";
  const TToolRun run = Run({"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file", PasswordFile(),
                            "--settle", "50", "--cycle-off-time", "0.1"},
                           {}, "on 1\nstatus 2\nreboot\n\n  off   [2,4] \ncycle [1-2]\nquit\non 2\n");
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ(run.fErr, "");
  EXPECT_EQ(run.fOut, prompt + "1: ok\nok\n" + prompt + "2: unknown\n" + cNoStatus + prompt +
                          "error: unknown command; use on N, off N, cycle N, status [N] (N = 1..4, all or a range such "
                          "as [1-3]) or quit\n" +
                          prompt + prompt + "2: ok\n4: ok\nok\n" + prompt + "1: ok\n2: ok\nok\n" + prompt);
  ASSERT_TRUE(fSwitch.WaitForEnds(3));
  EXPECT_EQ(fSwitch.Commands(cSwitchA), (std::vector<std::string>{"login admin ***", "port 1 1", "login admin ***", "port 2 0",
                                                          "port 4 0", "login admin ***", "port 1 0", "port 2 0",
                                                          "port 1 1", "port 2 1"}));
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 3u);  // one connection per command
}

TEST_F(CtlProcess, PowermanModeSurvivesSwitchFailuresSilently) {
  const std::string log = testing::TempDir() + "ctl-powerman-" + std::to_string(::getpid()) + ".log";
  std::remove(log.c_str());
  const std::string prompt = "plugboard> ";
  const TToolRun refused = Run({"--powerman", "--host", cNobody, "--user", "admin", "--password-file", PasswordFile(),
                                "--log", log},
                               {}, "on 1\ncycle all");
  EXPECT_EQ(refused.fCode, 0);  // end of input, not the failures, ends it
  EXPECT_EQ(refused.fErr, "");
  const std::string error = "error: Socket Error # 10061 Connection refused.\n";
  EXPECT_EQ(refused.fOut, prompt + "1: " + error + error + prompt + "1: " + error + "2: " + error + "3: " + error +
                              "4: " + error + error + prompt);
  const std::string logged = ReadFile(log);
  EXPECT_NE(logged.find(std::string(cNobody) + ": Socket Error # 10061 Connection refused."), std::string::npos)
      << logged;
  std::remove(log.c_str());
}

// Powerman mode and the switch's replies: a refused login is each plug's
// error; with a state grammar the plugs are ok; a protocol line over
// 4096 octets is answered "error: line too long", and the next is read as usual.
TEST_F(CtlProcess, PowermanModeAndTheSwitchsReplies) {
  const std::string wrong = PasswordFile() + "-wrong";
  std::ofstream(wrong) << "Xq-n0t-it\n";
  ::chmod(wrong.c_str(), 0600);
  const std::string prompt = "plugboard> ";
  const std::string refused = "error: switch refused: Error: login failed: wrong user name or password.\n";
  struct TRow {
    std::string fPasswordFile;
    std::vector<std::string> fArgs;
    std::string fInput;
    std::string fOut;
    std::size_t fConnections;
  };
  const TRow rows[] = {
      {wrong, {}, "on [1-2]\n", prompt + "1: " + refused + "2: " + refused + refused + prompt, 1},
      {PasswordFile(), {"--state-pattern", std::string(PlugboardSession::cSimulatorStatePattern)}, "cycle [1-2]\n",
       prompt + "1: ok\n2: ok\nok\n" + prompt, 1},
      {PasswordFile(), {}, std::string(5000, 'x') + "\nstatus 2\n" + std::string(4097, 'y') + "\n",
       prompt + "error: line too long\n" + prompt + "2: unknown\n" + cNoStatus + prompt + "error: line too long\n" + prompt, 0},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(row.fInput.substr(0, 20));
    // A settle long enough for the refusal to come on a loaded machine: it ends the session at once.
    std::vector<std::string> args{"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file",
                                  row.fPasswordFile, "--settle", "2000", "--cycle-off-time", "0.1"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = Run(args, {}, row.fInput);
    EXPECT_EQ(run.fCode, 0);
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_TRUE(fSwitch.WaitForEnds(row.fConnections));
    EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), row.fConnections);
  }
  std::remove(wrong.c_str());
}

// A coprocess that cannot work does not exit (powermand would only start it
// again, showing nothing): it says why once on standard error and in the log,
// then answers every command with the reason until its input ends: exit 1.
TEST_F(CtlProcess, PowermanModeWithAProblemStaysUpAndAnswersWhy) {
  const std::string log = testing::TempDir() + "ctl-broken-" + std::to_string(::getpid()) + ".log";
  const std::string missing = PasswordFile() + "-missing";
  struct TRow {
    std::vector<std::string> fArgs;
    std::vector<std::string> fEnv;
    std::string fReason;
  };
  const TRow rows[] = {
      {{"--host", cSwitchA, "--user", "admin", "--log", log}, {},  // no password: never asks
       "no password: use --password-file FILE or set PLUGBOARD_PASSWORD"},
      {{"--host", cSwitchA, "--user", "admin", "--password-file", missing, "--log", log}, {"PLUGBOARD_PASSWORD=x"},
       "cannot read password file '" + missing + "': No such file or directory"},
      {{"--host", cSwitchA, "--log", log}, {"PLUGBOARD_PASSWORD=x"}, "--user is required"},
      {{"--host", cSwitchA, "--user", "admin", "--log", log}, {"PLUGBOARD_PASSWORD=pw\nport 2 0"},
       "the password in PLUGBOARD_PASSWORD holds a CR, LF or NUL, which the login line cannot carry"},
      {{"--host", cSwitchA, "--user", "admin", "--log", testing::TempDir() + "no-such-dir/x.log"},
       {"PLUGBOARD_PASSWORD=x"},
       "cannot open log file '" + testing::TempDir() + "no-such-dir/x.log': No such file or directory"},
      // Mends: a reason's line break put a bare "ok" line on the protocol,
      // which powerman 2.3 takes for success.
      {{"--host", cSwitchA, "--user", "admin", "--log", log, "--refusal-pattern", "(\nok\n"}, {"PLUGBOARD_PASSWORD=x"},
       "--refusal-pattern is not a valid pattern: missing ): (\\x0aok\\x0a"},
      {{"--host", cSwitchA, "--user", "admin", "--password-file", missing + "\nok", "--log", log},
       {"PLUGBOARD_PASSWORD=x"},
       "cannot read password file '" + missing + "\\x0aok': No such file or directory"},
  };
  const std::string prompt = "plugboard> ";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fReason);
    std::remove(log.c_str());
    std::vector<std::string> args{"--powerman"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = Run(args, row.fEnv, "on 1\nstatus 2\n\noff [3-4]\nquit\non 2\n");
    const std::string error = "error: " + row.fReason + "\n";
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(run.fErr, "plugboard-ctl: " + row.fReason + "\n");
    EXPECT_EQ(run.fOut, prompt + "1: " + error + error + prompt + "2: " + error + error + prompt + prompt + "3: " +
                            error + "4: " + error + error + prompt);
    if (row.fReason.find("log file") == std::string::npos) {
      const std::string logged = ReadFile(log);
      EXPECT_EQ(logged, "plugboard-ctl: " + row.fReason + "\n");
    }
  }
  std::remove(log.c_str());
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 0u);
}

}  // namespace
