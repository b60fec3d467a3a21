#include "FenceRun.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "PowerSteps.h"
#include "SessionText.h"
#include "SwitchSession.h"

namespace PlugboardFence {

namespace {

using namespace PlugboardSession;

// The session's events as log lines: what was sent and (line by line) what the
// switch said at debug level, notes at info level. Failures are logged by RunFence.
class TLogSessionOutput final : public TSessionOutput {
 public:
  explicit TLogSessionOutput(TFenceLog& ALog) : fLog(ALog) {}
  void Text(const THost&, std::string_view AOctets) override {
    fPending.append(AOctets);
    for (std::size_t end = fPending.find('\n'); end != std::string::npos; end = fPending.find('\n')) {
      std::string line = fPending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      fLog.Debug("Received: " + line);
      fPending.erase(0, end + 1);
    }
  }
  void EndOfText(const THost&) override {
    if (!fPending.empty()) fLog.Debug("Received: " + fPending);
    fPending.clear();
  }
  void Failure(const THost&, const std::string& AText) override { fLast = AText; }
  void Sent(const THost&, std::string_view ALine) override { fLog.Info("Sent: " + std::string(ALine)); }
  const std::string& LastFailure() const { return fLast; }

 private:
  TFenceLog& fLog;
  std::string fPending;
  std::string fLast;
};

}  // namespace

int RunFence(const TFenceRequest& ARequest, const std::string& APassword, TFenceLog& ALog,
             std::chrono::steady_clock::time_point AStart) {
  const TFenceAction action = ARequest.fAction;
  std::vector<TStep> steps;
  if (action == TFenceAction::faOn) {
    AppendPowerSteps(TPowerAction::paOn, ARequest.fOutlets, 0, steps);
  } else if (action == TFenceAction::faOff) {
    AppendPowerSteps(TPowerAction::paOff, ARequest.fOutlets, 0, steps);
  } else if (action == TFenceAction::faReboot) {
    AppendPowerSteps(TPowerAction::paCycle, ARequest.fOutlets, ARequest.fPowerWaitMs, steps);
  }

  // For two-node clusters: the node that should survive a fence race waits less.
  if ((action == TFenceAction::faOff || action == TFenceAction::faReboot) && ARequest.fDelayMs > 0) {
    ALog.Info("Delay " + std::to_string(ARequest.fDelayMs) + " ms before logging in to the fence device");
    std::this_thread::sleep_until(AStart + std::chrono::milliseconds(ARequest.fDelayMs));
  }

  TSessionSettings settings;
  settings.fUser = ARequest.fUser;
  settings.fPassword = APassword;
  settings.fLoginTimeoutMs = ARequest.fLoginTimeoutMs;
  settings.fTimeoutMs = ARequest.fShellTimeoutMs;
  settings.fSettleMs = cSettleMs;
  settings.fSettleLimitMs = ARequest.fShellTimeoutMs;
  ALog.Info("Connecting to " + ARequest.fHost.fLabel);
  TLogSessionOutput output(ALog);
  const TSessionResult result = RunSession(ARequest.fHost, settings, steps, output);
  if (result.fSettleCut) ALog.Info("The switch still talked at the end of shell_timeout; closed");
  if (result.fCode == ecOk && !output.LastFailure().empty()) ALog.Info(output.LastFailure());

  const auto report = [&] {
    if (result.fTimedOut) {
      ALog.Error("Connection timed out");
    } else if (!result.fLoggedIn) {
      ALog.Error("Unable to connect/login to fencing device");
    } else {
      ALog.Error("Connection lost");
    }
    ALog.Error(result.fFailure);
  };

  if (action == TFenceAction::faMonitor) {
    if (result.fLoggedIn) return 0;
    report();
    return 1;
  }
  if (result.fCode != ecOk) {
    // As in the library, only the offs decide a reboot: the node is fenced once they are out.
    const auto offs = static_cast<int>(ARequest.fOutlets.size());
    if (action == TFenceAction::faReboot && result.fLinesWritten >= offs) {
      ALog.Warning(result.fFailure);
      ALog.Error("Timed out waiting to power ON");
      std::fputs("Success: Rebooted\n", stdout);
      return 0;
    }
    report();
    return 1;
  }
  std::fputs(action == TFenceAction::faOn    ? "Success: Powered ON\n"
             : action == TFenceAction::faOff ? "Success: Powered OFF\n"
                                             : "Success: Rebooted\n",
             stdout);
  return 0;
}

}  // namespace PlugboardFence
