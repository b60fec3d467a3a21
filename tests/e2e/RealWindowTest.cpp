// The built panel in a real window on a private X server, driven from outside
// by xdotool as a user would: keyboard focus and tab order, the masked
// password field, the failure box before Login, and the exit code after the
// window was closed the way a window manager closes it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PanelLeaks.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"
#include "XDisplay.h"

namespace {

using namespace E2e;
using namespace TestSupport;
using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* cUser = "operator";
/// Two passwords of the same length: a masked field shows them alike.
constexpr const char* cFirstPassword = "Qz3rTy7u";
constexpr const char* cPassword = "Pw8kLmN2";
/// The layout's design width; the panel scales it with its font.
constexpr double cDesignWidth = 437.0;
/// Longer than the caret's blink period: a field whose pixels hold still this
/// long has settled and shows no caret.
constexpr std::chrono::milliseconds cSettled{1500};

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindInPath("Xvfb") || !FindInPath("xdotool", &fXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    std::string Error;
    ASSERT_TRUE(fXvfb.Start(Error)) << Error;
    fX = std::make_unique<TXClient>(fXvfb.Name());
    ASSERT_TRUE(fX->Open()) << "cannot open " << fXvfb.Name();
  }

  /// Runs xdotool on our display; answers whether it succeeded.
  bool Xdo(std::vector<std::string> AArgs, std::string* AOutput = nullptr) {
    AArgs.insert(AArgs.begin(), fXdotool);
    return RunProgram(AArgs, AOutput, {"DISPLAY=" + fXvfb.Name()}) == 0;
  }

  void StartPanel(const std::vector<std::string>& AArgs = {}) {
    // Qt's platform libraries (D-Bus, fontconfig, xcb) keep allocations to the
    // end of the process; those, and only those, are not the panel's leaks.
    std::vector<std::string> Argv{PLUGBOARD_PATH};
    Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
    ASSERT_TRUE(fPanel.Start(Argv, {"DISPLAY=" + fXvfb.Name(), "QT_QPA_PLATFORM=xcb", PanelLeakOptions()}));
  }

  /// The visible window whose title matches ATitle (a regular expression); 0 if none came.
  unsigned long WaitForWindow(const std::string& ATitle) {
    std::string Found;
    if (!Xdo({"search", "--sync", "--onlyvisible", "--name", ATitle}, &Found)) return 0;
    return std::strtoul(Found.c_str(), nullptr, 10);
  }

  bool WaitUntilNoWindow(const std::string& ATitle) {
    return WaitUntil([&] { return !Xdo({"search", "--onlyvisible", "--name", ATitle}); }, cPatienceMs, 50ms);
  }

  /// Gives AWindow the keyboard focus, as a click into it would.
  bool Focus(unsigned long AWindow) { return Xdo({"windowfocus", "--sync", std::to_string(AWindow)}); }

  bool Keys(const std::vector<std::string>& AKeys) {
    std::vector<std::string> Args{"key", "--delay", "40"};
    Args.insert(Args.end(), AKeys.begin(), AKeys.end());
    return Xdo(Args);
  }

  bool Type(const std::string& AText) { return Xdo({"type", "--delay", "40", AText}); }

  /// A control's place from the layout, scaled as the panel scaled its window.
  TRect Scaled(unsigned long AWindow, TRect ADesign) {
    int Width = 0, Height = 0;
    EXPECT_TRUE(fX->Size(AWindow, Width, Height));
    const double Scale = Width / cDesignWidth;
    const auto S = [Scale](int AValue) { return static_cast<int>(AValue * Scale + 0.5); };
    return {S(ADesign.Left), S(ADesign.Top), S(ADesign.Width), S(ADesign.Height)};
  }

  /// Waits until the selection ASelection holds ANeedle; answers what it held last.
  std::string WaitForSelection(const std::string& ANeedle, const char* ASelection) {
    std::string Text;
    WaitUntil(
        [&] {
          Text = fX->Selection(ASelection);
          return Text.find(ANeedle) != std::string::npos;
        },
        cPatienceMs, 50ms);
    return Text;
  }

  /// Copies all of the focused control's text (Ctrl+A, Ctrl+C) until the
  /// clipboard holds ANeedle: text that is still on its way to the control
  /// gets copied by a later round. Answers what the clipboard held last.
  std::string CopyUntil(const std::string& ANeedle) {
    std::string Text;
    WaitUntil(
        [&] {
          if (!Keys({"ctrl+a", "ctrl+c"})) return true;  // xdotool failed: no later round helps
          Text = fX->Selection("CLIPBOARD");
          return Text.find(ANeedle) != std::string::npos;
        },
        cPatienceMs, 200ms);
    return Text;
  }

  /// Pixels of ARect once they changed from AOther and then held still for cSettled.
  std::vector<std::uint32_t> SettledCapture(unsigned long AWindow, TRect ARect,
                                            const std::vector<std::uint32_t>& AOther) {
    std::vector<std::uint32_t> Last = fX->Capture(AWindow, ARect);
    auto Since = TClock::now();
    const bool Settled = WaitUntil(
        [&] {
          std::vector<std::uint32_t> Now = fX->Capture(AWindow, ARect);
          if (Now == Last && Now != AOther) return TClock::now() - Since >= cSettled;
          Last = std::move(Now);
          Since = TClock::now();
          return false;
        },
        cPatienceMs, 100ms);
    return Settled ? Last : std::vector<std::uint32_t>{};
  }

  bool WaitForCapture(unsigned long AWindow, TRect ARect, const std::vector<std::uint32_t>& AExpected) {
    return WaitUntil([&] { return fX->Capture(AWindow, ARect) == AExpected; }, cPatienceMs, 100ms);
  }

  // Declared in start order: torn down in reverse, the X server last.
  std::string fXdotool;
  TXvfb fXvfb;
  std::unique_ptr<TXClient> fX;
  TSimulatedSwitch fSwitch;
  TChildProcess fPanel;
};

TEST_F(RealWindow, TabOrderMaskedPasswordAndExitAfterClose) {
  const std::string Address = "127.0.0.31";
  ASSERT_EQ(fSwitch.Start({"--listen", Address + ":1234", "--user", cUser},
                          {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
            "");
  StartPanel();
  const unsigned long Window = WaitForWindow("^Demo$");
  ASSERT_NE(Window, 0u) << fPanel.Errors();
  ASSERT_TRUE(Focus(Window));

  // Inside the password field, clear of its frame (which shows the focus).
  TRect Password = Scaled(Window, {287, 74, 121, 24});
  Password = {Password.Left + 4, Password.Top + 4, Password.Width - 8, Password.Height - 8};
  const std::vector<std::uint32_t> Empty = SettledCapture(Window, Password, {});
  ASSERT_FALSE(Empty.empty()) << "the window was never drawn";

  // The caret starts in EditIP: the address is typed without moving it.
  ASSERT_TRUE(Type(Address));
  ASSERT_TRUE(Keys({"Tab"}));
  ASSERT_TRUE(Type(cUser));
  ASSERT_TRUE(Keys({"Tab"}));
  ASSERT_TRUE(Type(cFirstPassword));
  ASSERT_TRUE(Keys({"Tab"}));
  // Unfocused, so no caret: the field shows the masked first password.
  const std::vector<std::uint32_t> FirstShown = SettledCapture(Window, Password, Empty);
  ASSERT_FALSE(FirstShown.empty()) << "the password field never showed what was typed";

  // Another password of the same length looks exactly the same.
  ASSERT_TRUE(Keys({"shift+Tab", "ctrl+a"}));
  ASSERT_TRUE(Type(cPassword));
  ASSERT_TRUE(Keys({"Tab"}));
  EXPECT_TRUE(WaitForCapture(Window, Password, FirstShown)) << "the password field shows the text it holds";

  // Login, then every outlet button in turn, each one Tab further.
  ASSERT_TRUE(Keys({"space"}));
  ASSERT_TRUE(fSwitch.WaitForLog("#1 login accepted for operator")) << fSwitch.Log();
  ASSERT_TRUE(Keys({"Tab", "space", "Tab", "space", "Tab", "space", "Tab", "space", "Tab", "space", "Tab", "space",
                    "Tab", "space", "Tab", "space"}));
  ASSERT_TRUE(fSwitch.WaitForLog("#1 command: port 4 0")) << fSwitch.Log();
  const std::vector<std::string> Commands = LinesWith(fSwitch.Log(), "#1 command: ");
  const std::vector<std::string> Expected{"login operator ***", "port 1 1", "port 1 0", "port 2 1", "port 2 0",
                                          "port 3 1", "port 3 0", "port 4 1", "port 4 0"};
  ASSERT_EQ(Commands.size(), Expected.size()) << fSwitch.Log();
  for (std::size_t I = 0; I < Expected.size(); ++I)
    EXPECT_NE(Commands[I].find("#1 command: " + Expected[I]), std::string::npos) << Commands[I];

  // Next comes the output box (its text holds the switch's answers) ...
  ASSERT_TRUE(Keys({"Tab"}));
  const std::string Memo = CopyUntil("Port 4 OFF");
  EXPECT_NE(Memo.find("Plugboard simulated power switch"), std::string::npos) << Memo;
  EXPECT_NE(Memo.find("Port 4 OFF"), std::string::npos) << Memo;
  // ... and then EditIP again.
  ASSERT_TRUE(Keys({"Tab"}));
  EXPECT_EQ(CopyUntil(Address), Address);

  // Closed as a window manager closes it: disconnects and exits with 0.
  ASSERT_TRUE(fX->SendDeleteWindow(Window));
  EXPECT_EQ(fPanel.WaitExit(), 0) << fPanel.Errors();
  EXPECT_TRUE(fSwitch.WaitForLog("#1 closed by the client")) << fSwitch.Log();

  for (const char* Secret : {cFirstPassword, cPassword}) {
    EXPECT_EQ(fSwitch.Log().find(Secret), std::string::npos);
    EXPECT_EQ(fPanel.Output().find(Secret), std::string::npos);
    EXPECT_EQ(fPanel.Errors().find(Secret), std::string::npos);
  }
}

TEST_F(RealWindow, OutletButtonBeforeLoginShowsNotConnectedBox) {
  // The panel reads no command line: Qt's own options change nothing either.
  StartPanel({"-qwindowtitle", "Renamed", "-qwindowgeometry", "90x40+0+0"});
  const unsigned long Window = WaitForWindow("^Demo$");
  ASSERT_NE(Window, 0u) << fPanel.Errors();
  EXPECT_FALSE(Xdo({"search", "--onlyvisible", "--name", "Renamed"}));
  int WindowWidth = 0, WindowHeight = 0;
  ASSERT_TRUE(fX->Size(Window, WindowWidth, WindowHeight));
  EXPECT_GE(WindowWidth, 437);
  EXPECT_GE(WindowHeight, 345);
  ASSERT_TRUE(Focus(Window));

  // "ON" beside "Port 1:", clicked with the mouse.
  const TRect On = Scaled(Window, {53, 125, 41, 25});
  ASSERT_TRUE(Xdo({"mousemove", "--window", std::to_string(Window), "--sync",
                   std::to_string(On.Left + On.Width / 2), std::to_string(On.Top + On.Height / 2), "click", "1"}));

  // The failure box is captioned with the executable's name (searched for by title).
  const unsigned long Box = WaitForWindow("^plugboard$");
  ASSERT_NE(Box, 0u) << fPanel.Errors();
  ASSERT_TRUE(Focus(Box));
  int Width = 0, Height = 0;
  ASSERT_TRUE(fX->Size(Box, Width, Height));
  // Its text sits right of the error icon, in the upper part; the box lets
  // the mouse select it, and a triple click selects it whole, which puts it
  // in the PRIMARY selection.
  ASSERT_TRUE(Xdo({"mousemove", "--window", std::to_string(Box), "--sync", std::to_string(Width * 6 / 10),
                   std::to_string(Height * 23 / 100), "click", "--repeat", "3", "--delay", "80", "1"}));
  EXPECT_EQ(WaitForSelection("Not Connected", "PRIMARY"), "Not Connected.");

  // OK ends the box; the window carries on and closes normally.
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(WaitUntilNoWindow("^plugboard$"));
  EXPECT_TRUE(fPanel.Running());
  ASSERT_TRUE(fX->SendDeleteWindow(Window));
  EXPECT_EQ(fPanel.WaitExit(), 0) << fPanel.Errors();
}

}  // namespace
