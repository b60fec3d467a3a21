#include "LoginLine.h"

namespace PlugboardSession {

bool FitsLoginLine(std::string_view AText) { return AText.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string LoginValueFault(std::string_view AValue, std::string_view AWhat) {
  if (FitsLoginLine(AValue)) return {};
  return std::string(AWhat) + " holds a CR, LF or NUL, which the login line cannot carry";
}

std::string LoginLineFault(std::string_view AUser, std::string_view APassword) {
  std::string fault = LoginValueFault(AUser, "the user name");
  return fault.empty() ? LoginValueFault(APassword, "the password") : fault;
}

}  // namespace PlugboardSession
