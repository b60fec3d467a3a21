#pragma once
// A program run to its end, as a script runs it: its standard input a given
// text (never the test's terminal), and what it wrote, its exit code and how
// long it took kept for the test to compare. One way for our tools and for the
// programs a test asks (gzip, xmllint, cibadmin, pm, ...).

#include <chrono>
#include <string>
#include <vector>

#include "Patience.h"

namespace TestSupport {

struct TToolRun {
  int fCode = -1;  // -1: it ran out of time (and was killed) or died by a signal
  std::string fOut;
  std::string fErr;
  std::chrono::milliseconds fTook{0};
};

/// Runs AArgv (AArgv[0] a path) with the test's environment changed by AEnv
/// (as TChildProcess::Start) and standard input AInput, and waits for its end.
/// A program that cannot be started fails the running test.
TToolRun RunTool(const std::vector<std::string>& AArgv, const std::vector<std::string>& AEnv = {},
                 const std::string& AInput = "", std::chrono::milliseconds ATimeout = cPatience);

/// RunTool for a program a test only asks something: its exit code (-1 on a
/// time-out or signal), and its standard output in AOutput when given.
int RunProgram(const std::vector<std::string>& AArgv, std::string* AOutput = nullptr,
               const std::vector<std::string>& AEnv = {}, std::chrono::milliseconds ATimeout = cPatience);

}  // namespace TestSupport
