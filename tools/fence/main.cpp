// fence_plugboard: the fence agent of Plugboard switches, for Pacemaker's
// fencer and for people testing it. See --help and fence_plugboard(8).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "ArgvPassword.h"
#include "FenceDocs.h"
#include "FenceInput.h"
#include "FenceLog.h"
#include "FenceRequest.h"
#include "FenceRun.h"
#include "PasswordScript.h"

using namespace PlugboardFence;

namespace {

// Up to AMax octets and one more, so that the caller sees there was more.
std::string ReadAll(int AFd, std::size_t AMax) {
  std::string text;
  char buffer[4096];
  while (text.size() <= AMax) {
    const ssize_t got = ::read(AFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, std::min(static_cast<std::size_t>(got), AMax + 1 - text.size()));
  }
  return text;
}

int Print(const std::string& AText) {
  std::fputs(AText.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int UsageFailure(TFenceLog& ALog, const std::vector<std::string>& AErrors) {
  for (const std::string& error : AErrors) ALog.Error(error);
  ALog.Error("Please use '-h' for usage");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  ::signal(SIGPIPE, SIG_IGN);
  // Copied and read, then hidden from the process list before anything else happens.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const PlugboardCli::TParsedArguments parsed = ReadCommandLine(args);
  HidePasswordArguments(std::span<char*>(argv + 1, static_cast<std::size_t>(argc - 1)), parsed, oiPassword);

  // The library reads one source or the other, never both.
  const TFenceInput input = args.empty() ? ParseStdin(ReadAll(STDIN_FILENO, cMaxStdin)) : CommandLineInput(parsed);
  TFenceLog log;
  // The fencer's log keeps standard error; syslog is where an administrator looks first.
  log.UseSyslog();
  if (!input.fError.empty()) return UsageFailure(log, {input.fError});

  const TRequestCheck check = CheckRequest(input);
  const TFenceRequest& request = check.fRequest;
  log.Configure(request.fVerbose, request.fQuiet);
  if (request.fPassword) log.SetSecret(*request.fPassword);
  if (request.fDebugFile && !log.OpenDebugFile(*request.fDebugFile)) {
    return UsageFailure(log, {"Failed: Unable to create file " + *request.fDebugFile});
  }
  for (const std::string& warning : input.fWarnings) log.Warning(warning);

  if (request.fHelp) return Print(HelpText());
  if (request.fAction == TFenceAction::faMetadata) return Print(MetadataXml(OffersStatus(input)));
  if (request.fVersion) return Print(VersionText());
  if (request.fAction == TFenceAction::faValidateAll && !check.fErrors.empty()) {
    for (const std::string& error : check.fErrors) log.Error(error);
    return UsageFailure(log, {"validate-all failed"});
  }
  if (!check.fErrors.empty()) return UsageFailure(log, check.fErrors);
  if (request.fAction == TFenceAction::faValidateAll) return 0;

  std::string password = request.fPassword.value_or("");
  if (request.fPasswordScript) {
    log.Info("Running the password script");
    TScriptResult script = RunPasswordScript(*request.fPasswordScript, request.Ms(oiLoginTimeout));
    if (script.fOk) log.SetSecret(script.fPassword);
    // Never passed through as it is: masked, at debug level, like the switch's text.
    for (const std::string& line : script.fErrorLines) log.Debug("Password script: " + line);
    if (!script.fOk) {
      log.Error(script.fError);
      return 1;
    }
    password = std::move(script.fPassword);
  }
  return RunFence(request, password, log, start);
}
