// fence_plugboard under Pacemaker's own fencer, run stand-alone
// (pacemaker-fenced -s, as Pacemaker's fencing tests run it) and driven with
// stonith_admin: register, query, fence, unfence, reboot, a dead switch, and
// the fencer's time limit killing the agent. The fencer is reached through an
// abstract socket, one per network namespace: these tests run only in the test
// command's private namespace, where no real cluster's fencer can be reached.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "PrivateCorosync.h"
#include "PrivateNetns.h"
#include "SimulatorLog.h"

namespace {

using namespace TestSupport;

constexpr const char* cPassword = "Pl8g-f3ncer-2291";
constexpr const char* cSwitch = "127.0.0.83";  // the simulator
constexpr const char* cNobody = "127.0.0.84";  // nothing listens
// Where the fencer looks for agents (compiled into Pacemaker; no option moves it).
constexpr const char* cAgentLink = "/usr/sbin/fence_plugboard";
// stonith_admin's exit code when no fencer answers (CRM_EX_NOT_CONNECTED, the
// same in Pacemaker 2 and 3).
constexpr int cNotConnected = 102;

std::string ReadFile(const std::string& APath) {
  std::ifstream file(APath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string FindFencerDaemon() {
  for (const char* path : {"/usr/lib/pacemaker/pacemaker-fenced", "/usr/libexec/pacemaker/pacemaker-fenced"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// /usr/sbin/fence_plugboard -> the built agent for the test's duration. An
// installed agent (a file, or a link to anything else) is never replaced.
class TAgentLink {
 public:
  TAgentLink(const TAgentLink&) = delete;
  TAgentLink& operator=(const TAgentLink&) = delete;
  TAgentLink() = default;
  ~TAgentLink() {
    if (fMade) ::unlink(cAgentLink);
  }
  /// Empty on success, else why not.
  std::string Make() {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(cAgentLink, target, sizeof target - 1);
    if (length >= 0) {
      target[length] = '\0';
      // A link to this build left by a test that was killed is ours to reuse.
      if (std::string(target) != FENCE_PATH) return std::string(cAgentLink) + " is a link to " + target + ", not ours";
      fMade = true;
      return "";
    }
    struct stat info {};
    if (::lstat(cAgentLink, &info) == 0) return std::string(cAgentLink) + " is installed; it is not replaced for a test";
    if (::symlink(FENCE_PATH, cAgentLink) != 0) return std::string("cannot link ") + cAgentLink + ": " + std::strerror(errno);
    fMade = true;
    return "";
  }

 private:
  bool fMade = false;
};

class Fencer : public testing::Test {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    fDaemonPath = FindFencerDaemon();
    if (fDaemonPath.empty() || !FindInPath("stonith_admin", &fAdmin)) {
      GTEST_SKIP() << "pacemaker-fenced (pacemaker) or stonith_admin (pacemaker-cli-utils) is not installed";
    }
    const std::string why = fLink.Make();
    if (!why.empty()) GTEST_SKIP() << why;

    const std::string base = testing::TempDir() + "fencer-" + std::to_string(::getpid());
    fPasswordFile = base + ".pw";
    std::ofstream(fPasswordFile) << cPassword << "\n";
    fLogPath = base + ".log";
    std::remove(fLogPath.c_str());

    ASSERT_TRUE(fSim.Start({SWITCHSIM_PATH, "--listen", cSwitch, "--user", "admin", "--password-file", fPasswordFile},
                           {"PLUGBOARD_SWITCH_PASSWORD"}));
    ASSERT_TRUE(fSim.WaitForOutput(std::string("listening on ") + cSwitch)) << fSim.Errors();

    ASSERT_EQ(Admin({"-L"}), cNotConnected) << "a fencer already answers in this namespace";
    if (TPrivateCorosync::NeededBy(fDaemonPath)) {
      fCorosync = std::make_unique<TPrivateCorosync>(base);
      const std::string problem = fCorosync->Start();
      ASSERT_EQ(problem, "");
    }
    ASSERT_TRUE(fDaemon.Start({fDaemonPath, "-s", "-l", fLogPath}));
    ASSERT_TRUE(WaitUntil([&] { return !fDaemon.Running() || Admin({"-L"}) != cNotConnected; }));
    ASSERT_TRUE(fDaemon.Running()) << fDaemon.Errors();
  }

  void TearDown() override {
    // Stopped here, not only by the destructors: the fencer's agents see the
    // switch until the end, and the log is kept for a failing test.
    if (fDaemon.Running()) fDaemon.Stop();
    if (HasFailure()) std::fprintf(stderr, "--- fencer log ---\n%s\n", ReadFile(fLogPath).c_str());
    if (HasFailure() && fCorosync) std::fprintf(stderr, "--- corosync log ---\n%s\n", fCorosync->Log().c_str());
    fCorosync.reset();
    std::remove(fLogPath.c_str());
    std::remove(fPasswordFile.c_str());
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

  /// The switch's commands since the mark, and a new mark.
  std::vector<std::string> TakeCommands() {
    const std::string log = fSim.Output().substr(fMark);
    fMark = fSim.Output().size();
    return SimCommands(log);
  }
  bool WaitForCloses(std::size_t ACount) {
    return WaitUntil([&] { return LinesWith(fSim.Output().substr(fMark), " closed by the client").size() >= ACount; });
  }

  /// Processes of the built agent that the fencer started and that still run.
  std::vector<int> AgentsOfTheFencer() {
    std::vector<int> agents;
    char resolved[PATH_MAX];
    const std::string agent = ::realpath(FENCE_PATH, resolved) != nullptr ? resolved : FENCE_PATH;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (dirent* entry = ::readdir(proc.get())) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      char exe[PATH_MAX];
      const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
      if (length < 0) continue;
      exe[length] = '\0';
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      // "pid (name) state ppid ...": the name may hold blanks, so after the last ')'.
      int ppid = 0;
      char state = '?';
      if (std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d", &state, &ppid) != 2) continue;
      if (std::string(exe) == agent && ppid == fDaemon.Pid() && state != 'Z') agents.push_back(pid);
    }
    return agents;
  }

  std::string fDaemonPath;
  std::string fAdmin;
  TAgentLink fLink;
  std::string fPasswordFile;
  std::string fLogPath;
  // Declared after the link: they stop before it goes.
  TChildProcess fSim;
  std::unique_ptr<TPrivateCorosync> fCorosync;  // Pacemaker 3 and later; stops after the fencer
  TChildProcess fDaemon;
  std::size_t fMark = 0;
};

TEST_F(Fencer, RegisterQueryFenceUnfenceReboot) {
  ASSERT_EQ(Register(cSwitch, 1234, {"power_wait=0.5"}), 0);
  EXPECT_EQ(Admin({"-Q", "pdu1"}), 0);  // monitor: the login line, no outlet line
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(TakeCommands(), std::vector<std::string>{"login admin ***"});

  EXPECT_EQ(Admin({"-F", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 0"}));

  EXPECT_EQ(Admin({"-U", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 1"}));

  EXPECT_EQ(Admin({"-B", "node2", "--timeout", "20"}), 0);
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 0", "port 2 1"}));

  const std::string log = ReadFile(fLogPath);
  EXPECT_TRUE(std::regex_search(log, std::regex("Operation 'reboot' .*targeting node2 using pdu1 returned 0"))) << log;
  EXPECT_EQ(log.find(cPassword), std::string::npos);
}

TEST_F(Fencer, FenceAgainstADeadSwitchFails) {
  ASSERT_EQ(Register(cNobody, 1234), 0);
  EXPECT_NE(Admin({"-F", "node1", "--timeout", "20"}), 0);
  const std::string log = ReadFile(fLogPath);
  EXPECT_TRUE(std::regex_search(log, std::regex("Operation 'off' .*targeting node1 using pdu1 returned 1"))) << log;
  // What the agent said reaches the fencer's log.
  EXPECT_NE(log.find("Socket Error # 10061 Connection refused."), std::string::npos) << log;
  EXPECT_TRUE(TakeCommands().empty());
}

// The fencer's limit below the agent's own: the fencer kills the agent
// (SIGKILL, no warning), does not try again, and nothing of the agent is left.
TEST_F(Fencer, TimeLimitKillsTheAgentAndLeavesNoProcess) {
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
  const std::string log = ReadFile(fLogPath);
  EXPECT_TRUE(std::regex_search(log, std::regex("fence_plugboard.* timed out"))) << log;
}

}  // namespace
