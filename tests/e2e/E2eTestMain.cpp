// One offscreen QApplication for the in-process tests, with the reader's
// hand-over plugged into its event loop exactly as the application does.

#include <gtest/gtest.h>

#include <QApplication>

#include "IdSync.h"
#include "QtHandOver.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  // The tests close their window and still need the loop afterwards.
  App.setQuitOnLastWindowClosed(false);
  PlugQtWakeUp(MainThreadSynchronizer(), App);
  const int Result = RUN_ALL_TESTS();
  UnplugQtWakeUp(MainThreadSynchronizer());
  return Result;
}
