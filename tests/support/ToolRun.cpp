/*
 * Runs a child process to its end and gathers its exit code, output and duration; RunProgram is
 * the same run reduced to the code and standard output.
 */
#include "ToolRun.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace TestSupport {

TToolRun RunTool(const std::vector<std::string>& AArgv, const std::vector<std::string>& AEnv, const std::string& AInput,
                 std::chrono::milliseconds ATimeout) {
  TChildProcess tool;
  tool.SetInput(AInput);
  TToolRun run;
  const auto start = std::chrono::steady_clock::now();
  if (!tool.Start(AArgv, AEnv)) {
    // ADD_FAILURE records the failure without leaving the test, so the caller carries on with the
    // default result, whose code is -1.
    ADD_FAILURE() << "cannot start " << (AArgv.empty() ? std::string("(nothing)") : AArgv.front());
    return run;
  }
  run.fCode = tool.WaitExit(ATimeout);
  // The clock was started before the launch, so the time includes starting the program but not
  // copying its output.
  run.fTook = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  run.fOut = tool.Output();
  run.fErr = tool.Errors();
  return run;
}

int RunProgram(const std::vector<std::string>& AArgv, std::string* AOutput, const std::vector<std::string>& AEnv,
               std::chrono::milliseconds ATimeout) {
  TToolRun run = RunTool(AArgv, AEnv, "", ATimeout);
  if (AOutput != nullptr) *AOutput = std::move(run.fOut);
  return run.fCode;
}

}  // namespace TestSupport
