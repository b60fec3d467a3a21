#include "SwitchSession.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetFailure.h"
#include "IdTelnetReadThread.h"
#include "LoginLine.h"
#include "ReadBack.h"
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
  // Steps that read the switch's state have their own end: no wait for confirmations after them.
  const bool readsState = std::any_of(ASteps.begin(), ASteps.end(), [](const TStep& AStep) { return AStep.fKind != TStepKind::skLine; });
  TSwitchReplies replies(ASettings.fRefusal.ForThisThread(), ASettings.fPassword, ASettings.fStates.ForThisThread(),
                         ASettings.fLoginOk.ForThisThread());
  const TSwitchReplies::TLineSink show = [&](std::string_view ALine) { AOutput.Line(AHost, ALine); };
  const auto refused = [&] { return replies.Refusal().has_value(); };
  const auto contradicted = [&] { return replies.Lines().Contradiction().has_value(); };
  // The switch said no, or said an outlet is not as its line wants: not one line more.
  const auto stopped = [&] { return refused() || contradicted(); };
  std::vector<const std::string*> confirmable;  // the outlet lines written, in order, as replies.Lines() has them

  // The tools refuse such values where they read them; this is the last guard.
  std::string fault = LoginLineFault(ASettings.fUser, ASettings.fPassword);
  if (fault.empty() && !FitsLoginLine(ASettings.fStatusCommand)) {
    fault = "the status command holds a CR, LF or NUL, which would make the rest a command of its own";
  }
  if (fault.empty() && readsState && (ASettings.fStatusCommand.empty() || ASettings.fStates.Off())) {
    fault = "reading the outlets' states needs a status command and a state pattern";
  }
  if (!fault.empty()) {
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
    replies.Take(octets, show);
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
  // Until the switch has been quiet long enough, or has closed, or AEnough
  // holds, or the limit is reached (a switch that never stops talking holds no tool).
  const auto settle = [&](const std::function<bool()>& AEnough) {
    lastActivity = TClock::now();
    const auto limit = ASettings.fSettleLimitMs > 0 ? lastActivity + std::chrono::milliseconds(ASettings.fSettleLimitMs)
                                                    : TClock::time_point::max();
    const auto stop = [&] { return stopped() || readerEnded() || AEnough(); };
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
  };
  const auto writeStatusCommand = [&] {
    telnet.Socket().WriteLn(FromUtf8(ASettings.fStatusCommand));
    AOutput.Sent(AHost, ASettings.fStatusCommand);
  };
  std::exception_ptr lost;
  bool loginUnconfirmed = false;
  std::optional<std::string> notAsWanted;  // why a read-back gave up
  try {
    telnet.Socket().WriteLn(u"login " + FromUtf8(ASettings.fUser) + u" " + FromUtf8(ASettings.fPassword));
    result.fLoggedIn = true;
    AOutput.Sent(AHost, "login " + ASettings.fUser + " ***");
    telnet.SetWriteTimeout(ASettings.fTimeoutMs);
    // What the switch said before the first outlet line counts for none of them.
    synchronizer.RunPending();

    // Wait for the login's answer, when its words are given: no line goes out before it.
    if (!replies.LoginConfirmed()) {
      const int limitMs = loginTimeoutMs > 0 ? loginTimeoutMs : cSettleLimitMs;
      synchronizer.ServeUntil([&] { return stopped() || replies.LoginConfirmed() || readerEnded(); },
                              TClock::now() + std::chrono::milliseconds(limitMs));
      loginUnconfirmed = !stopped() && !replies.LoginConfirmed();
    }

    for (std::size_t i = 0; i < ASteps.size() && !loginUnconfirmed && !notAsWanted; ++i) {
      const TStep& step = ASteps[i];
      if (stopped()) break;  // not one line more to a switch that said no
      if (step.fKind == TStepKind::skStatus) {
        // Send the status command and read the table: until it named every
        // outlet, or the switch is quiet, or the settle's limit.
        replies.ReadStatesInto(&result.fStates);
        writeStatusCommand();
        settle([&] { return result.fStates.AllNamed(); });
        replies.ReadStatesInto(nullptr);
      } else if (step.fKind == TStepKind::skReadBack) {
        // Poll until the outlets are as wanted: the status command at most
        // once a second, until the power time-out. Each reply decides once
        // read (it named every outlet, or the switch fell quiet after it), so
        // that a late answer to an outlet line is not taken for the state.
        // Its state lines do not count as confirmations.
        TReadBack readBack(WantedStates(ASteps, i), std::chrono::milliseconds(ASettings.fPowerTimeoutMs),
                           std::chrono::milliseconds(cReadBackIntervalMs));
        replies.ReadStatesInto(&readBack.Reading());
        const auto quiet = std::chrono::milliseconds(ASettings.fSettleMs);
        for (;;) {
          const bool replyEnded = readBack.ReplyRead() || TClock::now() >= lastActivity + quiet;
          const TReadBack::TNext next = readBack.Next(TClock::now(), replyEnded);
          if (next == TReadBack::TNext::rnAsWanted) {
            ++result.fReadBacks;
            replies.Lines().ConfirmAll();
            break;
          }
          if (next == TReadBack::TNext::rnGiveUp || readerEnded()) {
            notAsWanted = readBack.Failure();
            break;
          }
          const bool polled = next == TReadBack::TNext::rnPoll;
          if (polled) {
            writeStatusCommand();
            readBack.Polled(TClock::now());
            lastActivity = TClock::now();
          }
          // Until the reply's end (when still awaited), the next poll or the power time-out.
          const bool awaiting = polled || !replyEnded;
          const auto wake = awaiting ? std::min(lastActivity + quiet, readBack.WakeAt()) : readBack.WakeAt();
          synchronizer.ServeUntil([&] { return stopped() || readerEnded() || (awaiting && readBack.ReplyRead()); }, wake);
          if (stopped()) break;
        }
        result.fStates = readBack.Latest();
        replies.ReadStatesInto(nullptr);
      } else if (step.fLine.empty()) {
        // Sleeps to the deadline, waking only to serve hand-overs: a long off time costs nothing.
        synchronizer.ServeUntil(stopped, TClock::now() + std::chrono::milliseconds(step.fWaitMs));
      } else {
        telnet.Socket().WriteLn(FromUtf8(step.fLine));
        ++result.fLinesWritten;
        if (step.fOutlet != 0) {
          // From now on a state line of the switch may confirm it.
          replies.Lines().Written(step.fOutlet, step.fOn);
          confirmable.push_back(&step.fLine);
        }
        AOutput.Sent(AHost, step.fLine);
        synchronizer.RunPending();
      }
    }
    const auto limit = ASettings.fSettleLimitMs > 0 ? TClock::now() + std::chrono::milliseconds(ASettings.fSettleLimitMs)
                                                    : TClock::time_point::max();
    if (loginUnconfirmed || notAsWanted || stopped() || (!ASteps.empty() && ASteps.back().fKind != TStepKind::skLine)) {
      // Nothing to wait for: a failure is decided, or the last step read its reply.
    } else if (!ASettings.fStates.Off() && !readsState && !confirmable.empty()) {
      // No quiet time: done once every outlet line is confirmed, failed at the limit.
      synchronizer.ServeUntil([&] { return stopped() || replies.Lines().AllConfirmed() || readerEnded(); }, limit);
    } else {
      settle([] { return false; });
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
  replies.Finish(show);
  result.fConfirmed = replies.Lines().ConfirmedLines();
  const std::optional<std::size_t> unconfirmed = replies.Lines().FirstUnconfirmed();

  if (refused()) {
    result.fOutcome = TSessionOutcome::soRefused;
    result.fRefusal = *replies.Refusal();
    result.fFailure = "switch refused: " + result.fRefusal;
  } else if (contradicted()) {
    result.fOutcome = TSessionOutcome::soContradicted;
    result.fFailure = ContradictionText(*replies.Lines().Contradiction());
  } else if (lost) {
    result.fOutcome = TSessionOutcome::soLost;
    result.fFailure = FailureLine(MessageOf(lost));
    result.fTimedOut = IdTimeLimitEnded(lost);
  } else if (loginUnconfirmed) {
    result.fOutcome = TSessionOutcome::soLoginUnconfirmed;
    result.fFailure = "login not confirmed";
  } else if (notAsWanted) {
    result.fOutcome = TSessionOutcome::soNotAsWanted;
    result.fFailure = *notAsWanted;
  } else if (!ASettings.fStates.Off() && !readsState && unconfirmed) {
    result.fOutcome = TSessionOutcome::soUnconfirmed;
    result.fUnconfirmed = *confirmable[*unconfirmed];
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
