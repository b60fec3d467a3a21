// The built program itself: started under the offscreen platform and ended by
// SIGTERM, it still goes through its orderly end and exits with code 0; with
// no display to open it ends with code 1 and says why.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "Patience.h"

namespace {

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

TEST(Executable, SigtermEndsItWithExitCodeZero) {
  TestSupport::TChildProcess Panel;
  ASSERT_TRUE(Panel.Start({PLUGBOARD_PATH}, {"QT_QPA_PLATFORM=offscreen"}));

  // The handler is installed first thing; a signal that comes before the
  // event loop runs is kept until it does.
  EXPECT_TRUE(TestSupport::WaitUntil([&] { return CatchesSignal(Panel.Pid(), SIGTERM) || !Panel.Running(); }));
  ASSERT_TRUE(CatchesSignal(Panel.Pid(), SIGTERM)) << "the program never installed its SIGTERM handler: "
                                                   << Panel.Errors();

  Panel.Signal(SIGTERM);
  // -1: it did not end in time (then killed) or ended by a signal.
  EXPECT_EQ(Panel.WaitExit(), 0) << Panel.Errors();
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
