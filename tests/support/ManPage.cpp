/*
 * Unpacks a gzipped manual page, measures its longest word as a reader sees it, and writes plain
 * text as troff source, where TroffText doubles each backslash so that it prints as one.
 */
#include "ManPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "ToolRun.h"

namespace TestSupport {

std::optional<std::string> BuiltManPage(const std::string& APath) {
  if (::access(APath.c_str(), F_OK) != 0) return std::nullopt;
  std::string page;
  const int code = RunProgram({"/bin/gzip", "-dc", APath}, &page);
  EXPECT_EQ(code, 0) << "cannot unpack " << APath;
  return page;
}

namespace {

// A word's width as shown: \fB, \fI, \fR, \fP and \& take none, \\ one.
std::size_t ShownWidth(std::string_view AWord) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < AWord.size(); ++i) {
    if (AWord[i] == '\\' && i + 1 < AWord.size()) {
      const char next = AWord[++i];
      if (next == 'f') {
        // Steps over the font letter too: \fBls\fR counts only l and s, so 2.
        ++i;
        continue;
      }
      if (next == '&') continue;
    }
    ++width;
  }
  return width;
}

}  // namespace

std::size_t WidestRunningWord(std::string_view APage) {
  std::size_t widest = 0;
  bool literal = false;
  std::size_t start = 0;
  while (start < APage.size()) {
    std::size_t end = APage.find('\n', start);
    if (end == std::string_view::npos) end = APage.size();
    const std::string_view line = APage.substr(start, end - start);
    start = end + 1;
    // Text between .nf and .fi is not filled, so its words are left out; lines that start with a
    // dot or an apostrophe are troff requests.
    if (line.starts_with(".nf")) literal = true;
    if (line.starts_with(".fi")) literal = false;
    if (literal || line.starts_with('.') || line.starts_with('\'')) continue;
    std::size_t from = 0;
    while (from < line.size()) {
      std::size_t to = line.find_first_of(" \t", from);
      if (to == std::string_view::npos) to = line.size();
      widest = std::max(widest, ShownWidth(line.substr(from, to - from)));
      // Two blanks in a row give an empty word of width 0, which cannot change the maximum.
      from = to + 1;
    }
  }
  return widest;
}

std::string TroffText(std::string_view AText) {
  std::string out;
  for (const char c : AText) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string TroffBold(std::string_view AText) { return "\\fB" + TroffText(AText) + "\\fR"; }

}  // namespace TestSupport
