#pragma once
// Which family an address the tools are given is reached over, by the
// client's own rule, so that -4/-6 (inet4_only/inet6_only) refuse exactly
// what the connect would not take.

#include <string>

#include "SessionTypes.h"

namespace PlugboardSession {

/// afIPv4 for an IPv4 address and for an IPv4-mapped IPv6 one
/// (::ffff:192.0.2.1, which reaches its host over IPv4), afIPv6 for another
/// IPv6 address (AAddress without brackets, zone allowed), afEither for a name.
TAddressFamily AddressFamilyOf(const std::string& AAddress);

/// Whether AAddress is an IPv6 address that counts as IPv4 (IPv4-mapped).
bool IsIPv4Mapped(const std::string& AAddress);

}  // namespace PlugboardSession
