/*
 * Refuses login fields that fail the protocol's own FitsLoginLine test.
 */
#include "LoginFields.h"

#include <string>

#include "SwitchProtocol.h"

namespace {

bool EndsTheLine(const QString& AText) {
  const std::u16string Text = AText.toStdU16String();
  return !PlugboardProtocol::FitsLoginLine(std::u16string_view(Text));
}

}  // namespace

void CheckLoginFields(const QString& AUser, const QString& APassword) {
  const std::string Tail(PlugboardProtocol::cLoginLineFault);
  // The user name is tested first, so when both are unfit only it is reported.
  if (EndsTheLine(AUser)) throw ELoginFieldError("The user name" + Tail);
  if (EndsTheLine(APassword)) throw ELoginFieldError("The password" + Tail);
}
