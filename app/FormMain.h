#pragma once
// The panel's one window: address, user name and password fields, the Login
// button, two buttons per outlet, the output box, and the Telnet client.

#include <QWidget>
#include <memory>
#include <string>

#include "IdTelnet.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// Part of the window's interface: what becomes of it after FormClose, which may change it.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TFormMain : public QWidget {
  Q_OBJECT

 public:
  /// Builds every control of the layout, in layout order, and the client.
  explicit TFormMain(QWidget* AParent = nullptr);
  /// Disconnects the client while the output box still exists, then
  /// destroys the controls and, last, the client.
  ~TFormMain() override;

  // The window's components, in declaration order.
  QLabel* LabelPort1;
  QLabel* LabelPort2;
  QLabel* LabelPort3;
  QLineEdit* EditUser;
  QLabel* LabelPort4;
  QPushButton* ButtonP1ON;
  QPushButton* ButtonP1OFF;
  QPushButton* ButtonP2ON;
  QPushButton* ButtonP2OFF;
  QPushButton* ButtonP3ON;
  QPushButton* ButtonP3OFF;
  QPushButton* ButtonP4ON;
  QPushButton* ButtonP4OFF;
  QLabel* LabelUser;
  QLabel* LabelPassword;
  QLineEdit* EditPassword;
  QLabel* LabelIPAdress;
  QLineEdit* EditIP;
  QPushButton* ButtonLogin;
  std::unique_ptr<TIdTelnet> IdTelnet1;
  QPlainTextEdit* MemoOutput;

  // Handlers. They catch nothing: a failure ends the handler and is shown
  // where Qt dispatched the event.
  void ButtonLoginClick(QObject* Sender);
  void ButtonP1ONClick(QObject* Sender);
  void ButtonP1OFFClick(QObject* Sender);
  void ButtonP2ONClick(QObject* Sender);
  void ButtonP2OFFClick(QObject* Sender);
  void ButtonP3ONClick(QObject* Sender);
  void ButtonP3OFFClick(QObject* Sender);
  void ButtonP4ONClick(QObject* Sender);
  void ButtonP4OFFClick(QObject* Sender);
  void FormClose(QObject* Sender, TCloseAction& Action);
  void IdTelnet1DataAvailable(TIdTelnet* Sender, const std::u16string& Buffer);

 protected:
  /// Runs FormClose; a failure there keeps the window open.
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  void WireClick(QPushButton* AButton, void (TFormMain::*AHandler)(QObject*));
};

/// The application's one window, set while it exists.
extern TFormMain* FormMain;
