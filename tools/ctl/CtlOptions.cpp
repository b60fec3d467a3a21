/*
 * Turns the arguments of plugboard-ctl into one TCtlOptions, and that into a mode, the steps for
 * each switch and the session settings. ParseCommandLine first runs the table's defaults through
 * TakeValue, then the options as given, so a given value replaces its default on the same path.
 * What depends on several options at once waits until all of them are in: the state grammar, the
 * address family and the checks on which options go together. An error stops the parse, but what
 * was read by then stays in the result, and ModeOf relies on that. HostSteps and SessionSettings
 * expect a result that parsed without error.
 */
#include "CtlOptions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "AddressFamily.h"
#include "HostText.h"
#include "LoginLine.h"
#include "NumberText.h"
#include "OptionParse.h"
#include "Outlets.h"
#include "PowerSteps.h"
#include "SessionDefaults.h"

namespace PlugboardCtl {

using PlugboardCli::ParseDigits;

namespace {

// The switch a host names, whatever the spelling: a name in any case and
// without its final dot, an IPv6 address in its shortest form, and the port.
std::string SwitchKey(const THost& AHost) {
  std::string address = AHost.fAddress;
  // inet_pton reads no zone, so the part before '%' is converted alone and the zone is put back as
  // written. Without a '%' the substr below takes the whole text.
  const std::size_t percent = address.find('%');
  in6_addr six{};
  char text[INET6_ADDRSTRLEN] = {};
  // Converting to binary and back leaves one spelling: "2001:DB8:0:0::1" and "2001:db8::1" both
  // become "2001:db8::1". Compared as text, they would pass for two switches.
  if (::inet_pton(AF_INET6, address.substr(0, percent).c_str(), &six) == 1 &&
      ::inet_ntop(AF_INET6, &six, text, sizeof text) != nullptr) {
    address = text + (percent == std::string::npos ? std::string() : address.substr(percent));
  } else {
    // Names and IPv4 addresses come here. The lambda takes unsigned char because tolower is
    // undefined for a negative char, which an octet above 127 may be.
    std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!address.empty() && address.back() == '.') address.pop_back();
  }
  // "SW1.:2323" and "sw1:2323" both give "sw1 2323", while "sw1:2324" stays a switch of its own.
  // The key serves comparison alone; connects and messages use the text as given.
  return address + " " + std::to_string(AHost.fPort);
}

}  // namespace

bool ParseHosts(const std::string& AText, std::vector<THost>& AHosts, std::string& AError,
                std::vector<std::string>* ANotes) {
  // Both lists are built aside and moved out at the end, so a bad item leaves AHosts and ANotes
  // untouched. On success they are replaced, not added to: of two --host options the later one
  // counts, with its notes.
  std::vector<THost> hosts;
  std::vector<std::string> notes;
  std::size_t start = 0;
  // A text without a comma is one item. An empty text, or one that ends in a comma, yields an
  // empty item, which goes through ParseHostText like the others.
  while (true) {
    const std::size_t comma = AText.find(',', start);
    const std::string item = AText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    PlugboardCli::THostText parsed;
    std::string error;
    if (!PlugboardCli::ParseHostText(item, PlugboardCli::prOptional, parsed, error)) {
      AError = "--host: " + error;
      return false;
    }
    THost host;
    host.fLabel = item;  // as given: "[2001:db8::1]:1234" stays so in every prefix
    host.fAddress = parsed.fHost;
    // Port 0 means the item named none, and the port THost starts with stays. This has to come
    // before the search below, since the key holds the port: "sw1" and "sw1:1234" are one switch
    // when 1234 is the default.
    if (parsed.fPort != 0) host.fPort = parsed.fPort;
    // Two sessions at once on one switch would send every line twice.
    const auto same = std::find_if(hosts.begin(), hosts.end(),
                                   [&](const THost& AEarlier) { return SwitchKey(AEarlier) == SwitchKey(host); });
    // The first spelling wins, because its label already stands for the session. A switch named
    // three times is kept once and leaves two notes.
    if (same == hosts.end()) {
      hosts.push_back(std::move(host));
    } else {
      notes.push_back("--host names " + PlugboardCli::HostPortText(host.fAddress, host.fPort) + " twice ('" +
                      same->fLabel + "' and '" + item + "'): one session serves both, as '" + same->fLabel + "'");
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  AHosts = std::move(hosts);
  if (ANotes != nullptr) *ANotes = std::move(notes);
  return true;
}

std::string FamilyFault(const std::vector<THost>& AHosts, TAddressFamily AFamily) {
  if (AFamily == TAddressFamily::afEither) return "";
  for (const THost& host : AHosts) {
    // An IPv4-mapped IPv6 address is IPv4: a connect to it goes over IPv4.
    const TAddressFamily family = PlugboardSession::AddressFamilyOf(host.fAddress);
    // afEither here is the answer for an address that is tied to no family, such as a name; which
    // addresses it has is not known before the lookup, so it passes.
    if (family == TAddressFamily::afEither || family == AFamily) continue;
    if (family == TAddressFamily::afIPv6) {
      return "--host: '" + host.fLabel + "' is an IPv6 address, but -4 (--ipv4) allows IPv4 only";
    }
    return "--host: '" + host.fLabel + "' is an IPv4 address" +
           (PlugboardSession::IsIPv4Mapped(host.fAddress) ? " (IPv4-mapped)" : "") + ", but -6 (--ipv6) allows IPv6 only";
  }
  return "";
}

// The match is exact, so "On" is no verb. "status" is left out on purpose of the result: callers
// test for that word themselves, as its outlets follow other rules.
std::optional<TPowerAction> ActionVerb(const std::string& AWord) {
  if (AWord == "on") return TPowerAction::paOn;
  if (AWord == "off") return TPowerAction::paOff;
  if (AWord == "cycle") return TPowerAction::paCycle;
  return std::nullopt;
}

namespace {

// An id ties a table row to its case in TakeValue and to the tests in ParseCommandLine. The order
// here need not follow the table's; help and man page go by the rows.
enum TCtlOptionId : int {
  oiHost = 1,
  oiUser,
  oiPasswordFile,
  oiTimeout,
  oiSettle,
  oiCycleOffTime,
  oiStagger,
  oiRefusalPattern,
  oiLoginOkPattern,
  oiStatePattern,
  oiOnWord,
  oiOffWord,
  oiStatusCommand,
  oiJson,
  oiPowerman,
  oiLog,
  oiIPv4,
  oiIPv6,
  oiHelp,
  oiVersion,
};

// The last text of a row is its default, and "" there means none: ParseCommandLine skips such a
// row. A default is written as a user would type it, in the option's own unit ("5" for
// --cycle-off-time is seconds), since it passes the same checks as a given value.
constexpr PlugboardCli::TOption cTable[] = {
    {oiHost, "host", 0, true, "HOST[:PORT][,HOST[:PORT]...]",
     "The switches (required): a name, an IPv4 address, or an IPv6 address, in brackets when a port follows "
     "([2001:db8::21]:1234) and bare or in brackets without one; port 1234 unless given. Every address of a name "
     "is tried, the next one 250 ms after the last unless it has connected, within --timeout. Several switches "
     "are served in parallel, one connection each; one failing switch does not stop the others. The same switch "
     "named twice (address and port) is served once.", ""},
    {oiUser, "user", 0, true, "USER", "User name for the login line (required).", ""},
    {oiPasswordFile, "password-file", 0, true, "FILE",
     "The password is the first line of FILE, its line end removed. A file others may read is warned of.", ""},
    {oiTimeout, "timeout", 0, true, "SECONDS", "Time limit of the connect (all of a name's addresses together) and of each write; 0 = none, and "
     "a time above 0 is at least 1 ms.",
     PlugboardSession::cTimeoutSeconds},
    {oiIPv4, "ipv4", '4', false, "",
     "Connect over IPv4 only: a name's IPv4 addresses; an IPv6 address is refused (an IPv4-mapped one, "
     "[::ffff:192.0.2.21], is IPv4).", ""},
    {oiIPv6, "ipv6", '6', false, "",
     "Connect over IPv6 only: a name's IPv6 addresses; an IPv4 address, IPv4-mapped ones too, is refused.", ""},
    {oiSettle, "settle", 0, true, "MS",
     "Quiet time awaited after the last line before closing; it ends at the latest 3 s after the last line "
     "(or --timeout when smaller and not 0), which is no failure.", PlugboardSession::cSettleMillis},
    {oiCycleOffTime, "cycle-off-time", 0, true, "SECONDS",
     "How long cycle leaves outlets off (a time above 0 is at least 1 ms).", "5"},
    {oiStagger, "stagger", 0, true, "MS",
     "On lines go out one at a time, MS apart, across all hosts of one command in the order given (hosts, then "
     "actions), so that a room of switches does not draw every inrush current at once. Offs are never staggered. "
     "Under powerman every switch has its own coprocess: there it spaces the outlets of one switch only.", "0"},
    {oiRefusalPattern, "refusal-pattern", 0, true, "REGEX",
     "A line of the switch's text that matches REGEX (RE2 syntax, case-insensitive, anywhere in the line unless "
     "anchored), from the login line until the close, means the switch refused: nothing more is sent to it and it "
     "fails with exit code 4. The default matches every error reply of plugboard-switchsim and common refusals "
     "of other switches; an empty REGEX turns the check off.", PlugboardSession::cRefusalPattern},
    {oiLoginOkPattern, "login-ok-pattern", 0, true, "REGEX",
     "The switch's answer to a good login (RE2 syntax, case-insensitive, anywhere in the line unless anchored): "
     "when given, no line follows the login line until a line of the switch matches it, and none within --timeout "
     "(3 s when --timeout is 0) fails with exit code 4, \"login not confirmed\". Off unless given; for "
     "plugboard-switchsim: '^Login OK'.", ""},
    {oiStatePattern, "state-pattern", 0, true, "REGEX",
     "How the switch says an outlet's state: a pattern (RE2 syntax, case-sensitive unless it says (?i), anywhere in "
     "the line unless anchored) with the named groups outlet and state; a pattern without both, or one that matches "
     "an empty line, is refused. When given, an outlet line is confirmed only by a later line that says its outlet is "
     "in the wanted state, and the connection closes as soon as every line is confirmed (no --settle quiet time); a "
     "line that says the other state fails at once (\"switch says outlet N is off\"), one still unconfirmed when the "
     "settle's limit ends fails too, both with exit code 4. Off unless given; for plugboard-switchsim: "
     "'^Port (?P<outlet>[1-4]):? (?P<state>ON|OFF)$'.", ""},
    {oiOnWord, "on-word", 0, true, "REGEX",
     "The state group's words for on: matched against the whole group, case-sensitive unless it says (?i).",
     PlugboardSession::cOnWord},
    {oiOffWord, "off-word", 0, true, "REGEX", "The state group's words for off, read as --on-word.",
     PlugboardSession::cOffWord},
    {oiStatusCommand, "status-command", 0, true, "LINE",
     "The line that asks the switch for its outlets' states (for plugboard-switchsim: status); its reply is read with "
     "--state-pattern, which it needs. It makes the status action work, and powerman's status queries. Off unless "
     "given: the switch these tools are made for has none.", ""},
    {oiJson, "json", 0, false, "",
     "With the status action: one JSON object a line per host, {\"host\": \"HOST\", \"outlets\": {\"1\": \"on\", "
     "...}}, with \"error\" for a host that failed.", ""},
    {oiPowerman, "powerman", 0, false, "", "Serve powerman as a coprocess (see powerman mode).", ""},
    {oiLog, "log", 0, true, "FILE",
     "In powerman mode: append the switch's text (each line beginning with \"switch> \"), each address tried and "
     "the diagnostics to FILE; without it they go nowhere.", ""},
    {oiHelp, "help", 'h', false, "", "Show this help and exit.", ""},
    {oiVersion, "version", 'V', false, "", "Print \"plugboard-ctl VERSION\" and exit.", ""},
};

// A word the parser could not read, in plugboard-ctl's words.
std::string UsageError(const PlugboardCli::TParseFault& AFault) {
  return PlugboardCli::FaultText(AFault, PlugboardCli::TFaultWords::fwBare);
}

// One option's value into AOptions, a given one or the table's default alike;
// the error in plugboard-ctl's words, or "".
std::string TakeValue(int AId, const std::string& AName, const std::string& AValue, TCtlOptions& AOptions) {
  std::string error;
  switch (AId) {
    case oiHost:
      // ParseHosts sets error and leaves the hosts alone when an item is bad. On success error
      // stays empty and falls through to the return at the end.
      if (!ParseHosts(AValue, AOptions.fHosts, error, &AOptions.fNotes)) return error;
      break;
    case oiUser:
      if (std::string fault = PlugboardSession::LoginValueFault(AValue, "--user"); !fault.empty()) return fault;
      AOptions.fUser = AValue;
      break;
    case oiPasswordFile:
      if (AValue.empty()) return "--password-file needs a file name";
      AOptions.fPasswordFile = AValue;
      break;
    case oiLog:
      if (AValue.empty()) return "--log needs a file name";
      AOptions.fLogFile = AValue;
      break;
    case oiSettle:
    case oiStagger: {
      unsigned long ms = 0;
      // The upper bound, one hour in milliseconds, fits an int, so the cast below loses nothing.
      // AName is the option as the user spelled it, for the message.
      if (!ParseDigits(AValue, 3600000, ms)) return AName + " wants milliseconds (0-3600000), got '" + AValue + "'";
      (AId == oiSettle ? AOptions.fSettleMs : AOptions.fStaggerMs) = static_cast<int>(ms);
      break;
    }
    case oiRefusalPattern:
    case oiLoginOkPattern: {
      // A reference into AOptions, so Compile fills the chosen field directly and a later option
      // of the same name compiles over it.
      PlugboardSession::TReplyPattern& pattern = AId == oiRefusalPattern ? AOptions.fRefusal : AOptions.fLoginOk;
      if (!PlugboardSession::TReplyPattern::Compile(AValue, pattern, error)) return AName + " is not a valid pattern: " + error;
      // Any line, a blank one too, would confirm the login.
      if (AId == oiLoginOkPattern && pattern.Matches("")) return AName + " matches an empty line";
      break;
    }
    case oiStatePattern:
      // Kept as text for now: the pattern and the two word options make one grammar and may come
      // in any order, so a fault in them shows up after the option loop, not here.
      AOptions.fStatePattern = AValue;
      break;
    case oiOnWord:
      AOptions.fOnWord = AValue;
      break;
    case oiOffWord:
      AOptions.fOffWord = AValue;
      break;
    case oiStatusCommand:
      if (!PlugboardSession::FitsLoginLine(AValue)) {
        return AName + " holds a CR, LF or NUL, which would make the rest a command of its own";
      }
      AOptions.fStatusCommand = AValue;
      break;
    case oiTimeout:
    case oiCycleOffTime:
      // The conditional picks the field to write, and the value is stored in milliseconds: "2.5"
      // becomes 2500. The largest value, 86400 seconds, is 86400000 and still fits an int.
      if (!ParseSeconds(AValue, AId == oiTimeout ? AOptions.fTimeoutMs : AOptions.fCycleOffMs)) {
        return AName + " wants seconds (0-86400, e.g. 2.5), got '" + AValue + "'";
      }
      break;
    // Options without a value, such as --json or -4, end up here with an empty error.
    // ParseCommandLine has already set their fields.
    default:
      break;
  }
  return error;
}

}  // namespace

// The table has static storage, so the span stays valid for as long as the program runs.
std::span<const PlugboardCli::TOption> CtlOptionTable() { return cTable; }

TParseResult ParseCommandLine(const std::vector<std::string>& AArgs) {
  TParseResult result;
  TCtlOptions& options = result.fOptions;
  // The lambda returns a copy of the whole result, not just the text. Flags set before the fault,
  // fPowerman above all, travel with the error to ModeOf.
  const auto fail = [&](std::string AError) {
    result.fError = std::move(AError);
    return result;
  };
  const PlugboardCli::TParsedArguments parsed =
      PlugboardCli::ParseArguments(cTable, AArgs, PlugboardCli::TOperands::opAnywhere, PlugboardCli::TLongNames::lnWhole);
  // The mode, even when a fault follows: a coprocess answers powerman with it.
  options.fPowerman = std::any_of(parsed.fOptions.begin(), parsed.fOptions.end(),
                                  [](const PlugboardCli::TParsedOption& AOption) { return AOption.fId == oiPowerman; });
  // Defaults go in before the given options; the other way round they would overwrite what the
  // user asked for.
  for (const PlugboardCli::TOption& row : cTable) {
    if (row.fDefault.empty()) continue;
    // A default that does not read is a fault of this table; the tests read every one.
    const std::string error = TakeValue(row.fId, "--" + std::string(row.fLong), std::string(row.fDefault), options);
    if (!error.empty()) return fail("the option table's default does not read: " + error);
  }
  if (parsed.fFault) {
    // Never released: a user who gives it expects confirmations, and gets them another way.
    if (parsed.fFault->fSpelling == "--confirm-pattern") {
      return fail("--confirm-pattern is gone: a confirmation is now tied to its outlet line; give --state-pattern "
                  "(see --help)");
    }
    return fail(UsageError(*parsed.fFault));
  }

  // Options are taken in the order given, so for one that is repeated with different values the
  // last counts. The first value that does not read ends the parse.
  for (const PlugboardCli::TParsedOption& option : parsed.fOptions) {
    if (option.fId == oiHelp) options.fHelp = true;
    if (option.fId == oiVersion) options.fVersion = true;
    if (option.fId == oiJson) options.fJson = true;
    if (option.fId == oiIPv4 || option.fId == oiIPv6) {
      const TAddressFamily family = option.fId == oiIPv4 ? TAddressFamily::afIPv4 : TAddressFamily::afIPv6;
      // Repeating one family is fine: "-4 -4" passes. "-4 -6" fails at the second, when fFamily
      // already holds the other.
      if (options.fFamily != TAddressFamily::afEither && options.fFamily != family) {
        return fail("-4 (--ipv4) and -6 (--ipv6) exclude each other: give one");
      }
      options.fFamily = family;
    }
    const std::string error = TakeValue(option.fId, option.fSpelling, option.fValue.value_or(""), options);
    if (!error.empty()) return fail(error);
  }
  PlugboardSession::TStateGrammar::TFault grammarFault;
  // This runs even when none of the three options was given: the pattern is then empty, the words
  // are the table's defaults, and fStates is left off.
  if (!PlugboardSession::TStateGrammar::Compile(options.fStatePattern, options.fOnWord, options.fOffWord, options.fStates,
                                                grammarFault)) {
    using TPart = PlugboardSession::TStateGrammar::TPart;
    const char* name = grammarFault.fPart == TPart::gpPattern ? "--state-pattern"
                       : grammarFault.fPart == TPart::gpOnWord ? "--on-word"
                                                                : "--off-word";
    return fail(std::string(name) + " is not a valid pattern: " + grammarFault.fText);
  }
  // The actions: a verb and its outlet, in the order given.
  const std::vector<std::string>& words = parsed.fOperands;
  // An action consumes its outlet word by advancing i itself. For "on 1 cycle 2", i is 0 at "on",
  // moves to 1 for the outlet, and the loop goes on at 2 with "cycle".
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& name = words[i];
    if (name == "status") {
      // Its outlets are optional: every outlet, in order, without them.
      std::vector<int> outlets;
      // The next word is taken as outlets unless it is itself an action. In "status on 1" the word
      // "on" stays an action, so the message is that status stands alone and not that "on" is a
      // bad outlet.
      if (i + 1 < words.size() && !ActionVerb(words[i + 1]) && words[i + 1] != "status") {
        // The first call moves i to the outlet word, and the second, tried when the first fails,
        // reads the same word through the new i. Swapping the two calls would make one of them
        // read "status".
        if (!PlugboardSession::ParseOutlets(words[++i], PlugboardSession::TOutletSyntax::osOneOrAll, outlets) &&
            !PlugboardSession::ParseOutlets(words[i], PlugboardSession::TOutletSyntax::osCommaList, outlets)) {
          return fail("'status' takes the outlets to show: 1, 2, 3, 4, a list such as 1,3, or all; not '" + words[i] + "'");
        }
      } else {
        PlugboardSession::ParseOutlets("all", PlugboardSession::TOutletSyntax::osOneOrAll, outlets);
      }
      if (options.fStatus) return fail("'status' is given twice");
      options.fStatus = std::move(outlets);
      continue;
    }
    const std::optional<TPowerAction> action = ActionVerb(name);
    if (!action) return fail("unknown action '" + name + "'");
    if (i + 1 >= words.size()) return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all");
    TPowerCommand command{*action, {}};
    // Unlike status, a switching verb takes no list: "on 1,3" is refused, and "on 1 on 3" says the
    // same.
    if (!PlugboardSession::ParseOutlets(words[++i], PlugboardSession::TOutletSyntax::osOneOrAll, command.fOutlets)) {
      return fail("'" + name + "' needs an outlet: 1, 2, 3, 4 or all, not '" + words[i] + "'");
    }
    options.fCommands.push_back(std::move(command));
  }
  // Help and version need no host, user or action, so the checks for them come after this. Faults
  // in option values and action words have already been reported.
  if (options.fHelp || options.fVersion) return result;
  if (options.fHosts.empty()) return fail("--host is required");
  // The family is compared here and not while --host is read, because -4 or -6 may follow it on
  // the command line.
  if (std::string fault = FamilyFault(options.fHosts, options.fFamily); !fault.empty()) return fail(std::move(fault));
  if (!options.fUser) return fail("--user is required");
  // The reverse is allowed: a state pattern without a status command still confirms the outlet
  // lines.
  if (!options.fStatusCommand.empty() && options.fStates.Off()) {
    return fail("--status-command needs --state-pattern, the words its reply names each outlet's state with");
  }
  if (options.fPowerman) {
    if (options.fHosts.size() != 1) return fail("--powerman serves one switch: give one --host");
    if (!options.fCommands.empty() || options.fStatus) {
      return fail("--powerman reads its commands from standard input, not from the command line");
    }
  } else {
    if (options.fCommands.empty() && !options.fStatus) {
      return fail("no action given: on N, off N, cycle N (N = 1..4 or all) or status");
    }
    if (options.fLogFile) return fail("--log is for --powerman mode only");
  }
  if (options.fStatus) {
    if (!options.fCommands.empty()) return fail("'status' stands alone: give no other action with it");
    // Testing the command is enough, as a command without a state pattern was refused above.
    if (options.fStatusCommand.empty()) {
      return fail("'status' needs --status-command and --state-pattern: the switch's status command, and how its "
                  "reply names each outlet's state");
    }
  }
  // With --powerman this refuses --json too, since a status action was already turned down in that
  // mode.
  if (options.fJson && !options.fStatus) return fail("--json is for the status action");
  return result;
}

TCtlMode ModeOf(const TParseResult& AParsed) {
  const TCtlOptions& options = AParsed.fOptions;
  if (options.fPowerman && !options.fHelp && !options.fVersion) return TCtlMode::cmPowerman;
  // Past the powerman case an error outranks --help and --version: "--help frobnicate" is a usage
  // error. With both flags and no error, help wins.
  if (!AParsed.fError.empty()) return TCtlMode::cmUsageError;
  if (options.fHelp) return TCtlMode::cmHelp;
  if (options.fVersion) return TCtlMode::cmVersion;
  return TCtlMode::cmSwitch;
}

int SettleLimitMs(int ATimeoutMs) {
  using PlugboardSession::cSettleLimitMs;
  // A time-out of 0 means no limit and must not turn into a limit of 0, hence the first test. With
  // the 3 s limit, 2500 gives 2500, while 0 and 10000 both give 3000.
  return ATimeoutMs > 0 && ATimeoutMs < cSettleLimitMs ? ATimeoutMs : cSettleLimitMs;
}

std::vector<TStep> HostSteps(const TCtlOptions& AOptions, std::size_t AHostIndex) {
  std::vector<TStep> steps;
  // The status reply covers the outlets in one step, so neither the host's index nor the stagger
  // plays a part.
  if (AOptions.fStatus) return {PlugboardSession::StatusStep()};
  for (const TPowerCommand& command : AOptions.fCommands) {
    PlugboardSession::AppendPowerSteps(command, AOptions.fCycleOffMs, steps);
  }
  // Each host gets the same actions, so its count of on lines is also that of the hosts before it.
  // With two on lines a host, hosts 0, 1 and 2 pass 0, 2 and 4 as the turns already taken. The
  // count needs the complete list, so it follows the loop.
  const int ons = PlugboardSession::CountOnLines(steps);
  PlugboardSession::StaggerOnLines(steps, AOptions.fStaggerMs, static_cast<int>(AHostIndex) * ons);
  return steps;
}

PlugboardSession::TSessionSettings SessionSettings(const TCtlOptions& AOptions) {
  PlugboardSession::TSessionSettings settings;
  // The user can be missing when the command line was wrong, and value_or then gives an empty name
  // where value() would throw.
  settings.fUser = AOptions.fUser.value_or("");
  settings.fTimeoutMs = AOptions.fTimeoutMs;
  settings.fSettleMs = AOptions.fSettleMs;
  // The limit has no option of its own; it follows from --timeout, so the two cannot disagree.
  settings.fSettleLimitMs = SettleLimitMs(AOptions.fTimeoutMs);
  settings.fRefusal = AOptions.fRefusal;
  settings.fLoginOk = AOptions.fLoginOk;
  settings.fStates = AOptions.fStates;
  settings.fStatusCommand = AOptions.fStatusCommand;
  settings.fFamily = AOptions.fFamily;
  return settings;
}

}  // namespace PlugboardCtl
