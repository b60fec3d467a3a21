#include "PrivateCluster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "FileText.h"
#include "Patience.h"
#include "PrivateMountNs.h"
#include "ToolRun.h"

namespace {

using TestSupport::ReadFile;

constexpr const char* cCorosync = "/usr/sbin/corosync";
constexpr const char* cPacemakerd = "/usr/sbin/pacemakerd";
constexpr const char* cCorosyncLog = "/var/lib/corosync/corosync.log";
constexpr const char* cPacemakerLog = "/var/log/pacemaker/pacemaker.log";
constexpr const char* cCib = "/var/lib/pacemaker/cib/cib.xml";

// The cluster's own configuration, in the covered /etc/corosync. One node, so
// votequorum gives it quorum alone; the log stays in the covered folders.
std::string CorosyncConf(const std::string& ANode) {
  return "totem {\n  version: 2\n  cluster_name: plugboard-test\n  crypto_cipher: none\n  crypto_hash: none\n"
         "  transport: udp\n}\n"
         "nodelist {\n  node {\n    nodeid: 1\n    name: " + ANode + "\n    ring0_addr: 127.0.0.1\n  }\n}\n"
         "quorum {\n  provider: corosync_votequorum\n}\n"
         "logging {\n  to_syslog: no\n  to_stderr: no\n  to_logfile: yes\n  logfile: " + cCorosyncLog + "\n}\n";
}

// An empty CIB in the installed Pacemaker's own schema, with a short wait for
// other nodes before the one node elects itself (20 s by default).
std::string SeedCib(std::string* ACib) {
  std::string empty;
  if (TestSupport::RunProgram({"/usr/sbin/cibadmin", "--empty"}, &empty) != 0) return "cibadmin --empty failed";
  const std::string config = "<crm_config/>";
  const std::size_t at = empty.find(config);
  if (at == std::string::npos) return "cibadmin --empty gave no <crm_config/>: " + empty;
  *ACib = empty.replace(at, config.size(),
                        "<crm_config><cluster_property_set id=\"cib-bootstrap-options\">"
                        "<nvpair id=\"cib-bootstrap-options-dc-deadtime\" name=\"dc-deadtime\" value=\"2s\"/>"
                        "</cluster_property_set></crm_config>");
  return "";
}

}  // namespace

std::string TPrivateCluster::Missing() {
  for (const char* program : {cCorosync, cPacemakerd, "/usr/sbin/cibadmin", "/usr/sbin/stonith_admin"}) {
    if (::access(program, X_OK) != 0) return std::string(program) + " (corosync, pacemaker, pacemaker-cli-utils)";
  }
  return "";
}

std::string TPrivateCluster::Start() {
  using namespace TestSupport;
  std::string problem = MountTmpfs("/run");
  if (problem.empty()) problem = CoverDev();
  for (const char* folder : {"/etc/corosync", "/var/lib/corosync", "/var/lib/pacemaker", "/var/log/pacemaker"}) {
    if (problem.empty()) problem = CoverWithEmptyCopy(folder);
  }
  if (!problem.empty()) return problem;

  std::ofstream("/etc/corosync/corosync.conf") << CorosyncConf(fNode);
  std::string cib;
  problem = SeedCib(&cib);
  if (!problem.empty()) return problem;
  std::ofstream(cCib) << cib;
  // Pacemaker's daemons run as the CIB folder's owner (hacluster).
  struct stat folder {};
  if (::stat("/var/lib/pacemaker/cib", &folder) != 0 || ::chown(cCib, folder.st_uid, folder.st_gid) != 0 ||
      ::chmod(cCib, 0600) != 0) {
    return std::string("cannot hand ") + cCib + " to the cluster's user";
  }

  if (!fCorosync.Start({cCorosync, "-f"})) return std::string("cannot start ") + cCorosync;
  const bool ready = WaitUntil([&] {
    return !fCorosync.Running() || ReadFile(cCorosyncLog).find("ready to provide service") != std::string::npos;
  });
  if (!ready || !fCorosync.Running()) return "corosync did not come up: " + fCorosync.Errors();

  // Logs to its file only: nothing to syslog but the agent.
  if (!fPacemakerd.Start({cPacemakerd}, {"PCMK_logfacility=none", std::string("PCMK_logfile=") + cPacemakerLog})) {
    return std::string("cannot start ") + cPacemakerd;
  }
  // Elected and joined, as the CIB records it (crmadmin --dc_lookup would wait
  // its whole time-out when asked before the election).
  const std::string joined = "/cib[@dc-uuid]/status/node_state[@uname='" + fNode + "'][@join='member']";
  const bool elected = WaitUntil(
      [&] {
        return !fPacemakerd.Running() || RunProgram({"/usr/sbin/cibadmin", "--query", "--xpath", joined}) == 0;
      },
      cPatienceMs, std::chrono::milliseconds(200));
  if (!elected || !fPacemakerd.Running()) return "the node did not join as the controller: " + fPacemakerd.Errors();
  return "";
}

void TPrivateCluster::Stop() {
  if (fPacemakerd.Running()) fPacemakerd.Stop();
  if (fCorosync.Running()) fCorosync.Stop();
}

std::string TPrivateCluster::Log() const {
  std::deque<std::string> kept;
  std::istringstream lines(ReadFile(cPacemakerLog));
  for (std::string line; std::getline(lines, line);) {
    // "... pacemaker-fenced    [27] (log_async_result) \terror: Operation ..."
    if (line.find("\tnotice: ") == std::string::npos && line.find("\twarning: ") == std::string::npos &&
        line.find("\terror: ") == std::string::npos) {
      continue;
    }
    kept.push_back(line);
    if (kept.size() > 300) kept.pop_front();
  }
  std::string text = "--- pacemaker.log (notices and worse, the last 300) ---\n";
  for (const std::string& line : kept) text += line + "\n";
  return text + "--- corosync.log ---\n" + ReadFile(cCorosyncLog);
}
