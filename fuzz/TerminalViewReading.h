#pragma once
// A line as a terminal shows it, read here octet by octet as a small state
// machine (never with the session's code): what the fuzz targets of the
// switch's replies compare the session's view of a line with.
// - text: ESC starts an escape; NUL is dropped; CR sends the column back to 0;
//   any other octet is written at the column (over what stood there), which
//   moves on;
// - after ESC: '[' starts a CSI; ']', 'P', 'X', '^', '_' a string; 0x20-0x2F
//   an escape with intermediates; another of 0x30-0x7E ends the escape;
//   anything else ends it and is read as text;
// - CSI: 0x20-0x3F stay in it, 0x40-0x7E end it, anything else ends it and is
//   read as text;
// - string: BEL ends it, ESC '\' ends it, everything else is in it;
// - intermediates: 0x20-0x2F stay, 0x30-0x7E end it, anything else ends it
//   and is read as text;
// - the line's end ends whatever was open.

#include <string>
#include <string_view>

namespace PlugboardFuzz {

inline std::string TerminalViewReading(std::string_view ALine) {
  enum TState { tsText, tsEscape, tsCsi, tsString, tsStringEscape, tsIntermediate } state = tsText;
  std::string shown;
  std::size_t column = 0;
  const auto in = [](unsigned char c, int ALow, int AHigh) { return c >= ALow && c <= AHigh; };
  for (std::size_t i = 0; i < ALine.size(); ++i) {
    const auto c = static_cast<unsigned char>(ALine[i]);
    switch (state) {
      case tsEscape:
        if (c == '[') {
          state = tsCsi;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state = tsString;
        } else if (in(c, 0x20, 0x2f)) {
          state = tsIntermediate;
        } else {
          state = tsText;
          if (!in(c, 0x30, 0x7e)) --i;  // read again as text
        }
        continue;
      case tsCsi:
        if (in(c, 0x20, 0x3f)) continue;
        state = tsText;
        if (!in(c, 0x40, 0x7e)) --i;
        continue;
      case tsIntermediate:
        if (in(c, 0x20, 0x2f)) continue;
        state = tsText;
        if (!in(c, 0x30, 0x7e)) --i;
        continue;
      case tsString:
        if (c == 0x07) state = tsText;
        if (c == 0x1b) state = tsStringEscape;
        continue;
      case tsStringEscape:
        state = tsString;
        if (c == '\\') state = tsText;
        else --i;  // read again inside the string
        continue;
      case tsText:
        break;
    }
    if (c == 0x1b) {
      state = tsEscape;
    } else if (c == '\r') {
      column = 0;
    } else if (c != 0) {
      if (column < shown.size()) {
        shown[column] = static_cast<char>(c);
      } else {
        shown += static_cast<char>(c);
      }
      ++column;
    }
  }
  return shown;
}

}  // namespace PlugboardFuzz
