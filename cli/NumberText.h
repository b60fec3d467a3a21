#pragma once
// Numbers as the tools' options and protocols write them: plain decimal
// digits, no sign, no blanks, no leading "+" or "0x".

#include <string>

namespace PlugboardCli {

/// Up to nine decimal digits, at most AMax; false for anything else.
bool ParseDigits(const std::string& AText, unsigned long AMax, unsigned long& AValue);

/// Seconds as a decimal ("5", "0.25") to milliseconds; false unless 0 <= value <= 1 day.
/// Digits finer than a millisecond are accepted but not kept, except that a
/// time above 0 is at least 1 ms ("0.0004" is 1): it never reads as 0.
bool ParseSeconds(const std::string& AText, int& AMs);

}  // namespace PlugboardCli
