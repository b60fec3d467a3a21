/*
 * Holds the agent's options in one static table and derives from it the command line parser's
 * rows, the synopsis for the metadata and the lookups by name and by id. A name=value line goes
 * through FindByName, an argument through the rows of CommandLineTable, and both end at the same
 * option id. Withdrawn names stand in a small table of their own, so that using one can be
 * answered with a reason. Both tables last until the process ends, so pointers and references into
 * them stay valid.
 */
#include "FenceOptionTable.h"

#include <algorithm>
#include <string>

#include "FenceActions.h"
#include "SessionDefaults.h"
#include "SwitchProtocol.h"

namespace PlugboardFence {

namespace {

using enum TContent;

// Made from the action list, so a new action shows up in the help of the action option by itself.
// The string is static, so a view of it held by the option table does not dangle, and the list it
// reads is a compile-time constant, so it is ready whenever the first call comes.
const std::string& ActionHelp() {
  static const std::string help = "Fencing action: " + ActionNames() + ".";
  return help;
}

// '-' and '_' are the same in a name.
std::string Canonical(std::string_view AName) {
  // Only the separators are unified: case still counts, so Plug does not match plug.
  std::string name(AName);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The old name is not passed on, so ipaddr is understood in a name=value line but is no long
// option of its own. Required and content are left out too; the parser learns only whether an
// option takes a value.
PlugboardCli::TOption CommandLineRow(const TFenceOption& AOption) {
  // A flag takes no argument on the command line, although standard input gives it one, as in
  // verbose=1. The id travels as a plain number, which CommandLineInput casts back.
  return {AOption.fId,      AOption.fLong, AOption.fShort, !IsFlag(AOption), AOption.fValueName,
          AOption.fHelp,    AOption.fDefault};
}

}  // namespace

// Filled on the first call and shared by all later ones; the span refers to the static array, so
// callers may keep pointers to its rows.
std::span<const TFenceOption> FenceOptions() {
  // The columns are id, name, old name, short letter (0 for none), long option, value placeholder,
  // content, default, whether it is required, and help. Names have underscores, long options
  // hyphens. A new name or old name must differ from those of the other rows, because FindByName
  // stops at the first match. disable_timeout is a ctString, not a ctBoolean, so the metadata
  // gives its type as string.
  static const TFenceOption options[] = {
      {oiAction, "action", "", 'o', "action", "[action]", ctString, "reboot", true, ActionHelp()},
      {oiIp, "ip", "ipaddr", 'a', "ip", "[ip]", ctHost, "", true,
       "IP address (IPv4, or IPv6 without brackets such as 2001:db8::21) or host name of the switch. Every address "
       "of a name is tried, the next one 250 ms after the last unless it has connected, within login_timeout."},
      {oiIpport, "ipport", "", 'u', "ipport", "[port]", ctPort, PlugboardProtocol::cSwitchPortText, false,
       "TCP port of the switch's Telnet service."},
      // The library's names, flags and words.
      {oiInet4Only, "inet4_only", "", '4', "inet4-only", "", ctBoolean, "", false,
       "Forces agent to use IPv4 addresses only"},
      {oiInet6Only, "inet6_only", "", '6', "inet6-only", "", ctBoolean, "", false,
       "Forces agent to use IPv6 addresses only"},
      {oiUsername, "username", "login", 'l', "username", "[name]", ctString, "", true,
       "User name of the login line."},
      {oiPassword, "password", "passwd", 'p', "password", "[password]", ctString, "", false,
       "Password of the login line. On the command line it shows in the process list until the agent has "
       "overwritten it: prefer standard input or a password script."},
      {oiPasswordScript, "password_script", "passwd_script", 'S', "password-script", "[script]", ctString, "", false,
       "Command run by /bin/sh -c that prints one line, the password (trailing white space removed). A script "
       "that fails, prints nothing, more than one line or more than 64 KiB, or outlasts the login timeout fails "
       "the action."},
      {oiPlug, "plug", "port", 'n', "plug", "[id]", ctOutlets, "", true,
       "Outlet number 1 to 4, or a comma list of up to four such as 1,3 switched together in one connection (a "
       "repeat is dropped). Not needed for monitor; validate-all takes a node's name here, as the fencer gives "
       "it."},
      {oiDelay, "delay", "", 0, "delay", "[seconds]", ctSeconds, "0", false,
       "Wait this many seconds before off and reboot (not before on)."},
      {oiPowerWait, "power_wait", "", 0, "power-wait", "[seconds]", ctSeconds, "5", false,
       "Seconds between the offs and the ons of a reboot."},
      {oiLoginTimeout, "login_timeout", "", 0, "login-timeout", "[seconds]", ctTimeLimit, "5", false,
       "Time limit of the password script, of the connect and of the login line."},
      {oiShellTimeout, "shell_timeout", "", 0, "shell-timeout", "[seconds]", ctTimeLimit, "3", false,
       "Time limit of each later line, and of the wait for the switch to fall quiet (or to confirm every line) "
       "after the last one."},
      {oiPowerTimeout, "power_timeout", "", 0, "power-timeout", "[seconds]", ctTimeLimit,
       PlugboardSession::cPowerTimeoutSeconds, false,
       "With status_command: how long off, on and reboot read the state back after their lines, the status command "
       "at most once a second, until every outlet of plug is as wanted."},
      {oiRefusalPattern, "refusal_pattern", "", 0, "refusal-pattern", "[regex]", ctPattern,
       PlugboardSession::cRefusalPattern, false,
       "A line of the switch's text that matches this pattern (RE2 syntax, case-insensitive, anywhere in the line "
       "unless anchored), from the login line until the close, means the switch refused: nothing more is sent and "
       "the action fails, monitor included. The default matches every error reply of plugboard-switchsim and "
       "common refusals of other switches; an empty value turns the check off."},
      {oiLoginOkPattern, "login_ok_pattern", "", 0, "login-ok-pattern", "[regex]", ctPattern, "", false,
       "The switch's answer to a good login (RE2 syntax, case-insensitive): when given, no outlet line is written "
       "until a line of the switch matches it, and none within login_timeout fails the action. Off unless given; "
       "for plugboard-switchsim: ^Login OK"},
      {oiStatePattern, "state_pattern", "", 0, "state-pattern", "[regex]", ctStates, "", false,
       "How the switch says an outlet's state: a pattern (RE2 syntax, case-sensitive unless it says (?i)) with the "
       "named groups outlet and state. When given, an outlet line is confirmed only by a later line that says its "
       "outlet is in the wanted state; one that says the other state fails the action at once, and one not "
       "confirmed within shell_timeout fails it. Off unless given; for plugboard-switchsim: "
       "^Port (?P<outlet>[1-4]):? (?P<state>ON|OFF)$"},
      {oiOnWord, "on_word", "", 0, "on-word", "[regex]", ctStates, PlugboardSession::cOnWord, false,
       "The state group's words for on: matched against the whole group, case-sensitive unless it says (?i)."},
      {oiOffWord, "off_word", "", 0, "off-word", "[regex]", ctStates, PlugboardSession::cOffWord, false,
       "The state group's words for off, read as on_word."},
      {oiStatusCommand, "status_command", "", 0, "status-command", "[command]", ctLine, "", false,
       "The line that asks the switch for its outlets' states (for plugboard-switchsim: status), read with "
       "state_pattern, which it needs. When given, the agent offers status, list and list-status, and off, on and "
       "reboot read the state back until it is as wanted or power_timeout ends. Off unless given."},
      {oiDisableTimeout, "disable_timeout", "", 0, "disable-timeout", "[boolean]", ctString, "", false,
       "Accepted and ignored: the time limits always apply, also under Pacemaker."},
      {oiVerbose, "verbose", "", 'v', "verbose", "", ctBoolean, "", false,
       "Verbose mode: each step and the switch's text on standard error and in syslog."},
      {oiDebugFile, "debug_file", "debug", 'D', "debug-file", "[file]", ctString, "", false,
       "Append the verbose lines to this file."},
      {oiQuiet, "quiet", "", 'q', "quiet", "", ctBoolean, "", false,
       "No log lines on standard error; syslog and the Success line on standard output stay."},
      {oiVersion, "version", "", 'V', "version", "", ctBoolean, "", false, "Display the version and exit."},
      {oiHelp, "help", "", 'h', "help", "", ctBoolean, "", false, "Display this help and exit."},
  };
  // The order of the rows is the order of the parameters in the metadata.
  return options;
}

// Takes the new and the old name alike, and returns nullptr for an unknown one, which callers have
// to check.
const TFenceOption* FindByName(std::string_view AName) {
  const std::string name = Canonical(AName);
  for (const TFenceOption& option : FenceOptions()) {
    // port is the old name of plug, not of ipport: port=3 chooses outlet 3 and leaves the TCP port
    // alone. In the same way login finds username. The check for an empty old name keeps an empty
    // name from matching a row that has none.
    if (name == Canonical(option.fName) || (!option.fOldName.empty() && name == Canonical(option.fOldName))) {
      return &option;
    }
  }
  return nullptr;
}

// Returns a reference, so callers need no null check; this relies on each id having its row in the
// table.
const TFenceOption& OptionById(TOptionId AId) {
  for (const TFenceOption& option : FenceOptions()) {
    if (option.fId == AId) return option;
  }
  return FenceOptions().front();  // unreachable: every id has a row
}

// Builds a new vector on each call, in table order, for both the parser and the help page, so the
// two cannot disagree about which options exist.
std::vector<PlugboardCli::TOption> CommandLineTable() {
  std::vector<PlugboardCli::TOption> table;
  for (const TFenceOption& option : FenceOptions()) table.push_back(CommandLineRow(option));
  return table;
}

// Made from the same row the parser gets, so the metadata shows the short letter and long option
// that the command line takes.
std::string GetoptMixed(const TFenceOption& AOption) { return PlugboardCli::OptionSynopsis(CommandLineRow(AOption)); }

std::span<const TRetiredOption> RetiredOptions() {
  // The fields are the name on standard input, the long option without its leading dashes, and the
  // message shown to the user. The array is static because the returned span only refers to it.
  static constexpr TRetiredOption retired[] = {
      {"confirm_pattern", "confirm-pattern",
       "confirm_pattern is gone: a confirmation is now tied to its outlet line; set state_pattern instead"},
  };
  return retired;
}

// ParseStdin asks here only after FindByName has found nothing, so a name that is in the live
// table again would be taken as live.
const TRetiredOption* FindRetired(std::string_view AName) {
  const std::string name = Canonical(AName);
  for (const TRetiredOption& option : RetiredOptions()) {
    // Only the given name is unified, so the names in the retired table must be written with
    // underscores: confirm-pattern becomes confirm_pattern and matches.
    if (name == option.fName) return &option;
  }
  return nullptr;
}

}  // namespace PlugboardFence
