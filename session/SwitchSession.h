#pragma once
// One switch, one connection: connect, the login line, the steps, settle, close.

#include <string>
#include <string_view>
#include <vector>

#include "SessionTypes.h"

namespace PlugboardSession {

/// Where a session's text and failures go. Called from the session's thread;
/// sessions of several switches call it at once.
class TSessionOutput {
 public:
  virtual ~TSessionOutput() = default;
  /// Octets the switch sent, Telnet commands removed, as received.
  virtual void Text(const THost& AHost, std::string_view AOctets) = 0;
  /// The connection is over: an incomplete last line may go out now.
  virtual void EndOfText(const THost& AHost) = 0;
  /// One line of diagnostics (no line end).
  virtual void Failure(const THost& AHost, const std::string& AText) = 0;
  /// A line was written; the login line's password shows as "***".
  virtual void Sent(const THost& /*AHost*/, std::string_view /*ALine*/) {}
};

struct TSessionSettings {
  std::string fUser;
  std::string fPassword;
  int fTimeoutMs = 10000;       // the connect, the login line and each later write; 0 = none
  int fSettleMs = 300;          // quiet awaited after the last line
  int fLoginTimeoutMs = -1;     // when >= 0: the connect and the login line instead (0 = none)
  int fSettleLimitMs = 0;       // the settle ends at the latest this long after the last line; 0 = none
};

enum TExitCode : int { ecOk = 0, ecUsage = 1, ecUnreachable = 2, ecLost = 3 };

struct TSessionResult {
  TExitCode fCode = ecOk;
  std::string fFailure;     // what made the code non-zero, as reported
  bool fTimedOut = false;   // that was a time limit (connect or write)
  bool fLoggedIn = false;   // the login line was written
  int fLinesWritten = 0;    // of the steps' lines, in order: the first ones went out
  bool fSettleCut = false;  // the switch still talked when the settle's limit ended it
};

/// Runs on the calling thread, which serves the connection's hand-overs (and
/// only after the login line has been written). Never raises.
TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TSessionOutput& AOutput);

}  // namespace PlugboardSession
