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
};

struct TSessionSettings {
  std::string fUser;
  std::string fPassword;
  int fTimeoutMs = 10000;
  int fSettleMs = 300;
};

enum TExitCode : int { ecOk = 0, ecUsage = 1, ecUnreachable = 2, ecLost = 3 };

struct TSessionResult {
  TExitCode fCode = ecOk;
  std::string fFailure;  // what made the code non-zero, as reported
};

/// Runs on the calling thread, which serves the connection's hand-overs (and
/// only after the login line has been written). Never raises.
TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TSessionOutput& AOutput);

}  // namespace PlugboardSession
