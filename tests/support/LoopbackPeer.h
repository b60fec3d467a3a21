#pragma once
// The far end for socket tests: a listener on a loopback address (127.0.0.1
// at a port the system picks, or 127.0.0.N at a given port) and the accepted
// peers, with receives that wait for a condition under a time limit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

constexpr int cWaitMs = 5000;

/// Polls ACondition until it holds or AMs have passed; answers whether it held.
bool WaitUntil(const std::function<bool()>& ACondition, int AMs = cWaitMs);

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

  /// Sends everything; a failure fails the running test.
  void Send(std::string_view AOctets) const;
  /// Receives until AWant octets have come, the stream ends, or AMs have passed.
  std::string Receive(std::size_t AWant, int AMs = cWaitMs) const;
  /// Everything up to the end of the stream; AEnded tells whether the end (or
  /// an error) came in time.
  std::string ReceiveToEnd(bool& AEnded, int AMs = cWaitMs) const;
  /// True when the other side ended the stream in time (what it sent before is
  /// dropped); false on a time-out or a receive error.
  bool SeesEndOfStream(int AMs = cWaitMs) const;

  void ShutdownWrite() const;
  /// Closes with a reset instead of an orderly end.
  void Reset();
  void Close();

 private:
  enum class TEnd { enNone, enStream, enError };
  TEnd ReceiveInto(std::string& AInto, std::size_t AWant, int AMs) const;

  int fFd;
};

/// Listens on AAddress:APort; port 0 lets the system pick. Raises
/// std::runtime_error when it cannot listen.
class TListener {
 public:
  explicit TListener(const char* AAddress = "127.0.0.1", std::uint16_t APort = 0, int ABacklog = 16);
  ~TListener();
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  int Fd() const { return fFd; }
  std::uint16_t Port() const { return fPort; }

  bool HasPendingConnection(int AMs = 0) const;
  /// The next connection within AMs, or an invalid peer.
  TPeer TryAccept(int AMs = 0) const;
  /// As TryAccept, and a connection that does not come fails the running test.
  TPeer Accept(int AMs = cWaitMs) const;

 private:
  int fFd = -1;
  std::uint16_t fPort = 0;
};

/// A listener on 127.0.0.1 that never accepts, with a backlog of 0 filled by
/// its own connections: the system then drops every further SYN, so a connect
/// to Port() gets no answer at all (neither accepted nor refused).
class TSilentListener {
 public:
  /// Raises std::runtime_error when the backlog could not be filled.
  TSilentListener();
  ~TSilentListener();
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  std::uint16_t Port() const { return fListener.Port(); }

 private:
  TListener fListener;
  std::vector<int> fFillers;
};

/// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t ClosedPort();

/// Octets as a string, for comparisons with what the peer received.
std::string Octets(std::initializer_list<int> AValues);

/// Octets as hexadecimal pairs ("70 6F 72 74"), for readable failures.
std::string Hex(const std::string& AOctets);

}  // namespace TestSupport
