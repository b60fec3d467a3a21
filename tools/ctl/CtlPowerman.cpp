#include "CtlPowerman.h"

#include "LineSplitter.h"
#include "PowerSteps.h"
#include "SessionText.h"
#include "VisibleText.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace PlugboardCtl {

using PlugboardSession::cSwitchLineMark;
using PlugboardSession::VisibleText;
using PlugboardSession::WithoutLineEnd;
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

// The switch's lines carry a mark that none of the log's own lines begin
// with, so that a switch cannot write one that passes for the program's.
void TLogOutput::Line(const THost&, std::string_view ALine) {
  WriteAll(fFd, std::string(cSwitchLineMark) + VisibleText(WithoutLineEnd(ALine)) + "\n");
}

void TLogOutput::Note(const THost& AHost, const std::string& AText) {
  WriteAll(fFd, AHost.fLabel + ": " + VisibleText(AText) + "\n");
}

void TLogOutput::Problem(const THost& AHost, const std::string& AText) { Note(AHost, AText); }

void TLogOutput::ConnectNote(const THost& AHost, const std::string& AText) { Note(AHost, AText); }

void TLogOutput::ProgramNote(const std::string& AText) {
  WriteAll(fFd, std::string(cProgram) + ": " + VisibleText(AText) + "\n");
}

TPowermanCommand ParsePowermanCommand(const std::string& ALine, int ACycleOffMs, int AStaggerMs) {
  TPowermanCommand command;
  const std::string line = Words(ALine);
  if (line.empty()) return command;
  if (line == "quit") {
    command.fKind = TPowermanCommand::pkQuit;
    return command;
  }
  const std::size_t blank = line.find(' ');
  const std::string verb = line.substr(0, blank);
  const std::string plugs = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  using PlugboardSession::TOutletSyntax;
  std::vector<int> outlets;
  if (verb == "status" && PlugboardSession::ParseOutlets(plugs.empty() ? "all" : plugs, TOutletSyntax::osPowerman, outlets)) {
    command.fKind = TPowermanCommand::pkStatus;
    command.fCommand.fOutlets = std::move(outlets);
    command.fSteps = {PlugboardSession::StatusStep()};
    return command;
  }
  const std::optional<TPowerAction> action = ActionVerb(verb);
  if (action && PlugboardSession::ParseOutlets(plugs, TOutletSyntax::osPowerman, outlets)) {
    command.fCommand = {*action, std::move(outlets)};
    PlugboardSession::AppendPowerSteps(command.fCommand, ACycleOffMs, command.fSteps);
    PlugboardSession::StaggerOnLines(command.fSteps, AStaggerMs);
    command.fKind = TPowermanCommand::pkSteps;
    return command;
  }
  command.fKind = TPowermanCommand::pkBad;
  command.fAnswer =
      "error: unknown command; use on N, off N, cycle N, status [N] (N = 1..4, all or a range such as [1-3]) or quit";
  return command;
}

namespace {

// A failure's reason as one line of the protocol: a line break in it (from a
// pattern or a file name) would put a line of its own, "ok" say, before powerman.
std::string Failure(const std::string& AReason) { return "error: " + VisibleText(AReason); }

// One line per plug, then the command's own: powerman 2.4 records each plug's
// result from the first, 2.3 waits for the last.
std::string Answer(const std::vector<int>& AOutlets, const std::string& AResult) {
  std::string answer;
  for (const int outlet : AOutlets) answer += std::to_string(outlet) + ": " + AResult + "\n";
  return answer + AResult + "\n";
}

}  // namespace

std::string PowermanAnswer(const TPowermanCommand& ACommand, const TSessionResult& AResult) {
  using PlugboardSession::TSessionOutcome;
  const bool done = AResult.fOutcome == TSessionOutcome::soDone;
  const std::string result = done ? "ok" : Failure(AResult.fFailure);
  if (ACommand.fKind == TPowermanCommand::pkStatus) {
    // An outlet the reply did not name is unknown, and so is every outlet of a failed session.
    std::string answer;
    for (const int outlet : ACommand.fCommand.fOutlets) {
      const auto state = done ? AResult.fStates.State(outlet) : PlugboardSession::TOutletState::osUnknown;
      answer += std::to_string(outlet) + ": " + std::string(PlugboardSession::StateWord(state)) + "\n";
    }
    return answer + result + "\n";
  }
  if (done) return Answer(ACommand.fCommand.fOutlets, "ok");
  // The outlet of each line in the order written, and whether the switch confirmed it.
  std::vector<int> lineOutlets;
  for (const TStep& step : ACommand.fSteps) {
    if (step.fOutlet != 0) lineOutlets.push_back(step.fOutlet);
  }
  const std::string plugFailure = AResult.fOutcome == TSessionOutcome::soUnconfirmed ? "error: not confirmed" : result;
  std::string answer;
  for (const int outlet : ACommand.fCommand.fOutlets) {
    bool confirmed = true;
    for (std::size_t i = 0; i < lineOutlets.size(); ++i) {
      if (lineOutlets[i] == outlet && (i >= AResult.fConfirmed.size() || !AResult.fConfirmed[i])) confirmed = false;
    }
    answer += std::to_string(outlet) + ": " + (confirmed ? "ok" : plugFailure) + "\n";
  }
  return answer + result + "\n";
}

int RunPowerman(const TPowermanSetup& ASetup, TLogOutput& ALog, int AIn, int AOut) {
  // powermand talks through a pseudo-terminal: without echo its expect stream
  // holds the protocol alone.
  termios mode{};
  if (::isatty(AIn) == 1 && ::tcgetattr(AIn, &mode) == 0) {
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    ::tcsetattr(AIn, TCSANOW, &mode);
  }
  // A coprocess that cannot work stays up all the same: powermand would start
  // it again and again, and show nothing of why. Its answers show why.
  const int endCode = ASetup.fBroken ? ecUsage : ecOk;
  WriteAll(AOut, cPrompt);
  // Every command's session runs on this one loop, the patterns compiled once.
  PlugboardEngine::TEngine engine;
  PlugboardSession::TLineSplitter lines;
  for (bool ended = false; !ended;) {
    char buffer[512];
    const ssize_t got = ::read(AIn, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    std::string last;
    std::string_view octets(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got <= 0) {
      // End of input (or the terminal went away): a last line without its end still counts.
      ended = true;
      last = lines.TakeRest();
      if (last.empty()) break;
      last += '\n';
      octets = last;
    }
    PlugboardSession::TLineSplitter::TLine read;
    while (lines.Next(octets, read)) {
      if (read.fCut) {
        WriteAll(AOut, std::string("error: line too long\n") + cPrompt);
        continue;
      }
      const std::string line(read.fText.substr(0, read.fText.size() - 1));
      const TPowermanCommand command = ParsePowermanCommand(line, ASetup.fCycleOffMs, ASetup.fStaggerMs);
      if (command.fKind == TPowermanCommand::pkQuit) return endCode;
      if (command.fKind == TPowermanCommand::pkEmpty) {
        WriteAll(AOut, cPrompt);
        continue;
      }
      if (ASetup.fBroken) {
        WriteAll(AOut, Answer(command.fCommand.fOutlets, Failure(*ASetup.fBroken)) + cPrompt);
        continue;
      }
      if (command.fKind == TPowermanCommand::pkBad) {
        WriteAll(AOut, command.fAnswer + "\n" + cPrompt);
        continue;
      }
      if (command.fKind == TPowermanCommand::pkStatus && ASetup.fSettings.fStatusCommand.empty()) {
        // Nothing to ask the switch with: every plug unknown, and pm -T shows why.
        TSessionResult none;
        none.fOutcome = PlugboardSession::TSessionOutcome::soUnsendable;
        none.fFailure = "no status query: give the device line --status-command and --state-pattern";
        WriteAll(AOut, PowermanAnswer(command, none) + cPrompt);
        continue;
      }
      ALog.ProgramNote(Words(line));
      const TSessionResult result = RunSession(engine, ASetup.fHost, ASetup.fSettings, command.fSteps, ALog);
      WriteAll(AOut, PowermanAnswer(command, result) + cPrompt);
    }
  }
  return endCode;
}

}  // namespace PlugboardCtl
