#pragma once
// How the tools show the switch's text on a terminal and in a log, read from
// its rule, never with the tools' code: each character decoded the long way
// (its length from the lead octet's high bits, its value, then the limits:
// no overlong form, no surrogate, nothing above U+10FFFF); a character that
// is a control (below U+0020 but tab, U+007F to U+009F) shows as "\xNN" for
// each of its octets, an octet that begins no character alone, the rest as it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PlugboardFuzz {

/// AText as shown; ARuns, when given, gets the runs of octets kept as they
/// are between the written-out ones (where a secret could still be read).
inline std::string ShownReading(std::string_view AText, std::vector<std::string>* ARuns = nullptr) {
  static const char cHex[] = "0123456789abcdef";
  const auto escape = [](std::string& AOut, unsigned char AOctet) {
    AOut += "\\x";
    AOut += cHex[AOctet / 16];
    AOut += cHex[AOctet % 16];
  };
  static const std::uint32_t cSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::string out;
  std::string run;
  const auto endRun = [&] {
    if (ARuns != nullptr && !run.empty()) ARuns->push_back(run);
    run.clear();
  };
  for (std::size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    bool good = length > 0 && i + length <= AText.size();
    std::uint32_t value = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(AText[i + k]);
      good = (next & 0xC0) == 0x80;
      value = value * 64 + (next & 0x3Fu);
    }
    good = good && value >= cSmallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    if (!good) {
      endRun();
      escape(out, lead);
      ++i;
      continue;
    }
    const bool control = (value < 0x20 && value != '\t') || (value >= 0x7F && value <= 0x9F);
    if (control) endRun();
    for (std::size_t k = 0; k < length; ++k) {
      if (control) {
        escape(out, static_cast<unsigned char>(AText[i + k]));
      } else {
        out += AText[i + k];
        run += AText[i + k];
      }
    }
    i += length;
  }
  endRun();
  return out;
}

/// Whether AText as shown holds ASecret in what it keeps as it is: a
/// written-out octet is no octet of the text, and so no part of a secret.
inline bool ShownHolds(std::string_view AText, const std::string& ASecret) {
  std::vector<std::string> runs;
  ShownReading(AText, &runs);
  for (const std::string& run : runs) {
    if (run.find(ASecret) != std::string::npos) return true;
  }
  return false;
}

}  // namespace PlugboardFuzz
