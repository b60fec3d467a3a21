#include "LoginFields.h"

namespace {

bool EndsTheLine(const QString& AText) {
  for (const QChar Character : AText) {
    if (Character == u'\r' || Character == u'\n' || Character == QChar(u'\0')) return true;
  }
  return false;
}

}  // namespace

void CheckLoginFields(const QString& AUser, const QString& APassword) {
  const char* const Tail = " holds a CR, LF or NUL, which the login line cannot carry";
  if (EndsTheLine(AUser)) throw ELoginFieldError(std::string("The user name") + Tail);
  if (EndsTheLine(APassword)) throw ELoginFieldError(std::string("The password") + Tail);
}
