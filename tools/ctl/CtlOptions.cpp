#include "CtlOptions.h"

#include <algorithm>

#include "LoginLine.h"
#include "NumberText.h"
#include "OptionParse.h"
#include "Outlets.h"
#include "PowerSteps.h"

namespace PlugboardCtl {

using PlugboardCli::ParseDigits;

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

std::optional<TPowerAction> ActionVerb(const std::string& AWord) {
  if (AWord == "on") return TPowerAction::paOn;
  if (AWord == "off") return TPowerAction::paOff;
  if (AWord == "cycle") return TPowerAction::paCycle;
  return std::nullopt;
}

namespace {

enum TCtlOptionId : int {
  oiHost = 1,
  oiUser,
  oiPasswordFile,
  oiTimeout,
  oiSettle,
  oiCycleOffTime,
  oiStagger,
  oiRefusalPattern,
  oiConfirmPattern,
  oiPowerman,
  oiLog,
  oiHelp,
  oiVersion,
};

constexpr PlugboardCli::TOption cTable[] = {
    {oiHost, "host", 0, true, "HOST[:PORT][,HOST[:PORT]...]",
     "The switches (required); port 1234 unless given. Several switches are served in parallel, one connection "
     "each; one failing switch does not stop the others.", ""},
    {oiUser, "user", 0, true, "USER", "User name for the login line (required).", ""},
    {oiPasswordFile, "password-file", 0, true, "FILE",
     "The password is the first line of FILE, its line end removed. A file others may read is warned of.", ""},
    {oiTimeout, "timeout", 0, true, "SECONDS", "Time limit of the connect and of each write; 0 = none.",
     PlugboardSession::cTimeoutSeconds},
    {oiSettle, "settle", 0, true, "MS",
     "Quiet time awaited after the last line before closing; it ends at the latest 3 s after the last line "
     "(or --timeout when smaller and not 0), which is no failure.", PlugboardSession::cSettleMillis},
    {oiCycleOffTime, "cycle-off-time", 0, true, "SECONDS", "How long cycle leaves outlets off.", "5"},
    {oiStagger, "stagger", 0, true, "MS",
     "On lines go out one at a time, MS apart, across all hosts of one command in the order given (hosts, then "
     "actions), so that a room of switches does not draw every inrush current at once. Offs are never staggered. "
     "Under powerman every switch has its own coprocess: there it spaces the outlets of one switch only.", "0"},
    {oiRefusalPattern, "refusal-pattern", 0, true, "REGEX",
     "A line of the switch's text that matches REGEX (RE2 syntax, case-insensitive, anywhere in the line unless "
     "anchored), from the login line until the close, means the switch refused: nothing more is sent to it and it "
     "fails with exit code 4. The default matches every error reply of plugboard-switchsim and common refusals "
     "of other switches; an empty REGEX turns the check off.", PlugboardSession::cRefusalPattern},
    {oiConfirmPattern, "confirm-pattern", 0, true, "REGEX",
     "Each line of the switch's text that matches REGEX confirms the next outlet line, in order. Once every line "
     "is confirmed the connection closes at once, without the --settle quiet time; a line still unconfirmed when "
     "the settle's limit ends fails with exit code 4. Off unless given; for plugboard-switchsim: "
     "'^Port [1-4] (ON|OFF)$'.", ""},
    {oiPowerman, "powerman", 0, false, "", "Serve powerman as a coprocess (see powerman mode).", ""},
    {oiLog, "log", 0, true, "FILE",
     "In powerman mode: append the switch's text and the diagnostics to FILE; without it they go nowhere.", ""},
    {oiHelp, "help", 'h', false, "", "Show this help and exit.", ""},
    {oiVersion, "version", 'V', false, "", "Print \"plugboard-ctl VERSION\" and exit.", ""},
};

// A word the parser could not read, in plugboard-ctl's words.
std::string UsageError(const PlugboardCli::TParseFault& AFault) {
  using enum PlugboardCli::TParseFaultKind;
  switch (AFault.fKind) {
    case pfNeedsValue: return AFault.fSpelling + " needs a value";
    case pfTakesNoValue: return AFault.fSpelling + " takes no value";
    case pfUnknown:
    case pfUnknownOrAmbiguous: break;
  }
  return "unknown option '" + AFault.fSpelling + "'";
}

}  // namespace

std::span<const PlugboardCli::TOption> CtlOptionTable() { return cTable; }

TParseResult ParseCommandLine(const std::vector<std::string>& AArgs) {
  TParseResult result;
  TCtlOptions& options = result.fOptions;
  const auto fail = [&](std::string AError) {
    result.fError = std::move(AError);
    return result;
  };
  const PlugboardCli::TParsedArguments parsed =
      PlugboardCli::ParseArguments(cTable, AArgs, PlugboardCli::TOperands::opAnywhere, PlugboardCli::TLongNames::lnWhole);
  // The mode, even when a fault follows: a coprocess answers powerman with it.
  options.fPowerman = std::any_of(parsed.fOptions.begin(), parsed.fOptions.end(),
                                  [](const PlugboardCli::TParsedOption& AOption) { return AOption.fId == oiPowerman; });
  if (parsed.fFault) return fail(UsageError(*parsed.fFault));

  for (const PlugboardCli::TParsedOption& option : parsed.fOptions) {
    const std::string& name = option.fSpelling;
    const std::string value = option.fValue.value_or("");
    std::string error;
    switch (option.fId) {
      case oiHelp:
        options.fHelp = true;
        break;
      case oiVersion:
        options.fVersion = true;
        break;
      case oiHost:
        if (!ParseHosts(value, options.fHosts, error)) return fail(error);
        break;
      case oiUser:
        if (std::string fault = PlugboardSession::LoginValueFault(value, "--user"); !fault.empty()) return fail(fault);
        options.fUser = value;
        break;
      case oiPasswordFile:
        if (value.empty()) return fail("--password-file needs a file name");
        options.fPasswordFile = value;
        break;
      case oiLog:
        if (value.empty()) return fail("--log needs a file name");
        options.fLogFile = value;
        break;
      case oiSettle:
      case oiStagger: {
        unsigned long ms = 0;
        if (!ParseDigits(value, 3600000, ms)) return fail(name + " wants milliseconds (0-3600000), got '" + value + "'");
        (option.fId == oiSettle ? options.fSettleMs : options.fStaggerMs) = static_cast<int>(ms);
        break;
      }
      case oiRefusalPattern:
      case oiConfirmPattern:
        if (!PlugboardSession::TReplyPattern::Compile(
                value, option.fId == oiRefusalPattern ? options.fRefusal : options.fConfirm, error)) {
          return fail(name + " is not a valid pattern: " + error);
        }
        break;
      case oiTimeout:
      case oiCycleOffTime: {
        int& target = option.fId == oiTimeout ? options.fTimeoutMs : options.fCycleOffMs;
        if (!ParseSeconds(value, target)) return fail(name + " wants seconds (0-86400, e.g. 2.5), got '" + value + "'");
        break;
      }
      default:
        break;
    }
  }
  // The actions: a verb and its outlet, in the order given.
  const std::vector<std::string>& words = parsed.fOperands;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& name = words[i];
    const std::optional<TPowerAction> action = ActionVerb(name);
    if (!action) return fail("unknown action '" + name + "'");
    if (i + 1 >= words.size()) return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all");
    TPowerCommand command{*action, {}};
    if (!PlugboardSession::ParseOutlets(words[++i], PlugboardSession::TOutletSyntax::osOneOrAll, command.fOutlets)) {
      return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all, not '" + words[i] + "'");
    }
    options.fCommands.push_back(std::move(command));
  }
  if (options.fHelp || options.fVersion) return result;
  if (options.fHosts.empty()) return fail("--host is required");
  if (!options.fUser) return fail("--user is required");
  if (options.fPowerman) {
    if (options.fHosts.size() != 1) return fail("--powerman serves one switch: give one --host");
    if (!options.fCommands.empty()) return fail("--powerman reads its commands from standard input, not from the command line");
  } else {
    if (options.fCommands.empty()) return fail("no action given: on N, off N or cycle N (N = 1..4 or all)");
    if (options.fLogFile) return fail("--log is for --powerman mode only");
  }
  return result;
}

TCtlMode ModeOf(const TParseResult& AParsed) {
  const TCtlOptions& options = AParsed.fOptions;
  if (options.fPowerman && !options.fHelp && !options.fVersion) return TCtlMode::cmPowerman;
  if (!AParsed.fError.empty()) return TCtlMode::cmUsageError;
  if (options.fHelp) return TCtlMode::cmHelp;
  if (options.fVersion) return TCtlMode::cmVersion;
  return TCtlMode::cmSwitch;
}

int SettleLimitMs(int ATimeoutMs) {
  using PlugboardSession::cSettleLimitMs;
  return ATimeoutMs > 0 && ATimeoutMs < cSettleLimitMs ? ATimeoutMs : cSettleLimitMs;
}

std::vector<TStep> HostSteps(const TCtlOptions& AOptions, std::size_t AHostIndex) {
  std::vector<TStep> steps;
  for (const TPowerCommand& command : AOptions.fCommands) {
    PlugboardSession::AppendPowerSteps(command, AOptions.fCycleOffMs, steps);
  }
  const int ons = PlugboardSession::CountOnLines(steps);
  PlugboardSession::StaggerOnLines(steps, AOptions.fStaggerMs, static_cast<int>(AHostIndex) * ons);
  return steps;
}

std::vector<std::string> UsageLines() {
  return {
      "plugboard-ctl --host HOST[:PORT][,HOST[:PORT]...] --user USER [OPTION...] ACTION...",
      "plugboard-ctl --powerman --host HOST[:PORT] --user USER [--password-file FILE] [--log FILE] [OPTION...]",
      "plugboard-ctl --help | --version",
  };
}

std::string VersionText() { return std::string(cProgram) + " " + PLUGBOARD_VERSION + "\n"; }

std::string HelpText() {
  const std::vector<std::string> usage = UsageLines();
  std::string text = "Usage: " + usage[0] + "\n";
  for (std::size_t i = 1; i < usage.size(); ++i) text += "       " + usage[i] + "\n";
  return text +
      "\n"
      "Switches outlets of Plugboard power switches (Telnet, port 1234) from scripts.\n"
      "Options may stand before, between or after the actions.\n"
      "\n" +
      PlugboardCli::HelpOptionList(cTable, 30, 79) +
      "\n"
      "Actions (N = 1, 2, 3, 4 or all; all = the four outlets in order):\n"
      "  on N       writes \"port N 1\"\n"
      "  off N      writes \"port N 0\"\n"
      "  cycle N    off, waits --cycle-off-time, on (cycle all: the four offs, one wait, the four ons)\n"
      "\n"
      "Password: --password-file wins over the environment variable PLUGBOARD_PASSWORD; with\n"
      "neither, it is asked for without echo when standard input is a terminal, otherwise the\n"
      "command fails (Ctrl-D at the prompt: \"no password given\"). A password file others may read\n"
      "works, with a warning. No option takes the password itself: it would show in the process list.\n"
      "A password or --user holding a CR, LF or NUL is refused before any connection: it would\n"
      "end the login line and make the rest a command of the switch.\n"
      "\n"
      "Each switch gets one connection: the login line \"login USER PASSWORD\", then the lines of\n"
      "every action in order; after the last line the command waits until the switch has been\n"
      "quiet for --settle ms (at most 3 s, or --timeout when smaller) and closes. What the switch\n"
      "sends goes to standard output line by line (Telnet commands removed, the password shown as\n"
      "\"***\", a line cut at 4096 octets); with several switches each line is prefixed \"HOST: \".\n"
      "\n"
      "The switch's replies decide: a line that matches --refusal-pattern fails that switch at once\n"
      "(nothing more is sent to it). With --confirm-pattern, each matching line confirms the next\n"
      "outlet line, in order, and the connection closes as soon as all are confirmed; one still\n"
      "unconfirmed at the settle's limit fails. Without a confirmation pattern, exit code 0 means\n"
      "every line was written and none refused, not that the switch obeyed: a switch that says\n"
      "nothing at all is not detected. Failures go to standard error, one line each, prefixed\n"
      "\"HOST: \". A close by the switch after the last line is reported there too, and is no\n"
      "failure unless a line is still to be confirmed.\n"
      "\n"
      "Exit codes (with several switches the highest wins):\n"
      "  0  every switch took every line (and confirmed each, with --confirm-pattern)\n"
      "  1  usage, password or password file error\n"
      "  2  a switch could not be reached (refused, host not found, connect timed out)\n"
      "  3  a connection was lost, or a write failed or timed out, before all lines were written\n"
      "  4  a switch refused (\"switch refused: LINE\"), or did not confirm a line (\"not confirmed:\n"
      "     LINE\")\n"
      "\n"
      "Powerman mode (--powerman): a coprocess of powermand on a pseudo-terminal. It never asks\n"
      "for a password, writes only the protocol to standard output and does not exit on a switch\n"
      "failure; it ends on end of input, quit or SIGTERM. It prints the prompt \"plugboard> \", reads\n"
      "  on PLUGS | off PLUGS | cycle PLUGS | status N | quit\n"
      "(PLUGS = N, all, or a range as powerman writes it: [1-3], [2,4], [1,3-4]) and answers one\n"
      "line per plug, \"N: ok\" or \"N: error: TEXT\" (e.g. \"N: error: switch refused: LINE\"), then\n"
      "\"ok\" or \"error: TEXT\" for the command, then the prompt again. With --confirm-pattern a\n"
      "plug whose lines were all confirmed is ok even when a later one failed. status N answers\n"
      "\"N unknown\": the switch has no status query. Each command is one connection: connect,\n"
      "login line, the command's lines, settle, close. A line longer than 4096 octets is answered\n"
      "\"error: line too long\" and dropped; the next one is read as usual.\n"
      "A usage, password or log-file problem does not end it: the reason goes once to standard\n"
      "error and to the log, every command is answered \"error: REASON\", and at the end of input\n"
      "it exits 1. powerman 2.3 shows a failed command as its script's time-out (2.4 with\n"
      "plugboard-2.4.dev names the failed plugs at once); pm -T shows why.\n";
}

}  // namespace PlugboardCtl
