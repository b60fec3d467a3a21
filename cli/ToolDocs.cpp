/*
 * Turns usage lines into help text and scdoc markup, and fills a man page template line by line.
 * The functions keep no state: each string is built from the arguments alone. ManSourceMain passes
 * the whole standard input through its caller's AFill and answers an exit code.
 */
#include "ToolDocs.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "OptionTable.h"

namespace PlugboardCli {

namespace {

bool IsWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Marks each run of word characters as one unit, by whether it holds a lower-case letter: "tool
// --port=PORT" becomes "*tool* *--port*=_PORT_". Characters between runs are escaped one by one.
std::string ScdocUsage(std::string_view ALine) {
  std::string out;
  for (std::size_t i = 0; i < ALine.size();) {
    if (!IsWordChar(ALine[i])) {
      out += ScdocEscape(ALine.substr(i, 1));
      ++i;
      continue;
    }
    std::size_t end = i;
    bool lower = false;
    for (; end < ALine.size() && IsWordChar(ALine[end]); ++end) lower = lower || (ALine[end] >= 'a' && ALine[end] <= 'z');
    const char mark = lower ? '*' : '_';
    out += mark + ScdocEscape(ALine.substr(i, end - i)) + mark;
    i = end;
  }
  return out;
}

}  // namespace

std::string HelpUsage(std::span<const std::string> ALines) {
  std::string text;
  for (const std::string& line : ALines) text += (text.empty() ? "Usage: " : "       ") + line + "\n";
  return text;
}

std::string ScdocSynopsis(std::span<const std::string> ALines) {
  std::string synopsis;
  for (const std::string& line : ALines) synopsis += (synopsis.empty() ? "" : "\n") + ScdocUsage(line) + "\n";
  return synopsis;
}

std::string FillManTemplate(std::string_view ATemplate, std::span<const TManPart> AParts) {
  std::string out;
  for (std::size_t start = 0; start < ATemplate.size();) {
    const std::size_t end = std::min(ATemplate.find('\n', start), ATemplate.size());
    const std::string_view line = ATemplate.substr(start, end - start);
    const auto part = std::find_if(AParts.begin(), AParts.end(), [&](const TManPart& APart) { return APart.fMark == line; });
    // A part's text must bring its own line end; other lines get one here, also a last line that
    // had none.
    out += part != AParts.end() ? part->fText : std::string(line) + "\n";
    start = end + 1;
  }
  return out;
}

int ManSourceMain(const std::function<std::string(std::string_view)>& AFill) {
  const std::string page((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::cout << AFill(page);
  // Flushed before the check, so that a failed write still shows in the exit code.
  std::cout.flush();
  return std::cin.bad() || !std::cout ? 1 : 0;
}

}  // namespace PlugboardCli
