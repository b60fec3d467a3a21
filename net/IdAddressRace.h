#pragma once
// Connecting to a host with several addresses, as RFC 8305 (Happy Eyeballs)
// describes: the addresses are tried in the order given, each attempt gets a
// head start of cAttemptDelay before the next one begins (at once when it
// fails sooner), the first connection wins and every other attempt is closed.

#include <chrono>
#include <vector>

#include "IdAddresses.h"
#include "IdConnectNote.h"

/// RFC 8305's "Connection Attempt Delay".
inline constexpr std::chrono::milliseconds cAttemptDelay{250};

/// Connects to the first of AAddresses (not empty) that answers and returns its
/// socket, blocking and close-on-exec. ATimeoutMs > 0 bounds the whole connect:
/// when it runs out, the attempts still waiting fail with 10060 and so does the
/// connect. When every address has failed before that, the failure of the
/// address tried last is raised (EIdSocketError). Each attempt's start, failure
/// and success go to ANote, when set, on the calling thread.
int ConnectFirst(const std::vector<TIdAddress>& AAddresses, int ATimeoutMs, const TIdConnectNoteEvent& ANote);
