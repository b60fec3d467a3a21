// The built fence_plugboard as a separate process, run as the fencer runs it
// (options on standard input) and as a person does (on the command line),
// against the built simulated switch and against scripted switches: the exact
// lines, the waits, what each failure says and that nothing is left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AgentRun.h"
#include "ChildProcess.h"
#include "FileText.h"
#include "LoopbackPeer.h"
#include "PrivateMountNs.h"
#include "PrivateSyslog.h"
#include "ProcessTable.h"
#include "SessionDefaults.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;
using namespace AgentTest;

constexpr const char* cPassword = "Pl8g-f3nce-4417";
constexpr const char* cSwitch = "127.0.0.80";  // the simulator
constexpr const char* cNobody = "127.0.0.81";  // nothing listens

// The simulator's state grammar, as standard input gives it.
const std::string cStates = "state_pattern=" + std::string(PlugboardSession::cSimulatorStatePattern);

std::vector<std::string> Login(const std::string& AAddress, std::uint16_t APort = 1234) {
  return LoginLines(AAddress, APort, cPassword);
}

// The simulator at cSwitch, its password in its environment. A refused
// login leaves the connection open (as some switches do): what the agent
// makes of the replies decides here, not the switch's close.
class FenceProcess : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fSwitch.Start({"--listen", cSwitch, "--user", "admin", "--login-attempts", "1000"},
                            {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
              "");
  }
  TSimulatedSwitch fSwitch;
};

TEST_F(FenceProcess, EachActionWritesExactlyItsLines) {
  struct TRow {
    std::vector<std::string> fOptions;
    std::vector<std::string> fLines;  // after the login line
    const char* fOut;
  };
  const TRow rows[] = {
      {{"action=on", "plug=2"}, {"port 2 1"}, "Success: Powered ON\n"},
      {{"action=off", "plug=3"}, {"port 3 0"}, "Success: Powered OFF\n"},
      {{"action=off", "port=4,1"}, {"port 4 0", "port 1 0"}, "Success: Powered OFF\n"},
      {{"plug=1", "power_wait=0.2"}, {"port 1 0", "port 1 1"}, "Success: Rebooted\n"},  // reboot is the default
      {{"action=reboot", "plug=2,3", "power_wait=0.2"}, {"port 2 0", "port 3 0", "port 2 1", "port 3 1"},
       "Success: Rebooted\n"},
      {{"action=monitor"}, {}, ""},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(row.fOptions.front());
    const TToolRun run = RunStdin(Plus(Login(cSwitch), row.fOptions));
    EXPECT_EQ(run.fCode, 0) << run.fErr;
    EXPECT_EQ(run.fOut, row.fOut);
    EXPECT_EQ(run.fErr, "");
    ASSERT_TRUE(fSwitch.WaitForCloses(1));
    std::vector<std::string> expected{"login admin ***"};
    expected.insert(expected.end(), row.fLines.begin(), row.fLines.end());
    EXPECT_EQ(fSwitch.Commands(), expected);
  }
}

TEST_F(FenceProcess, CommandLineWorksAsStandardInputDoes) {
  const TToolRun run = RunAgent({"-o", "off", "-a", cSwitch, "-l", "admin", "-p", cPassword, "-n", "2"});
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fOut, "Success: Powered OFF\n");
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.Commands(), (std::vector<std::string>{"login admin ***", "port 2 0"}));
}

TEST_F(FenceProcess, RebootKeepsTheOutletsOffForPowerWait) {
  const TToolRun run = RunStdin(Plus(Login(cSwitch), {"action=reboot", "plug=4", "power_wait=1"}));
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  const long long off = fSwitch.Stamp("command: port 4 0");
  const long long on = fSwitch.Stamp("command: port 4 1");
  // The simulator stamps a line when it reads it; a busy machine may delay the
  // off line's stamp, so half the wait bounds the gap, the whole wait the run.
  EXPECT_GE(on - off, 500) << "off for " << on - off << " ms";
  EXPECT_GE(run.fTook, std::chrono::milliseconds(1000));
}

TEST_F(FenceProcess, DelayComesBeforeOffAndRebootOnly) {
  const TToolRun off = RunStdin(Plus(Login(cSwitch), {"action=off", "plug=1", "delay=1"}));
  EXPECT_EQ(off.fCode, 0) << off.fErr;
  EXPECT_GE(off.fTook, std::chrono::milliseconds(1000));
  // on is never delayed: a delay far beyond the patience would fail the wait.
  const TToolRun on = RunStdin(Plus(Login(cSwitch), {"action=on", "plug=1", "delay=3600"}));
  EXPECT_EQ(on.fCode, 0) << on.fErr;
  EXPECT_EQ(on.fOut, "Success: Powered ON\n");
}

TEST_F(FenceProcess, MonitorUpAndDown) {
  EXPECT_EQ(RunStdin(Plus(Login(cSwitch), {"action=monitor"})).fCode, 0);
  const TToolRun down = RunStdin(Plus(Login(cNobody), {"action=monitor"}));
  EXPECT_EQ(down.fCode, 1);
  EXPECT_EQ(LogTexts(down.fErr), (std::vector<std::string>{"ERROR: Unable to connect/login to fencing device",
                                                           "ERROR: Socket Error # 10061 Connection refused."}));
  EXPECT_EQ(down.fOut, "");
}

TEST_F(FenceProcess, RefusedAndUnansweredSwitches) {
  const TToolRun refused = RunStdin(Plus(Login(cNobody), {"action=off", "plug=1"}));
  EXPECT_EQ(refused.fCode, 1);
  EXPECT_EQ(LogTexts(refused.fErr), (std::vector<std::string>{"ERROR: Unable to connect/login to fencing device",
                                                              "ERROR: Socket Error # 10061 Connection refused."}));
  EXPECT_EQ(refused.fOut, "");

  TSilentListener silent;
  const TToolRun unanswered = RunStdin(Plus(Login("127.0.0.1", silent.Port()), {"action=off", "plug=1", "login_timeout=0.5"}));
  EXPECT_EQ(unanswered.fCode, 1);
  EXPECT_EQ(LogTexts(unanswered.fErr), (std::vector<std::string>{"ERROR: Connection timed out",
                                                                 "ERROR: Socket Error # 10060 Connection timed out."}));
  EXPECT_GE(unanswered.fTook, std::chrono::milliseconds(500));
}

// The switch's replies decide: the simulator refuses a wrong password, and
// the agent fails (monitor too, so a device that cannot log in fails at
// start), quoting the line; a reboot refused during its off time writes no
// on line. A state grammar confirms the lines by the simulator's replies and fails
// when none matches.
TEST_F(FenceProcess, TheSwitchsRepliesDecide) {
  const std::vector<std::string> wrong = {"ip=" + std::string(cSwitch), "username=admin", "password=Xq-n0t-it"};
  const std::string refused = "ERROR: Failed: The switch refused: Error: login failed: wrong user name or password.";
  struct TRow {
    std::vector<std::string> fOptions;
    int fCode;
    std::vector<std::string> fLog;
    const char* fOut;
  };
  const TRow rows[] = {
      {Plus(wrong, {"action=off", "plug=1"}), 1, {refused}, ""},
      {Plus(wrong, {"action=monitor"}), 1, {refused}, ""},
      {Plus(wrong, {"action=reboot", "plug=1", "power_wait=20"}), 1, {refused}, ""},
      {Plus(wrong, {"action=off", "plug=1", "refusal_pattern="}), 0, {}, "Success: Powered OFF\n"},
      {Plus(Login(cSwitch), {"action=reboot", "plug=2,3", "power_wait=0.1", cStates}), 0, {}, "Success: Rebooted\n"},
      {Plus(Login(cSwitch), {"action=off", "plug=3", "shell_timeout=0.5", "state_pattern=^Port (?P<outlet>9) (?P<state>ON)"}),
       1, {"ERROR: Failed: Not confirmed: port 3 0"}, ""},
      {Plus(Login(cSwitch), {"action=validate-all", "plug=1", "state_pattern=(x"}), 1,
       {"ERROR: Failed: The value you have entered for --state-pattern is not a valid pattern: missing ): (x",
        "ERROR: validate-all failed", "ERROR: Please use '-h' for usage"},
       ""},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(Lines(row.fOptions));
    const TToolRun run = RunStdin(row.fOptions);
    EXPECT_EQ(run.fCode, row.fCode);
    EXPECT_EQ(LogTexts(run.fErr), row.fLog);
    EXPECT_EQ(run.fOut, row.fOut);
    if (row.fCode == 1 && row.fLog.front() == refused) {
      ASSERT_TRUE(fSwitch.WaitForCloses(1));
      EXPECT_EQ(fSwitch.NewLog().find("command: port 1 1"), std::string::npos) << "an on line after the refusal";
    }
  }
}

// The agent logs the switch's text line by line: a line without end is cut at
// 4096 octets, not kept whole, and a refusal after it is still read.
TEST_F(FenceProcess, AnEndlessLineIsCut) {
  TListener listener;
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.ReceiveLines(2);
    peer.Send(std::string(1 << 20, 'z') + "\r\nError: late\r\n");
    bool ended;
    peer.ReceiveToEnd(ended);
  });
  const TToolRun run = RunStdin(Plus(Login("127.0.0.1", listener.Port()), {"action=off", "plug=1", "verbose=1"}));
  sw.join();
  EXPECT_EQ(run.fCode, 1);
  std::size_t longest = 0;
  for (const std::string& line : LogTexts(run.fErr)) longest = std::max(longest, line.size());
  EXPECT_LE(longest, 4096u + 20);
  EXPECT_NE(run.fErr.find("DEBUG: switch> " + std::string(4096, 'z') + "\n"), std::string::npos);
  EXPECT_EQ(LogTexts(run.fErr).back(), "ERROR: Failed: The switch refused: Error: late");
}

// Mends: C1 controls (raw, and in UTF-8) reached the fencer's log and syslog
// as they came, and a switch's line read like one of the agent's own. Now the
// switch's lines begin with "switch> " and every control is written out.
TEST_F(FenceProcess, TheSwitchsTextIsMarkedAndShownNotObeyed) {
  TListener listener;
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.ReceiveLines(2);
    peer.Send("\x9b" "2J INFO: Sent: port 1 1\rx\r\nError: \xc2\x9b" "6n Gr\xc3\xbc\xc3\x9f" "e\r\n");
    bool ended;
    peer.ReceiveToEnd(ended);
  });
  const TToolRun run = RunStdin(Plus(Login("127.0.0.1", listener.Port()), {"action=off", "plug=1", "verbose=1"}));
  sw.join();
  EXPECT_EQ(run.fCode, 1);
  const std::vector<std::string> texts = LogTexts(run.fErr);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "DEBUG: switch> \\x9b2J INFO: Sent: port 1 1\\x0dx"), texts.end())
      << run.fErr;
  EXPECT_EQ(texts.back(), "ERROR: Failed: The switch refused: Error: \\xc2\\x9b6n Gr\xc3\xbc\xc3\x9f" "e");
  EXPECT_EQ(run.fErr.find('\x9b'), std::string::npos) << run.fErr;  // no CSI, raw or in UTF-8
  EXPECT_EQ(run.fErr.find('\r'), std::string::npos) << run.fErr;
}

// Only the offs decide a reboot, as in the library.
TEST_F(FenceProcess, SwitchHangingUpAfterTheOffsOfARebootStillRebooted) {
  TListener listener;
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.ReceiveLines(3);  // the login line and the two offs
    peer.Close();
  });
  const TToolRun run = RunStdin(Plus(Login("127.0.0.1", listener.Port()), {"action=reboot", "plug=1,2", "power_wait=0.5"}));
  sw.join();
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fOut, "Success: Rebooted\n");
  EXPECT_EQ(LogTexts(run.fErr), (std::vector<std::string>{"WARNING: Connection Closed Gracefully.",
                                                          "ERROR: Timed out waiting to power ON"}));
}

TEST_F(FenceProcess, SwitchThatTalksForeverIsLeftAtShellTimeout) {
  TListener listener;
  std::atomic<bool> done{false};
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    while (!done && SendAll(peer.Fd(), "chatter\r\n")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  const TToolRun run = RunStdin(Plus(Login("127.0.0.1", listener.Port()), {"action=off", "plug=1", "shell_timeout=1"}));
  done = true;
  sw.join();
  EXPECT_EQ(run.fCode, 0) << run.fErr;
  EXPECT_EQ(run.fOut, "Success: Powered OFF\n");
  EXPECT_GE(run.fTook, std::chrono::milliseconds(1000));
}

TEST_F(FenceProcess, FailingPasswordScriptStopsBeforeAnyConnection) {
  struct TRow {
    const char* fScript;
    const char* fError;
  };
  const TRow rows[] = {
      {"exit 4", "ERROR: Failed: The password script exited with code 4"},
      {"true", "ERROR: Failed: The password script printed no password"},
      {"sleep 30", "ERROR: Failed: The password script did not finish within 0.5 s (login_timeout)"},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(row.fScript);
    const TToolRun run = RunStdin({std::string("ip=") + cSwitch, "username=admin", std::string("password_script=") + row.fScript,
                                   "action=off", "plug=1", "login_timeout=0.5"});
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(LogTexts(run.fErr), std::vector<std::string>{row.fError});
    EXPECT_EQ(run.fOut, "");
    EXPECT_EQ(fSwitch.NewLog().find("connected from"), std::string::npos) << fSwitch.NewLog();
  }
  const TToolRun good = RunStdin({std::string("ip=") + cSwitch, "username=admin",
                                  std::string("password_script=echo '") + cPassword + "  '", "action=on", "plug=3"});
  EXPECT_EQ(good.fCode, 0) << good.fErr;
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_NE(fSwitch.NewLog().find("login accepted"), std::string::npos) << fSwitch.NewLog();
}

// Mends: each of these reached the switch (a line break in the password made
// the rest a command of its own; plug and port: the last won; a long list was a
// line per item). Now each fails before anything connects, quoting nothing.
TEST_F(FenceProcess, InputThatWouldMisleadTheSwitchFailsBeforeAnyConnection) {
  struct TRow {
    std::vector<std::string> fArgs;   // the command line, or
    std::vector<std::string> fLines;  // standard input
    const char* fError;
  };
  const std::string address = std::string("ip=") + cSwitch;
  const TRow rows[] = {
      {{}, {address, "username=admin", "password=pw\rport 2 0", "action=off", "plug=1"},
       "ERROR: Failed: The password holds a CR, LF or NUL, which the login line cannot carry"},
      {{"-o", "off", "-a", cSwitch, "-l", "admin", "-p", "pw\rport 2 0", "-n", "1"}, {},
       "ERROR: Failed: The password holds a CR, LF or NUL, which the login line cannot carry"},
      {{}, {address, std::string("username=admin\0port 2 0", 23), "password=pw", "action=off", "plug=1"},
       "ERROR: Failed: The user name holds a CR, LF or NUL, which the login line cannot carry"},
      {{}, {address, "username=admin", "password=pw", "action=off", "plug=2", "port=3"},
       "ERROR: Failed: plug and port are given with different values"},
      {{}, {address, "username=admin", "password=pw", "action=off", "plug=1,1,1,1,1"},
       "ERROR: Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"},
  };
  for (const TRow& row : rows) {
    fSwitch.Mark();
    SCOPED_TRACE(row.fError);
    const TToolRun run = row.fArgs.empty() ? RunStdin(row.fLines) : RunAgent(row.fArgs);
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(run.fOut, "");
    EXPECT_EQ(LogTexts(run.fErr), (std::vector<std::string>{row.fError, "ERROR: Please use '-h' for usage"}));
    EXPECT_EQ(run.fErr.find("port 2 0"), std::string::npos) << run.fErr;
  }
  const TToolRun script = RunStdin({address, "username=admin", "password_script=printf 'pw\\nport 2 0\\n'", "action=off",
                                    "plug=1"});
  EXPECT_EQ(script.fCode, 1);
  EXPECT_EQ(LogTexts(script.fErr),
            std::vector<std::string>{"ERROR: Failed: The password script printed 2 lines; it must print one, the password"});
  EXPECT_EQ(fSwitch.NewLog().find("connected from"), std::string::npos) << fSwitch.NewLog();
}

// A switch of the test's own that takes the login line and one outlet line and
// confirms that line only once released: an agent waiting for the
// confirmation runs until then, however long the test takes.
class THeldSwitch {
 public:
  THeldSwitch(const THeldSwitch&) = delete;
  THeldSwitch& operator=(const THeldSwitch&) = delete;
  explicit THeldSwitch(std::string AConfirmation) : fConfirmation(std::move(AConfirmation)) {}
  ~THeldSwitch() {
    Release();
    fThread.join();
  }
  std::uint16_t Port() const { return fListener.Port(); }
  void Release() { fReleased = true; }

 private:
  void Serve() {
    TPeer peer = fListener.Accept();
    peer.ReceiveLines(2);
    WaitUntil([this] { return fReleased.load(); });
    peer.Send(fConfirmation);
    bool ended = false;
    peer.ReceiveToEnd(ended);
  }
  std::string fConfirmation;
  TListener fListener;
  std::atomic<bool> fReleased{false};
  std::thread fThread{[this] { Serve(); }};  // last: the others are ready
};

// The process list, the log, the debug file and the output never show it.
TEST_F(FenceProcess, PasswordAppearsNowhere) {
  const std::string debugFile = testing::TempDir() + "fence-debug-" + std::to_string(::getpid());
  std::remove(debugFile.c_str());
  // The switch holds its confirmation back, and so the agent, while its arguments are read.
  THeldSwitch held("Port 1 OFF\r\n");
  TChildProcess agent;
  agent.SetInput("");
  ASSERT_TRUE(agent.Start({FENCE_PATH, "-o", "off", "-a", "127.0.0.1", "-u", std::to_string(held.Port()), "-l", "admin",
                           "-vp", cPassword, "-n", "1", "--state-pattern", "^Port (?P<outlet>1) (?P<state>OFF)$", "--shell-timeout",
                           std::to_string(cPatience.count()), "-D", debugFile}));
  std::string cmdline;
  ASSERT_TRUE(WaitUntil([&] {
    cmdline = CommandLine(agent.Pid());
    return cmdline.find("-vp") != std::string::npos && cmdline.find(cPassword) == std::string::npos;
  })) << cmdline;
  held.Release();
  EXPECT_EQ(agent.WaitExit(), 0) << agent.Errors();
  const std::string debug = ReadFile(debugFile);
  std::remove(debugFile.c_str());
  EXPECT_NE(debug.find("Sent: login admin ***"), std::string::npos) << debug;
  for (const std::string& text : {agent.Output(), agent.Errors(), debug}) {
    EXPECT_EQ(text.find(cPassword), std::string::npos) << text;
  }
  // A mistyped name on standard input is named, its value is not shown.
  const TToolRun typo = RunStdin(Plus(Login(cSwitch), {std::string("pasword=") + cPassword, "action=on", "plug=1"}));
  EXPECT_EQ(typo.fCode, 0);
  EXPECT_EQ(LogTexts(typo.fErr), std::vector<std::string>{"WARNING: Parse error: Ignoring unknown option 'pasword'"});
  // Mends: a line without '=' was quoted whole; an unknown action was echoed lower-cased, past the mask.
  const TToolRun noEquals = RunStdin(Plus(Login(cSwitch), {std::string("password ") + cPassword, "action=on", "plug=1"}));
  EXPECT_EQ(noEquals.fCode, 0);
  EXPECT_EQ(LogTexts(noEquals.fErr), std::vector<std::string>{"WARNING: Parse error: Ignoring line 5, which has no '='"});
  const TToolRun action = RunStdin(Plus(Login(cSwitch), {std::string("action=") + cPassword, "plug=1"}));
  EXPECT_EQ(action.fCode, 1);
  EXPECT_EQ(LogTexts(action.fErr), (std::vector<std::string>{"ERROR: Failed: Unrecognised action (15 characters)",
                                                             "ERROR: Please use '-h' for usage"}));
  // A mend: the password script's standard error went to the fencer's log as it was.
  const std::vector<std::string> script{std::string("ip=") + cSwitch, "username=admin",
                                        std::string("password_script=echo 'using ") + cPassword + "' >&2; echo " +
                                            cPassword,
                                        "action=on", "plug=1"};
  const TToolRun quiet = RunStdin(script);
  EXPECT_EQ(quiet.fCode, 0) << quiet.fErr;
  EXPECT_EQ(quiet.fErr, "");
  const TToolRun verbose = RunStdin(Plus(script, {"verbose=1"}));
  EXPECT_EQ(verbose.fCode, 0) << verbose.fErr;
  EXPECT_NE(verbose.fErr.find("DEBUG: Password script: using ***\n"), std::string::npos) << verbose.fErr;
  for (const TToolRun* run : {&noEquals, &action, &quiet, &verbose}) {
    EXPECT_EQ((run->fOut + run->fErr).find(cPassword), std::string::npos) << run->fErr;
  }
}

// A mend: the death signal reached the script's shell only; what the shell
// had started stayed under init. Now a guard kills the script's whole group.
TEST_F(FenceProcess, NoProcessOutlivesAKilledAgent) {
  const std::string pidFile = testing::TempDir() + "fence-script-pid-" + std::to_string(::getpid());
  std::remove(pidFile.c_str());
  TChildProcess agent;
  // Not exec: the shell forks the sleep and waits for it.
  agent.SetInput(Lines({std::string("ip=") + cSwitch, "username=admin",
                        "password_script=echo $$ > " + pidFile + "; sleep 60; echo x", "action=off", "plug=1",
                        "login_timeout=60"}));
  ASSERT_TRUE(agent.Start({FENCE_PATH}));
  pid_t script = 0;
  ASSERT_TRUE(WaitUntil([&] {
    script = std::atoi(ReadFile(pidFile).c_str());
    return script > 0 && LiveMembers(script).size() >= 2;
  })) << "the script and its sleep were not seen";
  agent.Kill();  // as the fencer does at its time limit: SIGKILL, no warning
  EXPECT_TRUE(WaitUntil([&] { return LiveMembers(script).empty(); })) << "the password script's processes outlived the agent";
  std::remove(pidFile.c_str());
}

// The fencer ends an agent at its time limit with SIGTERM: in the middle of a
// reboot's power_wait the session ends at once with its connection closed,
// the log says why, and the signal then ends the agent as it would have.
TEST_F(FenceProcess, SigtermEndsTheSessionAtOnce) {
  fSwitch.Mark();
  TChildProcess agent;
  agent.SetInput(Lines(Plus(Login(cSwitch), {"action=reboot", "plug=2", "power_wait=60"})));
  ASSERT_TRUE(agent.Start({FENCE_PATH}));
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> commands = fSwitch.Commands();
    return std::find(commands.begin(), commands.end(), "port 2 0") != commands.end();
  })) << fSwitch.NewLog();
  const auto start = std::chrono::steady_clock::now();
  agent.Signal(SIGTERM);
  EXPECT_EQ(agent.WaitExit(std::chrono::seconds(5)), -1);
  EXPECT_EQ(agent.EndSignal(), SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(fSwitch.WaitForEnds(1)) << fSwitch.NewLog();
  EXPECT_EQ(LogTexts(agent.Errors()), std::vector<std::string>{"ERROR: Failed: stopped by SIGTERM"});
  EXPECT_EQ(agent.Output(), "");
}

// A mend: what the script started in a session of its own, or by a double
// fork, outlived the agent's SIGKILL; the guard killed only the script's group.
TEST_F(FenceProcess, NothingTheScriptStartedOutlivesAKilledAgent) {
  const std::string stem = testing::TempDir() + "fence-script-escapers-" + std::to_string(::getpid());
  const std::string session = stem + ".session";
  const std::string twice = stem + ".twice";
  std::remove(session.c_str());
  std::remove(twice.c_str());
  TChildProcess agent;
  agent.SetInput(Lines({std::string("ip=") + cSwitch, "username=admin",
                        "password_script=setsid sh -c 'echo $$ > " + session + "; exec sleep 311' & (sh -c 'echo $$ > " +
                            twice + "; exec sleep 311' &); sleep 60; echo x",
                        "action=off", "plug=1", "login_timeout=60"}));
  ASSERT_TRUE(agent.Start({FENCE_PATH}));
  pid_t escaped[2] = {0, 0};
  ASSERT_TRUE(WaitUntil([&] {
    escaped[0] = std::atoi(ReadFile(session).c_str());
    escaped[1] = std::atoi(ReadFile(twice).c_str());
    return escaped[0] > 0 && escaped[1] > 0 && ProcessRunning(escaped[0]) && ProcessRunning(escaped[1]);
  })) << "the script's processes were not seen";
  agent.Kill();  // as the fencer does at its time limit: SIGKILL, no warning
  for (const pid_t pid : escaped) {
    EXPECT_TRUE(WaitUntil([&] { return !ProcessRunning(pid); })) << "pid " << pid << " outlived the agent";
  }
  std::remove(session.c_str());
  std::remove(twice.c_str());
}

TEST_F(FenceProcess, AnswersWithoutContactingAnything) {
  const TToolRun metadata = RunStdin({"action=meta-data"});
  EXPECT_EQ(metadata.fCode, 0);
  EXPECT_EQ(metadata.fOut.rfind("<?xml version=\"1.0\" ?>\n<resource-agent name=\"fence_plugboard\"", 0), 0u);
  const TToolRun help = RunAgent({"-h"});
  EXPECT_EQ(help.fCode, 0);
  EXPECT_NE(help.fOut.find("--password-script=[script]"), std::string::npos);
  const TToolRun version = RunAgent({"--version"});
  EXPECT_EQ(version.fCode, 0);
  EXPECT_EQ(version.fOut, std::string(PLUGBOARD_VERSION) + "\n");
  const TToolRun valid = RunStdin(Plus(Login(cNobody), {"action=validate-all", "plug=1"}));
  EXPECT_EQ(valid.fCode, 0) << valid.fErr;
  // A mend: exactly what Pacemaker's fencer writes for stonith_admin --validate and
  // pcs --agent-validation, the node's name where an outlet would be.
  const TToolRun fencers = RunAgent({}, "nodename=node1\nip=192.0.2.21\naction=validate-all\n"
                                        "password_script=cat /etc/plugboard/pdu1.password\nport=node1\nusername=admin\n");
  EXPECT_EQ(fencers.fCode, 0) << fencers.fErr;
  EXPECT_EQ(fencers.fErr, "");
  const TToolRun invalid = RunStdin({"action=validate-all", "ip=h", "username=u", "password=pw-x"});
  EXPECT_EQ(invalid.fCode, 1);
  EXPECT_EQ(LogTexts(invalid.fErr),
            (std::vector<std::string>{"ERROR: Failed: You have to enter plug number or machine identification",
                                      "ERROR: validate-all failed", "ERROR: Please use '-h' for usage"}));
  // Without a status command, status, list and list-status fail naming what to set.
  for (const char* action : {"status", "list", "list-status"}) {
    const TToolRun run = RunStdin(Plus(Login(cSwitch), {std::string("action=") + action, "plug=1"}));
    EXPECT_EQ(run.fCode, 1);
    EXPECT_EQ(LogTexts(run.fErr),
              (std::vector<std::string>{std::string("ERROR: Failed: ") + action +
                                            " needs the switch's status command and the grammar of its reply: set "
                                            "status_command and state_pattern",
                                        "ERROR: Please use '-h' for usage"}));
  }
  const TToolRun bogus = RunStdin(Plus(Login(cSwitch), {"action=bogus", "plug=1"}));
  EXPECT_EQ(bogus.fCode, 1);
  EXPECT_EQ(LogTexts(bogus.fErr),
            (std::vector<std::string>{"ERROR: Failed: Unrecognised action 'bogus'", "ERROR: Please use '-h' for usage"}));
  const TToolRun missing = RunAgent({"-o", "off", "-a", cSwitch, "-l", "admin", "-p", "x"});
  EXPECT_EQ(missing.fCode, 1);
  EXPECT_EQ(LogTexts(missing.fErr),
            (std::vector<std::string>{"ERROR: Failed: You have to enter plug number or machine identification",
                                      "ERROR: Please use '-h' for usage"}));
  const TToolRun badOutlet = RunAgent({"-o", "off", "-a", cSwitch, "-l", "admin", "-p", "x", "-n", "5"});
  EXPECT_EQ(badOutlet.fCode, 1);
  EXPECT_EQ(fSwitch.NewLog().find("connected from"), std::string::npos) << fSwitch.NewLog();
  const TToolRun quiet = RunStdin({"action=bogus", "quiet=1"});
  EXPECT_EQ(quiet.fCode, 1);
  EXPECT_EQ(quiet.fErr, "");
}

// What journalctl would show: the built agent's lines reach /dev/log through
// syslog(3), facility daemon (PRI 24 + level), ident fence_plugboard, without
// the password. A /dev/log of the test's own, in a mount namespace of its own.
TEST(FenceSyslog, LinesReachSyslogAsDaemonWithoutThePassword) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(3 * cPatience);  // two waits at most, one of them failing
  constexpr const char* cOwnSwitch = "127.0.0.82";
  ASSERT_EQ(CoverDev(), "");
  TPrivateSyslog journal;
  ASSERT_EQ(journal.Start(), "");
  TSimulatedSwitch sim;
  ASSERT_EQ(sim.Start({"--listen", cOwnSwitch, "--user", "admin"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
            "");
  const auto texts = [&] { return SyslogTexts(journal.Messages(), "fence_plugboard"); };

  // Verbose: every level, the login line masked.
  const TToolRun verbose = RunStdin(Plus(Login(cOwnSwitch), {"action=monitor", "verbose=1"}));
  ASSERT_EQ(verbose.fCode, 0) << verbose.fErr;
  const std::string sent = std::to_string(LOG_DAEMON | LOG_INFO) + " Sent: login admin ***";
  ASSERT_TRUE(WaitUntil([&] {
    const auto now = texts();
    return std::find(now.begin(), now.end(), sent) != now.end();
  })) << testing::PrintToString(journal.Messages());
  const std::size_t verboseCount = texts().size();

  // Quiet silences standard error only; without verbose, errors alone.
  const TToolRun quiet = RunStdin(Plus(Login(cNobody), {"action=monitor", "quiet=1"}));
  EXPECT_EQ(quiet.fCode, 1);
  EXPECT_EQ(quiet.fErr, "");
  const std::string error = std::to_string(LOG_DAEMON | LOG_ERR) + " ";
  const std::vector<std::string> errors{error + "Unable to connect/login to fencing device",
                                        error + "Socket Error # 10061 Connection refused."};
  EXPECT_TRUE(WaitUntil([&] { return texts().size() >= verboseCount + errors.size(); }));
  const std::vector<std::string> all = texts();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(std::min(verboseCount, all.size())), all.end()),
            errors);

  for (const std::string& message : journal.Messages()) {
    EXPECT_EQ(message.find(cPassword), std::string::npos) << message;
    EXPECT_NE(message.find(" fence_plugboard["), std::string::npos) << message;
    const int priority = std::atoi(message.c_str() + 1);
    EXPECT_EQ(priority & ~LOG_PRIMASK, LOG_DAEMON) << message;
  }
}

}  // namespace
