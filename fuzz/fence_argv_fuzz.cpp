// libFuzzer target for fence_plugboard's command line: the reading of the
// arguments, the password's blanking in them (what ps shows) and the request
// check. Input: the words after the program name, split at NUL (at most 32).
// The reference is glibc's own getopt_long over the same option table (read
// at run time, so new options need no change here), in the order the words
// are given ("-" first in the short options: operands come back in place, as
// the agent takes them anywhere), never the agent's parser:
// - a command line is refused by both or by neither;
// - where both accept it, the options (in order), their values and where each
//   value stood (the word and octet getopt_long's optarg points at) and the
//   operands are the same;
// - the password's value is zeroed from where getopt_long says it stood to
//   the end of its word, and nothing else in the arguments changes;
// - where both refuse it, the rule of the blanking: the first word getopt_long
//   cannot read (the shortest run of the first words it refuses, a missing
//   value counting only at the last word) loses what follows its long name's
//   '=' or its first unknown letter, every word after it is zeroed, and before
//   it only the password's values are; so the password never survives; the
//   refusal is a parse error, or the retired option's own failure when that
//   word is one (by its long name, before any '=');
// - the request (CheckTheRequest): the values as getopt_long read them (the
//   last of each, a flag as "1"), the operands counted and never shown; the
//   action's echo, the plug's outlets; and the log of it (CheckTheLog).

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ArgvPassword.h"
#include "FenceInput.h"
#include "FenceReading.h"

namespace {

using namespace PlugboardFuzz;

constexpr std::size_t cMaxWords = 32;
constexpr int cLongBase = 0x10000;  // getopt_long's answer for a long option: this plus its row

struct TOptionRead {
  int fId = 0;
  std::optional<std::string> fValue;
  std::size_t fWord = 0;  // where the value stood (after the program name)
  std::size_t fOffset = 0;
  bool operator==(const TOptionRead&) const = default;
};

struct TGetoptReading {
  std::vector<TOptionRead> fOptions;
  std::vector<std::string> fOperands;
  bool fUnknown = false;  // '?': an unknown or ambiguous name or letter, or a value where none is taken
  bool fMissing = false;  // ':': the last word's option has no value
};

// The table as getopt_long takes it.
struct TGetoptTable {
  std::vector<PlugboardCli::TOption> fRows = CommandLineTable();
  std::vector<std::string> fNames;
  std::vector<option> fLongs;
  std::string fShorts = "-:";  // words in order; ':' for a missing value
  TGetoptTable() {
    fNames.reserve(fRows.size());
    for (const PlugboardCli::TOption& row : fRows) fNames.emplace_back(row.fLong);
    for (std::size_t i = 0; i < fRows.size(); ++i) {
      if (fNames[i].empty()) continue;
      fLongs.push_back({fNames[i].c_str(), fRows[i].fTakesValue ? required_argument : no_argument, nullptr,
                        cLongBase + static_cast<int>(i)});
      if (fRows[i].fShort != 0) fShorts += std::string(1, fRows[i].fShort) + (fRows[i].fTakesValue ? ":" : "");
    }
    fLongs.push_back({nullptr, 0, nullptr, 0});
  }
  const PlugboardCli::TOption* Short(char AFlag) const {
    for (const PlugboardCli::TOption& row : fRows) {
      if (row.fShort != 0 && row.fShort == AFlag) return &row;
    }
    return nullptr;
  }
};

const TGetoptTable& Table() {
  static const TGetoptTable table;
  return table;
}

// getopt_long over the first ACount words.
TGetoptReading Getopt(const std::vector<std::string>& AWords, std::size_t ACount) {
  const TGetoptTable& table = Table();
  std::vector<std::string> words(AWords.begin(), AWords.begin() + static_cast<long>(ACount));
  std::string program = "fence_plugboard";
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);
  TGetoptReading reading;
  optind = 0;  // glibc: start afresh
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv.data(), table.fShorts.c_str(), table.fLongs.data(), nullptr)) != -1;) {
    if (c == 1) {
      reading.fOperands.emplace_back(optarg);
      continue;
    }
    if (c == '?') {
      reading.fUnknown = true;
      continue;
    }
    if (c == ':') {
      reading.fMissing = true;
      continue;
    }
    TOptionRead read;
    if (c >= cLongBase) {
      read.fId = table.fRows[static_cast<std::size_t>(c - cLongBase)].fId;
    } else {
      const PlugboardCli::TOption* row = table.Short(static_cast<char>(c));
      if (row == nullptr) std::abort();
      read.fId = row->fId;
    }
    if (optarg != nullptr) {
      read.fValue = optarg;
      // The word optarg points into, and where.
      bool found = false;
      for (std::size_t w = 0; w < words.size() && !found; ++w) {
        const char* start = words[w].c_str();
        if (optarg >= start && optarg <= start + words[w].size()) {
          read.fWord = w;
          read.fOffset = static_cast<std::size_t>(optarg - start);
          found = true;
        }
      }
      if (!found) std::abort();
    }
    reading.fOptions.push_back(read);
  }
  for (int i = optind; i < argc; ++i) reading.fOperands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return reading;
}

// The first octet of the first word getopt_long cannot read that the blanking
// zeroes, as {word, octet}; none when it reads them all.
std::optional<std::pair<std::size_t, std::size_t>> FirstFault(const std::vector<std::string>& AWords,
                                                              const TGetoptReading& AWhole) {
  std::optional<std::size_t> word;
  for (std::size_t k = 0; k < AWords.size() && !word; ++k) {
    if (Getopt(AWords, k + 1).fUnknown) word = k;
  }
  if (!word && AWhole.fMissing) word = AWords.size() - 1;
  if (!word) return std::nullopt;
  const std::string& text = AWords[*word];
  if (text.rfind("--", 0) == 0) {
    const auto eq = text.find('=');
    return std::pair{*word, eq == std::string::npos ? text.size() : eq + 1};
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    const PlugboardCli::TOption* row = Table().Short(text[i]);
    if (row == nullptr) return std::pair{*word, i + 1};
    if (row->fTakesValue) {
      if (i + 1 != text.size()) break;  // it takes the rest of the word: no fault here
      return std::pair{*word, i + 1};
    }
  }
  std::abort();  // getopt_long refused a word this reading finds nothing wrong with
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < ASize; ++i) {
    if (AData[i] != 0) {
      words.back() += static_cast<char>(AData[i]);
    } else if (words.size() < cMaxWords) {
      words.emplace_back();
    } else {
      break;
    }
  }
  if (ASize == 0) words.clear();

  const PlugboardCli::TParsedArguments parsed = ReadCommandLine(words);
  const TGetoptReading reading = Getopt(words, words.size());
  const bool refused = reading.fUnknown || reading.fMissing;
  if (refused != parsed.fFault.has_value()) std::abort();
  if (!refused) {
    std::vector<TOptionRead> options;
    for (const PlugboardCli::TParsedOption& option : parsed.fOptions) {
      options.push_back({option.fId, option.fValue, option.fValue ? option.fValueAt.fWord : 0,
                         option.fValue ? option.fValueAt.fOffset : 0});
    }
    if (options != reading.fOptions || parsed.fOperands != reading.fOperands) std::abort();
  }

  // The blanking, on copies of the words as main() has them.
  std::vector<std::string> blanked = words;
  std::vector<char*> argv;
  for (std::string& word : blanked) argv.push_back(word.data());
  HidePasswordArguments(std::span<char*>(argv), parsed, oiPassword);
  std::vector<std::string> expected = words;
  const auto zero = [&](std::size_t AWord, std::size_t AFrom) {
    for (std::size_t i = AFrom; i < expected[AWord].size(); ++i) expected[AWord][i] = '\0';
  };
  for (const TOptionRead& option : reading.fOptions) {
    if (option.fId == oiPassword && option.fValue) zero(option.fWord, option.fOffset);
  }
  if (refused) {
    const auto fault = FirstFault(words, reading);
    if (!fault) std::abort();
    zero(fault->first, fault->second);
    for (std::size_t w = fault->first + 1; w < expected.size(); ++w) zero(w, 0);
  }
  if (blanked != expected) std::abort();
  for (const TOptionRead& option : reading.fOptions) {
    if (option.fId != oiPassword || !option.fValue) continue;
    if (blanked[option.fWord].find_first_not_of('\0', option.fOffset) != std::string::npos) std::abort();
  }

  const TFenceInput input = CommandLineInput(parsed);
  if (refused) {
    // A retired option, the first thing not understood, says what took its place.
    std::string error = "Parse error: ";
    const auto fault = FirstFault(words, reading);
    if (fault && fault->second == 0 && words[fault->first].rfind("--", 0) == 0) {
      const std::string& word = words[fault->first];
      const std::string name = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
      for (const TRetiredOption& retired : RetiredOptions()) {
        if (name == retired.fLong) error = "Failed: " + std::string(retired.fWhy);
      }
    }
    if (error.rfind("Parse error: ", 0) == 0 ? input.fError.rfind(error, 0) != 0 : input.fError != error) std::abort();
    if (!input.fValues.empty()) std::abort();
    return 0;
  }
  std::map<int, std::string> values;
  for (const TOptionRead& option : reading.fOptions) values[option.fId] = option.fValue.value_or("1");
  const std::vector<std::string> warnings =
      reading.fOperands.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{"Unused arguments on command line: " +
                                                           std::to_string(reading.fOperands.size()) + " ignored"};
  if (!input.fError.empty() || std::map<int, std::string>(input.fValues.begin(), input.fValues.end()) != values ||
      input.fWarnings != warnings) {
    std::abort();
  }
  const TRequestCheck check = CheckRequest(input);
  CheckTheRequest(values, check);
  const std::string secret = check.fRequest.fPassword.value_or("");
  std::vector<std::pair<TLevel, std::string>> lines;
  for (const std::string& warning : input.fWarnings) lines.emplace_back(TLevel::lvWarning, warning);
  for (const std::string& error : check.fErrors) lines.emplace_back(TLevel::lvError, error);
  std::string around;
  for (const std::string& word : words) around += word + " ";
  lines.emplace_back(TLevel::lvDebug, around);
  CheckTheLog(lines, secret, true);
  return 0;
}
