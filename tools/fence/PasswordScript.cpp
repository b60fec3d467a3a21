#include "PasswordScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iterator>

#include "LoginLine.h"

namespace PlugboardFence {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::size_t cMaxErrorText = 64 * 1024;
constexpr std::size_t cMaxErrorLine = 4096;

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

void Close(int& AFd) {
  if (AFd >= 0) ::close(AFd);
  AFd = -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One of the script's output streams, kept up to a limit.
struct TStream {
  TStream(int AFd, std::size_t ALimit) : fFd(AFd), fLimit(ALimit) {}
  int fFd;
  std::size_t fLimit;
  std::string fText;
  bool fEnded = false;
  bool fOver = false;  // more came than fLimit; the rest was dropped

  // Reads once from a descriptor poll() found ready.
  void ReadSome() {
    char buffer[4096];
    const ssize_t got = ::read(fFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      fEnded = true;
      return;
    }
    const std::size_t room = fLimit - std::min(fLimit, fText.size());
    fText.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    fOver = fOver || static_cast<std::size_t>(got) > room;
  }
};

// Reads from the streams that are ready within AWaitMs; false when none was.
bool ReadReady(TStream& AOut, TStream& AErr, int AWaitMs) {
  pollfd fds[2] = {{AOut.fEnded ? -1 : AOut.fFd, POLLIN, 0}, {AErr.fEnded ? -1 : AErr.fFd, POLLIN, 0}};
  if (::poll(fds, 2, AWaitMs) <= 0) return false;
  if (fds[0].revents != 0) AOut.ReadSome();
  if (fds[1].revents != 0) AErr.ReadSome();
  return true;
}

// What the guard tells the agent once the script has exited: how, as waitid says.
struct TScriptExit {
  int fCode = 0;    // CLD_EXITED, CLD_KILLED, CLD_DUMPED
  int fStatus = 0;  // the exit code, or the signal
};

// Closes every descriptor but those in AKeep (sorted, ascending).
void CloseAllBut(std::initializer_list<int> AKeep) {
  unsigned from = 0;
  for (const int keep : AKeep) {
    if (keep < 0) continue;
    if (static_cast<unsigned>(keep) > from) ::close_range(from, static_cast<unsigned>(keep) - 1, 0);
    from = static_cast<unsigned>(keep) + 1;
  }
  ::close_range(from, ~0U, 0);
}

// Kills every child of this process (the guard: the script, and what the
// script left running, adopted as a subreaper once its parents died), and
// each one's process group when it leads one. Reads /proc without allocating:
// this runs in a child forked from the agent.
void KillChildren() {
  // "/proc/self/task/PID/children", PID written backwards first.
  char digits[16];
  std::size_t count = 0;
  for (long pid = ::getpid(); pid > 0 && count < sizeof digits; pid /= 10) digits[count++] = static_cast<char>('0' + pid % 10);
  char path[64] = "/proc/self/task/";
  std::size_t length = std::strlen(path);
  while (count > 0) path[length++] = digits[--count];
  std::memcpy(path + length, "/children", sizeof "/children");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  long pid = 0;
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
      } else if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        pid = 0;
      }
    }
  }
  if (pid > 0) {
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  ::close(fd);
}

// The guard: a child subreaper between the agent and the script, so that
// whatever the script starts stays its descendant, a new session or a double
// fork too. It starts the script, tells the agent (on AStatus) how the script
// exited, and when the agent says so on its lifeline, or dies (the lifeline
// ends: SIGKILL from the fencer too), kills the script's group and every
// descendant it has, until it has none. Never returns.
[[noreturn]] void RunGuard(const std::string& AScript, pid_t AAgent, int ALifeline, int AStatus, int AOut, int AErr) {
  // A group of its own: a kill of the agent's group leaves it to clean up.
  ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int keep[4] = {ALifeline, AStatus, AOut, AErr};
  std::sort(std::begin(keep), std::end(keep));
  CloseAllBut({keep[0], keep[1], keep[2], keep[3]});
  // Its standard descriptors on /dev/null, should anything write there.
  for (int fd; (fd = ::open("/dev/null", O_RDWR)) >= 0;) {
    if (fd > STDERR_FILENO) {
      ::close(fd);
      break;
    }
  }
  if (::getppid() != AAgent) ::_exit(0);  // the agent died before anything started

  const pid_t self = ::getpid();
  const pid_t script = ::fork();
  if (script == 0) {
    // Its own process group, so that a kill reaches whatever it starts at once.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self) ::_exit(127);
    // Nothing but 0, 1 and 2: moved above them first, since any may be 0 to 2.
    const int in = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 3);
    const int out = ::fcntl(AOut, F_DUPFD, 3);
    const int err = ::fcntl(AErr, F_DUPFD, 3);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", AScript.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(AOut);
  ::close(AErr);
  if (script > 0) {
    ::setpgid(script, script);  // either side may come first
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, script, 0));
    bool told = false;
    while (true) {
      // Without a pidfd (an old kernel), a look every 20 ms.
      pollfd fds[2] = {{ALifeline, POLLIN, 0}, {told ? -1 : exited, POLLIN, 0}};
      const int ready = ::poll(fds, 2, told || exited >= 0 ? -1 : 20);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && fds[0].revents != 0) break;  // the agent's word, or its end
      // WNOWAIT: a zombie until the kill below, so its group id cannot be reused first.
      siginfo_t info{};
      if (!told && ::waitid(P_PID, static_cast<id_t>(script), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == script) {
        const TScriptExit how{info.si_code, info.si_status};
        [[maybe_unused]] const auto said = ::write(AStatus, &how, sizeof how);
        told = true;
      }
    }
    ::kill(-script, SIGKILL);
  }
  // Until no descendant is left: each one killed orphans its own, which come
  // here. Never a blocking wait: a child the last look missed is killed at the next.
  while (true) {
    KillChildren();
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
    if (reaped < 0 && errno == ECHILD) break;
    if (reaped <= 0) {
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ::_exit(0);
}

// Standard error's lines for the log: whatever the script printed on standard
// output masked first, then cut into lines of bounded length.
std::vector<std::string> ErrorLines(const TStream& AErr, const std::string& AOutput) {
  std::string text = AErr.fText;
  // A line cut at the limit might end in half a password: it goes.
  if (AErr.fOver) text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::vector<std::string> secrets;
  for (std::size_t start = 0; start < AOutput.size();) {
    const std::size_t end = std::min(AOutput.find('\n', start), AOutput.size());
    std::string line = AOutput.substr(start, end - start);
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    if (!line.empty()) secrets.push_back(std::move(line));
    start = end + 1;
  }
  std::sort(secrets.begin(), secrets.end(), [](const auto& A, const auto& B) { return A.size() > B.size(); });
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, std::min(end - start, cMaxErrorLine));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (AErr.fOver) lines.push_back("(more than 64 KiB on standard error; the rest is not shown)");
  return lines;
}

}  // namespace

TScriptResult RunPasswordScript(const std::string& AScript, int ATimeoutMs) {
  TScriptResult result;
  int outFds[2] = {-1, -1};
  int errFds[2] = {-1, -1};
  int statusFds[2] = {-1, -1};
  int lifeline[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* fds : {outFds, errFds, statusFds, lifeline}) {
      Close(fds[0]);
      Close(fds[1]);
    }
  };
  if (::pipe2(outFds, O_CLOEXEC) != 0 || ::pipe2(errFds, O_CLOEXEC) != 0 || ::pipe2(statusFds, O_CLOEXEC) != 0 ||
      ::pipe2(lifeline, O_CLOEXEC) != 0) {
    closeAll();
    result.fError = "Failed: Unable to run the password script (no pipe)";
    return result;
  }
  const pid_t agent = ::getpid();
  const pid_t guard = ::fork();
  if (guard == 0) RunGuard(AScript, agent, lifeline[0], statusFds[1], outFds[1], errFds[1]);
  Close(outFds[1]);
  Close(errFds[1]);
  Close(statusFds[1]);
  Close(lifeline[0]);
  if (guard < 0) {
    closeAll();
    result.fError = "Failed: Unable to run the password script (no process)";
    return result;
  }

  TStream out(outFds[0], cMaxScriptOutput);
  TStream err(errFds[0], cMaxErrorText);
  const auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  TScriptExit how;
  bool exited = false;
  bool guardLost = false;  // the guard ended without a word: nothing ran
  // Until it has exited, or printed too much; what it left running in the
  // background may hold the pipes open, so after its exit only what is there counts.
  while (!out.fOver && MsLeft(deadline) > 0) {
    pollfd fds[3] = {{out.fEnded ? -1 : out.fFd, POLLIN, 0},
                     {err.fEnded ? -1 : err.fFd, POLLIN, 0},
                     {statusFds[0], POLLIN, 0}};
    // With both streams ended, poll() waits for the guard's word alone.
    if (::poll(fds, 3, std::min(MsLeft(deadline), 1000)) <= 0) continue;
    if (fds[0].revents != 0) out.ReadSome();
    if (fds[1].revents != 0) err.ReadSome();
    if (fds[2].revents != 0) {
      ssize_t got = 0;
      while ((got = ::read(statusFds[0], &how, sizeof how)) < 0 && errno == EINTR) {
      }
      exited = got == static_cast<ssize_t>(sizeof how);
      guardLost = !exited;
      if (exited) {
        while (!(out.fEnded && err.fEnded) && !out.fOver && ReadReady(out, err, 0)) {
        }
      }
      break;
    }
  }
  Close(out.fFd);
  Close(err.fFd);
  // Killed either way: what the script left running may hold the password.
  [[maybe_unused]] const auto said = ::write(lifeline[1], "d", 1);
  closeAll();
  int status = 0;
  while (::waitpid(guard, &status, 0) < 0 && errno == EINTR) {
  }

  std::string& output = out.fText;
  result.fErrorLines = ErrorLines(err, output);
  if (guardLost) {
    result.fError = "Failed: Unable to run the password script (no process)";
    return result;
  }
  if (out.fOver) {
    result.fError = "Failed: The password script printed more than 64 KiB";
    return result;
  }
  if (!exited) {
    result.fError = "Failed: The password script did not finish within " + Seconds(ATimeoutMs) +
                    " s (login_timeout)";
    return result;
  }
  if (how.fCode != CLD_EXITED) {
    result.fError = "Failed: The password script was ended by signal " + std::to_string(how.fStatus);
    return result;
  }
  if (how.fStatus != 0) {
    result.fError = "Failed: The password script exited with code " + std::to_string(how.fStatus);
    return result;
  }
  // One line, the password: a second one would go to the switch as a command.
  const auto lines = std::count(output.begin(), output.end(), '\n') + (!output.empty() && output.back() != '\n');
  if (lines > 1) {
    result.fError = "Failed: The password script printed " + std::to_string(lines) +
                    " lines; it must print one, the password";
    return result;
  }
  while (!output.empty() && IsBlank(output.back())) output.pop_back();
  if (output.empty()) {
    result.fError = "Failed: The password script printed no password";
    return result;
  }
  if (const std::string fault = PlugboardSession::LoginValueFault(output, "The password from the password script");
      !fault.empty()) {
    result.fError = "Failed: " + fault;
    return result;
  }
  result.fOk = true;
  result.fPassword = std::move(output);
  return result;
}

}  // namespace PlugboardFence
