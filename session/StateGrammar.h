#pragma once
// How a switch says an outlet's state, in its own words: a pattern with the
// named groups "outlet" and "state", and the words of each state. Given like
// the refusal pattern (RE2, linear in the line), read on the visible text of
// each line; the tools tie confirmations and status replies to it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OutletStates.h"

namespace PlugboardSession {

class TStateGrammar {
 public:
  /// Which of the three texts a fault is in, so that a tool names its option.
  enum class TPart { gpPattern, gpOnWord, gpOffWord };
  struct TFault {
    TPart fPart = TPart::gpPattern;
    std::string fText;  // why, without the option's name
  };

  /// Off: reads nothing.
  TStateGrammar();
  TStateGrammar(const TStateGrammar&);
  TStateGrammar& operator=(const TStateGrammar&);
  TStateGrammar(TStateGrammar&&) noexcept;
  TStateGrammar& operator=(TStateGrammar&&) noexcept;
  ~TStateGrammar();

  /// APattern in RE2's syntax over octets, case-sensitive unless it says
  /// (?i), anywhere in a line unless anchored; it must have the named groups
  /// outlet and state ((?P<outlet>...), (?P<state>...)) and must not match an
  /// empty line (it would read a state into any line). AOnWord and AOffWord
  /// are patterns matched against the whole of the state group, case-sensitive
  /// unless they say (?i); neither may match an empty text. An empty APattern
  /// is off (the words are still checked). False with the fault otherwise.
  static bool Compile(std::string_view APattern, std::string_view AOnWord, std::string_view AOffWord,
                      TStateGrammar& AResult, TFault& AFault);

  bool Off() const { return fCompiled == nullptr; }
  /// What ALine (visible text, without its line end) says: the first match's
  /// outlet, when its group is a number 1 to cOutlets (digits only), and its
  /// state; nothing for a line the pattern does not match or an outlet out of range.
  std::optional<TStateLine> Read(std::string_view ALine) const;

 private:
  struct TCompiled;
  std::shared_ptr<const TCompiled> fCompiled;
};

}  // namespace PlugboardSession
