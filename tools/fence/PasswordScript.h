#pragma once
// The password from a script: /bin/sh -c SCRIPT, which must print one line (its
// trailing white space removed). Bounded: the script and everything it started
// in its process group are killed at the time limit and when the agent is done
// with it; a small guard process kills that group when the agent dies, also by
// SIGKILL, which is how the fencer ends an agent at its time limit.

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
