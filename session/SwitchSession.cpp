#include "SwitchSession.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetFailure.h"
#include "IdTelnetReadThread.h"
#include "LoginLine.h"
#include "SessionText.h"
#include "SwitchReplies.h"

namespace PlugboardSession {

namespace {

using TClock = std::chrono::steady_clock;

TIdIPVersion IPVersionOf(TAddressFamily AFamily) {
  switch (AFamily) {
    case TAddressFamily::afIPv4: return Id_IPv4;
    case TAddressFamily::afIPv6: return Id_IPv6;
    case TAddressFamily::afEither: break;
  }
  return Id_IPvEither;
}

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
  std::vector<const std::string*> outletLines;
  for (const TStep& step : ASteps) {
    if (!step.fLine.empty()) outletLines.push_back(&step.fLine);
  }
  const int lineCount = static_cast<int>(outletLines.size());
  const bool confirming = !ASettings.fConfirm.Off() && lineCount > 0;
  TSwitchReplies replies(ASettings.fRefusal.ForThisThread(), ASettings.fConfirm.ForThisThread(), ASettings.fPassword);
  const TSwitchReplies::TLineSink show = [&](std::string_view ALine) { AOutput.Line(AHost, ALine); };
  const auto refused = [&] { return replies.Refusal().has_value(); };

  // The tools refuse such values where they read them; this is the last guard.
  if (std::string fault = LoginLineFault(ASettings.fUser, ASettings.fPassword); !fault.empty()) {
    result.fOutcome = TSessionOutcome::soUnsendable;
    result.fFailure = std::move(fault);
    AOutput.Problem(AHost, result.fFailure);
    return result;
  }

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
    replies.Take(octets, result.fLinesWritten, show);
    lastActivity = TClock::now();
  });
  telnet.SetHost(FromUtf8(AHost.fAddress));
  telnet.SetPort(AHost.fPort);
  telnet.SetIPVersion(IPVersionOf(ASettings.fFamily));
  telnet.SetEveryAddress(true);
  // On this thread, within Connect.
  telnet.SetOnConnectNote([&](const TIdConnectNote& ANote) { AOutput.ConnectNote(AHost, ANote.Text()); });
  const int loginTimeoutMs = ASettings.fLoginTimeoutMs >= 0 ? ASettings.fLoginTimeoutMs : ASettings.fTimeoutMs;
  telnet.SetConnectTimeout(loginTimeoutMs);
  telnet.SetWriteTimeout(loginTimeoutMs);

  try {
    telnet.Connect();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    result.fOutcome = TSessionOutcome::soUnreachable;
    result.fFailure = FailureLine(MessageOf(error));
    result.fTimedOut = IdTimeLimitEnded(error);
    AOutput.Problem(AHost, result.fFailure);
    return result;
  }

  const auto readerEnded = [&] {
    const TIdTelnetReadThread* reader = telnet.TelnetThread();
    return reader == nullptr || reader->Finished();
  };
  std::exception_ptr lost;
  try {
    telnet.Socket().WriteLn(u"login " + FromUtf8(ASettings.fUser) + u" " + FromUtf8(ASettings.fPassword));
    result.fLoggedIn = true;
    AOutput.Sent(AHost, "login " + ASettings.fUser + " ***");
    telnet.SetWriteTimeout(ASettings.fTimeoutMs);
    // What the switch said before the first outlet line counts for none of them.
    synchronizer.RunPending();
    for (const TStep& step : ASteps) {
      if (refused()) break;  // not one line more to a switch that said no
      if (step.fLine.empty()) {
        // Sleeps to the deadline, waking only to serve hand-overs: a long off time costs nothing.
        synchronizer.ServeUntil(refused, TClock::now() + std::chrono::milliseconds(step.fWaitMs));
      } else {
        telnet.Socket().WriteLn(FromUtf8(step.fLine));
        ++result.fLinesWritten;
        AOutput.Sent(AHost, step.fLine);
        synchronizer.RunPending();
      }
    }
    lastActivity = TClock::now();
    const auto limit = ASettings.fSettleLimitMs > 0 ? lastActivity + std::chrono::milliseconds(ASettings.fSettleLimitMs)
                                                    : TClock::time_point::max();
    if (confirming) {
      // No quiet time: done once every line is confirmed, failed at the limit.
      synchronizer.ServeUntil([&] { return refused() || replies.Confirmed() >= lineCount || readerEnded(); }, limit);
    } else {
      // Settle: until the switch has been quiet long enough, or has closed, or
      // the limit is reached (a switch that never stops talking holds no tool).
      const auto stop = [&] { return refused() || readerEnded(); };
      while (!stop()) {
        const auto quietAt = lastActivity + std::chrono::milliseconds(ASettings.fSettleMs);
        synchronizer.ServeUntil(stop, std::min(quietAt, limit));
        const auto now = TClock::now();
        if (now >= lastActivity + std::chrono::milliseconds(ASettings.fSettleMs) || stop()) break;
        if (now >= limit) {
          result.fSettleCut = true;
          break;
        }
      }
    }
  } catch (...) {
    lost = std::current_exception();
  }

  // Every line is out: a close by the switch now is worth a note, not a failure.
  if (!lost && readerEnded() && telnet.TelnetThread() != nullptr) {
    AOutput.Note(AHost, FailureLine(IdConnectionEndText(*telnet.TelnetThread())));
  }
  std::exception_ptr closeError;
  try {
    telnet.Disconnect(true);  // serves what the reader still hands over: it is read too
  } catch (...) {
    closeError = std::current_exception();
  }
  replies.Finish(result.fLinesWritten, show);
  result.fLinesConfirmed = replies.Confirmed();

  if (refused()) {
    result.fOutcome = TSessionOutcome::soRefused;
    result.fRefusal = *replies.Refusal();
    result.fFailure = "switch refused: " + result.fRefusal;
  } else if (lost) {
    result.fOutcome = TSessionOutcome::soLost;
    result.fFailure = FailureLine(MessageOf(lost));
    result.fTimedOut = IdTimeLimitEnded(lost);
  } else if (confirming && result.fLinesConfirmed < lineCount) {
    result.fOutcome = TSessionOutcome::soUnconfirmed;
    result.fUnconfirmed = *outletLines[static_cast<std::size_t>(result.fLinesConfirmed)];
    result.fFailure = "not confirmed: " + result.fUnconfirmed;
  }
  if (result.fOutcome != TSessionOutcome::soDone) {
    AOutput.Problem(AHost, result.fFailure);
  } else if (closeError) {
    AOutput.Note(AHost, FailureLine(MessageOf(closeError)));
  }
  return result;
}

}  // namespace PlugboardSession
