#include "VisibleText.h"

namespace PlugboardSession {

namespace {

bool In(unsigned char AOctet, unsigned char ALow, unsigned char AHigh) { return AOctet >= ALow && AOctet <= AHigh; }

// The length of the well-formed UTF-8 sequence at AText[AAt] (Unicode's table
// of well-formed byte sequences: no overlong form, no surrogate, nothing above
// U+10FFFF), or 0 when there is none.
std::size_t SequenceLength(std::string_view AText, std::size_t AAt) {
  const auto octet = [&](std::size_t AOffset) -> unsigned char {
    return AAt + AOffset < AText.size() ? static_cast<unsigned char>(AText[AAt + AOffset]) : 0;
  };
  const unsigned char lead = octet(0);
  // The range the second octet must be in; the others are always 80-BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  if (In(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (In(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (In(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!In(octet(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!In(octet(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

void AppendEscaped(std::string& AOut, unsigned char AOctet) {
  static constexpr char cHex[] = "0123456789abcdef";
  AOut += "\\x";
  AOut += cHex[AOctet >> 4];
  AOut += cHex[AOctet & 0x0F];
}

}  // namespace

std::string VisibleText(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size();) {
    const auto octet = static_cast<unsigned char>(AText[i]);
    if (octet < 0x80) {
      if ((octet < 0x20 && octet != '\t') || octet == 0x7F) {
        AppendEscaped(out, octet);
      } else {
        out += static_cast<char>(octet);
      }
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(AText, i);
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool c1 = length == 2 && octet == 0xC2 && static_cast<unsigned char>(AText[i + 1]) <= 0x9F;
    if (length == 0 || c1) {
      // A C1 control as its two octets; an octet that begins no good
      // sequence alone, since the next one may begin one.
      const std::size_t shown = c1 ? 2 : 1;
      for (std::size_t k = 0; k < shown; ++k) AppendEscaped(out, static_cast<unsigned char>(AText[i + k]));
      i += shown;
      continue;
    }
    out.append(AText, i, length);
    i += length;
  }
  return out;
}

}  // namespace PlugboardSession
