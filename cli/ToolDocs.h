#pragma once
// What a tool says about itself besides its option list: its usage lines, as
// --help shows them and as the man page's synopsis, and the man page's scdoc
// source made from a template at build time.

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace PlugboardCli {

/// "Usage: " before the first line, the others indented under it.
std::string HelpUsage(std::span<const std::string> ALines);

/// The usage lines in scdoc, a blank line between them: names and options
/// bold, placeholders (upper case) underlined.
std::string ScdocSynopsis(std::span<const std::string> ALines);

/// A line of a man page's template that stands for a part made at build time.
struct TManPart {
  std::string_view fMark;  // "{{OPTIONS}}": the whole line
  std::string fText;       // what comes in its place
};

/// ATemplate with each line that is a part's mark replaced by the part's text.
std::string FillManTemplate(std::string_view ATemplate, std::span<const TManPart> AParts);

/// The build step's main(): reads a man page's template on standard input and
/// writes AFill of it; 1 when either fails.
int ManSourceMain(const std::function<std::string(std::string_view)>& AFill);

}  // namespace PlugboardCli
