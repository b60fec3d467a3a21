#include "SwitchSession.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "IdException.h"
#include "SocketError.h"
#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "SessionText.h"

namespace PlugboardSession {

namespace {

using TClock = std::chrono::steady_clock;

std::string MessageOf(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

}  // namespace

TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TSessionOutput& AOutput) {
  TSessionResult result;
  const auto fail = [&](TExitCode ACode, const std::exception_ptr& AError) {
    result.fCode = ACode;
    result.fFailure = FailureLine(MessageOf(AError));
    try {
      std::rethrow_exception(AError);
    } catch (const EIdSocketError& e) {
      result.fTimedOut = e.LastError() == IdSocketError::WSAETIMEDOUT;
    } catch (...) {
    }
    AOutput.Failure(AHost, result.fFailure);
  };

  // This thread is the connection's main thread: the reader hands its chunks
  // (decoding, negotiation replies, text) over to it, and it serves them only
  // where it calls RunPending below, never before the login line is out.
  TIdSynchronizer synchronizer;
  synchronizer.SetMainThread(std::this_thread::get_id());
  TClock::time_point lastActivity = TClock::now();

  // Declared after the synchronizer: it goes first, and its reader with it.
  TIdTelnet telnet;
  telnet.SetSynchronizer(&synchronizer);
  telnet.SetTerminal(u"dumb");
  // The reader sleeps until the switch talks: a room of switches in their
  // off time costs no wake-ups.
  telnet.SetReadWait(TIdReadWait::rwUntilReadable);
  telnet.SetOnDataAvailable([&](TIdTelnet*, const std::u16string& ABuffer) {
    std::string octets(ABuffer.size(), '\0');
    std::transform(ABuffer.begin(), ABuffer.end(), octets.begin(), [](char16_t c) { return static_cast<char>(c); });
    AOutput.Text(AHost, octets);
    lastActivity = TClock::now();
  });
  telnet.SetHost(FromUtf8(AHost.fAddress));
  telnet.SetPort(AHost.fPort);
  const int loginTimeoutMs = ASettings.fLoginTimeoutMs >= 0 ? ASettings.fLoginTimeoutMs : ASettings.fTimeoutMs;
  telnet.SetConnectTimeout(loginTimeoutMs);
  telnet.SetWriteTimeout(loginTimeoutMs);

  try {
    telnet.Connect();
  } catch (...) {
    fail(ecUnreachable, std::current_exception());
    return result;
  }

  const auto readerEnded = [&] {
    const TIdTelnetReadThread* reader = telnet.TelnetThread();
    return reader == nullptr || reader->Finished();
  };
  try {
    telnet.Socket().WriteLn(u"login " + FromUtf8(ASettings.fUser) + u" " + FromUtf8(ASettings.fPassword));
    result.fLoggedIn = true;
    AOutput.Sent(AHost, "login " + ASettings.fUser + " ***");
    telnet.SetWriteTimeout(ASettings.fTimeoutMs);
    for (const TStep& step : ASteps) {
      if (step.fLine.empty()) {
        // Sleeps to the deadline, waking only to serve hand-overs: a long off time costs nothing.
        synchronizer.ServeUntil([] { return false; }, TClock::now() + std::chrono::milliseconds(step.fWaitMs));
      } else {
        telnet.Socket().WriteLn(FromUtf8(step.fLine));
        ++result.fLinesWritten;
        AOutput.Sent(AHost, step.fLine);
        synchronizer.RunPending();
      }
    }
    // Settle: until the switch has been quiet long enough, or has closed, or
    // the limit is reached (a switch that never stops talking holds no tool).
    lastActivity = TClock::now();
    const auto limit = ASettings.fSettleLimitMs > 0 ? lastActivity + std::chrono::milliseconds(ASettings.fSettleLimitMs)
                                                    : TClock::time_point::max();
    for (;;) {
      const auto quietAt = lastActivity + std::chrono::milliseconds(ASettings.fSettleMs);
      synchronizer.ServeUntil(readerEnded, std::min(quietAt, limit));
      const auto now = TClock::now();
      if (now >= lastActivity + std::chrono::milliseconds(ASettings.fSettleMs) || readerEnded()) break;
      if (now >= limit) {
        result.fSettleCut = true;
        break;
      }
    }
  } catch (...) {
    fail(ecLost, std::current_exception());
  }

  // Every line is out: a close by the switch now is worth a note, not a failure.
  if (result.fCode == ecOk && readerEnded() && telnet.TelnetThread() != nullptr) {
    std::string why = telnet.TelnetThread()->TerminatingException();
    AOutput.Failure(AHost, FailureLine(why.empty() ? EIdConnClosedGracefully().what() : why));
  }
  try {
    telnet.Disconnect(true);  // serves what the reader still hands over
  } catch (...) {
    if (result.fCode == ecOk) AOutput.Failure(AHost, FailureLine(MessageOf(std::current_exception())));
  }
  AOutput.EndOfText(AHost);
  return result;
}

}  // namespace PlugboardSession
