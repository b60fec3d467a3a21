#include "SwitchSession.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ConnectRace.h"
#include "LoginLine.h"
#include "ReadBack.h"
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

bool IsOutletLine(const TStep& AStep) { return AStep.fKind == TStepKind::skLine && !AStep.fLine.empty(); }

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
        fReplies(ASettings.fRefusal, ASettings.fPassword, ASettings.fStates, ASettings.fLoginOk) {}

  TTask<TSessionResult> Run();

 private:
  bool Refused() const { return fReplies.Refusal().has_value(); }
  bool Contradicted() const { return fReplies.Lines().Contradiction().has_value(); }
  // The switch said no, or said an outlet is not as its line wants: not one line more.
  bool SaidNo() const { return Refused() || Contradicted(); }
  // What the switch said since the last look, line by line.
  void TakeText() {
    const std::string text = fLink->TakeText();
    if (text.empty()) return;
    fReplies.Take(text, [this](std::string_view ALine) { fOutput.Line(fHost, ALine); });
    fLastActivity = TClock::now();
  }
  // The faults that keep anything from being sent; "" when there is none.
  std::string Fault(bool AReadsState) const;
  // Writes AOctets before AUntil; false when the connection failed (fLost)
  // or the loop stopped.
  TTask<bool> Write(std::string AOctets, TTime AUntil);
  TTask<bool> WriteStatusCommand();
  // Reads what the switch says until ADone answers true, AUntil passes, the
  // connection ends or the loop stops; answers ADone's last answer.
  template <typename TDone>
  TTask<bool> ReadUntil(TDone ADone, TTime AUntil);
  // Until the switch has been quiet for the settle time, has closed, has said
  // no, or AEnough holds, at most for the settle's limit (a switch that never
  // stops talking holds no tool).
  template <typename TEnough>
  TTask<void> Settle(TEnough AEnough);
  // Sends the status command and reads the table: until it named every
  // outlet, or the switch is quiet, or the settle's limit.
  TTask<void> ReadStatus();
  // Polls until the outlets switched by the steps before AStep are as wanted:
  // the status command at most once a second, until the power time-out.
  // Each reply decides once read (it named every outlet, or the switch fell
  // quiet after it), so that a late answer to an outlet line is not taken for
  // the state. Its state lines do not count as confirmations.
  TTask<void> ReadBack(std::size_t AStep);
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
  std::vector<const std::string*> fConfirmable;  // the outlet lines written, in order, as fReplies.Lines() has them
  int fLost = 0;         // the failure of a write (cClosedGracefully or a Windows Sockets number)
  bool fStopped = false;  // the loop stopped
  bool fLoginUnconfirmed = false;
  std::optional<std::string> fNotAsWanted;  // why a read-back gave up
};

std::string TSessionRun::Fault(bool AReadsState) const {
  // The tools refuse such values where they read them; this is the last guard.
  if (std::string fault = LoginLineFault(fSettings.fUser, fSettings.fPassword); !fault.empty()) return fault;
  if (!FitsLoginLine(fSettings.fStatusCommand)) {
    return "the status command holds a CR, LF or NUL, which would make the rest a command of its own";
  }
  if (AReadsState && (fSettings.fStatusCommand.empty() || fSettings.fStates.Off())) {
    return "reading the outlets' states needs a status command and a state pattern";
  }
  return {};
}

TTask<bool> TSessionRun::Write(std::string AOctets, TTime AUntil) {
  const TTelnetLink::TResult written = co_await fLink->Write(std::move(AOctets), AUntil);
  fStopped = written.fWait == TWaitResult::wrStopped;
  fLost = written.fError;
  co_return !fStopped && fLost == 0;
}

TTask<bool> TSessionRun::WriteStatusCommand() {
  std::string line = fSettings.fStatusCommand;
  line += cLineEnd;
  if (!co_await Write(std::move(line), Within(fSettings.fTimeoutMs))) co_return false;
  fOutput.Sent(fHost, fSettings.fStatusCommand);
  co_return true;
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

template <typename TEnough>
TTask<void> TSessionRun::Settle(TEnough AEnough) {
  fLastActivity = TClock::now();
  const TTime limit = Within(fSettings.fSettleLimitMs);
  const auto settle = std::chrono::milliseconds(fSettings.fSettleMs);
  for (;;) {
    TakeText();
    if (SaidNo() || fLink->Ended() || AEnough()) co_return;
    const TTime now = TClock::now();
    if (now >= fLastActivity + settle) co_return;
    if (now >= limit) {
      fResult.fSettleCut = true;
      co_return;
    }
    if (co_await fLink->WaitForText(std::min(fLastActivity + settle, limit)) == TWaitResult::wrStopped) {
      fStopped = true;
      co_return;
    }
  }
}

TTask<void> TSessionRun::ReadStatus() {
  fReplies.ReadStatesInto(&fResult.fStates);
  if (co_await WriteStatusCommand()) co_await Settle([this] { return fResult.fStates.AllNamed(); });
  fReplies.ReadStatesInto(nullptr);
}

TTask<void> TSessionRun::ReadBack(std::size_t AStep) {
  TReadBack readBack(WantedStates(fSteps, AStep), std::chrono::milliseconds(fSettings.fPowerTimeoutMs),
                     std::chrono::milliseconds(cReadBackIntervalMs));
  fReplies.ReadStatesInto(&readBack.Reading());
  const auto quiet = std::chrono::milliseconds(fSettings.fSettleMs);
  for (;;) {
    TakeText();
    if (SaidNo()) break;
    const bool replyEnded = readBack.ReplyRead() || TClock::now() >= fLastActivity + quiet;
    const TReadBack::TNext next = readBack.Next(TClock::now(), replyEnded);
    if (next == TReadBack::TNext::rnAsWanted) {
      ++fResult.fReadBacks;
      fReplies.Lines().ConfirmAll();
      break;
    }
    if (next == TReadBack::TNext::rnGiveUp || fLink->Ended()) {
      fNotAsWanted = readBack.Failure();
      break;
    }
    const bool polled = next == TReadBack::TNext::rnPoll;
    if (polled) {
      if (!co_await WriteStatusCommand()) break;
      readBack.Polled(TClock::now());
      fLastActivity = TClock::now();
    }
    // Until the reply's end (when still awaited), the next poll or the power time-out.
    const bool awaiting = polled || !replyEnded;
    const TTime wake = awaiting ? std::min(fLastActivity + quiet, readBack.WakeAt()) : readBack.WakeAt();
    co_await ReadUntil([&] { return SaidNo() || (awaiting && readBack.ReplyRead()); }, wake);
    if (fStopped) break;
  }
  fResult.fStates = readBack.Latest();
  fReplies.ReadStatesInto(nullptr);
}

TTask<TSessionResult> TSessionRun::Run() {
  int lineCount = 0;
  for (const TStep& step : fSteps) lineCount += IsOutletLine(step) ? 1 : 0;
  // Steps that read the switch's state have their own end: no wait for confirmations after them.
  const bool readsState =
      std::any_of(fSteps.begin(), fSteps.end(), [](const TStep& AStep) { return AStep.fKind != TStepKind::skLine; });

  if (std::string fault = Fault(readsState); !fault.empty()) {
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
  // lines that follow it without a wait go out with it in one write (nothing
  // is read between them either way), unless they wait for the login's
  // answer; and so on after each wait or reading of the switch's state.
  std::size_t next = 0;
  for (bool first = true;; first = false) {
    // What the switch said before these lines counts for none of them.
    TakeText();
    if (SaidNo()) break;  // not one line more to a switch that said no
    std::string batch;
    if (first) {
      batch = LoginLine<char>(fSettings.fUser, fSettings.fPassword);
      batch += cLineEnd;
    }
    const std::size_t from = next;
    if (!first || fReplies.LoginConfirmed()) {
      for (; next < fSteps.size() && IsOutletLine(fSteps[next]); ++next) {
        batch += fSteps[next].fLine;
        batch += cLineEnd;
      }
    }
    if (!batch.empty()) {
      if (!co_await Write(std::move(batch), first ? loginUntil : Within(fSettings.fTimeoutMs))) break;
      if (first) {
        fResult.fLoggedIn = true;
        fOutput.Sent(fHost, LoginLineShown(fSettings.fUser));
      }
      for (std::size_t i = from; i < next; ++i) {
        ++fResult.fLinesWritten;
        // From now on a state line of the switch may confirm it.
        fReplies.Lines().Written(fSteps[i].fOutlet, fSteps[i].fOn);
        fConfirmable.push_back(&fSteps[i].fLine);
        fOutput.Sent(fHost, fSteps[i].fLine);
      }
    }
    if (first && !fReplies.LoginConfirmed()) {
      // The login's answer, when its words are given: no outlet line goes out before it.
      const int limitMs = loginTimeoutMs > 0 ? loginTimeoutMs : cSettleLimitMs;
      co_await ReadUntil([this] { return SaidNo() || fReplies.LoginConfirmed(); }, Within(limitMs));
      if (fStopped || fLink->Ended() || SaidNo()) break;
      fLoginUnconfirmed = !fReplies.LoginConfirmed();
      if (fLoginUnconfirmed) break;
      continue;
    }
    if (next == fSteps.size()) break;
    const std::size_t step = next++;
    if (fSteps[step].fKind == TStepKind::skStatus) {
      co_await ReadStatus();
    } else if (fSteps[step].fKind == TStepKind::skReadBack) {
      co_await ReadBack(step);
      if (fNotAsWanted) break;
    } else {
      // A wait (a cycle's off time, the stagger) costs nothing: the loop wakes
      // this session only when the switch talks.
      co_await ReadUntil([this] { return SaidNo(); }, Within(fSteps[step].fWaitMs));
    }
    if (fStopped || fLost != 0 || fLink->Ended()) break;
  }

  const bool decided = !fResult.fLoggedIn || fStopped || fLost != 0 || SaidNo() || fLoginUnconfirmed || fNotAsWanted;
  if (!decided) {
    if (fResult.fLinesWritten < lineCount && fLink->Ended()) {
      // The switch closed while lines were still to go: the next one would have failed.
      fLost = fLink->EndError() != 0 ? fLink->EndError() : cClosedGracefully;
    } else if (!fSteps.empty() && fSteps.back().fKind != TStepKind::skLine) {
      // Nothing to wait for: the last step read its reply.
    } else if (!fSettings.fStates.Off() && !readsState && !fConfirmable.empty()) {
      // No quiet time: done once every outlet line is confirmed, failed at the limit.
      co_await ReadUntil([this] { return SaidNo() || fReplies.Lines().AllConfirmed(); }, Within(fSettings.fSettleLimitMs));
    } else {
      co_await Settle([] { return false; });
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
  fReplies.Finish([this](std::string_view ALine) { fOutput.Line(fHost, ALine); });
  fResult.fConfirmed = fReplies.Lines().ConfirmedLines();
  const std::optional<std::size_t> unconfirmed = fReplies.Lines().FirstUnconfirmed();

  if (Refused()) {
    fResult.fOutcome = TSessionOutcome::soRefused;
    fResult.fRefusal = *fReplies.Refusal();
    fResult.fFailure = "switch refused: " + fResult.fRefusal;
  } else if (Contradicted()) {
    fResult.fOutcome = TSessionOutcome::soContradicted;
    fResult.fFailure = ContradictionText(*fReplies.Lines().Contradiction());
  } else if (fStopped) {
    fResult.fOutcome = TSessionOutcome::soStopped;
    fResult.fFailure = StoppedText();
  } else if (fLost != 0) {
    fResult.fOutcome = TSessionOutcome::soLost;
    fResult.fFailure = FailureLine(LinkFailureText(fLost));
    fResult.fTimedOut = fLost == IdSocketError::WSAETIMEDOUT;
  } else if (fLoginUnconfirmed) {
    fResult.fOutcome = TSessionOutcome::soLoginUnconfirmed;
    fResult.fFailure = "login not confirmed";
  } else if (fNotAsWanted) {
    fResult.fOutcome = TSessionOutcome::soNotAsWanted;
    fResult.fFailure = *fNotAsWanted;
  } else if (!fSettings.fStates.Off() && !readsState && unconfirmed) {
    fResult.fOutcome = TSessionOutcome::soUnconfirmed;
    fResult.fUnconfirmed = *fConfirmable[*unconfirmed];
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
