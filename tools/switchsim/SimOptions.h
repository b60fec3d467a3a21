#pragma once
// Command line of the simulated switch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SwitchSim {

/// Environment variable that may carry the password, so it stays out of the process list.
inline constexpr const char* cPasswordEnv = "PLUGBOARD_SWITCH_PASSWORD";

/// One simulated switch: where it listens.
struct TListenAddress {
  std::string fAddress;
  std::uint16_t fPort = 1234;
  bool operator==(const TListenAddress&) const = default;
};

struct TSimOptions {
  /// One switch per --listen, each with its own outlets; 127.0.0.1:1234 when none is given.
  std::vector<TListenAddress> fListen;
  std::string fUser = "admin";
  std::optional<std::string> fPassword;      // --password or the environment
  std::optional<std::string> fPasswordFile;  // --password-file
  int fLoginTimeoutMs = 60000;               // --login-timeout: a client not logged in by then is closed
  bool fHelp = false;
};

struct TParseResult {
  TSimOptions fOptions;
  std::string fError;  // empty when the command line is good
};

/// Parses the arguments after the program name. AEnvPassword is the value of
/// cPasswordEnv or nullptr. Reads no files.
TParseResult ParseOptions(const std::vector<std::string>& AArgs, const char* AEnvPassword);

/// Splits "ADDR[:PORT]": an IPv4 address, or an IPv6 address in brackets
/// ("[::1]:1234") or bare without a port ("::1"); AAddress gets it without
/// brackets. False on a bad port or anything but an address, with the reason
/// in *AWhy when given.
bool ParseListen(const std::string& AText, std::string& AAddress, std::uint16_t& APort, std::string* AWhy = nullptr);

/// The password from the first line of a file (line end removed); error text on failure.
bool ReadPasswordFile(const std::string& APath, std::string& APassword, std::string& AError);

std::string HelpText();

}  // namespace SwitchSim
