// Plugboard: a panel that switches the outlets of a networked power switch.

#include <QApplication>

#include "Application.h"
#include "TerminationSignal.h"

int main(int argc, char* argv[]) {
  InstallTerminationHandler();
  QApplication App(argc, argv);
  QuitOnTermination(App);
  return RunApplication(App);
}
