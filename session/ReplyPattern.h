#pragma once
// A pattern over the switch's lines. The switch's text is outside input: RE2
// matches in time linear in the line, with bounded memory, whatever the
// pattern or the line.

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace PlugboardSession {

/// An RE2 over octets (Latin-1: each octet one character, as the panel shows
/// them), errors left to the caller (re2::RE2::ok, error): how every pattern
/// over the switch's lines is compiled.
std::unique_ptr<const re2::RE2> BuildLinePattern(std::string_view APattern, bool ACaseSensitive, bool ACaptures);

class TReplyPattern {
 public:
  /// Off: matches nothing.
  TReplyPattern();
  /// Copies share the compiled pattern: compiling it, and the first matches
  /// that fill its cache, cost more than a whole session otherwise does, so
  /// every session of a process matches with the pattern compiled once from
  /// its command line. They all run on the one thread of the tools' loop.
  TReplyPattern(const TReplyPattern&);
  TReplyPattern& operator=(const TReplyPattern&);
  TReplyPattern(TReplyPattern&&) noexcept;
  TReplyPattern& operator=(TReplyPattern&&) noexcept;
  ~TReplyPattern();

  /// APattern in RE2's syntax, matched case-insensitively anywhere in a line
  /// (anchor it with ^ and $), over octets (each octet one character, as the
  /// panel shows them). Empty: off. False with the reason in AError for a
  /// pattern that does not compile or is longer than cMaxPattern octets.
  static bool Compile(std::string_view APattern, TReplyPattern& AResult, std::string& AError);

  /// The default refusal pattern (cRefusalPattern), compiled once per process.
  static TReplyPattern DefaultRefusal();

  bool Off() const { return fRe == nullptr; }
  /// ALine without its line end.
  bool Matches(std::string_view ALine) const;

 private:
  std::shared_ptr<const re2::RE2> fRe;
};

}  // namespace PlugboardSession
