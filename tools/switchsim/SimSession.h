#pragma once
// One client connection without its socket: octets in, octets and log lines out.
// The server does the I/O; everything the switch says and logs is decided here.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SimCommands.h"
#include "SimLineInput.h"
#include "SimNegotiation.h"
#include "SimTelnetInput.h"

namespace SwitchSim {

class TSimSession final : private TTelnetSink {
 public:
  static constexpr std::string_view cGreeting =
      "Plugboard simulated power switch\r\nType help for the list of commands.\r\n";

  TSimSession(TOutlets& AOutlets, const TCredentials& ACredentials)
      : fOutlets(AOutlets), fCredentials(ACredentials) {}

  /// Negotiation requests and the greeting, sent as soon as the client connects.
  void Start();
  void Receive(std::string_view AOctets);

  std::string TakeOutput() { return std::exchange(fOutput, {}); }
  std::vector<std::string> TakeLog() { return std::exchange(fLog, {}); }
  /// The client said quit; close once the output is out.
  bool Quit() const { return fQuit; }
  bool LoggedIn() const { return fState.fLoggedIn; }

 private:
  void OnData(std::uint8_t AOctet) override;
  void OnNegotiation(std::uint8_t AVerb, std::uint8_t AOption) override;
  void OnSubnegotiation(std::uint8_t AOption, std::string_view AData) override;

  TOutlets& fOutlets;
  const TCredentials& fCredentials;
  TTelnetInput fTelnet;
  TNegotiation fNegotiation;
  TLineInput fLines;
  TSessionState fState;
  std::string fOutput;
  std::vector<std::string> fLog;
  bool fQuit = false;
};

/// A reply as Telnet octets: a data octet 255 is doubled.
std::string TelnetData(std::string_view AText);

}  // namespace SwitchSim
