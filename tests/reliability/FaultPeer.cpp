#include "FaultPeer.h"

#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

int RemainingMs(TClock::time_point ADeadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now());
  return Left.count() > 0 ? static_cast<int>(Left.count()) : 0;
}

}  // namespace

TFaultPeer::TFaultPeer(const char* AAddress, std::uint16_t APort, int ARecvBuffer)
    : fListener(AAddress, APort, 16, ARecvBuffer) {}

TFaultPeer::~TFaultPeer() {
  if (fConnection >= 0) ::close(fConnection);
}

bool TFaultPeer::Accept(int ATimeoutMs) {
  if (fConnection >= 0) ::close(fConnection);
  fConnection = -1;
  fReceived.clear();
  fSawEnd = false;
  fConnection = fListener.TryAccept(ATimeoutMs).Release();
  return fConnection >= 0;
}

bool TFaultPeer::Send(const std::string& AOctets) { return TestSupport::SendAll(fConnection, AOctets); }

std::size_t TFaultPeer::SendSome(const char* AData, std::size_t ALength) {
  const ssize_t N = ::send(fConnection, AData, ALength, MSG_NOSIGNAL | MSG_DONTWAIT);
  return N > 0 ? static_cast<std::size_t>(N) : 0;
}

bool TFaultPeer::Poll() {
  if (fConnection < 0 || fSawEnd) return false;
  char Buffer[65536];
  // Acknowledge at once, as a switch on a real network would well before the
  // client's next small write: a delayed acknowledgement holds that write back
  // (Nagle) for up to 40 ms, which is all the time a loopback cycle takes.
  const int One = 1;
  ::setsockopt(fConnection, IPPROTO_TCP, TCP_QUICKACK, &One, sizeof One);
  for (;;) {
    const ssize_t N = ::recv(fConnection, Buffer, sizeof Buffer, MSG_DONTWAIT);
    if (N > 0) {
      fReceived.append(Buffer, static_cast<std::size_t>(N));
      continue;
    }
    if (N < 0 && errno == EINTR) continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    fSawEnd = true;  // end of stream, or the connection failed
    return false;
  }
}

bool TFaultPeer::WaitForOctets(std::size_t ACount, int ATimeoutMs) {
  const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (fReceived.size() < ACount) {
    if (!Poll() && fReceived.size() < ACount) return false;
    if (fReceived.size() >= ACount) break;
    pollfd Entry{fConnection, POLLIN, 0};
    if (::poll(&Entry, 1, RemainingMs(Deadline)) == 0) return false;
  }
  return true;
}

bool TFaultPeer::WaitForEnd(int ATimeoutMs) {
  const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (Poll()) {
    pollfd Entry{fConnection, POLLIN, 0};
    if (::poll(&Entry, 1, RemainingMs(Deadline)) == 0) return false;
  }
  return fSawEnd;
}

void TFaultPeer::Close() {
  if (fConnection < 0) return;
  ::shutdown(fConnection, SHUT_WR);
  ::close(fConnection);
  fConnection = -1;
}

void TFaultPeer::ShutdownSend() {
  if (fConnection >= 0) ::shutdown(fConnection, SHUT_WR);
}

void TFaultPeer::Reset() {
  if (fConnection < 0) return;
  const linger Linger{1, 0};
  ::setsockopt(fConnection, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
  ::close(fConnection);
  fConnection = -1;
}
