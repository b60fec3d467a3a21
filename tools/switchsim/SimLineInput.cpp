#include "SimLineInput.h"

#include "SimCommands.h"

namespace SwitchSim {

std::optional<TLine> TLineInput::Feed(std::uint8_t AOctet, bool AEchoOn, std::string& AEcho) {
  if (fAfterCr) {
    fAfterCr = false;
    if (AOctet == '\n' || AOctet == '\0') return std::nullopt;  // second half of CR LF / CR NUL
  }
  if (AOctet == '\r' || AOctet == '\n') {
    fAfterCr = AOctet == '\r';
    if (AEchoOn) AEcho += "\r\n";
    TLine line{fOverlong ? std::string() : std::move(fLine), fOverlong};
    fLine.clear();
    fOverlong = false;
    return line;
  }
  if (AOctet == 0x08 || AOctet == 0x7f) {  // BS or DEL from a character-mode client
    if (!fOverlong && !fLine.empty()) {
      fLine.pop_back();
      if (AEchoOn) AEcho += "\b \b";
    }
    return std::nullopt;
  }
  if (fOverlong) return std::nullopt;
  if (fLine.size() >= cMaxLine) {
    fOverlong = true;
    fLine.clear();
    fLine.shrink_to_fit();
    return std::nullopt;
  }
  if (AEchoOn && AOctet >= 0x20 && AOctet < 0x7f) {
    // Once "login USER " is complete, everything else on the line is the password.
    AEcho += SplitLogin(fLine) ? '*' : static_cast<char>(AOctet);
  }
  fLine += static_cast<char>(AOctet);
  return std::nullopt;
}

}  // namespace SwitchSim
