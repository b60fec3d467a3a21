#pragma once
// Error classes of the connection layer. Every failure is raised as an
// exception that carries its message text; nothing is returned as a code.

#include <stdexcept>
#include <string>

/// Base of every error that the connection layer and the Telnet client raise.
class EIdException : public std::runtime_error {
 public:
  explicit EIdException(const std::string& AMsg = {}) : std::runtime_error(AMsg) {}
};

/// Errors that belong to the state of the connection rather than to the socket.
class EIdConnectionStateError : public EIdException {
 public:
  using EIdException::EIdException;
};

/// "Connection Closed Gracefully.": the peer ended the stream, or the socket is gone.
class EIdConnClosedGracefully : public EIdConnectionStateError {
 public:
  EIdConnClosedGracefully() : EIdConnectionStateError("Connection Closed Gracefully.") {}
};

/// "Not Connected": a write while the client has no transport at all.
class EIdNotConnected : public EIdConnectionStateError {
 public:
  EIdNotConnected() : EIdConnectionStateError("Not Connected") {}
};

/// "Already connected.": Connect while the connection is open.
class EIdAlreadyConnected : public EIdConnectionStateError {
 public:
  EIdAlreadyConnected() : EIdConnectionStateError("Already connected.") {}
};

/// Connect with an empty host; carries no message.
class EIdHostRequired : public EIdException {
 public:
  EIdHostRequired() : EIdException() {}
};

/// Connect with port 0; carries no message.
class EIdPortRequired : public EIdException {
 public:
  EIdPortRequired() : EIdException() {}
};

/// A failed socket call: "Socket Error # <number>\r\n<text>", numbered as
/// Windows Sockets numbers them (see SocketError.h for the mapping).
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int ALastError, const std::string& AMsg) : EIdException(AMsg), fLastError(ALastError) {}
  int LastError() const { return fLastError; }

 private:
  int fLastError;
};
