/*
 * Octets from the client go through the Telnet parser, which calls back into the session: data
 * octets build up lines that run as commands, and negotiation requests are answered. Replies and
 * log lines collect in buffers until the caller takes them.
 */
#include "SimSession.h"

#include <utility>

#include "SimLog.h"

namespace SwitchSim {

std::string TelnetData(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (const char c : AText) {
    out += c;
    if (static_cast<std::uint8_t>(c) == Telnet::cIAC) out += c;
  }
  return out;
}

void TSimSession::Start() {
  fOutput += fNegotiation.Start();
  fOutput += cGreeting;
}

void TSimSession::Receive(std::string_view AOctets) {
  // After quit nothing more is read: the rest of the stream is for a closed session.
  if (!fQuit) fTelnet.Feed(AOctets, *this);
}

void TSimSession::OnData(std::uint8_t AOctet) {
  // When quit and another command arrive in one read, Feed still delivers the octets of the
  // second; they are dropped here, so it does not run.
  if (fQuit) return;
  std::string echo;
  auto line = fLines.Feed(AOctet, fNegotiation.EchoOn(), echo);
  fOutput += echo;
  if (!line) return;
  TCommandResult result = Execute(*line, fState, fOutlets, fCredentials);
  fOutput += TelnetData(result.fReply);
  for (auto& entry : result.fLog) fLog.push_back(std::move(entry));
  fQuit = result.fQuit;
}

void TSimSession::OnNegotiation(std::uint8_t AVerb, std::uint8_t AOption) {
  fNegotiation.Receive(AVerb, AOption, fOutput);
}

void TSimSession::OnSubnegotiation(std::uint8_t AOption, std::string_view AData) {
  if (AOption == Telnet::cOptTerminalType && !AData.empty() &&
      static_cast<std::uint8_t>(AData[0]) == Telnet::cTtypeIs) {
    fLog.push_back("terminal type " + Escape(AData.substr(1), 40));
  }
}

}  // namespace SwitchSim
