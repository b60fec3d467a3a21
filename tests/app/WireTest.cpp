// The window's handlers against a stand-in switch on a real loopback
// connection: the octets on the wire, the three client states, and ending
// the application while connected. Each test listens on its own address.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "Application.h"
#include "BoxCatcher.h"
#include "FormMain.h"
#include "IdSync.h"
#include "LoopbackSwitch.h"
#include "QtTestSupport.h"
#include "TelnetOctets.h"

using TestSupport::Hex;
using TestSupport::WaitUntil;

namespace {

constexpr int WaitMs = TestSupport::cPatienceMs;

/// Waits, serving the event loop, until connection AIndex has received ACount octets.
bool WaitForOctets(const TLoopbackSwitch& ASwitch, std::size_t AIndex, std::size_t ACount) {
  return PumpUntil([&] { return ASwitch.Received(AIndex).size() >= ACount; });
}

TEST(Wire, LoginThenEveryOutletLine) {
  TLoopbackSwitch Switch("127.0.0.2");
  TFormMain Form;
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.2", QString(), QString());
  ASSERT_TRUE(WaitForOctets(Switch, 0, 9));
  // "login", two blanks, CR LF.
  EXPECT_EQ(Hex(Switch.Received(0)), "6C 6F 67 69 6E 20 20 0D 0A");

  std::string Expected = Switch.Received(0);
  Form.ButtonP1ON->click();
  Expected += "port 1 1\r\n";
  ASSERT_TRUE(WaitForOctets(Switch, 0, Expected.size()));
  EXPECT_EQ(Hex(Switch.Received(0).substr(9)), "70 6F 72 74 20 31 20 31 0D 0A");

  for (const TOutlet& Outlet : Outlets) {
    Form.findChild<QPushButton*>(QString::fromLatin1(Outlet.Button))->click();
    Expected += std::string(Outlet.Line) + "\r\n";
  }
  Form.ButtonP4OFF->click();  // the same line again goes out again
  Expected += "port 4 0\r\n";
  ASSERT_TRUE(WaitForOctets(Switch, 0, Expected.size()));
  EXPECT_EQ(Switch.Received(0), Expected);
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Switch.ConnectionCount(), 1u);
}

// Beyond ASCII a character goes out as '?'. Long lines go out whole, in one
// line, while the stand-in switch reads on its own thread.
TEST(Wire, LoginLineCarriesUserAndPasswordAsTyped) {
  const QString Mebi(1 << 20, QChar(u'a'));
  const std::string MebiOctets(1 << 20, 'a');
  QString MebiMixed;
  std::string MebiMixedOctets;
  for (int I = 0; I < (1 << 20); ++I) {
    const bool Beyond = I % 3 == 0;
    MebiMixed += QChar(static_cast<char16_t>(Beyond ? u'\u00e9' : u'a' + I % 26));
    MebiMixedOctets += Beyond ? '?' : static_cast<char>('a' + I % 26);
  }
  struct TCase {
    const char* Name;
    QString User;
    QString Password;
    std::string Octets;
  };
  const TCase Cases[] = {
      {"no user", QString(), QStringLiteral("secret"), "login  secret\r\n"},
      {"no password", QStringLiteral("admin"), QString(), "login admin \r\n"},
      {"neither", QString(), QString(), "login  \r\n"},
      {"blanks only", QStringLiteral("   "), QStringLiteral(" "), "login " + std::string(3, ' ') + " " + " \r\n"},
      {"blanks around and inside", QStringLiteral(" a b "), QStringLiteral(" c  d "), "login  a b   c  d \r\n"},
      {"beyond ASCII", QStringLiteral("J\u00fcrgen"), QStringLiteral("\u20acuro\u00ff"), "login J?rgen ?uro?\r\n"},
      {"beyond ASCII, more", QStringLiteral("J\u00fcrgen \u00c5ngstr\u00f6m"), QStringLiteral("p\u00e4ss\u20ac\u00ff\u0100"),
       "login J?rgen ?ngstr?m p?ss???\r\n"},
      {"a tab", QStringLiteral("tab\there"), QStringLiteral("x"), "login tab\there x\r\n"},
      {"1 MiB user name", Mebi, QStringLiteral("p"), "login " + MebiOctets + " p\r\n"},
      {"1 MiB password", QStringLiteral("u"), Mebi, "login u " + MebiOctets + "\r\n"},
      {"1 MiB password, a third of it beyond ASCII", QStringLiteral("u"), MebiMixed, "login u " + MebiMixedOctets + "\r\n"},
  };
  TLoopbackSwitch Switch("127.0.0.3");
  TFormMain Form;
  TBoxCatcher Boxes;
  std::size_t Connection = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Login(Form, "127.0.0.3", Case.User, Case.Password);
    ASSERT_TRUE(WaitForOctets(Switch, Connection, Case.Octets.size()));
    const std::string Sent = Switch.Received(Connection);
    EXPECT_EQ(Sent.size(), Case.Octets.size());
    // A megabyte of hex helps nobody.
    EXPECT_TRUE(Sent == Case.Octets) << (Sent.size() < 200 ? Hex(Sent) : std::string("(long)"));
    Form.IdTelnet1->Disconnect(true);
    ++Connection;
  }
  // Characters beyond 16 bits: whatever substitute goes out stays below 128.
  Login(Form, "127.0.0.3", QStringLiteral("\U0001F600"), QStringLiteral("p\U0001D11Ew"));
  ASSERT_TRUE(PumpUntil([&] { return Switch.ClientClosed(Connection) || Switch.Received(Connection).ends_with("\r\n"); }));
  const std::string Sent = Switch.Received(Connection);
  EXPECT_TRUE(Sent.starts_with("login ")) << Hex(Sent);
  for (const unsigned char Octet : Sent) EXPECT_LE(Octet, 127) << Hex(Sent);
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST(Wire, HandlersFollowTheClientState) {
  TLoopbackSwitch Switch("127.0.0.5");
  TFormMain Form;
  Form.show();

  // No transport yet: nothing is sent.
  {
    TBoxCatcher Boxes;
    Form.ButtonP2ON->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Not Connected."));
  }
  EXPECT_EQ(Switch.ConnectionCount(), 0u);

  // Open: a second Login is refused and the connection carries on.
  Login(Form, "127.0.0.5", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(WaitForOctets(Switch, 0, 11));
  {
    TBoxCatcher Boxes;
    Login(Form, "localhost", QStringLiteral("other"), QStringLiteral("pw"));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Already connected."));
  }
  EXPECT_TRUE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->Host(), u"localhost");  // stored for a later attempt
  Form.ButtonP2ON->click();
  ASSERT_TRUE(WaitForOctets(Switch, 0, 21));
  EXPECT_EQ(Switch.Received(0), "login u p\r\nport 2 1\r\n");
  EXPECT_EQ(Switch.ConnectionCount(), 1u);

  // Closed by the switch: once the reader has noticed, nothing is sent.
  Switch.CloseNewest();
  ASSERT_TRUE(PumpUntil([&] { return !Form.IdTelnet1->Connected(); }));
  {
    TBoxCatcher Boxes;
    Form.ButtonP3OFF->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Connection Closed Gracefully."));
  }
  EXPECT_EQ(Switch.Received(0), "login u p\r\nport 2 1\r\n");

  // Login connects anew, with the fields as they are now.
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.5", QStringLiteral("u2"), QStringLiteral("p2"));
  ASSERT_TRUE(WaitForOctets(Switch, 1, 13));
  EXPECT_EQ(Switch.Received(1), "login u2 p2\r\n");
  Form.ButtonP1OFF->click();
  ASSERT_TRUE(WaitForOctets(Switch, 1, 23));
  EXPECT_EQ(Switch.Received(1), "login u2 p2\r\nport 1 0\r\n");
  EXPECT_TRUE(Boxes.Shown.empty());
}

// A mend: a line break pasted into the password field went out inside the
// login line ("login admin S3cret-pw\r\nport 1 0\r\n"): outlet 1 switched by
// a password. A user name or password holding a CR, LF or NUL is refused with
// a failure box like the others, saying why without the value, before
// anything changes: nothing connects or is sent, the host stays as it was, and
// an open connection carries on. In each of the client's three states.
TEST(Wire, ALoginFieldWithALineBreakIsRefusedBeforeAnythingChanges) {
  const QString PasswordFault = QStringLiteral("The password holds a CR, LF or NUL, which the login line cannot carry.");
  const QString UserFault = QStringLiteral("The user name holds a CR, LF or NUL, which the login line cannot carry.");
  struct TField {
    const char* Name;
    QString User;
    QString Password;
    QString Box;
  };
  const TField Fields[] = {
      {"CR LF in the password", QStringLiteral("admin"), QStringLiteral("S3cret-pw\r\nport 1 0"), PasswordFault},
      {"LF in the password", QStringLiteral("admin"), QStringLiteral("S3cret-pw\nport 1 0"), PasswordFault},
      {"CR in the password", QStringLiteral("admin"), QStringLiteral("S3cret-pw\rport 1 0"), PasswordFault},
      {"NUL in the password", QStringLiteral("admin"), QStringLiteral("S3cret-pw") + QChar(u'\0') + QStringLiteral("x"),
       PasswordFault},
      {"NUL in the user name", QStringLiteral("admin") + QChar(u'\0') + QStringLiteral("port 1 0"), QStringLiteral("pw"),
       UserFault},
      {"LF in the user name, CR in the password", QStringLiteral("ad\nmin"), QStringLiteral("p\rw"), UserFault},
  };
  TLoopbackSwitch Switch("127.0.0.14");
  TFormMain Form;
  Form.show();
  TShownBox Other{};  // a failure box of the panel's own, to compare with
  {
    TBoxCatcher Boxes;
    Form.ButtonP1ON->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    Other = Boxes.Shown.front();
  }
  const auto Refused = [&](const char* AAddress) {
    for (const TField& Field : Fields) {
      SCOPED_TRACE(Field.Name);
      TBoxCatcher Boxes;
      Login(Form, AAddress, Field.User, Field.Password);
      ASSERT_EQ(Form.EditPassword->text(), Field.Password);  // the field keeps what it was given
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      const TShownBox& Box = Boxes.Shown.front();
      EXPECT_EQ(Box.Text, Field.Box);
      EXPECT_EQ(Box.Title, Other.Title);
      EXPECT_EQ(Box.Icon, Other.Icon);
      EXPECT_EQ(Box.Buttons, Other.Buttons);
      EXPECT_EQ(Box.Modal, Other.Modal);
    }
  };

  // No transport: nothing connects.
  Refused("127.0.0.14");
  EXPECT_FALSE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->Host(), u"");

  // Open: the connection carries on, nothing more is sent, the host stays.
  {
    TBoxCatcher Boxes;
    Login(Form, "127.0.0.14", QStringLiteral("admin"), QStringLiteral("pw"));
    EXPECT_TRUE(Boxes.Shown.empty());
  }
  ASSERT_TRUE(WaitForOctets(Switch, 0, 16));
  Refused("localhost");
  EXPECT_TRUE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->Host(), u"127.0.0.14");
  Form.ButtonP2ON->click();
  ASSERT_TRUE(WaitForOctets(Switch, 0, 26));
  EXPECT_EQ(Switch.Received(0), "login admin pw\r\nport 2 1\r\n");

  // Closed by the switch: no new connection either.
  Switch.CloseNewest();
  ASSERT_TRUE(PumpUntil([&] { return !Form.IdTelnet1->Connected(); }));
  Refused("127.0.0.14");
  EXPECT_FALSE(Form.IdTelnet1->Connected());

  // The next good Login is the switch's second connection: none came between.
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.14", QStringLiteral("admin"), QStringLiteral("pw2"));
  ASSERT_TRUE(WaitForOctets(Switch, 1, 17));
  EXPECT_EQ(Switch.Received(1), "login admin pw2\r\n");
  EXPECT_EQ(Switch.ConnectionCount(), 2u);
  EXPECT_EQ(Switch.Received(0), "login admin pw\r\nport 2 1\r\n");
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST(Wire, LoginLineComesBeforeAnyReplyAndTheGreetingIsShown) {
  TLoopbackSwitch Switch("127.0.0.6");
  // Greets and asks for the terminal type the moment it accepts.
  Switch.SetGreeting("Welcome\r\n\xFF\xFD\x18");
  TFormMain Form;
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.6", QStringLiteral("admin"), QStringLiteral("pw"));
  const std::string LoginLine = "login admin pw\r\n";
  ASSERT_TRUE(WaitForOctets(Switch, 0, LoginLine.size() + 3));
  EXPECT_EQ(Hex(Switch.Received(0)), Hex(LoginLine + "\xFF\xFB\x18"));  // then WILL TERMINAL-TYPE
  ASSERT_TRUE(PumpUntil([&] { return !Form.MemoOutput->toPlainText().isEmpty(); }));
  EXPECT_EQ(Form.MemoOutput->toPlainText(), QStringLiteral("Welcome\n\n"));

  // The terminal type is asked for and reported as "dumb"; the text after it is shown.
  Switch.Send(std::string("\xFF\xFA\x18\x01\xFF\xF0", 6) + "User> ");
  const std::string& Answer = TestSupport::cDumbAnswer;
  ASSERT_TRUE(WaitForOctets(Switch, 0, LoginLine.size() + 3 + Answer.size()));
  EXPECT_EQ(Hex(Switch.Received(0)), Hex(LoginLine + "\xFF\xFB\x18" + Answer));
  ASSERT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains(u'>'); }));
  EXPECT_EQ(Form.MemoOutput->toPlainText(), QStringLiteral("Welcome\n\nUser> \n"));
  EXPECT_TRUE(Boxes.Shown.empty());

  // Text keeps arriving while a failure box is up: the box's own loop runs the hand-over.
  Boxes.OnShown = [&] { Switch.Send("during the box\r\n"); };
  Boxes.CloseWhen = [&] { return Form.MemoOutput->toPlainText().contains(QStringLiteral("during the box")); };
  Form.ButtonLogin->click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Already connected."));
  EXPECT_EQ(Form.MemoOutput->toPlainText(), QStringLiteral("Welcome\n\nUser> \nduring the box\n\n"));
}

TEST(Wire, ConnectFailuresLeaveNoTransport) {
  // Nothing listens on 127.0.0.7.
  TFormMain Form;
  {
    TBoxCatcher Boxes;
    Login(Form, "127.0.0.7", QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Socket Error # 10061\r\nConnection refused."));
  }
  EXPECT_FALSE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->Host(), u"127.0.0.7");  // what was set before the failure stays set
  {
    TBoxCatcher Boxes;
    Form.ButtonP4ON->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Not Connected."));
  }
  // Blanks around the address reach the client as typed.
  TBoxCatcher Boxes;
  Login(Form, " 127.0.0.7 ", QStringLiteral("u"), QStringLiteral("p"));
  EXPECT_EQ(Form.IdTelnet1->Host(), u" 127.0.0.7 ");
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_FALSE(Form.IdTelnet1->Connected());
}

/// Waits, without serving the event loop, until the reader has asked for a
/// hand-over: the window is busy, and that hand-over stays pending.
bool HandOverHeldPending() {
  return WaitUntil([] { return MainThreadSynchronizer().Pending() > 0; });
}

TEST(Wire, LoginAgainAfterTheSwitchHungUpWhileItsLastTextWaits) {
  // The switch greets and asks for the terminal type the moment it accepts;
  // nothing listens on 127.0.0.12.
  TLoopbackSwitch Switch("127.0.0.11");
  Switch.SetGreeting("\xFF\xFD\x18Welcome\r\n");
  TFormMain Form;
  TBoxCatcher Boxes;
  const std::string LoginFirst = std::string("login u p\r\n") + "\xFF\xFB\x18";
  const QString Greeting = QStringLiteral("Welcome\n\n");
  Login(Form, "127.0.0.11", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(WaitForOctets(Switch, 0, LoginFirst.size()));
  ASSERT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText() == Greeting; }));

  // The switch says goodbye and hangs up while the window is busy; Login to
  // an address where the connect is refused.
  Switch.Send("bye\r\n");
  Switch.CloseNewest();
  ASSERT_TRUE(HandOverHeldPending());
  Login(Form, "127.0.0.12", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_EQ(Boxes.Texts(), std::vector<QString>{QStringLiteral("Socket Error # 10061\r\nConnection refused.")});

  // The client can log in again; the login line comes first.
  Login(Form, "127.0.0.11", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(WaitForOctets(Switch, 1, LoginFirst.size()));
  EXPECT_EQ(Hex(Switch.Received(1)), Hex(LoginFirst));

  // Hung up again with its last text pending, and Login straight to the switch.
  ASSERT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText() == Greeting + Greeting; }));
  Switch.Send("bye\r\n");
  Switch.CloseNewest();
  ASSERT_TRUE(HandOverHeldPending());
  Login(Form, "127.0.0.11", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(WaitForOctets(Switch, 2, LoginFirst.size()));
  EXPECT_EQ(Hex(Switch.Received(2)), Hex(LoginFirst));
  // The last words of a connection that was replaced are dropped with it,
  // never shown in the new one. Its reader has ended, so whatever it had handed
  // over would be shown before the new connection's next text.
  Switch.Send("mark\r\n");
  ASSERT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains(QStringLiteral("mark")); }));
  EXPECT_EQ(Form.MemoOutput->toPlainText(), Greeting + Greeting + Greeting + QStringLiteral("mark\n\n"));
  EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST(Wire, AResetMetByTheWindowIsShownOnceAndLoginConnectsAgain) {
  struct Case {
    const char* Name;
    std::function<void(TFormMain&)> Meet;
  };
  const Case Cases[] = {
      {"outlet button", [](TFormMain& F) { F.ButtonP2ON->click(); }},
      {"Login", [](TFormMain& F) { F.ButtonLogin->click(); }},
      // A failing close handler shows the box and keeps the window open.
      {"closing the window", [](TFormMain& F) { EXPECT_FALSE(F.close()); }},
  };
  TLoopbackSwitch Switch("127.0.0.13");
  TFormMain Form;
  Form.show();
  std::size_t Connection = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBoxCatcher Boxes;
    Login(Form, "127.0.0.13", QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(WaitForOctets(Switch, Connection, 11));
    // The reader waits for its hand-over and cannot meet the reset itself.
    Switch.Send("x");
    ASSERT_TRUE(HandOverHeldPending());
    ASSERT_TRUE(Switch.ResetNewest());

    C.Meet(Form);
    ASSERT_EQ(Boxes.Texts(), std::vector<QString>{QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.")});
    EXPECT_TRUE(Form.isVisible());
    // Once shown, the connection counts as ended: Login connects anew.
    Login(Form, "127.0.0.13", QStringLiteral("u"), QStringLiteral("p"));
    ++Connection;
    ASSERT_TRUE(WaitForOctets(Switch, Connection, 11));
    EXPECT_EQ(Switch.Received(Connection), "login u p\r\n");
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    Form.IdTelnet1->Disconnect();
    ++Connection;
  }
}


TEST(Wire, QuittingWhileTextArrivesDisconnectsFirst) {
  // The loop ends without the close handler (as on SIGTERM or session end)
  // while the switch keeps talking: the client is disconnected, and no text
  // reaches the output box once it is gone (the sanitizer would see that).
  TLoopbackSwitch Switch("127.0.0.8");
  const TQuitOnLastWindowGuard QuitGuard;
  TBoxCatcher Boxes;
  std::jthread Talker;  // asked to stop and joined on every way out
  const int Code = RunApplication(*qApp, [&] {
    auto Form = std::make_unique<TFormMain>();
    TFormMain* Window = Form.get();
    QTimer::singleShot(0, Window, [&, Window] {
      Login(*Window, "127.0.0.8", QStringLiteral("u"), QStringLiteral("p"));
      Talker = std::jthread([&](std::stop_token AStop) {
        // Until told to stop; sends fail before the accept and after the close.
        while (!AStop.stop_requested()) {
          Switch.Send("status line\r\n");
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    });
    auto* Watch = new QTimer(Window);
    QObject::connect(Watch, &QTimer::timeout, Window, [Window, Deadline = QDeadlineTimer(WaitMs)] {
      if (Window->MemoOutput->document()->blockCount() > 20) QCoreApplication::quit();
      if (Deadline.hasExpired()) {
        ADD_FAILURE() << "no text arrived";
        QCoreApplication::quit();
      }
    });
    Watch->start(5);
    return Form;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(FormMain, nullptr);
  // Disconnected before the window went: the switch saw the end of the stream.
  EXPECT_TRUE(PumpUntil([&] { return Switch.ClientClosed(0); }));
  Talker.request_stop();
  if (Talker.joinable()) Talker.join();
  EXPECT_EQ(Switch.Received(0), "login u p\r\n");
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST(Wire, ClosingSendsNothingAndEndsWithZero) {
  TLoopbackSwitch Switch("127.0.0.9");
  Switch.SetGreeting("Hello\r\n");
  const TQuitOnLastWindowGuard QuitGuard;
  TBoxCatcher Boxes;

  // Never logged in: nothing goes on the network.
  qApp->setQuitOnLastWindowClosed(true);
  int Code = RunApplication(*qApp, [] {
    auto Form = std::make_unique<TFormMain>();
    Form->EditIP->setText(QStringLiteral("127.0.0.9"));
    QTimer::singleShot(0, Form.get(), [Window = Form.get()] { Window->close(); });
    return Form;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(Switch.ConnectionCount(), 0u);

  // Logged in: the close ends the connection with no farewell line.
  qApp->setQuitOnLastWindowClosed(true);
  bool ClosedAfterGreeting = false;
  Code = RunApplication(*qApp, [&] {
    auto Form = std::make_unique<TFormMain>();
    TFormMain* Window = Form.get();
    QTimer::singleShot(0, Window, [&, Window] {
      Login(*Window, "127.0.0.9", QStringLiteral("u"), QStringLiteral("p"));
      // Close once the greeting is in, from the loop as a user would.
      auto* Watch = new QTimer(Window);
      QObject::connect(Watch, &QTimer::timeout, Window, [&, Window, Watch, Deadline = QDeadlineTimer(WaitMs)] {
        const bool Greeted = Window->MemoOutput->toPlainText().startsWith(QStringLiteral("Hello"));
        if (!Greeted && !Deadline.hasExpired()) return;
        Watch->stop();
        if (!Greeted) ADD_FAILURE() << "no greeting arrived in time";
        ClosedAfterGreeting = Window->close();
        EXPECT_FALSE(Window->IdTelnet1->Connected());
      });
      Watch->start(5);
    });
    return Form;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_TRUE(ClosedAfterGreeting);
  ASSERT_EQ(Switch.ConnectionCount(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return Switch.ClientClosed(0); }));
  EXPECT_EQ(Switch.Received(0), "login u p\r\n");
}

TEST(Wire, TextArrivingWhileClosingStillReachesTheBox) {
  // The reader has asked for its hand-over but the loop has not run it yet
  // when the user closes the window: the close waits for the reader and
  // serves the hand-over meanwhile, so the text still reaches the box.
  TLoopbackSwitch Switch("127.0.0.10");
  TFormMain Form;
  Form.show();
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.10", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(WaitForOctets(Switch, 0, 11));

  {
    // Hold hand-overs back from the event loop: only the close can serve this one.
    std::atomic<bool> Requested{false};
    const TWakeUpOverride Hold(MainThreadSynchronizer(), [&] { Requested = true; });
    ASSERT_TRUE(Switch.Send("last words\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return Requested.load(); }));
    EXPECT_TRUE(Form.close());
  }
  EXPECT_EQ(Form.MemoOutput->toPlainText(), QStringLiteral("last words\n\n"));
  EXPECT_EQ(Form.IdTelnet1->TelnetThread(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Switch.ClientClosed(0); }));
  EXPECT_TRUE(Boxes.Shown.empty());
}

}  // namespace
