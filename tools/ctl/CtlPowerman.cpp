#include "CtlPowerman.h"

#include "SessionText.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace PlugboardCtl {

using PlugboardSession::WriteAll;

namespace {

// The words of a line joined by single blanks.
std::string Words(const std::string& AText) {
  std::string out;
  std::size_t pos = 0;
  while ((pos = AText.find_first_not_of(" \t\r", pos)) != std::string::npos) {
    const std::size_t end = std::min(AText.find_first_of(" \t\r", pos), AText.size());
    if (!out.empty()) out += ' ';
    out.append(AText, pos, end - pos);
    pos = end;
  }
  return out;
}

}  // namespace

void TLogOutput::Text(const THost&, std::string_view AOctets) {
  if (AOctets.empty()) return;
  WriteAll(fFd, AOctets);
  fLineOpen = AOctets.back() != '\n';
}

void TLogOutput::EndOfText(const THost&) {
  if (fLineOpen) WriteAll(fFd, "\n");
  fLineOpen = false;
}

void TLogOutput::Failure(const THost& AHost, const std::string& AText) {
  EndOfText(AHost);
  WriteAll(fFd, AHost.fLabel + ": " + AText + "\n");
}

void TLogOutput::Note(const std::string& AText) { WriteAll(fFd, std::string(cProgram) + ": " + AText + "\n"); }

TPowermanCommand ParsePowermanCommand(const std::string& ALine, int ACycleOffMs) {
  TPowermanCommand command;
  const std::string line = Words(ALine);
  if (line.empty()) return command;
  if (line == "quit") {
    command.fKind = TPowermanCommand::pkQuit;
    return command;
  }
  if (line.size() == 8 && line.rfind("status ", 0) == 0 && line[7] >= '1' && line[7] <= '4') {
    command.fKind = TPowermanCommand::pkStatus;
    command.fAnswer = line.substr(7) + " unknown";
    return command;
  }
  if (ActionSteps(line, ACycleOffMs, command.fSteps)) {
    command.fKind = TPowermanCommand::pkSteps;
    return command;
  }
  command.fKind = TPowermanCommand::pkBad;
  command.fAnswer = "error: unknown command; use on N, off N, cycle N (N = 1..4 or all), status N or quit";
  return command;
}

int RunPowerman(const THost& AHost, const TSessionSettings& ASettings, int ACycleOffMs, TLogOutput& ALog, int AIn,
                int AOut) {
  // powermand talks through a pseudo-terminal: without echo its expect stream
  // holds the protocol alone.
  termios mode{};
  if (::isatty(AIn) == 1 && ::tcgetattr(AIn, &mode) == 0) {
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    ::tcsetattr(AIn, TCSANOW, &mode);
  }
  WriteAll(AOut, cPrompt);
  std::string input;
  bool ended = false;
  while (!ended) {
    char buffer[512];
    const ssize_t got = ::read(AIn, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of input (or the terminal went away): a last line without its end still counts.
      ended = true;
      if (input.empty()) break;
      input += '\n';
    } else {
      input.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
      const std::string line = input.substr(0, end);
      input.erase(0, end + 1);
      const TPowermanCommand command = ParsePowermanCommand(line, ACycleOffMs);
      switch (command.fKind) {
        case TPowermanCommand::pkEmpty:
          WriteAll(AOut, cPrompt);
          continue;
        case TPowermanCommand::pkQuit:
          return 0;
        case TPowermanCommand::pkStatus:
        case TPowermanCommand::pkBad:
          WriteAll(AOut, command.fAnswer + "\n" + cPrompt);
          continue;
        case TPowermanCommand::pkSteps: {
          ALog.Note(Words(line));
          const TSessionResult result = RunSession(AHost, ASettings, command.fSteps, ALog);
          WriteAll(AOut, (result.fCode == ecOk ? std::string("ok") : "error: " + result.fFailure) + "\n" + cPrompt);
          continue;
        }
      }
    }
  }
  return 0;
}

}  // namespace PlugboardCtl
