// plugboard-ctl run from the command line, as a separate process against the
// built simulated switch and against loopback peers playing one: the lines
// each action writes and when, several switches at once, exit codes, the
// switch's replies and text, help and usage.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CtlOptions.h"
#include "CtlProcess.h"
#include "LoopbackPeer.h"
#include "OptionTable.h"
#include "SessionDefaults.h"

namespace {

using namespace CtlTest;
using namespace TestSupport;
using PlugboardSession::cSimulatorStatePattern;
using TClock = std::chrono::steady_clock;

TEST_F(CtlProcess, EachActionWritesExactlyItsLines) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::vector<std::string> fLines;
  };
  const TRow rows[] = {
      {{"on", "2"}, {"port 2 1"}},
      {{"off", "3", "--settle", "50", "on", "all"}, {"port 3 0", "port 1 1", "port 2 1", "port 3 1", "port 4 1"}},
      {{"off", "all", "on", "4"}, {"port 1 0", "port 2 0", "port 3 0", "port 4 0", "port 4 1"}},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    std::vector<std::string> args{"--host", cSwitchA, "--user", "admin", "--password-file", PasswordFile()};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = Run(args);
    SCOPED_TRACE(run.fErr);
    EXPECT_EQ(run.fCode, 0);
    EXPECT_EQ(run.fErr, "");
    EXPECT_NE(run.fOut.find("Login OK."), std::string::npos) << run.fOut;
    ASSERT_TRUE(fSwitch.WaitForEnds(1));
    EXPECT_EQ(fSwitch.Commands(cSwitchA), WithLogin(row.fLines));
    EXPECT_TRUE(fSwitch.Commands(cSwitchB).empty());
  }
}

TEST_F(CtlProcess, CycleTurnsOffWaitsAndTurnsOn) {
  struct TRow {
    const char* fOutlet;
    std::vector<std::string> fLines;
    const char* fLastOff;
    const char* fFirstOn;
  };
  const TRow rows[] = {
      {"2", {"port 2 0", "port 2 1"}, "port 2 0", "port 2 1"},
      {"all",
       {"port 1 0", "port 2 0", "port 3 0", "port 4 0", "port 1 1", "port 2 1", "port 3 1", "port 4 1"},
       "port 4 0",
       "port 1 1"},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    const TToolRun run = Run({"cycle", row.fOutlet, "--host", cSwitchB, "--user", "admin", "--password-file",
                              PasswordFile(), "--cycle-off-time", "0.4", "--settle", "50"});
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    ASSERT_TRUE(fSwitch.WaitForEnds(1));
    EXPECT_EQ(fSwitch.Commands(cSwitchB), WithLogin(row.fLines));
    const long long off = fSwitch.Stamp(std::string("command: ") + row.fLastOff, cSwitchB);
    const long long on = fSwitch.Stamp(std::string("command: ") + row.fFirstOn, cSwitchB);
    // The simulator stamps a line when it reads it, which a busy machine may
    // delay for the off line and not for the on line: half the off time is
    // the bound here, and the whole run cannot be shorter than the wait.
    EXPECT_GE(on - off, 200) << "the outlets were off for " << on - off << " ms";
    EXPECT_GE(run.fTook, std::chrono::milliseconds(400));
  }
}

// The on lines of two switches take their turns, a stagger apart: all of the
// first switch's, then the second's. The simulator stamps each line when it
// reads it, which a busy machine may delay: half the stagger is the bound.
TEST_F(CtlProcess, StaggeredOnLinesGoOutOneAtATimeHostsThenActions) {
  const TToolRun run = Run({"--host", std::string(cSwitchA) + "," + cSwitchB, "--user", "admin", "--password-file",
                            PasswordFile(), "--settle", "50", "--stagger", "300", "off", "3", "on", "1", "on", "2"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  ASSERT_TRUE(fSwitch.WaitForEnds(2));
  EXPECT_EQ(fSwitch.Commands(cSwitchA), WithLogin({"port 3 0", "port 1 1", "port 2 1"}));
  EXPECT_EQ(fSwitch.Commands(cSwitchB), WithLogin({"port 3 0", "port 1 1", "port 2 1"}));
  const long long stamps[] = {fSwitch.Stamp("command: port 1 1", cSwitchA), fSwitch.Stamp("command: port 2 1", cSwitchA),
                         fSwitch.Stamp("command: port 1 1", cSwitchB), fSwitch.Stamp("command: port 2 1", cSwitchB)};
  for (std::size_t i = 1; i < std::size(stamps); ++i) {
    EXPECT_GE(stamps[i] - stamps[i - 1], 150) << "on line " << i << " came " << stamps[i] - stamps[i - 1] << " ms after the one before";
  }
  EXPECT_GE(run.fTook, std::chrono::milliseconds(900));
}

// Each switch has its own connection; a refused one is reported and does not
// stop the others. Text of several switches comes line by line with the name.
TEST_F(CtlProcess, ThreeSwitchesInParallelOneRefused) {
  const TToolRun run = Run({"--host", std::string(cSwitchA) + "," + cNobody + "," + cSwitchB + ":1234", "--user", "admin",
                            "--password-file", PasswordFile(), "on", "1"});
  EXPECT_EQ(run.fCode, 2);
  EXPECT_EQ(run.fErr, std::string(cNobody) + ": Socket Error # 10061 Connection refused.\n");
  ASSERT_TRUE(fSwitch.WaitForEnds(2));
  EXPECT_EQ(fSwitch.Commands(cSwitchA), WithLogin({"port 1 1"}));
  EXPECT_EQ(fSwitch.Commands(cSwitchB), WithLogin({"port 1 1"}));
  for (const std::string& line : LinesWith(run.fOut, "")) {  // every line
    EXPECT_TRUE(line.rfind(std::string(cSwitchA) + ": ", 0) == 0 || line.rfind(std::string(cSwitchB) + ":1234: ", 0) == 0)
        << line;
  }
  EXPECT_EQ(LinesWith(run.fOut, "Login OK.").size(), 2u) << run.fOut;
}

// A mend: the same switch named three times ran three sessions at once on
// it (twelve outlet lines for a cycle of one outlet). Now it is one.
TEST_F(CtlProcess, TheSameSwitchNamedTwiceIsOneSession) {
  const std::string a = cSwitchA;
  const TToolRun run = Run({"--host", a + "," + a + ":1234," + a, "--user", "admin", "--password-file", PasswordFile(),
                            "--cycle-off-time", "0.1", "cycle", "1"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fErr, "plugboard-ctl: --host names " + a + ":1234 twice ('" + a + "' and '" + a + ":1234'): one session serves both, as '" + a +
                          "'\nplugboard-ctl: --host names " + a + ":1234 twice ('" + a + "' and '" + a +
                          "'): one session serves both, as '" + a + "'\n");
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(fSwitch.Commands(cSwitchA), WithLogin({"port 1 0", "port 1 1"}));
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 1u);
  EXPECT_EQ(LinesWith(run.fOut, a + ": ").size(), 0u) << "one switch: its lines unprefixed";
}

// A mend: --timeout 0.0004 read as 0, no limit, and waited for minutes.
TEST_F(CtlProcess, AConnectWithoutAnswerEndsWithinTheTimeout) {
  TSilentListener silent;
  const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
  for (const char* timeout : {"1", "0.0004"}) {
    SCOPED_TRACE(timeout);
    const TToolRun run = Run({"--host", host, "--user", "admin", "--timeout", timeout, "on", "1"}, {"PLUGBOARD_PASSWORD=x"});
    EXPECT_EQ(run.fCode, 2);
    EXPECT_EQ(run.fErr, host + ": Socket Error # 10060 Connection timed out.\n");
    if (std::string(timeout) == "1") {
      EXPECT_GE(run.fTook, std::chrono::milliseconds(1000));
    }
    // Without the limit the system's own gives up after about two minutes of
    // SYN retries: 10 s tells the two apart, with room for a loaded machine.
    EXPECT_LT(run.fTook, std::chrono::seconds(10));
  }
}

// A switch that hangs up: before the last line it is a lost connection (exit
// 3), after it only a note on standard error (exit 0). A loopback peer plays
// the switch, so the moment of the close is the test's. Beside a refused
// switch (2, listed and failing first) the lost one's 3 wins: the highest code.
TEST_F(CtlProcess, ASwitchThatHangsUp) {
  struct TRow {
    const char* fAction;
    bool fRefusedToo;
    int fCode;
  };
  for (const TRow& row : {TRow{"on", false, 0}, TRow{"cycle", false, 3}, TRow{"cycle", true, 3}}) {
    SCOPED_TRACE(std::string(row.fAction) + (row.fRefusedToo ? " beside a refused switch" : ""));
    TListener listener;
    const std::string host = "127.0.0.1:" + std::to_string(listener.Port());
    const std::string hosts = row.fRefusedToo ? std::string(cNobody) + "," + host : host;
    const std::string refused = row.fRefusedToo ? std::string(cNobody) + ": Socket Error # 10061 Connection refused.\n" : "";
    TChildProcess ctl;
    ctl.SetInput("");
    ASSERT_TRUE(ctl.Start({CTL_PATH, "--host", hosts, "--user", "admin", "--cycle-off-time", "1", "--settle", "2000",
                           row.fAction, "4"},
                          {"PLUGBOARD_PASSWORD=pw"}));
    TPeer peer = listener.Accept();
    std::string got;
    ASSERT_TRUE(WaitUntil([&] {
      got += peer.Receive(1, 50);
      return got.find("port 4 ") != std::string::npos && got.back() == '\n';
    }));
    peer.Send("bye\r\n");
    peer.Close();
    EXPECT_EQ(ctl.WaitExit(), row.fCode);
    EXPECT_EQ(ctl.Errors(), refused + host + ": Connection Closed Gracefully.\n");
    EXPECT_EQ(ctl.Output(), (row.fRefusedToo ? host + ": " : "") + "bye\r\n");
  }
}

// The switch's replies decide. A wrong password is refused by the simulator:
// exit 4 (beside an unreachable switch's 2, the highest wins) unless the
// check is off; a state grammar ends the connection as soon as each line is
// confirmed (long before the settle's 3 s limit) or fails at the limit.
TEST_F(CtlProcess, TheSwitchsRepliesDecide) {
  const std::string wrong = PasswordFile() + "-wrong";
  std::ofstream(wrong) << "Xq-n0t-it\n";
  ::chmod(wrong.c_str(), 0600);
  const std::string refused = std::string(cSwitchA) + ": switch refused: Error: login failed: wrong user name or password.\n";
  struct TRow {
    std::string fHosts;
    std::string fPasswordFile;
    std::vector<std::string> fArgs;
    int fCode;
    std::string fErr;
  };
  const TRow rows[] = {
      {cSwitchA, wrong, {}, 4, refused},
      {std::string(cSwitchA) + "," + cNobody, wrong, {}, 4,
       refused + cNobody + ": Socket Error # 10061 Connection refused.\n"},
      {cSwitchA, wrong, {"--refusal-pattern", ""}, 0, ""},
      {cSwitchA, PasswordFile(), {"--state-pattern", std::string(cSimulatorStatePattern), "--settle", "60000"}, 0, ""},
      {cSwitchA, PasswordFile(), {"--state-pattern", "^Port (?P<outlet>9) (?P<state>ON|OFF)$"}, 4,
       std::string(cSwitchA) + ": not confirmed: port 2 0\n"},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(row.fHosts + " " + row.fPasswordFile + (row.fArgs.empty() ? "" : " " + row.fArgs[0] + " " + row.fArgs[1]));
    std::vector<std::string> args{"--host", row.fHosts, "--user", "admin", "--password-file", row.fPasswordFile,
                                  "off", "2", "on", "3"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = Run(args);
    EXPECT_EQ(run.fCode, row.fCode);
    // One prefix for several hosts: the order of their lines is theirs.
    if (row.fHosts.find(',') == std::string::npos) {
      EXPECT_EQ(run.fErr, row.fErr);
    } else {
      EXPECT_EQ(LinesWith(run.fErr, ": ").size(), 2u) << run.fErr;
      for (const std::string& line : LinesWith(row.fErr, ": ")) EXPECT_NE(run.fErr.find(line + "\n"), std::string::npos) << line;
    }
    ASSERT_TRUE(fSwitch.WaitForEnds(1));
    if (row.fCode == 0 && !row.fArgs.empty() && row.fArgs[0] == "--state-pattern") {
      const long long last = fSwitch.Stamp("command: port 3 1", cSwitchA);
      const long long closed = fSwitch.Stamp(" closed by the client", cSwitchA);
      EXPECT_LT(closed - last, 1500) << "closed " << closed - last << " ms after the last line: the quiet time was awaited";
    }
  }
  const TToolRun bad = Run({"--host", cSwitchA, "--user", "admin", "--refusal-pattern", "(", "on", "1"});
  EXPECT_EQ(bad.fCode, 1);
  EXPECT_EQ(bad.fErr, "plugboard-ctl: --refusal-pattern is not a valid pattern: missing ): (\nTry 'plugboard-ctl --help'.\n");
  std::remove(wrong.c_str());
}

// The switch's text is the switch's, but the password never shows in it (on
// standard output, and in powerman mode's log, where each of its lines begins
// with "switch> "), and a line without end is cut at 4096 octets instead of
// kept whole.
TEST_F(CtlProcess, TheSwitchsTextIsMaskedAndCut) {
  const std::string log = PasswordFile() + "-mask.log";
  std::remove(log.c_str());
  for (const bool powerman : {false, true}) {
    SCOPED_TRACE(powerman ? "powerman mode" : "command line");
    TListener listener;
    const std::string host = "127.0.0.1:" + std::to_string(listener.Port());
    TChildProcess ctl;
    ctl.SetInput(powerman ? "on 2\n" : "");
    std::vector<std::string> argv{CTL_PATH, "--host", host, "--user", "admin", "--settle", "100"};
    if (powerman) {
      argv.insert(argv.end(), {"--powerman", "--log", log});
    } else {
      argv.insert(argv.end(), {"on", "2"});
    }
    ASSERT_TRUE(ctl.Start(argv, {std::string("PLUGBOARD_PASSWORD=") + cPassword}));
    TPeer peer = listener.Accept();
    peer.ReceiveLines(2);
    peer.Send(std::string("login admin ") + cPassword + "\r\n" + std::string(100000, 'z') + "\r\nError: late\r\n");
    bool ended = false;
    peer.ReceiveToEnd(ended);
    EXPECT_TRUE(ended);
    const std::string expected = "login admin ***\r\n" + std::string(4096, 'z') + "\nError: late\r\n";
    if (powerman) {
      ctl.WaitExit();
      const std::string logged = ReadFile(log);
      EXPECT_NE(logged.find("switch> login admin ***\nswitch> " + std::string(4096, 'z') + "\nswitch> Error: late\n"),
                std::string::npos)
          << logged.substr(0, 200);
      EXPECT_EQ(logged.find(cPassword), std::string::npos);
      EXPECT_LT(logged.size(), 5000u);
      EXPECT_EQ(ctl.Output(), "plugboard> 2: error: switch refused: Error: late\nerror: switch refused: Error: late\nplugboard> ");
    } else {
      EXPECT_EQ(ctl.WaitExit(), 4);
      EXPECT_EQ(ctl.Output(), expected);
      EXPECT_EQ(ctl.Errors(), host + ": switch refused: Error: late\n");
    }
  }
  std::remove(log.c_str());
}

// A switch that never stops talking: the settle ends at its limit (here the
// time-out, 1 s, being under 3 s) after the last line, and that is no failure.
TEST_F(CtlProcess, TheSettleEndsAtItsLimitWhenTheSwitchKeepsTalking) {
  TListener listener;
  const std::string host = "127.0.0.1:" + std::to_string(listener.Port());
  TChildProcess ctl;
  ctl.SetInput("");
  const auto start = TClock::now();
  ASSERT_TRUE(ctl.Start({CTL_PATH, "--host", host, "--user", "admin", "--timeout", "1", "--settle", "500", "on", "2"},
                        {"PLUGBOARD_PASSWORD=pw"}));
  TPeer peer = listener.Accept();
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    got += peer.Receive(1, 50);
    return got.find("port 2 1\r\n") != std::string::npos;
  }));
  auto lastTick = TClock::now();
  EXPECT_TRUE(WaitUntil([&] {
    if (TClock::now() - lastTick >= std::chrono::milliseconds(100)) {
      ::send(peer.Fd(), "tick\r\n", 6, MSG_NOSIGNAL);  // fails once plugboard-ctl has closed: not a test failure
      lastTick = TClock::now();
    }
    return !ctl.Running();
  })) << "plugboard-ctl still waits for quiet";
  EXPECT_EQ(ctl.WaitExit(), 0);
  EXPECT_EQ(ctl.Errors(), "");
  EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(1000));
}

// The simulator negotiates the moment it accepts; the login line still comes
// first, and the negotiation is answered after it (the terminal type is logged).
TEST_F(CtlProcess, LoginLineFirstThoughTheSwitchNegotiatesAtOnce) {
  for (int i = 0; i < 5; ++i) {
    const TToolRun run = Run({"--host", cSwitchB, "--user", "admin", "--password-file", PasswordFile(), "--settle", "0",
                              "on", "2"});
    EXPECT_EQ(run.fCode, 0) << run.fErr;
  }
  ASSERT_TRUE(fSwitch.WaitForEnds(5));
  const TSimConnections connections = fSwitch.Events(cSwitchB);
  EXPECT_EQ(connections.size(), 5u);
  for (const std::vector<std::string>& events : connections) {
    ASSERT_GE(events.size(), 3u);
    EXPECT_NE(events[1].find("command: login admin ***"), std::string::npos) << events[1];
  }
}

TEST_F(CtlProcess, HelpVersionAndUsage) {
  const TToolRun version = Run({"--version"});
  EXPECT_EQ(version.fCode, 0);
  EXPECT_EQ(version.fOut, std::string("plugboard-ctl ") + PLUGBOARD_VERSION + "\n");
  EXPECT_EQ(Run({"-V"}).fOut, version.fOut);
  const TToolRun help = Run({"--help"});
  EXPECT_EQ(help.fCode, 0);
  const TToolRun shortHelp = Run({"-h"});
  EXPECT_EQ(shortHelp.fCode, 0);
  EXPECT_EQ(shortHelp.fOut, help.fOut);
  EXPECT_EQ(shortHelp.fErr, "");
  // The option list is the table's own rendering, whole, between blank lines;
  // the prose around it says what no option does.
  const std::string options = PlugboardCli::HelpOptionList(PlugboardCtl::CtlOptionTable());
  EXPECT_NE(help.fOut.find("\n\n" + options + "\n"), std::string::npos) << help.fOut;
  for (const char* part : {"--host HOST[:PORT]", "PLUGBOARD_PASSWORD", "nothing at all is not detected",
                           "4  a switch refused", "Exit codes", "plugboard> "}) {
    EXPECT_NE(help.fOut.find(part), std::string::npos) << part;
  }
  const TToolRun usage = Run({"--host", cSwitchA, "on", "9"});
  EXPECT_EQ(usage.fCode, 1);
  EXPECT_NE(usage.fErr.find("Try 'plugboard-ctl --help'"), std::string::npos) << usage.fErr;
  EXPECT_EQ(usage.fOut, "");
}

// A stop reaches every session wherever it waits: SIGTERM in the off time of
// a cycle on both switches ends each session at once with its connection
// closed, says which switch it stopped, and then ends the program as the
// signal would have.
TEST_F(CtlProcess, SigtermEndsEverySessionAtOnce) {
  fSwitch.Mark();
  TChildProcess ctl;
  ASSERT_TRUE(ctl.Start({CTL_PATH, "--host", std::string(cSwitchA) + "," + cSwitchB, "--user", "admin",
                         "--password-file", PasswordFile(), "--cycle-off-time", "60", "cycle", "1"},
                        {"PLUGBOARD_PASSWORD"}));
  const auto offWritten = [&](const char* ASwitch) {
    const std::vector<std::string> commands = fSwitch.Commands(ASwitch);
    return std::find(commands.begin(), commands.end(), "port 1 0") != commands.end();
  };
  ASSERT_TRUE(WaitUntil([&] { return offWritten(cSwitchA) && offWritten(cSwitchB); })) << fSwitch.NewLog();
  const auto start = TClock::now();
  ctl.Signal(SIGTERM);
  EXPECT_EQ(ctl.WaitExit(std::chrono::seconds(5)), -1);
  EXPECT_EQ(ctl.EndSignal(), SIGTERM);
  EXPECT_LT(TClock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(fSwitch.WaitForEnds(2)) << fSwitch.NewLog();
  EXPECT_NE(ctl.Errors().find(std::string(cSwitchA) + ": stopped by SIGTERM\n"), std::string::npos) << ctl.Errors();
  EXPECT_NE(ctl.Errors().find(std::string(cSwitchB) + ": stopped by SIGTERM\n"), std::string::npos) << ctl.Errors();
  EXPECT_EQ(fSwitch.Commands(cSwitchA), WithLogin({"port 1 0"}));
}

}  // namespace
