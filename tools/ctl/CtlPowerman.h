#pragma once
// Coprocess mode for powerman: a small line protocol on standard input and
// output, one connection to the switch per command.

#include <string>
#include <vector>

#include "CtlOptions.h"
#include "SwitchSession.h"

namespace PlugboardCtl {

using PlugboardSession::ecOk;
using PlugboardSession::ecUsage;
using PlugboardSession::TSessionOutput;
using PlugboardSession::TSessionResult;
using PlugboardSession::RunSession;
using PlugboardSession::TSessionSettings;

inline constexpr const char* cPrompt = "plugboard> ";

/// The switch's text and the diagnostics, appended to a file, or dropped.
class TLogOutput final : public TSessionOutput {
 public:
  /// AFd -1: everything is dropped.
  explicit TLogOutput(int AFd) : fFd(AFd) {}
  void Text(const THost& AHost, std::string_view AOctets) override;
  void EndOfText(const THost& AHost) override;
  void Failure(const THost& AHost, const std::string& AText) override;
  void Note(const std::string& AText);

 private:
  int fFd;
  bool fLineOpen = false;  // the switch's last text did not end its line
};

struct TPowermanCommand {
  enum TKind { pkEmpty, pkQuit, pkStatus, pkSteps, pkBad } fKind = pkEmpty;
  std::vector<TStep> fSteps;  // pkSteps
  std::string fAnswer;        // pkStatus and pkBad: the answer line
};

/// One input line (line end removed; surrounding blanks ignored).
TPowermanCommand ParsePowermanCommand(const std::string& ALine, int ACycleOffMs);

/// Serves the protocol on AIn/AOut until end of input or quit; answers the exit code.
int RunPowerman(const THost& AHost, const TSessionSettings& ASettings, int ACycleOffMs, TLogOutput& ALog, int AIn,
                int AOut);

}  // namespace PlugboardCtl
