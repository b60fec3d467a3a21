// plugboard-ctl's password: where it comes from (a file, the environment, a
// prompt on a terminal), what stops a command before any connection, and that
// it appears in the login line and nowhere else.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CtlProcess.h"
#include "ProcessTable.h"

namespace {

using namespace CtlTest;
using namespace TestSupport;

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
      // A mend: each octet above 126 reached the switch as '?'.
      {{}, {"PLUGBOARD_PASSWORD=p\xC3\xA4sswort"}, "the password in PLUGBOARD_PASSWORD holds a character other than printable ASCII"},
  };
  for (const TRow& row : rows) {
    std::vector<std::string> args{"--host", cSwitchA, "--user", "admin", "on", "1"};
    args.insert(args.end(), row.fArgs.begin(), row.fArgs.end());
    const TToolRun run = Run(args, row.fEnv);
    EXPECT_EQ(run.fCode, 1);
    EXPECT_NE(run.fErr.find("plugboard-ctl: " + row.fError), std::string::npos) << run.fErr;
    EXPECT_EQ(run.fErr.find("port 2 0"), std::string::npos) << run.fErr;
    EXPECT_EQ(run.fOut, "");
  }
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), " connected from ").size(), 0u);
}

// A password file others may read works, with a warning, as ssh warns of a key file.
TEST_F(CtlProcess, APasswordFileOthersMayReadIsWarnedOf) {
  const std::string open = PasswordFile() + "-open";
  std::ofstream(open) << cPassword << "\n";
  ::chmod(open.c_str(), 0644);
  const TToolRun run = Run({"--host", cSwitchA, "--user", "admin", "--password-file", open, "--settle", "0", "on", "1"});
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ(run.fErr, "plugboard-ctl: warning: password file '" + open +
                          "' can be read by others; make it readable by its owner only (chmod o-r)\n");
  // In powerman mode into the log: standard error is powerman's expect stream.
  const std::string log = PasswordFile() + ".log";
  const TToolRun coprocess = Run({"--powerman", "--host", cSwitchA, "--user", "admin", "--password-file", open, "--log", log},
                                 {}, "quit\n");
  EXPECT_EQ(coprocess.fCode, 0);
  EXPECT_EQ(coprocess.fErr, "");
  const std::string logged = ReadFile(log);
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
  // Its password file is a FIFO: plugboard-ctl waits in its open() until the
  // test has read its arguments and writes the password in.
  const std::string fifo = PasswordFile() + ".fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  TChildProcess ctl;
  ctl.SetInput("");
  ASSERT_TRUE(ctl.Start({CTL_PATH, "--host", cSwitchA, "--user", "admin", "--password-file", fifo, "on", "3"},
                        {"PLUGBOARD_PASSWORD"}));
  std::string cmdline;
  ASSERT_TRUE(WaitUntil([&] {
    cmdline = CommandLine(ctl.Pid());
    return cmdline.find("--password-file") != std::string::npos;
  })) << cmdline;
  EXPECT_EQ(cmdline.find(cPassword), std::string::npos);
  // A FIFO opens for writing without waiting once its reader has opened it.
  int writer = -1;
  ASSERT_TRUE(WaitUntil([&] {
    writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0 || !ctl.Running();
  }));
  ASSERT_GE(writer, 0) << "plugboard-ctl ended before it read its password file: " << ctl.Errors();
  const std::string line = std::string(cPassword) + "\n";
  EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(writer);
  EXPECT_EQ(ctl.WaitExit(), 0) << ctl.Errors();
  std::remove(fifo.c_str());
  EXPECT_EQ(ctl.Output().find(cPassword), std::string::npos);
  EXPECT_EQ(ctl.Errors().find(cPassword), std::string::npos);
  ASSERT_TRUE(fSwitch.WaitForEnds(1));
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), "login accepted").size(), 1u) << fSwitch.NewLog();
  EXPECT_EQ(fSwitch.NewLog().find(cPassword), std::string::npos);

  // From the environment the same: the switch takes the login, nobody sees it.
  const TToolRun run = Run({"--host", cSwitchA, "--user", "admin", "off", "3"}, {std::string("PLUGBOARD_PASSWORD=") + cPassword});
  EXPECT_EQ(run.fCode, 0);
  EXPECT_EQ((run.fOut + run.fErr).find(cPassword), std::string::npos);
  ASSERT_TRUE(fSwitch.WaitForEnds(2));
  EXPECT_EQ(LinesWith(fSwitch.NewLog(), "login accepted").size(), 2u);
  EXPECT_EQ(fSwitch.NewLog().find(cPassword), std::string::npos);
}

}  // namespace
