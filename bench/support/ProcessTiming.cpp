/*
 * Runs programs as child processes and measures how long they take. SideBySide calls Timed once
 * per command in each round. Timed forks through Spawn and waits for the child to end, and Median
 * then reduces the collected times to one figure per command.
 */
#include "ProcessTiming.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace BenchSupport {

pid_t Spawn(const std::vector<std::string>& AArgv, rlim_t AFileLimit) {
  std::vector<char*> argv;
  for (const std::string& arg : AArgv) argv.push_back(const_cast<char*>(arg.c_str()));
  // execv finds the end of the arguments by this null.
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (AFileLimit > 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = AFileLimit;
      // Raising the hard limit takes privilege; without it setrlimit fails and the child exits
      // 126.
      if (limit.rlim_max < AFileLimit) limit.rlim_max = AFileLimit;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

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
  // Four values average elements 1 and 2; AValues must not be empty.
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

std::pair<double, double> SideBySide(int ARounds, const std::vector<std::string>& A, const std::vector<std::string>& B) {
  std::vector<double> a, b;
  for (int i = 0; i < ARounds; ++i) {
    // Round 0 runs B first, round 1 runs A first, so drift during the bench falls on both.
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

}  // namespace BenchSupport
