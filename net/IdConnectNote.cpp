/*
 * Builds a note's log text from its Kind.
 */
#include "IdConnectNote.h"

std::string TIdConnectNote::Text() const {
  switch (Kind) {
    case cnTrying:
      return "trying " + Address;
    case cnFailed:
      return Address + " failed: " + Error;
    case cnConnected:
      return "connected to " + Address;
  }
  // Reached only by a Kind outside the enumerators.
  return Address;
}
