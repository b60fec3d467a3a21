#pragma once
// What the agent says about itself, all from the option table: the
// metadata the fencer reads (and the man page is made from), --help, --version.

#include <string>

namespace PlugboardFence {

/// The resource-agent XML, valid against the fence-agents metadata.rng.
/// AStatus: status, list and list-status can work (status_command and
/// state_pattern are given) and are listed among the actions.
std::string MetadataXml(bool AStatus = false);
std::string HelpText();
std::string VersionText();

}  // namespace PlugboardFence
