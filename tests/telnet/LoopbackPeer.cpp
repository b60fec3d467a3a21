/*
 * Keeps one listening socket for the object's whole life and at most one accepted connection, on
 * which sending, receiving and closing work. Accept must succeed before Send, and calling it again
 * replaces the connection. Receive and SeesEndOfStream turn their time-out into a fixed deadline,
 * so octets that trickle in do not extend the wait.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// Never returns a negative number, which poll would take as a wait without end.
int RemainingMs(std::chrono::steady_clock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TLoopbackPeer::TLoopbackPeer() {
  fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so bind lets the system choose one, and getsockname reads it back into
  // address.
  if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fListener, 16) != 0 ||
      ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback listener failed");
  }
  fPort = ntohs(address.sin_port);
}

TLoopbackPeer::~TLoopbackPeer() {
  Close();
  if (fListener >= 0) ::close(fListener);
}

bool TLoopbackPeer::Accept(int ATimeoutMs) {
  Close();
  pollfd entry{fListener, POLLIN, 0};
  if (::poll(&entry, 1, ATimeoutMs) != 1) return false;
  fConnection = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
  return fConnection >= 0;
}

void TLoopbackPeer::Send(const std::string& AOctets) {
  std::size_t sent = 0;
  while (sent < AOctets.size()) {
    // One send may take only part of the octets, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fConnection, AOctets.data() + sent, AOctets.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("peer send failed");
    sent += static_cast<std::size_t>(n);
  }
}

std::string TLoopbackPeer::Receive(std::size_t AExpected, int ATimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  std::string received;
  char buffer[65536];
  while (received.size() < AExpected) {
    pollfd entry{fConnection, POLLIN, 0};
    if (::poll(&entry, 1, RemainingMs(deadline)) != 1) break;
    // Takes whatever has arrived, so the result can be longer than AExpected; after a time-out, a
    // close or an error it is shorter.
    const ssize_t n = ::recv(fConnection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

bool TLoopbackPeer::SeesEndOfStream(int ATimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  char buffer[4096];
  for (;;) {
    pollfd entry{fConnection, POLLIN, 0};
    if (::poll(&entry, 1, RemainingMs(deadline)) != 1) return false;
    // Octets still arriving are read and dropped until the end shows as 0. A reset is an error,
    // not an end of stream, and gives false.
    const ssize_t n = ::recv(fConnection, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

void TLoopbackPeer::Close() {
  if (fConnection >= 0) ::close(fConnection);
  // Keeps a second Close from closing a descriptor number that the system may have given out
  // again.
  fConnection = -1;
}

void TLoopbackPeer::Reset() {
  if (fConnection < 0) return;
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
  linger option{1, 0};
  ::setsockopt(fConnection, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  Close();
}
