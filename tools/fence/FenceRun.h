#pragma once
// Carries out a checked request on the switch: one session, and the result
// as the fencer reads it (exit code, the Success line, the log).

#include <chrono>

#include "FenceLog.h"
#include "FenceRequest.h"
#include "SessionDefaults.h"

namespace PlugboardFence {

using PlugboardSession::cSettleMs;  // quiet after the last line, as plugboard-ctl waits

/// on, off, reboot or monitor (ARequest checked, its action set); APassword already found. AStart is when the
/// agent started: the delay counts from there. Answers the exit code.
int RunFence(const TFenceRequest& ARequest, const std::string& APassword, TFenceLog& ALog,
             std::chrono::steady_clock::time_point AStart);

}  // namespace PlugboardFence
