/*
 * Makes text printable and writes stamped log lines. Write escapes nothing itself, so client text
 * must go through Escape before it becomes part of a line.
 */
#include "SimLog.h"

#include <ctime>

namespace SwitchSim {

std::string Escape(std::string_view AText, std::size_t AMax) {
  static constexpr char cHex[] = "0123456789abcdef";
  std::string out;
  // AMax counts input octets; the output can be longer, as one octet may become four characters.
  const std::size_t shown = AText.size() < AMax ? AText.size() : AMax;
  out.reserve(shown + 8);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // High half first: octet 0x1b becomes \x1b.
      out += cHex[c >> 4];
      out += cHex[c & 0x0f];
    }
  }
  if (shown < AText.size()) out += "...";
  return out;
}

void TSimLog::Write(std::string_view ALine) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char stamp[40];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string line(stamp, length);
  char millis[8];
  // Cut, not rounded, so 999999999 ns gives .999.
  std::snprintf(millis, sizeof millis, ".%03dZ ", static_cast<int>(now.tv_nsec / 1000000));
  line += millis;
  line += ALine;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), fOut);
  std::fflush(fOut);
}

}  // namespace SwitchSim
