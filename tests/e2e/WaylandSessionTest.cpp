// The built panel as a native Wayland client of a private headless weston
// (QT_QPA_PLATFORM and DISPLAY unset, as on a Wayland desktop without X),
// driven the only way a headless compositor allows, through the accessibility
// bus as assistive technology drives it: the typical session of the X11 test,
// login and every outlet button in turn, then the end.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "AccessibilityBus.h"
#include "ChildProcess.h"
#include "PanelLeaks.h"
#include "ScratchDir.h"
#include "ScreenReader.h"
#include "SimulatedSwitch.h"
#include "Weston.h"

namespace {

using namespace E2e;
using namespace TestSupport;

constexpr const char* cAddress = "127.0.0.33";
constexpr const char* cUser = "operator";
constexpr const char* cPassword = "Wl7mQz4Rn";

TEST(WaylandSession, LoginAndEveryOutletUnderWeston) {
  const TScratchDir Runtime;
  ASSERT_FALSE(Runtime.Path().empty());
  TWeston Weston;
  std::string Error;
  // The only skip: a machine where weston cannot run at all.
  if (!Weston.Start(Runtime.Path(), Error)) GTEST_SKIP() << "weston cannot start here: " << Error;
  TAccessibilityBus Bus;
  ASSERT_TRUE(Bus.Start(Runtime.Path(), Error)) << Error;
  TSimulatedSwitch Switch;
  ASSERT_EQ(Switch.Start({"--listen", std::string(cAddress) + ":1234", "--user", cUser},
                         {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
            "");

  // Qt chooses the platform itself; WAYLAND_DEBUG shows what it speaks.
  std::vector<std::string> Env = Bus.Env();
  Env.insert(Env.end(), {"WAYLAND_DISPLAY=" + Weston.Socket(), "WAYLAND_DEBUG=1", "DISPLAY", "QT_QPA_PLATFORM",
                         "XDG_SESSION_TYPE", PanelLeakOptions()});
  TChildProcess Panel;
  ASSERT_TRUE(Panel.Start({PLUGBOARD_PATH}, Env));
  const TScreenReader Reader(Bus.Env(), Panel.Pid());
  const std::vector<TAccessibleObject> Tree = Reader.Tree(&Error);
  ASSERT_FALSE(Tree.empty()) << Error << Panel.Errors().substr(0, 4000);

  // A Wayland client: its window's title and app id, and a buffer shown.
  const std::string Said = Panel.Errors();
  EXPECT_NE(Said.find(".set_title(\"Demo\")"), std::string::npos);
  EXPECT_NE(Said.find(".set_app_id(\"io.github.plugboard.plugboard\")"), std::string::npos);
  // An object is "wl_surface@12" in the debug log, "wl_surface#12" since libwayland 1.23.
  const auto Logged = [&](const std::string& AObject) {
    return Said.find(AObject + "@") != std::string::npos || Said.find(AObject + "#") != std::string::npos;
  };
  EXPECT_TRUE(Logged("wl_surface"));
  EXPECT_TRUE(Logged(".attach(wl_buffer"));
  EXPECT_EQ(Said.find("xcb"), std::string::npos) << "X11 was tried";

  ASSERT_TRUE(Reader.SetText("Switch address", cAddress, &Error)) << Error;
  ASSERT_TRUE(Reader.SetText("User name", cUser, &Error)) << Error;
  ASSERT_TRUE(Reader.SetText("Password", cPassword, &Error)) << Error;
  ASSERT_TRUE(Reader.Do("Login", "Press", &Error)) << Error;
  ASSERT_TRUE(Switch.WaitForLog("#1 login accepted for operator")) << Switch.Log();

  // Every outlet button in turn, each line seen before the next press.
  const std::vector<std::pair<std::string, std::string>> Outlets{
      {"Outlet 1 on", "port 1 1"},  {"Outlet 1 off", "port 1 0"}, {"Outlet 2 on", "port 2 1"},
      {"Outlet 2 off", "port 2 0"}, {"Outlet 3 on", "port 3 1"},  {"Outlet 3 off", "port 3 0"},
      {"Outlet 4 on", "port 4 1"},  {"Outlet 4 off", "port 4 0"}};
  for (const auto& [Button, Line] : Outlets) {
    ASSERT_TRUE(Reader.Do(Button, "Press", &Error)) << Error;
    ASSERT_TRUE(Switch.WaitForLog("#1 command: " + Line)) << Button << "\n" << Switch.Log();
  }
  std::vector<std::string> Expected{"login operator ***"};
  for (const auto& Outlet : Outlets) Expected.push_back(Outlet.second);
  EXPECT_EQ(Switch.Commands(), Expected);
  EXPECT_TRUE(WaitUntil([&] { return Reader.Text("Switch output").find("Port 4 OFF") != std::string::npos; },
                        cPatienceMs, std::chrono::milliseconds(200)))
      << Reader.Text("Switch output");
  EXPECT_NE(Reader.Text("Switch output").find("Plugboard simulated power switch"), std::string::npos);

  // Ended as a session ends it: disconnected, exit code 0.
  Panel.Signal(SIGTERM);
  EXPECT_EQ(Panel.WaitExit(), 0) << Panel.Errors().substr(Panel.Errors().size() > 4000 ? Panel.Errors().size() - 4000 : 0);
  EXPECT_TRUE(Switch.WaitForLog("#1 closed by the client")) << Switch.Log();
  EXPECT_EQ(Switch.Log().find(cPassword), std::string::npos);
  EXPECT_EQ(Panel.Output().find(cPassword), std::string::npos);
  EXPECT_EQ(Panel.Errors().find(cPassword), std::string::npos);
}

}  // namespace
