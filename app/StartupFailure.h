#pragma once
// Until the message loop runs, a fatal message from Qt (no display, no usable
// platform plugin) ends the program with exit code 1 and a last line of its
// own on standard error that names what is missing, instead of Qt's abort.

/// Installs the message handler; call before the QApplication is created.
void CatchStartupFailures();
/// From now on fatal messages take Qt's usual course.
void StartupFinished();
