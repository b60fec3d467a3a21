// libFuzzer target for the state grammar's extraction: which outlet, in which
// state, a line of the switch speaks of. Input: a mode octet (low two bits:
// the simulator's grammar, the same in the form for powerman's device lines,
// "Outlet N is WORD" with (?i)on and (?i)off, or any pattern and words from
// the input), the lengths of that pattern and of its two words (one octet
// each), those three, then the line (cut at its first LF, as the session's
// lines are). Checks, besides the sanitizers and libFuzzer's limits, against
// a reading written here and in TerminalViewReading.h, never with the session's
// code:
// - the visible text of the line (without its CR, LF and NUL at the end) is
//   TerminalViewReading's, never longer than the line;
// - for the three known grammars, what is read from the visible text is
//   exactly the reading's: the simulator's "Port " a digit 1-4, an optional
//   ':', a blank and ON or OFF, the whole text; the device-line form "Port",
//   a blank or tab, a digit 1-4, an optional ':', a blank or tab, and capital
//   letters (ON on, OFF off, others unknown), the whole text; "Outlet ",
//   digits, " is ", a word of [0-9A-Za-z_], the leftmost such place, its
//   digits naming an outlet (one to nine digits, 1 to 4) and its word on or
//   off in any case, else unknown;
// - for any grammar that compiles: an empty line says nothing, and what a
//   line says names an outlet 1 to 4.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "OutletStates.h"
#include "SessionDefaults.h"
#include "SessionText.h"
#include "StateGrammar.h"
#include "TerminalViewReading.h"
#include "TerminalView.h"

namespace {

using namespace PlugboardSession;

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Word(char c) { return Digit(c) || Upper(c) || (c >= 'a' && c <= 'z') || c == '_'; }
bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Lowered(std::string AText) {
  for (char& c : AText) {
    if (Upper(c)) c = static_cast<char>(c + 32);
  }
  return AText;
}

TOutletState StateOfWord(const std::string& AWord, bool AAnyCase) {
  const std::string word = AAnyCase ? Lowered(AWord) : AWord;
  if (word == (AAnyCase ? "on" : "ON")) return TOutletState::osOn;
  if (word == (AAnyCase ? "off" : "OFF")) return TOutletState::osOff;
  return TOutletState::osUnknown;
}

// "Port" SEP D [":"] SEP STATE, the whole text; ATabs: SEP is a blank or tab
// and STATE capital letters, else SEP is one blank and STATE ON or OFF.
std::optional<TStateLine> PortReading(const std::string& AText, bool ATabs) {
  if (AText.size() < 8 || AText.compare(0, 4, "Port") != 0) return std::nullopt;
  std::size_t i = 4;
  const auto separator = [&] { return i < AText.size() && (ATabs ? Blank(AText[i]) : AText[i] == ' '); };
  if (!separator()) return std::nullopt;
  ++i;
  if (i >= AText.size() || AText[i] < '1' || AText[i] > '4') return std::nullopt;
  const int outlet = AText[i++] - '0';
  if (i < AText.size() && AText[i] == ':') ++i;
  if (!separator()) return std::nullopt;
  const std::string state = AText.substr(i + 1);
  if (state.empty()) return std::nullopt;
  for (const char c : state) {
    if (!Upper(c)) return std::nullopt;
  }
  if (!ATabs && state != "ON" && state != "OFF") return std::nullopt;
  return TStateLine{outlet, StateOfWord(state, false)};
}

// "Outlet " DIGITS " is " WORD at the leftmost place it stands.
std::optional<TStateLine> OutletReading(const std::string& AText) {
  for (std::size_t at = 0; (at = AText.find("Outlet ", at)) != std::string::npos; ++at) {
    std::size_t i = at + 7;
    const std::size_t digits = i;
    while (i < AText.size() && Digit(AText[i])) ++i;
    if (i == digits || AText.compare(i, 4, " is ") != 0) continue;
    const std::string number = AText.substr(digits, i - digits);
    i += 4;
    const std::size_t word = i;
    while (i < AText.size() && Word(AText[i])) ++i;
    if (i == word) continue;
    // The leftmost match: its outlet names ours, or the line says nothing of ours.
    if (number.size() > 9) return std::nullopt;
    const long value = std::stol(number);
    if (value < 1 || value > cOutlets) return std::nullopt;
    return TStateLine{static_cast<int>(value), StateOfWord(AText.substr(word, i - word), true)};
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 4) return 0;
  const int mode = AData[0] & 3;
  const std::size_t lengths[3] = {AData[1] % 128u, AData[2] % 16u, AData[3] % 16u};
  if (ASize < 4 + lengths[0] + lengths[1] + lengths[2]) return 0;
  const char* at = reinterpret_cast<const char*>(AData) + 4;
  const std::string pattern(at, lengths[0]);
  const std::string onWord(at + lengths[0], lengths[1]);
  const std::string offWord(at + lengths[0] + lengths[1], lengths[2]);
  at += lengths[0] + lengths[1] + lengths[2];
  std::string line(at, static_cast<std::size_t>(reinterpret_cast<const char*>(AData) + ASize - at));
  line = line.substr(0, line.find('\n'));

  std::string storage;
  const std::string_view trimmed = WithoutLineEnd(line);
  const std::string visible(TerminalView(trimmed, storage));
  if (visible != PlugboardFuzz::TerminalViewReading(trimmed) || visible.size() > trimmed.size()) std::abort();

  TStateGrammar grammar;
  TStateGrammar::TFault fault;
  switch (mode) {
    case 0:
      if (!TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, grammar, fault)) std::abort();
      if (grammar.Read(visible) != PortReading(visible, false)) std::abort();
      break;
    case 1:
      if (!TStateGrammar::Compile(cSimulatorStatePatternForPowerman, cOnWord, cOffWord, grammar, fault)) std::abort();
      if (grammar.Read(visible) != PortReading(visible, true)) std::abort();
      break;
    case 2:
      if (!TStateGrammar::Compile(R"(Outlet (?P<outlet>\d+) is (?P<state>\w+))", "(?i)on", "(?i)off", grammar, fault)) {
        std::abort();
      }
      if (grammar.Read(visible) != OutletReading(visible)) std::abort();
      break;
    default: {
      if (!TStateGrammar::Compile(pattern, onWord, offWord, grammar, fault)) return 0;
      if (grammar.Read("")) std::abort();
      const std::optional<TStateLine> said = grammar.Read(visible);
      if (said && (said->fOutlet < 1 || said->fOutlet > cOutlets)) std::abort();
      break;
    }
  }
  return 0;
}
