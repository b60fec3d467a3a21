#include "SimOptions.h"

#include "HostText.h"
#include "NumberText.h"
#include "OptionParse.h"
#include "SwitchProtocol.h"

namespace SwitchSim {

bool ParseListen(const std::string& AText, std::string& AAddress, std::uint16_t& APort, std::string* AWhy) {
  PlugboardCli::THostText host;
  std::string why;
  if (!PlugboardCli::ParseHostText(AText, PlugboardCli::prOptional, host, why)) {
    if (AWhy != nullptr) *AWhy = why;
    return false;
  }
  // A name could stand for several addresses, or none: a switch listens on one address.
  if (host.fKind == PlugboardCli::hkName) {
    if (AWhy != nullptr) *AWhy = "'" + host.fHost + "' is a name, not an IPv4 or IPv6 address";
    return false;
  }
  AAddress = host.fHost;
  APort = host.fPort != 0 ? host.fPort : PlugboardProtocol::cSwitchPort;
  return true;
}

namespace {

enum TSimOptionId : int {
  oiListen = 1,
  oiUser,
  oiLoginTimeout,
  oiLoginAttempts,
  oiPasswordFile,
  oiPassword,
  oiHelp,
  oiVersion,
};

/// The most refused logins --login-attempts allows on one connection.
constexpr unsigned long cMaxLoginAttempts = 1000;

constexpr PlugboardCli::TOption cTable[] = {
    // First: its default is read apart from the others' (ParseOptions).
    {oiListen, "listen", 0, true, "ADDR[:PORT]",
     "The IPv4 or IPv6 address and port to listen on. An IPv6 address with a port goes in brackets, [::1]:1234; "
     "without a port it may stand bare (::1) or in brackets. A name is not taken. Given more than once, each "
     "address is a switch of its own, with its own four outlets, and every log line of a switch starts with its "
     "ADDR:PORT.", "127.0.0.1:1234"},
    {oiUser, "user", 0, true, "USER", "The user name that login accepts.", "admin"},
    {oiLoginTimeout, "login-timeout", 0, true, "SECONDS",
     "Close a connection that has not logged in within SECONDS (above 0, at most 86400; decimals such as 0.5 "
     "allowed, below a millisecond counts as 1 ms), so that idle clients cannot take every place (64 connections per switch). A connection that has "
     "logged in is never closed by the switch.", "60"},
    {oiLoginAttempts, "login-attempts", 0, true, "N",
     "Close a connection after N refused logins (1 to 1000), once the error reply is out, as many switches "
     "do: the client must connect again to try once more.", "1"},
    {oiPasswordFile, "password-file", 0, true, "FILE",
     "Read the password from the first line of FILE (its line end removed).", ""},
    {oiPassword, "password", 0, true, "PASSWORD",
     "The password. It shows in the process list: prefer --password-file or the environment variable "
     "PLUGBOARD_SWITCH_PASSWORD.", ""},
    {oiHelp, "help", 'h', false, "", "Show this help and exit.", ""},
    {oiVersion, "version", 'V', false, "", "Print \"plugboard-switchsim VERSION\" and exit.", ""},
};

// A word the parser could not read, in the simulator's words.
std::string UsageError(const PlugboardCli::TParseFault& AFault) {
  using enum PlugboardCli::TParseFaultKind;
  const std::string text = PlugboardCli::FaultText(AFault, PlugboardCli::TFaultWords::fwBare);
  // A value's fault names its option; an unknown word points to the help.
  return AFault.fKind == pfNeedsValue || AFault.fKind == pfTakesNoValue ? text : text + " (try --help)";
}

bool Before(const PlugboardCli::TWhere& A, const PlugboardCli::TWhere& B) {
  return A.fWord < B.fWord || (A.fWord == B.fWord && A.fOffset < B.fOffset);
}

// One option's value into AOptions, a given one or the table's default alike;
// the error in the simulator's words, or "".
std::string TakeValue(int AId, const std::string& AValue, TSimOptions& AOptions) {
  switch (AId) {
    case oiListen: {
      TListenAddress where;
      std::string why;
      if (!ParseListen(AValue, where.fAddress, where.fPort, &why)) {
        return "--listen: " + why + " (want ADDR[:PORT], an IPv6 ADDR in brackets: [::1]:1234)";
      }
      for (const TListenAddress& earlier : AOptions.fListen) {
        if (earlier == where) return "--listen " + PlugboardCli::HostPortText(where.fAddress, where.fPort) + " is given twice";
      }
      AOptions.fListen.push_back(std::move(where));
      break;
    }
    case oiUser:
      AOptions.fUser = AValue;
      break;
    case oiLoginTimeout: {
      int ms = 0;
      if (!PlugboardCli::ParseSeconds(AValue, ms) || ms == 0) {
        return "--login-timeout wants seconds above 0 (at most 86400, e.g. 0.5), got '" + AValue + "'";
      }
      AOptions.fLoginTimeoutMs = ms;
      break;
    }
    case oiLoginAttempts: {
      unsigned long attempts = 0;
      if (!PlugboardCli::ParseDigits(AValue, cMaxLoginAttempts, attempts) || attempts == 0) {
        return "--login-attempts wants a number from 1 to " + std::to_string(cMaxLoginAttempts) + ", got '" +
               AValue + "'";
      }
      AOptions.fLoginAttempts = static_cast<int>(attempts);
      break;
    }
    case oiHelp:
      AOptions.fHelp = true;
      break;
    case oiVersion:
      AOptions.fVersion = true;
      break;
    default:
      break;
  }
  return "";
}

static_assert(cTable[0].fId == oiListen);

}  // namespace

std::span<const PlugboardCli::TOption> SimOptionTable() { return cTable; }

TParseResult ParseOptions(const std::vector<std::string>& AArgs, const char* AEnvPassword) {
  TParseResult result;
  TSimOptions& options = result.fOptions;
  const auto fail = [&](std::string AError) {
    result.fError = std::move(AError);
    return result;
  };
  if (AEnvPassword != nullptr) options.fPassword = AEnvPassword;
  // Each --listen adds a switch: its default stands only when none is given.
  for (const PlugboardCli::TOption& row : cTable) {
    if (row.fDefault.empty() || row.fId == oiListen) continue;
    // A default that does not read is a fault of this table; the tests read every one.
    const std::string error = TakeValue(row.fId, std::string(row.fDefault), options);
    if (!error.empty()) return fail("the option table's default does not read: " + error);
  }

  const PlugboardCli::TParsedArguments parsed = PlugboardCli::ParseArguments(
      cTable, AArgs, PlugboardCli::TOperands::opEndOptions, PlugboardCli::TLongNames::lnWhole);
  bool passwordOnCommandLine = false;
  // In the order of the words: the first fault, whichever kind, is the one told.
  for (const PlugboardCli::TParsedOption& option : parsed.fOptions) {
    if (parsed.fFault && Before(parsed.fFault->fAt, option.fAt)) break;
    const std::string value = option.fValue.value_or("");
    if (option.fId == oiPassword || option.fId == oiPasswordFile) {
      // The two command-line forms exclude each other; either one beats the environment.
      if (passwordOnCommandLine) return fail("give the password only once (--password or --password-file)");
      passwordOnCommandLine = true;
      if (option.fId == oiPassword) {
        options.fPassword = value;
      } else {
        options.fPassword.reset();
        options.fPasswordFile = value;
      }
      continue;
    }
    if (const std::string error = TakeValue(option.fId, value, options); !error.empty()) return fail(error);
  }
  if (parsed.fFault) return fail(UsageError(*parsed.fFault));
  // The simulator takes no operands: the first ends the options, and is named.
  if (!parsed.fOperands.empty()) return fail("unknown option '" + parsed.fOperands.front() + "' (try --help)");

  if (options.fListen.empty()) {
    const std::string error = TakeValue(oiListen, std::string(cTable[0].fDefault), options);
    if (!error.empty()) return fail("the option table's default does not read: " + error);
  }
  if (!options.fHelp && !options.fVersion && !options.fPassword && !options.fPasswordFile) {
    return fail(std::string("no password given: set ") + cPasswordEnv +
                ", or use --password-file FILE or --password PASSWORD");
  }
  return result;
}

}  // namespace SwitchSim
