#pragma once
// The password from a script: /bin/sh -c SCRIPT, its standard output with
// trailing white space removed. Bounded: the script and everything it started
// in its process group are killed at the time limit, and the script dies with
// the agent (PR_SET_PDEATHSIG), since the fencer kills the agent without warning.

#include <string>

namespace PlugboardFence {

struct TScriptResult {
  bool fOk = false;
  std::string fPassword;
  std::string fError;  // why not, without the script's output
};

TScriptResult RunPasswordScript(const std::string& AScript, int ATimeoutMs);

}  // namespace PlugboardFence
