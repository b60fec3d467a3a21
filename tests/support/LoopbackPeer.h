#pragma once
// The far end for socket tests: a listener on a loopback address (127.0.0.1
// at a port the system picks, or 127.0.0.N at a given port) and the accepted
// peers, with receives that wait for a condition under a time limit.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Patience.h"
#include "TelnetOctets.h"  // Octets(), for what a peer sends and receives

namespace TestSupport {

/// Sends all of AOctets on AFd (no SIGPIPE); false when a send failed.
bool SendAll(int AFd, std::string_view AOctets);

/// One connection, closed when it goes.
class TPeer {
 public:
  explicit TPeer(int AFd = -1) : fFd(AFd) {}
  TPeer(TPeer&& AOther) noexcept;
  TPeer& operator=(TPeer&& AOther) noexcept;
  ~TPeer() { Close(); }

  int Fd() const { return fFd; }
  bool Valid() const { return fFd >= 0; }
  /// Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(fFd, -1); }

  /// Sends everything; a failure fails the running test.
  void Send(std::string_view AOctets) const;
  /// Sends what the socket takes now, without waiting; answers how many octets went.
  std::size_t SendSome(std::string_view AOctets) const;
  /// Appends whatever has arrived to AInto, without waiting; false once the
  /// stream has ended or the connection failed.
  bool ReceiveAvailable(std::string& AInto) const;
  /// Receives until AWant octets have come, the stream ends, or AMs have passed.
  std::string Receive(std::size_t AWant, int AMs = cPatienceMs) const;
  /// Receives until ALines whole lines have come, the stream ends, or the patience ran out.
  std::string ReceiveLines(std::size_t ALines) const;
  /// Everything up to the end of the stream; AEnded tells whether the end (or
  /// an error) came in time.
  std::string ReceiveToEnd(bool& AEnded, int AMs = cPatienceMs) const;
  /// True when the other side ended the stream in time (what it sent before is
  /// dropped); false on a time-out or a receive error.
  bool SeesEndOfStream(int AMs = cPatienceMs) const;

  void ShutdownWrite() const;
  /// Closes with a reset instead of an orderly end.
  void Reset();
  /// Resets and waits until the other end's socket has taken the reset, so
  /// that its next receive, send or look at the socket meets it.
  bool ResetUntilTaken();
  void Close();

 private:
  enum class TEnd { enNone, enStream, enError };
  TEnd ReceiveInto(std::string& AInto, std::size_t AWant, int AMs) const;

  int fFd;
};

/// Listens on AAddress:APort (IPv4 or IPv6); port 0 lets the system pick. ARecvBuffer > 0
/// sets the receive buffer that accepted connections start with (set before
/// they exist: the client's first octets arrive before the accept). Raises
/// std::runtime_error when it cannot listen.
class TListener {
 public:
  explicit TListener(const char* AAddress = "127.0.0.1", std::uint16_t APort = 0, int ABacklog = 16,
                     int ARecvBuffer = 0);
  ~TListener();
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  int Fd() const { return fFd; }
  std::uint16_t Port() const { return fPort; }

  bool HasPendingConnection(int AMs = 0) const;
  /// The next connection within AMs, or an invalid peer.
  TPeer TryAccept(int AMs = 0) const;
  /// As TryAccept, and a connection that does not come fails the running test.
  TPeer Accept(int AMs = cPatienceMs) const;

 private:
  int fFd = -1;
  std::uint16_t fPort = 0;
};

/// A connection to AAddress:APort, which must be a loopback address (IPv4 or
/// IPv6); an invalid peer when the connect fails.
TPeer Connect(const char* AAddress, std::uint16_t APort);

/// A listener on a loopback address that never accepts, with a backlog of 0
/// filled by its own connections: the system then drops every further SYN, so
/// a connect to Port() gets no answer at all (neither accepted nor refused).
class TSilentListener {
 public:
  /// Listens on AAddress:APort (0: the system picks). Raises
  /// std::runtime_error when it cannot listen or fill the backlog.
  explicit TSilentListener(const char* AAddress = "127.0.0.1", std::uint16_t APort = 0);
  ~TSilentListener();
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  std::uint16_t Port() const { return fListener.Port(); }

 private:
  TListener fListener;
  std::vector<int> fFillers;
};

/// The other end of the connected socket AFd (seen from the peer: the client).
sockaddr_in OtherEnd(int AFd);
/// Waits until the local socket at AEnd has taken a reset: it has left the
/// established state (/proc/net/tcp no longer lists it as such).
bool WaitUntilResetTaken(const sockaddr_in& AEnd, int AMs = cPatienceMs);

/// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t ClosedPort();

/// Whether ::1 can be bound here (IPv6 may be off in the kernel).
bool IPv6LoopbackUsable();

/// Octets as hexadecimal pairs ("70 6F 72 74"), for readable failures.
std::string Hex(const std::string& AOctets);

}  // namespace TestSupport
