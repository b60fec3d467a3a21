// The typical use, step by step, through the real window and its real client,
// against the simulated switch running as a separate program on its own
// loopback address: log in, see the greeting, switch outlet 2 on, close.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "BoxCatcher.h"
#include "FormMain.h"
#include "QtTestSupport.h"
#include "SimulatedSwitch.h"

namespace {

using TestSupport::TSimulatedSwitch;

constexpr const char* cAddress = "127.0.0.30";
constexpr const char* cUser = "operator";
constexpr const char* cPassword = "Xq7rPlugPass";
constexpr const char* cGreeting = "Plugboard simulated power switch";

/// Position of the first log line holding AText, or npos.
std::size_t LogPosition(const std::string& ALog, const std::string& AText) { return ALog.find(AText); }

/// Waits until the switch has logged AText, serving the window's events
/// meanwhile: the reader's hand-overs (and so the replies to the switch's
/// negotiation) run on this thread.
bool SwitchLogs(TSimulatedSwitch& ASwitch, const std::string& AText) {
  return PumpUntil([&] { return ASwitch.Log().find(AText) != std::string::npos; });
}

/// The simulated switch at AAddress:1234, user cUser, password cPassword; empty, or why not.
std::string StartSwitch(TSimulatedSwitch& ASwitch, const char* AAddress) {
  return ASwitch.Start({"--listen", std::string(AAddress) + ":1234", "--user", cUser},
                       {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword});
}

/// Types the address, the user name and APassword into their fields, key by key.
void TypeLogin(TFormMain& AForm, const char* AAddress, const char* APassword) {
  QTest::keyClicks(AForm.EditIP, AAddress);
  QTest::keyClicks(AForm.EditUser, cUser);
  QTest::keyClicks(AForm.EditPassword, APassword);
}

TEST(TypicalUse, LoginGreetingOutletTwoOnAndClose) {
  TSimulatedSwitch Switch;
  ASSERT_EQ(StartSwitch(Switch, cAddress), "");

  TFormMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));

  // 1. The user enters address, user name and password.
  TypeLogin(Form, cAddress, cPassword);
  ASSERT_EQ(Form.EditIP->text(), cAddress);

  // Connected after the window's own handler, so it runs once that handler
  // has written the login line and returned.
  bool LoginHandlerReturned = false;
  bool MemoChangedBeforeLoginReturned = false;
  QObject::connect(Form.ButtonLogin, &QPushButton::clicked, [&] { LoginHandlerReturned = true; });
  QObject::connect(Form.MemoOutput, &QPlainTextEdit::textChanged, [&] {
    if (!LoginHandlerReturned) MemoChangedBeforeLoginReturned = true;
  });

  // 2.-3. Login connects and sends the login line at once.
  QTest::mouseClick(Form.ButtonLogin, Qt::LeftButton);
  ASSERT_TRUE(LoginHandlerReturned);
  ASSERT_TRUE(SwitchLogs(Switch, "#1 command: login operator ***")) << Switch.Log();
  EXPECT_TRUE(SwitchLogs(Switch, "#1 login accepted for operator")) << Switch.Log();

  // 4.-5. The greeting is shown, and only after the login line went out.
  EXPECT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains(cGreeting); }))
      << Form.MemoOutput->toPlainText().toStdString();
  EXPECT_FALSE(MemoChangedBeforeLoginReturned);
  // The terminal type is reported as "dumb"; the switch read it after the
  // login line, so the login line was the first thing on the wire.
  ASSERT_TRUE(SwitchLogs(Switch, "#1 terminal type dumb")) << Switch.Log();
  {
    const std::string Log = Switch.Log();
    const std::vector<std::string> Received = TestSupport::LinesWith(Log, "#1 ");
    std::vector<std::string> FromClient;
    for (const auto& Line : Received)
      if (Line.find("#1 command:") != std::string::npos || Line.find("#1 terminal type") != std::string::npos ||
          Line.find("#1 refused") != std::string::npos)
        FromClient.push_back(Line);
    ASSERT_FALSE(FromClient.empty());
    EXPECT_NE(FromClient.front().find("#1 command: login operator ***"), std::string::npos) << Log;
    EXPECT_LT(LogPosition(Log, "#1 command: login"), LogPosition(Log, "#1 terminal type dumb")) << Log;
  }
  EXPECT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains("Login OK."); }))
      << Form.MemoOutput->toPlainText().toStdString();

  // 6. "ON" beside "Port 2:" sends "port 2 1"; the switch's answer is shown.
  QTest::mouseClick(Form.ButtonP2ON, Qt::LeftButton);
  EXPECT_TRUE(SwitchLogs(Switch, "#1 command: port 2 1")) << Switch.Log();
  EXPECT_TRUE(SwitchLogs(Switch, "#1 outlet 2 OFF -> ON")) << Switch.Log();
  EXPECT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains("Port 2 ON"); }))
      << Form.MemoOutput->toPlainText().toStdString();

  // 7. Closing the window disconnects; the switch sees the end of the stream.
  EXPECT_TRUE(Form.close());
  EXPECT_FALSE(Form.IdTelnet1->Connected());
  EXPECT_TRUE(SwitchLogs(Switch, "#1 closed by the client")) << Switch.Log();

  // The password went out only inside the login line.
  EXPECT_FALSE(Form.MemoOutput->toPlainText().contains(cPassword));
  EXPECT_EQ(Switch.Log().find(cPassword), std::string::npos);
  EXPECT_EQ(Switch.Errors().find(cPassword), std::string::npos);
}

// A wrong password: the switch answers and closes, as switches do; the
// panel shows the answer, and once it has noticed the close, Login again
// with the right password connects anew, and an outlet is switched.
TEST(TypicalUse, WrongPasswordThenLoginAgainAndSwitch) {
  constexpr const char* Address = "127.0.0.32";
  constexpr const char* WrongPassword = "Xq7rPlugPasz";
  TSimulatedSwitch Switch;
  ASSERT_EQ(StartSwitch(Switch, Address), "");
  TBoxCatcher Boxes;
  TFormMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));

  TypeLogin(Form, Address, WrongPassword);
  QTest::mouseClick(Form.ButtonLogin, Qt::LeftButton);
  ASSERT_TRUE(SwitchLogs(Switch, "#1 login refused for operator")) << Switch.Log();
  EXPECT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains("Error: login failed"); }))
      << Form.MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(SwitchLogs(Switch, "#1 closed after quit")) << Switch.Log();
  ASSERT_TRUE(PumpUntil([&] { return !Form.IdTelnet1->Connected(); })) << "the panel never noticed the close";

  // The user corrects the password and presses Login again.
  Form.EditPassword->selectAll();
  QTest::keyClicks(Form.EditPassword, cPassword);
  QTest::mouseClick(Form.ButtonLogin, Qt::LeftButton);
  ASSERT_TRUE(SwitchLogs(Switch, "#2 login accepted for operator")) << Switch.Log();
  QTest::mouseClick(Form.ButtonP3ON, Qt::LeftButton);
  EXPECT_TRUE(SwitchLogs(Switch, "#2 outlet 3 OFF -> ON")) << Switch.Log();
  EXPECT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains("Port 3 ON"); }))
      << Form.MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(Boxes.Texts().empty()) << "a failure box came up: " << Boxes.Texts().front().toStdString();

  EXPECT_TRUE(Form.close());
  EXPECT_TRUE(SwitchLogs(Switch, "#2 closed by the client")) << Switch.Log();
  for (const char* Secret : {WrongPassword, cPassword}) EXPECT_EQ(Switch.Log().find(Secret), std::string::npos);
}

}  // namespace
