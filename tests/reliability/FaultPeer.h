#pragma once
// The switch's side of a loopback connection that misbehaves on purpose:
// closes at awkward moments, resets, never reads, floods. Driven from one
// thread at a time; nothing here blocks without a deadline.

#include <cstddef>
#include <cstdint>
#include <string>

#include "LoopbackPeer.h"
#include "Patience.h"

class TFaultPeer {
 public:
  /// Listens on AAddress:APort (port 0: the system picks one). ARecvBuffer > 0
  /// shrinks the receive buffer of accepted connections (a peer that never
  /// reads then stops taking octets early). Raises std::runtime_error.
  explicit TFaultPeer(const char* AAddress = "127.0.0.1", std::uint16_t APort = 0, int ARecvBuffer = 0);
  TFaultPeer(const TFaultPeer&) = delete;
  TFaultPeer& operator=(const TFaultPeer&) = delete;

  std::uint16_t Port() const { return fListener.Port(); }
  /// Accepts the next connection, dropping the previous one; false on time-out.
  bool Accept(int ATimeoutMs = TestSupport::cPatienceMs);
  int Descriptor() const { return fPeer.Fd(); }

  /// Sends everything (blocking); false when the connection refuses.
  bool Send(const std::string& AOctets);
  /// Sends what the socket takes now without waiting; answers how many octets went.
  std::size_t SendSome(const char* AData, std::size_t ALength);

  /// Takes whatever has arrived, without waiting, into Received(). Answers
  /// false once the client has ended the stream (or the connection failed).
  bool Poll();
  /// Polls until Received() holds at least ACount octets; false on time-out or end.
  bool WaitForOctets(std::size_t ACount, int ATimeoutMs = TestSupport::cPatienceMs);
  /// Polls until the client ends the stream; false on time-out.
  bool WaitForEnd(int ATimeoutMs = TestSupport::cPatienceMs);
  const std::string& Received() const { return fReceived; }
  void ClearReceived() { fReceived.clear(); }

  /// Orderly end of the switch's sending side, then the descriptor is closed.
  void Close();
  /// Half close: the client sees the end of the stream, this side can still read.
  void ShutdownSend();
  /// Drops the connection with a reset (SO_LINGER 0).
  void Reset();

 private:
  TestSupport::TListener fListener;
  TestSupport::TPeer fPeer;
  std::string fReceived;
  bool fSawEnd = false;
};
