#pragma once
// What may stand in the login line. A CR, LF or NUL in the user name or the
// password would end the line early and make the rest a command of its own
// ("port 2 0"), so every source of either is checked here before anything
// connects, and the session checks once more before the line is written.

#include <string>
#include <string_view>

namespace PlugboardSession {

/// True when AText holds no CR, LF or NUL.
bool FitsLoginLine(std::string_view AText);

/// True when AText holds only octets 32 to 126: the switch's command line is
/// US-ASCII, and the tools send octets as they are, so anything else would
/// reach the switch as something other than what the user typed.
bool PrintableAscii(std::string_view AText);

/// "" when AValue fits the login line, else why not, naming it by AWhat and
/// never quoting it: "AWHAT holds a CR, LF or NUL, which the login line cannot
/// carry", or, for any other octet outside 32 to 126, "AWHAT holds a character
/// other than printable ASCII ...".
std::string LoginValueFault(std::string_view AValue, std::string_view AWhat);

/// The first fault of the user name and the password, or "".
std::string LoginLineFault(std::string_view AUser, std::string_view APassword);

}  // namespace PlugboardSession
