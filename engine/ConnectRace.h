#pragma once
// Connecting to a host with several addresses on the loop, as RFC 8305
// (Happy Eyeballs) describes: the addresses are tried in the order given,
// each attempt gets a head start of cAttemptDelay before the next one begins
// (at once when it fails sooner), the first connection wins and every other
// attempt is closed.

#include <chrono>
#include <vector>

#include "EventLoop.h"
#include "IdAddresses.h"
#include "IdConnectNote.h"
#include "Task.h"

namespace PlugboardEngine {

/// RFC 8305's "Connection Attempt Delay".
inline constexpr std::chrono::milliseconds cAttemptDelay{250};

struct TConnectResult {
  int fFd = -1;         // the connected socket, non-blocking and close-on-exec, still watched (doing nothing); the caller watches it anew and closes it
  int fError = 0;       // else the Windows Sockets number of the failure (10060 when AUntil passed)
  bool fStopped = false;  // the loop stopped first; every attempt is closed
};

/// Connects to the first of AAddresses (not empty) that answers, before
/// AUntil. When every address has failed sooner, the failure of the address
/// tried last is the result's. Each attempt's start, failure and success go
/// to ANote, when set.
TTask<TConnectResult> ConnectFirst(TEventLoop& ALoop, const std::vector<TIdAddress>& AAddresses, TTime AUntil,
                                   const TIdConnectNoteEvent& ANote);

}  // namespace PlugboardEngine
