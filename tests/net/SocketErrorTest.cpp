/*
 * Checks how errno values and lookup failures become Windows Sockets numbers, and how those
 * numbers become message text. The number is the link between the two steps: one function derives
 * it, another builds the message from it, and raising an error must carry the same pair.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <type_traits>

#include "IdException.h"
#include "SocketError.h"

namespace {

struct TErrnoCase {
  int Errno;
  int Wsa;
  const char* Message;
};

TEST(SocketError, MapsErrnoToWindowsSocketsNumberAndText) {
  // The mapping cannot be reversed: EPIPE and ESHUTDOWN both become 10058 and share one text.
  const TErrnoCase Cases[] = {
      {ECONNREFUSED, 10061, "Socket Error # 10061\r\nConnection refused."},
      {ETIMEDOUT, 10060, "Socket Error # 10060\r\nConnection timed out."},
      {EHOSTUNREACH, 10065, "Socket Error # 10065\r\nNo route to host."},
      {ENETUNREACH, 10051, "Socket Error # 10051\r\nNetwork is unreachable."},
      {ENETDOWN, 10050, "Socket Error # 10050\r\nNetwork is down."},
      {ECONNRESET, 10054, "Socket Error # 10054\r\nConnection reset by peer."},
      {ECONNABORTED, 10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
      {EPIPE, 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
      {ESHUTDOWN, 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
      {EADDRNOTAVAIL, 10049, "Socket Error # 10049\r\nCannot assign requested address."},
      {ENOTCONN, 10057, "Socket Error # 10057\r\nSocket is not connected."},
  };
  for (const TErrnoCase& C : Cases) {
    SCOPED_TRACE(C.Errno);
    EXPECT_EQ(IdSocketError::FromErrno(C.Errno), C.Wsa);
    EXPECT_EQ(IdSocketError::Message(C.Wsa), C.Message);
    try {
      IdSocketError::RaiseErrno(C.Errno);
      ADD_FAILURE() << "no error raised";
    } catch (const EIdSocketError& E) {
      EXPECT_EQ(E.LastError(), C.Wsa);
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

// An errno without a mapping passes through unchanged. Text gives only the wording, here empty,
// while Message still adds the prefix and line break, so 4242 stays readable in the result.
TEST(SocketError, UnknownNumberKeepsItsValueAndHasNoText) {
  // Nothing follows the line break when a number has no text.
  EXPECT_EQ(IdSocketError::FromErrno(ENOEXEC), ENOEXEC);
  EXPECT_EQ(IdSocketError::Text(4242), "");
  EXPECT_EQ(IdSocketError::Message(4242), "Socket Error # 4242\r\n");
}

TEST(SocketError, FailedLookupIsHostNotFound) {
  // EAI_AGAIN reports a temporary failure, yet it gets the same number as a name that does not
  // exist, so callers cannot tell them apart.
  for (int Gai : {EAI_NONAME, EAI_FAIL, EAI_AGAIN}) {
    SCOPED_TRACE(Gai);
    EXPECT_EQ(IdSocketError::FromLookupError(Gai), 11001);
  }
  EXPECT_EQ(IdSocketError::Message(11001), "Socket Error # 11001\r\nHost not found.");
}

TEST(SocketError, LookupSystemErrorUsesErrno) {
  // EAI_SYSTEM means the real cause is in errno, so it is set directly before the call;
  // ECONNREFUSED then gives 10061 instead of 11001.
  errno = ECONNREFUSED;
  EXPECT_EQ(IdSocketError::FromLookupError(EAI_SYSTEM), 10061);
}

// Raise throws EIdSocketError, which handlers of EIdException must catch.
static_assert(std::is_base_of_v<EIdException, EIdSocketError>);

}  // namespace
