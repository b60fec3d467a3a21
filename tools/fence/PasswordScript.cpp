#include "PasswordScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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

// The guard of the script's process group: it waits on the lifeline, whose
// other end only the agent holds, and kills the group when the line ends
// without a word, that is when the agent died. Answers its pid (-1: none).
pid_t StartGuard(pid_t AGroup, pid_t AAgent, int ALifeline) {
  const pid_t guard = ::fork();
  if (guard != 0) return guard;
  ::dup2(ALifeline, STDIN_FILENO);
  ::close_range(STDOUT_FILENO, ~0U, 0);  // its copy of the lifeline's other end too
  if (::getppid() == AAgent) {
    char word = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &word, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) ::_exit(0);  // the agent ended the group itself
  }
  ::kill(-AGroup, SIGKILL);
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
  int goFds[2] = {-1, -1};
  if (::pipe2(outFds, O_CLOEXEC) != 0 || ::pipe2(errFds, O_CLOEXEC) != 0 || ::pipe2(goFds, O_CLOEXEC) != 0) {
    for (int* fd : {&outFds[0], &outFds[1], &errFds[0], &errFds[1], &goFds[0], &goFds[1]}) Close(*fd);
    result.fError = "Failed: Unable to run the password script (no pipe)";
    return result;
  }
  const pid_t agent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Its own process group, so the time limit and the guard reach whatever it starts.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != agent) ::_exit(127);  // the agent died before the line above
    // Nothing of the script runs before its guard does.
    ::close(goFds[1]);
    char go = 0;
    if (::read(goFds[0], &go, 1) != 1) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(outFds[1], STDOUT_FILENO);
    ::dup2(errFds[1], STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", AScript.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Close(outFds[1]);
  Close(errFds[1]);
  Close(goFds[0]);
  if (child < 0) {
    for (int* fd : {&outFds[0], &errFds[0], &goFds[1]}) Close(*fd);
    result.fError = "Failed: Unable to run the password script (no process)";
    return result;
  }
  ::setpgid(child, child);  // either side may come first

  int lifeline[2] = {-1, -1};
  const pid_t guard = ::pipe2(lifeline, O_CLOEXEC) == 0 ? StartGuard(child, agent, lifeline[0]) : -1;
  Close(lifeline[0]);
  if (guard > 0) {
    [[maybe_unused]] const auto sent = ::write(goFds[1], "g", 1);
  }
  Close(goFds[1]);  // without the word the script ends before it starts

  TStream out(outFds[0], cMaxScriptOutput);
  TStream err(errFds[0], cMaxErrorText);
  const auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  bool reaped = false;
  // Until it has exited, or printed too much; what it left running in the
  // background may hold the pipes open, so after its exit only what is there counts.
  while (guard > 0 && !out.fOver && MsLeft(deadline) > 0) {
    // WNOWAIT: it stays a zombie, so its group id cannot be reused before the kill below.
    siginfo_t info{};
    reaped = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    if (reaped) {
      while (!(out.fEnded && err.fEnded) && !out.fOver && ReadReady(out, err, 0)) {
      }
      break;
    }
    // With both streams ended, poll() only waits.
    ReadReady(out, err, std::min(MsLeft(deadline), 20));
  }
  Close(out.fFd);
  Close(err.fFd);
  // Kill the group either way: what the script left running may hold the password.
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  if (lifeline[1] >= 0) {
    [[maybe_unused]] const auto said = ::write(lifeline[1], "d", 1);
  }
  Close(lifeline[1]);
  int status = 0;
  while (guard > 0 && ::waitpid(guard, &status, 0) < 0 && errno == EINTR) {
  }
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  std::string& output = out.fText;
  result.fErrorLines = ErrorLines(err, output);
  if (guard <= 0) {
    result.fError = "Failed: Unable to run the password script (no process)";
    return result;
  }
  if (out.fOver) {
    result.fError = "Failed: The password script printed more than 64 KiB";
    return result;
  }
  if (!reaped) {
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
