#pragma once
// The switch's side of a loopback connection, driven step by step by a test:
// listen on 127.0.0.1 at a free port, accept, send, receive with a deadline, close.

#include <cstdint>
#include <string>

class TLoopbackPeer {
 public:
  TLoopbackPeer();  // listens on 127.0.0.1, port chosen by the system
  ~TLoopbackPeer();
  TLoopbackPeer(const TLoopbackPeer&) = delete;
  TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

  std::uint16_t Port() const { return fPort; }
  /// Accepts the next connection (closing the previous one); false on time-out.
  bool Accept(int ATimeoutMs = 5000);
  void Send(const std::string& AOctets);
  /// Receives until AExpected octets have arrived, the peer ends the stream, or the deadline.
  std::string Receive(std::size_t AExpected, int ATimeoutMs = 5000);
  /// True when the client has ended the stream (after everything it sent was read).
  bool SeesEndOfStream(int ATimeoutMs = 5000);
  /// Ends the stream from the switch's side.
  void Close();
  /// Drops the connection with a reset instead of an orderly close.
  void Reset();

 private:
  int fListener = -1;
  int fConnection = -1;
  std::uint16_t fPort = 0;
};
