/*
 * Runs a small TCP server on a thread of its own, which waits in poll() on a wake pipe, the
 * listener and each connection whose client has not ended it. Callers talk to that thread through
 * the pipe: 'r' asks for a reset of the newest connection, another octet ends the loop. The
 * connections, the greeting and the reset counters are shared under fLock. Connections are only
 * ever appended, so an index or descriptor once handed out stays good until destruction.
 */
#include "LoopbackSwitch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

TLoopbackSwitch::TLoopbackSwitch(const char* AAddress, std::uint16_t APort) : fListener(AAddress, APort) {
  if (::pipe2(fWakeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Started last, because Loop uses the pipe and the listener at once.
  fThread = std::jthread([this] { Loop(); });
}

TLoopbackSwitch::~TLoopbackSwitch() {
  const char Octet = 0;
  [[maybe_unused]] const ssize_t Written = ::write(fWakeFds[1], &Octet, 1);
  // The thread must be gone before the pipe it polls is closed.
  fThread.join();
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
    // Only the descriptor is fetched under the lock; sending outside it leaves Loop free to record
    // what arrives meanwhile.
    Fd = fConnections.back().Peer.Fd();
  }
  return TestSupport::SendAll(Fd, AOctets);
}

void TLoopbackSwitch::CloseNewest() {
  std::lock_guard Lock(fLock);
  if (!fConnections.empty()) fConnections.back().Peer.ShutdownWrite();
}

bool TLoopbackSwitch::ResetNewest() {
  // Done by the accept loop's own thread, which also receives on the socket.
  std::unique_lock Lock(fLock);
  if (fConnections.empty()) return false;
  // Read before the reset, since a dissolved socket no longer knows its peer.
  const sockaddr_in Client = TestSupport::OtherEnd(fConnections.back().Peer.Fd());
  const std::uint64_t Wanted = ++fResetsRequested;
  const char Octet = 'r';
  [[maybe_unused]] const ssize_t Written = ::write(fWakeFds[1], &Octet, 1);
  // Waiting releases fLock, which Loop needs to carry out the request. The counters pair each
  // caller with its own reset: the one that drew 2 sleeps on when only 1 is done.
  fResetDone.wait(Lock, [&] { return fResetsDone >= Wanted; });
  Lock.unlock();
  return TestSupport::WaitUntilResetTaken(Client);
}

void TLoopbackSwitch::Loop() {
  for (;;) {
    std::vector<pollfd> Fds{{fWakeFds[0], POLLIN, 0}, {fListener.Fd(), POLLIN, 0}};
    std::vector<std::size_t> Index;
    {
      std::lock_guard Lock(fLock);
      for (std::size_t I = 0; I < fConnections.size(); ++I) {
        // An ended connection would stay readable and make poll() return at once, over and over.
        if (fConnections[I].ClientClosed) continue;
        Fds.push_back({fConnections[I].Peer.Fd(), POLLIN, 0});
        Index.push_back(I);
      }
    }
    if (::poll(Fds.data(), Fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Fds[0].revents) {
      char Octet = 0;
      if (::read(fWakeFds[0], &Octet, 1) == 1 && Octet == 'r') {
        std::lock_guard Lock(fLock);
        // Dissolving the association of an established TCP socket sends a
        // reset without closing the descriptor.
        if (!fConnections.empty()) {
          sockaddr Unspec{};
          Unspec.sa_family = AF_UNSPEC;
          ::connect(fConnections.back().Peer.Fd(), &Unspec, sizeof Unspec);
        }
        ++fResetsDone;
        fResetDone.notify_all();
        continue;
      }
      return;
    }
    if (Fds[1].revents & POLLIN) {
      TestSupport::TPeer Peer = fListener.TryAccept();
      if (Peer.Valid()) {
        // Taken before the move hands Peer over to the list.
        const int Fd = Peer.Fd();
        std::string Greeting;
        {
          std::lock_guard Lock(fLock);
          fConnections.push_back({std::move(Peer), {}});
          Greeting = fGreeting;
        }
        if (!Greeting.empty()) TestSupport::SendAll(Fd, Greeting);
      }
    }
    for (std::size_t P = 2; P < Fds.size(); ++P) {
      if (!Fds[P].revents) continue;
      char Buffer[65536];
      const ssize_t N = ::recv(Fds[P].fd, Buffer, sizeof Buffer, 0);
      std::lock_guard Lock(fLock);
      // Slots 0 and 1 are the pipe and the listener. If connection 0 has ended, Fds[2] belongs to
      // connection 1, and Index[0] says so.
      auto& C = fConnections[Index[P - 2]];
      if (N > 0)
        C.Received.append(Buffer, static_cast<std::size_t>(N));
      else if (N == 0 || (errno != EINTR && errno != EAGAIN))
        C.ClientClosed = true;
    }
  }
}
