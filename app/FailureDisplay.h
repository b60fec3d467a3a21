#pragma once
// The application's default display of a failure that escaped a handler: a
// modal error box with the application's title as caption and one OK button.
// Handlers catch nothing; Guarded() stops every failure where Qt dispatched
// the event, so no exception ever unwinds through Qt.

#include <QString>
#include <exception>

/// The message to show: that of the innermost nested failure when it is not
/// empty, else the failure's own. Messages are taken as UTF-8.
QString FailureMessage(const std::exception& E);
/// FailureMessage for any thrown object; a non-standard one has no message.
QString FailureMessage(const std::exception_ptr& E);

/// Appends "." when AMessage is not empty and its last character's code is
/// above 46 (the full stop): letters, digits, "/" and "?" gain one; ".", ")",
/// "!", ",", "-", blanks and line breaks do not.
QString WithFullStop(const QString& AMessage);

/// Shows the failure and returns when the box is closed. Never raises.
void ShowException(const std::exception_ptr& E);

/// Runs AHandler; a failure escaping it is shown and swallowed. Answers
/// whether the handler returned normally.
template <class THandler>
bool Guarded(THandler&& AHandler) noexcept {
  try {
    AHandler();
    return true;
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}
