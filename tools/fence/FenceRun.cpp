#include "FenceRun.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "PowerSteps.h"
#include "SessionText.h"
#include "SwitchSession.h"
#include "VisibleText.h"

namespace PlugboardFence {

namespace {

using namespace PlugboardSession;

// The session's events as log lines: what was sent and (line by line) what the
// switch said at debug level, notes at info level. RunFence reports failures.
// The switch's lines begin with a mark none of the agent's own do.
class TLogSessionOutput final : public TSessionOutput {
 public:
  explicit TLogSessionOutput(TFenceLog& ALog) : fLog(ALog) {}
  void Line(const THost&, std::string_view ALine) override {
    fLog.Debug(std::string(cSwitchLineMark) + std::string(WithoutLineEnd(ALine)));
  }
  void Note(const THost&, const std::string& AText) override { fLog.Info(AText); }
  void Problem(const THost&, const std::string&) override {}
  void Sent(const THost&, std::string_view ALine) override { fLog.Info("Sent: " + std::string(ALine)); }
  // Which address failed how; the last one's failure is reported as the action's.
  void ConnectNote(const THost&, const std::string& AText) override { fLog.Debug(AText); }

 private:
  TFenceLog& fLog;
};

}  // namespace

namespace {

// The answer of status, list and list-status from the states read, as the
// fence-agents library prints it; the exit code.
int PrintStates(TFenceAction AAction, const std::vector<int>& AOutlets, const TOutletStates& AStates, TFenceLog& ALog) {
  const auto upper = [](TOutletState AState) {
    std::string word(StateWord(AState));
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
    return word;
  };
  if (AAction == TFenceAction::faStatus) {
    // On when any outlet of the plug is on, as the library reads several plugs.
    bool on = false;
    for (const int outlet : AOutlets) {
      const TOutletState state = AStates.State(outlet);
      if (state == TOutletState::osUnknown) {
        ALog.Error("Failed: Unable to obtain correct plug status or plug is not available");
        return 1;
      }
      on = on || state == TOutletState::osOn;
    }
    std::fputs(on ? "Status: ON\n" : "Status: OFF\n", stdout);
    return on ? 0 : 2;
  }
  // Every outlet of the switch, the id and an empty alias (it names none), and its state.
  for (int outlet = 1; outlet <= cOutlets; ++outlet) {
    const std::string line = std::to_string(outlet) + "," +
                             (AAction == TFenceAction::faListStatus ? "," + upper(AStates.State(outlet)) : "");
    std::fputs((line + "\n").c_str(), stdout);
  }
  return 0;
}

}  // namespace

int RunFence(const TFenceRequest& ARequest, const std::string& APassword, TFenceLog& ALog,
             std::chrono::steady_clock::time_point AStart) {
  const TFenceAction action = *ARequest.fAction;
  const std::optional<TPowerAction> power = ActionRow(action).fPower;
  // With a status command the state is read back after the lines, as the library does.
  const bool readBack = !ARequest.fStatusCommand.empty();
  std::vector<TStep> steps;
  if (power) AppendPowerSteps({*power, ARequest.fOutlets}, ARequest.Ms(oiPowerWait), steps, readBack);
  if (ActionRow(action).fReadsStates) steps.push_back(StatusStep());

  // For two-node clusters: the node that should survive a fence race waits
  // less. Only before an action that switches off.
  const int delayMs = ARequest.Ms(oiDelay);
  if (power && *power != TPowerAction::paOn && delayMs > 0) {
    ALog.Info("Delay " + std::to_string(delayMs) + " ms before logging in to the fence device");
    std::this_thread::sleep_until(AStart + std::chrono::milliseconds(delayMs));
  }

  TSessionSettings settings;
  settings.fUser = ARequest.fUser;
  settings.fPassword = APassword;
  settings.fLoginTimeoutMs = ARequest.Ms(oiLoginTimeout);
  settings.fTimeoutMs = ARequest.Ms(oiShellTimeout);
  settings.fSettleMs = cSettleMs;
  settings.fSettleLimitMs = ARequest.Ms(oiShellTimeout);
  settings.fRefusal = ARequest.Pattern(oiRefusalPattern);
  settings.fLoginOk = ARequest.Pattern(oiLoginOkPattern);
  settings.fStates = ARequest.fStates;
  settings.fStatusCommand = ARequest.fStatusCommand;
  settings.fPowerTimeoutMs = ARequest.Ms(oiPowerTimeout);
  settings.fFamily = ARequest.fFamily;
  ALog.Info("Connecting to " + ARequest.fHost.fLabel);
  TLogSessionOutput output(ALog);
  PlugboardEngine::TEngine engine;
  // The fencer's own time limit ends the agent with SIGTERM: the session
  // closes its connection and the signal then ends the agent as it would have.
  engine.fLoop.StopOnSignals({SIGINT, SIGTERM, SIGHUP});
  const TSessionResult result = RunSession(engine, ARequest.fHost, settings, steps, output);
  if (result.fOutcome == TSessionOutcome::soStopped) {
    ALog.Error("Failed: " + result.fFailure);
    engine.fLoop.RestoreSignals();
    return 1;
  }
  if (result.fSettleCut) ALog.Info("The switch still talked at the end of shell_timeout; closed");

  // What failed, as the library words it.
  const auto report = [&] {
    switch (result.fOutcome) {
      case TSessionOutcome::soRefused:
        ALog.Error("Failed: The switch refused: " + result.fRefusal);
        return;
      case TSessionOutcome::soUnconfirmed:
        ALog.Error("Failed: Not confirmed: " + result.fUnconfirmed);
        return;
      case TSessionOutcome::soContradicted:
        ALog.Error("Failed: The " + result.fFailure);
        return;
      case TSessionOutcome::soNotAsWanted:
        // A reboot that gets this far failed its offs: its ons decide nothing.
        ALog.Error(result.fFailure);
        ALog.Error(action == TFenceAction::faOn ? "Failed: Timed out waiting to power ON"
                                                : "Failed: Timed out waiting to power OFF");
        return;
      default:
        break;
    }
    if (result.fTimedOut) {
      ALog.Error("Connection timed out");
    } else if (!result.fLoggedIn || result.fOutcome == TSessionOutcome::soLoginUnconfirmed) {
      ALog.Error("Unable to connect/login to fencing device");
    } else {
      ALog.Error("Connection lost");
    }
    ALog.Error(result.fFailure);
  };

  if (result.fOutcome != TSessionOutcome::soDone) {
    // As in the library, only the offs decide a reboot: the node is fenced
    // once they are read back as off, or with a state pattern once they are
    // confirmed, or without either once they are out. A refusal may have been
    // an off's.
    const auto offs = static_cast<std::size_t>(ARequest.fOutlets.size());
    bool offsDone = false;
    if (readBack) {
      offsDone = result.fReadBacks >= 1;
    } else if (!settings.fStates.Off()) {
      offsDone = result.fConfirmed.size() >= offs &&
                 std::all_of(result.fConfirmed.begin(), result.fConfirmed.begin() + static_cast<long>(offs), [](bool A) { return A; });
    } else {
      offsDone = result.fOutcome == TSessionOutcome::soLost && result.fLinesWritten >= static_cast<int>(offs);
    }
    if (action == TFenceAction::faReboot && offsDone) {
      ALog.Warning(result.fFailure);
      ALog.Error("Timed out waiting to power ON");
      std::fputs("Success: Rebooted\n", stdout);
      return 0;
    }
    report();
    return 1;
  }
  if (ActionRow(action).fReadsStates) return PrintStates(action, ARequest.fOutlets, result.fStates, ALog);
  if (action == TFenceAction::faMonitor) return 0;
  std::fputs(action == TFenceAction::faOn    ? "Success: Powered ON\n"
             : action == TFenceAction::faOff ? "Success: Powered OFF\n"
                                             : "Success: Rebooted\n",
             stdout);
  return 0;
}

}  // namespace PlugboardFence
