#pragma once
// Enumerations and event types of the Telnet client.

#include <cstdint>
#include <functional>
#include <string>

class TIdTelnet;

/// What the decoder expects next.
enum class TIdTelnetState : std::uint8_t {
  tnsDATA,        // data, or IAC that begins a command
  tnsIAC,         // the command octet after IAC
  tnsIAC_SB,      // the option octet after IAC SB
  tnsIAC_WILL,    // the option octet after IAC WILL
  tnsIAC_DO,      // the option octet after IAC DO
  tnsIAC_WONT,    // the option octet after IAC WONT
  tnsIAC_DONT,    // the option octet after IAC DONT
  tnsIAC_SBIAC,   // any octet after IAC SB IAC (dropped)
  tnsIAC_SBDATA,  // subnegotiation data, or IAC
  tnsSBDATA_IAC,  // the octet after IAC inside subnegotiation data
};

/// Echo notifications raised through OnTelnetCommand.
enum class TIdTelnetCommand : std::uint8_t { tncNoLocalEcho, tncLocalEcho, tncEcho };

/// Received data text of one chunk (never empty).
using TIdTelnetDataAvailEvent = std::function<void(TIdTelnet* Sender, const std::u16string& Buffer)>;
/// Echo negotiation.
using TIdTelnetCommandEvent = std::function<void(TIdTelnet* Sender, TIdTelnetCommand Status)>;
