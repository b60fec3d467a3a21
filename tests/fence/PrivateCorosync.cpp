/*
 * Runs a throwaway corosync whose configuration and log are two files named from the caller's
 * prefix. Start writes the configuration, launches the daemon on it and polls the log until the
 * service is announced. The destructor stops the daemon before removing both files.
 */
#include "PrivateCorosync.h"

#include <cstdio>
#include <fstream>
#include <regex>

#include "FileText.h"
#include "Patience.h"
#include "ToolRun.h"

TPrivateCorosync::TPrivateCorosync(std::string ABase) : fConfig(ABase + ".corosync.conf"), fLog(ABase + ".corosync.log") {}

TPrivateCorosync::~TPrivateCorosync() {
  if (fCorosync.Running()) fCorosync.Stop();
  std::remove(fConfig.c_str());
  std::remove(fLog.c_str());
}

bool TPrivateCorosync::NeededBy(const std::string& AFencerPath) {
  std::string version;
  TestSupport::RunProgram({AFencerPath, "--version"}, &version);
  std::smatch major;
  // "Pacemaker 2.1" gives 2 and so false, "Pacemaker 3.0" gives true; output without such a
  // version counts as false.
  return std::regex_search(version, major, std::regex("Pacemaker ([0-9]+)\\.")) && std::stoi(major[1]) >= 3;
}

std::string TPrivateCorosync::Start() {
  std::string path;
  if (!TestSupport::FindInPath("corosync", &path)) path = "/usr/sbin/corosync";
  std::ofstream(fConfig) << "totem {\n  version: 2\n  cluster_name: plugboard-test\n  crypto_cipher: none\n"
                            "  crypto_hash: none\n  transport: udp\n}\n"
                            "nodelist {\n  node {\n    nodeid: 1\n    name: node-under-test\n"
                            "    ring0_addr: 127.0.0.1\n  }\n}\n"
                            "logging {\n  to_syslog: no\n  to_stderr: no\n  to_logfile: yes\n  logfile: "
                         << fLog << "\n}\n";
  // An old log could already hold the ready line and end the wait below too early.
  std::remove(fLog.c_str());
  if (!fCorosync.Start({path, "-f", "-c", fConfig})) return "cannot start " + path;
  // An early exit ends the wait too, hence the second look at Running.
  const bool ready = TestSupport::WaitUntil([&] {
    return !fCorosync.Running() || TestSupport::ReadFile(fLog).find("ready to provide service") != std::string::npos;
  });
  if (!ready || !fCorosync.Running()) return "corosync did not come up: " + fCorosync.Errors() + Log();
  return "";
}

std::string TPrivateCorosync::Log() const { return TestSupport::ReadFile(fLog); }
