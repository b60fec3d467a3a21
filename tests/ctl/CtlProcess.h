#pragma once
// The fixture of plugboard-ctl's process tests: the built program run to its
// end against the built simulator, which serves two switches (cSwitchA,
// cSwitchB) and reads the password from the same file as plugboard-ctl, so
// that it never is an argument of either. Nothing listens on cNobody.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"

namespace CtlTest {

inline constexpr const char* cPassword = "Pl8g-s3cret-6071";
inline constexpr const char* cSwitchA = "127.0.0.60";
inline constexpr const char* cSwitchB = "127.0.0.62";
inline constexpr const char* cNobody = "127.0.0.61";

class CtlProcess : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(PasswordFile()) << cPassword << "\n";
    ::chmod(PasswordFile().c_str(), 0600);  // others may not read it: no warning
    // A refused login leaves the connection open (as some switches do): what
    // plugboard-ctl makes of the replies decides here, not the switch's close.
    ASSERT_EQ(fSwitch.Start({"--listen", cSwitchA, "--listen", cSwitchB, "--user", "admin", "--password-file",
                             PasswordFile(), "--login-attempts", "1000"}),
              "");
  }
  void TearDown() override { std::remove(PasswordFile().c_str()); }

  static std::string PasswordFile() { return testing::TempDir() + "ctl-test-" + std::to_string(::getpid()) + ".pw"; }

  /// Runs plugboard-ctl to its end, standard input AInput (not a terminal),
  /// without PLUGBOARD_PASSWORD unless AEnv sets it.
  static TestSupport::TToolRun Run(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {},
                                   const std::string& AInput = "") {
    std::vector<std::string> argv{CTL_PATH};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    std::vector<std::string> env{"PLUGBOARD_PASSWORD"};
    env.insert(env.end(), AEnv.begin(), AEnv.end());
    return TestSupport::RunTool(argv, env, AInput);
  }

  TestSupport::TSimulatedSwitch fSwitch;
};

/// ALines after the login line, as the simulator logs them.
inline std::vector<std::string> WithLogin(std::vector<std::string> ALines) {
  ALines.insert(ALines.begin(), "login admin ***");
  return ALines;
}

}  // namespace CtlTest
