/*
 * A state machine takes one octet at a time, passing plain data to the sink at once and holding
 * back a command until its last octet arrives. Negotiation needs a verb and an option; a
 * subnegotiation is collected until IAC SE.
 */
#include "SimTelnetInput.h"

namespace SwitchSim {

using namespace Telnet;

void TTelnetInput::Feed(std::string_view AOctets, TTelnetSink& ASink) {
  for (const char ch : AOctets) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (fState) {
      case TState::tisData:
        if (c == cIAC) fState = TState::tisIac;
        else ASink.OnData(c);
        break;
      case TState::tisIac:
        if (c == cIAC) {
          ASink.OnData(c);  // IAC IAC is one data octet 255
          fState = TState::tisData;
        } else if (c >= cWILL && c <= cDONT) {
          // The four verbs are consecutive, 251 to 254, so a range check finds them. The verb is
          // stored because the option may come only with the next read.
          fVerb = c;
          fState = TState::tisVerb;
        } else if (c == cSB) {
          fState = TState::tisSbOption;
        } else {
          fState = TState::tisData;  // NOP, AYT, GA, a stray SE...: nothing to do
        }
        break;
      case TState::tisVerb:
        ASink.OnNegotiation(fVerb, c);
        fState = TState::tisData;
        break;
      case TState::tisSbOption:
        fSbOption = c;
        fSbData.clear();
        fSbOverflow = false;
        fState = TState::tisSbData;
        break;
      case TState::tisSbData:
        if (c == cIAC) {
          fState = TState::tisSbIac;
        } else if (fSbData.size() < cMaxSubnegotiation) {
          fSbData += static_cast<char>(c);
        } else {
          // Octets past the limit are dropped, but parsing goes on to IAC SE so that the tail is
          // not taken for typed data. The 257th octet sets the flag.
          fSbOverflow = true;
        }
        break;
      case TState::tisSbIac:
        if (c == cSE) {
          if (!fSbOverflow) ASink.OnSubnegotiation(fSbOption, fSbData);
          fSbData.clear();
          fState = TState::tisData;
        } else if (c == cIAC) {
          if (fSbData.size() < cMaxSubnegotiation) fSbData += static_cast<char>(c);
          else fSbOverflow = true;
          fState = TState::tisSbData;
        } else {
          // Malformed: abandon the subnegotiation rather than swallow the rest of the stream.
          fSbData.clear();
          fState = TState::tisData;
        }
        break;
    }
  }
}

}  // namespace SwitchSim
