#include "IdIOHandlerSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "HostLookup.h"
#include "IdException.h"
#include "SocketError.h"

namespace {

// One connection's descriptors. A thread that waits, receives or sends outside
// the state lock holds a reference ("pin"), so the descriptors are released by
// whoever lets go last: Close never pulls a socket out from under a poll, recv
// or send, and no call ever reaches a reused descriptor number.
struct TConnection {
  int Socket = -1;
  int Wake = -1;  // eventfd, signalled by Close so that pollers return at once

  TConnection() = default;
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
  ~TConnection() {
    if (Socket >= 0) ::close(Socket);
    if (Wake >= 0) ::close(Wake);
  }
};

using TConnectionPtr = std::shared_ptr<TConnection>;

bool EqualsIgnoreCaseAscii(const std::string& A, const char* B) {
  std::size_t I = 0;
  for (; I < A.size() && B[I] != '\0'; ++I) {
    char C = A[I];
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    if (C != B[I]) return false;
  }
  return I == A.size() && B[I] == '\0';
}

// Four decimal numbers 0..255 separated by points, nothing else.
bool ParseDottedQuad(const std::string& AText, in_addr& AAddr) {
  std::uint32_t Value = 0;
  std::size_t Pos = 0;
  for (int Part = 0; Part < 4; ++Part) {
    if (Part > 0) {
      if (Pos >= AText.size() || AText[Pos] != '.') return false;
      ++Pos;
    }
    std::size_t Digits = 0;
    unsigned Number = 0;
    while (Pos < AText.size() && AText[Pos] >= '0' && AText[Pos] <= '9' && Digits < 4) {
      Number = Number * 10 + static_cast<unsigned>(AText[Pos] - '0');
      ++Pos;
      ++Digits;
    }
    if (Digits == 0 || Digits > 3 || Number > 255) return false;
    Value = (Value << 8) | Number;
  }
  if (Pos != AText.size()) return false;
  AAddr.s_addr = htonl(Value);
  return true;
}

// The host text as ASCII; raises 11001 when it cannot be.
std::string AsciiHost(const std::u16string& AHost) {
  std::string Host;
  Host.reserve(AHost.size());
  for (char16_t C : AHost) {
    // A name with characters outside ASCII (or a NUL, which would cut the
    // name short) can never be found.
    if (C == 0 || C > 127) IdSocketError::Raise(IdSocketError::WSAHOST_NOT_FOUND);
    Host.push_back(static_cast<char>(C));
  }
  return Host;
}

// Host text to an IPv4 address; raises 11001 when it does not resolve.
in_addr ResolveHost(const std::u16string& AHost) {
  const std::string Host = AsciiHost(AHost);
  in_addr Addr{};
  if (EqualsIgnoreCaseAscii(Host, "LOCALHOST")) {
    Addr.s_addr = htonl(INADDR_LOOPBACK);
    return Addr;
  }
  if (ParseDottedQuad(Host, Addr)) return Addr;

  const int Rc = LookupHost(Host, Addr);
  if (Rc != 0) IdSocketError::Raise(IdSocketError::FromLookupError(Rc));
  return Addr;
}

// Looks at the socket without taking anything: > 0 octets wait, 0 the peer
// ended the stream, < 0 an error (its errno in AError; EAGAIN: nothing yet).
// A pending socket error is consumed by the look, so it must be acted on.
ssize_t Peek(int ASocket, int& AError) {
  char Octet;
  ssize_t N;
  do {
    N = ::recv(ASocket, &Octet, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (N < 0 && errno == EINTR);
  AError = N < 0 ? errno : 0;
  return N;
}

using TClock = std::chrono::steady_clock;

// Blocking connect. An interrupted connect goes on in the background; wait for its result.
void ConnectSocket(int ASocket, const sockaddr_in& AAddr) {
  if (::connect(ASocket, reinterpret_cast<const sockaddr*>(&AAddr), sizeof AAddr) == 0) return;
  if (errno != EINTR) IdSocketError::RaiseErrno(errno);
  for (;;) {
    pollfd Pfd{ASocket, POLLOUT, 0};
    const int Rc = ::poll(&Pfd, 1, -1);
    if (Rc < 0 && errno == EINTR) continue;
    if (Rc < 0) IdSocketError::RaiseErrno(errno);
    int Error = 0;
    socklen_t Len = sizeof Error;
    if (::getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &Error, &Len) != 0) IdSocketError::RaiseErrno(errno);
    if (Error != 0) IdSocketError::RaiseErrno(Error);
    return;
  }
}

}  // namespace

struct TIdIOHandlerSocket::TState {
  // Guards everything below it up to the read lock. Never held across a
  // blocking poll, connect or send.
  mutable std::mutex Lock;
  TConnectionPtr Connection;  // set while open
  bool ClosedGracefully = false;
  std::vector<std::uint8_t> InputBuffer;
  std::u16string Host;
  std::uint16_t Port = 0;

  // Serialises receive + append so octets enter the buffer in arrival order.
  std::mutex ReadLock;
  // Serialises writes so that two writers never interleave on the wire.
  std::mutex WriteLock;

  // Shuts the sending direction, wakes pollers and drops the handler's own
  // reference; the descriptors go when the last pin lets go. Lock held.
  void CloseLocked() {
    if (!Connection) return;
    ::shutdown(Connection->Socket, SHUT_WR);
    const std::uint64_t One = 1;
    [[maybe_unused]] const ssize_t Ignored = ::write(Connection->Wake, &One, sizeof One);
    Connection.reset();
  }

  TConnectionPtr Pin() const {
    std::lock_guard Guard(Lock);
    return Connection;
  }

  // One non-blocking receive on APinned, appended under the read lock.
  // Answers whether octets were appended.
  bool Receive(const TConnectionPtr& APinned);
  // What a receive of N octets (or an error AError) means for the connection:
  // octets join the input buffer, 0 marks the peer's close, an error is
  // raised (10053 and 10058 count as a close). Lock held.
  bool Take(const TConnectionPtr& APinned, const std::uint8_t* AOctets, ssize_t N, int AError);
};

bool TIdIOHandlerSocket::TState::Receive(const TConnectionPtr& APinned) {
  std::lock_guard ReadGuard(ReadLock);
  std::uint8_t Chunk[RecvBufferSize];
  ssize_t N;
  do {
    N = ::recv(APinned->Socket, Chunk, sizeof Chunk, MSG_DONTWAIT);
  } while (N < 0 && errno == EINTR);
  const int Error = errno;

  std::lock_guard Guard(Lock);
  return Take(APinned, Chunk, N, Error);
}

bool TIdIOHandlerSocket::TState::Take(const TConnectionPtr& APinned, const std::uint8_t* AOctets, ssize_t N,
                                      int AError) {
  // The connection was closed (and maybe a new one opened) meanwhile: what
  // this receive got belongs to nobody any more.
  if (Connection != APinned) return false;
  if (N > 0) {
    InputBuffer.insert(InputBuffer.end(), AOctets, AOctets + N);
    return true;
  }
  if (N == 0) {
    ClosedGracefully = true;
    CloseLocked();
    return false;
  }
  if (AError == EAGAIN || AError == EWOULDBLOCK) return false;  // another thread took it
  const int Wsa = IdSocketError::FromErrno(AError);
  if (Wsa == IdSocketError::WSAECONNABORTED || Wsa == IdSocketError::WSAESHUTDOWN) {
    ClosedGracefully = true;
    CloseLocked();
    if (!InputBuffer.empty()) return false;
  }
  IdSocketError::Raise(Wsa);
}

TIdIOHandlerSocket::TIdIOHandlerSocket() : f(std::make_unique<TState>()) {}

TIdIOHandlerSocket::~TIdIOHandlerSocket() { Close(); }

void TIdIOHandlerSocket::SetDestination(const std::u16string& AHost, std::uint16_t APort) {
  std::lock_guard Guard(f->Lock);
  f->Host = AHost;
  f->Port = APort;
}

void TIdIOHandlerSocket::Open() {
  auto Connection = std::make_shared<TConnection>();
  std::u16string Host;
  std::uint16_t Port;
  {
    std::lock_guard Guard(f->Lock);
    f->CloseLocked();
    f->InputBuffer.clear();
    f->ClosedGracefully = false;
    Host = f->Host;
    Port = f->Port;
  }

  Connection->Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Connection->Socket < 0) IdSocketError::RaiseErrno(errno);
  Connection->Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Connection->Wake < 0) IdSocketError::RaiseErrno(errno);
  {
    std::lock_guard Guard(f->Lock);
    f->Connection = Connection;
  }

  try {
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(Port);
    Addr.sin_addr = ResolveHost(Host);
    ConnectSocket(Connection->Socket, Addr);
  } catch (...) {
    std::lock_guard Guard(f->Lock);
    if (f->Connection == Connection) f->CloseLocked();
    throw;
  }
}

void TIdIOHandlerSocket::Close() {
  std::lock_guard Guard(f->Lock);
  f->CloseLocked();
}

bool TIdIOHandlerSocket::Opened() const {
  std::lock_guard Guard(f->Lock);
  return f->Connection != nullptr;
}

bool TIdIOHandlerSocket::Connected() {
  if (TConnectionPtr Pinned = f->Pin()) {
    pollfd Pfd{Pinned->Socket, POLLIN, 0};
    int Rc;
    do {
      Rc = ::poll(&Pfd, 1, 0);
    } while (Rc < 0 && errno == EINTR);
    // Octets waiting in the socket already make the answer true: leave them
    // to the reader, one receive per pass. Taken here (the decoder asks before
    // every reply), a stream dense with negotiations made each chunk larger
    // than the last, without bound. Only the end of the stream or an error is
    // taken in. The look itself consumes a pending error (a reset), so the
    // error it sees is raised here, once; the next look finds the stream ended.
    if (Rc > 0) {
      std::lock_guard ReadGuard(f->ReadLock);
      int Error = 0;
      const ssize_t N = Peek(Pinned->Socket, Error);
      if (N <= 0) {
        std::lock_guard Guard(f->Lock);
        f->Take(Pinned, nullptr, N, Error);
      }
    }
  }
  std::lock_guard Guard(f->Lock);
  return (f->Connection != nullptr && !f->ClosedGracefully) || !f->InputBuffer.empty();
}

void TIdIOHandlerSocket::WriteLn(const std::u16string& AText) {
  std::vector<std::uint8_t> Octets;
  Octets.reserve(AText.size() + 2);
  for (char16_t C : AText) Octets.push_back(C > 127 ? std::uint8_t{'?'} : static_cast<std::uint8_t>(C));
  Octets.push_back('\r');
  Octets.push_back('\n');
  Write(Octets);
}

void TIdIOHandlerSocket::Write(std::span<const std::uint8_t> AOctets) {
  std::lock_guard WriteGuard(f->WriteLock);
  TConnectionPtr Pinned;
  {
    std::lock_guard Guard(f->Lock);
    if (f->ClosedGracefully && f->Connection) f->CloseLocked();
    if (f->ClosedGracefully || !f->Connection) throw EIdConnClosedGracefully();
    Pinned = f->Connection;
  }
  std::size_t Sent = 0;
  while (Sent < AOctets.size()) {
    const ssize_t N = ::send(Pinned->Socket, AOctets.data() + Sent, AOctets.size() - Sent, MSG_NOSIGNAL);
    if (N < 0) {
      if (errno == EINTR) continue;
      IdSocketError::RaiseErrno(errno);
    }
    Sent += static_cast<std::size_t>(N);
  }
}

bool TIdIOHandlerSocket::CheckForDataOnSource(int ATimeoutMs) {
  TConnectionPtr Pinned = f->Pin();
  if (!Pinned) return false;

  const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs < 0 ? 0 : ATimeoutMs);
  pollfd Pfd[2] = {{Pinned->Socket, POLLIN, 0}, {Pinned->Wake, POLLIN, 0}};
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
    const int Rc = ::poll(Pfd, 2, Left.count() > 0 ? static_cast<int>(Left.count()) : 0);
    if (Rc > 0) break;
    if (Rc == 0) return false;
    if (errno != EINTR) IdSocketError::RaiseErrno(errno);
  }
  if (Pfd[1].revents != 0) return false;  // closed meanwhile
  return f->Receive(Pinned);
}

bool TIdIOHandlerSocket::InputBufferIsEmpty() const {
  std::lock_guard Guard(f->Lock);
  return f->InputBuffer.empty();
}

std::u16string TIdIOHandlerSocket::InputBufferAsString() {
  // ISO 8859-1: octet n is character n. Widened straight into the new text
  // (no zero-fill first); the buffer keeps its capacity for the next receive.
  std::lock_guard Guard(f->Lock);
  std::u16string Text(f->InputBuffer.begin(), f->InputBuffer.end());
  f->InputBuffer.clear();
  return Text;
}

void TIdIOHandlerSocket::CheckForDisconnect(bool ARaiseExceptionIfDisconnected, bool AIgnoreBuffer) {
  {
    std::lock_guard Guard(f->Lock);
    const bool Disconnected = f->ClosedGracefully || !f->Connection;
    if (!Disconnected || (!AIgnoreBuffer && !f->InputBuffer.empty())) return;
    if (f->ClosedGracefully) f->CloseLocked();
  }
  if (ARaiseExceptionIfDisconnected) throw EIdConnClosedGracefully();
}

bool TIdIOHandlerSocket::ClosedGracefully() const {
  std::lock_guard Guard(f->Lock);
  return f->ClosedGracefully;
}
