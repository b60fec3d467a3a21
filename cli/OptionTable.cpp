#include "OptionTable.h"

#include <getopt.h>

#include <mutex>

namespace PlugboardCli {

namespace {

// getopt_long keeps its state in globals; one parse at a time.
std::mutex gGetoptLock;

// getopt_long's answer for a word that is no option (optstring starts with '-').
constexpr int cOperand = 1;
// Long options answer their table index shifted past every char value.
constexpr int cLongBase = 0x1000;

std::string ShortSpelling(char AFlag) { return std::string("-") + AFlag; }

const TOption* ByShort(std::span<const TOption> ATable, int AFlag) {
  for (const TOption& option : ATable) {
    if (option.fShort != 0 && option.fShort == AFlag) return &option;
  }
  return nullptr;
}

// Word-wraps AText into lines of at most AWidth - AIndent characters; every
// line but the first is indented by AIndent blanks.
std::string Wrap(std::string_view AText, std::size_t AIndent, std::size_t AWidth) {
  const std::size_t room = AWidth > AIndent + 20 ? AWidth - AIndent : 20;
  std::string out;
  std::size_t column = 0;
  std::size_t start = 0;
  while (start < AText.size()) {
    std::size_t end = AText.find(' ', start);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view word = AText.substr(start, end - start);
    if (!word.empty()) {
      if (column > 0 && column + 1 + word.size() > room) {
        out += '\n';
        out.append(AIndent, ' ');
        column = 0;
      } else if (column > 0) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
    }
    start = end + 1;
  }
  return out;
}

std::string HelpWithDefault(const TOption& AOption) {
  std::string help(AOption.fHelp);
  if (!AOption.fDefault.empty()) help += " (default " + std::string(AOption.fDefault) + ")";
  return help;
}

}  // namespace

TParsedArguments ParseArguments(std::span<const TOption> ATable, const std::vector<std::string>& AArgs,
                                TOperands AOperands) {
  TParsedArguments result;
  // '-' hands back every operand in place, '+' stops at the first; ':' makes a
  // missing value answer ':' instead of '?'. Either prefix overrides POSIXLY_CORRECT.
  std::string shortFlags = AOperands == TOperands::opAnywhere ? "-:" : "+:";
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < ATable.size(); ++i) {
    const TOption& entry = ATable[i];
    if (entry.fShort != 0) {
      shortFlags += entry.fShort;
      if (entry.fTakesValue) shortFlags += ':';
    }
    if (!entry.fLong.empty()) {
      longOptions.push_back({entry.fLong.data(), entry.fTakesValue ? required_argument : no_argument, nullptr,
                             cLongBase + static_cast<int>(i)});
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // Long names must end in a NUL for getopt: copy the views into strings.
  std::vector<std::string> longNames;
  longNames.reserve(longOptions.size());
  for (option& entry : longOptions) {
    if (entry.name == nullptr) continue;
    longNames.emplace_back(ATable[static_cast<std::size_t>(entry.val - cLongBase)].fLong);
    entry.name = longNames.back().c_str();
  }

  // getopt permutes its argv: give it copies.
  std::vector<std::string> words;
  words.reserve(AArgs.size() + 1);
  words.emplace_back("program");
  words.insert(words.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::lock_guard guard(gGetoptLock);
  optind = 0;  // 0, not 1: glibc then starts afresh, optstring prefix included
  opterr = 0;
  for (;;) {
    int index = -1;
    const int code = getopt_long(argc, argv.data(), shortFlags.c_str(), longOptions.data(), &index);
    if (code == -1) break;
    if (code == cOperand) {
      result.fOperands.emplace_back(optarg);
      continue;
    }
    if (code == '?' || code == ':') {
      // optopt names the short flag (or a long option's val); 0 for an unknown long one.
      const std::string word = optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "";
      if (optopt >= cLongBase) {
        const TOption& entry = ATable[static_cast<std::size_t>(optopt - cLongBase)];
        const std::string spelling = "--" + std::string(entry.fLong);
        result.fError = code == ':' ? "option '" + spelling + "' needs a value"
                                    : "option '" + spelling + "' takes no value";
      } else if (optopt != 0) {
        const TOption* entry = ByShort(ATable, optopt);
        result.fError = code == ':' && entry != nullptr
                            ? "option '" + ShortSpelling(static_cast<char>(optopt)) + "' needs a value"
                            : "unknown option '" + ShortSpelling(static_cast<char>(optopt)) + "'";
      } else {
        const std::string name = word.substr(0, word.find('='));
        result.fError = code == ':' ? "option '" + name + "' needs a value"
                                    : "unknown or ambiguous option '" + name + "'";
      }
      break;
    }
    TParsedOption parsed;
    const TOption* entry = code >= cLongBase ? &ATable[static_cast<std::size_t>(code - cLongBase)] : ByShort(ATable, code);
    if (entry == nullptr) {
      result.fError = "unknown option";
      break;
    }
    parsed.fId = entry->fId;
    parsed.fSpelling = code >= cLongBase ? "--" + std::string(entry->fLong) : ShortSpelling(entry->fShort);
    if (entry->fTakesValue) parsed.fValue = optarg != nullptr ? optarg : "";
    result.fOptions.push_back(std::move(parsed));
  }
  if (result.fError.empty()) {
    for (int i = optind; i < argc; ++i) result.fOperands.emplace_back(argv[static_cast<std::size_t>(i)]);
  }
  return result;
}

std::string OptionSynopsis(const TOption& AOption) {
  std::string text;
  if (AOption.fShort != 0) text += ShortSpelling(AOption.fShort);
  if (!AOption.fLong.empty()) {
    if (!text.empty()) text += ", ";
    text += "--" + std::string(AOption.fLong);
  }
  if (AOption.fTakesValue) {
    text += AOption.fLong.empty() ? " " : "=";
    text += AOption.fValueName.empty() ? "VALUE" : std::string(AOption.fValueName);
  }
  return text;
}

std::string HelpOptionList(std::span<const TOption> ATable, std::size_t AIndent, std::size_t AWidth) {
  std::string out;
  for (const TOption& option : ATable) {
    if (option.fHidden) continue;
    std::string head = "  ";
    // A long option's synopsis lines up with the others' long names.
    if (option.fShort == 0) head += "    ";
    head += OptionSynopsis(option);
    out += head;
    if (head.size() + 2 > AIndent) {
      out += '\n';
      out.append(AIndent, ' ');
    } else {
      out.append(AIndent - head.size(), ' ');
    }
    out += Wrap(HelpWithDefault(option), AIndent, AWidth);
    out += '\n';
  }
  return out;
}

std::string ScdocEscape(std::string_view AText) {
  std::string out;
  for (const char c : AText) {
    if (c == '*' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string ManOptionList(std::span<const TOption> ATable) {
  std::string out;
  for (const TOption& option : ATable) {
    if (option.fHidden) continue;
    if (!out.empty()) out += '\n';
    std::string head;
    if (option.fShort != 0) head += "*-" + std::string(1, option.fShort) + "*";
    if (!option.fLong.empty()) {
      if (!head.empty()) head += ", ";
      head += "*--" + ScdocEscape(option.fLong) + "*";
    }
    if (option.fTakesValue) {
      head += option.fLong.empty() ? " " : "=";
      head += "_" + ScdocEscape(option.fValueName.empty() ? "VALUE" : option.fValueName) + "_";
    }
    out += head + "\n\t" + ScdocEscape(HelpWithDefault(option)) + "\n";
  }
  return out;
}

}  // namespace PlugboardCli
