#pragma once
// Text from outside, cut into lines of bounded length: a peer that never ends
// its line costs at most one line's octets, and each octet is looked at once.

#include <cstddef>
#include <string>
#include <string_view>

#include "SessionDefaults.h"

namespace PlugboardSession {

class TLineSplitter {
 public:
  struct TLine {
    /// The line with its line end as received ("\n", "\r\n"); without one
    /// when fCut. Valid until the next call, and as long as the octets given.
    std::string_view fText;
    /// The line ran past the limit: these are its first octets, and the rest
    /// of it, up to its line end, is dropped.
    bool fCut = false;
  };

  explicit TLineSplitter(std::size_t AMaxLine = cMaxLine) : fMaxLine(AMaxLine) {}

  /// Takes octets from the front of AOctets up to the end of the next line
  /// and answers true with it; false when AOctets ran out first (a started
  /// line is kept for the next call). Only the octets taken now are searched
  /// for a line end.
  bool Next(std::string_view& AOctets, TLine& ALine);

  /// The end of the stream: what was left of an unterminated line (empty for
  /// none). The splitter starts afresh.
  std::string TakeRest();

 private:
  std::size_t fMaxLine;
  std::string fLine;       // the line so far (or the one last answered)
  bool fAnswered = false;  // fLine was answered: cleared on the next call
  bool fSkipping = false;  // after a cut: dropping octets up to the line end
};

}  // namespace PlugboardSession
