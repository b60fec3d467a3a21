/*
 * Classifies a stored connection error and words the end of a reader's connection.
 */
#include "IdTelnetFailure.h"

#include "IdException.h"
#include "IdTelnetReadThread.h"
#include "SocketError.h"

bool IdTimeLimitEnded(const std::exception_ptr& AError) {
  if (!AError) return false;
  try {
    // An exception_ptr cannot be inspected directly, so it is rethrown here and caught by type.
    std::rethrow_exception(AError);
  } catch (const EIdSocketError& e) {
    return e.LastError() == IdSocketError::WSAETIMEDOUT;
  } catch (...) {
    return false;
  }
}

std::string IdConnectionEndText(const TIdTelnetReadThread& AReader) {
  const std::string why = AReader.TerminatingException();
  return why.empty() ? EIdConnClosedGracefully().what() : why;
}
