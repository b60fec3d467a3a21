// libFuzzer target for fence_plugboard's standard input (what the cluster's
// fencer writes) through the request check and the log's mask. Input: a flags
// octet (bits 0-1 the level of a log line of arbitrary bytes around the
// secret, bit 2 verbose, bits 4-7 the repetitions, 1-16), how many of the
// text's first octets are repeated (0: all), where the secret goes in that log
// line (of 256), the length of a secret as a password script would print it
// (used when standard input gives no password; at most 31), that secret, then
// standard input. Checks, besides the sanitizers, against a reading written
// here and in FenceReading.h from the grammar and the option table (read at
// run time), never with the agent's own parsing:
// - the lines are the text between LFs; blanks (isspace in the C locale)
//   around a line, around the name and around the value are dropped, one
//   pair of double quotes around the value too; an empty line or a '#'
//   comment is skipped; a name the table knows (its name or old name, '-' for
//   '_') stores the value after the first '=' (a flag: 1/yes/on/true as "1",
//   0/no/off/false as "0", else a warning), the last one given winning; a
//   name and its old name given different values conflict; a retired
//   option's name (the retired table's) is kept, without a warning;
// - the warnings are exactly those of the reading, and each is one of the
//   fixed forms (POSIX expressions): a line without '=', or longer than 4096
//   octets, is named by its number, never quoted; an unknown name is quoted
//   only as a word of letters, digits, '_' and '-', at most 32; after ten,
//   one more counts the rest;
// - the request (CheckTheRequest): the action's echo, the values, the plug's
//   outlets 1..4 each once, at most four, a retired option's failure;
// - the log (CheckTheLog): the warnings, the errors and a line of arbitrary
//   bytes around the password, through Format and the syslog sink, hold the
//   password nowhere, also when it holds control characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FenceInput.h"
#include "FenceReading.h"
#include "FuzzRepeat.h"

namespace {

using namespace PlugboardFuzz;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trim(const std::string& AText) {
  std::size_t first = 0;
  std::size_t end = AText.size();
  while (first < end && Blank(AText[first])) ++first;
  while (end > first && Blank(AText[end - 1])) --end;
  return AText.substr(first, end - first);
}

std::string Underscored(std::string AName) {
  for (char& c : AName) {
    if (c == '-') c = '_';
  }
  return AName;
}

std::string Lower(std::string AText) {
  for (char& c : AText) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return AText;
}

// The table's row for a name: its name or its old name, '-' and '_' alike.
const TFenceOption* Row(const std::string& AName) {
  for (const TFenceOption& option : FenceOptions()) {
    if (Underscored(AName) == Underscored(std::string(option.fName)) ||
        (!option.fOldName.empty() && Underscored(AName) == Underscored(std::string(option.fOldName)))) {
      return &option;
    }
  }
  return nullptr;
}

struct TReading {
  std::map<int, std::string> fValues;
  std::vector<std::string> fWarnings;
  std::vector<int> fConflicts;  // by id, ascending
  std::vector<std::string> fRetired;  // retired options' names as given
};

// Whether a name is a retired option's ('-' and '_' alike).
bool Retired(const std::string& AName) {
  for (const TRetiredOption& option : RetiredOptions()) {
    if (Underscored(AName) == Underscored(std::string(option.fName))) return true;
  }
  return false;
}

TReading Read(const std::string& AText) {
  TReading reading;
  std::map<int, std::pair<std::optional<std::string>, std::optional<std::string>>> spellings;
  std::vector<std::string> lines(1);
  for (const char c : AText) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::string line = Trim(lines[i]);
    if (line.size() > 4096) {
      reading.fWarnings.push_back("Parse error: Ignoring line " + number + ", which is longer than 4096 octets");
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      reading.fWarnings.push_back("Parse error: Ignoring line " + number + ", which has no '='");
      continue;
    }
    const std::string name = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const TFenceOption* option = Row(name);
    if (option == nullptr && Retired(name)) {
      reading.fRetired.push_back(name);
      continue;
    }
    if (option == nullptr) {
      if (name == "nodename") continue;
      const bool word = Matches("^[A-Za-z0-9_-]{1,32}$", name);
      reading.fWarnings.push_back("Parse error: Ignoring unknown option " + (word ? "'" + name + "'" : "on line " + number));
      continue;
    }
    if (!option->fOldName.empty()) {
      auto& [asName, asOldName] = spellings[option->fId];
      (Underscored(name) == Underscored(std::string(option->fName)) ? asName : asOldName) = value;
    }
    if (option->fContent != TContent::ctBoolean) {
      reading.fValues[option->fId] = value;
      continue;
    }
    const std::string word = Lower(value);
    if (word == "1" || word == "yes" || word == "on" || word == "true") {
      reading.fValues[option->fId] = "1";
    } else if (word == "0" || word == "no" || word == "off" || word == "false") {
      reading.fValues[option->fId] = "0";
    } else {
      reading.fWarnings.push_back("Parse error: Ignoring option '" + name + "' because it does not have value");
    }
  }
  for (const auto& [id, given] : spellings) {
    if (given.first && given.second && *given.first != *given.second) reading.fConflicts.push_back(id);
  }
  // The first ten are named, one more counts the rest.
  if (reading.fWarnings.size() > 10) {
    const std::size_t more = reading.fWarnings.size() - 10;
    reading.fWarnings.resize(10);
    reading.fWarnings.push_back("Parse error: Ignoring " + std::to_string(more) + " more lines, not named one by one");
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 4) return 0;
  const auto level = static_cast<TLevel>(AData[0] & 3);
  const bool verbose = (AData[0] & 4) != 0;
  const std::size_t repeats = 1 + (AData[0] >> 4);
  const std::size_t secretLength = AData[3] % 32u;
  if (ASize < 4 + secretLength) return 0;
  const char* at = reinterpret_cast<const char*>(AData) + 4;
  const std::string scriptSecret(at, secretLength);
  const std::string text = Repeated(std::string_view(at + secretLength, ASize - 4 - secretLength), AData[1], repeats);

  const TFenceInput input = ParseStdin(text);
  const TReading reading = Read(text);
  if (!input.fError.empty()) std::abort();  // under 1 MiB
  std::map<int, std::string> values(input.fValues.begin(), input.fValues.end());
  if (values != reading.fValues || input.fWarnings != reading.fWarnings) std::abort();
  std::vector<int> conflicts(input.fConflicts.begin(), input.fConflicts.end());
  std::sort(conflicts.begin(), conflicts.end());
  if (conflicts != reading.fConflicts || input.fRetired != reading.fRetired) std::abort();
  for (const std::string& warning : input.fWarnings) {
    if (!Matches("^Parse error: Ignoring (line [1-9][0-9]*, which (has no '='|is longer than 4096 octets)|"
                 "unknown option ('[A-Za-z0-9_-]{1,32}'|on line [1-9][0-9]*)|"
                 "option '[A-Za-z0-9_-]+' because it does not have value|"
                 "[1-9][0-9]* more lines, not named one by one)$",
                 warning)) {
      std::abort();
    }
  }

  const TRequestCheck check = CheckRequest(input);
  CheckTheRequest(reading.fValues, check, reading.fRetired);

  // As the agent logs: the warnings, then the errors, with the password given
  // masked (or the one a script printed); and the switch's text around it.
  const std::string secret = check.fRequest.fPassword.value_or(scriptSecret);
  std::vector<std::pair<TLevel, std::string>> lines;
  for (const std::string& warning : input.fWarnings) lines.emplace_back(TLevel::lvWarning, warning);
  for (const std::string& error : check.fErrors) lines.emplace_back(TLevel::lvError, error);
  const std::string around = text.substr(0, 512);
  const std::size_t split = around.size() * AData[2] / 256;
  lines.emplace_back(level, around.substr(0, split) + secret + around.substr(split));
  CheckTheLog(lines, secret, verbose);
  return 0;
}
