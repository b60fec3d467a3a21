#pragma once
// What a session is given: the switch to reach and what to do there.

#include <cstdint>
#include <string>

#include "SwitchProtocol.h"

namespace PlugboardSession {

using PlugboardProtocol::cSwitchPort;

struct THost {
  std::string fLabel;  // as the user gave it: what output and errors are prefixed with
  std::string fAddress;  // a name, or an IPv4 or IPv6 address without brackets
  std::uint16_t fPort = cSwitchPort;
};

/// Which of a name's addresses a session may connect to.
enum class TAddressFamily {
  afEither,  // both, in the resolver's order, raced
  afIPv4,
  afIPv6,
};

/// What a step does besides writing its line.
enum class TStepKind : std::uint8_t {
  skLine,      // write fLine (an outlet line), or wait fWaitMs when fLine is empty
  skStatus,    // write the status command and read the outlets' states from the reply
  skReadBack,  // write the status command until every outlet switched so far is as
               // wanted (at most once a second), or the power time-out ends
};

/// One thing to do on a connection: write a line, or wait (fLine empty). A
/// line says which outlet it switches, and which way, so nobody needs to read
/// that back out of its text.
struct TStep {
  std::string fLine;
  int fWaitMs = 0;
  int fOutlet = 0;     // the outlet the line switches; 0 for a wait
  bool fOn = false;    // the line switches fOutlet on
  TStepKind fKind = TStepKind::skLine;
  bool operator==(const TStep&) const = default;
};

}  // namespace PlugboardSession
