#pragma once
// The simulator's log: one timestamped line per event on standard output.

#include <cstdio>
#include <string>
#include <string_view>

namespace SwitchSim {

/// Text from a client made safe for a log line: printable ASCII stays, a backslash
/// doubles, everything else becomes \xNN. At most AMax input octets are shown;
/// a longer text ends in "...".
std::string Escape(std::string_view AText, std::size_t AMax = 64);

class TSimLog {
 public:
  explicit TSimLog(std::FILE* AOut) : fOut(AOut) {}
  /// Writes "<UTC timestamp> <line>\n" and flushes, so a followed or piped log is current.
  void Write(std::string_view ALine);

 private:
  std::FILE* fOut;
};

}  // namespace SwitchSim
