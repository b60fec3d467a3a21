#pragma once
// Host texts as the tools take them from a user: a name, an IPv4 address, an
// IPv6 address in brackets or bare, each with an optional port where a port
// is allowed (RFC 3986's "[v6]:port" for IPv6). Also the way back: a host
// and port as they are written.

#include <cstddef>
#include <cstdint>
#include <string>

namespace PlugboardCli {

enum THostKind { hkName, hkIPv4, hkIPv6 };

struct THostText {
  THostKind fKind = hkName;
  /// The host without brackets; an IPv6 zone stays ("fe80::1%eth0").
  std::string fHost;
  /// 0 when the text gives none.
  std::uint16_t fPort = 0;
  bool operator==(const THostText&) const = default;
};

enum TPortRule {
  prOptional,  // "HOST[:PORT]"; a bare IPv6 address takes none, "[v6]:PORT" does
  prNone,      // the host alone (its port comes from elsewhere)
};

/// Longest host text taken (a name has at most 253 characters).
inline constexpr std::size_t cMaxHostText = 300;

/// Parses AText. Accepts: "name", "name:port", "192.0.2.1", "192.0.2.1:port",
/// "[2001:db8::1]", "[2001:db8::1]:port", "2001:db8::1", a zone after "%" on
/// an IPv6 address ("fe80::1%eth0") when that network interface exists. A
/// port is 1-65535. Anything else is refused with AError saying what is wrong,
/// naming the text: "host '[::1': no ']' closes the '['".
bool ParseHostText(const std::string& AText, TPortRule ARule, THostText& AHost, std::string& AError);

/// A host and port as they are written: "switch:1234", "192.0.2.1:1234",
/// "[2001:db8::1]:1234" (any host with a colon is an IPv6 address).
std::string HostPortText(const std::string& AHost, std::uint16_t APort);

}  // namespace PlugboardCli
