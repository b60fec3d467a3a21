#pragma once
// What plugboard-switchsim says about itself, from its option table: --help,
// and the man page's synopsis and option list, filled in at build time.

#include <string>
#include <string_view>
#include <vector>

namespace SwitchSim {

/// The usage lines, as --help and the man page's synopsis show them.
std::vector<std::string> UsageLines();

std::string HelpText();

/// "plugboard-switchsim VERSION", as --version prints it.
std::string VersionText();

/// The man page's scdoc source: ATemplate with each line "{{SYNOPSIS}}" and
/// "{{OPTIONS}}" replaced by the usage lines and the option table's list.
std::string ManPageSource(std::string_view ATemplate);

}  // namespace SwitchSim
