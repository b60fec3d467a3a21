#pragma once
// plugboard-ctl's exit codes. With several switches the highest wins.

#include "SwitchSession.h"

namespace PlugboardCtl {

enum TExitCode : int {
  ecOk = 0,
  ecUsage = 1,        // usage, password or password file
  ecUnreachable = 2,  // a switch could not be reached
  ecLost = 3,         // a connection failed before every line was written
  ecRefused = 4,      // a switch refused, contradicted or (when asked) did not confirm a line or the login
};

/// The exit code of one switch's session.
TExitCode ExitCode(PlugboardSession::TSessionOutcome AOutcome);

}  // namespace PlugboardCtl
