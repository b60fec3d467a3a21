// fence_plugboard in a whole cluster, as an administrator sets it up: corosync
// and pacemakerd of the test's own (PrivateCluster.h), the device created in
// the CIB with a monitor operation, the agent validated the way pcs's
// --agent-validation does it, a fence reaching its outlet, a device that lists
// its outlets and has a reboot verified by status, and a device that cannot
// log in ending "failed" in the fencing history. Each case runs in a
// mount and PID namespace of its own inside the test command's private
// network namespace, and proves that nothing it started is left running.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "PrivateCluster.h"
#include "PrivateMountNs.h"
#include "PrivateNetns.h"
#include "PrivateSyslog.h"
#include "ProcessTable.h"
#include "SessionDefaults.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace {

using namespace TestSupport;
using PlugboardSession::cSimulatorStatePattern;

constexpr const char* cNode = "node1";
constexpr const char* cSwitch = "127.0.0.85";  // the simulator
constexpr const char* cPassword = "Pl8g-cl8ster-5521";
constexpr const char* cWrongPassword = "Wr0ng-cl8ster-0017";
constexpr const char* cFolder = "/run/plugboard-cluster";  // on the copy's own /run
// Start, a fence, the history and the stop each wait one patience at most.
constexpr auto cCopyTime = 8 * cPatience;

// The processes of this PID namespace but the test itself (its PID 1).
std::vector<std::string> OtherProcesses() {
  std::vector<std::string> others;
  for (const TProcessEntry& process : Processes()) {
    if (process.fPid != ::getpid()) others.push_back(std::to_string(process.fPid) + " " + process.fName);
  }
  return others;
}

class Cluster : public testing::Test {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    const std::string missing = TPrivateCluster::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    // The test's body runs the case again in a namespace of its own; only that copy sets up.
    if (!InPrivateMountNs()) return;

    ASSERT_EQ(fCluster.Start(), "") << fCluster.Log();
    ASSERT_EQ(fSyslog.Start(), "");
    // The fencer finds agents in /usr/sbin alone: the build's is shown there,
    // above an installed one, for this namespace only.
    ASSERT_EQ(ShowLinkInFolder("/usr/sbin", "fence_plugboard", FENCE_PATH), "");
    ASSERT_EQ(::mkdir(cFolder, 0700), 0);
    std::ofstream(Path("right.password")) << cPassword << "\n";
    std::ofstream(Path("wrong.password")) << cWrongPassword << "\n";
    ASSERT_EQ(fSwitch.Start({"--listen", cSwitch, "--user", "admin", "--password-file", Path("right.password")}), "");
  }

  void TearDown() override {
    if (!InPrivateMountNs()) return;
    if (HasFailure()) std::fprintf(stderr, "%s\n", fCluster.Log().c_str());
    fCluster.Stop();
    fSwitch.Kill();
    // Anything the daemons left was handed to this process, the namespace's first: reaped here.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    EXPECT_EQ(OtherProcesses(), std::vector<std::string>{}) << "left running after the cluster stopped";
  }

  static std::string Path(const std::string& AName) { return std::string(cFolder) + "/" + AName; }

  /// A device in the CIB as pcs creates it: its parameters (and AMore, name
  /// and value) and a 60 s monitor.
  static int CreateDevice(const std::string& AId, const std::string& APasswordFile, const std::string& AHostMap,
                          const std::vector<std::pair<std::string, std::string>>& AMore = {}) {
    const auto pair = [&](const std::string& AName, const std::string& AValue) {
      std::string value;
      for (const char c : AValue) {
        value += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
      }
      return "<nvpair id=\"" + AId + "-instance_attributes-" + AName + "\" name=\"" + AName + "\" value=\"" + value +
             "\"/>";
    };
    std::string more;
    for (const auto& [name, value] : AMore) more += pair(name, value);
    const std::string xml = "<primitive id=\"" + AId + "\" class=\"stonith\" type=\"fence_plugboard\">"
                            "<instance_attributes id=\"" + AId + "-instance_attributes\">" +
                            pair("ip", cSwitch) + pair("username", "admin") +
                            pair("password_script", "cat " + APasswordFile) + pair("pcmk_host_map", AHostMap) +
                            pair("power_wait", "1") + more +
                            "</instance_attributes><operations>"
                            "<op id=\"" + AId + "-monitor-interval-60s\" name=\"monitor\" interval=\"60s\"/>"
                            "</operations></primitive>";
    return RunProgram({"/usr/sbin/cibadmin", "--create", "--scope", "resources", "--xml-text", xml});
  }

  /// Whether the CIB's status section holds an element matching AXPath.
  static bool InStatus(const std::string& AXPath) {
    return RunProgram({"/usr/sbin/cibadmin", "--query", "--xpath", AXPath}) == 0;
  }

  /// The fence events of ATarget, failed and pending ones too, as XML elements.
  static std::vector<std::string> History(const std::string& ATarget) {
    std::string xml;
    RunProgram({"/usr/sbin/stonith_admin", "--history", ATarget, "--verbose", "--output-as=xml"}, &xml);
    std::vector<std::string> events;
    for (std::size_t at = xml.find("<fence_event"); at != std::string::npos; at = xml.find("<fence_event", at + 1)) {
      events.push_back(xml.substr(at, xml.find('>', at) - at + 1));
    }
    return events;
  }

  TPrivateCluster fCluster{cNode};
  TPrivateSyslog fSyslog;
  TSimulatedSwitch fSwitch;
};

// A node need not be a member to be fenced: the device's pcmk_host_map names
// node2, so the one-node cluster's fencer runs the device against outlet 2.
TEST_F(Cluster, DeviceWithAMonitorRebootsNode2ThroughOutlet2) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  ASSERT_EQ(CreateDevice("pdu1", Path("right.password"), "node1:1;node2:2"), 0);
  // Started, and its recurring monitor ran once at once and succeeded.
  EXPECT_TRUE(WaitUntil([] { return InStatus("//lrm_rsc_op[@id='pdu1_monitor_60000'][@rc-code='0']"); },
                        cPatienceMs, std::chrono::milliseconds(200)));
  EXPECT_TRUE(InStatus("//lrm_rsc_op[@operation_key='pdu1_start_0'][@rc-code='0']"));
  // Start and monitor log in and write no outlet line.
  const std::vector<std::string> checks = fSwitch.TakeCommands();
  EXPECT_FALSE(checks.empty());
  for (const std::string& command : checks) EXPECT_EQ(command, "login admin ***");

  std::string said;
  EXPECT_EQ(RunProgram({"/usr/sbin/stonith_admin", "--reboot", "node2", "--timeout", "20"}, &said), 0) << said;
  EXPECT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(), (std::vector<std::string>{"login admin ***", "port 2 0", "port 2 1"}));
  const std::vector<std::string> history = History("node2");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_NE(history[0].find("action=\"reboot\""), std::string::npos) << history[0];
  EXPECT_NE(history[0].find("status=\"success\""), std::string::npos) << history[0];
}

// With the switch's status command and the grammar of its reply the device
// lists its outlets to the fencer, and a reboot is verified by status: the
// offs and the ons are each read back before the fence counts as done.
TEST_F(Cluster, ListsItsOutletsAndARebootIsVerifiedByStatus) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  ASSERT_EQ(CreateDevice("pdu1", Path("right.password"), "node1:1;node2:2",
                         {{"status_command", "status"}, {"state_pattern", std::string(cSimulatorStatePattern)}}),
            0);
  EXPECT_TRUE(WaitUntil([] { return InStatus("//lrm_rsc_op[@id='pdu1_monitor_60000'][@rc-code='0']"); },
                        cPatienceMs, std::chrono::milliseconds(200)));
  fSwitch.TakeCommands();

  // The devices that can fence node2, and the outlets the device lists (its list action).
  std::string said;
  EXPECT_EQ(RunProgram({"/usr/sbin/stonith_admin", "--list", "node2"}, &said), 0) << said;
  EXPECT_NE(said.find("pdu1"), std::string::npos) << said;
  EXPECT_EQ(RunProgram({"/usr/sbin/stonith_admin", "--list-targets", "pdu1", "--timeout", "20"}, &said), 0) << said;
  EXPECT_EQ(said.rfind("1\n2\n3\n4\n", 0), 0u) << said;
  EXPECT_EQ(fSwitch.TakeCommands(), (std::vector<std::string>{"login admin ***", "status"}));

  EXPECT_EQ(RunProgram({"/usr/sbin/stonith_admin", "--reboot", "node2", "--timeout", "30"}, &said), 0) << said;
  EXPECT_TRUE(fSwitch.WaitForCloses(1));
  EXPECT_EQ(fSwitch.TakeCommands(),
            (std::vector<std::string>{"login admin ***", "port 2 0", "status", "port 2 1", "status"}));
  const std::vector<std::string> history = History("node2");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_NE(history[0].find("status=\"success\""), std::string::npos) << history[0];
}

// pcs stonith create --agent-validation runs exactly this (all the device's
// parameters, sorted by name); the agent gets port= and nodename= holding this
// node's name, not an outlet, and must accept them.
TEST_F(Cluster, ValidatesAsPcsAgentValidationRunsIt) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  std::string xml;
  const int code = RunProgram({"/usr/sbin/stonith_admin", "--validate", "--output-as", "xml", "--agent", "fence_plugboard",
                        "--option", std::string("ip=") + cSwitch, "--option",
                        "password_script=cat " + Path("right.password"), "--option", "pcmk_host_map=node1:1;node2:2",
                        "--option", "username=admin"},
                       &xml);
  EXPECT_EQ(code, 0) << xml;
  EXPECT_NE(xml.find("valid=\"true\""), std::string::npos) << xml;
  EXPECT_TRUE(fSwitch.TakeCommands().empty()) << "validation contacted the switch";
}

// The switch refuses the login; the cluster must not record a fence that did
// not happen. Only the agent's log and syslog say why; the history says failed.
TEST_F(Cluster, FenceWithAWrongPasswordEndsFailedInTheHistory) {
  PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cCopyTime);
  ASSERT_EQ(CreateDevice("pdu-wrong", Path("wrong.password"), "node3:3"), 0);
  // Started or not: the fence below fails either way, through the agent or for want of a device.
  EXPECT_TRUE(WaitUntil([] { return InStatus("//lrm_rsc_op[@operation_key='pdu-wrong_start_0']"); }, cPatienceMs,
                        std::chrono::milliseconds(200)));

  std::string said;
  EXPECT_NE(RunProgram({"/usr/sbin/stonith_admin", "--reboot", "node3", "--timeout", "20"}, &said), 0) << said;
  const std::vector<std::string> history = History("node3");
  ASSERT_FALSE(history.empty());
  for (const std::string& event : history) {
    EXPECT_NE(event.find("status=\"failed\""), std::string::npos) << event;
  }
  // Why, in syslog, where journalctl would show it: the switch's refusal, the password masked.
  const std::string error = std::to_string(LOG_DAEMON | LOG_ERR) + " Failed: The switch refused: ";
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& text : SyslogTexts(fSyslog.Messages(), "fence_plugboard")) {
      if (text.rfind(error, 0) == 0) return true;
    }
    return false;
  })) << testing::PrintToString(fSyslog.Messages());
  for (const std::string& message : fSyslog.Messages()) EXPECT_EQ(message.find(cWrongPassword), std::string::npos);
}

}  // namespace
