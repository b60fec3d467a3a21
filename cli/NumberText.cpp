#include "NumberText.h"

namespace PlugboardCli {

bool ParseDigits(const std::string& AText, unsigned long AMax, unsigned long& AValue) {
  if (AText.empty() || AText.size() > 9) return false;
  unsigned long value = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > AMax) return false;
  AValue = value;
  return true;
}

bool ParseSeconds(const std::string& AText, int& AMs) {
  const auto point = AText.find('.');
  const std::string whole = AText.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : AText.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  bool finer = false;  // a digit below the millisecond that is not 0
  if (fraction.size() > 3) {
    // Finer than a millisecond is accepted but not kept.
    for (std::size_t i = 3; i < fraction.size(); ++i) {
      if (fraction[i] < '0' || fraction[i] > '9') return false;
      finer = finer || fraction[i] != '0';
    }
    fraction.resize(3);
  }
  unsigned long seconds = 0;
  unsigned long millis = 0;
  if (!whole.empty() && !ParseDigits(whole, 86400, seconds)) return false;
  if (point != std::string::npos && !fraction.empty()) {
    if (!ParseDigits(fraction, 999, millis)) return false;
    for (std::size_t i = fraction.size(); i < 3; ++i) millis *= 10;
  }
  // One day exactly is the most: 86400.0001 is more, though its milliseconds are not.
  if (seconds * 1000 + millis > 86400UL * 1000 || (seconds * 1000 + millis == 86400UL * 1000 && finer)) return false;
  // A time above 0 never reads as 0, which a time option takes for "none" or "no wait".
  if (seconds == 0 && millis == 0 && finer) millis = 1;
  AMs = static_cast<int>(seconds * 1000 + millis);
  return true;
}

}  // namespace PlugboardCli
