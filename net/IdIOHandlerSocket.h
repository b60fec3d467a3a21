#pragma once
// The socket input/output handler of one TCP client: the socket, the input
// buffer of received octets not yet taken, and the line and octet writes.
//
// Thread use: the user-interface thread opens, writes, tests Connected and
// closes; a reader thread waits for data, fills the input buffer and may close
// the socket when the peer has ended the stream. Every member may be called
// from both at once: the socket descriptor and the input buffer are guarded,
// receives are serialised (so octets are appended in arrival order), writes are
// serialised, and a descriptor that another thread is still using is released
// only when that use has ended, so no call ever acts on a closed or reused
// descriptor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TIdIOHandlerSocket {
 public:
  /// Octets taken by one receive.
  static constexpr std::size_t RecvBufferSize = 32768;

  TIdIOHandlerSocket();
  ~TIdIOHandlerSocket();  // closes
  TIdIOHandlerSocket(const TIdIOHandlerSocket&) = delete;
  TIdIOHandlerSocket& operator=(const TIdIOHandlerSocket&) = delete;

  /// Where Open connects to; the client hands them over before opening.
  void SetDestination(const std::u16string& AHost, std::uint16_t APort);

  /// Empties the input buffer, clears the closed-by-peer mark, allocates a
  /// socket, works out the address and connects, blocking until the system
  /// reports the result. "LOCALHOST" in any case is 127.0.0.1, a dotted quad
  /// is used as it is, anything else is looked up as an IPv4 host name
  /// (HostLookup.h), and that one address is connected to. Raises
  /// EIdSocketError (11001 for a host without an address); after a failure
  /// the handler is closed.
  void Open();

  /// Shuts down the sending direction (the peer sees the end of the stream),
  /// releases the socket and wakes a thread waiting in CheckForDataOnSource.
  /// Does nothing when the handler is not open.
  void Close();

  /// True while a socket is allocated.
  bool Opened() const;

  /// Polls the socket without waiting, taking in only the end of the stream
  /// or an error (received octets are left for CheckForDataOnSource), then
  /// answers: true while the socket is open and the peer has not closed it,
  /// and also while received octets wait in the input buffer.
  /// A receive error is raised as EIdSocketError.
  bool Connected();

  /// US-ASCII ("?" for every character above 127), CR LF appended, written at
  /// once. Fails with EIdConnClosedGracefully when the peer's close has been
  /// noticed or the socket is gone (nothing is sent), or with EIdSocketError
  /// when the system refuses the send.
  void WriteLn(const std::u16string& AText);

  /// Writes octets unchanged, in one send loop until every octet is accepted.
  /// Fails like WriteLn.
  void Write(std::span<const std::uint8_t> AOctets);

  /// Returns at once when not open. Otherwise waits at most ATimeoutMs for the
  /// socket to become readable and receives up to RecvBufferSize octets into
  /// the input buffer. A receive of 0 octets marks the connection closed by the
  /// peer and closes the socket, without raising. A receive error raises
  /// EIdSocketError, except that 10053 and 10058 count as a close and are raised
  /// only when the input buffer is empty. Answers whether octets were received.
  bool CheckForDataOnSource(int ATimeoutMs);

  bool InputBufferIsEmpty() const;

  /// Removes every buffered octet and returns them as ISO 8859-1 text: octet n
  /// becomes the character n.
  std::u16string InputBufferAsString();

  /// When the connection is known to be closed (closed by the peer, or no
  /// socket any more) and, unless AIgnoreBuffer, the input buffer is empty:
  /// releases a socket that the peer closed and, if ARaiseExceptionIfDisconnected,
  /// raises EIdConnClosedGracefully. Otherwise does nothing.
  void CheckForDisconnect(bool ARaiseExceptionIfDisconnected = true, bool AIgnoreBuffer = false);

  /// True once a receive has seen the peer's end of the stream on this connection.
  bool ClosedGracefully() const;

 private:
  struct TState;
  std::unique_ptr<TState> f;
};
