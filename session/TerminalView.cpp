#include "TerminalView.h"

namespace PlugboardSession {

namespace {

constexpr char cEsc = '\x1b';
constexpr char cBel = '\x07';

bool Between(char c, int ALow, int AHigh) {
  const auto octet = static_cast<unsigned char>(c);
  return octet >= ALow && octet <= AHigh;
}

// Where the escape sequence that starts at AAt (an ESC) ends: the index after its last octet.
std::size_t EscapeEnd(std::string_view ALine, std::size_t AAt) {
  std::size_t i = AAt + 1;
  if (i >= ALine.size()) return i;
  const char kind = ALine[i++];
  if (kind == '[') {
    // CSI: parameters and intermediates, then one final octet; anything else ends it early and stays.
    while (i < ALine.size() && Between(ALine[i], 0x20, 0x3f)) ++i;
    if (i < ALine.size() && Between(ALine[i], 0x40, 0x7e)) ++i;
    return i;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // OSC, DCS, SOS, PM, APC: a string up to BEL or the string terminator ESC '\'.
    for (; i < ALine.size(); ++i) {
      if (ALine[i] == cBel) return i + 1;
      if (ALine[i] == cEsc && i + 1 < ALine.size() && ALine[i + 1] == '\\') return i + 2;
    }
    return i;
  }
  if (Between(kind, 0x20, 0x2f)) {
    // "ESC ( B" and its kind: intermediates, then a final octet.
    while (i < ALine.size() && Between(ALine[i], 0x20, 0x2f)) ++i;
    if (i < ALine.size() && Between(ALine[i], 0x30, 0x7e)) ++i;
    return i;
  }
  // "ESC 7", "ESC c" ...; an ESC before anything else goes alone.
  return Between(kind, 0x30, 0x7e) ? i : AAt + 1;
}

}  // namespace

std::string_view TerminalView(std::string_view ALine, std::string& AStorage) {
  if (ALine.find_first_of(std::string_view("\x1b\r\0", 3)) == std::string_view::npos) return ALine;
  AStorage.clear();
  std::size_t column = 0;  // where the next octet is written: a carriage return sends it to 0
  for (std::size_t i = 0; i < ALine.size();) {
    const char c = ALine[i];
    if (c == cEsc) {
      i = EscapeEnd(ALine, i);
      continue;
    }
    ++i;
    if (c == '\0') continue;
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column < AStorage.size()) {
      AStorage[column] = c;
    } else {
      AStorage += c;
    }
    ++column;
  }
  return AStorage;
}

}  // namespace PlugboardSession
