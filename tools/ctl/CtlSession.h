#pragma once
// One switch, one connection: connect, the login line, the steps, settle, close.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CtlOptions.h"

namespace PlugboardCtl {

/// Where a session's text and failures go. Called from the session's thread;
/// sessions of several switches call it at once.
class TCtlOutput {
 public:
  virtual ~TCtlOutput() = default;
  /// Octets the switch sent, Telnet commands removed, as received.
  virtual void Text(const THost& AHost, std::string_view AOctets) = 0;
  /// The connection is over: an incomplete last line may go out now.
  virtual void EndOfText(const THost& AHost) = 0;
  /// One line of diagnostics (no line end).
  virtual void Failure(const THost& AHost, const std::string& AText) = 0;
};

/// Standard output and error (or the given descriptors). With APrefix every
/// complete line of text is written at once, prefixed "HOST: ", so lines of
/// different switches never mix.
class TConsoleOutput final : public TCtlOutput {
 public:
  explicit TConsoleOutput(bool APrefix, int AOutFd = 1, int AErrFd = 2)
      : fPrefix(APrefix), fOutFd(AOutFd), fErrFd(AErrFd) {}
  void Text(const THost& AHost, std::string_view AOctets) override;
  void EndOfText(const THost& AHost) override;
  void Failure(const THost& AHost, const std::string& AText) override;

 private:
  bool fPrefix;
  int fOutFd;
  int fErrFd;
  std::mutex fLock;
  std::map<const THost*, std::string> fPending;  // incomplete lines, prefix mode only
};

struct TSessionSettings {
  std::string fUser;
  std::string fPassword;
  int fTimeoutMs = 10000;
  int fSettleMs = 300;
};

enum TExitCode : int { ecOk = 0, ecUsage = 1, ecUnreachable = 2, ecLost = 3 };

struct TSessionResult {
  TExitCode fCode = ecOk;
  std::string fFailure;  // what made the code non-zero, as reported
};

/// Runs on the calling thread, which serves the connection's hand-overs (and
/// only after the login line has been written). Never raises.
TSessionResult RunSession(const THost& AHost, const TSessionSettings& ASettings, const std::vector<TStep>& ASteps,
                          TCtlOutput& AOutput);

/// The text the panel's failure box shows for AMessage, on one line: CR LF
/// becomes one blank, and a full stop is added after a letter or digit.
std::string FailureLine(const std::string& AMessage);

/// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view AText);

}  // namespace PlugboardCtl
