#pragma once
// A program run by a test as a child process: its standard output and error
// go to memory files (a chatty child never blocks on a busy test), every wait
// is for a condition bounded by a generous time-out, and a child still running
// when the object goes away is killed.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "Patience.h"

namespace TestSupport {

class TChildProcess {
 public:
  TChildProcess() = default;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess();

  /// Starts AArgv[0] (a path, no search) with the test's environment plus AEnv
  /// ("NAME=value", overriding; a bare "NAME" removes NAME). AKeepFd, when not
  /// -1, stays open in the child. False when the program could not be started.
  /// A second start begins afresh: the previous output is dropped.
  bool Start(const std::vector<std::string>& AArgv, const std::vector<std::string>& AEnv = {}, int AKeepFd = -1);
  /// Standard input of the next Start: these octets, then end of input
  /// (without it the child shares the test's own).
  void SetInput(std::string AOctets) { fInput = std::move(AOctets); fHasInput = true; }
  /// Waits until standard output holds AText.
  bool WaitForOutput(std::string_view AText, std::chrono::milliseconds ATimeout = cPatience);
  /// Waits for the end; answers the exit code, or -1 for a time-out (the child
  /// is then killed) or a death by signal.
  int WaitExit(std::chrono::milliseconds ATimeout = cPatience);
  bool Running();
  /// Ends a running child with SIGKILL and reaps it.
  void Kill();
  /// Asks a running child to end (SIGTERM) so it can clean up after itself;
  /// kills it when it has not ended within ATimeout.
  void Stop(std::chrono::milliseconds ATimeout = cPatience);
  /// Sends ASignal to a running child.
  void Signal(int ASignal);
  pid_t Pid() const { return fPid; }
  /// After WaitExit: the signal the child died by, 0 when it exited (or was
  /// killed for running out of time).
  int EndSignal() const { return fEndSignal; }
  const std::string& Output();
  const std::string& Errors();

 private:
  void Pump();
  pid_t fPid = -1;
  int fEndSignal = 0;
  int fOutFd = -1;
  int fErrFd = -1;
  std::string fOut;
  std::string fErr;
  std::string fInput;
  bool fHasInput = false;
};

/// True when AName is an executable file in one of PATH's folders; its full path in AFound.
bool FindInPath(const std::string& AName, std::string* AFound = nullptr);

/// Lines of AText that contain AMarker, in order.
std::vector<std::string> LinesWith(const std::string& AText, std::string_view AMarker);

}  // namespace TestSupport
