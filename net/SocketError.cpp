#include "SocketError.h"

#include <netdb.h>

#include <cerrno>
#include <cstdio>

#include "IdException.h"

namespace IdSocketError {

namespace {

struct TErrorRow {
  int Errno;  // 0: no POSIX counterpart (name lookup)
  int Wsa;
  const char* Text;
};

// The one table: POSIX errno -> Windows Sockets number and its text.
// Several errno values may share a number; the first row of a number gives its text.
constexpr TErrorRow cErrorTable[] = {
    {EINTR, 10004, "Interrupted system call."},
    {EBADF, 10009, "Bad file number."},
    {EACCES, 10013, "Permission denied."},
    {EFAULT, 10014, "Bad address."},
    {EINVAL, 10022, "Invalid argument."},
    {EMFILE, 10024, "Too many open files."},
    {EWOULDBLOCK, 10035, "Resource temporarily unavailable."},
    {EINPROGRESS, 10036, "Operation now in progress."},
    {EALREADY, 10037, "Operation already in progress."},
    {ENOTSOCK, 10038, "Socket operation on non-socket."},
    {EMSGSIZE, 10040, "Message too long."},
    {EAFNOSUPPORT, 10047, "Address family not supported by protocol family."},
    {EADDRINUSE, 10048, "Address already in use."},
    {EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
    {ENETDOWN, 10050, "Network is down."},
    {ENETUNREACH, 10051, "Network is unreachable."},
    {ENETRESET, 10052, "Net dropped connection or reset."},
    {ECONNABORTED, 10053, "Software caused connection abort."},
    {ECONNRESET, 10054, "Connection reset by peer."},
    {ENOBUFS, 10055, "No buffer space available."},
    {EISCONN, 10056, "Socket is already connected."},
    {ENOTCONN, 10057, "Socket is not connected."},
    {ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
    {EPIPE, 10058, "Cannot send or receive after socket is closed."},
    {ETIMEDOUT, 10060, "Connection timed out."},
    {ECONNREFUSED, 10061, "Connection refused."},
    {EHOSTDOWN, 10064, "Host is down."},
    {EHOSTUNREACH, 10065, "No route to host."},
    {0, WSAHOST_NOT_FOUND, "Host not found."},
};

}  // namespace

int FromErrno(int AErrno) {
  for (const TErrorRow& Row : cErrorTable) {
    if (Row.Errno != 0 && Row.Errno == AErrno) return Row.Wsa;
  }
  return AErrno;
}

int FromLookupError(int AGaiError) {
  // EAI_SYSTEM carries its cause in errno. Every other lookup failure, a
  // temporary one (EAI_AGAIN, no name server reachable) included, means the
  // name did not resolve.
  if (AGaiError == EAI_SYSTEM) return FromErrno(errno);
  return WSAHOST_NOT_FOUND;
}

std::string Text(int AWsaError) {
  for (const TErrorRow& Row : cErrorTable) {
    if (Row.Wsa == AWsaError) return Row.Text;
  }
  return {};
}

std::string Message(int AWsaError) {
  char Number[16];
  std::snprintf(Number, sizeof Number, "%d", AWsaError);
  return std::string("Socket Error # ") + Number + "\r\n" + Text(AWsaError);
}

std::string LineMessage(int AWsaError) {
  std::string Text = Message(AWsaError);
  Text.replace(Text.find("\r\n"), 2, " ");
  return Text;
}

void Raise(int AWsaError) { throw EIdSocketError(AWsaError, Message(AWsaError)); }

void RaiseErrno(int AErrno) { Raise(FromErrno(AErrno)); }

}  // namespace IdSocketError
