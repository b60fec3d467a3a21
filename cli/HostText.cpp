#include "HostText.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <utility>

#include "NumberText.h"

namespace PlugboardCli {

namespace {

constexpr std::size_t cMaxName = 253;
constexpr std::size_t cMaxLabel = 63;
constexpr std::size_t cShownLength = 60;

// The text as an error names it: control characters and octets above 126
// escaped (it may be anything a user or a file gave), cut when long.
std::string Shown(const std::string& AText) {
  std::string Shown;
  for (std::size_t i = 0; i < AText.size() && i < cShownLength; ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c < 0x20 || c > 0x7E) {
      char Escape[5];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", c);
      Shown += Escape;
    } else {
      Shown.push_back(static_cast<char>(c));
    }
  }
  if (AText.size() > cShownLength) Shown += "...";
  return Shown;
}

bool Fail(const std::string& AText, const std::string& AWhy, std::string& AError) {
  AError = "host '" + Shown(AText) + "': " + AWhy;
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The C library reads a text only up to its first NUL: one holding a NUL
// never goes there, or "::1\0x" would pass as "::1".
bool HasNul(const std::string& AText) { return AText.find('\0') != std::string::npos; }

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_';
}

// Letters, digits, "-" and "_" in dot-separated labels of 1 to 63; one final
// dot allowed (a fully qualified name).
bool IsHostName(const std::string& AName) {
  std::string Name = AName;
  if (!Name.empty() && Name.back() == '.') Name.pop_back();
  if (Name.empty() || Name.size() > cMaxName) return false;
  std::size_t Label = 0;
  for (const char c : Name) {
    if (c == '.') {
      if (Label == 0) return false;
      Label = 0;
    } else if (!IsNameCharacter(c) || ++Label > cMaxLabel) {
      return false;
    }
  }
  return Label > 0;
}

// Only digits and dots: meant as an IPv4 address, never as a name (no top-level name is numeric).
bool LooksLikeIPv4(const std::string& AText) {
  for (const char c : AText) {
    if (!IsDigit(c) && c != '.') return false;
  }
  return true;
}

bool ParsePort(const std::string& AText, const std::string& ADigits, std::uint16_t& APort, std::string& AError) {
  unsigned long Value = 0;
  if (!ParseDigits(ADigits, 65535, Value) || Value == 0) return Fail(AText, "the port must be a number 1-65535", AError);
  APort = static_cast<std::uint16_t>(Value);
  return true;
}

// A name the kernel could give an interface: no '/', ':', blank or NUL. It
// reads "lo:1" as an alias of lo and answers lo's index, so such a zone would
// pass and then not read back once written ("[fe80::1%lo:1]]:23").
bool CouldNameInterface(const std::string& AText) {
  return AText.find_first_of(std::string("/: \t\n\v\f\r\0", 9)) == std::string::npos;
}

// An IPv6 address, with a zone after "%" that names an existing interface
// (or gives its index).
bool ParseIPv6(const std::string& AText, const std::string& AAddress, std::string& AError) {
  const auto Percent = AAddress.find('%');
  const std::string Address = AAddress.substr(0, Percent);
  in6_addr Parsed{};
  if (HasNul(Address) || ::inet_pton(AF_INET6, Address.c_str(), &Parsed) != 1) {
    return Fail(AText, "not a valid IPv6 address", AError);
  }
  if (Percent == std::string::npos) return true;
  const std::string Zone = AAddress.substr(Percent + 1);
  if (Zone.empty()) return Fail(AText, "no zone after '%'", AError);
  unsigned long Index = 0;
  const bool Numeric = ParseDigits(Zone, 0xFFFFFFFFUL, Index);
  bool Exists = false;
  if (Zone.size() < IF_NAMESIZE && CouldNameInterface(Zone)) {
    char Name[IF_NAMESIZE];
    Exists = Numeric ? Index != 0 && ::if_indextoname(static_cast<unsigned>(Index), Name) != nullptr
                     : ::if_nametoindex(Zone.c_str()) != 0;
  }
  if (!Exists) return Fail(AText, "no network interface '" + Shown(Zone) + "' for the zone", AError);
  // As the resolver reads zones: by name only where an address means one link.
  if (!Numeric && !IN6_IS_ADDR_LINKLOCAL(&Parsed) && !IN6_IS_ADDR_MC_LINKLOCAL(&Parsed)) {
    return Fail(AText, "a zone by name only on a link-local address (fe80::/10); give the interface's number", AError);
  }
  return true;
}

}  // namespace

bool ParseHostText(const std::string& AText, TPortRule ARule, THostText& AHost, std::string& AError) {
  if (AText.empty()) return Fail(AText, "no host given", AError);
  if (AText.size() > cMaxHostText) {
    return Fail(AText, "longer than " + std::to_string(cMaxHostText) + " characters", AError);
  }
  THostText Host;
  std::string PortDigits;
  bool HasPort = false;

  if (AText.front() == '[') {
    const auto Close = AText.find(']');
    if (Close == std::string::npos) return Fail(AText, "no ']' closes the '['", AError);
    Host.fKind = hkIPv6;
    Host.fHost = AText.substr(1, Close - 1);
    const std::string Rest = AText.substr(Close + 1);
    if (!Rest.empty()) {
      if (Rest.front() != ':') return Fail(AText, "only ':PORT' may follow ']'", AError);
      HasPort = true;
      PortDigits = Rest.substr(1);
    }
    if (Host.fHost.empty()) return Fail(AText, "no address in the brackets", AError);
    if (!ParseIPv6(AText, Host.fHost, AError)) return false;
  } else {
    const auto FirstColon = AText.find(':');
    if (FirstColon != std::string::npos && AText.find(':', FirstColon + 1) != std::string::npos) {
      // Two colons or more: an IPv6 address, which takes a port only in brackets.
      Host.fKind = hkIPv6;
      Host.fHost = AText;
      if (!ParseIPv6(AText, Host.fHost, AError)) return false;
    } else {
      Host.fHost = AText.substr(0, FirstColon);
      if (FirstColon != std::string::npos) {
        HasPort = true;
        PortDigits = AText.substr(FirstColon + 1);
      }
      if (Host.fHost.empty()) return Fail(AText, "no host before the ':'", AError);
      in_addr Parsed{};
      // inet_aton's forms ("127.1", "0x7f.1") would reach the resolver as
      // addresses, not as names: only the dotted quad is taken.
      if (LooksLikeIPv4(Host.fHost) || (!HasNul(Host.fHost) && ::inet_aton(Host.fHost.c_str(), &Parsed) != 0)) {
        if (::inet_pton(AF_INET, Host.fHost.c_str(), &Parsed) != 1) {
          return Fail(AText, "not an IPv4 address of four numbers 0-255", AError);
        }
        Host.fKind = hkIPv4;
      } else if (!IsHostName(Host.fHost)) {
        return Fail(AText, "not a host name, an IPv4 address or an IPv6 address", AError);
      }
    }
  }

  if (HasPort) {
    if (ARule == prNone) return Fail(AText, "no port may be given here", AError);
    if (!ParsePort(AText, PortDigits, Host.fPort, AError)) return false;
  }
  AHost = std::move(Host);
  return true;
}

std::string HostPortText(const std::string& AHost, std::uint16_t APort) {
  const std::string Port = std::to_string(APort);
  if (AHost.find(':') != std::string::npos) return "[" + AHost + "]:" + Port;
  return AHost + ":" + Port;
}

}  // namespace PlugboardCli
