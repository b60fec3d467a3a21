#pragma once
// One switch, one connection: connect, the login line (and its answer, when
// awaited), the steps (outlet lines, waits, status replies read), then settle
// (or the wait for confirmations), close; the switch's replies decide.

#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "OutletStates.h"
#include "ReplyPattern.h"
#include "SessionDefaults.h"
#include "SessionTypes.h"
#include "StateGrammar.h"
#include "Task.h"

namespace PlugboardSession {

/// Where a session's text and diagnostics go. Called from the loop's thread;
/// the sessions of several switches take turns.
class TSessionOutput {
 public:
  virtual ~TSessionOutput() = default;
  /// One line the switch sent (Telnet commands removed, the password masked),
  /// with its line end as received; without one for a line cut at cMaxLine
  /// octets, or for the last text at the close.
  virtual void Line(const THost& AHost, std::string_view ALine) = 0;
  /// Worth telling, no failure: the switch closed once every line was out.
  virtual void Note(const THost& AHost, const std::string& AText) = 0;
  /// Why the session failed (its result's fFailure), once, at its end.
  virtual void Problem(const THost& AHost, const std::string& AText) = 0;
  /// A line was written; the login line's password shows as "***".
  virtual void Sent(const THost& /*AHost*/, std::string_view /*ALine*/) {}
  /// One step of the connect, for a verbose log: "trying [::1]:1234",
  /// "[::1]:1234 failed: Socket Error # 10061 Connection refused.",
  /// "connected to [::1]:1234". Only Problem says why the session failed.
  virtual void ConnectNote(const THost& /*AHost*/, const std::string& /*AText*/) {}
};

struct TSessionSettings {
  std::string fUser;
  std::string fPassword;
  int fTimeoutMs = cTimeoutMs;  // the connect, the login line and each later write; 0 = none
  int fSettleMs = cSettleMs;    // quiet awaited after the last line
  int fLoginTimeoutMs = -1;     // when >= 0: the connect and the login line instead (0 = none)
  int fSettleLimitMs = 0;       // the settle, or the wait for confirmations, ends at the latest this long after the last line; 0 = none
  /// Every address of the host's family is tried (RFC 8305: the next one
  /// 250 ms after the last unless it has connected), the connect's time limit
  /// bounding them all; when all fail, the last one's failure is the session's.
  TAddressFamily fFamily = TAddressFamily::afEither;
  /// A line of the switch that matches it, from the login line to the close, fails the session.
  TReplyPattern fRefusal = TReplyPattern::DefaultRefusal();
  /// When on: no line follows the login line until a line of the switch
  /// matches it; none within the login's time limit (3 s when there is none)
  /// fails the session ("login not confirmed").
  TReplyPattern fLoginOk;
  /// How the switch says an outlet's state; off by default. When on, an
  /// outlet line is confirmed only by a later line that says its outlet is in
  /// the wanted state, and one that says the other state fails the session
  /// at once. Without skStatus or skReadBack steps the session then ends once
  /// every outlet line is confirmed, and fails when one is not by the
  /// settle's limit.
  TStateGrammar fStates;
  /// The line that asks the switch for its outlets' states, written by
  /// skStatus and skReadBack steps; its reply is read with fStates.
  std::string fStatusCommand;
  /// How long an skReadBack step polls, from its first status command.
  int fPowerTimeoutMs = cPowerTimeoutMs;
};

/// How a session ended.
enum class TSessionOutcome {
  soDone,              // every line written; none refused, each confirmed and read back (when asked)
  soUnsendable,        // the login line could not be sent as given; nothing was connected
  soRefused,           // a line of the switch matched the refusal pattern
  soUnconfirmed,       // an outlet line was not confirmed within the limit
  soContradicted,      // the switch said an outlet is in the state other than its line's
  soLoginUnconfirmed,  // no line of the switch matched the login-ok pattern in time
  soNotAsWanted,       // a read-back's power time-out ended with an outlet not as wanted
  soUnreachable,       // no connection
  soLost,              // the connection failed before every line was written
  soStopped,           // the loop stopped (a signal) before the session ended; its connection is closed
};

struct TSessionResult {
  TSessionOutcome fOutcome = TSessionOutcome::soDone;
  std::string fFailure;     // why the outcome is not soDone, as reported to Problem
  std::string fRefusal;     // soRefused: the switch's line, quoted (QuotedLine)
  std::string fUnconfirmed; // soUnconfirmed: the first outlet line not confirmed
  bool fTimedOut = false;   // the failure was a time limit (connect or write)
  bool fLoggedIn = false;   // the login line was written
  int fLinesWritten = 0;    // of the steps' outlet lines, in order: the first ones went out
  /// Per outlet line written, in order: the switch confirmed it (with a state grammar).
  std::vector<bool> fConfirmed;
  int fReadBacks = 0;       // skReadBack steps that ended with every outlet as wanted
  /// What the last skStatus or skReadBack step read; every outlet unknown without one.
  TOutletStates fStates;
  bool fSettleCut = false;  // the switch still talked when the settle's limit ended it
};

/// One session as a task of AEngine's loop: connect (every address, within
/// the login's time limit), the login line, the steps, settle (or the wait for
/// confirmations), close. A refusal stops it at once: no further line is
/// written, nor after a contradiction. Never raises. Its arguments must outlive it.
PlugboardEngine::TTask<TSessionResult> SessionTask(PlugboardEngine::TEngine& AEngine, const THost& AHost,
                                                   const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                                                   TSessionOutput& AOutput);

/// One switch and what to do there.
struct TSessionJob {
  THost fHost;
  std::vector<TStep> fSteps;
};

/// Runs every job at once on AEngine's loop, to the end of the last; answers
/// their results in the order of AJobs.
std::vector<TSessionResult> RunSessions(PlugboardEngine::TEngine& AEngine, const std::vector<TSessionJob>& AJobs,
                                        const TSessionSettings& ASettings, TSessionOutput& AOutput);

/// One session on AEngine's loop, to its end.
TSessionResult RunSession(PlugboardEngine::TEngine& AEngine, const THost& AHost, const TSessionSettings& ASettings,
                          const std::vector<TStep>& ASteps, TSessionOutput& AOutput);

/// The same on an engine of its own.
TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TSessionOutput& AOutput);

}  // namespace PlugboardSession
