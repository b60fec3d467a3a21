#pragma once
// Strips the client's Telnet commands (RFC 854) from what it sends. The state
// survives between reads, so a command split across reads is still recognised.

#include <cstdint>
#include <string>
#include <string_view>

namespace SwitchSim {

namespace Telnet {
inline constexpr std::uint8_t cIAC = 255;
inline constexpr std::uint8_t cDONT = 254;
inline constexpr std::uint8_t cDO = 253;
inline constexpr std::uint8_t cWONT = 252;
inline constexpr std::uint8_t cWILL = 251;
inline constexpr std::uint8_t cSB = 250;
inline constexpr std::uint8_t cSE = 240;
inline constexpr std::uint8_t cOptEcho = 1;
inline constexpr std::uint8_t cOptTerminalType = 24;
inline constexpr std::uint8_t cTtypeIs = 0;
inline constexpr std::uint8_t cTtypeSend = 1;
}  // namespace Telnet

class TTelnetSink {
 public:
  virtual ~TTelnetSink() = default;
  virtual void OnData(std::uint8_t AOctet) = 0;
  /// AVerb is WILL, WONT, DO or DONT.
  virtual void OnNegotiation(std::uint8_t AVerb, std::uint8_t AOption) = 0;
  /// A complete IAC SB <option> ... IAC SE, with IAC IAC inside already undoubled.
  virtual void OnSubnegotiation(std::uint8_t AOption, std::string_view AData) = 0;
};

class TTelnetInput {
 public:
  /// Longest subnegotiation kept; a longer one is dropped whole at its IAC SE.
  static constexpr std::size_t cMaxSubnegotiation = 256;

  void Feed(std::string_view AOctets, TTelnetSink& ASink);

 private:
  enum class TState { tisData, tisIac, tisVerb, tisSbOption, tisSbData, tisSbIac };
  TState fState = TState::tisData;
  std::uint8_t fVerb = 0;
  std::uint8_t fSbOption = 0;
  bool fSbOverflow = false;
  std::string fSbData;
};

}  // namespace SwitchSim
