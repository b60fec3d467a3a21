// The built panel in a real window on a private X server, met as a screen
// reader meets it: over the accessibility bus (AT-SPI) of its own, the tree
// of roles, names and descriptions, the failure box as an alert, Login and an
// outlet pressed through their actions while the switch sees the lines, what
// the reader hears of the switch's replies; and every event on the bus while
// a password is typed, none of which may carry a character of it.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AccessibilityBus.h"
#include "ChildProcess.h"
#include "PanelLeaks.h"
#include "ScratchDir.h"
#include "ScreenReader.h"
#include "SimulatedSwitch.h"
#include "ToolRun.h"
#include "XDisplay.h"

namespace {

using namespace E2e;
using namespace TestSupport;
using namespace std::chrono_literals;

constexpr const char* cAddress = "127.0.0.34";
constexpr const char* cUser = "operator";
constexpr const char* cPassword = "Sr5tVb8Kq";

class ScreenReader : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fRuntime.Path().empty());
    // No skip: these run wherever the tests run (scripts/install-deps.sh
    // and install-test-deps.sh install all they need).
    ASSERT_TRUE(FindInPath("xdotool", &fXdotool)) << "needs xdotool";
    std::string Error;
    ASSERT_TRUE(fXvfb.Start(Error)) << Error;
    ASSERT_TRUE(fBus.Start(fRuntime.Path(), Error)) << Error;
  }

  void StartPanel() {
    std::vector<std::string> Env = fBus.Env();
    Env.insert(Env.end(), {"DISPLAY=" + fXvfb.Name(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY", PanelLeakOptions()});
    ASSERT_TRUE(fPanel.Start({PLUGBOARD_PATH}, Env));
    fReader = std::make_unique<TScreenReader>(fBus.Env(), fPanel.Pid());
  }

  bool Xdo(std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), fXdotool);
    return RunProgram(AArgs, nullptr, {"DISPLAY=" + fXvfb.Name()}) == 0;
  }

  /// The first object of the tree with ARole and AName, or nullptr.
  static const TAccessibleObject* Find(const std::vector<TAccessibleObject>& ATree, const std::string& ARole,
                                       const std::string& AName) {
    const auto Found = std::find_if(ATree.begin(), ATree.end(), [&](const TAccessibleObject& AObject) {
      return AObject.Role == ARole && AObject.Name == AName;
    });
    return Found == ATree.end() ? nullptr : &*Found;
  }

  /// Waits until the tree holds (or, AGone, no longer holds) an object of ARole.
  bool WaitForRole(const std::string& ARole, bool AGone = false) {
    return WaitUntil(
        [&] {
          const std::vector<TAccessibleObject> Tree = fReader->Tree();
          const bool Has = std::any_of(Tree.begin(), Tree.end(),
                                       [&](const TAccessibleObject& AObject) { return AObject.Role == ARole; });
          return Has != AGone;
        },
        cPatienceMs, 100ms);
  }

  // Declared in start order: torn down in reverse.
  const TScratchDir fRuntime;
  std::string fXdotool;
  TXvfb fXvfb;
  TAccessibilityBus fBus;
  TBusListener fListener;
  TSimulatedSwitch fSwitch;
  TChildProcess fPanel;
  std::unique_ptr<TScreenReader> fReader;
};

struct TReadRow {
  const char* Role;
  const char* Name;
  const char* Description;
  const char* Action;  // what a reader may do with it, besides moving the focus there
};

// In tab order: what a reader says of each control, and what it can do.
const TReadRow cControls[] = {
    {"text", "Switch address", "The switch's IP address or host name; the panel connects to its port 1234", ""},
    {"text", "User name", "The user name to log in to the switch with", ""},
    {"password text", "Password", "The password to log in to the switch with", ""},
    {"push button", "Login", "Connects to the switch and logs in with the user name and password", "Press"},
    {"push button", "Outlet 1 on", "Switches outlet 1 of the switch on", "Press"},
    {"push button", "Outlet 1 off", "Switches outlet 1 of the switch off", "Press"},
    {"push button", "Outlet 2 on", "Switches outlet 2 of the switch on", "Press"},
    {"push button", "Outlet 2 off", "Switches outlet 2 of the switch off", "Press"},
    {"push button", "Outlet 3 on", "Switches outlet 3 of the switch on", "Press"},
    {"push button", "Outlet 3 off", "Switches outlet 3 of the switch off", "Press"},
    {"push button", "Outlet 4 on", "Switches outlet 4 of the switch on", "Press"},
    {"push button", "Outlet 4 off", "Switches outlet 4 of the switch off", "Press"},
    {"text", "Switch output", "Everything the switch sends", ""},
    // The labels say what they show.
    {"label", "IP-Adress:", "", ""},
    {"label", "User:", "", ""},
    {"label", "Password:", "", ""},
    {"label", "Port 1:", "", ""},
    {"label", "Port 2:", "", ""},
    {"label", "Port 3:", "", ""},
    {"label", "Port 4", "", ""},
};

TEST_F(ScreenReader, ReadsTheWindowPressesLoginAndAnOutletAndHearsTheReplies) {
  ASSERT_EQ(fSwitch.Start({"--listen", std::string(cAddress) + ":1234", "--user", cUser},
                          {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}),
            "");
  std::string Error;
  ASSERT_TRUE(fListener.Start(fBus.Env(), Error)) << Error;
  StartPanel();
  const std::vector<TAccessibleObject> Tree = fReader->Tree(&Error);
  ASSERT_FALSE(Tree.empty()) << Error << fPanel.Errors();

  // The window, and in it every control with its role, name and description.
  const TAccessibleObject* Window = nullptr;
  for (const TAccessibleObject& Object : Tree)
    if (Object.Depth == 1 && Object.Name == "Demo") Window = &Object;
  ASSERT_NE(Window, nullptr) << "no window named Demo";
  for (const TReadRow& Row : cControls) {
    SCOPED_TRACE(Row.Name);
    const TAccessibleObject* Control = Find(Tree, Row.Role, Row.Name);
    ASSERT_NE(Control, nullptr) << "no " << Row.Role << " named " << Row.Name;
    EXPECT_EQ(Control->Depth, 2);
    EXPECT_EQ(Control->Description, Row.Description);
    if (*Row.Action) {
      EXPECT_NE(std::find(Control->Actions.begin(), Control->Actions.end(), Row.Action), Control->Actions.end());
    }
  }
  EXPECT_EQ(fSwitch.Commands(), std::vector<std::string>{}) << "nothing goes out before Login";

  // An outlet before Login: the failure box is an alert, its text read out,
  // closed with its OK button.
  ASSERT_TRUE(fReader->Do("Outlet 1 on", "Press", &Error)) << Error;
  ASSERT_TRUE(WaitForRole("alert")) << "no alert came";
  const std::vector<TAccessibleObject> WithAlert = fReader->Tree();
  const TAccessibleObject* Alert = Find(WithAlert, "alert", "plugboard");
  ASSERT_NE(Alert, nullptr) << "the alert is not captioned with the program's name";
  EXPECT_NE(Find(WithAlert, "label", "Not Connected."), nullptr);
  ASSERT_TRUE(fReader->Do("OK", "Press", &Error)) << Error;
  ASSERT_TRUE(WaitForRole("alert", true)) << "the alert did not go";

  // Login and an outlet, as the reader does them; the switch sees the lines.
  ASSERT_TRUE(fReader->SetText("Switch address", cAddress, &Error)) << Error;
  ASSERT_TRUE(fReader->SetText("User name", cUser, &Error)) << Error;
  ASSERT_TRUE(fReader->SetText("Password", cPassword, &Error)) << Error;
  ASSERT_TRUE(fReader->Do("Login", "Press", &Error)) << Error;
  ASSERT_TRUE(fSwitch.WaitForLog("#1 login accepted for operator")) << fSwitch.Log();
  ASSERT_TRUE(fReader->Do("Outlet 2 on", "Press", &Error)) << Error;
  ASSERT_TRUE(fSwitch.WaitForLog("#1 outlet 2 OFF -> ON")) << fSwitch.Log();
  EXPECT_EQ(fSwitch.Commands(), (std::vector<std::string>{"login operator ***", "port 2 1"}));
  EXPECT_TRUE(WaitUntil([&] { return fReader->Text("Switch output").find("Port 2 ON") != std::string::npos; },
                        cPatienceMs, 200ms))
      << fReader->Text("Switch output");

  // What a reader hears of the replies: each arrives as text inserted into
  // the output box, and, where Qt can announce, as an announcement too.
  const auto Heard = [&](const std::string& AType, const std::string& AText) {
    for (const TBusEvent& Event : fListener.Events())
      if (Event.Type == AType && Event.Data.find(AText) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return Heard("object:text-changed:insert", "Port 2 ON"); }, cPatienceMs, 100ms))
      << fListener.Output();
  EXPECT_TRUE(Heard("object:text-changed:insert", "Login OK."));
#if PLUGBOARD_QT_ANNOUNCES
  EXPECT_TRUE(WaitUntil([&] { return Heard("object:announcement", "Port 2 ON"); }, cPatienceMs, 100ms))
      << fListener.Output();
#endif

  fPanel.Signal(SIGTERM);
  EXPECT_EQ(fPanel.WaitExit(), 0) << fPanel.Errors();
  EXPECT_TRUE(fSwitch.WaitForLog("#1 closed by the client")) << fSwitch.Log();
}

// Typed with the keyboard, erased, typed over, and set by assistive
// technology: no event of any kind on the bus carries a character of the
// password (Qt 6.4 sent each one in clear). The passwords' characters appear
// in nothing else the bus carries.
TEST_F(ScreenReader, ThePasswordNeverReachesTheBus) {
  const std::string Typed = "#%&+=@^~";
  const std::string TypedOver = "]{|}[";
  const std::string Set = "!$`";
  std::string Error;
  ASSERT_TRUE(fListener.Start(fBus.Env(), Error)) << Error;
  StartPanel();
  ASSERT_FALSE(fReader->Tree(&Error).empty()) << Error << fPanel.Errors();

  std::string Found;
  ASSERT_EQ(RunProgram({fXdotool, "search", "--sync", "--onlyvisible", "--name", "^Demo$"}, &Found,
                       {"DISPLAY=" + fXvfb.Name()}),
            0);
  ASSERT_TRUE(Xdo({"windowfocus", "--sync", Found.substr(0, Found.find('\n'))}));
  // The caret starts in the address field; two Tabs on, the password.
  ASSERT_TRUE(Xdo({"key", "--delay", "40", "Tab", "Tab"}));
  ASSERT_TRUE(Xdo({"type", "--delay", "40", Typed}));
  ASSERT_TRUE(Xdo({"key", "--delay", "40", "BackSpace", "Home", "Delete", "ctrl+a"}));
  ASSERT_TRUE(Xdo({"type", "--delay", "40", TypedOver}));
  // The bus heard the typing: the caret moved with every key.
  const auto CaretMoves = [&] {
    std::size_t Moves = 0;
    for (const TBusEvent& Event : fListener.Events())
      if (Event.Type == "object:text-caret-moved" && Event.Name == "Password") ++Moves;
    return Moves;
  };
  EXPECT_TRUE(WaitUntil([&] { return CaretMoves() >= Typed.size() + TypedOver.size(); }, cPatienceMs, 100ms))
      << CaretMoves() << " caret moves heard:\n"
      << fListener.Output();
  ASSERT_TRUE(fReader->SetText("Password", Set, &Error)) << Error;

  // The bus carries one application's events in order: once the listener
  // has the user name set after them, it has every event of the password's.
  ASSERT_TRUE(fReader->SetText("User name", "done", &Error)) << Error;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const TBusEvent& Event : fListener.Events())
          if (Event.Type == "object:text-changed:insert" && Event.Name == "User name" && Event.Data == "done") return true;
        return false;
      },
      cPatienceMs, 100ms))
      << fListener.Output();
  EXPECT_EQ(fReader->Text("Password"), "") << "the field's text is read out";

  const std::string Heard = fListener.Output();
  for (const char C : Typed + TypedOver + Set)
    EXPECT_EQ(Heard.find(C), std::string::npos) << "'" << C << "' went over the bus:\n" << Heard;

  fPanel.Signal(SIGTERM);
  EXPECT_EQ(fPanel.WaitExit(), 0) << fPanel.Errors();
}

}  // namespace
