#include "CtlOptions.h"

#include <arpa/inet.h>

#include "PowerSteps.h"

namespace PlugboardCtl {

using PlugboardSession::AppendPowerSteps;
using PlugboardSession::TPowerAction;

namespace {

bool ParseDigits(const std::string& AText, unsigned long AMax, unsigned long& AValue) {
  if (AText.empty() || AText.size() > 9) return false;
  unsigned long value = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > AMax) return false;
  AValue = value;
  return true;
}

// "1".."4" or "all" to the outlets it names.
bool Outlets(const std::string& AWord, std::vector<int>& AOutlets) {
  if (AWord == "all") {
    AOutlets = {1, 2, 3, 4};
    return true;
  }
  if (AWord.size() == 1 && AWord[0] >= '1' && AWord[0] <= '4') {
    AOutlets = {AWord[0] - '0'};
    return true;
  }
  return false;
}

bool IsActionVerb(const std::string& AWord) { return AWord == "on" || AWord == "off" || AWord == "cycle"; }

}  // namespace

bool ParseSeconds(const std::string& AText, int& AMs) {
  const auto point = AText.find('.');
  const std::string whole = AText.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : AText.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (fraction.size() > 3) {
    // Finer than a millisecond is accepted but not kept.
    for (std::size_t i = 3; i < fraction.size(); ++i) {
      if (fraction[i] < '0' || fraction[i] > '9') return false;
    }
    fraction.resize(3);
  }
  unsigned long seconds = 0;
  unsigned long millis = 0;
  if (!whole.empty() && !ParseDigits(whole, 86400, seconds)) return false;
  if (point != std::string::npos && !fraction.empty()) {
    if (!ParseDigits(fraction, 999, millis)) return false;
    for (std::size_t i = fraction.size(); i < 3; ++i) millis *= 10;
  }
  if (seconds * 1000 + millis > 86400UL * 1000) return false;
  AMs = static_cast<int>(seconds * 1000 + millis);
  return true;
}

bool ParseHosts(const std::string& AText, std::vector<THost>& AHosts, std::string& AError) {
  std::vector<THost> hosts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = AText.find(',', start);
    const std::string item = AText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    THost host;
    host.fLabel = item;
    host.fAddress = item;
    if (const auto colon = item.rfind(':'); colon != std::string::npos) {
      host.fAddress = item.substr(0, colon);
      unsigned long port = 0;
      if (!ParseDigits(item.substr(colon + 1), 65535, port) || port == 0) {
        AError = "--host: bad port in '" + item + "' (1-65535)";
        return false;
      }
      host.fPort = static_cast<std::uint16_t>(port);
    }
    if (host.fAddress.empty()) {
      AError = "--host: empty host name in '" + AText + "'";
      return false;
    }
    hosts.push_back(std::move(host));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  AHosts = std::move(hosts);
  return true;
}

bool ActionSteps(const std::string& AAction, int ACycleOffMs, std::vector<TStep>& ASteps) {
  const auto blank = AAction.find(' ');
  if (blank == std::string::npos) return false;
  const std::string verb = AAction.substr(0, blank);
  std::vector<int> outlets;
  if (!IsActionVerb(verb) || !Outlets(AAction.substr(blank + 1), outlets)) return false;
  const auto action = verb == "on" ? TPowerAction::paOn : verb == "off" ? TPowerAction::paOff : TPowerAction::paCycle;
  AppendPowerSteps(action, outlets, ACycleOffMs, ASteps);
  return true;
}

TParseResult ParseCommandLine(const std::vector<std::string>& AArgs) {
  TParseResult result;
  TCtlOptions& options = result.fOptions;
  const auto fail = [&](std::string AError) {
    result.fError = std::move(AError);
    return result;
  };
  for (std::size_t i = 0; i < AArgs.size(); ++i) {
    std::string name = AArgs[i];
    if (IsActionVerb(name)) {
      if (i + 1 >= AArgs.size()) return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all");
      const std::string action = name + " " + AArgs[++i];
      std::vector<TStep> ignored;
      if (!ActionSteps(action, 0, ignored)) {
        return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all, not '" + AArgs[i] + "'");
      }
      options.fActions.push_back(action);
      continue;
    }
    if (name.rfind("--", 0) != 0) return fail("unknown action '" + name + "'");
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "--version" || name == "--powerman") {
      if (value) return fail(name + " takes no value");
      (name == "--help" ? options.fHelp : name == "--version" ? options.fVersion : options.fPowerman) = true;
      continue;
    }
    if (name != "--host" && name != "--user" && name != "--password-file" && name != "--timeout" &&
        name != "--settle" && name != "--cycle-off-time" && name != "--log") {
      return fail("unknown option '" + name + "'");
    }
    if (!value) {
      if (i + 1 >= AArgs.size()) return fail(name + " needs a value");
      value = AArgs[++i];
    }
    std::string error;
    if (name == "--host") {
      if (!ParseHosts(*value, options.fHosts, error)) return fail(error);
    } else if (name == "--user") {
      options.fUser = *value;
    } else if (name == "--password-file") {
      if (value->empty()) return fail("--password-file needs a file name");
      options.fPasswordFile = *value;
    } else if (name == "--log") {
      if (value->empty()) return fail("--log needs a file name");
      options.fLogFile = *value;
    } else if (name == "--settle") {
      unsigned long ms = 0;
      if (!ParseDigits(*value, 3600000, ms)) return fail("--settle wants milliseconds (0-3600000), got '" + *value + "'");
      options.fSettleMs = static_cast<int>(ms);
    } else {
      int& target = name == "--timeout" ? options.fTimeoutMs : options.fCycleOffMs;
      if (!ParseSeconds(*value, target)) return fail(name + " wants seconds (0-86400, e.g. 2.5), got '" + *value + "'");
    }
  }
  if (options.fHelp || options.fVersion) return result;
  if (options.fHosts.empty()) return fail("--host is required");
  if (!options.fUser) return fail("--user is required");
  if (options.fPowerman) {
    if (options.fHosts.size() != 1) return fail("--powerman serves one switch: give one --host");
    if (!options.fActions.empty()) return fail("--powerman reads its commands from standard input, not from the command line");
  } else {
    if (options.fActions.empty()) return fail("no action given: on N, off N or cycle N (N = 1..4 or all)");
    if (options.fLogFile) return fail("--log is for --powerman mode only");
  }
  return result;
}

std::string VersionText() { return std::string(cProgram) + " " + PLUGBOARD_VERSION + "\n"; }

std::string HelpText() {
  return
      "Usage: plugboard-ctl [OPTION...] ACTION...\n"
      "       plugboard-ctl --powerman --host HOST --user USER [--password-file FILE] [--log FILE] [OPTION...]\n"
      "       plugboard-ctl --help | --version\n"
      "\n"
      "Switches outlets of Plugboard power switches (Telnet, port 1234) from scripts.\n"
      "Options may stand before, between or after the actions.\n"
      "\n"
      "  --host HOST[:PORT][,HOST[:PORT]...]  the switches (required); port 1234 unless given.\n"
      "                            Several switches are served in parallel, one connection each;\n"
      "                            one failing switch does not stop the others.\n"
      "  --user USER               user name for the login line (required)\n"
      "  --password-file FILE      the password is the first line of FILE, its line end removed\n"
      "  --timeout SECONDS         time limit of the connect and of each write (default 10; 0 = none)\n"
      "  --settle MS               quiet time awaited after the last line before closing (default 300)\n"
      "  --cycle-off-time SECONDS  how long cycle leaves outlets off (default 5)\n"
      "  --powerman                coprocess mode for powerman (below)\n"
      "  --log FILE                powerman mode: append the switch's text and diagnostics to FILE\n"
      "  --help, --version         this text; \"plugboard-ctl VERSION\"\n"
      "\n"
      "Actions (N = 1, 2, 3, 4 or all; all = the four outlets in order):\n"
      "  on N       writes \"port N 1\"\n"
      "  off N      writes \"port N 0\"\n"
      "  cycle N    off, waits --cycle-off-time, on (cycle all: the four offs, one wait, the four ons)\n"
      "\n"
      "Password: --password-file wins over the environment variable PLUGBOARD_PASSWORD; with\n"
      "neither, it is asked for without echo when standard input is a terminal, otherwise the\n"
      "command fails. No option takes the password itself: it would show in the process list.\n"
      "\n"
      "Each switch gets one connection: the login line \"login USER PASSWORD\", then the lines of\n"
      "every action in order; after the last line the command waits until the switch has been\n"
      "quiet for --settle ms and closes. What the switch sends goes to standard output as\n"
      "received (Telnet commands removed); with several switches each line is prefixed \"HOST: \".\n"
      "The switch defines no reply to its commands, so none is interpreted: exit code 0 means\n"
      "every line was written, not that the switch obeyed. Failures go to standard error, one\n"
      "line each, prefixed \"HOST: \". A close by the switch after the last line is reported\n"
      "there too, and is no failure.\n"
      "\n"
      "Exit codes (with several switches the highest wins):\n"
      "  0  every switch took every line\n"
      "  1  usage, password or password file error\n"
      "  2  a switch could not be reached (refused, host not found, connect timed out)\n"
      "  3  a connection was lost, or a write failed or timed out, before all lines were written\n"
      "\n"
      "Powerman mode (--powerman): a coprocess of powermand on a pseudo-terminal. It never asks\n"
      "for a password, writes only the protocol to standard output and does not exit on a switch\n"
      "failure; it ends on end of input, quit or SIGTERM. It prints the prompt \"plugboard> \", reads\n"
      "  on PLUGS | off PLUGS | cycle PLUGS | status N | quit\n"
      "(PLUGS = N, all, or a range as powerman writes it: [1-3], [2,4], [1,3-4]) and answers one\n"
      "line per plug, \"N: ok\" or \"N: error: TEXT\", then \"ok\" or \"error: TEXT\" for the command,\n"
      "then the prompt again. status N answers \"N unknown\": the switch has no status query. Each\n"
      "command is one connection: connect, login line, the command's lines, settle, close.\n"
      "A usage, password or log-file problem does not end it: the reason goes once to standard\n"
      "error and to the log, every command is answered \"error: REASON\", and at the end of input\n"
      "it exits 1. powerman 2.3 shows a failed command as its script's time-out (2.4 with\n"
      "plugboard-2.4.dev names the failed plugs at once); pm -T shows why.\n";
}

}  // namespace PlugboardCtl
