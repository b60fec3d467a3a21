#pragma once
// One reading of a command line against an option table: every option with
// where it stood, the operands, and the first word that could not be read.
// Pure: no global state (getopt's is not used), no environment.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OptionTable.h"

namespace PlugboardCli {

/// How words that are not options are handled. Either way they come back in
/// the order given.
enum class TOperands {
  opAnywhere,      // options may stand before, between or after them
  opEndOptions,    // the first one ends the options; the rest are operands
};

/// How a long option may be written.
enum class TLongNames {
  lnPrefixes,  // its whole name, or a prefix no other long name shares (as getopt_long takes them)
  lnWhole,     // its whole name only: "--password" never means "--password-file"
};

/// Where something stood: the word (0 for the first after the program name)
/// and the octet within it.
struct TWhere {
  std::size_t fWord = 0;
  std::size_t fOffset = 0;
  bool operator==(const TWhere&) const = default;
};

struct TParsedOption {
  int fId = 0;
  std::string fSpelling;               // "-p" or "--password", the whole name however it was written
  std::optional<std::string> fValue;   // set when the option takes one
  TWhere fAt;                          // its "--", or its letter in a group of short flags
  TWhere fValueAt;                     // where its value starts, when it has one
};

enum class TParseFaultKind {
  pfUnknown,             // "unknown option '-x'"
  pfUnknownOrAmbiguous,  // a long name no option has, or a prefix of several (TLongNames::lnPrefixes)
  pfNeedsValue,          // the last word, and its option takes a value
  pfTakesNoValue,        // "--verbose=1"
};

struct TParseFault {
  TParseFaultKind fKind = TParseFaultKind::pfUnknown;
  std::string fSpelling;  // "-x", "--nope" as written, or the option's whole name for a value fault
  TWhere fAt;             // where the word or letter stands
};

struct TParsedArguments {
  std::vector<TParsedOption> fOptions;  // in the order given
  std::vector<std::string> fOperands;
  /// The first word (or letter) that could not be read. The words after it
  /// are read all the same, so fOptions and fOperands hold all the rest.
  std::optional<TParseFault> fFault;
  /// FaultText(*fFault), or "" when every word was understood.
  std::string Error() const;
};

/// Parses AArgs (the words after the program name) against ATable: "-x VALUE",
/// "-xVALUE", "-vq", "--name VALUE", "--name=VALUE", "--" ending the options,
/// "-" an operand. A value may look like an option ("-o -v": -v is -o's value).
TParsedArguments ParseArguments(std::span<const TOption> ATable, const std::vector<std::string>& AArgs,
                                TOperands AOperands = TOperands::opAnywhere,
                                TLongNames ANames = TLongNames::lnPrefixes);

/// How a fault is worded.
enum class TFaultWords {
  fwOption,  // "option '-o' needs a value", "option '--verbose' takes no value"
  fwBare,    // "-o needs a value", "--verbose takes no value", as the tools' own messages say it
};

/// The fault in plain words: "unknown option '-x'", "unknown or ambiguous
/// option '--nope'", and a value's fault worded as AWords says.
std::string FaultText(const TParseFault& AFault, TFaultWords AWords = TFaultWords::fwOption);

}  // namespace PlugboardCli
