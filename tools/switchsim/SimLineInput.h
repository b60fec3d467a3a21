#pragma once
// Assembles the client's data octets into command lines and, once the client has
// agreed that the switch echoes, produces that echo (the password masked).

#include <cstdint>
#include <optional>
#include <string>

namespace SwitchSim {

struct TLine {
  std::string fText;      // without its line end; empty when fOverlong
  bool fOverlong = false;  // the line passed cMaxLine octets and was dropped
};

class TLineInput {
 public:
  static constexpr std::size_t cMaxLine = 4096;

  /// Takes one data octet. A line ends at CR LF, CR NUL, LF or a lone CR.
  /// Echo octets are appended to AEcho when AEchoOn is set.
  std::optional<TLine> Feed(std::uint8_t AOctet, bool AEchoOn, std::string& AEcho);

 private:
  std::string fLine;
  bool fOverlong = false;
  bool fAfterCr = false;
};

}  // namespace SwitchSim
