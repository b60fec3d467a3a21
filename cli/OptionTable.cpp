#include "OptionTable.h"

namespace PlugboardCli {

namespace {

std::string ShortSpelling(char AFlag) { return std::string("-") + AFlag; }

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

std::string ScdocLiteral(std::string_view AText) {
  std::string out;
  for (const char c : AText) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string ManOptionList(std::span<const TOption> ATable) {
  // man cannot break a word, and a long default (a pattern) holds no blank:
  // in running text it would run past the right margin, so it gets a literal
  // block of its own.
  constexpr std::size_t cLongestDefaultInText = 40;
  std::string out;
  for (const TOption& option : ATable) {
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
    if (option.fDefault.size() > cLongestDefaultInText) {
      out += head + "\n\t" + ScdocEscape(option.fHelp) + " Default:\n\n\t```\n\t" + ScdocLiteral(option.fDefault) +
             "\n\t```\n";
    } else {
      out += head + "\n\t" + ScdocEscape(HelpWithDefault(option)) + "\n";
    }
  }
  return out;
}

}  // namespace PlugboardCli
