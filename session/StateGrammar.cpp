/*
 * Turns three texts into compiled RE2 patterns and uses them to read an outlet's number and state
 * from a line. Compile checks all three before it touches the result, so a fault leaves the
 * caller's grammar as it was. Read then matches a line, finds the two groups by the numbers
 * Compile stored, and tests the state text against both words. Without an outlet pattern nothing
 * is stored, and Read answers nothing.
 */
#include "StateGrammar.h"

#include <re2/re2.h>

#include <vector>

#include "ReplyPattern.h"
#include "SessionDefaults.h"

namespace PlugboardSession {

namespace {

// Case-sensitive: "port 3 0", the echo of the command, is not "Port 3 OFF".
std::unique_ptr<const re2::RE2> Build(std::string_view APattern, bool ACaptures) {
  return BuildLinePattern(APattern, true, ACaptures);
}

// The outlet pattern is searched for within a line, so a partial match on empty text already
// counts; a word must match the whole text.
bool Empty(const re2::RE2& ARe, bool AWhole) {
  return AWhole ? re2::RE2::FullMatch("", ARe) : re2::RE2::PartialMatch("", ARe);
}

}  // namespace

// Stored in a grammar only with all three patterns set, so Read needs a single null check; const
// from then on, so copies of a grammar share it.
struct TStateGrammar::TCompiled {
  std::unique_ptr<const re2::RE2> fPattern;
  std::unique_ptr<const re2::RE2> fOn;
  std::unique_ptr<const re2::RE2> fOff;
  int fOutletGroup = 0;
  int fStateGroup = 0;
};

TStateGrammar::TStateGrammar() = default;
TStateGrammar::TStateGrammar(const TStateGrammar&) = default;
TStateGrammar& TStateGrammar::operator=(const TStateGrammar&) = default;
TStateGrammar::TStateGrammar(TStateGrammar&&) noexcept = default;
TStateGrammar& TStateGrammar::operator=(TStateGrammar&&) noexcept = default;
TStateGrammar::~TStateGrammar() = default;

bool TStateGrammar::Compile(std::string_view APattern, std::string_view AOnWord, std::string_view AOffWord,
                            TStateGrammar& AResult, TFault& AFault) {
  const auto fail = [&](TPart APart, std::string AText) {
    AFault = {APart, std::move(AText)};
    return false;
  };
  auto compiled = std::make_shared<TCompiled>();
  const std::pair<TPart, std::string_view> texts[] = {
      {TPart::gpPattern, APattern}, {TPart::gpOnWord, AOnWord}, {TPart::gpOffWord, AOffWord}};
  for (const auto& [part, text] : texts) {
    if (text.size() > cMaxPattern) return fail(part, "longer than " + std::to_string(cMaxPattern) + " octets");
    // fPattern stays null, which leaves the grammar off at the end, but the loop goes on to check
    // the words.
    if (part == TPart::gpPattern && text.empty()) continue;
    std::unique_ptr<const re2::RE2> re = Build(text, part == TPart::gpPattern);
    if (!re->ok()) return fail(part, re->error());
    if (part == TPart::gpPattern) {
      if (Empty(*re, false)) return fail(part, "matches an empty line, so it would read a state into any line");
      const auto& groups = re->NamedCapturingGroups();
      const auto outlet = groups.find("outlet");
      const auto state = groups.find("state");
      if (outlet == groups.end() || state == groups.end()) {
        return fail(part, "needs the named groups outlet and state, e.g. ^Port (?P<outlet>[1-4]) (?P<state>ON|OFF)$");
      }
      compiled->fOutletGroup = outlet->second;
      compiled->fStateGroup = state->second;
      compiled->fPattern = std::move(re);
    } else {
      if (Empty(*re, true)) return fail(part, "matches an empty text");
      (part == TPart::gpOnWord ? compiled->fOn : compiled->fOff) = std::move(re);
    }
  }
  AResult = TStateGrammar();
  if (compiled->fPattern) {
    AResult.fCompiled = std::move(compiled);
  }
  return true;
}

std::optional<TStateLine> TStateGrammar::Read(std::string_view ALine) const {
  if (!fCompiled) return std::nullopt;
  const re2::RE2& pattern = *fCompiled->fPattern;
  // Slot 0 holds the whole match, so the stored group numbers index this directly.
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern.NumberOfCapturingGroups()) + 1);
  if (!pattern.Match(re2::StringPiece(ALine.data(), ALine.size()), 0, ALine.size(), re2::RE2::UNANCHORED, groups.data(),
                     static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  const re2::StringPiece outlet = groups[static_cast<std::size_t>(fCompiled->fOutletGroup)];
  const re2::StringPiece state = groups[static_cast<std::size_t>(fCompiled->fStateGroup)];
  // At most nine digits keep the sum below within an int; leading zeros pass, so "03" reads as
  // outlet 3.
  if (outlet.data() == nullptr || outlet.empty() || outlet.size() > 9) return std::nullopt;
  int number = 0;
  for (const char c : outlet) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > cOutlets) return std::nullopt;
  // A group that took no part in the match reads as an empty text.
  const re2::StringPiece said = state.data() == nullptr ? re2::StringPiece("") : state;
  const bool on = re2::RE2::FullMatch(said, *fCompiled->fOn);
  const bool off = re2::RE2::FullMatch(said, *fCompiled->fOff);
  // Both words matching is as undecided as neither: with the pattern Compile suggests and the
  // words ON and OFF, "Port 3 ON" gives outlet 3 on, while a state group left empty gives unknown.
  return TStateLine{number, on == off ? TOutletState::osUnknown : on ? TOutletState::osOn : TOutletState::osOff};
}

}  // namespace PlugboardSession
