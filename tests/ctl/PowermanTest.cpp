// powerman for real: powermand with eight simulated switches (one simulator
// process) behind plugboard-ctl --powerman coprocesses, driven with pm. Each
// pm command must reach exactly the expected switch with exactly the expected
// lines, one connection per powerman script. Whichever powerman is installed
// is used, with the device file written for it (2.3, or 2.4 and later).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "PrivateNetns.h"
#include "SessionDefaults.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;

constexpr const char* cPassword = "Fl33t-pw-7081";
constexpr const char* cPowerman = "127.0.0.70:10101";  // powermand's own address
constexpr int cSwitches = 8;                           // at 127.0.0.71 .. 127.0.0.78, nodes n1 .. n32
constexpr const char* cLogin = "login admin ***";
// The simulator's state grammar in the form a powerman device line keeps whole.
const std::string cStates(PlugboardSession::cSimulatorStatePatternForPowerman);
// One more switch on IPv6, nodes s1 .. s4, only in the test command's private
// network namespace (plugboard-ctl's own tests have ::1 at port 1234).
constexpr const char* cSixSwitch = "[::1]:1270";

std::string SwitchAddress(int ANumber) { return "127.0.0." + std::to_string(70 + ANumber); }

/// The lines of each connection, in order: what one powerman script wrote.
using TConnections = TSimConnections;

class PowermanFleet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!FindInPath("powermand", &fPowermand) && ::access("/usr/sbin/powermand", X_OK) == 0) {
      fPowermand = "/usr/sbin/powermand";
    }
    if (fPowermand.empty() || !FindInPath("pm", &fPm)) return;  // each test skips
    std::string version;
    RunProgram({fPowermand, "-V"}, &version);
    // 2.3 prints "2.3.27"; 2.4 and later have per-plug results, and no -f (they never fork).
    fOldPowerman = version.rfind("2.3", 0) == 0 || version.rfind("2.2", 0) == 0;
    fDevFile = fOldPowerman ? DEV_FILE_23 : DEV_FILE_24;
    const std::string dir = testing::TempDir() + "plugboard-powerman-" + std::to_string(::getpid());
    fDir = dir;
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/switch.pw") << cPassword << "\n";
    ::chmod((dir + "/switch.pw").c_str(), 0600);
    // powermand splits the coprocess command on blanks: no path may hold one.
    for (const std::string& path : {std::string(CTL_PATH), dir, fDevFile}) {
      if (path.find(' ') != std::string::npos) fBlankInPath = path;
    }
    std::ofstream conf(dir + "/powerman.conf");
    conf << "include \"" << fDevFile << "\"\n"
         << "listen \"" << cPowerman << "\"\n";
    // The switches can be asked their outlets' states: the simulator's status command and
    // grammar, in the form a device line keeps whole (powermand splits it at blanks, '|' and '&').
    for (int sw = 1; sw <= cSwitches; ++sw) {
      conf << "device \"sw" << sw << "\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(sw)
           << " --user admin --password-file " << dir << "/switch.pw --timeout 2 --settle 50 --cycle-off-time 0.3"
           << " --status-command status --state-pattern " << cStates << " |&\"\n"
           << "node \"n[" << sw * 4 - 3 << "-" << sw * 4 << "]\" \"sw" << sw << "\" \"[1-4]\"\n";
    }
    fSix = InPrivateNetns() && IPv6LoopbackUsable();
    if (fSix) {
      conf << "device \"six\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << cSixSwitch
           << " --user admin --password-file " << dir << "/switch.pw --timeout 2 --settle 50 --cycle-off-time 0.3 |&\"\n"
           << "node \"s[1-4]\" \"six\" \"[1-4]\"\n";
    }
    // A coprocess that cannot work: its password file does not exist. It has no switch.
    conf << "device \"broken\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(cSwitches + 1)
         << " --user admin --password-file " << dir << "/missing.pw --timeout 2 --settle 50 |&\"\n"
         << "node \"b[1-4]\" \"broken\" \"[1-4]\"\n";
    // A switch that refuses the login: the coprocess's password is wrong.
    std::ofstream(dir + "/wrong.pw") << "Xq-n0t-it\n";
    ::chmod((dir + "/wrong.pw").c_str(), 0600);
    conf << "device \"wrongpw\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(1)
         << " --user admin --password-file " << dir << "/wrong.pw --timeout 2 --settle 50 |&\"\n"
         << "node \"w[1-4]\" \"wrongpw\" \"[1-4]\"\n";
    // Confirmations by the state grammar on the device line (no status command: their
    // plugs' states are unknown to pm -q).
    conf << "device \"confirmed\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(2)
         << " --user admin --password-file " << dir << "/switch.pw --timeout 2 --settle 50"
         << " --state-pattern " << cStates << " |&\"\n"
         << "node \"c[1-4]\" \"confirmed\" \"[1-4]\"\n"
         << "device \"unconfirmed\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(3)
         << " --user admin --password-file " << dir << "/switch.pw --timeout 2 --settle 50"
         << " --state-pattern ^Port[[:blank:]](?P<outlet>9)[[:blank:]](?P<state>[A-Z]+)$ |&\"\n"
         << "node \"u[1-4]\" \"unconfirmed\" \"[1-4]\"\n";
    conf.close();
    // Reported by each test's SetUp: a fatal failure in the suite's own set-up
    // would make the tests count as skipped, not failed.
    fSimProblem = StartSimulator();
    fDaemon = new TChildProcess;
    std::vector<std::string> daemon{fPowermand, "-c", dir + "/powerman.conf"};
    if (fOldPowerman) daemon.push_back("-f");
    fDaemon->Start(daemon);
  }
  static void TearDownTestSuite() {
    if (fDaemon != nullptr) fDaemon->Stop();  // its coprocesses see the end of their input and end
    delete fDaemon;
    fDaemon = nullptr;
    delete fSim;
    fSim = nullptr;
    if (!fDir.empty()) {
      std::remove((fDir + "/switch.pw").c_str());
      std::remove((fDir + "/wrong.pw").c_str());
      std::remove((fDir + "/powerman.conf").c_str());
      ::rmdir(fDir.c_str());
    }
  }
  /// Starts the eight switches, or starts them again; answers what went wrong, or nothing.
  static std::string StartSimulator() {
    if (fSim == nullptr) fSim = new TSimulatedSwitch;
    std::vector<std::string> args{"--user", "admin", "--password-file", fDir + "/switch.pw"};
    for (int sw = 1; sw <= cSwitches; ++sw) {
      args.push_back("--listen");
      args.push_back(SwitchAddress(sw));
    }
    if (fSix) args.insert(args.end(), {"--listen", cSixSwitch});
    return fSim->Start(args);
  }

  void SetUp() override {
    if (fPowermand.empty() || fPm.empty()) GTEST_SKIP() << "powermand or pm is not installed (scripts/install-deps.sh installs powerman)";
    if (!fBlankInPath.empty()) GTEST_SKIP() << "powermand cannot run a coprocess from a path with blanks: " << fBlankInPath;
    ASSERT_EQ(fSimProblem, "");
    ASSERT_TRUE(fDaemon->Running()) << fDaemon->Errors();
    // Ready once every coprocess has logged in: a query runs every switch's status script.
    ASSERT_TRUE(WaitUntil([] { return Pm({"-q", "n[1-32]"}) == 0; })) << fDaemon->Errors();
    fSim->Mark();
  }
  void TearDown() override {
    if (fSim == nullptr || fDaemon == nullptr) return;
    EXPECT_EQ(fSim->Log().find(cPassword), std::string::npos);
    EXPECT_EQ((fDaemon->Output() + fDaemon->Errors()).find(cPassword), std::string::npos);
  }

  static int Pm(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr) {
    std::vector<std::string> argv{fPm, "-h", cPowerman};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return RunProgram(argv, AOutput);
  }

  /// What switch ASwitch was sent since the mark (of the test, or of its row), connection by connection.
  static TConnections Sent(int ASwitch) { return fSim->Connections(SwitchAddress(ASwitch)); }

  static void ExpectSent(const std::map<int, TConnections>& AExpected) {
    for (int sw = 1; sw <= cSwitches; ++sw) {
      const auto found = AExpected.find(sw);
      EXPECT_EQ(Sent(sw), found == AExpected.end() ? TConnections{} : found->second) << "switch " << sw;
    }
  }

  static inline std::string fPowermand;
  static inline bool fOldPowerman = false;
  static inline bool fSix = false;
  static inline std::string fDevFile;
  static inline std::string fPm;
  static inline std::string fDir;
  static inline std::string fBlankInPath;
  static inline std::string fSimProblem;
  static inline TChildProcess* fDaemon = nullptr;
  static inline TSimulatedSwitch* fSim = nullptr;
};

std::vector<std::string> Lines(std::initializer_list<const char*> ALines) {
  std::vector<std::string> lines{cLogin};
  lines.insert(lines.end(), ALines.begin(), ALines.end());
  return lines;
}

// A single node, a partial range of a switch and all its plugs: each is one
// script, so one connection; a cycle turns its plugs off, waits once, turns
// them on.
TEST_F(PowermanFleet, EachCommandReachesItsSwitchWithItsLines) {
  struct TRow {
    std::vector<std::string> fPmArgs;
    std::map<int, TConnections> fSent;
  };
  const TRow rows[] = {
      {{"-1", "n1"}, {{1, {Lines({"port 1 1"})}}}},
      {{"-0", "n6"}, {{2, {Lines({"port 2 0"})}}}},
      {{"-c", "n11"}, {{3, {Lines({"port 3 0", "port 3 1"})}}}},
      {{"-1", "n[13-14]"}, {{4, {Lines({"port 1 1", "port 2 1"})}}}},
      {{"-c", "n[18-19]"}, {{5, {Lines({"port 2 0", "port 3 0", "port 2 1", "port 3 1"})}}}},
      {{"-c", "n[1-3]"}, {{1, {Lines({"port 1 0", "port 2 0", "port 3 0", "port 1 1", "port 2 1", "port 3 1"})}}}},
      {{"-0", "n[26,28]"}, {{7, {Lines({"port 2 0", "port 4 0"})}}}},
      {{"-c", "n[5,7-8]"}, {{2, {Lines({"port 1 0", "port 3 0", "port 4 0", "port 1 1", "port 3 1", "port 4 1"})}}}},
      {{"-0", "n[21-24]"}, {{6, {Lines({"port 1 0", "port 2 0", "port 3 0", "port 4 0"})}}}},
      {{"-c", "n[29-32]"},
       {{8, {Lines({"port 1 0", "port 2 0", "port 3 0", "port 4 0", "port 1 1", "port 2 1", "port 3 1", "port 4 1"})}}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fPmArgs[0] + " " + row.fPmArgs[1]);
    fSim->Mark();
    std::string output;
    EXPECT_EQ(Pm(row.fPmArgs, &output), 0) << output << fDaemon->Errors();
    EXPECT_NE(output.find("Command completed successfully"), std::string::npos) << output;
    ExpectSent(row.fSent);
  }
}

TEST_F(PowermanFleet, AllThirtyTwoPlugsOneConnectionPerSwitch) {
  std::string output;
  EXPECT_EQ(Pm({"-1", "n[1-32]"}, &output), 0) << output;
  std::map<int, TConnections> expected;
  for (int sw = 1; sw <= cSwitches; ++sw) expected[sw] = {Lines({"port 1 1", "port 2 1", "port 3 1", "port 4 1"})};
  ExpectSent(expected);
}

// powermand hands the device line's host over as written: an IPv6 address
// in brackets with its port reaches that switch, one connection per script.
TEST_F(PowermanFleet, AnIPv6DeviceLine) {
  if (!fSix) GTEST_SKIP() << "the IPv6 switch is only there inside the test command's private network namespace, with ::1";
  std::string output;
  EXPECT_EQ(Pm({"-c", "s[2-3]"}, &output), 0) << output << fDaemon->Errors();
  EXPECT_EQ(fSim->Connections(cSixSwitch), (TConnections{Lines({"port 2 0", "port 3 0", "port 2 1", "port 3 1"})}));
  ExpectSent({});
}

// pm -q shows each plug's real state, read with the switch's status command
// (one connection per switch, through the device files' status scripts); a
// device without a status command shows its plugs unknown and connects nowhere.
TEST_F(PowermanFleet, QueryShowsEachPlugsState) {
  std::string output;
  ASSERT_EQ(Pm({"-0", "n[1-8]"}, &output), 0) << output;
  ASSERT_EQ(Pm({"-1", "n[2,7]"}, &output), 0) << output;
  fSim->Mark();
  EXPECT_EQ(Pm({"-q", "n[1-8]"}, &output), 0) << output << fDaemon->Errors();
  EXPECT_NE(output.find("on:      n[2,7]\n"), std::string::npos) << output;
  EXPECT_NE(output.find("off:     n[1,3-6,8]\n"), std::string::npos) << output;
  EXPECT_NE(output.find("unknown: \n"), std::string::npos) << output;
  for (const int sw : {1, 2}) {
    const TConnections sent = Sent(sw);
    ASSERT_FALSE(sent.empty()) << "switch " << sw;
    for (const std::vector<std::string>& connection : sent) EXPECT_EQ(connection, Lines({"status"})) << "switch " << sw;
  }
  fSim->Mark();
  EXPECT_EQ(Pm({"-q", "c[1-4]"}, &output), 0) << output;
  EXPECT_NE(output.find("unknown: c[1-4]"), std::string::npos) << output;
  ExpectSent({});
}

// A coprocess that cannot work stays up and says why in every answer, which
// pm -T shows (powerman 2.3 after the script's time-out, 2.4 at once, per plug).
TEST_F(PowermanFleet, ABrokenCoprocessShowsItsReason) {
  // Up since powermand started it (powermand notes every end of a coprocess).
  EXPECT_EQ(LinesWith(fDaemon->Errors(), "_pipe_disconnect(broken)").size(), 0u) << fDaemon->Errors();
  std::string output;
  EXPECT_NE(Pm({"-T", "-1", "b[2-3]"}, &output), 0) << output;
  EXPECT_NE(output.find("error: cannot read password file '" + fDir + "/missing.pw'"), std::string::npos) << output;
  EXPECT_EQ(output.find("connect(broken)"), std::string::npos) << output;
  if (!fOldPowerman) {
    // Each plug's own result, at once: no time-out, so powermand keeps the coprocess.
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
    EXPECT_EQ(LinesWith(fDaemon->Errors(), "_pipe_disconnect(broken)").size(), 0u) << fDaemon->Errors();
  }
  // The healthy switches are served as before.
  EXPECT_EQ(Pm({"-1", "n1"}, &output), 0) << output;
  ExpectSent({{1, {Lines({"port 1 1"})}}});
}

// The switch's replies decide under powermand too: a refused login and a line
// not confirmed fail the command, and pm -T shows the coprocess's words
// (powerman 2.3 after the script's time-out, 2.4 at once, per plug); lines
// confirmed by the simulator's replies succeed.
TEST_F(PowermanFleet, TheSwitchsRepliesDecide) {
  struct TRow {
    const char* fNode;
    int fSwitch;
    bool fSucceeds;
    const char* fShown;  // in pm -T's output
  };
  const TRow rows[] = {
      {"w2", 1, false, "2: error: switch refused: Error: login failed: wrong user name or password."},
      {"c[3-4]", 2, true, "Command completed successfully"},
      {"u1", 3, false, "1: error: not confirmed"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fNode);
    fSim->Mark();
    std::string output;
    const int code = Pm({"-T", "-1", row.fNode}, &output);
    EXPECT_EQ(code == 0, row.fSucceeds) << output;
    EXPECT_NE(output.find(row.fShown), std::string::npos) << output;
    if (!row.fSucceeds) {
      EXPECT_EQ(output.find("Command completed successfully"), std::string::npos) << output;
      if (!fOldPowerman) {
        EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
      }
    }
    // One connection; whether an outlet line went out before a refusal came is the network's matter.
    const TConnections sent = Sent(row.fSwitch);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].front(), cLogin);
  }
}

// Nothing is kept open between commands, so a switch that went away and came
// back is simply served by the next command.
TEST_F(PowermanFleet, ARestartedSwitchIsServedAgain) {
  std::string output;
  ASSERT_EQ(Pm({"-1", "n2"}, &output), 0) << output;
  ASSERT_EQ(StartSimulator(), "");
  EXPECT_EQ(Pm({"-0", "n2"}, &output), 0) << output;
  ExpectSent({{1, {Lines({"port 2 0"})}}});
}

}  // namespace
