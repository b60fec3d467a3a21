#pragma once
// fence_plugboard's options, one row each, as the fence-agents library's
// all_opt: the name on standard input, the old name still accepted, the
// command-line flags, the content type and default, and the help. The
// parser, the checks, --help, the metadata and (through the metadata) the
// man page all read this one table.

#include <span>
#include <string_view>
#include <vector>

#include "OptionTable.h"

namespace PlugboardFence {

inline constexpr const char* cAgent = "fence_plugboard";

enum TOptionId : int {
  oiAction = 1,
  oiIp,
  oiIpport,
  oiInet4Only,
  oiInet6Only,
  oiUsername,
  oiPassword,
  oiPasswordScript,
  oiPlug,
  oiDelay,
  oiPowerWait,
  oiLoginTimeout,
  oiShellTimeout,
  oiPowerTimeout,
  oiRefusalPattern,
  oiLoginOkPattern,
  oiStatePattern,
  oiOnWord,
  oiOffWord,
  oiStatusCommand,
  oiDisableTimeout,
  oiVerbose,
  oiDebugFile,
  oiQuiet,
  oiVersion,
  oiHelp,
};

/// What a value holds; the checks read it by this, and the metadata shows
/// the library's type for it.
enum class TContent {
  ctString,     // any text (metadata: string)
  ctHost,       // a name, an IPv4 address or an IPv6 address (bare or in brackets), no port (string)
  ctPort,       // a TCP port, 1 to 65535 (integer)
  ctSeconds,    // a time in seconds, 0 or more (second)
  ctTimeLimit,  // a time in seconds above 0: a limit of 0 would be none (second)
  ctPattern,    // a pattern over the switch's lines, RE2 syntax (string)
  ctStates,     // a part of the state grammar (PlugboardSession::TStateGrammar), read with the other two (string)
  ctLine,       // a line for the switch: no CR, LF or NUL (string)
  ctOutlets,    // a comma list of outlets; only an action that switches reads it so (string)
  ctBoolean,    // a flag: no value on the command line, a boolean on standard input (boolean)
};

struct TFenceOption {
  TOptionId fId;
  std::string_view fName;       // on standard input and in the metadata
  std::string_view fOldName;    // still accepted, shown as deprecated; "" for none
  char fShort;                  // 0 for none
  std::string_view fLong;       // without "--"
  std::string_view fValueName;  // "[seconds]", as the library writes it; "" for a flag
  TContent fContent;
  std::string_view fDefault;    // "" for none; read like a given value
  bool fRequired;               // in the metadata
  std::string_view fHelp;       // one or two sentences: --help, metadata, man page
};

/// Every option, in the order of --help and the metadata.
std::span<const TFenceOption> FenceOptions();

/// The row for a name on standard input (new or old; '-' and '_' alike), or nullptr.
const TFenceOption* FindByName(std::string_view AName);
const TFenceOption& OptionById(TOptionId AId);

/// A flag takes no value on the command line and a boolean on standard input.
inline bool IsFlag(const TFenceOption& AOption) { return AOption.fContent == TContent::ctBoolean; }

/// The rows as the command-line parser and the help list want them.
std::vector<PlugboardCli::TOption> CommandLineTable();

/// "-S, --password-script=[script]": how --help and the metadata write the option.
std::string GetoptMixed(const TFenceOption& AOption);

/// An option that is gone, under its name on standard input and on the
/// command line, and what took its place: given, it fails the action rather
/// than be ignored as unknown. Nothing reads it; no help or metadata shows it.
struct TRetiredOption {
  std::string_view fName;  // "confirm_pattern"
  std::string_view fLong;  // "confirm-pattern"
  std::string_view fWhy;   // the failure, after "Failed: "
};
std::span<const TRetiredOption> RetiredOptions();
/// The retired option a name on standard input means ('-' and '_' alike), or nullptr.
const TRetiredOption* FindRetired(std::string_view AName);

}  // namespace PlugboardFence
