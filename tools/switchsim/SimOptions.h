#pragma once
// Command line of the simulated switch, read once against its option table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OptionTable.h"
#include "PasswordFile.h"

#include "SwitchProtocol.h"

namespace SwitchSim {

/// Environment variable that may carry the password, so it stays out of the process list.
inline constexpr const char* cPasswordEnv = "PLUGBOARD_SWITCH_PASSWORD";

/// One simulated switch: where it listens.
struct TListenAddress {
  std::string fAddress;
  std::uint16_t fPort = PlugboardProtocol::cSwitchPort;
  bool operator==(const TListenAddress&) const = default;
};

/// What the command line says. A value the option table has a default for is
/// that default unless given: ParseOptions reads the default as if it had been
/// given, so the table is the one place defaults live.
struct TSimOptions {
  /// One switch per --listen, each with its own outlets; the table's default when none is given.
  std::vector<TListenAddress> fListen;
  std::string fUser;
  std::optional<std::string> fPassword;      // --password or the environment
  std::optional<std::string> fPasswordFile;  // --password-file
  int fLoginTimeoutMs = 0;                   // --login-timeout: a client not logged in by then is closed
  int fLoginAttempts = 0;                    // --login-attempts: refused logins before the switch closes
  bool fHelp = false;
  bool fVersion = false;
};

struct TParseResult {
  TSimOptions fOptions;
  std::string fError;  // empty when the command line is good
};

/// Every option, in the order of --help and the man page: the parser, the
/// help text, the defaults and the man page's option list all come from this table.
std::span<const PlugboardCli::TOption> SimOptionTable();

/// Parses the arguments after the program name (long options by their whole
/// names; the first word that is no option is an error). AEnvPassword is the
/// value of cPasswordEnv or nullptr. Reads no files. The first fault in the
/// order of the words is the error.
TParseResult ParseOptions(const std::vector<std::string>& AArgs, const char* AEnvPassword);

/// Splits "ADDR[:PORT]": an IPv4 address, or an IPv6 address in brackets
/// ("[::1]:1234") or bare without a port ("::1"); AAddress gets it without
/// brackets. False on a bad port or anything but an address, with the reason
/// in *AWhy when given.
bool ParseListen(const std::string& AText, std::string& AAddress, std::uint16_t& APort, std::string* AWhy = nullptr);

/// The password from the first line of a file (line end removed); error text on failure.
using PlugboardCli::ReadPasswordFile;

}  // namespace SwitchSim
