#include "CtlExitCode.h"

namespace PlugboardCtl {

TExitCode ExitCode(PlugboardSession::TSessionOutcome AOutcome) {
  using enum PlugboardSession::TSessionOutcome;
  switch (AOutcome) {
    case soDone: return ecOk;
    case soUnsendable: return ecUsage;
    case soUnreachable: return ecUnreachable;
    case soLost:
    case soStopped: return ecLost;
    // Each is the switch's own word (or silence) that the action did not provably happen.
    case soRefused:
    case soUnconfirmed:
    case soContradicted:
    case soLoginUnconfirmed:
    case soNotAsWanted: return ecRefused;
  }
  return ecLost;
}

}  // namespace PlugboardCtl
