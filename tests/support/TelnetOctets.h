#pragma once
// The client's answer to the switch's terminal-type request, as it goes on
// the wire: IAC SB TERMINAL-TYPE IS "dumb" IAC SE.

#include <string>

namespace TestSupport {

inline const std::string cDumbAnswer = std::string("\xFF\xFA\x18\x00", 4) + "dumb\xFF\xF0";

}  // namespace TestSupport
