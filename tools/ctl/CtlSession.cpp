/*
 * Holds one whole Telnet exchange with a switch, and the console output that several such
 * exchanges may share. RunSession connects, writes the login line, works through the steps, waits
 * until the switch falls quiet, and disconnects. A reader queues the incoming text, and the
 * session's own thread fetches it at chosen points and passes it to a TCtlOutput. Outgoing strings
 * go through FromUtf8, failures through FailureLine. TConsoleOutput takes its lock in each call,
 * because sessions on different threads may use one object.
 */
#include "CtlSession.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

#include "IdException.h"
#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"

namespace PlugboardCtl {

namespace {

using TClock = std::chrono::steady_clock;

/// How often a wait looks whether the reader has ended (the switch closed).
constexpr std::chrono::milliseconds cSlice{20};

// A short write goes round again with the remaining octets, and an interrupted one is tried again
// unchanged.
void WriteAll(int AFd, std::string_view AOctets) {
  while (!AOctets.empty()) {
    const ssize_t written = ::write(AFd, AOctets.data(), AOctets.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nobody reads any more: nothing sensible is left to do
    AOctets.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Rethrows the stored exception to get at its text. AError must not be null; the callers pass
// std::current_exception() from inside a handler.
std::string MessageOf(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

// Wakes the session's thread when the reader queues a hand-over.
class TWake {
 public:
  void Set() {
    {
      std::lock_guard guard(fLock);
      fSet = true;
    }
    fChanged.notify_one();
  }
  // fSet remembers a Set() that came before the wait: a hand-over queued between RunPending and
  // this call makes it return at once instead of sleeping. Clearing the flag on the way out arms
  // it for the next round.
  void WaitUntil(TClock::time_point AUntil) {
    std::unique_lock lock(fLock);
    fChanged.wait_until(lock, AUntil, [this] { return fSet; });
    fSet = false;
  }

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
  bool fSet = false;
};

}  // namespace

std::u16string FromUtf8(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1f : extra == 2 ? lead & 0x0f : lead & 0x07;
    // The whole sequence must lie within the text before a continuation octet is read.
    bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < AText.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(AText[i + static_cast<std::size_t>(k)]);
      if ((next & 0xc0) != 0x80) good = false;
      code = (code << 6) | (next & 0x3f);
    }
    // Only the lead octet is given up, and decoding resumes at the one after it: C3 41 yields
    // U+FFFD and then "A".
    if (!good || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      out.push_back(u'\ufffd');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Splits a code beyond 16 bits into a surrogate pair: 1F600 less 10000 is F600, whose upper
      // ten bits give D83D and lower ten DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// A message that ends in a line break ends in a blank here, and so gets no full stop.
std::string FailureLine(const std::string& AMessage) {
  std::string line;
  for (std::size_t i = 0; i < AMessage.size(); ++i) {
    if (AMessage[i] == '\r' && i + 1 < AMessage.size() && AMessage[i + 1] == '\n') {
      line += ' ';
      ++i;
    } else if (AMessage[i] == '\r' || AMessage[i] == '\n') {
      line += ' ';
    } else {
      line += AMessage[i];
    }
  }
  // As the failure box does: a full stop after anything above "." (letters, digits, "/", "?").
  if (!line.empty() && static_cast<unsigned char>(line.back()) > '.') line += '.';
  return line;
}

void TConsoleOutput::Text(const THost& AHost, std::string_view AOctets) {
  std::lock_guard guard(fLock);
  if (!fPrefix) {
    WriteAll(fOutFd, AOctets);
    return;
  }
  // Keyed by the address of AHost, so a session must pass the same THost object until EndOfText.
  // With "ab", a line end and "cd" pending, "HOST: ab" goes out and "cd" waits for its own line
  // end.
  std::string& pending = fPending[&AHost];
  pending.append(AOctets);
  std::size_t start = 0;
  std::string lines;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    lines += AHost.fLabel + ": ";
    lines.append(pending, start, end + 1 - start);
  }
  pending.erase(0, start);
  WriteAll(fOutFd, lines);
}

void TConsoleOutput::EndOfText(const THost& AHost) {
  std::lock_guard guard(fLock);
  const auto found = fPending.find(&AHost);
  if (found == fPending.end()) return;
  if (!found->second.empty()) WriteAll(fOutFd, AHost.fLabel + ": " + found->second + "\n");
  fPending.erase(found);
}

void TConsoleOutput::Failure(const THost& AHost, const std::string& AText) {
  std::lock_guard guard(fLock);
  WriteAll(fErrFd, AHost.fLabel + ": " + AText + "\n");
}

TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TCtlOutput& AOutput) {
  TSessionResult result;
  const auto fail = [&](TExitCode ACode, const std::exception_ptr& AError) {
    result.fCode = ACode;
    result.fFailure = FailureLine(MessageOf(AError));
    AOutput.Failure(AHost, result.fFailure);
  };

  // This thread is the connection's main thread: the reader hands its chunks
  // (decoding, negotiation replies, text) over to it, and it serves them only
  // where it calls RunPending below, never before the login line is out.
  TIdSynchronizer synchronizer;
  synchronizer.SetMainThread(std::this_thread::get_id());
  TWake wake;
  synchronizer.SetWakeUp([&wake] { wake.Set(); });
  TClock::time_point lastActivity = TClock::now();
  // Serves hand-overs at least once, even when AUntil has already passed. AStop is only polled, so
  // each sleep is cut to cSlice.
  const auto serveUntil = [&](TClock::time_point AUntil, const auto& AStop) {
    for (;;) {
      synchronizer.RunPending();
      const auto now = TClock::now();
      if (now >= AUntil || AStop()) return;
      wake.WaitUntil(std::min(AUntil, now + cSlice));
    }
  };

  // Declared after the synchronizer: it goes first, and its reader with it.
  TIdTelnet telnet;
  telnet.SetSynchronizer(&synchronizer);
  telnet.SetTerminal(u"dumb");
  telnet.SetOnDataAvailable([&](TIdTelnet*, const std::u16string& ABuffer) {
    std::string octets(ABuffer.size(), '\0');
    // Keeps the low eight bits of each UTF-16 unit, so one unit stands for one octet.
    std::transform(ABuffer.begin(), ABuffer.end(), octets.begin(), [](char16_t c) { return static_cast<char>(c); });
    AOutput.Text(AHost, octets);
    lastActivity = TClock::now();
  });
  telnet.SetHost(FromUtf8(AHost.fAddress));
  telnet.SetPort(AHost.fPort);
  telnet.SetConnectTimeout(ASettings.fTimeoutMs);
  telnet.SetWriteTimeout(ASettings.fTimeoutMs);

  try {
    telnet.Connect();
  } catch (...) {
    // Only a failure to connect is ecUnreachable; from the login line on it is ecLost.
    fail(ecUnreachable, std::current_exception());
    return result;
  }

  const auto readerEnded = [&] {
    const TIdTelnetReadThread* reader = telnet.TelnetThread();
    return reader == nullptr || reader->Finished();
  };
  try {
    telnet.Socket().WriteLn(u"login " + FromUtf8(ASettings.fUser) + u" " + FromUtf8(ASettings.fPassword));
    for (const TStep& step : ASteps) {
      // A step without a line is a pause of fWaitMs, during which the switch's text is still
      // served.
      if (step.fLine.empty()) {
        serveUntil(TClock::now() + std::chrono::milliseconds(step.fWaitMs), [] { return false; });
      } else {
        telnet.Socket().WriteLn(FromUtf8(step.fLine));
        synchronizer.RunPending();
      }
    }
    // Settle: until the switch has been quiet long enough, or has closed.
    lastActivity = TClock::now();
    for (;;) {
      const auto until = lastActivity + std::chrono::milliseconds(ASettings.fSettleMs);
      serveUntil(until, readerEnded);
      // Text served meanwhile moves lastActivity, so the deadline is worked out again: with 300 ms
      // to settle and text at 250, the first wait ends at 300 and the next runs to 550.
      if (TClock::now() >= lastActivity + std::chrono::milliseconds(ASettings.fSettleMs) || readerEnded()) break;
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
    // After a lost connection the failure has been reported already, so a second one from closing
    // is dropped.
    if (result.fCode == ecOk) AOutput.Failure(AHost, FailureLine(MessageOf(std::current_exception())));
  }
  // Must follow Disconnect, which may still deliver text belonging to the last line.
  AOutput.EndOfText(AHost);
  return result;
}

}  // namespace PlugboardCtl
