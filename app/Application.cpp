#include "Application.h"

#include <QApplication>
#include <QIcon>

#include "FailureDisplay.h"
#include "FormMain.h"
#include "IdSync.h"
#include "QtHandOver.h"
#include "StartupFailure.h"

int RunApplication(QApplication& AApp, const std::function<std::unique_ptr<TFormMain>()>& ACreateForm) {
  TIdSynchronizer& Synchronizer = MainThreadSynchronizer();
  PlugQtWakeUp(Synchronizer, AApp);

  std::unique_ptr<TFormMain> Form;
  try {
    Form = ACreateForm ? ACreateForm() : std::make_unique<TFormMain>();
    FormMain = Form.get();
    AApp.setWindowIcon(Form->windowIcon());
    Form->show();
  } catch (...) {
    ShowException(std::current_exception());
    Form.reset();
    UnplugQtWakeUp(Synchronizer);
    return 1;
  }

  // An end that bypasses the close handler (quit(), session end, SIGTERM)
  // still disconnects first, while the window can take the last hand-overs.
  const QMetaObject::Connection OnQuit = QObject::connect(&AApp, &QCoreApplication::aboutToQuit, [] {
    if (!FormMain) return;
    try {
      FormMain->IdTelnet1->Disconnect(true);
    } catch (...) {
      // Ending regardless; nobody is left to tell.
    }
  });

  StartupFinished();
  const int ExitCode = AApp.exec();
  QObject::disconnect(OnQuit);
  Form.reset();
  UnplugQtWakeUp(Synchronizer);
  return ExitCode;
}
