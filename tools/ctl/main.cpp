// plugboard-ctl: switches outlets of Plugboard power switches from scripts,
// and serves powerman as a coprocess. See --help.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CtlConsoleOutput.h"
#include "CtlDocs.h"
#include "CtlExitCode.h"
#include "CtlOptions.h"
#include "CtlPassword.h"
#include "CtlPowerman.h"
#include "CtlStatus.h"
#include "SessionText.h"
#include "SwitchSession.h"
#include "VisibleText.h"

using namespace PlugboardCtl;
using namespace PlugboardSession;
using PlugboardEngine::TEngine;

namespace {

int UsageError(const std::string& AText) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", cProgram, AText.c_str(), cProgram);
  return ecUsage;
}

// Powerman mode: standard output belongs to powerman's expect stream. A
// coprocess that cannot work says why once on standard error (for a person
// trying the device line by hand) and in the log, then stays up answering
// "error: REASON" to every command, so that pm -T shows the reason.
int PowermanMain(const TCtlOptions& AOptions, const std::string& AParseError) {
  std::optional<std::string> broken;
  if (!AParseError.empty()) broken = AParseError;
  int logFd = -1;
  if (AOptions.fLogFile) {
    logFd = ::open(AOptions.fLogFile->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0 && !broken) broken = "cannot open log file '" + *AOptions.fLogFile + "': " + std::strerror(errno);
  }
  TLogOutput log(logFd);
  for (const std::string& note : AOptions.fNotes) log.ProgramNote(note);
  TPowermanSetup setup;
  setup.fCycleOffMs = AOptions.fCycleOffMs;
  setup.fStaggerMs = AOptions.fStaggerMs;
  if (!broken) {
    setup.fHost = AOptions.fHosts.front();
    setup.fSettings = SessionSettings(AOptions);
    std::string error;
    if (FindPassword(AOptions.fPasswordFile, std::getenv(cPasswordEnv), false, setup.fSettings.fPassword, error)) {
      if (AOptions.fPasswordFile) {
        if (const std::string warning = PasswordFileWarning(*AOptions.fPasswordFile); !warning.empty()) log.ProgramNote(warning);
      }
    } else {
      broken = error;
    }
  }
  if (broken) {
    // One line wherever it goes: powerman takes each line of the protocol as an answer.
    broken = VisibleText(*broken);
    std::fprintf(stderr, "%s: %s\n", cProgram, broken->c_str());
    std::fflush(stderr);
    log.ProgramNote(*broken);
    setup.fBroken = broken;
  }
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) {
    ::dup2(devNull, STDERR_FILENO);
    ::close(devNull);
  }
  return RunPowerman(setup, log, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard output that goes away must not kill the other switches' sessions.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const TParseResult parsed = ParseCommandLine(args);
  const TCtlOptions& options = parsed.fOptions;
  switch (ModeOf(parsed)) {
    case TCtlMode::cmPowerman:
      return PowermanMain(options, parsed.fError);
    case TCtlMode::cmUsageError:
      return UsageError(parsed.fError);
    case TCtlMode::cmHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case TCtlMode::cmVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case TCtlMode::cmSwitch:
      break;
  }

  TSessionSettings settings = SessionSettings(options);
  std::string error;
  if (!FindPassword(options.fPasswordFile, std::getenv(cPasswordEnv), true, settings.fPassword, error)) {
    std::fprintf(stderr, "%s: %s\n", cProgram, error.c_str());
    return ecUsage;
  }
  if (options.fPasswordFile) {
    if (const std::string warning = PasswordFileWarning(*options.fPasswordFile); !warning.empty()) {
      std::fprintf(stderr, "%s: %s\n", cProgram, warning.c_str());
    }
  }

  for (const std::string& note : options.fNotes) std::fprintf(stderr, "%s: %s\n", cProgram, note.c_str());
  // The status action prints the states alone, once every switch has answered, in the order of the hosts.
  TConsoleOutput output(options.fHosts.size() > 1, options.fStatus ? -1 : STDOUT_FILENO);
  // Every switch on the one loop of this thread, at once.
  std::vector<TSessionJob> jobs;
  jobs.reserve(options.fHosts.size());
  for (std::size_t i = 0; i < options.fHosts.size(); ++i) jobs.push_back({options.fHosts[i], HostSteps(options, i)});
  TEngine engine;
  PlugboardEngine::RaiseDescriptorLimit();
  engine.fLoop.StopOnSignals({SIGINT, SIGTERM, SIGHUP});
  engine.fLoop.SetBeforeSleep([&] { output.Flush(); });
  const std::vector<TSessionResult> results = RunSessions(engine, jobs, settings, output);
  output.Flush();
  int code = ecOk;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (options.fStatus && results[i].fOutcome != TSessionOutcome::soStopped) {
      const auto print = options.fJson ? StatusJson : StatusLines;
      WriteAll(STDOUT_FILENO, print(options.fHosts[i], *options.fStatus, results[i]));
    }
    code = std::max<int>(code, ExitCode(results[i].fOutcome));
  }
  // A signal that stopped the sessions ends the program as it would have without them.
  engine.fLoop.RestoreSignals();
  return code;
}
