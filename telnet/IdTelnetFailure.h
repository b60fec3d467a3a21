#pragma once
// Why a connection of the Telnet client ended, in words its users need: they
// need not know the connection layer's error classes and numbers.

#include <exception>
#include <string>

class TIdTelnetReadThread;

/// True when AError is a time limit that ran out (the connect or a write).
bool IdTimeLimitEnded(const std::exception_ptr& AError);

/// The text of what ended AReader's connection: the error that ended the
/// reader, or "Connection Closed Gracefully." when the peer ended the stream.
std::string IdConnectionEndText(const TIdTelnetReadThread& AReader);
