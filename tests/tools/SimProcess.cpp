#include "SimProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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

void TSimProcess::Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv) {
  std::vector<std::string> argv{SWITCHSIM_PATH};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  // A password in the test's own environment must not leak into a run that sets none.
  std::vector<std::string> env{"PLUGBOARD_SWITCH_PASSWORD"};
  env.insert(env.end(), AEnv.begin(), AEnv.end());
  fChild.Start(argv, env);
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
