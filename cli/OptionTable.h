#pragma once
// A table of command-line options that drives getopt_long and writes the
// option list of --help and of the man page, so the three cannot drift.
// No Qt, no state of its own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PlugboardCli {

struct TOption {
  int fId = 0;                  // the caller's key for this option
  std::string_view fLong;       // "password-script" (without "--")
  char fShort = 0;              // 'S', or 0 for none
  bool fTakesValue = false;
  std::string_view fValueName;  // "SECONDS"; shown when fTakesValue
  std::string_view fHelp;       // one sentence or a few
  std::string_view fDefault;    // shown as "(default X)" when not empty
  bool fHidden = false;         // parsed, but left out of help and man page
};

/// How words that are not options are handled. Either way they come back in
/// the order given, whatever the environment says (POSIXLY_CORRECT included).
enum class TOperands {
  opAnywhere,      // options may stand before, between or after them
  opEndOptions,    // the first one ends the options; the rest are operands
};

struct TParsedOption {
  int fId = 0;
  std::string fSpelling;               // as given: "-p" or "--password"
  std::optional<std::string> fValue;   // set when the option takes one
};

struct TParsedArguments {
  std::vector<TParsedOption> fOptions;  // in the order given
  std::vector<std::string> fOperands;
  std::string fError;                   // empty when every word was understood
};

/// Parses AArgs (the words after the program name) against ATable with
/// getopt_long: "-x VALUE", "-xVALUE", "-vq", "--name VALUE", "--name=VALUE",
/// an unambiguous prefix of a long name, "--" ending the options. Not for use
/// from two threads at once (getopt's state is global).
TParsedArguments ParseArguments(std::span<const TOption> ATable, const std::vector<std::string>& AArgs,
                                TOperands AOperands = TOperands::opAnywhere);

/// "-S, --password-script=SCRIPT": how the option is written in help texts.
std::string OptionSynopsis(const TOption& AOption);

/// The --help option list: one entry per visible option, the synopsis and its
/// help wrapped at AWidth columns, the help starting at column AIndent.
std::string HelpOptionList(std::span<const TOption> ATable, std::size_t AIndent = 30, std::size_t AWidth = 79);

/// The same list as scdoc text for a man page's OPTIONS section: "*-S*,
/// *--password-script*=_SCRIPT_", then the help indented by a tab. A tool
/// prints it from a hidden option at build time, and the man page's .scd
/// source takes it in, so the page lists exactly what the parser accepts.
std::string ManOptionList(std::span<const TOption> ATable);

/// Escapes scdoc's markup characters (*, _, \) in plain text.
std::string ScdocEscape(std::string_view AText);

}  // namespace PlugboardCli
