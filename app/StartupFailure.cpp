#include "StartupFailure.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> gStarting = false;
QtMessageHandler gPrevious = nullptr;

/// Where the window was to appear, for the closing line.
QByteArray DisplayName() {
  const QByteArray Display = qgetenv("DISPLAY");
  return Display.isEmpty() ? QByteArrayLiteral("DISPLAY is not set") : "DISPLAY=" + Display;
}

void OnQtMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (AType != QtFatalMsg || !gStarting) {
    gPrevious(AType, AContext, AMessage);
    return;
  }
  // Qt's own text first, then ours last; _Exit because Qt would abort right
  // after this handler returns, and nothing half-built may be torn down.
  std::fprintf(stderr, "%s\nplugboard: cannot start: the window system could not be used (%s)\n",
               AMessage.toLocal8Bit().constData(), DisplayName().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void CatchStartupFailures() {
  gStarting = true;
  gPrevious = qInstallMessageHandler(OnQtMessage);
}

void StartupFinished() { gStarting = false; }
