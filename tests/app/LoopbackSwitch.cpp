#include "LoopbackSwitch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

TLoopbackSwitch::TLoopbackSwitch(const char* AAddress, std::uint16_t APort) {
  fListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int On = 1;
  ::setsockopt(fListenFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  ::inet_pton(AF_INET, AAddress, &Address.sin_addr);
  if (::bind(fListenFd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || ::listen(fListenFd, 8) != 0) {
    const std::string Why = std::strerror(errno);
    ::close(fListenFd);
    throw std::runtime_error(std::string("cannot listen on ") + AAddress + ": " + Why);
  }
  if (::pipe2(fWakeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fThread = std::thread([this] { Loop(); });
}

TLoopbackSwitch::~TLoopbackSwitch() {
  const char Octet = 0;
  [[maybe_unused]] const ssize_t Written = ::write(fWakeFds[1], &Octet, 1);
  fThread.join();
  for (const auto& C : fConnections) ::close(C.Fd);
  ::close(fListenFd);
  ::close(fWakeFds[0]);
  ::close(fWakeFds[1]);
}

void TLoopbackSwitch::SetGreeting(std::string AOctets) {
  std::lock_guard Lock(fLock);
  fGreeting = std::move(AOctets);
}

std::size_t TLoopbackSwitch::ConnectionCount() const {
  std::lock_guard Lock(fLock);
  return fConnections.size();
}

std::string TLoopbackSwitch::Received(std::size_t AIndex) const {
  std::lock_guard Lock(fLock);
  return AIndex < fConnections.size() ? fConnections[AIndex].Received : std::string();
}

bool TLoopbackSwitch::ClientClosed(std::size_t AIndex) const {
  std::lock_guard Lock(fLock);
  return AIndex < fConnections.size() && fConnections[AIndex].ClientClosed;
}

bool TLoopbackSwitch::Send(const std::string& AOctets) {
  int Fd;
  {
    std::lock_guard Lock(fLock);
    if (fConnections.empty()) return false;
    Fd = fConnections.back().Fd;
  }
  std::size_t Done = 0;
  while (Done < AOctets.size()) {
    const ssize_t N = ::send(Fd, AOctets.data() + Done, AOctets.size() - Done, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

void TLoopbackSwitch::CloseNewest() {
  std::lock_guard Lock(fLock);
  if (!fConnections.empty()) ::shutdown(fConnections.back().Fd, SHUT_WR);
}

void TLoopbackSwitch::Loop() {
  for (;;) {
    std::vector<pollfd> Fds{{fWakeFds[0], POLLIN, 0}, {fListenFd, POLLIN, 0}};
    std::vector<std::size_t> Index;
    {
      std::lock_guard Lock(fLock);
      for (std::size_t I = 0; I < fConnections.size(); ++I) {
        if (fConnections[I].ClientClosed) continue;
        Fds.push_back({fConnections[I].Fd, POLLIN, 0});
        Index.push_back(I);
      }
    }
    if (::poll(Fds.data(), Fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Fds[0].revents) return;
    if (Fds[1].revents & POLLIN) {
      const int Fd = ::accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (Fd >= 0) {
        std::string Greeting;
        {
          std::lock_guard Lock(fLock);
          fConnections.push_back({Fd, {}});
          Greeting = fGreeting;
        }
        if (!Greeting.empty()) ::send(Fd, Greeting.data(), Greeting.size(), MSG_NOSIGNAL);
      }
    }
    for (std::size_t P = 2; P < Fds.size(); ++P) {
      if (!Fds[P].revents) continue;
      char Buffer[65536];
      const ssize_t N = ::recv(Fds[P].fd, Buffer, sizeof Buffer, 0);
      std::lock_guard Lock(fLock);
      auto& C = fConnections[Index[P - 2]];
      if (N > 0)
        C.Received.append(Buffer, static_cast<std::size_t>(N));
      else if (N == 0 || (errno != EINTR && errno != EAGAIN))
        C.ClientClosed = true;
    }
  }
}

std::string Hex(const std::string& AOctets) {
  std::string Text;
  char Pair[4];
  for (const unsigned char Octet : AOctets) {
    std::snprintf(Pair, sizeof Pair, Text.empty() ? "%02X" : " %02X", Octet);
    Text += Pair;
  }
  return Text;
}
