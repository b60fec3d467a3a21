// Plugboard: a panel that switches the outlets of a networked power switch.

#include <QApplication>

#include "AppId.h"
#include "Application.h"
#include "PasswordEvents.h"
#include "StartupFailure.h"
#include "TerminationSignal.h"

int main(int argc, char* argv[]) {
  InstallTerminationHandler();
  CatchStartupFailures();
  InstallPasswordEventMask();
  // The panel reads no command line: Qt gets the program's name only, so its
  // own options (-qwindowtitle, -qwindowgeometry, ...) change nothing.
  static char Name[] = "plugboard";
  int QtArgc = 1;
  char* QtArgv[] = {argc > 0 && argv[0] ? argv[0] : Name, nullptr};
  QApplication App(QtArgc, QtArgv);
  // Ties the window to its menu entry, so the desktop shows the entry's name and icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId));
  QuitOnTermination(App);
  return RunApplication(App);
}
