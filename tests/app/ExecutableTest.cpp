// The built program itself: started under the offscreen platform and ended by
// SIGTERM, it still goes through its orderly end and exits with code 0; with
// no display to open it ends with code 1 and says why.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto Patience = std::chrono::seconds(60);

/// True once APid has a handler of its own for ASignal (its SigCgt mask says so).
bool CatchesSignal(pid_t APid, int ASignal) {
  std::ifstream Status("/proc/" + std::to_string(APid) + "/status");
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long Mask = std::stoull(Line.substr(7), nullptr, 16);
    return (Mask >> (ASignal - 1)) & 1u;
  }
  return false;
}

/// Waits for APid to end; kills it when it takes too long. Answers the wait status, or -1.
int WaitForExit(pid_t APid) {
  const auto Deadline = TClock::now() + Patience;
  int Status = 0;
  while (TClock::now() < Deadline) {
    const pid_t Done = ::waitpid(APid, &Status, WNOHANG);
    if (Done == APid) return Status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(APid, SIGKILL);
  ::waitpid(APid, &Status, 0);
  return -1;
}

TEST(Executable, SigtermEndsItWithExitCodeZero) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char Path[] = PLUGBOARD_PATH;
  char* Argv[] = {Path, nullptr};
  pid_t Pid = 0;
  ASSERT_EQ(::posix_spawn(&Pid, Path, nullptr, nullptr, Argv, environ), 0);

  // The handler is installed first thing; a signal that comes before the
  // event loop runs is kept until it does.
  const auto Deadline = TClock::now() + Patience;
  while (!CatchesSignal(Pid, SIGTERM) && TClock::now() < Deadline && ::waitpid(Pid, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(CatchesSignal(Pid, SIGTERM)) << "the program never installed its SIGTERM handler";

  ASSERT_EQ(::kill(Pid, SIGTERM), 0);
  const int Status = WaitForExit(Pid);
  ASSERT_NE(Status, -1) << "the program did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST(Executable, NoDisplayEndsWithOneAndSaysWhy) {
  struct Case {
    const char* name;
    std::string display;  // "DISPLAY=..." or a bare "DISPLAY" to remove it
  };
  // Display 987 has no server on this machine: nothing answers there.
  const Case Cases[] = {{"no DISPLAY", "DISPLAY"}, {"a display that does not answer", "DISPLAY=:987"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.name);
    TestSupport::TChildProcess Panel;
    ASSERT_TRUE(Panel.Start({PLUGBOARD_PATH}, {C.display, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}));
    EXPECT_EQ(Panel.WaitExit(), 1) << Panel.Errors();
    std::string Errors = Panel.Errors();
    while (!Errors.empty() && Errors.back() == '\n') Errors.pop_back();
    const std::string LastLine = Errors.substr(Errors.rfind('\n') + 1);
    EXPECT_EQ(LastLine.rfind("plugboard: ", 0), 0u) << Errors;
  }
}

}  // namespace
