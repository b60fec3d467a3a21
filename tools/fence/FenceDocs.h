#pragma once
// What the agent says about itself, all from the option table: the
// metadata the fencer reads (and the man page is made from), --help, --version.

#include <string>

namespace PlugboardFence {

/// The resource-agent XML, valid against the fence-agents metadata.rng.
std::string MetadataXml();
std::string HelpText();
std::string VersionText();

}  // namespace PlugboardFence
