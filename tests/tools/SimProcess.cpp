#include "SimProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace SwitchSimTest {

namespace {

using TClock = std::chrono::steady_clock;

TClock::time_point Deadline() { return TClock::now() + std::chrono::milliseconds(cTimeoutMs); }

int MsLeft(TClock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in Address(const std::string& AAddress, std::uint16_t APort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(APort);
  inet_pton(AF_INET, AAddress.c_str(), &address.sin_addr);
  return address;
}

}  // namespace

TSimProcess::~TSimProcess() {
  if (fPid > 0) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
  if (fOutFd >= 0) close(fOutFd);
  if (fErrFd >= 0) close(fErrFd);
}

void TSimProcess::Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv) {
  if (fOutFd >= 0) close(fOutFd);
  if (fErrFd >= 0) close(fErrFd);
  fOut.clear();
  fErr.clear();
  // Files, not pipes: a simulator that logs a lot never blocks on a test that is busy elsewhere.
  fOutFd = memfd_create("switchsim-stdout", MFD_CLOEXEC);
  fErrFd = memfd_create("switchsim-stderr", MFD_CLOEXEC);
  std::vector<std::string> args{SWITCHSIM_PATH};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env(AEnv);
  // A password in the test's own environment must not leak into a run that sets none.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("PLUGBOARD_SWITCH_PASSWORD=", 0) != 0) env.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  fPid = fork();
  if (fPid == 0) {
    dup2(fOutFd, STDOUT_FILENO);
    dup2(fErrFd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

void TSimProcess::Pump(int AMs) {
  const auto readNew = [](int AFd, std::string& AInto) {
    char buffer[8192];
    ssize_t got;
    while ((got = pread(AFd, buffer, sizeof buffer, static_cast<off_t>(AInto.size()))) > 0) {
      AInto.append(buffer, static_cast<std::size_t>(got));
    }
  };
  const std::size_t before = fOut.size() + fErr.size();
  readNew(fOutFd, fOut);
  readNew(fErrFd, fErr);
  if (fOut.size() + fErr.size() == before && AMs > 0) usleep(static_cast<useconds_t>(AMs) * 1000);
}

bool TSimProcess::WaitForLog(std::string_view AText) {
  const auto deadline = Deadline();
  while (fOut.find(AText) == std::string::npos) {
    if (MsLeft(deadline) == 0) return false;
    Pump(50);
  }
  return true;
}

int TSimProcess::WaitExit() {
  const auto deadline = Deadline();
  while (fPid > 0) {
    int status = 0;
    const pid_t done = waitpid(fPid, &status, WNOHANG);
    if (done == fPid) {
      fPid = -1;
      Pump(0);  // what the child wrote last
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (MsLeft(deadline) == 0) return -1;
    Pump(20);
  }
  return -1;
}

void TSimProcess::Signal(int ASignal) {
  if (fPid > 0) kill(fPid, ASignal);
}

TTestClient::~TTestClient() { Close(); }

bool TTestClient::Connect(const std::string& AAddress, std::uint16_t APort) {
  fFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Address(AAddress, APort);
  return connect(fFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool TTestClient::Send(std::string_view AOctets) {
  while (!AOctets.empty()) {
    const ssize_t sent = send(fFd, AOctets.data(), AOctets.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    AOctets.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool TTestClient::ReadUntil(std::string_view AText) {
  const auto deadline = Deadline();
  while (fReceived.find(AText) == std::string::npos) {
    pollfd fd{fFd, POLLIN, 0};
    if (poll(&fd, 1, MsLeft(deadline)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = recv(fFd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    fReceived.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool TTestClient::ReadUntilClosed() {
  const auto deadline = Deadline();
  while (true) {
    pollfd fd{fFd, POLLIN, 0};
    if (poll(&fd, 1, MsLeft(deadline)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = recv(fFd, buffer, sizeof buffer, 0);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
    fReceived.append(buffer, static_cast<std::size_t>(got));
  }
}

void TTestClient::Abort() {
  const linger hard{1, 0};
  setsockopt(fFd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

void TTestClient::Close() {
  if (fFd >= 0) close(fFd);
  fFd = -1;
}

int ListenOn(const std::string& AAddress, std::uint16_t APort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Address(AAddress, APort);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace SwitchSimTest
