#include "FenceRun.h"

#include <signal.h>
#include <unistd.h>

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

int RunFence(const TFenceRequest& ARequest, const std::string& APassword, TFenceLog& ALog,
             std::chrono::steady_clock::time_point AStart) {
  const TFenceAction action = *ARequest.fAction;
  const std::optional<TPowerAction> power = ActionRow(action).fPower;
  std::vector<TStep> steps;
  if (power) AppendPowerSteps({*power, ARequest.fOutlets}, ARequest.Ms(oiPowerWait), steps);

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
  settings.fConfirm = ARequest.Pattern(oiConfirmPattern);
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
    if (result.fOutcome == TSessionOutcome::soRefused) {
      ALog.Error("Failed: The switch refused: " + result.fRefusal);
    } else if (result.fOutcome == TSessionOutcome::soUnconfirmed) {
      ALog.Error("Failed: Not confirmed: " + result.fUnconfirmed);
    } else {
      if (result.fTimedOut) {
        ALog.Error("Connection timed out");
      } else if (!result.fLoggedIn) {
        ALog.Error("Unable to connect/login to fencing device");
      } else {
        ALog.Error("Connection lost");
      }
      ALog.Error(result.fFailure);
    }
  };

  if (result.fOutcome != TSessionOutcome::soDone) {
    // As in the library, only the offs decide a reboot: the node is fenced
    // once they are out, or with a confirmation pattern once they are
    // confirmed. A refusal without confirmations may have been an off's.
    const auto offs = static_cast<int>(ARequest.fOutlets.size());
    const bool offsDone = settings.fConfirm.Off()
                              ? result.fOutcome == TSessionOutcome::soLost && result.fLinesWritten >= offs
                              : result.fLinesConfirmed >= offs;
    if (action == TFenceAction::faReboot && offsDone) {
      ALog.Warning(result.fFailure);
      ALog.Error("Timed out waiting to power ON");
      std::fputs("Success: Rebooted\n", stdout);
      return 0;
    }
    report();
    return 1;
  }
  if (action == TFenceAction::faMonitor) return 0;
  std::fputs(action == TFenceAction::faOn    ? "Success: Powered ON\n"
             : action == TFenceAction::faOff ? "Success: Powered OFF\n"
                                             : "Success: Rebooted\n",
             stdout);
  return 0;
}

}  // namespace PlugboardFence
