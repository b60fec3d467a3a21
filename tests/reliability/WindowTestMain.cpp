// One QApplication for the window tests, with the reader's hand-over plugged
// into its event loop as the application does.

#include <gtest/gtest.h>

#include <QApplication>

#include "IdSync.h"
#include "QtHandOver.h"

// Freed blocks wait in AddressSanitizer's quarantine (256 MB by default) and
// would read as growth; keep it small so that memory figures mean something.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  App.setQuitOnLastWindowClosed(false);
  PlugQtWakeUp(MainThreadSynchronizer(), App);
  const int Result = RUN_ALL_TESTS();
  UnplugQtWakeUp(MainThreadSynchronizer());
  return Result;
}
