/*
 * Sorts address text into a family by what IdLiteralVersion answers, and builds the IPv4-mapped
 * test on that.
 */
#include "AddressFamily.h"

#include "IdAddresses.h"

namespace PlugboardSession {

TAddressFamily AddressFamilyOf(const std::string& AAddress) {
  switch (IdLiteralVersion(AAddress)) {
    case Id_IPv4: return TAddressFamily::afIPv4;
    case Id_IPv6: return TAddressFamily::afIPv6;
    case Id_IPvEither: break;
  }
  return TAddressFamily::afEither;
}

bool IsIPv4Mapped(const std::string& AAddress) {
  return AddressFamilyOf(AAddress) == TAddressFamily::afIPv4 && AAddress.find(':') != std::string::npos;
}

}  // namespace PlugboardSession
