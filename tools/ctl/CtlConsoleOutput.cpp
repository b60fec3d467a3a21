#include "CtlConsoleOutput.h"

#include "SessionText.h"

namespace PlugboardCtl {

using PlugboardSession::WriteAll;

void TConsoleOutput::Text(const THost& AHost, std::string_view AOctets) {
  std::lock_guard guard(fLock);
  if (!fPrefix) {
    WriteAll(fOutFd, AOctets);
    return;
  }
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

}  // namespace PlugboardCtl
