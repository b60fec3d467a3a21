#pragma once
// What plugboard-ctl says about itself, from its option table: --help,
// --version, and the man page's synopsis, option list and default refusal
// pattern, filled in at build time.

#include <string>
#include <string_view>
#include <vector>

namespace PlugboardCtl {

/// The usage lines, as --help and the man page's synopsis show them.
std::vector<std::string> UsageLines();

std::string HelpText();
std::string VersionText();

/// The man page's scdoc source: ATemplate with each line "{{SYNOPSIS}}",
/// "{{OPTIONS}}" and "{{REFUSAL_PATTERN}}" replaced by the usage lines, the
/// option table's list and the default refusal pattern (for a literal block).
std::string ManPageSource(std::string_view ATemplate);

}  // namespace PlugboardCtl
