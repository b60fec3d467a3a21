/*
 * Checks a user name and a password before they go into the login line, answering an empty string
 * when both will do.
 */
#include "LoginLine.h"

#include <algorithm>

#include "SwitchProtocol.h"

namespace PlugboardSession {

bool FitsLoginLine(std::string_view AText) { return PlugboardProtocol::FitsLoginLine(AText); }

bool PrintableAscii(std::string_view AText) {
  // Octets from 128 up fail whether char is signed (negative) or unsigned (above 126). An empty
  // text passes.
  return std::all_of(AText.begin(), AText.end(), [](char c) { return c >= 32 && c <= 126; });
}

std::string LoginValueFault(std::string_view AValue, std::string_view AWhat) {
  // Tested first because CR, LF and NUL would also fail the printable test and get the less exact
  // message.
  if (!FitsLoginLine(AValue)) return std::string(AWhat) + std::string(PlugboardProtocol::cLoginLineFault);
  if (!PrintableAscii(AValue)) {
    return std::string(AWhat) + " holds a character other than printable ASCII (octets 32 to 126), which the switch's "
           "command line cannot carry";
  }
  return {};
}

std::string LoginLineFault(std::string_view AUser, std::string_view APassword) {
  std::string fault = LoginValueFault(AUser, "the user name");
  return fault.empty() ? LoginValueFault(APassword, "the password") : fault;
}

}  // namespace PlugboardSession
