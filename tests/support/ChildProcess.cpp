/*
 * Runs a program with fork and execve and follows it through two memory files that take its
 * standard output and error. Start prepares descriptors, arguments and environment; the waits then
 * poll, and Pump copies what is new in the files to fOut and fErr. An fPid above 0 means a child
 * not yet reaped. WaitExit and Kill reap it, set fPid back to -1 and pump once more, so that its
 * last output is kept until the next Start.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace TestSupport {

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds cPollStep{20};

// Reads on from the length of AInto, so each call appends just the octets that are new. pread
// leaves the file offset alone: the child writes through a duplicate of this descriptor and shares
// its offset, which a plain read would move.
void ReadNew(int AFd, std::string& AInto) {
  if (AFd < 0) return;
  char Buffer[8192];
  ssize_t Got;
  while ((Got = ::pread(AFd, Buffer, sizeof Buffer, static_cast<off_t>(AInto.size()))) > 0)
    AInto.append(Buffer, static_cast<std::size_t>(Got));
}

std::string NameOf(const std::string& AEntry) { return AEntry.substr(0, AEntry.find('=')); }

}  // namespace

TChildProcess::~TChildProcess() {
  Kill();
  if (fOutFd >= 0) ::close(fOutFd);
  if (fErrFd >= 0) ::close(fErrFd);
}

bool TChildProcess::Start(const std::vector<std::string>& AArgv, const std::vector<std::string>& AEnv, int AKeepFd) {
  Kill();
  fEndSignal = 0;
  if (fOutFd >= 0) ::close(fOutFd);
  if (fErrFd >= 0) ::close(fErrFd);
  fOut.clear();
  fErr.clear();
  fOutFd = ::memfd_create("child-stdout", MFD_CLOEXEC);
  fErrFd = ::memfd_create("child-stderr", MFD_CLOEXEC);
  if (fOutFd < 0 || fErrFd < 0 || AArgv.empty()) return false;

  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls (the test may run threads).
  std::vector<std::string> Args(AArgv);
  std::vector<char*> Argv;
  for (auto& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  std::vector<std::string> Env;
  // An entry without '=' is not passed on, yet its name still counts as overridden below:
  // {"LANG=C", "HOME"} puts in LANG=C and leaves out the inherited LANG and HOME.
  for (const auto& Own : AEnv)
    if (Own.find('=') != std::string::npos) Env.push_back(Own);
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    const std::string Inherited(*Entry);
    bool Overridden = false;
    for (const auto& Own : AEnv) Overridden = Overridden || NameOf(Own) == NameOf(Inherited);
    if (!Overridden) Env.push_back(Inherited);
  }
  int InFd = -1;
  if (fHasInput) {
    InFd = ::memfd_create("child-stdin", MFD_CLOEXEC);
    // The rewind matters because the child's duplicate shares the offset: without it the child
    // would start at the end and read nothing.
    if (InFd < 0 || ::write(InFd, fInput.data(), fInput.size()) != static_cast<ssize_t>(fInput.size()) ||
        ::lseek(InFd, 0, SEEK_SET) != 0) {
      if (InFd >= 0) ::close(InFd);
      return false;
    }
  }
  // Taken only once Env is complete: a later push_back could move the strings and leave these
  // pointers dangling.
  std::vector<char*> Envp;
  for (auto& Entry : Env) Envp.push_back(Entry.data());
  Envp.push_back(nullptr);

  fPid = ::fork();
  if (fPid != 0 && InFd >= 0) ::close(InFd);
  if (fPid < 0) return false;
  // dup2 makes copies without close-on-exec, so they outlive execve; AKeepFd has the flag cleared
  // instead. When execve fails, the child ends with code 127, which WaitExit then answers.
  if (fPid == 0) {
    if (InFd >= 0) ::dup2(InFd, STDIN_FILENO);
    ::dup2(fOutFd, STDOUT_FILENO);
    ::dup2(fErrFd, STDERR_FILENO);
    if (AKeepFd >= 0) ::fcntl(AKeepFd, F_SETFD, 0);
    ::execve(Argv[0], Argv.data(), Envp.data());
    ::_exit(127);
  }
  return true;
}

void TChildProcess::Pump() {
  ReadNew(fOutFd, fOut);
  ReadNew(fErrFd, fErr);
}

const std::string& TChildProcess::Output() {
  Pump();
  return fOut;
}

const std::string& TChildProcess::Errors() {
  Pump();
  return fErr;
}

bool TChildProcess::WaitForOutput(std::string_view AText, std::chrono::milliseconds ATimeout) {
  const auto Deadline = TClock::now() + ATimeout;
  while (Output().find(AText) == std::string::npos) {
    if (TClock::now() >= Deadline) return false;
    std::this_thread::sleep_for(cPollStep);
  }
  return true;
}

bool TChildProcess::Running() {
  if (fPid <= 0) return false;
  siginfo_t Info{};
  // WNOWAIT leaves an ended child to be reaped by WaitExit with its status.
  return ::waitid(P_PID, static_cast<id_t>(fPid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == 0;
}

int TChildProcess::WaitExit(std::chrono::milliseconds ATimeout) {
  if (fPid <= 0) return -1;
  const auto Deadline = TClock::now() + ATimeout;
  while (true) {
    int Status = 0;
    // Asked before the deadline is looked at, so even a time-out of 0 gets the code of a child
    // that has already ended.
    if (::waitpid(fPid, &Status, WNOHANG) == fPid) {
      fPid = -1;
      Pump();
      fEndSignal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    if (TClock::now() >= Deadline) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(cPollStep);
  }
}

void TChildProcess::Kill() {
  if (fPid <= 0) return;
  ::kill(fPid, SIGKILL);
  ::waitpid(fPid, nullptr, 0);
  fPid = -1;
  Pump();
}

void TChildProcess::Stop(std::chrono::milliseconds ATimeout) {
  if (fPid <= 0) return;
  ::kill(fPid, SIGTERM);
  WaitExit(ATimeout);
}

void TChildProcess::Signal(int ASignal) {
  // The test on fPid matters: kill with -1 would signal every process the test has the right to
  // signal.
  if (fPid > 0) ::kill(fPid, ASignal);
}

bool FindInPath(const std::string& AName, std::string* AFound) {
  const char* Path = std::getenv("PATH");
  std::stringstream Folders(Path ? Path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string Folder; std::getline(Folders, Folder, ':');) {
    // An empty entry in PATH stands for the current folder.
    const std::string Candidate = (Folder.empty() ? std::string(".") : Folder) + "/" + AName;
    if (::access(Candidate.c_str(), X_OK) == 0) {
      if (AFound) *AFound = Candidate;
      return true;
    }
  }
  return false;
}

std::vector<std::string> LinesWith(const std::string& AText, std::string_view AMarker) {
  std::vector<std::string> Found;
  std::stringstream Lines(AText);
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.find(AMarker) != std::string::npos) Found.push_back(Line);
  return Found;
}

}  // namespace TestSupport
