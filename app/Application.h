#pragma once
// Start-up, the message loop and the end of the application.

#include <functional>
#include <memory>

class QApplication;
class TFormMain;

/// Creates the window (through ACreateForm, by default a plain TFormMain),
/// shows it and runs the event loop. A failure before the loop runs is shown
/// in a box and answers 1; otherwise answers the loop's exit code, 0 once the
/// window was closed. However the loop ends, the client is disconnected before
/// the window and its output box are destroyed.
int RunApplication(QApplication& AApp, const std::function<std::unique_ptr<TFormMain>()>& ACreateForm = {});
