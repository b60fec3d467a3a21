/*
 * Opens TCP sockets for tests and moves octets over them under time limits. A TListener hands its
 * connections on as TPeer objects, which own their descriptors, as does Connect from the client's
 * side. The timed receives of TPeer go through ReceiveInto, which turns one deadline into repeated
 * polls and tells an ended stream, an error and neither apart. Listeners throw when they cannot be
 * set up, whereas Send, Accept and a Connect to an address outside loopback record a failure in
 * the running test and go on.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "TcpTable.h"

namespace TestSupport {

namespace {

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point ADeadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return Left > 0 ? static_cast<int>(Left) : 0;
}

// Port 1234 is the switch's login port; its addresses are listed once, for
// scripts/test.sh's check before the tests, in tests/login-addresses.txt.
constexpr std::uint16_t cLoginPort = 1234;
struct TRange {
  int First, Last;
};
constexpr TRange cLoginRanges[] = {PLUGBOARD_LOGIN_RANGES};

bool IsListedLoginAddress(const in_addr& AAddress) {
  const std::uint32_t Host = ntohl(AAddress.s_addr);
  if ((Host >> 8) != 0x7F0000) return false;  // 127.0.0.N
  const int N = static_cast<int>(Host & 0xFF);
  for (const TRange& Range : cLoginRanges)
    if (N >= Range.First && N <= Range.Last) return true;
  return false;
}

// AAddress (IPv4 or IPv6) and APort as a socket address; false when AAddress is neither.
bool SocketAddress(const char* AAddress, std::uint16_t APort, sockaddr_storage& AInto, socklen_t& ALength) {
  AInto = {};
  auto* V4 = reinterpret_cast<sockaddr_in*>(&AInto);
  if (::inet_pton(AF_INET, AAddress, &V4->sin_addr) == 1) {
    V4->sin_family = AF_INET;
    V4->sin_port = htons(APort);
    ALength = sizeof(sockaddr_in);
    return true;
  }
  auto* V6 = reinterpret_cast<sockaddr_in6*>(&AInto);
  if (::inet_pton(AF_INET6, AAddress, &V6->sin6_addr) == 1) {
    V6->sin6_family = AF_INET6;
    V6->sin6_port = htons(APort);
    ALength = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

std::uint16_t PortOf(const sockaddr_storage& AAddress) {
  return ntohs(AAddress.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&AAddress)->sin6_port
                                              : reinterpret_cast<const sockaddr_in*>(&AAddress)->sin_port);
}

bool IsLoopback(const sockaddr_storage& AAddress) {
  if (AAddress.ss_family == AF_INET6) {
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&AAddress)->sin6_addr);
  }
  return (ntohl(reinterpret_cast<const sockaddr_in*>(&AAddress)->sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

bool SendAll(int AFd, std::string_view AOctets) {
  while (!AOctets.empty()) {
    // send may take only part; remove_prefix then leaves the rest for the next round. A signal
    // that interrupts the call is no failure, so the same octets are tried again.
    const ssize_t N = ::send(AFd, AOctets.data(), AOctets.size(), MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    AOctets.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

// AOther is left with -1, so its destructor does not close the descriptor that moved here.
TPeer::TPeer(TPeer&& AOther) noexcept : fFd(std::exchange(AOther.fFd, -1)) {}

TPeer& TPeer::operator=(TPeer&& AOther) noexcept {
  // The old connection goes with AOther.
  std::swap(fFd, AOther.fFd);
  return *this;
}

void TPeer::Send(std::string_view AOctets) const {
  if (!SendAll(fFd, AOctets)) ADD_FAILURE() << "peer send failed";
}

std::size_t TPeer::SendSome(std::string_view AOctets) const {
  const ssize_t N = ::send(fFd, AOctets.data(), AOctets.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return N > 0 ? static_cast<std::size_t>(N) : 0;
}

bool TPeer::ReceiveAvailable(std::string& AInto) const {
  if (fFd < 0) return false;
  char Chunk[65536];
  for (;;) {
    const ssize_t N = ::recv(fFd, Chunk, sizeof Chunk, MSG_DONTWAIT);
    if (N > 0) {
      AInto.append(Chunk, static_cast<std::size_t>(N));
      continue;
    }
    if (N < 0 && errno == EINTR) continue;
    // Only an empty queue on a live connection gives true. An N of 0 is the end of the stream;
    // what came before it has already been appended.
    return N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

TPeer::TEnd TPeer::ReceiveInto(std::string& AInto, std::size_t AWant, int AMs) const {
  const auto Deadline = TClock::now() + std::chrono::milliseconds(AMs);
  char Chunk[65536];
  // AWant is compared with the whole of AInto, including what it held on entry, and is a minimum:
  // one recv may bring up to 65536 octets, so the text can come out longer. std::string::npos is
  // never reached and so means until the end.
  while (AInto.size() < AWant) {
    const int Left = MsLeft(Deadline);
    if (Left <= 0) break;
    pollfd Pfd{fFd, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check, which then decides
    // whether to wait on.
    if (::poll(&Pfd, 1, Left) <= 0) continue;
    const ssize_t N = ::recv(fFd, Chunk, sizeof Chunk, 0);
    if (N == 0) return TEnd::enStream;
    if (N < 0) return TEnd::enError;
    AInto.append(Chunk, static_cast<std::size_t>(N));
  }
  return TEnd::enNone;
}

std::string TPeer::Receive(std::size_t AWant, int AMs) const {
  std::string Got;
  ReceiveInto(Got, AWant, AMs);
  return Got;
}

std::string TPeer::ReceiveLines(std::size_t ALines) const {
  std::string Got;
  const auto Deadline = std::chrono::steady_clock::now() + cPatience;
  while (static_cast<std::size_t>(std::count(Got.begin(), Got.end(), '\n')) < ALines &&
         std::chrono::steady_clock::now() < Deadline) {
    // Asks for one octet more than there is: with 2 octets held it wants 3, so the call returns
    // with the next arrival and the newlines are counted anew.
    if (ReceiveInto(Got, Got.size() + 1, cPatienceMs) != TEnd::enNone) break;
  }
  return Got;
}

std::string TPeer::ReceiveToEnd(bool& AEnded, int AMs) const {
  std::string Got;
  AEnded = ReceiveInto(Got, std::string::npos, AMs) != TEnd::enNone;
  return Got;
}

bool TPeer::SeesEndOfStream(int AMs) const {
  std::string Dropped;
  return ReceiveInto(Dropped, std::string::npos, AMs) == TEnd::enStream;
}

void TPeer::ShutdownWrite() const { ::shutdown(fFd, SHUT_WR); }

void TPeer::Reset() {
  if (fFd < 0) return;
  // Linger switched on with a time of 0 makes close drop unsent data and send a reset.
  linger Linger{1, 0};
  ::setsockopt(fFd, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
  Close();
}

bool TPeer::ResetUntilTaken() {
  // Asked before Reset, since the address cannot be had from a closed descriptor.
  const sockaddr_in Client = OtherEnd(fFd);
  Reset();
  return WaitUntilResetTaken(Client);
}

sockaddr_in OtherEnd(int AFd) {
  sockaddr_in End{};
  socklen_t Length = sizeof End;
  if (::getpeername(AFd, reinterpret_cast<sockaddr*>(&End), &Length) != 0) End = {};
  return End;
}

bool WaitUntilResetTaken(const sockaddr_in& AEnd, int AMs) {
  if (AEnd.sin_port == 0) return false;
  const std::string Local = TcpTableEnd(AEnd.sin_addr, ntohs(AEnd.sin_port));
  // Matches on the local end, so this finds the socket at AEnd and not the one opposite, which has
  // that address as its remote end. A socket gone from the table counts as having taken the reset.
  const auto StillEstablished = [&] {
    for (const TTcpEntry& Entry : TcpTable()) {
      // A reset takes the socket out of both.
      if (Entry.fLocal == Local && (Entry.Is(TTcpState::tsEstablished) || Entry.Is(TTcpState::tsCloseWait))) return true;
    }
    return false;
  };
  return WaitUntil([&] { return !StillEstablished(); }, AMs);
}

void TPeer::Close() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

TListener::TListener(const char* AAddress, std::uint16_t APort, int ABacklog, int ARecvBuffer) {
  sockaddr_storage Addr{};
  socklen_t Len = 0;
  if (!SocketAddress(AAddress, APort, Addr, Len)) {
    throw std::runtime_error(std::string("cannot listen on ") + AAddress + ": not an IPv4 or IPv6 address");
  }
  if (APort == cLoginPort && (Addr.ss_family != AF_INET ||
                              !IsListedLoginAddress(reinterpret_cast<const sockaddr_in*>(&Addr)->sin_addr))) {
    throw std::runtime_error(std::string(AAddress) + " is not listed in tests/login-addresses.txt");
  }
  fFd = ::socket(Addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A fixed port is used by one test after another: let it be bound again at once.
  const int On = 1;
  if (APort != 0) ::setsockopt(fFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  if (ARecvBuffer > 0) ::setsockopt(fFd, SOL_SOCKET, SO_RCVBUF, &ARecvBuffer, sizeof ARecvBuffer);
  if (fFd < 0 || ::bind(fFd, reinterpret_cast<sockaddr*>(&Addr), Len) != 0 || ::listen(fFd, ABacklog) != 0 ||
      ::getsockname(fFd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
    // Kept before close, which may change errno. The descriptor must be closed here because a
    // constructor that throws gets no destructor call.
    const std::string Why = std::strerror(errno);
    if (fFd >= 0) ::close(fFd);
    throw std::runtime_error(std::string("cannot listen on ") + AAddress + ": " + Why);
  }
  // getsockname has overwritten Addr, so this is the real port even when APort was 0.
  fPort = PortOf(Addr);
}

TListener::~TListener() { ::close(fFd); }

bool TListener::HasPendingConnection(int AMs) const {
  pollfd Pfd{fFd, POLLIN, 0};
  return ::poll(&Pfd, 1, AMs) > 0;
}

TPeer TListener::TryAccept(int AMs) const {
  if (!HasPendingConnection(AMs)) return TPeer();
  return TPeer(::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC));
}

TPeer TListener::Accept(int AMs) const {
  TPeer Peer = TryAccept(AMs);
  if (!Peer.Valid()) ADD_FAILURE() << "no connection arrived";
  return Peer;
}

TPeer Connect(const char* AAddress, std::uint16_t APort) {
  sockaddr_storage Addr{};
  socklen_t Len = 0;
  // Tests talk to loopback only (127.0.0.0/8, ::1).
  if (!SocketAddress(AAddress, APort, Addr, Len) || !IsLoopback(Addr)) {
    ADD_FAILURE() << AAddress << " is not a loopback address";
    return TPeer();
  }
  // Owned by Peer from the start, so the return after a failed connect closes it.
  TPeer Peer(::socket(Addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!Peer.Valid() || ::connect(Peer.Fd(), reinterpret_cast<const sockaddr*>(&Addr), Len) != 0) return TPeer();
  return Peer;
}

TSilentListener::TSilentListener(const char* AAddress, std::uint16_t APort) : fListener(AAddress, APort, 0) {
  sockaddr_storage Addr{};
  socklen_t Len = 0;
  SocketAddress(AAddress, fListener.Port(), Addr, Len);
  // Backlog 0 holds one completed connection on Linux (a few elsewhere): connect
  // until one is left without an answer; from then on every SYN is dropped.
  for (int Attempt = 0; Attempt < 16; ++Attempt) {
    const int Fd = ::socket(Addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0) break;
    fFillers.push_back(Fd);
    if (::connect(Fd, reinterpret_cast<const sockaddr*>(&Addr), Len) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd Pfd{Fd, POLLOUT, 0};
    // Silence for 200 ms leaves this filler pending and ends the constructor; a connection that
    // completes sooner leads to another attempt.
    if (::poll(&Pfd, 1, 200) == 0) return;  // unanswered: the backlog is full
  }
  // The destructor does not run after a throw here, so the fillers are closed by hand; fListener,
  // already built, is destroyed by the language.
  for (const int Fd : fFillers) ::close(Fd);
  throw std::runtime_error("could not fill the backlog of a loopback listener");
}

TSilentListener::~TSilentListener() {
  for (const int Fd : fFillers) ::close(Fd);
}

std::uint16_t ClosedPort() {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free one and getsockname reads which. listen is never called
  // on it.
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
  socklen_t Len = sizeof Addr;
  ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len);
  ::close(Fd);
  return ntohs(Addr.sin_port);
}

bool IPv6LoopbackUsable() {
  const int Fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  sockaddr_in6 Addr{};
  Addr.sin6_family = AF_INET6;
  Addr.sin6_addr = in6addr_loopback;
  // A kernel may offer IPv6 sockets and still have no ::1, so creating the socket is not proof
  // enough.
  const bool Bound = ::bind(Fd, reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr) == 0;
  ::close(Fd);
  return Bound;
}

std::string Hex(const std::string& AOctets) {
  std::string Text;
  char Pair[4];
  // As unsigned char, octets from 0x80 up stay two digits; a signed char would widen to a negative
  // int, 0x80 to FFFFFF80. Pair has room for a space, two digits and the closing zero.
  for (const unsigned char Octet : AOctets) {
    std::snprintf(Pair, sizeof Pair, Text.empty() ? "%02X" : " %02X", Octet);
    Text += Pair;
  }
  return Text;
}

}  // namespace TestSupport
