#pragma once
// The switch's command protocol, written once: its Telnet port, the login
// line, the outlet lines, and how a failure text ends. Plain text and
// octets only, no I/O and no Qt: the panel, the tools' session and the
// simulated switch all speak it through here.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace PlugboardProtocol {

/// The switch's Telnet port, as the tools' tables show it and as a number.
inline constexpr std::string_view cSwitchPortText = "1234";
inline constexpr std::uint16_t cSwitchPort = [] {
  std::uint16_t port = 0;
  for (const char digit : cSwitchPortText) port = static_cast<std::uint16_t>(port * 10 + (digit - '0'));
  return port;
}();

/// The switch's outlets are numbered 1 to cOutlets.
inline constexpr int cOutlets = 4;

/// Every command line ends so.
inline constexpr std::string_view cLineEnd = "\r\n";

/// The words of the two commands: "login USER PASSWORD", "port N 1|0".
inline constexpr std::string_view cLoginWord = "login";
inline constexpr std::string_view cPortWord = "port";
inline constexpr std::string_view cOnValue = "1";
inline constexpr std::string_view cOffValue = "0";

namespace Detail {
template <typename TChar>
std::basic_string<TChar> Widened(std::string_view AText) {
  return std::basic_string<TChar>(AText.begin(), AText.end());
}
}  // namespace Detail

/// "login USER PASSWORD", without its line end; in the panel's characters or
/// the tools' octets.
template <typename TChar>
std::basic_string<TChar> LoginLine(std::basic_string_view<TChar> AUser, std::basic_string_view<TChar> APassword) {
  std::basic_string<TChar> line = Detail::Widened<TChar>(cLoginWord);
  line += TChar(' ');
  line += AUser;
  line += TChar(' ');
  line += APassword;
  return line;
}

/// The login line as a log shows it: the password as "***".
inline std::string LoginLineShown(std::string_view AUser) {
  return LoginLine<char>(AUser, std::string_view("***"));
}

/// Whether AText can stand in the login line: a CR, LF or NUL would end it
/// early and make the rest a command of the switch's own ("port 2 0").
template <typename TChar>
bool FitsLoginLine(std::basic_string_view<TChar> AText) {
  for (const TChar c : AText) {
    if (c == TChar('\r') || c == TChar('\n') || c == TChar(0)) return false;
  }
  return true;
}

/// Why a user name or password does not fit, after the name of what it is
/// (never its value): "the password holds a CR, LF or NUL, ...".
inline constexpr std::string_view cLoginLineFault = " holds a CR, LF or NUL, which the login line cannot carry";

/// "port N 1" (on) or "port N 0" (off), without its line end.
template <typename TChar = char>
std::basic_string<TChar> OutletLine(int AOutlet, bool AOn) {
  return Detail::Widened<TChar>(std::string(cPortWord) + " " + std::to_string(AOutlet) + " " +
                                std::string(AOn ? cOnValue : cOffValue));
}

/// Whether a failure text, as a failure box shows it, gets a full stop: its
/// last character's code is above that of '.' (46).
template <typename TChar>
bool TakesFullStop(std::basic_string_view<TChar> AText) {
  return !AText.empty() && static_cast<std::make_unsigned_t<TChar>>(AText.back()) > u'.';
}

}  // namespace PlugboardProtocol
