#pragma once
// The far end for socket tests: a listener on 127.0.0.1 port 0 and the
// accepted peer, with reads that wait for a condition under a time limit.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace LoopbackPeer {

constexpr int cWaitMs = 5000;

/// Polls ACondition until it holds or AMs have passed; answers whether it held.
inline bool WaitUntil(const std::function<bool()>& ACondition, int AMs = cWaitMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline sockaddr_in Loopback(std::uint16_t APort) {
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_port = htons(APort);
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Addr;
}

/// One accepted connection, closed when it goes.
class TPeer {
 public:
  explicit TPeer(int AFd = -1) : fFd(AFd) {}
  TPeer(TPeer&& AOther) noexcept : fFd(std::exchange(AOther.fFd, -1)) {}
  TPeer& operator=(TPeer&& AOther) noexcept {
    std::swap(fFd, AOther.fFd);
    return *this;
  }
  ~TPeer() { Close(); }

  int Fd() const { return fFd; }
  bool Valid() const { return fFd >= 0; }

  void Send(const std::string& AOctets) const {
    std::size_t Sent = 0;
    while (Sent < AOctets.size()) {
      const ssize_t N = ::send(fFd, AOctets.data() + Sent, AOctets.size() - Sent, MSG_NOSIGNAL);
      ASSERT_GT(N, 0) << "peer send failed";
      Sent += static_cast<std::size_t>(N);
    }
  }

  /// Reads until AWant octets have come, the stream ends, or time runs out.
  std::string Read(std::size_t AWant, bool* AEof = nullptr, int AMs = cWaitMs) const {
    std::string Got;
    bool Eof = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    char Chunk[65536];
    while (Got.size() < AWant) {
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0) break;
      pollfd Pfd{fFd, POLLIN, 0};
      if (::poll(&Pfd, 1, static_cast<int>(Left.count())) <= 0) continue;
      const ssize_t N = ::recv(fFd, Chunk, sizeof Chunk, 0);
      if (N <= 0) {
        Eof = true;
        break;
      }
      Got.append(Chunk, static_cast<std::size_t>(N));
    }
    if (AEof) *AEof = Eof;
    return Got;
  }

  /// Everything up to the end of the stream; AEof tells whether the end came in time.
  std::string ReadToEof(bool& AEof, int AMs = cWaitMs) const { return Read(std::string::npos, &AEof, AMs); }

  void ShutdownWrite() const { ::shutdown(fFd, SHUT_WR); }

  /// Closes with a reset instead of an orderly end.
  void Reset() {
    linger Linger{1, 0};
    ::setsockopt(fFd, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
    Close();
  }

  void Close() {
    if (fFd >= 0) ::close(fFd);
    fFd = -1;
  }

 private:
  int fFd;
};

/// Listens on 127.0.0.1 on a port the system picks.
class TListener {
 public:
  TListener() {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Addr = Loopback(0);
    if (fFd < 0 || ::bind(fFd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 || ::listen(fFd, 8) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    socklen_t Len = sizeof Addr;
    ::getsockname(fFd, reinterpret_cast<sockaddr*>(&Addr), &Len);
    fPort = ntohs(Addr.sin_port);
  }
  ~TListener() {
    if (fFd >= 0) ::close(fFd);
  }
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  std::uint16_t Port() const { return fPort; }

  bool HasPendingConnection(int AMs = 0) const {
    pollfd Pfd{fFd, POLLIN, 0};
    return ::poll(&Pfd, 1, AMs) > 0;
  }

  TPeer Accept(int AMs = cWaitMs) const {
    if (!HasPendingConnection(AMs)) {
      ADD_FAILURE() << "no connection arrived";
      return TPeer();
    }
    return TPeer(::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  int fFd = -1;
  std::uint16_t fPort = 0;
};

/// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline std::uint16_t ClosedPort() {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Addr = Loopback(0);
  ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
  socklen_t Len = sizeof Addr;
  ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len);
  ::close(Fd);
  return ntohs(Addr.sin_port);
}

/// Octets as a string, for comparisons with what the peer read.
inline std::string Octets(std::initializer_list<int> AValues) {
  std::string S;
  for (int V : AValues) S.push_back(static_cast<char>(V));
  return S;
}

}  // namespace LoopbackPeer
