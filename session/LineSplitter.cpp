/*
 * Cuts a stream of octets into lines of bounded length, one per call of Next. A line that lies
 * whole in the given octets is answered as a view of them, while one spread over several calls is
 * gathered in fLine. Two flags carry over between calls: fAnswered, so that fLine is cleared only
 * once its view is spent, and fSkipping for the tail of a cut line.
 */
#include "LineSplitter.h"

#include <cstring>
#include <utility>

namespace PlugboardSession {

bool TLineSplitter::Next(std::string_view& AOctets, TLine& ALine) {
  if (fAnswered) {
    fLine.clear();
    fAnswered = false;
  }
  while (!AOctets.empty()) {
    const void* found = std::memchr(AOctets.data(), '\n', AOctets.size());
    // Octets before the line end, or all of them when there is none yet.
    const std::size_t before = found ? static_cast<std::size_t>(static_cast<const char*>(found) - AOctets.data())
                                     : AOctets.size();
    if (fSkipping) {
      if (!found) {
        AOctets = {};
        return false;
      }
      AOctets.remove_prefix(before + 1);
      fSkipping = false;
      continue;
    }
    const std::size_t room = fMaxLine - fLine.size();
    // With a limit of 4, "abcdef\n" answers "abcd" as cut, and the next call drops "ef\n";
    // "abcd\n" still passes whole.
    if (before > room) {
      fLine.append(AOctets.data(), room);
      AOctets.remove_prefix(room);
      fSkipping = true;
      fAnswered = true;
      ALine = {fLine, true};
      return true;
    }
    if (!found) {
      fLine.append(AOctets);
      AOctets = {};
      return false;
    }
    if (fLine.empty()) {
      // The whole line lies in what was given: no copy.
      ALine = {AOctets.substr(0, before + 1), false};
    } else {
      fLine.append(AOctets.data(), before + 1);
      fAnswered = true;
      ALine = {fLine, false};
    }
    AOctets.remove_prefix(before + 1);
    return true;
  }
  return false;
}

std::string TLineSplitter::TakeRest() {
  std::string rest = fAnswered || fSkipping ? std::string() : std::move(fLine);
  fLine.clear();
  fAnswered = false;
  fSkipping = false;
  return rest;
}

}  // namespace PlugboardSession
