#pragma once
// plugboard-ctl's output on a terminal or into a pipe.

#include <map>
#include <mutex>
#include <string>

#include "SwitchSession.h"

namespace PlugboardCtl {

using PlugboardSession::THost;

/// Standard output and error (or the given descriptors). With APrefix every
/// complete line of text is written at once, prefixed "HOST: ", so lines of
/// different switches never mix.
class TConsoleOutput final : public PlugboardSession::TSessionOutput {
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

}  // namespace PlugboardCtl
