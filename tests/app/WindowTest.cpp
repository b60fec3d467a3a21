// The window as built: its controls against the layout table, the tab order,
// the masked password, the output box, failure boxes and the close handler.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBlock>
#include <thread>

#include "AppId.h"
#include "Application.h"
#include "ApplicationTitle.h"
#include "BoxCatcher.h"
#include "FormMain.h"
#include "IdSync.h"
#include "LayoutScale.h"
#include "MemoLines.h"
#include "QtTestSupport.h"

namespace {

struct TLayoutRow {
  const char* Name;
  const char* Kind;
  // Design measures, drawn for a text height of 13; the test scales them before comparing. For
  // labels Width and Height are not compared, because a label takes its size from its caption.
  int Left, Top, Width, Height;
  const char* Caption;
  int FontHeight;  // character height in pixels
};

// In the order in which the window creates them.
const TLayoutRow Layout[] = {
    {"LabelPort1", "QLabel", 8, 128, 39, 16, "Port 1:", 13},
    {"LabelPort2", "QLabel", 120, 128, 39, 16, "Port 2:", 13},
    {"LabelPort3", "QLabel", 232, 128, 39, 16, "Port 3:", 13},
    {"LabelPort4", "QLabel", 352, 128, 34, 16, "Port 4", 13},
    {"LabelUser", "QLabel", 287, 8, 31, 16, "User:", 13},
    {"LabelPassword", "QLabel", 287, 57, 60, 16, "Password:", 13},
    {"LabelIPAdress", "QLabel", 8, 8, 60, 16, "IP-Adress:", 13},
    {"EditUser", "QLineEdit", 287, 27, 121, 24, "", 13},
    {"ButtonP1ON", "QPushButton", 53, 125, 41, 25, "ON", 11},
    {"ButtonP1OFF", "QPushButton", 53, 156, 41, 25, "OFF", 11},
    {"ButtonP2ON", "QPushButton", 165, 125, 41, 25, "ON", 11},
    {"ButtonP2OFF", "QPushButton", 165, 156, 41, 25, "OFF", 11},
    {"ButtonP3ON", "QPushButton", 277, 125, 41, 25, "ON", 11},
    {"ButtonP3OFF", "QPushButton", 279, 156, 39, 25, "OFF", 11},
    {"ButtonP4ON", "QPushButton", 392, 125, 39, 25, "ON", 11},
    {"ButtonP4OFF", "QPushButton", 392, 156, 39, 25, "OFF", 11},
    {"EditPassword", "QLineEdit", 287, 74, 121, 24, "", 13},
    {"EditIP", "QLineEdit", 8, 30, 198, 24, "", 13},
    {"ButtonLogin", "QPushButton", 155, 74, 102, 25, "Login", 13},
    {"MemoOutput", "QPlainTextEdit", 8, 200, 421, 137, "", 11},
};

// The thirteen controls that take the focus; the seven labels are left out. The order differs from
// the creation order above, so the window has to set it explicitly.
const char* const TabOrder[] = {"EditIP",     "EditUser",    "EditPassword", "ButtonLogin", "ButtonP1ON",
                                "ButtonP1OFF", "ButtonP2ON",  "ButtonP2OFF",  "ButtonP3ON",  "ButtonP3OFF",
                                "ButtonP4ON", "ButtonP4OFF", "MemoOutput"};

/// Height of "0" in the window's 11-pixel font; the layout scales by it over 13.
int MeasuredTextHeight(const TFormMain& AForm) {
  QFont Font = AForm.font();
  // The form's own font is already scaled, so it is set back to 11 pixels before measuring. With a
  // measured height of 16 the form's font is 11 * 16 / 13 = 13.5, so 14 pixels, and measuring that
  // would apply the scale twice.
  Font.setPixelSize(11);
  return QFontMetrics(Font).height();
}

QString Caption(const QWidget* AControl) {
  if (auto* Label = qobject_cast<const QLabel*>(AControl)) return Label->text();
  if (auto* Button = qobject_cast<const QPushButton*>(AControl)) return Button->text();
  if (auto* Edit = qobject_cast<const QLineEdit*>(AControl)) return Edit->text();
  if (auto* Memo = qobject_cast<const QPlainTextEdit*>(AControl)) return Memo->toPlainText();
  // Matches no caption in the table, so a control of an unexpected kind fails the comparison
  // instead of passing as empty.
  return QStringLiteral("<unknown kind>");
}

TEST(Window, ControlsFollowTheLayoutTable) {
  TFormMain Form;
  const int Measured = MeasuredTextHeight(Form);
  // Uses the same rule as the window, so the table holds for whatever font the machine offers:
  // with a measured height of 16 the width 437 is expected as 538.
  const auto S = [Measured](int AValue) { return ScaleToTextHeight(AValue, Measured); };

  EXPECT_EQ(Form.objectName(), QStringLiteral("FormMain"));
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Demo"));
  EXPECT_EQ(Form.size(), QSize(S(437), S(345)));
  EXPECT_EQ(Form.font().pixelSize(), S(11));
  // Without a layout manager the controls keep the places they were given.
  EXPECT_EQ(Form.layout(), nullptr);

  const QList<QWidget*> Created = Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Has to stop the test on a mismatch, because the loop indexes Created by the table's length.
  ASSERT_EQ(Created.size(), static_cast<qsizetype>(std::size(Layout)));
  for (std::size_t I = 0; I < std::size(Layout); ++I) {
    const TLayoutRow& Row = Layout[I];
    SCOPED_TRACE(Row.Name);
    QWidget* Control = Created[static_cast<qsizetype>(I)];
    EXPECT_EQ(Control->objectName(), QString::fromLatin1(Row.Name)) << "creation order";
    EXPECT_STREQ(Control->metaObject()->className(), Row.Kind);
    EXPECT_EQ(Control->pos(), QPoint(S(Row.Left), S(Row.Top)));
    EXPECT_EQ(Control->font().pixelSize(), S(Row.FontHeight));
    // A control that sets its own font size must not lose the window's family with it.
    EXPECT_EQ(Control->font().family(), Form.font().family());
    EXPECT_EQ(Caption(Control), QString::fromLatin1(Row.Caption));
    if (auto* Label = qobject_cast<QLabel*>(Control)) {
      // Labels size themselves to their caption in whatever font we got.
      const QFontMetrics Metrics(Label->font());
      EXPECT_EQ(Control->size(), QSize(Metrics.horizontalAdvance(Label->text()), Metrics.height()));
      EXPECT_EQ(Label->buddy(), nullptr);
      EXPECT_EQ(Label->focusPolicy(), Qt::NoFocus);
    } else {
      EXPECT_EQ(Control->size(), QSize(S(Row.Width), S(Row.Height)));
    }
    if (auto* Button = qobject_cast<QPushButton*>(Control)) {
      // In a dialog, a default button would be pressed by Enter typed into a field.
      EXPECT_FALSE(Button->autoDefault());
      EXPECT_FALSE(Button->isDefault());
    }
  }
}

TEST(Window, TheDesignFontNeedsNoScaling) {
  // DejaVu Sans at 11 pixels measures 13, like the font the layout was drawn
  // with; should it go missing, the scale rule above still keeps text fitting.
  TFormMain Form;
  // The family that was found, not the one that was asked for.
  if (!QFontInfo(Form.font()).family().startsWith(QStringLiteral("DejaVu Sans")))
    GTEST_SKIP() << "DejaVu Sans is not installed; the scaled layout is covered by the table test";
  // Only with this height is the scale 13 / 13, so that the drawn size 437 x 345 applies
  // unchanged.
  EXPECT_EQ(MeasuredTextHeight(Form), DesignTextHeight);
  EXPECT_EQ(Form.size(), QSize(437, 345));
}

TEST(Window, StartsEmptyWithTheCaretInTheAddressField) {
  TFormMain Form;
  EXPECT_TRUE(Form.EditIP->text().isEmpty());
  EXPECT_TRUE(Form.EditUser->text().isEmpty());
  EXPECT_TRUE(Form.EditPassword->text().isEmpty());
  EXPECT_TRUE(Form.MemoOutput->toPlainText().isEmpty());
  // Asks the form for its own focus child, which is known even though the window is never shown or
  // activated here.
  EXPECT_EQ(Form.focusWidget(), Form.EditIP);
  EXPECT_FALSE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->IOHandler(), nullptr);
  EXPECT_EQ(Form.IdTelnet1->Port(), 1234);
  EXPECT_EQ(Form.IdTelnet1->Terminal(), u"dumb");
  EXPECT_TRUE(Form.IdTelnet1->Host().empty());
  EXPECT_FALSE(Form.IdTelnet1->ThreadedEvent());
  EXPECT_EQ(Form.IdTelnet1->ConnectTimeout(), 0);  // the panel leaves the connect to the system
  // The handler for received text is in place from construction, before any login.
  EXPECT_TRUE(static_cast<bool>(Form.IdTelnet1->OnDataAvailable()));

  const QPixmap Icon = Form.windowIcon().pixmap(QSize(32, 32));
  EXPECT_FALSE(Icon.isNull());
  // Where the package's icons are installed the theme provides the icon;
  // WindowIcon.ComesFromTheThemeWhenInstalled covers that case.
  if (!QIcon::hasThemeIcon(QString::fromLatin1(AppId))) {
    // The built-in icon comes in exactly one size, which tells it apart from a theme's.
    EXPECT_EQ(Form.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  }
}

TEST(WindowIcon, ComesFromTheThemeWhenInstalled) {
  // An icon theme of our own holding the application's icon in one size.
  QTemporaryDir Themes;
  ASSERT_TRUE(Themes.isValid());
  const QDir Theme(Themes.filePath(QStringLiteral("plugboard-test")));
  ASSERT_TRUE(Theme.mkpath(QStringLiteral("48x48/apps")));
  QFile Index(Theme.filePath(QStringLiteral("index.theme")));
  ASSERT_TRUE(Index.open(QIODevice::WriteOnly));
  // Qt finds an icon only in folders that the Directories entry lists and that have a section of
  // their own, so both must name 48x48/apps.
  Index.write("[Icon Theme]\nName=plugboard-test\nDirectories=48x48/apps\n\n"
              "[48x48/apps]\nSize=48\nType=Fixed\n");
  Index.close();
  QPixmap Picture(48, 48);
  Picture.fill(Qt::red);
  // The theme looks an icon up by file name, hence the application's id as the name of the
  // picture.
  ASSERT_TRUE(Picture.save(Theme.filePath(QStringLiteral("48x48/apps/%1.png").arg(QString::fromLatin1(AppId)))));

  // Search paths and theme name are shared by the whole process; left changed, they would alter
  // the icon that later tests see.
  const QStringList OldPaths = QIcon::themeSearchPaths();
  const QString OldTheme = QIcon::themeName();
  QIcon::setThemeSearchPaths({Themes.path()});
  QIcon::setThemeName(QStringLiteral("plugboard-test"));
  {
    // The form lives in a block of its own, so it is gone before the old theme is put back.
    TFormMain Form;
    EXPECT_EQ(Form.windowIcon().name(), QString::fromLatin1(AppId));
    // A red pixel in the middle proves that the picture came from the theme made here and not from
    // the built-in icon.
    EXPECT_EQ(Form.windowIcon().pixmap(QSize(48, 48)).toImage().pixelColor(24, 24), QColor(Qt::red));
  }
  QIcon::setThemeSearchPaths(OldPaths);
  QIcon::setThemeName(OldTheme);
}

TEST(Window, TabVisitsTheControlsInLayoutOrder) {
  TFormMain Form;
  Form.show();
  Form.EditIP->setFocus();
  QStringList Visited;
  // Runs once more than there are stops: 14 rounds for 13 controls, so that the last one sees the
  // focus return to EditIP. This also shows that the output box passes Tab on instead of taking it
  // as text.
  for (std::size_t I = 0; I <= std::size(TabOrder); ++I) {
    QWidget* Focused = Form.focusWidget();
    ASSERT_NE(Focused, nullptr);
    Visited << Focused->objectName();
    QTest::keyClick(Focused, Qt::Key_Tab);
  }
  QStringList Expected;
  for (const char* Name : TabOrder) Expected << QString::fromLatin1(Name);
  Expected << QStringLiteral("EditIP");  // and round again
  EXPECT_EQ(Visited, Expected);
}

TEST(Window, PasswordIsMaskedButKeptAsTyped) {
  TFormMain Form;
  const QString Typed = QStringLiteral("s3cr et!");
  QTest::keyClicks(Form.EditPassword, Typed);
  EXPECT_EQ(Form.EditPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Form.EditPassword->text(), Typed);
  const QString Shown = Form.EditPassword->displayText();
  // Stops on a mismatch; equal lengths also guarantee that Shown is not empty when front() is
  // called.
  ASSERT_EQ(Shown.size(), Typed.size());
  for (const QChar C : Shown) EXPECT_EQ(C, Shown.front());
  // Equal characters alone could still be the first letter repeated; this rules that out.
  EXPECT_FALSE(Shown.contains(u's'));
}

TEST(Window, FieldsTakeTextOfAnyLength) {
  TFormMain Form;
  // Well above the 32767 characters at which a QLineEdit cuts text off by default, so the fields
  // must have raised their limit.
  const QString Long(100000, u'x');
  for (QLineEdit* Edit : {Form.EditIP, Form.EditUser, Form.EditPassword}) {
    Edit->setText(Long);
    EXPECT_EQ(Edit->text().size(), Long.size()) << Edit->objectName().toStdString();
  }
}

TEST(Window, OutputBoxIsAPlainEditableWrappingBox) {
  TFormMain Form;
  QPlainTextEdit* Memo = Form.MemoOutput;
  EXPECT_FALSE(Memo->isReadOnly());
  EXPECT_EQ(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Zero means no limit, so old lines are never dropped from the top.
  EXPECT_EQ(Memo->maximumBlockCount(), 0);
}

TEST(Window, NothingMovesWhenTheWindowIsResized) {
  TFormMain Form;
  Form.show();
  std::vector<QRect> Before;
  for (const auto& Row : Layout) Before.push_back(Form.findChild<QWidget*>(QString::fromLatin1(Row.Name))->geometry());
  // One size larger than the layout and one far smaller, where most controls lie outside the
  // visible area and still must not move.
  for (const QSize Size : {QSize(900, 700), QSize(120, 90)}) {
    Form.resize(Size);
    QCoreApplication::processEvents();
    for (std::size_t I = 0; I < std::size(Layout); ++I)
      EXPECT_EQ(Form.findChild<QWidget*>(QString::fromLatin1(Layout[I].Name))->geometry(), Before[I]) << Layout[I].Name;
  }
}

// --- appending received text --------------------------------------------

struct TAddCase {
  const char* Name;
  const char16_t* Typed;  // what the user typed into the box first
  // Each entry is passed to MemoLinesAdd in a call of its own.
  std::vector<const char16_t*> Deliveries;
  const char16_t* Expected;  // line breaks as "\n"
};

class MemoAdd : public ::testing::TestWithParam<TAddCase> {};

// The cases follow one rule: if the last line is empty, the text goes there and a break follows;
// if it holds text, a break comes first and none follows. So "x" with "abc" and "def" added gives
// "x\nabc\ndef", while an empty box gives "abc\ndef\n". A CR LF pair counts as one break, so
// "abc\r\n" plus the added break leaves an empty line.
TEST_P(MemoAdd, EachDeliveryStartsOnALineOfItsOwn) {
  const TAddCase& Case = GetParam();
  QPlainTextEdit Memo;
  Memo.resize(400, 100);
  // Stands for typing: the text goes in at the caret, which ends up behind it.
  Memo.insertPlainText(QString::fromUtf16(Case.Typed));
  for (const char16_t* Text : Case.Deliveries) {
    MemoLinesAdd(Memo, QString::fromUtf16(Text));
    EXPECT_TRUE(Memo.textCursor().atEnd()) << "caret after the inserted text";
    EXPECT_FALSE(Memo.textCursor().hasSelection());
  }
  EXPECT_EQ(Memo.toPlainText(), QString::fromUtf16(Case.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoAdd,
    ::testing::Values(
        TAddCase{"IntoAnEmptyBox", u"", {u"abc"}, u"abc\n"},
        TAddCase{"TwoDeliveries", u"", {u"abc", u"def"}, u"abc\ndef\n"},
        TAddCase{"EndingInCrLfLeavesAnEmptyLine", u"", {u"abc\r\n", u"def"}, u"abc\n\ndef\n"},
        TAddCase{"CrLfInsideBreaksTheLine", u"", {u"a\r\nb"}, u"a\nb\n"},
        TAddCase{"AfterTypedTextNoBreakFollows", u"x", {u"abc"}, u"x\nabc"},
        TAddCase{"AfterTypedTextTheNextAgainStartsANewLine", u"x", {u"abc", u"def"}, u"x\nabc\ndef"},
        TAddCase{"TypedLineEndedByTheUser", u"x\n", {u"abc"}, u"x\nabc\n"},
        TAddCase{"Latin1Characters", u"", {u"\u00e9t\u00e9 \u00ff\u0080"}, u"\u00e9t\u00e9 \u00ff\u0080\n"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(MemoAddCost, LeavesEarlierLinesAlone) {
  // Appending works at the end: the lines already there are not rebuilt.
  QPlainTextEdit Memo;
  for (int I = 0; I < 2000; ++I) MemoLinesAdd(Memo, QStringLiteral("line %1").arg(I));
  const QTextBlock First = Memo.document()->firstBlock();
  // A block's revision changes when the block is edited, so an equal number afterwards shows that
  // the first line was not written again.
  const int Revision = First.revision();
  MemoLinesAdd(Memo, QStringLiteral("more"));
  EXPECT_EQ(Memo.document()->firstBlock().revision(), Revision);
  // 2001 added lines, each followed by a break, plus the empty block behind the last break.
  EXPECT_EQ(Memo.document()->blockCount(), 2002);
}

TEST(Window, ReceivedTextGoesToTheOutputBox) {
  TFormMain Form;
  Form.IdTelnet1->NotifyDataAvailable(u"Welcome\r\n");
  Form.IdTelnet1->NotifyDataAvailable(u"Port 1 \u00e9");
  // The first delivery brings its own line break and gets another, hence the empty line between
  // the two.
  EXPECT_EQ(Form.MemoOutput->toPlainText(), QStringLiteral("Welcome\n\nPort 1 \u00e9\n"));
}

TEST(WindowDeathTest, ReceivedTextOnAnotherThreadStopsTheProgram) {
  // A widget touched from the reader must fail loudly, in every build.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the "threadsafe" style the test program is started anew for the death check and runs this
  // test up to the statement, so the child process builds a form of its own.
  TFormMain Form;
  // The temporary jthread joins at the end of the statement, so the child cannot get past it
  // before the call on the other thread has run.
  EXPECT_DEATH(std::jthread([&] { Form.IdTelnet1->NotifyDataAvailable(u"from the reader"); }),
               "outside the window's thread");
  // The statement runs in the child process only; the form in this process has received nothing.
  EXPECT_TRUE(Form.MemoOutput->toPlainText().isEmpty());
}

// --- failures -------------------------------------------------------------

TEST(Window, OutletButtonBeforeLoginShowsNotConnected) {
  TFormMain Form;
  Form.show();
  for (const char* Name : {"ButtonP1ON", "ButtonP1OFF", "ButtonP2ON", "ButtonP2OFF", "ButtonP3ON", "ButtonP3OFF",
                           "ButtonP4ON", "ButtonP4OFF"}) {
    SCOPED_TRACE(Name);
    // A fresh catcher for each button, so that the count of one below belongs to this click alone.
    TBoxCatcher Boxes;
    Form.findChild<QPushButton*>(QString::fromLatin1(Name))->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    const TShownBox& Box = Boxes.Shown.front();
    // The exception says "Not Connected"; the full stop is added for display because the text ends
    // in a letter.
    EXPECT_EQ(Box.Text, QStringLiteral("Not Connected."));
    EXPECT_EQ(Box.Title, CurrentApplicationTitle());
    EXPECT_EQ(Box.Icon, QMessageBox::Critical);
    EXPECT_EQ(Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(Box.Modal);
  }
  // Carries on: the window is still up and nothing changed.
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(Form.MemoOutput->toPlainText().isEmpty());
  // A click without a connection must not create a handler or start connecting as a side effect.
  EXPECT_EQ(Form.IdTelnet1->IOHandler(), nullptr);
}

TEST(Window, EmptyAddressFailsWithAnEmptyBox) {
  TFormMain Form;
  TBoxCatcher Boxes;
  Form.EditUser->setText(QStringLiteral("user"));
  Form.ButtonLogin->click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  // An empty message stays empty: no full stop is added to it.
  EXPECT_EQ(Boxes.Shown.front().Text, QString());  // the host-required failure has no text
  EXPECT_FALSE(Form.IdTelnet1->Connected());
  EXPECT_EQ(Form.IdTelnet1->Port(), 1234);
}

/// A client whose disconnect fails until told otherwise.
class TFailingDisconnect : public TIdTelnet {
 public:
  bool Fail = true;
  int Calls = 0;
  void Disconnect(bool ANotifyPeer) override {
    // Counted before the throw, so that failed attempts are included.
    ++Calls;
    if (Fail) throw EIdSocketError(10054, "Socket Error # 10054\r\nConnection reset by peer.");
    TIdTelnet::Disconnect(ANotifyPeer);
  }
};

TEST(Window, AFailingCloseKeepsTheWindowOpen) {
  TFormMain Form;
  auto Client = std::make_unique<TFailingDisconnect>();
  // Kept because ownership passes to the form on the next line; the pointer is good for as long as
  // the form holds this client.
  TFailingDisconnect* Failing = Client.get();
  Form.IdTelnet1 = std::move(Client);
  Form.show();
  {
    TBoxCatcher Boxes;
    // close() answers false when the window refuses the close event, which it does here because
    // disconnecting failed.
    EXPECT_FALSE(Form.close());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The message already ends in a full stop, so it is shown unchanged.
    EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
    EXPECT_TRUE(Form.isVisible());
  }
  Failing->Fail = false;
  // A new catcher, so the box from the first attempt is not counted against the second.
  TBoxCatcher Boxes;
  EXPECT_TRUE(Form.close());  // closing again tries again
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_FALSE(Form.isVisible());
  // One attempt for each close: the failed one did not keep the second from calling Disconnect
  // again.
  EXPECT_EQ(Failing->Calls, 2);
}

// --- start and end of the application -------------------------------------



TEST(Application, StartUpFailureShowsTheMessageAndAnswersOne) {
  const TQuitOnLastWindowGuard QuitGuard;
  TBoxCatcher Boxes;
  // The exception leaves the factory before any window exists; RunApplication has to catch it,
  // show its text and answer 1 instead of letting it through.
  const int Code = RunApplication(*qApp, []() -> std::unique_ptr<TFormMain> { throw std::runtime_error("Cannot create window"); });
  EXPECT_EQ(Code, 1);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown.front().Text, QStringLiteral("Cannot create window."));
  EXPECT_EQ(Boxes.Shown.front().Icon, QMessageBox::Critical);
  EXPECT_EQ(FormMain, nullptr);
}

TEST(Application, ClosingTheWindowEndsWithZero) {
  const TQuitOnLastWindowGuard QuitGuard;
  // Closing the window ends the event loop only with this set; otherwise RunApplication would not
  // return.
  qApp->setQuitOnLastWindowClosed(true);
  TFormMain* Seen = nullptr;
  const int Code = RunApplication(*qApp, [&] {
    auto Form = std::make_unique<TFormMain>();
    // A plain pointer taken before the form is handed over, so that the callback can reach the
    // window and compare it with the global one.
    Seen = Form.get();
    // A zero timer fires only once the event loop runs, and by then the window must be shown and
    // FormMain set. With the form as context, the callback is dropped if the form is destroyed
    // first.
    QTimer::singleShot(0, Form.get(), [&] {
      EXPECT_EQ(FormMain, Seen);
      EXPECT_TRUE(Seen->isVisible());
      Seen->close();
    });
    return Form;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(FormMain, nullptr);  // the window is gone with the loop
}

}  // namespace
