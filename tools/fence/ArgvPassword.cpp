#include "ArgvPassword.h"

#include <cstring>

namespace PlugboardFence {

namespace {

// Zeroes the word AFrom.fWord from octet AFrom.fOffset to its end.
void Blank(std::span<char*> AArgv, PlugboardCli::TWhere AFrom) {
  if (AFrom.fWord >= AArgv.size() || AArgv[AFrom.fWord] == nullptr) return;
  char* word = AArgv[AFrom.fWord];
  const std::size_t length = std::strlen(word);
  if (AFrom.fOffset < length) std::memset(word + AFrom.fOffset, 0, length - AFrom.fOffset);
}

}  // namespace

void HidePasswordArguments(std::span<char*> AArgv, const PlugboardCli::TParsedArguments& AParsed, int APasswordId) {
  for (const PlugboardCli::TParsedOption& option : AParsed.fOptions) {
    if (option.fId == APasswordId && option.fValue) Blank(AArgv, option.fValueAt);
  }
  if (!AParsed.fFault) return;
  const PlugboardCli::TWhere at = AParsed.fFault->fAt;
  if (at.fWord >= AArgv.size() || AArgv[at.fWord] == nullptr) return;
  // In the word itself what follows the name ("--pass=X") or the letter ("-xX").
  const char* word = AArgv[at.fWord];
  if (std::strncmp(word, "--", 2) == 0) {
    if (const char* eq = std::strchr(word, '='); eq != nullptr) Blank(AArgv, {at.fWord, static_cast<std::size_t>(eq - word) + 1});
  } else {
    Blank(AArgv, {at.fWord, at.fOffset + 1});
  }
  for (std::size_t i = at.fWord + 1; i < AArgv.size(); ++i) Blank(AArgv, {i, 0});
}

}  // namespace PlugboardFence
