#pragma once
// -p PASSWORD shows in the process list: the agent overwrites it in its own
// arguments (what ps and /proc/PID/cmdline show) as soon as it starts.

#include <span>

#include "OptionTable.h"

namespace PlugboardFence {

/// Zeroes, in AArgv (the words after the program name, as main() has them),
/// every value of the option with id APasswordId, found with getopt's rules
/// for ATable: "-p X", "-pX", "-vpX", "--password X", "--password=X" and
/// unambiguous prefixes of the long name. Copy the arguments first.
void HidePasswordArguments(std::span<char*> AArgv, std::span<const PlugboardCli::TOption> ATable, int APasswordId);

}  // namespace PlugboardFence
