// The built plugboard-ctl as a separate process against the built simulated
// switch: the lines each action writes, exit codes, where the password may
// appear, and the powerman protocol on standard input and output.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "SimulatorLog.h"

namespace {

using namespace TestSupport;
using TClock = std::chrono::steady_clock;

constexpr const char* cPassword = "Pl8g-s3cret-6071";
// The simulated switches of this file; nothing listens on cNobody.
constexpr const char* cSwitchA = "127.0.0.60";
constexpr const char* cSwitchB = "127.0.0.62";
constexpr const char* cNobody = "127.0.0.61";

struct TRun {
  int fCode = -1;
  std::string fOut;
  std::string fErr;
  std::chrono::milliseconds fTook{0};
};

class CtlProcess : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ofstream(PasswordFile()) << cPassword << "\n";
    ::chmod(PasswordFile().c_str(), 0600);  // others may not read it: no warning
    fSim = new TChildProcess;
    // The simulator reads its password from the same file: it never is an argument either.
    // A failure here is reported by each test's SetUp: a fatal failure in the
    // suite's own set-up would make the tests count as skipped, not failed.
    if (!fSim->Start({SWITCHSIM_PATH, "--listen", cSwitchA, "--listen", cSwitchB, "--user", "admin",
                      "--password-file", PasswordFile()},
                     {"PLUGBOARD_SWITCH_PASSWORD"})) {
      fSimProblem = "the simulator could not be started";
    } else if (!fSim->WaitForOutput(std::string("listening on ") + cSwitchB)) {
      fSimProblem = "the simulator did not listen: " + fSim->Errors();
    }
  }
  static void TearDownTestSuite() {
    delete fSim;
    fSim = nullptr;
    std::remove(PasswordFile().c_str());
  }
  static std::string PasswordFile() { return testing::TempDir() + "ctl-test-" + std::to_string(::getpid()) + ".pw"; }

  void SetUp() override {
    ASSERT_EQ(fSimProblem, "");
    fMark = fSim->Output().size();
  }

  /// Runs plugboard-ctl to its end, standard input AInput (not a terminal),
  /// without PLUGBOARD_PASSWORD unless AEnv sets it.
  static TRun Run(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {},
                  const std::string& AInput = "") {
    std::vector<std::string> argv{CTL_PATH};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    std::vector<std::string> env{"PLUGBOARD_PASSWORD"};
    env.insert(env.end(), AEnv.begin(), AEnv.end());
    TChildProcess ctl;
    ctl.SetInput(AInput);
    TRun run;
    const auto start = TClock::now();
    EXPECT_TRUE(ctl.Start(argv, env));
    run.fCode = ctl.WaitExit();
    run.fTook = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
    run.fOut = ctl.Output();
    run.fErr = ctl.Errors();
    return run;
  }

  /// The simulator's log since this test began.
  static std::string NewLog() { return fSim->Output().substr(fMark); }
  /// Waits until the simulator has seen ACount connections of this test end
  /// (a close with octets still unread, as with --settle 0, ends in a reset).
  static bool WaitForCloses(std::size_t ACount) {
    return WaitUntil([&] {
      const std::string log = NewLog();
      return LinesWith(log, " closed by the client").size() + LinesWith(log, " connection lost").size() >= ACount;
    });
  }
  /// The commands the switch at AAddress received in this test, in order.
  static std::vector<std::string> Commands(const std::string& AAddress) {
    return SimCommands(NewLog(), AAddress + ":1234 #");
  }
  /// Milliseconds of the day of the first log line of AAddress that holds AText.
  static long StampOf(const std::string& AAddress, const std::string& AText) {
    return SimStamp(NewLog(), AText, AAddress + ":1234 #");
  }

  static inline TChildProcess* fSim = nullptr;
  static inline std::string fSimProblem;
  static inline std::size_t fMark = 0;
};

std::vector<std::string> WithLogin(std::vector<std::string> ALines) {
  ALines.insert(ALines.begin(), "login admin ***");
  return ALines;
}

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
    SetUp();
    std::vector<std::string> args{"--host", cSwitchA, "--user", "admin", "--password-file", PasswordFile()};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TRun run = Run(args);
    SCOPED_TRACE(run.fErr);
    EXPECT_EQ(run.fCode, 0);
    EXPECT_EQ(run.fErr, "");
    EXPECT_NE(run.fOut.find("Login OK."), std::string::npos) << run.fOut;
    ASSERT_TRUE(WaitForCloses(1));
    EXPECT_EQ(Commands(cSwitchA), WithLogin(row.fLines));
    EXPECT_TRUE(Commands(cSwitchB).empty());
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
    SetUp();
    const TRun run = Run({"cycle", row.fOutlet, "--host", cSwitchB, "--user", "admin", "--password-file",
                          PasswordFile(), "--cycle-off-time", "0.4", "--settle", "50"});
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    ASSERT_TRUE(WaitForCloses(1));
    EXPECT_EQ(Commands(cSwitchB), WithLogin(row.fLines));
    const long off = StampOf(cSwitchB, std::string("command: ") + row.fLastOff);
    const long on = StampOf(cSwitchB, std::string("command: ") + row.fFirstOn);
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
  const TRun run = Run({"--host", std::string(cSwitchA) + "," + cSwitchB, "--user", "admin", "--password-file",
                        PasswordFile(), "--settle", "50", "--stagger", "300", "off", "3", "on", "1", "on", "2"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  ASSERT_TRUE(WaitForCloses(2));
  EXPECT_EQ(Commands(cSwitchA), WithLogin({"port 3 0", "port 1 1", "port 2 1"}));
  EXPECT_EQ(Commands(cSwitchB), WithLogin({"port 3 0", "port 1 1", "port 2 1"}));
  const long stamps[] = {StampOf(cSwitchA, "command: port 1 1"), StampOf(cSwitchA, "command: port 2 1"),
                         StampOf(cSwitchB, "command: port 1 1"), StampOf(cSwitchB, "command: port 2 1")};
  for (std::size_t i = 1; i < std::size(stamps); ++i) {
    EXPECT_GE(stamps[i] - stamps[i - 1], 150) << "on line " << i << " came " << stamps[i] - stamps[i - 1] << " ms after the one before";
  }
  EXPECT_GE(run.fTook, std::chrono::milliseconds(900));
}

// Each switch has its own connection; a refused one is reported and does not
// stop the others. Text of several switches comes line by line with the name.
TEST_F(CtlProcess, ThreeSwitchesInParallelOneRefused) {
  const TRun run = Run({"--host", std::string(cSwitchA) + "," + cNobody + "," + cSwitchB + ":1234", "--user", "admin",
                        "--password-file", PasswordFile(), "on", "1"});
  EXPECT_EQ(run.fCode, 2);
  EXPECT_EQ(run.fErr, std::string(cNobody) + ": Socket Error # 10061 Connection refused.\n");
  ASSERT_TRUE(WaitForCloses(2));
  EXPECT_EQ(Commands(cSwitchA), WithLogin({"port 1 1"}));
  EXPECT_EQ(Commands(cSwitchB), WithLogin({"port 1 1"}));
  for (const std::string& line : LinesWith(run.fOut, "")) {  // every line
    EXPECT_TRUE(line.rfind(std::string(cSwitchA) + ": ", 0) == 0 || line.rfind(std::string(cSwitchB) + ":1234: ", 0) == 0)
        << line;
  }
  EXPECT_EQ(LinesWith(run.fOut, "Login OK.").size(), 2u) << run.fOut;
}

TEST_F(CtlProcess, AConnectWithoutAnswerEndsWithinTheTimeout) {
  TSilentListener silent;
  const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
  const TRun run = Run({"--host", host, "--user", "admin", "--timeout", "1", "on", "1"}, {"PLUGBOARD_PASSWORD=x"});
  EXPECT_EQ(run.fCode, 2);
  EXPECT_EQ(run.fErr, host + ": Socket Error # 10060 Connection timed out.\n");
  EXPECT_GE(run.fTook, std::chrono::milliseconds(1000));
  EXPECT_LT(run.fTook, std::chrono::milliseconds(1000 + 1000));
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
// check is off; a confirmation pattern ends the connection as soon as each
// line is confirmed (long before the settle's 3 s limit) or fails at the limit.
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
      {cSwitchA, PasswordFile(), {"--confirm-pattern", "^Port [1-4] (ON|OFF)$", "--settle", "60000"}, 0, ""},
      {cSwitchA, PasswordFile(), {"--confirm-pattern", "^Port 9"}, 4, std::string(cSwitchA) + ": not confirmed: port 2 0\n"},
  };
  for (const TRow& row : rows) {
    SetUp();
    SCOPED_TRACE(row.fHosts + " " + row.fPasswordFile + (row.fArgs.empty() ? "" : " " + row.fArgs[0] + " " + row.fArgs[1]));
    std::vector<std::string> args{"--host", row.fHosts, "--user", "admin", "--password-file", row.fPasswordFile,
                                  "off", "2", "on", "3"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.fCode, row.fCode);
    // One prefix for several hosts: the order of their lines is theirs.
    if (row.fHosts.find(',') == std::string::npos) {
      EXPECT_EQ(run.fErr, row.fErr);
    } else {
      EXPECT_EQ(LinesWith(run.fErr, ": ").size(), 2u) << run.fErr;
      for (const std::string& line : LinesWith(row.fErr, ": ")) EXPECT_NE(run.fErr.find(line + "\n"), std::string::npos) << line;
    }
    ASSERT_TRUE(WaitForCloses(1));
    if (row.fCode == 0 && !row.fArgs.empty() && row.fArgs[0] == "--confirm-pattern") {
      const long last = StampOf(cSwitchA, "command: port 3 1");
      const long closed = StampOf(cSwitchA, " closed by the client");
      EXPECT_LT(closed - last, 1500) << "closed " << closed - last << " ms after the last line: the quiet time was awaited";
    }
  }
  const TRun bad = Run({"--host", cSwitchA, "--user", "admin", "--refusal-pattern", "(", "on", "1"});
  EXPECT_EQ(bad.fCode, 1);
  EXPECT_EQ(bad.fErr, "plugboard-ctl: --refusal-pattern is not a valid pattern: missing ): (\nTry 'plugboard-ctl --help'.\n");
  std::remove(wrong.c_str());
}

// The switch's text is the switch's, but the password never shows in it (on
// standard output, and in powerman mode's log), and a line without end is
// cut at 4096 octets instead of kept whole.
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
      std::ifstream logFile(log);
      const std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
      EXPECT_NE(logged.find(expected), std::string::npos) << logged.substr(0, 200);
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

TEST_F(CtlProcess, PasswordProblemsAreExitOneBeforeAnyConnect) {
  const std::string missing = PasswordFile() + "-missing";
  struct TRow {
    std::vector<std::string> fArgs;
    std::vector<std::string> fEnv;
    std::string fError;
  };
  const TRow rows[] = {
      {{"--password-file", missing}, {"PLUGBOARD_PASSWORD=x"}, "cannot read password file '" + missing + "'"},
      {{"--password-file", testing::TempDir()}, {}, "cannot read password file"},  // a folder: unreadable as a file
      {{}, {}, "no password"},  // no file, no environment, standard input no terminal
      // A mend: the rest of the line went to the switch as a command of its own.
      {{}, {"PLUGBOARD_PASSWORD=pw\rport 2 0"}, "the password in PLUGBOARD_PASSWORD holds a CR, LF or NUL"},
      {{"--user", "admin\nport 2 0"}, {"PLUGBOARD_PASSWORD=x"}, "--user holds a CR, LF or NUL"},
  };
  for (const TRow& row : rows) {
    std::vector<std::string> args{"--host", cSwitchA, "--user", "admin", "on", "1"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TRun run = Run(args, row.fEnv);
    EXPECT_EQ(run.fCode, 1);
    EXPECT_NE(run.fErr.find("plugboard-ctl: " + row.fError), std::string::npos) << run.fErr;
    EXPECT_EQ(run.fErr.find("port 2 0"), std::string::npos) << run.fErr;
    EXPECT_EQ(run.fOut, "");
  }
  EXPECT_EQ(LinesWith(NewLog(), " connected from ").size(), 0u);
}

// A password file others may read works, with a warning, as ssh warns of a key file.
TEST_F(CtlProcess, APasswordFileOthersMayReadIsWarnedOf) {
  const std::string open = PasswordFile() + "-open";
  std::ofstream(open) << cPassword << "\n";
  ::chmod(open.c_str(), 0644);
  const TRun run = Run({"--host", cSwitchA, "--user", "admin", "--password-file", open, "--settle", "0", "on", "1"});
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ(run.fErr, "plugboard-ctl: warning: password file '" + open +
                          "' can be read by others; make it readable by its owner only (chmod o-r)\n");
  // In powerman mode into the log: standard error is powerman's expect stream.
  const std::string log = PasswordFile() + ".log";
  const TRun coprocess = Run({"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file", open, "--log", log},
                             {}, "quit\n");
  EXPECT_EQ(coprocess.fCode, 0);
  EXPECT_EQ(coprocess.fErr, "");
  std::ifstream logFile(log);
  const std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("warning: password file '" + open + "' can be read by others"), std::string::npos) << logged;
  std::remove(open.c_str());
  std::remove(log.c_str());
}

// The password prompt on a terminal (a pseudo-terminal as the test's and so
// the child's standard input): a signal there gives the terminal its echo back
// and ends the process by that signal; Ctrl-D there is "no password given".
class CtlPrompt : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&fMaster, &fSlave, nullptr, nullptr, nullptr), 0);
    fSavedIn = ::dup(STDIN_FILENO);
    ::dup2(fSlave, STDIN_FILENO);
  }
  void TearDown() override {
    ::dup2(fSavedIn, STDIN_FILENO);
    ::close(fSavedIn);
    ::close(fSlave);
    ::close(fMaster);
  }
  bool Echo() {
    termios mode{};
    return ::tcgetattr(fMaster, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }
  /// Starts plugboard-ctl with no password anywhere: it asks on the terminal.
  void StartAsking(TChildProcess& ACtl) {
    ASSERT_TRUE(ACtl.Start({CTL_PATH, "--host", cNobody, "--user", "admin", "on", "1"}, {"PLUGBOARD_PASSWORD"}));
    ASSERT_TRUE(WaitUntil([&] { return !Echo(); })) << "the echo was not turned off";
  }
  int fMaster = -1;
  int fSlave = -1;
  int fSavedIn = -1;
};

TEST_F(CtlPrompt, ASignalAtThePromptRestoresTheEchoAndEndsByThatSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TChildProcess ctl;
    StartAsking(ctl);
    ctl.Signal(signal);
    ASSERT_TRUE(WaitUntil([&] { return !ctl.Running(); }));
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ctl.Pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, signal);
    EXPECT_TRUE(Echo()) << "the terminal was left without echo";
    EXPECT_EQ(ctl.WaitExit(), -1);
    EXPECT_EQ(ctl.Errors(), "Password: \n");
  }
}

TEST_F(CtlPrompt, CtrlDAtThePromptIsNoPasswordGiven) {
  TChildProcess ctl;
  StartAsking(ctl);
  ASSERT_EQ(::write(fMaster, "\x04", 1), 1);
  EXPECT_EQ(ctl.WaitExit(), 1);
  EXPECT_TRUE(Echo());
  EXPECT_EQ(ctl.Errors(), "Password: \nplugboard-ctl: no password given\n");
}

// The password goes into the login line and nowhere else: not into the
// arguments (no option takes it), the output, or what the switch logs.
TEST_F(CtlProcess, ThePasswordAppearsOnlyInTheLoginLine) {
  TChildProcess ctl;
  ctl.SetInput("");
  ASSERT_TRUE(ctl.Start({CTL_PATH, "--host", cSwitchA, "--user", "admin", "--password-file", PasswordFile(), "--settle",
                         "1500", "on", "3"},
                        {"PLUGBOARD_PASSWORD"}));
  ASSERT_TRUE(WaitUntil([] { return LinesWith(NewLog(), "login accepted").size() == 1; })) << NewLog();
  std::string cmdline;
  std::ifstream proc("/proc/" + std::to_string(ctl.Pid()) + "/cmdline", std::ios::binary);
  std::getline(proc, cmdline, '\x01');
  EXPECT_NE(cmdline.find("--password-file"), std::string::npos);
  EXPECT_EQ(cmdline.find(cPassword), std::string::npos);
  EXPECT_EQ(ctl.WaitExit(), 0);
  EXPECT_EQ(ctl.Output().find(cPassword), std::string::npos);
  EXPECT_EQ(ctl.Errors().find(cPassword), std::string::npos);
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(NewLog().find(cPassword), std::string::npos);

  // From the environment the same: the switch takes the login, nobody sees it.
  const TRun run = Run({"--host", cSwitchA, "--user", "admin", "off", "3"}, {std::string("PLUGBOARD_PASSWORD=") + cPassword});
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ((run.fOut + run.fErr).find(cPassword), std::string::npos);
  ASSERT_TRUE(WaitForCloses(2));
  EXPECT_EQ(LinesWith(NewLog(), "login accepted").size(), 2u);
  EXPECT_EQ(NewLog().find(cPassword), std::string::npos);
}

// The simulator negotiates the moment it accepts; the login line still comes
// first, and the negotiation is answered after it (the terminal type is logged).
TEST_F(CtlProcess, LoginLineFirstThoughTheSwitchNegotiatesAtOnce) {
  for (int i = 0; i < 5; ++i) {
    const TRun run = Run({"--host", cSwitchB, "--user", "admin", "--password-file", PasswordFile(), "--settle", "0",
                          "on", "2"});
    EXPECT_EQ(run.fCode, 0) << run.fErr;
  }
  ASSERT_TRUE(WaitForCloses(5));
  for (const std::string& line : LinesWith(NewLog(), " connected from ")) {
    const std::string id = line.substr(line.find(" #"), line.find(" connected") - line.find(" #")) + " ";
    const std::vector<std::string> events = LinesWith(NewLog(), id);
    ASSERT_GE(events.size(), 3u);
    EXPECT_NE(events[1].find("command: login admin ***"), std::string::npos) << events[1];
  }
}

TEST_F(CtlProcess, HelpVersionAndUsage) {
  const TRun version = Run({"--version"});
  EXPECT_EQ(version.fCode, 0);
  EXPECT_EQ(version.fOut, std::string("plugboard-ctl ") + PLUGBOARD_VERSION + "\n");
  EXPECT_EQ(Run({"-V"}).fOut, version.fOut);
  const TRun help = Run({"--help"});
  EXPECT_EQ(help.fCode, 0);
  const TRun shortHelp = Run({"-h"});
  EXPECT_EQ(shortHelp.fCode, 0);
  EXPECT_EQ(shortHelp.fOut, help.fOut);
  EXPECT_EQ(shortHelp.fErr, "");
  for (const char* part : {"--host HOST[:PORT]", "--password-file", "--stagger", "inrush", "one switch only", "PLUGBOARD_PASSWORD", "--settle", "--timeout",
                           "--cycle-off-time", "--powerman", "--refusal-pattern", "--confirm-pattern", "^Port [1-4] (ON|OFF)$",
                           "says\nnothing at all is not detected", "4  a switch refused", "Exit codes", "plugboard> "}) {
    EXPECT_NE(help.fOut.find(part), std::string::npos) << part;
  }
  const TRun usage = Run({"--host", cSwitchA, "on", "9"});
  EXPECT_EQ(usage.fCode, 1);
  EXPECT_NE(usage.fErr.find("Try 'plugboard-ctl --help'"), std::string::npos) << usage.fErr;
  EXPECT_EQ(usage.fOut, "");
}

// Powerman mode without powermand: the protocol alone, on a pipe. A range is
// one connection; each plug gets its answer line, then the command its own.
TEST_F(CtlProcess, PowermanModeAnswersEachCommand) {
  const std::string prompt = "plugboard> ";
  const TRun run = Run({"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file", PasswordFile(),
                        "--settle", "50", "--cycle-off-time", "0.1"},
                       {}, "on 1\nstatus 2\nreboot\n\n  off   [2,4] \ncycle [1-2]\nquit\non 2\n");
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ(run.fErr, "");
  EXPECT_EQ(run.fOut, prompt + "1: ok\nok\n" + prompt + "2 unknown\n" + prompt +
                          "error: unknown command; use on N, off N, cycle N (N = 1..4, all or a range such as [1-3]), "
                          "status N or quit\n" +
                          prompt + prompt + "2: ok\n4: ok\nok\n" + prompt + "1: ok\n2: ok\nok\n" + prompt);
  ASSERT_TRUE(WaitForCloses(3));
  EXPECT_EQ(Commands(cSwitchA), (std::vector<std::string>{"login admin ***", "port 1 1", "login admin ***", "port 2 0",
                                                          "port 4 0", "login admin ***", "port 1 0", "port 2 0",
                                                          "port 1 1", "port 2 1"}));
  EXPECT_EQ(LinesWith(NewLog(), " connected from ").size(), 3u);  // one connection per command
}

TEST_F(CtlProcess, PowermanModeSurvivesSwitchFailuresSilently) {
  const std::string log = testing::TempDir() + "ctl-powerman-" + std::to_string(::getpid()) + ".log";
  std::remove(log.c_str());
  const std::string prompt = "plugboard> ";
  const TRun refused = Run({"--powerman", "--host", cNobody, "--user", "admin", "--password-file", PasswordFile(),
                            "--log", log},
                           {}, "on 1\ncycle all");
  EXPECT_EQ(refused.fCode, 0);  // end of input, not the failures, ends it
  EXPECT_EQ(refused.fErr, "");
  const std::string error = "error: Socket Error # 10061 Connection refused.\n";
  EXPECT_EQ(refused.fOut, prompt + "1: " + error + error + prompt + "1: " + error + "2: " + error + "3: " + error +
                              "4: " + error + error + prompt);
  std::ifstream logFile(log);
  const std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find(std::string(cNobody) + ": Socket Error # 10061 Connection refused."), std::string::npos)
      << logged;
  std::remove(log.c_str());
}

// Powerman mode and the switch's replies: a refused login is each plug's
// error; with a confirmation pattern the plugs are ok; a protocol line over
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
      {PasswordFile(), {"--confirm-pattern", "^Port [1-4] (ON|OFF)$"}, "cycle [1-2]\n",
       prompt + "1: ok\n2: ok\nok\n" + prompt, 1},
      {PasswordFile(), {}, std::string(5000, 'x') + "\nstatus 2\n" + std::string(4097, 'y') + "\n",
       prompt + "error: line too long\n" + prompt + "2 unknown\n" + prompt + "error: line too long\n" + prompt, 0},
  };
  for (const TRow& row : rows) {
    SetUp();
    SCOPED_TRACE(row.fInput.substr(0, 20));
    std::vector<std::string> args{"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file",
                                  row.fPasswordFile, "--settle", "50", "--cycle-off-time", "0.1"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TRun run = Run(args, {}, row.fInput);
    EXPECT_EQ(run.fCode, 0);
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_TRUE(WaitForCloses(row.fConnections));
    EXPECT_EQ(LinesWith(NewLog(), " connected from ").size(), row.fConnections);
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
  };
  const std::string prompt = "plugboard> ";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fReason);
    std::remove(log.c_str());
    std::vector<std::string> args{"--powerman"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TRun run = Run(args, row.fEnv, "on 1\nstatus 2\n\noff [3-4]\nquit\non 2\n");
    const std::string error = "error: " + row.fReason + "\n";
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(run.fErr, "plugboard-ctl: " + row.fReason + "\n");
    EXPECT_EQ(run.fOut, prompt + "1: " + error + error + prompt + error + prompt + prompt + "3: " + error + "4: " +
                            error + error + prompt);
    if (row.fReason.find("log file") == std::string::npos) {
      std::ifstream logFile(log);
      const std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
      EXPECT_EQ(logged, "plugboard-ctl: " + row.fReason + "\n");
    }
  }
  std::remove(log.c_str());
  EXPECT_EQ(LinesWith(NewLog(), " connected from ").size(), 0u);
}

}  // namespace
