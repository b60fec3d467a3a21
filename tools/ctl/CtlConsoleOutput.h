#pragma once
// plugboard-ctl's output on a terminal or into a pipe.

#include <string>
#include <utility>
#include <vector>

#include "SwitchSession.h"

namespace PlugboardCtl {

using PlugboardSession::THost;

/// The switch's text on standard output, notes and problems on standard error
/// (or the given descriptors), "HOST: " before each. With APrefix every line
/// of text gets it too, so lines of different switches never mix. Control
/// characters and invalid UTF-8 are written out (VisibleText); a line ends
/// in CR LF when it came so, else in LF (a cut or last line gets one). AOutFd
/// -1: the text goes nowhere (the status action prints the states alone). What
/// the sessions say while the loop is busy is kept, in order, and goes out at
/// Flush: a room of switches costs a write per turn of the loop, not one per line.
class TConsoleOutput final : public PlugboardSession::TSessionOutput {
 public:
  explicit TConsoleOutput(bool APrefix, int AOutFd = 1, int AErrFd = 2)
      : fPrefix(APrefix), fOutFd(AOutFd), fErrFd(AErrFd) {}
  ~TConsoleOutput() override { Flush(); }
  TConsoleOutput(const TConsoleOutput&) = delete;
  TConsoleOutput& operator=(const TConsoleOutput&) = delete;
  void Line(const THost& AHost, std::string_view ALine) override;
  void Note(const THost& AHost, const std::string& AText) override;
  void Problem(const THost& AHost, const std::string& AText) override;
  /// Writes what is kept, each descriptor's text in one write where it can.
  void Flush();

 private:
  void Keep(int AFd, std::string AText);
  bool fPrefix;
  int fOutFd;
  int fErrFd;
  std::vector<std::pair<int, std::string>> fKept;  // in the order said
};

}  // namespace PlugboardCtl
