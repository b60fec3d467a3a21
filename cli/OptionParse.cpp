/*
 * Reads a command line against an option table in one pass from left to right. ParseArguments
 * sorts each word into operand, "--", long option or short group, and hands the options to a
 * TReader, which looks them up and collects options and the first fault in one result. A fault
 * does not stop the pass. The reader answers the last word it used, so a value taken from the next
 * word is not read again as an option or operand.
 */
#include "OptionParse.h"

namespace PlugboardCli {

namespace {

const TOption* ByShort(std::span<const TOption> ATable, char AFlag) {
  for (const TOption& option : ATable) {
    // An fShort of 0 marks an option without a letter, so a NUL inside a word must not match it.
    if (option.fShort != 0 && option.fShort == AFlag) return &option;
  }
  return nullptr;
}

// The option a long name means: the whole name, else (with prefixes) the one
// name it is a prefix of. AAmbiguous tells several from none.
const TOption* ByLong(std::span<const TOption> ATable, std::string_view AName, TLongNames ANames, bool& AAmbiguous) {
  AAmbiguous = false;
  // Whole names are tried over the entire table first: with "pass" and "password", "--pass" means
  // the former and is not ambiguous.
  for (const TOption& option : ATable) {
    if (!option.fLong.empty() && option.fLong == AName) return &option;
  }
  if (ANames == TLongNames::lnWhole) return nullptr;
  const TOption* found = nullptr;
  for (const TOption& option : ATable) {
    if (option.fLong.empty() || !option.fLong.starts_with(AName)) continue;
    if (found != nullptr) {
      AAmbiguous = true;
      return nullptr;
    }
    found = &option;
  }
  return found;
}

// Keeps a view of the table and a reference to the words, so both must outlive it.
class TReader {
 public:
  TReader(std::span<const TOption> ATable, const std::vector<std::string>& AArgs, TLongNames ANames)
      : fTable(ATable), fArgs(AArgs), fNames(ANames) {}

  // "--name", "--name=value", "--name value"; answers the index of the last word used.
  std::size_t Long(std::size_t AWord) {
    const std::string& word = fArgs[AWord];
    const std::size_t eq = word.find('=');
    // The name lies between "--" and the first "=": in "--name=a=b", eq is 6, the name is 4
    // characters and the value is "a=b".
    const std::string_view name = std::string_view(word).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    bool ambiguous = false;
    const TOption* option = ByLong(fTable, name, fNames, ambiguous);
    if (option == nullptr) {
      const TParseFaultKind kind =
          fNames == TLongNames::lnPrefixes ? TParseFaultKind::pfUnknownOrAmbiguous : TParseFaultKind::pfUnknown;
      Fault(kind, "--" + std::string(name), {AWord, 0});
      return AWord;
    }
    const std::string spelling = "--" + std::string(option->fLong);
    if (!option->fTakesValue) {
      if (eq != std::string::npos) {
        Fault(TParseFaultKind::pfTakesNoValue, spelling, {AWord, 0});
      } else {
        Add(*option, spelling, {AWord, 0});
      }
      return AWord;
    }
    if (eq != std::string::npos) {
      Add(*option, spelling, {AWord, 0}, word.substr(eq + 1), {AWord, eq + 1});
      return AWord;
    }
    if (AWord + 1 >= fArgs.size()) {
      Fault(TParseFaultKind::pfNeedsValue, spelling, {AWord, 0});
      return AWord;
    }
    // The next word is the value whatever it looks like, even "--".
    Add(*option, spelling, {AWord, 0}, fArgs[AWord + 1], {AWord + 1, 0});
    return AWord + 1;
  }

  // "-v", "-vq", "-pVALUE", "-vp VALUE": the first letter that takes a value
  // takes the rest of the word, or else the next word.
  std::size_t Short(std::size_t AWord) {
    const std::string& word = fArgs[AWord];
    for (std::size_t at = 1; at < word.size(); ++at) {
      const std::string spelling = std::string("-") + word[at];
      const TOption* option = ByShort(fTable, word[at]);
      if (option == nullptr) {
        Fault(TParseFaultKind::pfUnknown, spelling, {AWord, at});
        // The rest of the group is still read: "-xv" with x unknown faults at offset 1 and still
        // adds -v.
        continue;
      }
      if (!option->fTakesValue) {
        Add(*option, spelling, {AWord, at});
        continue;
      }
      if (at + 1 < word.size()) {
        // In "-vpq", when p takes a value, "q" is that value at offset 3, not a flag.
        Add(*option, spelling, {AWord, at}, word.substr(at + 1), {AWord, at + 1});
        return AWord;
      }
      if (AWord + 1 >= fArgs.size()) {
        Fault(TParseFaultKind::pfNeedsValue, spelling, {AWord, at});
        return AWord;
      }
      Add(*option, spelling, {AWord, at}, fArgs[AWord + 1], {AWord + 1, 0});
      return AWord + 1;
    }
    return AWord;
  }

  TParsedArguments fResult;

 private:
  void Add(const TOption& AOption, const std::string& ASpelling, TWhere AAt, std::optional<std::string> AValue = {},
           TWhere AValueAt = {}) {
    fResult.fOptions.push_back({AOption.fId, ASpelling, std::move(AValue), AAt, AValueAt});
  }
  void Fault(TParseFaultKind AKind, std::string ASpelling, TWhere AAt) {
    // Later faults are dropped, so the one reported is the leftmost.
    if (!fResult.fFault) fResult.fFault = TParseFault{AKind, std::move(ASpelling), AAt};
  }

  std::span<const TOption> fTable;
  const std::vector<std::string>& fArgs;
  TLongNames fNames;
};

}  // namespace

std::string TParsedArguments::Error() const { return fFault ? FaultText(*fFault) : std::string(); }

TParsedArguments ParseArguments(std::span<const TOption> ATable, const std::vector<std::string>& AArgs,
                                TOperands AOperands, TLongNames ANames) {
  TReader reader(ATable, AArgs, ANames);
  bool optionsEnded = false;
  for (std::size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& word = AArgs[i];
    // After the options have ended, a further "--" is an operand like other words.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      // "" and "-" are operands too.
      reader.fResult.fOperands.push_back(word);
      optionsEnded = optionsEnded || AOperands == TOperands::opEndOptions;
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word[1] == '-') {
      // The loop's ++i then steps past the option and any separate value.
      i = reader.Long(i);
    } else {
      i = reader.Short(i);
    }
  }
  // A member of a local is not moved implicitly; without std::move the vectors would be copied.
  return std::move(reader.fResult);
}

std::string FaultText(const TParseFault& AFault, TFaultWords AWords) {
  const std::string quoted = "'" + AFault.fSpelling + "'";
  const std::string option = AWords == TFaultWords::fwBare ? AFault.fSpelling : "option " + quoted;
  switch (AFault.fKind) {
    case TParseFaultKind::pfUnknown: return "unknown option " + quoted;
    case TParseFaultKind::pfUnknownOrAmbiguous: return "unknown or ambiguous option " + quoted;
    case TParseFaultKind::pfNeedsValue: return option + " needs a value";
    case TParseFaultKind::pfTakesNoValue: return option + " takes no value";
  }
  // Reached only by a kind outside the enumerators.
  return "unknown option " + quoted;
}

}  // namespace PlugboardCli
