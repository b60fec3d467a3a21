// fence_plugboard's costs, each measured side by side with its reference in
// the same run (rounds alternate which goes first):
//  (a) "fence_plugboard -o metadata" beside "fence_dummy -o metadata", the
//      fence-agents library's start-up (the fencer allows metadata 5 s), and
//      beside /bin/true, the cost of starting any process here;
//  (b) "fence_plugboard -o off" on a local simulator beside "plugboard-ctl
//      off" on the same switch, both with their default 300 ms settle.
// Usage: fence_bench [runs for (a)] [runs for (b)]   (default 30 30)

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

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* cSwitch = "127.0.3.1";
constexpr const char* cReference = "/usr/sbin/fence_dummy";

pid_t Spawn(const std::vector<std::string>& AArgv) {
  std::vector<char*> argv;
  for (const std::string& arg : AArgv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Wall time of one run to its end, in milliseconds; exits the bench on a failed run.
double Timed(const std::vector<std::string>& AArgv) {
  const auto start = TClock::now();
  const pid_t pid = Spawn(AArgv);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed (status %d): %s\n", status, AArgv[0].c_str());
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  const std::size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// Runs A and B ARounds times each, alternating which goes first; medians in ms.
std::pair<double, double> SideBySide(int ARounds, const std::vector<std::string>& A, const std::vector<std::string>& B) {
  std::vector<double> a, b;
  for (int i = 0; i < ARounds; ++i) {
    if (i % 2) {
      a.push_back(Timed(A));
      b.push_back(Timed(B));
    } else {
      b.push_back(Timed(B));
      a.push_back(Timed(A));
    }
  }
  return {Median(a), Median(b)};
}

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

  ::kill(simPid, SIGTERM);
  ::waitpid(simPid, nullptr, 0);
  std::remove(passwordFile.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
