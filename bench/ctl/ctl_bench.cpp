// plugboard-ctl's costs, each measured side by side with its reference in the
// same run (rounds alternate which goes first):
//  (a) one "plugboard-ctl --settle 0 on 1" against a local simulator, beside a
//      minimal raw-socket client that writes the same two lines (the floor);
//  (b) fleet scaling with 64 simulated switches (256 outlets): plugboard-ctl
//      with 64 hosts, and pm through powermand with 64 plugboard-ctl
//      coprocesses, each beside the same command on one switch.
// Usage: ctl_bench [runs for (a)] [rounds for (b)]   (default 200 15)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

constexpr int cFleet = 64;
const std::string cPowerman = "127.0.2.200:10101";

std::string SwitchAddress(int ANumber) { return "127.0.2." + std::to_string(ANumber); }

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

void Row(const char* AName, std::pair<double, double> AMedians, const char* ARefName, double ATarget) {
  const double ratio = AMedians.first / AMedians.second;
  std::printf("%-44s %9.2f ms   %-26s %9.2f ms   ratio %5.2fx  (target <= %.1fx) %s\n", AName, AMedians.first,
              ARefName, AMedians.second, ratio, ATarget, ratio <= ATarget ? "met" : "NOT MET");
}

bool Installed(const char* APath) { return ::access(APath, X_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  char dirTemplate[] = "/tmp/plugboard-ctl-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  const std::string passwordFile = dir + "/switch.pw";
  std::ofstream(passwordFile) << "bench-pw\n";
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> sim{SWITCHSIM_PATH, "--user", "admin", "--password-file", passwordFile};
  for (int sw = 1; sw <= cFleet; ++sw) {
    sim.push_back("--listen");
    sim.push_back(SwitchAddress(sw));
  }
  const pid_t simPid = Spawn(sim);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const std::vector<std::string> ctlBase{CTL_PATH, "--user", "admin", "--password-file", passwordFile, "--settle", "0"};
  const auto ctl = [&](const std::string& AHosts, std::vector<std::string> AAction) {
    std::vector<std::string> command = ctlBase;
    command.push_back("--host");
    command.push_back(AHosts);
    command.insert(command.end(), AAction.begin(), AAction.end());
    return command;
  };
  std::printf("plugboard-ctl benchmark: medians of wall time per run, measured side by side\n\n");

  // (a) One invocation against its floor. A few warm-up runs first (page cache, simulator).
  const auto one = ctl(SwitchAddress(1), {"on", "1"});
  const std::vector<std::string> raw{RAW_CLIENT_PATH, SwitchAddress(1), "1234", "admin", passwordFile};
  SideBySide(10, one, raw);
  Row("(a) plugboard-ctl --settle 0 on 1", SideBySide(runs, one, raw), "raw-socket client", 1.5);

  // (b) The fleet, each beside the same command on one switch.
  std::string hosts;
  for (int sw = 1; sw <= cFleet; ++sw) hosts += (sw > 1 ? "," : "") + SwitchAddress(sw);
  Row("(b) plugboard-ctl --settle 0 on all, 64 hosts", SideBySide(rounds, ctl(hosts, {"on", "all"}), ctl(SwitchAddress(1), {"on", "all"})),
      "the same, 1 host", 4.0);

  if (!Installed("/usr/sbin/powermand") || !Installed("/usr/bin/pm")) {
    std::printf("(b) pm: skipped, powerman is not installed\n");
  } else {
    std::ofstream conf(dir + "/powerman.conf");
    conf << "include \"" << DEV_FILE << "\"\nlisten \"" << cPowerman << "\"\n";
    for (int sw = 1; sw <= cFleet; ++sw) {
      conf << "device \"sw" << sw << "\" \"plugboard\" \"" << CTL_PATH << " --powerman --host " << SwitchAddress(sw)
           << " --user admin --password-file " << passwordFile << " --settle 0 |&\"\n"
           << "node \"n[" << sw * 4 - 3 << "-" << sw * 4 << "]\" \"sw" << sw << "\" \"[1-4]\"\n";
    }
    conf.close();
    const pid_t daemon = Spawn({"/usr/sbin/powermand", "-f", "-c", dir + "/powerman.conf"});
    const std::vector<std::string> query{"/usr/bin/pm", "-h", cPowerman, "-q"};
    for (int i = 0; i < 100; ++i) {  // ready once every coprocess has answered its login script
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const pid_t pid = Spawn(query);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
    }
    Row("(b) pm --on n[1-256], 64 switches", SideBySide(rounds, {"/usr/bin/pm", "-h", cPowerman, "--on", "n[1-256]"},
                                                          {"/usr/bin/pm", "-h", cPowerman, "--on", "n[1-4]"}),
        "pm --on n[1-4], 1 switch", 4.0);
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
  }
  ::kill(simPid, SIGTERM);
  ::waitpid(simPid, nullptr, 0);
  std::remove((dir + "/powerman.conf").c_str());
  std::remove(passwordFile.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
