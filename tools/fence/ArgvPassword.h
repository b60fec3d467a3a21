#pragma once
// -p PASSWORD shows in the process list: the agent overwrites it in its own
// arguments (what ps and /proc/PID/cmdline show) as soon as it has read them.

#include <span>

#include "OptionParse.h"

namespace PlugboardFence {

/// Zeroes, in AArgv (the words after the program name, as main() has them),
/// every value of the option APasswordId where AParsed (the reading of the
/// same words) found one: "-p X", "-pX", "-vpX", "--password X",
/// "--password=X", a prefix of the name. From the first word or letter the
/// reading could not understand on, everything after it is zeroed too: a
/// password may stand anywhere there ("--pass X" names two options). Copy
/// the arguments first.
void HidePasswordArguments(std::span<char*> AArgv, const PlugboardCli::TParsedArguments& AParsed, int APasswordId);

}  // namespace PlugboardFence
