// Plugboard: a panel that switches the outlets of a networked power switch.

#include <QApplication>

#include "Application.h"
#include "StartupFailure.h"
#include "TerminationSignal.h"

int main(int argc, char* argv[]) {
  InstallTerminationHandler();
  CatchStartupFailures();
  // The panel reads no command line: Qt gets the program's name only, so its
  // own options (-qwindowtitle, -qwindowgeometry, ...) change nothing.
  static char Name[] = "plugboard";
  int QtArgc = 1;
  char* QtArgv[] = {argc > 0 && argv[0] ? argv[0] : Name, nullptr};
  QApplication App(QtArgc, QtArgv);
  QuitOnTermination(App);
  return RunApplication(App);
}
