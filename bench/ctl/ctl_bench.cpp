// plugboard-ctl's costs, each measured side by side with its reference in the
// same run (rounds alternate which goes first):
//  (a) one "plugboard-ctl --settle 0 on 1" against a local simulator, beside a
//      minimal raw-socket client that writes the same two lines (the floor);
//  (b) fleet scaling with 64 simulated switches (256 outlets): plugboard-ctl
//      with 64 hosts, and pm through powermand with 64 plugboard-ctl
//      coprocesses, each beside the same command on one switch; plugboard-ctl
//      with 64 and 1024 hosts beside the raw-socket client opening as many
//      connections from one poll loop (the floor of a room);
//  (c) a room through powermand: pm --cycle of every plug of 1, 64, 256 and
//      1024 switches (default options: 5 s off), each as a ratio to one
//      switch, the CPU time all coprocesses together spend on one cycle, and
//      how often the coprocesses wake in the off time. powermand gets Debian's
//      default descriptor limit (1024), raised to 4096 for the 1024 switches,
//      as the README's systemd drop-in does;
//  (d) plugboard-ctl with 1024 hosts: its threads (the most /proc/PID/status
//      showed during the run) and its peak memory (wait4's maxrss), with the
//      default refusal pattern and with one of 1000 octets.
// Usage: ctl_bench [runs for (a)] [rounds for (b)] [rounds for (c)] [largest room of (c)]
//        (default 200 15 3 1024; small sizes first while developing)

#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTiming.h"

namespace {

using namespace BenchSupport;

constexpr int cFleet = 64;
constexpr int cRoom = 1024;  // the largest fleet of (c)
// When (c) looks at the readers, measured from the start of pm: every
// connection has written its off lines by the first, and none its on lines
// before the off time (5 s) ends. A look at a thread after that end does not count.
const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cOffWindow{2000, 4500};
constexpr std::chrono::milliseconds cOffEnd{4900};

// One look at a process: the voluntary context switches of all its threads so far, and when.
struct TSwitchCount {
  long fSwitches = 0;
  TClock::time_point fAt;
};
const std::string cPowerman = "127.0.1.200:10101";

// The plugboard-ctl under test: this build's, or another build's (to compare
// a change with what was before) named by PLUGBOARD_BENCH_CTL.
std::string CtlPath() {
  const char* other = std::getenv("PLUGBOARD_BENCH_CTL");
  return other != nullptr && *other != '\0' ? other : CTL_PATH;
}

// 127.0.2.1 .. 127.0.2.250, then 127.0.3.1 ...
std::string SwitchAddress(int ANumber) {
  return "127.0." + std::to_string(2 + (ANumber - 1) / 250) + "." + std::to_string(1 + (ANumber - 1) % 250);
}

void Row(const char* AName, std::pair<double, double> AMedians, const char* ARefName, double ATarget) {
  const double ratio = AMedians.first / AMedians.second;
  std::printf("%-44s %9.2f ms   %-26s %9.2f ms   ratio %5.2fx  (target <= %.1fx) %s\n", AName, AMedians.first,
              ARefName, AMedians.second, ratio, ATarget, ratio <= ATarget ? "met" : "NOT MET");
}

// The fields of a /proc/PID/stat after "(comm)": state, ppid, ... (utime is
// the 12th, stime the 13th); comm may hold blanks.
std::vector<std::string> StatFields(const std::string& APath) {
  std::ifstream stat(APath);
  std::string line;
  std::vector<std::string> fields;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return fields;
  std::istringstream words(line.substr(line.rfind(')') + 2));
  for (std::string word; fields.size() < 13 && words >> word;) fields.push_back(word);
  return fields;
}

bool Installed(const char* APath) { return ::access(APath, X_OK) == 0; }

bool Succeeds(const std::vector<std::string>& AArgv) {
  const pid_t pid = Spawn(AArgv);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// powermand 2.3 forks unless -f; 2.4 and later never fork and have no -f.
bool OldPowerman() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execl("/usr/sbin/powermand", "powermand", "-V", nullptr);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char version[64] = {};
  [[maybe_unused]] const auto got = ::read(pipeFds[0], version, sizeof version - 1);
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  return std::string(version).rfind("2.3", 0) == 0;
}

/// powermand serving ASwitches plugboard-ctl coprocesses, nodes n1.. four per switch.
class TPowermand {
 public:
  TPowermand(const std::string& ADir, const std::string& APasswordFile, int ASwitches, rlim_t AFileLimit,
             const std::string& AExtraOptions) {
    const std::string conf = ADir + "/powerman-" + std::to_string(ASwitches) + ".conf";
    std::ofstream out(conf);
    out << "include \"" << (OldPowerman() ? DEV_FILE : DEV_FILE_24) << "\"\nlisten \"" << cPowerman << "\"\n";
    for (int sw = 1; sw <= ASwitches; ++sw) {
      out << "device \"sw" << sw << "\" \"plugboard\" \"" << CtlPath() << " --powerman --host " << SwitchAddress(sw)
          << " --user admin --password-file " << APasswordFile << AExtraOptions << " |&\"\n"
          << "node \"n[" << sw * 4 - 3 << "-" << sw * 4 << "]\" \"sw" << sw << "\" \"[1-4]\"\n";
    }
    out.close();
    std::vector<std::string> argv{"/usr/sbin/powermand", "-c", conf};
    if (OldPowerman()) argv.push_back("-f");
    fPid = Spawn(argv, AFileLimit);
    fConf = conf;
  }
  ~TPowermand() {
    ::kill(fPid, SIGTERM);
    ::waitpid(fPid, nullptr, 0);
    std::remove(fConf.c_str());
  }
  /// Ready once every coprocess has answered its login script; false after a minute.
  bool WaitReady() const {
    for (int i = 0; i < 600; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      int status = 0;
      if (::waitpid(fPid, &status, WNOHANG) == fPid) return false;  // it ended
      if (Succeeds({"/usr/bin/pm", "-h", cPowerman, "-q"})) return true;
    }
    return false;
  }
  /// Its coprocesses' process ids.
  std::vector<pid_t> Coprocesses() const {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
      const std::vector<std::string> fields = StatFields(std::string("/proc/") + entry->d_name + "/stat");
      if (fields.size() > 1 && std::stol(fields[1]) == fPid) children.push_back(std::atoi(entry->d_name));
    }
    if (proc != nullptr) ::closedir(proc);
    return children;
  }
  /// CPU seconds of all its coprocesses so far (all their threads, ended ones
  /// too), to the nanosecond: from each process's CPU clock.
  double CoprocessCpuSeconds() const {
    double seconds = 0;
    for (const pid_t pid : Coprocesses()) {
      clockid_t clock;
      timespec used{};
      if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &used) == 0) {
        seconds += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
      }
    }
    return seconds;
  }
  /// The same from utime + stime of /proc/PID/stat, as the bench read it before:
  /// whole clock ticks (10 ms), each value of each process cut down to one.
  double CoprocessCpuSecondsInTicks() const {
    double ticks = 0;
    for (const pid_t pid : Coprocesses()) {
      const std::vector<std::string> fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
      if (fields.size() > 12) ticks += std::stod(fields[11]) + std::stod(fields[12]);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  /// Voluntary context switches of every thread of each coprocess (the loop,
  /// and the readers of builds that had them), by process id. A thread that
  /// wakes and sleeps again adds one; a thread that ended takes its count with it.
  std::map<pid_t, TSwitchCount> CoprocessSwitches() const {
    std::map<pid_t, TSwitchCount> switches;
    for (const pid_t pid : Coprocesses()) {
      const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
      DIR* dir = ::opendir(tasks.c_str());
      long count = 0;
      while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
        if (std::atoi(entry->d_name) <= 0) continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
          if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count += std::stol(line.substr(24));
        }
      }
      if (dir != nullptr) ::closedir(dir);
      switches[pid] = {count, TClock::now()};
    }
    return switches;
  }

 private:
  pid_t fPid = -1;
  std::string fConf;
};

// The most threads /proc/PID/status showed while AArgv ran, and its peak
// resident memory in MiB; exits the bench on a failed run.
std::pair<int, double> ThreadsAndMemory(const std::vector<std::string>& AArgv) {
  const pid_t pid = Spawn(AArgv);
  int most = 0;
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Threads:", 0) == 0) most = std::max(most, std::stoi(line.substr(8)));
    }
    int code = 0;
    rusage usage{};
    if (::wait4(pid, &code, WNOHANG, &usage) == pid) {
      if (!WIFEXITED(code) || WEXITSTATUS(code) != 0) {
        std::fprintf(stderr, "failed (status %d): %s\n", code, AArgv[0].c_str());
        std::exit(1);
      }
      return {most, static_cast<double>(usage.ru_maxrss) / 1024.0};
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  const int roomRounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const int largestRoom = argc > 4 ? std::atoi(argv[4]) : cRoom;
  // The simulator holds two descriptors per switch in (c): it may use all the hard limit allows.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  char dirTemplate[] = "/tmp/plugboard-ctl-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  const std::string passwordFile = dir + "/switch.pw";
  std::ofstream(passwordFile) << "bench-pw\n";
  ::chmod(passwordFile.c_str(), 0600);
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> sim{SWITCHSIM_PATH, "--user", "admin", "--password-file", passwordFile};
  for (int sw = 1; sw <= cRoom; ++sw) {
    sim.push_back("--listen");
    sim.push_back(SwitchAddress(sw));
  }
  const pid_t simPid = Spawn(sim);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  const std::vector<std::string> ctlBase{CtlPath(), "--user", "admin", "--password-file", passwordFile, "--settle", "0"};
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
  const auto rawClient = [&](const std::string& AHosts, const char* AOutlets) {
    return std::vector<std::string>{RAW_CLIENT_PATH, AHosts, "1234", "admin", passwordFile, AOutlets};
  };
  const std::vector<std::string> raw = rawClient(SwitchAddress(1), "1");
  SideBySide(10, one, raw);
  Row("(a) plugboard-ctl --settle 0 on 1", SideBySide(runs, one, raw), "raw-socket client", 1.5);

  // (b) The fleet, each beside the same command on one switch.
  std::string hosts;
  for (int sw = 1; sw <= cFleet; ++sw) hosts += (sw > 1 ? "," : "") + SwitchAddress(sw);
  Row("(b) plugboard-ctl --settle 0 on all, 64 hosts", SideBySide(rounds, ctl(hosts, {"on", "all"}), ctl(SwitchAddress(1), {"on", "all"})),
      "the same, 1 host", 4.0);
  Row("(b) plugboard-ctl --settle 0 on all, 64 hosts", SideBySide(rounds, ctl(hosts, {"on", "all"}), rawClient(hosts, "4")),
      "raw client, 64 connections", 1.5);
  std::string room;
  for (int sw = 1; sw <= cRoom; ++sw) room += (sw > 1 ? "," : "") + SwitchAddress(sw);
  Row("(b) plugboard-ctl --settle 0 on all, 1024 hosts", SideBySide(rounds, ctl(room, {"on", "all"}), rawClient(room, "4")),
      "raw client, 1024 connections", 1.5);

  // (d) A room in one process: threads and memory, also with a long refusal pattern.
  std::string longPattern = "^(";
  for (int word = 0; longPattern.size() < 990; ++word) longPattern += (word > 0 ? "|" : "") + std::string("refusal") + std::to_string(word);
  longPattern += ")$";
  std::printf("\n(d) plugboard-ctl --settle 0 on all, 1024 hosts: threads (most seen) and peak memory\n");
  for (const bool longOne : {false, true}) {
    std::vector<std::string> command = ctl(room, {"on", "all"});
    if (longOne) command.insert(command.begin() + 1, {"--refusal-pattern", longPattern});
    const auto [threads, mib] = ThreadsAndMemory(command);
    std::printf("    %-36s threads %2d (target <= 2) %-7s  peak %6.1f MiB (target < 64) %s\n",
                longOne ? "refusal pattern of 1000 octets" : "default refusal pattern", threads,
                threads <= 2 ? "met" : "NOT MET", mib, mib < 64 ? "met" : "NOT MET");
  }

  if (!Installed("/usr/sbin/powermand") || !Installed("/usr/bin/pm")) {
    std::printf("(b), (c) pm: skipped, powerman is not installed\n");
  } else {
    {
      const TPowermand daemon(dir, passwordFile, cFleet, 1024, " --settle 0");
      if (!daemon.WaitReady()) {
        std::fprintf(stderr, "powermand with %d switches did not get ready\n", cFleet);
        return 1;
      }
      Row("(b) pm --on n[1-256], 64 switches", SideBySide(rounds, {"/usr/bin/pm", "-h", cPowerman, "--on", "n[1-256]"},
                                                            {"/usr/bin/pm", "-h", cPowerman, "--on", "n[1-4]"}),
          "pm --on n[1-4], 1 switch", 4.0);
    }

    // (c) A room: every plug of the fleet cycled by one pm command, default options.
    std::printf("\n(c) pm --cycle of every plug, plugboard-ctl defaults (5 s off), medians of %d rounds\n", roomRounds);
    std::printf("%-9s %-7s %8s %7s %12s %13s %11s %9s %9s %8s   %s\n", "switches", "nofile", "wall ms", "ratio",
                "CPU s/cycle", "ms/switch", "(in ticks)", "wake-ups", "per s", "looked at", "CPU s of each round");
    double oneSwitchMs = 0;
    double perSwitchAt64 = 0;
    for (const int switches : {1, 64, 256, cRoom}) {
      if (roomRounds <= 0 || switches > largestRoom) continue;
      const rlim_t fileLimit = switches >= 1000 ? 4096 : 1024;
      const TPowermand daemon(dir, passwordFile, switches, fileLimit, "");
      if (!daemon.WaitReady()) {
        std::printf("%-9d %-7lu powermand did not get ready (descriptor limit?)\n", switches,
                    static_cast<unsigned long>(fileLimit));
        continue;
      }
      const std::vector<std::string> cycle{"/usr/bin/pm", "-h", cPowerman, "--cycle",
                                           "n[1-" + std::to_string(switches * 4) + "]"};
      std::vector<double> walls, cpus, tickCpus, wakeUps, wakeRates, readers;
      for (int i = 0; i < roomRounds; ++i) {
        const double before = daemon.CoprocessCpuSeconds();
        const double ticksBefore = daemon.CoprocessCpuSecondsInTicks();
        const auto start = TClock::now();
        const pid_t pm = Spawn(cycle);
        // Inside every connection's off time: the last coprocess has written
        // its off lines long before 2 s, the first writes its on lines at 5 s.
        std::this_thread::sleep_until(start + cOffWindow.first);
        const std::map<pid_t, TSwitchCount> early = daemon.CoprocessSwitches();
        std::this_thread::sleep_until(start + cOffWindow.second);
        const std::map<pid_t, TSwitchCount> late = daemon.CoprocessSwitches();
        int status = 0;
        ::waitpid(pm, &status, 0);
        walls.push_back(std::chrono::duration<double, std::milli>(TClock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          std::fprintf(stderr, "pm --cycle of %d switches failed (status %d)\n", switches, status);
          return 1;
        }
        cpus.push_back(daemon.CoprocessCpuSeconds() - before);
        tickCpus.push_back(daemon.CoprocessCpuSecondsInTicks() - ticksBefore);
        // On a loaded machine a look at 1024 processes takes a while: only
        // coprocesses looked at twice inside the off time count, over the time
        // between their two looks.
        long woke = 0;
        int both = 0;
        double seconds = 0;
        for (const auto& [tid, count] : late) {
          const auto found = early.find(tid);
          if (found == early.end() || count.fAt > start + cOffEnd) continue;
          woke += count.fSwitches - found->second.fSwitches;
          seconds += std::chrono::duration<double>(count.fAt - found->second.fAt).count();
          ++both;
        }
        wakeRates.push_back(seconds > 0 ? static_cast<double>(woke) / seconds : 0);
        wakeUps.push_back(static_cast<double>(woke));
        readers.push_back(both);
      }
      const double wall = Median(walls);
      if (switches == 1) oneSwitchMs = wall;
      const double ratio = oneSwitchMs > 0 ? wall / oneSwitchMs : 0;
      std::string each;
      for (const double cpu : cpus) each += (each.empty() ? "" : " ") + std::to_string(cpu).substr(0, 5);
      const double perSwitch = Median(cpus) * 1000.0 / switches;
      if (switches == 64) perSwitchAt64 = perSwitch;
      std::printf("%-9d %-7lu %8.0f %6.2fx %12.3f %13.3f %11.2f %9.0f %9.2f %9.0f   %s\n", switches,
                  static_cast<unsigned long>(fileLimit), wall, ratio, Median(cpus), perSwitch, Median(tickCpus),
                  Median(wakeUps), Median(wakeRates), Median(readers), each.c_str());
      if (switches == cRoom) {
        // No wake-up counts only when most coprocesses were looked at.
        const bool met = ratio <= 4.0 && Median(cpus) < 1.0 && Median(wakeUps) == 0 && Median(readers) * 2 >= switches;
        std::printf("          (targets for %d: wall within 4x, CPU under 1 s per cycle, no wake-ups: %s)\n", cRoom,
                    met ? "met" : "NOT MET");
        if (perSwitchAt64 > 0) {
          const double growth = perSwitch / perSwitchAt64;
          std::printf("          CPU per switch at %d: %.2fx that at 64 (target <= 1.25x) %s\n", cRoom, growth,
                      growth <= 1.25 ? "met" : "NOT MET");
        }
      }
    }
    std::printf("wake-ups: voluntary context switches of every thread of the coprocesses between a look from\n"
                "%.1f s and one from %.1f s after pm started, both inside the 5 s off time; per s: per coprocess\n"
                "and second between its two looks; looked at: coprocesses looked at twice in time\n",
                std::chrono::duration<double>(cOffWindow.first).count(),
                std::chrono::duration<double>(cOffWindow.second).count());
  }
  ::kill(simPid, SIGTERM);
  ::waitpid(simPid, nullptr, 0);
  std::remove(passwordFile.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
