#pragma once
// plugboard-ctl's output on a terminal or into a pipe.

#include <mutex>
#include <string>

#include "SwitchSession.h"

namespace PlugboardCtl {

using PlugboardSession::THost;

/// The switch's text on standard output, notes and problems on standard error
/// (or the given descriptors), "HOST: " before each. With APrefix every line
/// of text gets it too, so lines of different switches never mix. A line
/// without its line end (cut, or the last) gets one. AOutFd -1: the text goes
/// nowhere (the status action prints the states alone).
class TConsoleOutput final : public PlugboardSession::TSessionOutput {
 public:
  explicit TConsoleOutput(bool APrefix, int AOutFd = 1, int AErrFd = 2)
      : fPrefix(APrefix), fOutFd(AOutFd), fErrFd(AErrFd) {}
  void Line(const THost& AHost, std::string_view ALine) override;
  void Note(const THost& AHost, const std::string& AText) override;
  void Problem(const THost& AHost, const std::string& AText) override;

 private:
  void Diagnostic(const THost& AHost, const std::string& AText);
  bool fPrefix;
  int fOutFd;
  int fErrFd;
  std::mutex fLock;
};

}  // namespace PlugboardCtl
