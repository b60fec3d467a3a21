#include "ArgvPassword.h"

#include <cstring>
#include <string>
#include <string_view>

namespace PlugboardFence {

namespace {

void Blank(char* AText) { std::memset(AText, 0, std::strlen(AText)); }

// The option a "--name" word means: the exact name, else the one name it is a
// prefix of; several candidates (getopt refuses those) count as each of them.
struct TMatch {
  bool fTakesValue = false;
  bool fMaybePassword = false;
};

TMatch MatchLong(std::string_view AName, std::span<const PlugboardCli::TOption> ATable, int APasswordId) {
  TMatch match;
  for (const auto& option : ATable) {
    if (option.fLong == AName) return {option.fTakesValue, option.fId == APasswordId};
  }
  for (const auto& option : ATable) {
    if (!AName.empty() && option.fLong.substr(0, AName.size()) == AName) {
      match.fTakesValue = match.fTakesValue || option.fTakesValue;
      match.fMaybePassword = match.fMaybePassword || option.fId == APasswordId;
    }
  }
  return match;
}

}  // namespace

void HidePasswordArguments(std::span<char*> AArgv, std::span<const PlugboardCli::TOption> ATable, int APasswordId) {
  for (std::size_t i = 0; i < AArgv.size(); ++i) {
    char* word = AArgv[i];
    if (word == nullptr || word[0] != '-' || word[1] == '\0') continue;
    if (std::strcmp(word, "--") == 0) return;
    if (word[1] == '-') {
      const std::string_view text(word + 2);
      const auto eq = text.find('=');
      const TMatch match = MatchLong(text.substr(0, eq), ATable, APasswordId);
      if (eq != std::string_view::npos) {
        if (match.fMaybePassword) Blank(word + 2 + eq + 1);
      } else if (match.fTakesValue && i + 1 < AArgv.size()) {
        if (match.fMaybePassword) Blank(AArgv[i + 1]);
        ++i;  // a value, even one starting with '-'
      }
      continue;
    }
    // A group of short flags: the first that takes a value takes the rest.
    for (char* flag = word + 1; *flag != '\0'; ++flag) {
      const PlugboardCli::TOption* option = nullptr;
      for (const auto& candidate : ATable) {
        if (candidate.fShort != 0 && candidate.fShort == *flag) option = &candidate;
      }
      if (option == nullptr || !option->fTakesValue) continue;
      const bool password = option->fId == APasswordId;
      if (flag[1] != '\0') {
        if (password) Blank(flag + 1);
      } else if (i + 1 < AArgv.size()) {
        if (password) Blank(AArgv[i + 1]);
        ++i;
      }
      break;
    }
  }
}

}  // namespace PlugboardFence
