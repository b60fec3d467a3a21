#pragma once
// A host's addresses as the system's resolver gives them, ready for connect.

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IdIPVersion.h"

/// One address with its port.
struct TIdAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;

  int Family() const { return Storage.ss_family; }
  const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&Storage); }
  /// As it is written with its port: "192.0.2.1:1234", "[2001:db8::1]:1234",
  /// "[fe80::1%eth0]:1234".
  std::string Text() const;
};

/// The family an address is reached over, for Id_IPv4 and Id_IPv6: Id_IPv4
/// for an IPv4 address and for an IPv4-mapped IPv6 one (::ffff:192.0.2.1,
/// which a socket reaches over IPv4), Id_IPv6 for every other IPv6 address.
/// The one rule: the tools' check of an address they are given and the
/// lookup below both ask it.
TIdIPVersion IdAddressVersion(const sockaddr* AAddress);

/// The same for an address written without brackets (a dotted quad, or an
/// IPv6 address, zone allowed); Id_IPvEither for anything else (a name).
TIdIPVersion IdLiteralVersion(const std::string& AHost);

/// Whether AHost is an IPv4 address or an IPv6 address (a zone allowed),
/// which needs no name lookup.
bool IsAddressLiteral(const std::string& AHost);

/// Appends AAddress, of family AF_INET or AF_INET6, with APort, unless
/// AAddresses holds it already; other families, and addresses AVersion does
/// not take (IdAddressVersion), are left out.
void AddAddress(std::vector<TIdAddress>& AAddresses, const sockaddr* AAddress, socklen_t ALength, std::uint16_t APort,
                TIdIPVersion AVersion = Id_IPvEither);

/// Every address of AHost (a name, a dotted quad, or an IPv6 literal without
/// brackets, zone allowed) that AVersion takes (IdAddressVersion), in the
/// resolver's order (getaddrinfo, which sorts by RFC 6724), each with APort;
/// an address listed twice is kept once. Raises EIdSocketError 11001 when
/// there is none.
std::vector<TIdAddress> LookupAddresses(const std::string& AHost, TIdIPVersion AVersion, std::uint16_t APort);
