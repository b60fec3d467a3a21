#pragma once
// One table maps POSIX errno values and name-lookup failures onto the
// Windows Sockets error numbers and texts that the panel reports.

#include <string>

namespace IdSocketError {

constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;

/// The Windows Sockets number for a POSIX errno value (unknown values keep their own number).
int FromErrno(int AErrno);
/// The Windows Sockets number for a getaddrinfo() result (EAI_*).
int FromLookupError(int AGaiError);
/// The text for a Windows Sockets number, empty when there is none.
std::string Text(int AWsaError);
/// "Socket Error # %d\r\n%s".
std::string Message(int AWsaError);
/// The same on one line, for a log: "Socket Error # %d %s".
std::string LineMessage(int AWsaError);
/// Raises EIdSocketError for a Windows Sockets number.
[[noreturn]] void Raise(int AWsaError);
/// Raises EIdSocketError for a POSIX errno value.
[[noreturn]] void RaiseErrno(int AErrno);

}  // namespace IdSocketError
