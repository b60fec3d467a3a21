// fence_plugboard under Pacemaker's own fencer, run stand-alone
// (pacemaker-fenced -s, as Pacemaker's fencing tests run it) and driven with
// stonith_admin: register, query, fence, unfence, reboot, a dead switch, and
// the fencer's time limit killing the agent. The fencer is reached through an
// abstract socket, one per network namespace: these tests run only in the test
// command's private namespace, where no real cluster's fencer can be reached.
// Each case runs again in a mount and PID namespace of its own, where the
// built agent shows in /usr/sbin (the only folder the fencer looks in) and
// /dev/shm is the case's own: the machine's folders are never written.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileText.h"
#include "LoopbackPeer.h"
#include "PrivateCorosync.h"
#include "PrivateMountNs.h"
#include "PrivateNetns.h"
#include "ProcessTable.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;

constexpr const char* cPassword = "Pl8g-f3ncer-2291";
constexpr const char* cSwitch = "127.0.0.83";  // the simulator
constexpr const char* cNobody = "127.0.0.84";  // nothing listens
// Where the fencer looks for agents (compiled into Pacemaker; no option moves it).
constexpr const char* cAgentFolder = "/usr/sbin";
constexpr const char* cFolder = "/run/plugboard-fencer";  // on the copy's own /run
// stonith_admin's exit code when no fencer answers (CRM_EX_NOT_CONNECTED, the
// same in Pacemaker 2 and 3).
constexpr int cNotConnected = 102;
// The set-up and each case wait a few patiences at most; under the CTest limit (180 s).
constexpr auto cCopyTime = 5 * cPatience;

std::string FindFencerDaemon() {
  for (const char* path : {"/usr/lib/pacemaker/pacemaker-fenced", "/usr/libexec/pacemaker/pacemaker-fenced"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

class Fencer : public testing::Test {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    fDaemonPath = FindFencerDaemon();
    if (fDaemonPath.empty() || !FindInPath("stonith_admin", &fAdmin)) {
      GTEST_SKIP() << "pacemaker-fenced (pacemaker) or stonith_admin (pacemaker-cli-utils) is not installed";
    }
    // The test's body runs the case again in a namespace of its own; only that copy sets up.
    if (!InPrivateMountNs()) return;

    // The build's agent above an installed one, a /run to hold that layer,
    // and a /dev/shm for the daemons' shared memory, for this namespace only.
    ASSERT_EQ(MountTmpfs("/run"), "");
    ASSERT_EQ(CoverDev(), "");
    ASSERT_EQ(ShowLinkInFolder(cAgentFolder, "fence_plugboard", FENCE_PATH), "");

    // The case's files on that /run: a copy's process id is the same in every namespace.
    ASSERT_EQ(::mkdir(cFolder, 0700), 0);
    const std::string base = std::string(cFolder) + "/fencer";
    fPasswordFile = base + ".pw";
    std::ofstream(fPasswordFile) << cPassword << "\n";
    fLogPath = base + ".log";

    ASSERT_EQ(fSwitch.Start({"--listen", cSwitch, "--user", "admin", "--password-file", fPasswordFile}), "");

    ASSERT_EQ(Admin({"-L"}), cNotConnected) << "a fencer already answers in this namespace";
    if (TPrivateCorosync::NeededBy(fDaemonPath)) {
      // Its state (the ring's id) in a folder of the namespace's own.
      ASSERT_EQ(CoverWithEmptyCopy("/var/lib/corosync"), "");
      fCorosync = std::make_unique<TPrivateCorosync>(base);
      const std::string problem = fCorosync->Start();
      ASSERT_EQ(problem, "");
    }
    ASSERT_TRUE(fDaemon.Start({fDaemonPath, "-s", "-l", fLogPath}));
    ASSERT_TRUE(WaitUntil([&] { return !fDaemon.Running() || Admin({"-L"}) != cNotConnected; }));
    ASSERT_TRUE(fDaemon.Running()) << fDaemon.Errors();
  }

  void TearDown() override {
    if (!InPrivateMountNs()) return;
    // Stopped here, not only by the destructors: the fencer's agents see the
    // switch until the end, and the log is kept for a failing test.
    if (fDaemon.Running()) fDaemon.Stop();
    if (HasFailure()) std::fprintf(stderr, "--- fencer log ---\n%s\n", ReadFile(fLogPath).c_str());
    if (HasFailure() && fCorosync) std::fprintf(stderr, "--- corosync log ---\n%s\n", fCorosync->Log().c_str());
    fCorosync.reset();
  }

  int Admin(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr) {
    std::vector<std::string> argv{fAdmin};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return RunProgram(argv, AOutput);
  }

  int Register(const std::string& AAddress, std::uint16_t APort, const std::vector<std::string>& AExtra = {}) {
    std::vector<std::string> args{"-R", "pdu1", "-a", "fence_plugboard", "-o", "ip=" + AAddress,
                                  "-o", "ipport=" + std::to_string(APort), "-o", "username=admin",
                                  "-o", "password_script=cat " + fPasswordFile, "-o", "pcmk_host_map=node1:1;node2:2"};
    for (const std::string& option : AExtra) {
      args.push_back("-o");
      args.push_back(option);
    }
    return Admin(args);
  }

  /// Processes of the built agent that the fencer started and that still run.
  std::vector<int> AgentsOfTheFencer() {
    std::vector<int> agents;
    char resolved[PATH_MAX];
    const std::string agent = ::realpath(FENCE_PATH, resolved) != nullptr ? resolved : FENCE_PATH;
    for (const TProcessEntry& process : Processes()) {
      if (process.fExe == agent && process.fParent == fDaemon.Pid() && process.fState != 'Z') {
        agents.push_back(process.fPid);
      }
    }
    return agents;
  }

  std::string fDaemonPath;
  std::string fAdmin;
  std::string fPasswordFile;
  std::string fLogPath;
  TSimulatedSwitch fSwitch;
  std::unique_ptr<TPrivateCorosync> fCorosync;  // Pacemaker 3 and later; stops after the fencer
  TChildProcess fDaemon;
};

TEST_F(Fencer, RegisterQueryFenceUnfenceReboot) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  ASSERT_EQ(Register(cSwitch, 1234, {"power_wait=0.5"}), 0);
  EXPECT_EQ(Admin({"-Q", "pdu1"}), 0);  // monitor: the login line, no outlet line
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(), std::vector<std::string>{"login admin ***"});

  EXPECT_EQ(Admin({"-F", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 0"}));

  EXPECT_EQ(Admin({"-U", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 1"}));

  EXPECT_EQ(Admin({"-B", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 0", "port 2 1"}));

  const std::string log = ReadFile(fLogPath);
  EXPECT_TRUE(std::regex_search(log, std::regex("Operation 'reboot' .*targeting node2 using pdu1 returned 0"))) << log;
  EXPECT_EQ(log.find(cPassword), std::string::npos);
}

TEST_F(Fencer, FenceAgainstADeadSwitchFails) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  ASSERT_EQ(Register(cNobody, 1234), 0);
  EXPECT_NE(Admin({"-F", "node1", "--timeout", "20"}), 0);
  const std::string log = ReadFile(fLogPath);
  EXPECT_TRUE(std::regex_search(log, std::regex("Operation 'off' .*targeting node1 using pdu1 returned 1"))) << log;
  // What the agent said reaches the fencer's log.
  EXPECT_NE(log.find("Socket Error # 10061 Connection refused."), std::string::npos) << log;
  EXPECT_TRUE(fSwitch.TakeCommands().empty());
}

// The fencer's limit below the agent's own: the fencer kills the agent
// (SIGKILL, no warning), does not try again, and nothing of the agent is left.
TEST_F(Fencer, TimeLimitKillsTheAgentAndLeavesNoProcess) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  TSilentListener silent;  // never answers a connect
  ASSERT_EQ(Register("127.0.0.1", silent.Port(),
                     {"login_timeout=60", "shell_timeout=60", "pcmk_off_timeout=3", "pcmk_off_retries=1"}),
            0);
  const auto start = std::chrono::steady_clock::now();
  TChildProcess admin;
  ASSERT_TRUE(admin.Start({fAdmin, "-F", "node1", "--timeout", "20"}));
  // The agent runs (waiting for a connect that never comes) ...
  EXPECT_TRUE(WaitUntil([&] { return !AgentsOfTheFencer().empty() || !admin.Running(); }));
  EXPECT_FALSE(AgentsOfTheFencer().empty()) << "no agent was seen running";
  // ... until the fencer's limit.
  EXPECT_NE(admin.WaitExit(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(WaitUntil([&] { return AgentsOfTheFencer().empty(); })) << "an agent outlived the fencer's time limit";
  // The fencer says the agent's own limit ended it: Pacemaker 2 as
  // "fence_plugboard_off_1[PID] timed out after 3000ms", Pacemaker 3 as "...
  // using pdu1 could not be executed: Timed out (Fence agent did not complete
  // within 3s)". Pacemaker 3 writes it after the request's total limit has
  // answered stonith_admin, so it is waited for.
  const std::regex agentTimedOut("fence_plugboard.* timed out|using pdu1 .*Fence agent did not complete within");
  EXPECT_TRUE(WaitUntil([&] { return std::regex_search(ReadFile(fLogPath), agentTimedOut); })) << ReadFile(fLogPath);
}

}  // namespace
