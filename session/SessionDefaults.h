#pragma once
// The session's defaults, in one place: the tools' option tables show these
// texts, and the numbers are made from them.

#include <cstddef>
#include <string_view>

namespace PlugboardSession {

namespace Detail {
constexpr int Digits(std::string_view AText) {
  int value = 0;
  for (const char c : AText) value = value * 10 + (c - '0');
  return value;
}
}  // namespace Detail

/// Time limit of the connect, the login line and each later write, in seconds.
inline constexpr std::string_view cTimeoutSeconds = "10";
inline constexpr int cTimeoutMs = Detail::Digits(cTimeoutSeconds) * 1000;

/// Quiet awaited after the last line before closing, in milliseconds.
inline constexpr std::string_view cSettleMillis = "300";
inline constexpr int cSettleMs = Detail::Digits(cSettleMillis);

/// plugboard-ctl's settle (and its wait for confirmations) ends at the latest
/// this long after the last line.
inline constexpr int cSettleLimitMs = 3000;

/// How long a read-back polls the switch's state after outlet lines (the
/// fence-agents library's power_timeout), in seconds, and how often at most.
inline constexpr std::string_view cPowerTimeoutSeconds = "20";
inline constexpr int cPowerTimeoutMs = Detail::Digits(cPowerTimeoutSeconds) * 1000;
inline constexpr int cReadBackIntervalMs = 1000;

/// The words of an outlet's states, matched whole against the state
/// pattern's state group.
inline constexpr std::string_view cOnWord = "ON";
inline constexpr std::string_view cOffWord = "OFF";

/// plugboard-switchsim's state grammar: its answer to an outlet line ("Port
/// 2 OFF") and its status table ("Port 2: OFF"). Not a default: the switch
/// the tools are made for says nothing of its outlets' states.
inline constexpr std::string_view cSimulatorStatePattern = "^Port (?P<outlet>[1-4]):? (?P<state>ON|OFF)$";
/// The same in a form that survives a powerman device line (split at blanks
/// and '|', "\\" read as one backslash).
inline constexpr std::string_view cSimulatorStatePatternForPowerman =
    "^Port[[:blank:]](?P<outlet>[1-4]):?[[:blank:]](?P<state>[A-Z]+)$";
/// plugboard-switchsim's status command.
inline constexpr std::string_view cSimulatorStatusCommand = "status";

/// Octets of one line of the switch's text; a longer line is cut there.
inline constexpr std::size_t cMaxLine = 4096;

/// Octets of a switch's line quoted in a failure (a log line, standard error,
/// powerman's answer).
inline constexpr std::size_t cMaxQuoted = 200;

/// Octets of a pattern given by the user.
inline constexpr std::size_t cMaxPattern = 1024;

/// A line of the switch that means "no": every error reply of
/// plugboard-switchsim ("Error: ..."), and what other switches plausibly say
/// when they refuse (a line starting with error, failed, denied, invalid,
/// unknown, wrong, bad, not logged in/allowed..., an "E1xx:" code, "access
/// denied", "login failed"...), but none of their greetings, "Login OK.",
/// "Port N ON" or status lines. Matched case-insensitively. No blank in it, so
/// that help texts never break it across lines.
inline constexpr std::string_view cRefusalPattern =
    R"(^\W*(error|fail(ed|ure)?|denied|refused|invalid|incorrect|wrong|bad|unknown|)"
    R"(not\s+(logged|allowed|permitted|authori[sz]ed))\b|^\W*e[1-9][0-9][0-9]:|)"
    R"((access|permission)\s+denied|(login|authentication)\s+(failed|incorrect))";

}  // namespace PlugboardSession
