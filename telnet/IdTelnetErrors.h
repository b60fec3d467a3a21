#pragma once
// Error classes of the Telnet client.

#include "IdException.h"

/// Common base of the Telnet client's own errors; never raised by itself.
class EIdTelnetError : public EIdException {
 public:
  using EIdException::EIdException;
};

/// Connect could not start the reader for the new connection.
class EIdTelnetClientConnectError : public EIdTelnetError {
 public:
  EIdTelnetClientConnectError() : EIdTelnetError("Cannot create listening thread.") {}
};

/// Data was to be delivered while OnDataAvailable has no handler.
class EIdTelnetServerOnDataAvailableIsNil : public EIdTelnetError {
 public:
  EIdTelnetServerOnDataAvailableIsNil() : EIdTelnetError("OnDataAvailable event is nil.") {}
};
