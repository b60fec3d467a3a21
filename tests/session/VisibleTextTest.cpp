// The switch's text as the tools show and log it: what a terminal would obey
// (escape sequences, a bell, a bare CR, C1 controls) and what is no UTF-8 is
// written out visibly; everything else passes unchanged.

#include <gtest/gtest.h>

#include <string>

#include "VisibleText.h"

namespace {

using PlugboardSession::VisibleText;

TEST(VisibleText, ControlsAndInvalidUtf8AreWrittenOut) {
  struct TRow {
    const char* fName;
    std::string fText;
    std::string fShown;
  };
  const TRow rows[] = {
      {"plain", "Port 1 ON", "Port 1 ON"},
      {"tab", "a\tb", "a\tb"},
      {"UTF-8 beyond ASCII", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x94\x8c", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x94\x8c"},
      {"no-break space and soft hyphen", "\xc2\xa0\xc2\xad", "\xc2\xa0\xc2\xad"},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"a backslash stays", "C:\\x1b", "C:\\x1b"},
      // Mends: each of these reached a terminal or a log as it came.
      {"window title (OSC)", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"clear screen", "\x1b[2J", "\\x1b[2J"},
      {"bell", "\x07", "\\x07"},
      {"bare CR", "HOST: ok\rfake", "HOST: ok\\x0dfake"},
      {"LF", "one\ntwo", "one\\x0atwo"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"backspace, DEL", "a\b\x7f", "a\\x08\\x7f"},
      {"C1 CSI, raw", "\x9b" "2J", "\\x9b2J"},
      {"C1 CSI, UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"C1 first and last, UTF-8", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"Latin-1", "\xe9\xff", "\\xe9\\xff"},
      {"lone continuation", "\x80", "\\x80"},
      {"cut sequence", "a\xe2\x82", "a\\xe2\\x82"},
      {"cut sequence, then ASCII", "\xe2\x82z", "\\xe2\\x82z"},
      {"overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
      {"bad lead, then a good sequence", "\xff\xc3\xa9", "\\xff\xc3\xa9"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    EXPECT_EQ(VisibleText(row.fText), row.fShown);
  }
}

// Each octet value alone: kept when printable ASCII or tab, else written out;
// what comes out is shown the same way again.
TEST(VisibleText, NoOctetValueComesOutRaw) {
  for (int value = 0; value < 256; ++value) {
    const std::string shown = VisibleText(std::string(1, static_cast<char>(value)));
    const bool kept = value == '\t' || (value >= 0x20 && value < 0x7F);
    SCOPED_TRACE(value);
    EXPECT_EQ(shown.size(), kept ? 1u : 4u);
    if (!kept) {
      EXPECT_EQ(shown.substr(0, 2), "\\x");
    }
    EXPECT_EQ(VisibleText(shown), shown);  // shown twice, the same
  }
}

}  // namespace
