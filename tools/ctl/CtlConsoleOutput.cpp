#include "CtlConsoleOutput.h"

#include "SessionText.h"
#include "VisibleText.h"

namespace PlugboardCtl {

using PlugboardSession::VisibleText;
using PlugboardSession::WithoutLineEnd;
using PlugboardSession::WriteAll;

void TConsoleOutput::Line(const THost& AHost, std::string_view ALine) {
  std::string text = fPrefix ? AHost.fLabel + ": " : std::string();
  // Shown, never obeyed by the terminal; a CR LF line end stays as it came.
  text += VisibleText(WithoutLineEnd(ALine));
  text += ALine.ends_with("\r\n") ? "\r\n" : "\n";
  std::lock_guard guard(fLock);
  WriteAll(fOutFd, text);
}

void TConsoleOutput::Note(const THost& AHost, const std::string& AText) { Diagnostic(AHost, AText); }

void TConsoleOutput::Problem(const THost& AHost, const std::string& AText) { Diagnostic(AHost, AText); }

void TConsoleOutput::Diagnostic(const THost& AHost, const std::string& AText) {
  std::lock_guard guard(fLock);
  WriteAll(fErrFd, AHost.fLabel + ": " + VisibleText(AText) + "\n");
}

}  // namespace PlugboardCtl
