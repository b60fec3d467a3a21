// The simulator against a Telnet client we did not write: Debian's telnet on a pty.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "SimTestClient.h"

namespace SwitchSimTest {
namespace {

// The echo check in the test looks for eight asterisks, one for each character here, so a password
// of another length needs that expectation changed with it.
constexpr char cPassword[] = "Tn-4q7#z";

// The telnet client on the master side of a pseudo-terminal, as a user would run it.
class TTelnetOnPty {
 public:
  // Runs also when a failed ASSERT leaves the test early. SIGKILL cannot be ignored, so the
  // waitpid behind it does not hang, and it reaps the child so that no zombie stays behind.
  ~TTelnetOnPty() {
    if (fPid > 0) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
    }
    if (fMaster >= 0) close(fMaster);
  }
  // forkpty makes the pseudo-terminal's slave side the child's standard input, output and
  // controlling terminal and leaves the master in fMaster. True means only that the fork worked:
  // if execl fails, the child exits and the next ReadUntil fails.
  bool Start(const char* AAddress) {
    fPid = forkpty(&fMaster, nullptr, nullptr, nullptr);
    if (fPid < 0) return false;
    if (fPid == 0) {
      setenv("TERM", "vt100", 1);
      execl(TELNET_CLIENT_PATH, "telnet", AAddress, "1234", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test process.
      _exit(127);
    }
    return true;
  }
  /// Types AText as keystrokes.
  bool Type(const std::string& AText) {
    return write(fMaster, AText.data(), AText.size()) == static_cast<ssize_t>(AText.size());
  }
  // Searches all output since the start, so text that is already there returns true without
  // another read.
  bool ReadUntil(const std::string& AText) {
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::cPatience;
    while (fScreen.find(AText) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{fMaster, POLLIN, 0};
      // The time left is worked out anew each turn, so output that trickles in cannot extend the
      // wait. The check for zero or less comes first because poll takes a negative timeout as no
      // limit.
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[1024];
      const ssize_t got = read(fMaster, buffer, sizeof buffer);
      // Once the client has gone, Linux reports EIO on the master rather than an end of file, so
      // both count as the end.
      if (got <= 0) return false;
      fScreen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  std::string fScreen;

 private:
  pid_t fPid = -1;
  int fMaster = -1;
};

TEST(SwitchWithDebianTelnet, NegotiatesLogsInAndSwitchesAnOutlet) {
  if (access(TELNET_CLIENT_PATH, X_OK) != 0) {
    GTEST_SKIP() << TELNET_CLIENT_PATH << " is missing; install Debian's telnet package to run this test";
  }
  TSimulatedSwitch sim;
  sim.Launch({"--listen", "127.0.0.25"}, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
  ASSERT_TRUE(sim.WaitForLog("listening on 127.0.0.25:1234")) << sim.Errors();

  TTelnetOnPty telnet;
  ASSERT_TRUE(telnet.Start("127.0.0.25"));
  ASSERT_TRUE(telnet.ReadUntil("Type help for the list of commands.")) << telnet.fScreen;
  // The terminal type comes with telnet's answers to the switch's requests.
  ASSERT_TRUE(sim.WaitForLog("#1 terminal type ")) << sim.Log();

  ASSERT_TRUE(telnet.Type(std::string("login admin ") + cPassword + "\r"));
  ASSERT_TRUE(telnet.ReadUntil("Login OK.")) << telnet.fScreen;
  ASSERT_TRUE(telnet.Type("port 2 1\r"));
  ASSERT_TRUE(telnet.ReadUntil("Port 2 ON")) << telnet.fScreen;
  ASSERT_TRUE(telnet.Type("status\r"));
  // The colon matters: "Port 2 ON" from the command before is still in fScreen and must not pass
  // for the status reply.
  ASSERT_TRUE(telnet.ReadUntil("Port 2: ON")) << telnet.fScreen;

  EXPECT_TRUE(sim.WaitForLog("#1 outlet 2 OFF -> ON")) << sim.Log();
  EXPECT_NE(sim.Log().find("#1 command: login admin ***\n"), std::string::npos) << sim.Log();
  EXPECT_NE(sim.Log().find("#1 login accepted for admin"), std::string::npos);
  // The switch echoes (telnet accepted WILL ECHO), with the password masked.
  EXPECT_NE(telnet.fScreen.find("login admin ********"), std::string::npos) << telnet.fScreen;
  EXPECT_EQ(telnet.fScreen.find(cPassword), std::string::npos) << telnet.fScreen;
  EXPECT_EQ(sim.Log().find(cPassword), std::string::npos);

  ASSERT_TRUE(telnet.Type("quit\r"));
  EXPECT_TRUE(sim.WaitForLog("#1 closed after quit")) << sim.Log();
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.WaitExit(), 0);
}

}  // namespace
}  // namespace SwitchSimTest
