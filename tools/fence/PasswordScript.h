#pragma once
// The password from a script: /bin/sh -c SCRIPT, which must print one line (its
// trailing white space removed). Bounded: the script runs under a small guard
// process, a child subreaper, so that everything it starts stays the guard's
// descendant (a new session and a double fork too); the guard kills them all
// at the time limit, when the agent is done with the script, and when the
// agent dies, also by SIGKILL, which is how the fencer ends an agent at its
// time limit. The script gets standard input from /dev/null and no
// descriptor but 0, 1 and 2.

#include <string>
#include <vector>

namespace PlugboardFence {

/// More than any password: a script that prints more fails, it is never cut.
inline constexpr std::size_t cMaxScriptOutput = 64 * 1024;

struct TScriptResult {
  bool fOk = false;
  std::string fPassword;
  std::string fError;  // why not, without the script's output
  /// What it wrote to standard error, line by line, at most 64 KiB and 4096
  /// octets a line, every line of its standard output already masked in it:
  /// for the debug log, never for standard error as it is.
  std::vector<std::string> fErrorLines;
};

TScriptResult RunPasswordScript(const std::string& AScript, int ATimeoutMs);

}  // namespace PlugboardFence
