#include "CtlConsoleOutput.h"

#include "SessionText.h"
#include "VisibleText.h"

namespace PlugboardCtl {

using PlugboardSession::VisibleText;
using PlugboardSession::WithoutLineEnd;
using PlugboardSession::WriteAll;

void TConsoleOutput::Keep(int AFd, std::string AText) {
  // Runs of the same descriptor are joined: their order within it is kept,
  // and so is the order between the two where they alternate.
  if (!fKept.empty() && fKept.back().first == AFd) {
    fKept.back().second += AText;
  } else {
    fKept.emplace_back(AFd, std::move(AText));
  }
}

void TConsoleOutput::Line(const THost& AHost, std::string_view ALine) {
  std::string text = fPrefix ? AHost.fLabel + ": " : std::string();
  // Shown, never obeyed by the terminal; a CR LF line end stays as it came.
  text += VisibleText(WithoutLineEnd(ALine));
  text += ALine.ends_with("\r\n") ? "\r\n" : "\n";
  Keep(fOutFd, std::move(text));
}

void TConsoleOutput::Note(const THost& AHost, const std::string& AText) {
  Keep(fErrFd, AHost.fLabel + ": " + VisibleText(AText) + "\n");
}

void TConsoleOutput::Problem(const THost& AHost, const std::string& AText) { Note(AHost, AText); }

void TConsoleOutput::Flush() {
  for (const auto& [fd, text] : fKept) WriteAll(fd, text);
  fKept.clear();
}

}  // namespace PlugboardCtl
