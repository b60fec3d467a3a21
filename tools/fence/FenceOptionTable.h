#pragma once
// fence_plugboard's options, one row each, as the fence-agents library's
// all_opt: the name on standard input, the old name still accepted, the
// command-line flags, the metadata's content type and default, and the help.
// The parser, --help, the metadata and (through the metadata) the man page
// all read this one table.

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
  oiUsername,
  oiPassword,
  oiPasswordScript,
  oiPlug,
  oiDelay,
  oiPowerWait,
  oiLoginTimeout,
  oiShellTimeout,
  oiRefusalPattern,
  oiConfirmPattern,
  oiDisableTimeout,
  oiVerbose,
  oiDebugFile,
  oiQuiet,
  oiVersion,
  oiHelp,
};

enum class TContent { ctString, ctInteger, ctSecond, ctBoolean };

struct TFenceOption {
  TOptionId fId;
  std::string_view fName;       // on standard input and in the metadata
  std::string_view fOldName;    // still accepted, shown as deprecated; "" for none
  char fShort;                  // 0 for none
  std::string_view fLong;       // without "--"
  std::string_view fValueName;  // "" for a flag
  TContent fContent;
  std::string_view fDefault;    // "" for none
  bool fRequired;               // in the metadata
  std::string_view fHelp;       // one or two sentences: --help, metadata, man page
};

/// Every option, in the order of --help and the metadata.
std::span<const TFenceOption> FenceOptions();

/// The row for a name on standard input (new or old; '-' and '_' alike), or nullptr.
const TFenceOption* FindByName(std::string_view AName);
const TFenceOption& OptionById(TOptionId AId);

/// The rows as the command-line parser and the help list want them.
std::vector<PlugboardCli::TOption> CommandLineTable();

/// "-S, --password-script=[script]": the library's way of showing the flags.
std::string GetoptMixed(const TFenceOption& AOption);

}  // namespace PlugboardFence
