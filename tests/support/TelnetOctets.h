#pragma once
// Octets as the wire carries them: written as numbers, and the client's
// answer to the switch's terminal-type request.

#include <initializer_list>
#include <string>

namespace TestSupport {

/// Octets as a string, for what a test sends or compares with what was received.
inline std::string Octets(std::initializer_list<int> AValues) {
  std::string octets;
  for (const int value : AValues) octets.push_back(static_cast<char>(value));
  return octets;
}

/// IAC SB TERMINAL-TYPE IS "dumb" IAC SE.
inline const std::string cDumbAnswer = std::string("\xFF\xFA\x18\x00", 4) + "dumb\xFF\xF0";

}  // namespace TestSupport
