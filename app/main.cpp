// Plugboard: a panel that switches the outlets of a networked power switch.

#include <QApplication>

#include "AppId.h"
#include "Application.h"
#include "TerminationSignal.h"

int main(int argc, char* argv[]) {
  InstallTerminationHandler();
  QApplication App(argc, argv);
  // Ties the window to its menu entry, so the desktop shows the entry's name and icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId));
  QuitOnTermination(App);
  return RunApplication(App);
}
