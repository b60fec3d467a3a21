#pragma once
// The switch's side of option negotiation (RFC 855). It offers ECHO and asks for
// TERMINAL-TYPE (RFC 1091), refuses everything else, and answers a request only
// when it changes an option's state, so two peers can never loop on replies.

#include <cstdint>
#include <string>

namespace SwitchSim {

class TNegotiation {
 public:
  /// The requests sent on connect: IAC WILL ECHO, IAC DO TERMINAL-TYPE.
  std::string Start();
  /// Handles one received WILL/WONT/DO/DONT; appends any reply to AOut.
  void Receive(std::uint8_t AVerb, std::uint8_t AOption, std::string& AOut);
  /// True once the client agreed that the switch echoes (it answered DO ECHO).
  bool EchoOn() const { return fEcho == TOption::topOn; }

 private:
  enum class TOption { topOff, topAsked, topOn };
  TOption fEcho = TOption::topOff;          // our side
  TOption fTerminalType = TOption::topOff;  // the client's side
};

}  // namespace SwitchSim
