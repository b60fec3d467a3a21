/*
 * Turns standard input or a command line into the same TFenceInput, a map from option id to raw
 * text, so that later code need not care which way the options came. Lines are matched to the
 * option table by name; arguments go through the shared parser, whose ids are cast back to option
 * ids. Values are not checked here, except for the words of a flag. Bad lines on standard input
 * become warnings and reading goes on, while oversized input and a faulty command line set fError
 * and return no values.
 */
#include "FenceInput.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace PlugboardFence {

namespace {

// The result is a view into the caller's text and must not outlive it; ParseStdin copies what it
// keeps. Text of blanks alone becomes empty.
std::string_view Trim(std::string_view AText) {
  // The set is spelled out because isspace depends on the locale and is undefined for a negative
  // char.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
  return AText;
}

// Lets ParseStdin tell which of an option's two names a line used: password-script counts as the
// new name password_script, passwd-script as the old one.
std::string Canonical(std::string_view AName) {
  std::string name(AName);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// An unknown name as the warning shows it: quoted when it looks like a name,
// else by its line (a mistyped line may hold anything, a password too).
std::string Named(std::string_view AName, int ALine) {
  const bool plain = !AName.empty() && AName.size() <= 32 && std::all_of(AName.begin(), AName.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return plain ? "'" + std::string(AName) + "'" : "on line " + std::to_string(ALine);
}

std::string Lower(std::string_view AText) {
  std::string text(AText);
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

TFenceInput ParseStdin(std::string_view AText) {
  TFenceInput input;
  if (AText.size() > cMaxStdin) {
    input.fError = "Parse error: standard input is longer than " + std::to_string(cMaxStdin / 1024) + " KiB";
    return input;
  }
  // The last value given under each option's name and under its old name.
  std::map<TOptionId, std::pair<std::optional<std::string>, std::optional<std::string>>> spellings;
  // A megabyte of junk would be a quarter of a million lines in the fencer's
  // log and in syslog: the first few are named, the rest counted.
  std::size_t unnamed = 0;
  const auto warn = [&](std::string AWarning) {
    if (input.fWarnings.size() < cMaxStdinWarnings) {
      input.fWarnings.push_back(std::move(AWarning));
    } else {
      ++unnamed;
    }
  };
  std::size_t start = 0;
  // The <= gives the text after the last newline a turn, even when it is empty. "a=1\n" has 4
  // octets: the first pass sets start to 4, the second sees an empty line and sets it to 5, which
  // ends the loop.
  for (int number = 1; start <= AText.size(); ++number) {
    std::size_t end = AText.find('\n', start);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view line = Trim(AText.substr(start, end - start));
    start = end + 1;
    // Measured after trimming, so blanks around a line do not count towards the limit.
    if (line.size() > cMaxStdinLine) {
      warn("Parse error: Ignoring line " + std::to_string(number) + ", which is longer than " +
           std::to_string(cMaxStdinLine) + " octets");
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      warn("Parse error: Ignoring line " + std::to_string(number) + ", which has no '='");
      continue;
    }
    const std::string_view name = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // Done after the trim, so blanks inside the quotes survive. The size check keeps a lone quote
    // as a value; a pair with nothing between gives an empty value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

    const TFenceOption* option = FindByName(name);
    if (option == nullptr && FindRetired(name) != nullptr) {
      input.fRetired.emplace_back(name);
      continue;
    }
    if (option == nullptr) {
      // The cluster always adds nodename; it names the victim, the plug says where it is.
      if (name != "nodename") warn("Parse error: Ignoring unknown option " + Named(name, number));
      continue;
    }
    // fValues keeps only the last line, so both spellings are remembered here for the comparison
    // after the loop. plug=2 then port=3 is a conflict; plug=2 then plug=3 is not, as the second
    // replaces the first under the same spelling.
    if (!option->fOldName.empty()) {
      auto& [asNew, asOld] = spellings[option->fId];
      (Canonical(name) == Canonical(option->fName) ? asNew : asOld) = std::string(value);
    }
    if (IsFlag(*option)) {
      const std::string word = Lower(value);
      if (word == "1" || word == "yes" || word == "on" || word == "true") {
        input.fValues[option->fId] = "1";
      } else if (word == "0" || word == "no" || word == "off" || word == "false") {
        input.fValues[option->fId] = "0";
      } else {
        // A flag value that is none of these words changes nothing: one accepted from an earlier
        // line stays.
        warn("Parse error: Ignoring option '" + std::string(name) + "' because it does not have value");
      }
      continue;
    }
    input.fValues[option->fId] = std::string(value);
  }
  for (const auto& [id, values] : spellings) {
    if (values.first && values.second && *values.first != *values.second) input.fConflicts.push_back(id);
  }
  if (unnamed > 0) {
    // Pushed directly, since warn would only count it once the list is full. With 25 bad lines,
    // ten are named and this one reports 15 more.
    input.fWarnings.push_back("Parse error: Ignoring " + std::to_string(unnamed) + " more lines, not named one by one");
  }
  return input;
}

PlugboardCli::TParsedArguments ReadCommandLine(const std::vector<std::string>& AArgs) {
  return PlugboardCli::ParseArguments(CommandLineTable(), AArgs);
}

TFenceInput ParseCommandLine(const std::vector<std::string>& AArgs) { return CommandLineInput(ReadCommandLine(AArgs)); }

TFenceInput CommandLineInput(const PlugboardCli::TParsedArguments& AParsed) {
  TFenceInput input;
  if (AParsed.fFault) {
    for (const TRetiredOption& retired : RetiredOptions()) {
      // A retired option has no row in the table, so the parser reports it as a fault; comparing
      // the spelling swaps that general error for the reason it is gone.
      if (AParsed.fFault->fSpelling == "--" + std::string(retired.fLong)) {
        input.fError = "Failed: " + std::string(retired.fWhy);
        return input;
      }
    }
    input.fError = "Parse error: " + AParsed.Error();
    return input;
  }
  for (const PlugboardCli::TParsedOption& option : AParsed.fOptions) {
    // A flag comes without a value and is stored as "1", the form ParseStdin uses; a later entry
    // for the same option replaces an earlier one.
    input.fValues[static_cast<TOptionId>(option.fId)] = option.fValue ? *option.fValue : "1";
  }
  // Counted, not quoted: a stray word may be a secret typed in the wrong place.
  if (!AParsed.fOperands.empty()) {
    input.fWarnings.push_back("Unused arguments on command line: " + std::to_string(AParsed.fOperands.size()) +
                              " ignored");
  }
  return input;
}

// An option that was not given and one stored as "0" both read as false.
bool IsSet(const TFenceInput& AInput, TOptionId AId) {
  const auto found = AInput.fValues.find(AId);
  return found != AInput.fValues.end() && found->second == "1";
}

}  // namespace PlugboardFence
