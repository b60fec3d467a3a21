#include "SwitchSession.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ConnectRace.h"
#include "LoginLine.h"
#include "SessionText.h"
#include "SocketError.h"
#include "SwitchProtocol.h"
#include "SwitchReplies.h"
#include "TelnetLink.h"

namespace PlugboardSession {

namespace {

using namespace PlugboardEngine;
using namespace PlugboardProtocol;

TIdIPVersion IPVersionOf(TAddressFamily AFamily) {
  switch (AFamily) {
    case TAddressFamily::afIPv4: return Id_IPv4;
    case TAddressFamily::afIPv6: return Id_IPv6;
    case TAddressFamily::afEither: break;
  }
  return Id_IPvEither;
}

// AMs from now; 0 or less: no limit.
TTime Within(int AMs) { return AMs > 0 ? TClock::now() + std::chrono::milliseconds(AMs) : cNever; }

// One session's course, top to bottom in Run; its waits are the loop's.
class TSessionRun {
 public:
  TSessionRun(TEngine& AEngine, const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
              TSessionOutput& AOutput)
      : fEngine(AEngine),
        fHost(AHost),
        fSettings(ASettings),
        fSteps(ASteps),
        fOutput(AOutput),
        fReplies(ASettings.fRefusal, ASettings.fConfirm, ASettings.fPassword) {}

  TTask<TSessionResult> Run();

 private:
  bool Refused() const { return fReplies.Refusal().has_value(); }
  // What the switch said since the last look, line by line.
  void TakeText() {
    const std::string text = fLink->TakeText();
    if (text.empty()) return;
    fReplies.Take(text, fResult.fLinesWritten, [this](std::string_view ALine) { fOutput.Line(fHost, ALine); });
    fLastActivity = TClock::now();
  }
  // Writes AOctets before AUntil; false when the connection failed (fLost)
  // or the loop stopped.
  TTask<bool> Write(std::string AOctets, TTime AUntil);
  // Reads what the switch says until ADone answers true, AUntil passes, the
  // connection ends or the loop stops; answers ADone's last answer.
  template <typename TDone>
  TTask<bool> ReadUntil(TDone ADone, TTime AUntil);
  // Until the switch has been quiet for the settle time, has closed, has
  // refused, or the settle's limit is reached.
  TTask<void> Settle(TTime ALimit);
  void Fail(TSessionOutcome AOutcome, std::string AFailure) {
    fResult.fOutcome = AOutcome;
    fResult.fFailure = std::move(AFailure);
    fOutput.Problem(fHost, fResult.fFailure);
  }
  std::string StoppedText() const {
    const int signal = fEngine.fLoop.StopSignal();
    const char* name = signal != 0 ? ::sigabbrev_np(signal) : nullptr;
    return name != nullptr ? std::string("stopped by SIG") + name : std::string("stopped");
  }

  TEngine& fEngine;
  const THost& fHost;
  const TSessionSettings& fSettings;
  const std::vector<TStep>& fSteps;
  TSessionOutput& fOutput;
  TSwitchReplies fReplies;
  TSessionResult fResult;
  std::unique_ptr<TTelnetLink> fLink;
  TTime fLastActivity = TClock::now();
  int fLost = 0;  // the failure of a write (cClosedGracefully or a Windows Sockets number)
  bool fStopped = false;
};

TTask<bool> TSessionRun::Write(std::string AOctets, TTime AUntil) {
  const TTelnetLink::TResult written = co_await fLink->Write(std::move(AOctets), AUntil);
  fStopped = written.fWait == TWaitResult::wrStopped;
  fLost = written.fError;
  co_return !fStopped && fLost == 0;
}

template <typename TDone>
TTask<bool> TSessionRun::ReadUntil(TDone ADone, TTime AUntil) {
  for (;;) {
    TakeText();
    if (ADone() || fLink->Ended()) co_return ADone();
    const TWaitResult waited = co_await fLink->WaitForText(AUntil);
    if (waited == TWaitResult::wrStopped) fStopped = true;
    if (waited != TWaitResult::wrReady) {
      TakeText();
      co_return ADone();
    }
  }
}

TTask<void> TSessionRun::Settle(TTime ALimit) {
  const auto settle = std::chrono::milliseconds(fSettings.fSettleMs);
  for (;;) {
    TakeText();
    if (Refused() || fLink->Ended()) co_return;
    const TTime now = TClock::now();
    if (now >= fLastActivity + settle) co_return;
    if (now >= ALimit) {
      fResult.fSettleCut = true;
      co_return;
    }
    if (co_await fLink->WaitForText(std::min(fLastActivity + settle, ALimit)) == TWaitResult::wrStopped) {
      fStopped = true;
      co_return;
    }
  }
}

TTask<TSessionResult> TSessionRun::Run() {
  int lineCount = 0;
  for (const TStep& step : fSteps) lineCount += step.fLine.empty() ? 0 : 1;
  const bool confirming = !fSettings.fConfirm.Off() && lineCount > 0;

  // The tools refuse such values where they read them; this is the last guard.
  if (std::string fault = LoginLineFault(fSettings.fUser, fSettings.fPassword); !fault.empty()) {
    Fail(TSessionOutcome::soUnsendable, std::move(fault));
    co_return fResult;
  }

  // The connect, the name's lookup included, and the login line share the login's time limit.
  const int loginTimeoutMs = fSettings.fLoginTimeoutMs >= 0 ? fSettings.fLoginTimeoutMs : fSettings.fTimeoutMs;
  const TTime loginUntil = Within(loginTimeoutMs);
  const TLookupResult found =
      co_await fEngine.fLookup.Lookup(fHost.fAddress, IPVersionOf(fSettings.fFamily), fHost.fPort, loginUntil);
  TConnectResult connected;
  if (found.fStopped) {
    connected.fStopped = true;
  } else if (found.fError != 0) {
    connected.fError = found.fError;
  } else {
    const TIdConnectNoteEvent note = [this](const TIdConnectNote& ANote) { fOutput.ConnectNote(fHost, ANote.Text()); };
    connected = co_await ConnectFirst(fEngine.fLoop, found.fAddresses, loginUntil, note);
  }
  if (connected.fStopped) {
    Fail(TSessionOutcome::soStopped, StoppedText());
    co_return fResult;
  }
  if (connected.fFd < 0) {
    fResult.fTimedOut = connected.fError == IdSocketError::WSAETIMEDOUT;
    Fail(TSessionOutcome::soUnreachable, FailureLine(IdSocketError::Message(connected.fError)));
    co_return fResult;
  }
  fLink = std::make_unique<TTelnetLink>(fEngine.fLoop, connected.fFd);

  // The login line is the first thing the switch gets from us. The outlet
  // lines that follow it without a wait go out with it in one write, and so
  // on after each wait: nothing is read between them either way.
  std::size_t next = 0;
  for (bool first = true;; first = false) {
    // What the switch said before these lines counts for none of them.
    TakeText();
    if (Refused()) break;  // not one line more to a switch that said no
    std::string batch;
    if (first) {
      batch = LoginLine<char>(fSettings.fUser, fSettings.fPassword);
      batch += cLineEnd;
    }
    const std::size_t from = next;
    for (; next < fSteps.size() && !fSteps[next].fLine.empty(); ++next) {
      batch += fSteps[next].fLine;
      batch += cLineEnd;
    }
    if (!batch.empty()) {
      if (!co_await Write(std::move(batch), first ? loginUntil : Within(fSettings.fTimeoutMs))) break;
      if (first) {
        fResult.fLoggedIn = true;
        fOutput.Sent(fHost, LoginLineShown(fSettings.fUser));
      }
      for (std::size_t i = from; i < next; ++i) {
        ++fResult.fLinesWritten;
        fOutput.Sent(fHost, fSteps[i].fLine);
      }
    }
    if (next == fSteps.size()) break;
    // A wait (a cycle's off time, the stagger) costs nothing: the loop wakes
    // this session only when the switch talks.
    co_await ReadUntil([this] { return Refused(); }, Within(fSteps[next++].fWaitMs));
    if (fStopped || fLink->Ended()) break;
  }
  if (fResult.fLoggedIn) {
    const bool allWritten = !fStopped && fLost == 0 && !Refused() &&
                            (fResult.fLinesWritten == lineCount || !fLink->Ended());
    if (allWritten) {
      fLastActivity = TClock::now();
      const TTime limit = fSettings.fSettleLimitMs > 0 ? Within(fSettings.fSettleLimitMs) : cNever;
      if (confirming) {
        // No quiet time: done once every line is confirmed, failed at the limit.
        co_await ReadUntil([&] { return Refused() || fReplies.Confirmed() >= lineCount; }, limit);
      } else {
        co_await Settle(limit);
      }
    } else if (!fStopped && fLost == 0 && !Refused()) {
      // The switch closed while lines were still to go: the next one would have failed.
      fLost = fLink->EndError() != 0 ? fLink->EndError() : cClosedGracefully;
    }
  }

  // Whatever the switch sent before it closed or failed is read and shown,
  // also when a write failed first.
  fLink->ReadNow();
  TakeText();
  if (!fStopped && fLost == 0 && fLink->Ended()) {
    // Every line is out: a close by the switch now is worth a note, not a failure.
    fOutput.Note(fHost, FailureLine(LinkFailureText(fLink->EndError() != 0 ? fLink->EndError() : cClosedGracefully)));
  }
  fLink.reset();
  fReplies.Finish(fResult.fLinesWritten, [this](std::string_view ALine) { fOutput.Line(fHost, ALine); });
  fResult.fLinesConfirmed = fReplies.Confirmed();

  if (Refused()) {
    fResult.fOutcome = TSessionOutcome::soRefused;
    fResult.fRefusal = *fReplies.Refusal();
    fResult.fFailure = "switch refused: " + fResult.fRefusal;
  } else if (fStopped) {
    fResult.fOutcome = TSessionOutcome::soStopped;
    fResult.fFailure = StoppedText();
  } else if (fLost != 0) {
    fResult.fOutcome = TSessionOutcome::soLost;
    fResult.fFailure = FailureLine(LinkFailureText(fLost));
    fResult.fTimedOut = fLost == IdSocketError::WSAETIMEDOUT;
  } else if (confirming && fResult.fLinesConfirmed < lineCount) {
    std::vector<const std::string*> outletLines;
    for (const TStep& step : fSteps) {
      if (!step.fLine.empty()) outletLines.push_back(&step.fLine);
    }
    fResult.fOutcome = TSessionOutcome::soUnconfirmed;
    fResult.fUnconfirmed = *outletLines[static_cast<std::size_t>(fResult.fLinesConfirmed)];
    fResult.fFailure = "not confirmed: " + fResult.fUnconfirmed;
  }
  if (fResult.fOutcome != TSessionOutcome::soDone) fOutput.Problem(fHost, fResult.fFailure);
  co_return fResult;
}

}  // namespace

TTask<TSessionResult> SessionTask(TEngine& AEngine, const THost& AHost, const TSessionSettings& ASettings,
                                  const std::vector<TStep>& ASteps, TSessionOutput& AOutput) {
  TSessionRun run(AEngine, AHost, ASettings, ASteps, AOutput);
  co_return co_await run.Run();
}

namespace {

// Runs one session and keeps its result; counts down the sessions still running.
TTask<void> KeepResult(TEngine& AEngine, const THost& AHost, const TSessionSettings& ASettings,
                       const std::vector<TStep>& ASteps, TSessionOutput& AOutput, TSessionResult& AResult,
                       std::size_t& ARunning) {
  AResult = co_await SessionTask(AEngine, AHost, ASettings, ASteps, AOutput);
  --ARunning;
}

}  // namespace

std::vector<TSessionResult> RunSessions(TEngine& AEngine, const std::vector<TSessionJob>& AJobs,
                                        const TSessionSettings& ASettings, TSessionOutput& AOutput) {
  std::vector<TSessionResult> results(AJobs.size());
  std::size_t running = AJobs.size();
  for (std::size_t i = 0; i < AJobs.size(); ++i) {
    Spawn(KeepResult(AEngine, AJobs[i].fHost, ASettings, AJobs[i].fSteps, AOutput, results[i], running));
  }
  AEngine.fLoop.Run([&] { return running == 0; });
  return results;
}

TSessionResult RunSession(TEngine& AEngine, const THost& AHost, const TSessionSettings& ASettings,
                          const std::vector<TStep>& ASteps, TSessionOutput& AOutput) {
  return RunSessions(AEngine, {TSessionJob{AHost, ASteps}}, ASettings, AOutput).front();
}

TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TSessionOutput& AOutput) {
  TEngine engine;
  return RunSession(engine, AHost, ASettings, ASteps, AOutput);
}

}  // namespace PlugboardSession
