#include "PasswordScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>

namespace PlugboardFence {

namespace {

using TClock = std::chrono::steady_clock;

// More than any password; a script that prints more is cut, not waited for.
constexpr std::size_t cMaxOutput = 64 * 1024;

int MsLeft(TClock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::string Seconds(int AMs) {
  std::string text = std::to_string(AMs / 1000);
  if (AMs % 1000 != 0) {
    std::string fraction = std::to_string(1000 + AMs % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

}  // namespace

TScriptResult RunPasswordScript(const std::string& AScript, int ATimeoutMs) {
  TScriptResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.fError = "Failed: Unable to run the password script (no pipe)";
    return result;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    result.fError = "Failed: Unable to run the password script (no process)";
    return result;
  }
  if (child == 0) {
    // Its own process group, so the time limit reaches whatever it starts.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the agent died before the line above
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", AScript.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);  // either side may come first
  ::close(pipeFds[1]);

  const auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  std::string output;
  int status = 0;
  bool reaped = false;
  bool ended = false;  // end of its output
  const auto readSome = [&](int AWaitMs) {
    pollfd wait{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, AWaitMs);
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = got == 0 || errno != EINTR;
      return false;
    }
    if (output.size() < cMaxOutput) output.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  // Until it has exited and its output has ended; what it left running in the
  // background may hold the pipe open, so after its exit only what is there counts.
  while (!(reaped && ended) && MsLeft(deadline) > 0) {
    if (!reaped) {
      // WNOWAIT: it stays a zombie, so its group id cannot be reused before the kill below.
      siginfo_t info{};
      reaped = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    }
    if (reaped) {
      while (!ended && readSome(0)) {
      }
      break;
    }
    if (!ended) {
      readSome(std::min(MsLeft(deadline), 20));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ::close(pipeFds[0]);
  const bool timedOut = !reaped;
  // Kill the group either way: what the script left running may hold the password.
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  if (timedOut) {
    result.fError = "Failed: The password script did not finish within " + Seconds(ATimeoutMs) +
                    " s (login_timeout)";
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.fError = "Failed: The password script was ended by signal " + std::to_string(WTERMSIG(status));
    return result;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.fError = "Failed: The password script exited with code " + std::to_string(WEXITSTATUS(status));
    return result;
  }
  while (!output.empty() && (output.back() == ' ' || output.back() == '\t' || output.back() == '\n' ||
                             output.back() == '\r' || output.back() == '\v' || output.back() == '\f')) {
    output.pop_back();
  }
  if (output.empty()) {
    result.fError = "Failed: The password script printed no password";
    return result;
  }
  result.fOk = true;
  result.fPassword = std::move(output);
  return result;
}

}  // namespace PlugboardFence
