#include "FormMain.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <limits>

#include "Announcement.h"
#include "AppId.h"
#include "FailureDisplay.h"
#include "LayoutScale.h"
#include "LoginFields.h"
#include "MemoLines.h"
#include "SwitchProtocol.h"

TFormMain* FormMain = nullptr;

namespace {

/// The layout was drawn with Tahoma, which Linux lacks; DejaVu Sans is on
/// every Debian desktop and its 11-pixel "0" is 13 pixels high as well.
const char* const FontFamily = "DejaVu Sans";
/// Character heights in pixels: the window's own font and the larger one.
constexpr int WindowFontHeight = 11;
constexpr int LargeFontHeight = 13;

constexpr int ClientWidth = 437;
constexpr int ClientHeight = 345;

QFont LayoutFont(int APixelHeight) {
  QFont Font(QString::fromLatin1(FontFamily));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(APixelHeight);
  return Font;
}

struct TBounds {
  int Left, Top, Width, Height;
};

}  // namespace

TFormMain::TFormMain(QWidget* AParent) : QWidget(AParent) {
  Q_INIT_RESOURCE(plugboard);
  setObjectName(QStringLiteral("FormMain"));

  const int TextHeight = QFontMetrics(LayoutFont(WindowFontHeight)).height();
  const auto Scale = [TextHeight](int AValue) { return ScaleToTextHeight(AValue, TextHeight); };
  const auto Place = [&](QWidget* AControl, const char* AName, TBounds ABounds, int AFontHeight) {
    AControl->setObjectName(QString::fromLatin1(AName));
    if (AFontHeight != WindowFontHeight) AControl->setFont(LayoutFont(Scale(AFontHeight)));
    AControl->setGeometry(Scale(ABounds.Left), Scale(ABounds.Top), Scale(ABounds.Width), Scale(ABounds.Height));
  };
  // Labels size themselves to their caption; only their place is laid out.
  const auto MakeLabel = [&](const char* AName, int ALeft, int ATop, const char* ACaption) {
    auto* Label = new QLabel(QString::fromLatin1(ACaption), this);
    Label->setTextFormat(Qt::PlainText);
    Place(Label, AName, {ALeft, ATop, 0, 0}, LargeFontHeight);
    const QFontMetrics Metrics(Label->font());
    Label->resize(Metrics.horizontalAdvance(Label->text()), Metrics.height());
    return Label;
  };
  const auto MakeEdit = [&](const char* AName, TBounds ABounds) {
    auto* Edit = new QLineEdit(this);
    Edit->setMaxLength(std::numeric_limits<int>::max());  // any length, not Qt's 32767
    Place(Edit, AName, ABounds, LargeFontHeight);
    return Edit;
  };
  const auto MakeButton = [&](const char* AName, TBounds ABounds, const char* ACaption, int AFontHeight) {
    auto* Button = new QPushButton(QString::fromLatin1(ACaption), this);
    Button->setAutoDefault(false);  // no default button: Enter presses nothing
    Place(Button, AName, ABounds, AFontHeight);
    return Button;
  };

  setFont(LayoutFont(Scale(WindowFontHeight)));
  setWindowTitle(QStringLiteral("Demo"));
  // The installed theme's icon when there is one, else the bundled picture.
  setWindowIcon(QIcon::fromTheme(QString::fromLatin1(AppId), QIcon(QStringLiteral(":/plugboard.png"))));
  resize(Scale(ClientWidth), Scale(ClientHeight));

  // Created in layout order.
  LabelPort1 = MakeLabel("LabelPort1", 8, 128, "Port 1:");
  LabelPort2 = MakeLabel("LabelPort2", 120, 128, "Port 2:");
  LabelPort3 = MakeLabel("LabelPort3", 232, 128, "Port 3:");
  LabelPort4 = MakeLabel("LabelPort4", 352, 128, "Port 4");
  LabelUser = MakeLabel("LabelUser", 287, 8, "User:");
  LabelPassword = MakeLabel("LabelPassword", 287, 57, "Password:");
  LabelIPAdress = MakeLabel("LabelIPAdress", 8, 8, "IP-Adress:");
  EditUser = MakeEdit("EditUser", {287, 27, 121, 24});
  ButtonP1ON = MakeButton("ButtonP1ON", {53, 125, 41, 25}, "ON", WindowFontHeight);
  ButtonP1OFF = MakeButton("ButtonP1OFF", {53, 156, 41, 25}, "OFF", WindowFontHeight);
  ButtonP2ON = MakeButton("ButtonP2ON", {165, 125, 41, 25}, "ON", WindowFontHeight);
  ButtonP2OFF = MakeButton("ButtonP2OFF", {165, 156, 41, 25}, "OFF", WindowFontHeight);
  ButtonP3ON = MakeButton("ButtonP3ON", {277, 125, 41, 25}, "ON", WindowFontHeight);
  ButtonP3OFF = MakeButton("ButtonP3OFF", {279, 156, 39, 25}, "OFF", WindowFontHeight);
  ButtonP4ON = MakeButton("ButtonP4ON", {392, 125, 39, 25}, "ON", WindowFontHeight);
  ButtonP4OFF = MakeButton("ButtonP4OFF", {392, 156, 39, 25}, "OFF", WindowFontHeight);
  EditPassword = MakeEdit("EditPassword", {287, 74, 121, 24});
  EditPassword->setEchoMode(QLineEdit::Password);
  EditIP = MakeEdit("EditIP", {8, 30, 198, 24});
  ButtonLogin = MakeButton("ButtonLogin", {155, 74, 102, 25}, "Login", LargeFontHeight);
  MemoOutput = new QPlainTextEdit(this);
  MemoOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoOutput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoOutput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoOutput->setTabChangesFocus(true);  // Tab leaves the box like every other control
  Place(MemoOutput, "MemoOutput", {8, 200, 421, 137}, WindowFontHeight);

  // What a screen reader announces. The captions alone ("ON", "OFF") do not
  // say which outlet a button switches, and no label is tied to its field.
  struct TAccessibleText {
    QWidget* Control;
    const char* Name;
    const char* Description;
  };
  const TAccessibleText AccessibleTexts[] = {
      {ButtonP1ON, "Outlet 1 on", "Switches outlet 1 of the switch on"},
      {ButtonP1OFF, "Outlet 1 off", "Switches outlet 1 of the switch off"},
      {ButtonP2ON, "Outlet 2 on", "Switches outlet 2 of the switch on"},
      {ButtonP2OFF, "Outlet 2 off", "Switches outlet 2 of the switch off"},
      {ButtonP3ON, "Outlet 3 on", "Switches outlet 3 of the switch on"},
      {ButtonP3OFF, "Outlet 3 off", "Switches outlet 3 of the switch off"},
      {ButtonP4ON, "Outlet 4 on", "Switches outlet 4 of the switch on"},
      {ButtonP4OFF, "Outlet 4 off", "Switches outlet 4 of the switch off"},
      {EditIP, "Switch address", "The switch's IP address or host name; the panel connects to its port 1234"},
      {EditUser, "User name", "The user name to log in to the switch with"},
      {EditPassword, "Password", "The password to log in to the switch with"},
      {ButtonLogin, "Login", "Connects to the switch and logs in with the user name and password"},
      {MemoOutput, "Switch output", "Everything the switch sends"},
  };
  for (const TAccessibleText& Text : AccessibleTexts) {
    Text.Control->setAccessibleName(QString::fromLatin1(Text.Name));
    Text.Control->setAccessibleDescription(QString::fromLatin1(Text.Description));
  }
  for (QLabel* Label : {LabelPort1, LabelPort2, LabelPort3, LabelPort4, LabelUser, LabelPassword, LabelIPAdress})
    Label->setAccessibleName(Label->text());

  IdTelnet1 = std::make_unique<TIdTelnet>();
  IdTelnet1->SetPort(PlugboardProtocol::cSwitchPort);
  IdTelnet1->SetTerminal(u"dumb");
  IdTelnet1->SetThreadedEvent(false);
  IdTelnet1->SetOnDataAvailable(
      [this](TIdTelnet* Sender, const std::u16string& Buffer) { IdTelnet1DataAvailable(Sender, Buffer); });

  QWidget* const TabOrder[] = {EditIP,     EditUser,    EditPassword, ButtonLogin, ButtonP1ON,
                               ButtonP1OFF, ButtonP2ON,  ButtonP2OFF,  ButtonP3ON,  ButtonP3OFF,
                               ButtonP4ON, ButtonP4OFF, MemoOutput};
  for (std::size_t I = 1; I < std::size(TabOrder); ++I) setTabOrder(TabOrder[I - 1], TabOrder[I]);
  EditIP->setFocus();

  WireClick(ButtonLogin, &TFormMain::ButtonLoginClick);
  WireClick(ButtonP1ON, &TFormMain::ButtonP1ONClick);
  WireClick(ButtonP1OFF, &TFormMain::ButtonP1OFFClick);
  WireClick(ButtonP2ON, &TFormMain::ButtonP2ONClick);
  WireClick(ButtonP2OFF, &TFormMain::ButtonP2OFFClick);
  WireClick(ButtonP3ON, &TFormMain::ButtonP3ONClick);
  WireClick(ButtonP3OFF, &TFormMain::ButtonP3OFFClick);
  WireClick(ButtonP4ON, &TFormMain::ButtonP4ONClick);
  WireClick(ButtonP4OFF, &TFormMain::ButtonP4OFFClick);
}

TFormMain::~TFormMain() {
  // Hand-overs served while Disconnect waits for the reader still append to
  // the output box, so it must exist until the reader has ended.
  try {
    IdTelnet1->Disconnect(true);
  } catch (...) {
    // Going away regardless; the client's own destructor tries once more.
  }
  IdTelnet1->SetOnDataAvailable({});
  // Controls first, then the client (the member, destroyed after this body).
  const QList<QWidget*> Controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (auto It = Controls.rbegin(); It != Controls.rend(); ++It) delete *It;
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::WireClick(QPushButton* AButton, void (TFormMain::*AHandler)(QObject*)) {
  connect(AButton, &QPushButton::clicked, this,
          [this, AButton, AHandler] { Guarded([&] { (this->*AHandler)(AButton); }); });
}

void TFormMain::closeEvent(QCloseEvent* AEvent) {
  TCloseAction Action = TCloseAction::caHide;
  if (Guarded([&] { FormClose(this, Action); }) && Action != TCloseAction::caNone)
    AEvent->accept();
  else
    AEvent->ignore();
}

void TFormMain::ButtonLoginClick(QObject*) {
  // Refused before anything changes: neither the host nor the connection, if
  // there is one, is touched, and nothing is sent.
  CheckLoginFields(EditUser->text(), EditPassword->text());
  IdTelnet1->SetHost(EditIP->text().toStdU16String());
  IdTelnet1->SetPort(PlugboardProtocol::cSwitchPort);
  IdTelnet1->Connect();
  // Read only once the connection stands: a failed attempt leaves them untouched.
  const std::u16string User = EditUser->text().toStdU16String();
  const std::u16string Password = EditPassword->text().toStdU16String();
  IdTelnet1->Socket().WriteLn(PlugboardProtocol::LoginLine<char16_t>(User, Password));
}

void TFormMain::ButtonP1ONClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(1, true)); }
void TFormMain::ButtonP1OFFClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(1, false)); }
void TFormMain::ButtonP2ONClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(2, true)); }
void TFormMain::ButtonP2OFFClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(2, false)); }
void TFormMain::ButtonP3ONClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(3, true)); }
void TFormMain::ButtonP3OFFClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(3, false)); }
void TFormMain::ButtonP4ONClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(4, true)); }
void TFormMain::ButtonP4OFFClick(QObject*) { IdTelnet1->Socket().WriteLn(PlugboardProtocol::OutletLine<char16_t>(4, false)); }

void TFormMain::FormClose(QObject*, TCloseAction&) { IdTelnet1->Disconnect(true); }

void TFormMain::IdTelnet1DataAvailable(TIdTelnet*, const std::u16string& Buffer) {
  // Widgets belong to the window's thread. An exception here would only end
  // the reader silently, so a call from any other thread stops the program.
  if (QThread::currentThread() != thread()) qFatal("IdTelnet1DataAvailable called outside the window's thread");
  const QString Text = QString::fromStdU16String(Buffer);
  MemoLinesAdd(*MemoOutput, Text);
  AnnounceReceived(*MemoOutput, Text, EditPassword->text());
}
