// One QApplication for the whole test binary, with the reader's hand-over
// plugged into its event loop as the application does; exits as TestMain.cpp.

#include <gtest/gtest.h>

#include <QApplication>

#include "IdSync.h"
#include "QtHandOver.h"
#include "TestExitCode.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // CTest sets the offscreen platform; test discovery at build time runs without it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  // Tests close windows freely and still need the loop afterwards; only the
  // tests that run the whole application let the last window end the loop.
  App.setQuitOnLastWindowClosed(false);
  const TQtWakeUp WakeUp(MainThreadSynchronizer());
  return TestSupport::TestExitCode(RUN_ALL_TESTS());
}
