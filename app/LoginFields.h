#pragma once
// What Login may put into the login line. A CR, LF or NUL in the user name or
// the password (a pasted line break stays in a field) would end the line
// early and make the rest a switch command of its own ("port 1 0").

#include <QString>
#include <stdexcept>

/// Login's refusal of a user name or password that the login line cannot carry.
class ELoginFieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Raises ELoginFieldError when AUser or APassword holds a CR, LF or NUL; the
/// message names the field, never its value.
void CheckLoginFields(const QString& AUser, const QString& APassword);
