#pragma once
// Where the options come from: standard input (no arguments: the cluster's
// way, one name=value a line) or the command line (a person's way), never
// both. Pure: the texts come in, names and raw values go out.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FenceOptionTable.h"
#include "OptionParse.h"

namespace PlugboardFence {

/// Standard input is read up to this much; more is a parse error.
inline constexpr std::size_t cMaxStdin = 1024 * 1024;
/// A longer line is ignored, with a warning that gives its number.
inline constexpr std::size_t cMaxStdinLine = 4096;
/// Warnings about ignored lines beyond these are only counted, in one last warning.
inline constexpr std::size_t cMaxStdinWarnings = 10;

struct TFenceInput {
  std::map<TOptionId, std::string> fValues;  // flags and booleans as "1" or "0"
  std::vector<std::string> fWarnings;        // ignored input, named but never quoted
  std::string fError;                        // a command line that cannot be parsed
  /// Options given under their name and their old name with different values
  /// (plug=2 and port=3): which one was meant is unknown, so CheckRequest refuses.
  std::vector<TOptionId> fConflicts;
  /// Options that are gone (RetiredOptions), as named: CheckRequest refuses them.
  std::vector<std::string> fRetired;
};

/// name=value lines: split at the first '=', blanks around the line, the name
/// and the value removed, one pair of surrounding double quotes removed, empty
/// lines and '#' comments skipped, old names and '-' for '_' accepted, the
/// last of two equal names wins. A line without '=', or longer than
/// cMaxStdinLine, is ignored with a warning that gives its number only: it may
/// be a password typed without its name. Beyond cMaxStdinWarnings such
/// warnings, one more says how many lines were ignored besides. More than
/// cMaxStdin octets is fError.
TFenceInput ParseStdin(std::string_view AText);

/// The arguments after the program name read against the option table, as
/// the library's getopt reads them (a long name's unambiguous prefix too).
PlugboardCli::TParsedArguments ReadCommandLine(const std::vector<std::string>& AArgs);

/// The options of a command line so read.
TFenceInput CommandLineInput(const PlugboardCli::TParsedArguments& AParsed);

/// CommandLineInput(ReadCommandLine(AArgs)).
TFenceInput ParseCommandLine(const std::vector<std::string>& AArgs);

/// True for a flag or boolean given as true.
bool IsSet(const TFenceInput& AInput, TOptionId AId);

}  // namespace PlugboardFence
