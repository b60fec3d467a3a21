#pragma once
// Command line of plugboard-ctl: options and actions, read once against the
// option table, and the steps each switch is given. Pure: reads no files and
// no environment.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "NumberText.h"
#include "OptionTable.h"
#include "PowerSteps.h"
#include "ReplyPattern.h"
#include "SessionTypes.h"
#include "StateGrammar.h"
#include "SwitchSession.h"

namespace PlugboardCtl {

inline constexpr const char* cProgram = "plugboard-ctl";
using PlugboardSession::cSwitchPort;
using PlugboardSession::TAddressFamily;
using PlugboardSession::THost;
using PlugboardSession::TPowerAction;
using PlugboardSession::TPowerCommand;
using PlugboardSession::TStep;

/// What the command line says. The values an option table row has a default
/// for are that default unless given: ParseCommandLine reads the default as
/// if it had been given, so the table is the one place defaults live.
struct TCtlOptions {
  std::vector<THost> fHosts;  // each switch once
  std::vector<std::string> fNotes;  // worth telling before anything runs: a switch named twice
  TAddressFamily fFamily = TAddressFamily::afEither;  // -4, -6
  std::optional<std::string> fUser;
  std::optional<std::string> fPasswordFile;
  std::optional<std::string> fLogFile;
  int fTimeoutMs = 0;  // the connect and each write; 0 = no limit
  int fSettleMs = 0;
  PlugboardSession::TReplyPattern fRefusal;
  PlugboardSession::TReplyPattern fLoginOk;  // off unless given
  /// --state-pattern, --on-word, --off-word as given (or defaulted), read
  /// together into fStates once every option is in.
  std::string fStatePattern;
  std::string fOnWord;
  std::string fOffWord;
  PlugboardSession::TStateGrammar fStates;  // off unless --state-pattern is given
  std::string fStatusCommand;               // "" unless given
  int fCycleOffMs = 0;
  int fStaggerMs = 0;  // between on lines; offs never wait
  std::vector<TPowerCommand> fCommands;  // the actions, in the order given
  /// The status action and the outlets it asks for, in the order given.
  std::optional<std::vector<int>> fStatus;
  bool fJson = false;  // the status action prints JSON
  bool fPowerman = false;
  bool fHelp = false;
  bool fVersion = false;
};

struct TParseResult {
  /// fPowerman is set even when fError is: the mode is what the parse found.
  TCtlOptions fOptions;
  std::string fError;  // empty when the command line is good
};

/// What the command is to do, from its command line alone.
enum class TCtlMode {
  cmUsageError,  // say what is wrong, exit 1
  cmHelp,
  cmVersion,
  cmPowerman,    // serve powerman on standard input and output (a usage error is its answer then)
  cmSwitch,      // switch the outlets the actions name
};

/// --powerman given as an option (not as another option's value, not after
/// "--") means powerman mode even when the command line is wrong, unless
/// --help or --version came with it: powermand shows nothing of a coprocess
/// that exits.
TCtlMode ModeOf(const TParseResult& AParsed);

/// Every option, in the order of --help and the man page: the parser, the
/// help text, the defaults and the man page's option list all come from this table.
std::span<const PlugboardCli::TOption> CtlOptionTable();

/// Parses the arguments after the program name. Options may stand before,
/// between or after the actions; long options by their whole names only.
TParseResult ParseCommandLine(const std::vector<std::string>& AArgs);

/// Splits "HOST[:PORT],HOST[:PORT]..." and reads each item as a host text
/// (PlugboardCli::ParseHostText: "[2001:db8::1]:1234", "::1", "sw1:2323");
/// false with a message naming a bad item. A switch named again (the same
/// address, however written, and port) is kept once, as first written, and
/// ANotes gets a line saying so.
bool ParseHosts(const std::string& AText, std::vector<THost>& AHosts, std::string& AError,
                std::vector<std::string>* ANotes = nullptr);

/// Why AHosts cannot be reached over AFamily alone: an address literal of the
/// other family (an IPv4-mapped IPv6 address counts as IPv4); "" when they can
/// (names always can, as far as the command line knows).
std::string FamilyFault(const std::vector<THost>& AHosts, TAddressFamily AFamily);

/// "on", "off", "cycle": the verbs of the command line and of the powerman protocol.
std::optional<TPowerAction> ActionVerb(const std::string& AWord);

using PlugboardCli::ParseSeconds;

/// The settle's overall limit: 3 s after the last line, or the time-out
/// when that is smaller and not 0 (the end of the limit is no failure).
int SettleLimitMs(int ATimeoutMs);

/// The lines of every action, for the host at AHostIndex of a command with
/// AStaggerMs between on lines: the hosts take their turns in the order given.
/// For the status action, the one step that reads the switch's states.
std::vector<TStep> HostSteps(const TCtlOptions& AOptions, std::size_t AHostIndex);

/// The session's settings from the options (everything but the password).
PlugboardSession::TSessionSettings SessionSettings(const TCtlOptions& AOptions);

}  // namespace PlugboardCtl
