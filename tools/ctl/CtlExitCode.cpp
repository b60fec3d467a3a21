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
    // Both are the switch's own word that the action did not (provably) happen.
    case soRefused:
    case soUnconfirmed: return ecRefused;
  }
  return ecLost;
}

}  // namespace PlugboardCtl
