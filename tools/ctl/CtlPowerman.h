#pragma once
// Coprocess mode for powerman: a small line protocol on standard input and
// output, one connection to the switch per command.

#include <optional>
#include <string>
#include <vector>

#include "CtlExitCode.h"
#include "CtlOptions.h"
#include "SwitchSession.h"

namespace PlugboardCtl {

using PlugboardSession::TSessionOutput;
using PlugboardSession::TSessionResult;
using PlugboardSession::RunSession;
using PlugboardSession::TSessionSettings;

inline constexpr const char* cPrompt = "plugboard> ";

/// The switch's text and the diagnostics, appended to a file, or dropped.
/// Each of the switch's lines begins with cSwitchLineMark; control characters
/// and invalid UTF-8 are written out (VisibleText) in every line.
class TLogOutput final : public TSessionOutput {
 public:
  /// AFd -1: everything is dropped.
  explicit TLogOutput(int AFd) : fFd(AFd) {}
  void Line(const THost& AHost, std::string_view ALine) override;
  void Note(const THost& AHost, const std::string& AText) override;
  void Problem(const THost& AHost, const std::string& AText) override;
  /// Each address tried, and how it went: the log tells which one failed how.
  void ConnectNote(const THost& AHost, const std::string& AText) override;
  /// The program's own line: "plugboard-ctl: TEXT".
  void ProgramNote(const std::string& AText);

 private:
  int fFd;
};

struct TPowermanCommand {
  enum TKind { pkEmpty, pkQuit, pkStatus, pkSteps, pkBad } fKind = pkEmpty;
  /// pkSteps and pkStatus: the action and its plugs (TOutletSyntax::osPowerman;
  /// every plug for a status without plugs), each plug answered on a line of its own.
  TPowerCommand fCommand;
  std::vector<TStep> fSteps;  // pkSteps, pkStatus
  std::string fAnswer;        // pkBad: the answer line
};

/// One input line (line end removed; surrounding blanks ignored). AStaggerMs
/// spaces the on lines.
TPowermanCommand ParsePowermanCommand(const std::string& ALine, int ACycleOffMs, int AStaggerMs = 0);

struct TPowermanSetup {
  THost fHost;
  TSessionSettings fSettings;
  int fCycleOffMs = 0;  // as the command line gives them (TCtlOptions)
  int fStaggerMs = 0;
  /// Set when the coprocess cannot work (usage, password, log file): every
  /// command is answered "error: " and this (on one line: a line break in it
  /// written out), and the exit code is 1.
  std::optional<std::string> fBroken;
};

/// The answer to a command that ran a session: one line per plug, then the
/// command's. A plug is ok when the session was, or when each of its lines
/// was confirmed before the session failed. A status answers each plug's
/// state: "N: on", "N: off", "N: unknown" (every plug of a failed session). A
/// failure's reason stays on its line.
std::string PowermanAnswer(const TPowermanCommand& ACommand, const TSessionResult& AResult);

/// Serves the protocol on AIn/AOut until end of input or quit; answers the
/// exit code. Lines longer than cMaxLine octets are answered "error: line too
/// long" and dropped.
int RunPowerman(const TPowermanSetup& ASetup, TLogOutput& ALog, int AIn, int AOut);

}  // namespace PlugboardCtl
