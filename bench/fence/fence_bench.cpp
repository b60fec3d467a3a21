// fence_plugboard's costs, each measured side by side with its reference in
// the same run (rounds alternate which goes first):
//  (a) "fence_plugboard -o metadata" beside "fence_dummy -o metadata", the
//      fence-agents library's start-up (the fencer allows metadata 5 s), and
//      beside /bin/true, the cost of starting any process here;
//  (b) "fence_plugboard -o off" on a local simulator beside "plugboard-ctl
//      off" on the same switch, both with their default 300 ms settle;
//  (c) "fence_plugboard -o off" with the simulator's state grammar beside the
//      same without it: once the switch's reply confirms the line, the agent
//      closes at once instead of waiting for the quiet time;
//  (d) "fence_plugboard -o off" verified by read-back (the status command
//      too) beside (c)'s, confirmed by the reply alone: what reading the state
//      back costs;
//  (e) with PLUGBOARD_BENCH_FENCE_BEFORE naming another build's agent (the
//      build before a change): "fence_plugboard -o off" of this build beside
//      that one's, no slower.
// Usage: fence_bench [runs for (a)] [runs for (b) and (c)]   (default 30 30)

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTiming.h"
#include "SessionDefaults.h"

namespace {

using namespace BenchSupport;

constexpr const char* cSwitch = "127.0.3.1";
constexpr const char* cReference = "/usr/sbin/fence_dummy";

// ATarget 0: shown for comparison, no target.
void Row(const char* AName, std::pair<double, double> AMedians, const char* ARefName, double ATarget) {
  const double ratio = AMedians.first / AMedians.second;
  if (ATarget <= 0) {
    std::printf("%-40s %9.2f ms   %-30s %9.2f ms   ratio %6.3fx\n", AName, AMedians.first, ARefName, AMedians.second,
                ratio);
    return;
  }
  std::printf("%-40s %9.2f ms   %-30s %9.2f ms   ratio %6.3fx  (target <= %.3fx) %s\n", AName, AMedians.first,
              ARefName, AMedians.second, ratio, ATarget, ratio <= ATarget ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  const int metadataRuns = argc > 1 ? std::atoi(argv[1]) : 30;
  const int offRuns = argc > 2 ? std::atoi(argv[2]) : 30;
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("fence_plugboard benchmark: medians of wall time per run, measured side by side\n\n");

  // (a) Metadata against the reference library's agent.
  if (::access(cReference, X_OK) != 0) {
    std::printf("(a) skipped: %s (fence-agents) is not installed\n", cReference);
  } else {
    const std::vector<std::string> ours{FENCE_PATH, "-o", "metadata"};
    const std::vector<std::string> reference{cReference, "-o", "metadata"};
    SideBySide(3, ours, reference);  // warm-up: page cache, Python's byte code
    Row("(a) fence_plugboard -o metadata", SideBySide(metadataRuns, ours, reference), "fence_dummy -o metadata",
        1.0 / 20);
    // The floor: starting any process at all on this machine.
    Row("(a) fence_plugboard -o metadata", SideBySide(metadataRuns, ours, {"/bin/true"}), "/bin/true (starting a process)",
        0);
  }

  // (b) One off through the agent and through plugboard-ctl, the same switch and settle.
  char dirTemplate[] = "/tmp/plugboard-fence-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  const std::string passwordFile = dir + "/switch.pw";
  std::ofstream(passwordFile) << "bench-pw\n";
  const pid_t simPid =
      Spawn({SWITCHSIM_PATH, "--listen", cSwitch, "--user", "admin", "--password-file", passwordFile});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> agent{FENCE_PATH, "-o", "off", "-a", cSwitch, "-l", "admin",
                                       "-S", "cat " + passwordFile, "-n", "1"};
  const std::vector<std::string> ctl{CTL_PATH, "--host", cSwitch, "--user", "admin", "--password-file", passwordFile,
                                     "off", "1"};
  SideBySide(3, agent, ctl);
  Row("(b) fence_plugboard -o off -n 1", SideBySide(offRuns, agent, ctl), "plugboard-ctl off 1", 1.2);

  // (c) The same off, confirmed by the switch's reply to its line.
  std::vector<std::string> confirmed = agent;
  confirmed.insert(confirmed.end(), {"--state-pattern", std::string(PlugboardSession::cSimulatorStatePattern)});
  SideBySide(3, confirmed, agent);
  Row("(c) off -n 1, --state-pattern", SideBySide(offRuns, confirmed, agent), "off -n 1 without it", 1.0 / 3);

  // (d) The same off, read back with the status command as the library's agents do.
  std::vector<std::string> readBack = confirmed;
  readBack.insert(readBack.end(), {"--status-command", "status"});
  SideBySide(3, readBack, confirmed);
  Row("(d) off -n 1, read back", SideBySide(offRuns, readBack, confirmed), "off -n 1, --state-pattern", 1.5);

  // (e) This build's agent beside the one before a change.
  if (const char* before = std::getenv("PLUGBOARD_BENCH_FENCE_BEFORE"); before != nullptr && *before != '\0') {
    std::vector<std::string> old = agent;
    old[0] = before;
    SideBySide(3, agent, old);
    Row("(e) fence_plugboard -o off -n 1", SideBySide(offRuns, agent, old), "the same, the build before", 1.0);
  }

  ::kill(simPid, SIGTERM);
  ::waitpid(simPid, nullptr, 0);
  std::remove(passwordFile.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
