/*
 * Negotiates two Telnet options, echo by the switch and the client's terminal type, and refuses
 * others. Start must run first: it returns the opening requests and marks both options as asked.
 * Receive then compares each incoming verb with the remembered state, which tells an answer from a
 * new request and so prevents endless replies.
 */
#include "SimNegotiation.h"

#include "SimTelnetInput.h"

namespace SwitchSim {

using namespace Telnet;

namespace {
void Put(std::string& AOut, std::uint8_t AVerb, std::uint8_t AOption) {
  AOut += static_cast<char>(cIAC);
  AOut += static_cast<char>(AVerb);
  AOut += static_cast<char>(AOption);
}

void AskTerminalType(std::string& AOut) {
  for (const std::uint8_t c : {cIAC, cSB, cOptTerminalType, cTtypeSend, cIAC, cSE}) AOut += static_cast<char>(c);
}
}  // namespace

std::string TNegotiation::Start() {
  std::string out;
  Put(out, cWILL, cOptEcho);
  Put(out, cDO, cOptTerminalType);
  fEcho = TOption::topAsked;
  fTerminalType = TOption::topAsked;
  return out;
}

void TNegotiation::Receive(std::uint8_t AVerb, std::uint8_t AOption, std::string& AOut) {
  if (AOption == cOptEcho && (AVerb == cDO || AVerb == cDONT)) {
    const bool wanted = AVerb == cDO;
    const TOption before = fEcho;
    fEcho = wanted ? TOption::topOn : TOption::topOff;
    // An answer to our own request, or a repeat, needs no reply.
    if (wanted && before == TOption::topOff) Put(AOut, cWILL, cOptEcho);
    if (!wanted && before == TOption::topOn) Put(AOut, cWONT, cOptEcho);
    return;
  }
  if (AOption == cOptTerminalType && (AVerb == cWILL || AVerb == cWONT)) {
    const bool offered = AVerb == cWILL;
    const TOption before = fTerminalType;
    fTerminalType = offered ? TOption::topOn : TOption::topOff;
    if (offered && before != TOption::topOn) {
      // After Start the DO is already out, so a first WILL gets only the terminal type query.
      if (before == TOption::topOff) Put(AOut, cDO, cOptTerminalType);
      AskTerminalType(AOut);
    }
    if (!offered && before == TOption::topOn) Put(AOut, cDONT, cOptTerminalType);
    return;
  }
  // Every other option stays off: refuse an offer or a request, ignore WONT/DONT.
  if (AVerb == cWILL) Put(AOut, cDONT, AOption);
  // DO for the terminal type also ends here and gets WONT.
  if (AVerb == cDO) Put(AOut, cWONT, AOption);
}

}  // namespace SwitchSim
