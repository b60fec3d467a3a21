#include "CtlConsoleOutput.h"

#include "SessionText.h"

namespace PlugboardCtl {

using PlugboardSession::WriteAll;

void TConsoleOutput::Line(const THost& AHost, std::string_view ALine) {
  std::string text = fPrefix ? AHost.fLabel + ": " : std::string();
  text.append(ALine);
  if (ALine.empty() || ALine.back() != '\n') text += '\n';
  std::lock_guard guard(fLock);
  WriteAll(fOutFd, text);
}

void TConsoleOutput::Note(const THost& AHost, const std::string& AText) { Diagnostic(AHost, AText); }

void TConsoleOutput::Problem(const THost& AHost, const std::string& AText) { Diagnostic(AHost, AText); }

void TConsoleOutput::Diagnostic(const THost& AHost, const std::string& AText) {
  std::lock_guard guard(fLock);
  WriteAll(fErrFd, AHost.fLabel + ": " + AText + "\n");
}

}  // namespace PlugboardCtl
