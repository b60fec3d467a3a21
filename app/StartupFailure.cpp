#include "StartupFailure.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "PlatformProblem.h"

namespace {

std::atomic<bool> gStarting = false;
QtMessageHandler gPrevious = nullptr;

/// The closing line's reason: what is missing when no platform plugin could
/// start (Qt names no platform then), else Qt's own message above says it.
QByteArray Reason() {
  if (QGuiApplication::platformName().isEmpty()) return PlatformProblem(CurrentPlatformFacts()).toLocal8Bit();
  return QByteArrayLiteral("Qt failed (see above)");
}

void OnQtMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (AType != QtFatalMsg || !gStarting) {
    gPrevious(AType, AContext, AMessage);
    return;
  }
  // Qt's own text first, then ours last; _Exit because Qt would abort right
  // after this handler returns, and nothing half-built may be torn down.
  std::fprintf(stderr, "%s\nplugboard: cannot start: %s\n", AMessage.toLocal8Bit().constData(), Reason().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void CatchStartupFailures() {
  gStarting = true;
  gPrevious = qInstallMessageHandler(OnQtMessage);
}

void StartupFinished() { gStarting = false; }
