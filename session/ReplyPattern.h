#pragma once
// A pattern over the switch's lines. The switch's text is outside input: RE2
// matches in time linear in the line, with bounded memory, whatever the
// pattern or the line.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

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
  /// the commands a coprocess serves one after another all match with the
  /// pattern compiled from its command line. Only on one thread, though (see
  /// ForThisThread).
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

  /// The pattern for matching on the calling thread: this one when it was
  /// compiled here, else a copy compiled anew. RE2 may be shared between
  /// threads, but it guards its cache with locks that the thread sanitizer
  /// does not see on every system (Abseil's, on Debian 13), so sessions on
  /// several threads each match with a pattern of their own.
  TReplyPattern ForThisThread() const;

  bool Off() const { return fRe == nullptr; }
  /// ALine without its line end.
  bool Matches(std::string_view ALine) const;

 private:
  std::shared_ptr<const re2::RE2> fRe;
  std::thread::id fCompiledOn;
};

}  // namespace PlugboardSession
