// libFuzzer target for host texts ("name", "name:port", IPv4, "[v6]:port",
// bare v6, zones). Input: one octet whose lowest bit says whether a port may
// be given, then the text. Checks, besides the sanitizers, against a reading
// of the grammar written here (plain code, a POSIX regular expression for
// names, an IPv6 reader of its own), never with the parser itself:
// - a text is accepted exactly when that reading accepts it, and then its
//   kind, host and port equal the reading's split (brackets, the first ':'
//   or none, the port's exact decimal value 1-65535);
// - a refusal says why in printable ASCII, starting "host '";
// - an accepted host, written back with a port, parses back to itself.
// Which interfaces exist (zones) and which texts the C library reads as an
// IPv4 number (inet_aton, the resolver's own reading) are asked of the
// system: they are facts of the machine, not of our grammar.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <regex.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "HostText.h"

namespace {

using PlugboardCli::THostText;

bool AllDigits(const std::string& AText) {
  return AText.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Four numbers 0-255, no leading zeros, three dots.
bool IsDottedQuad(const std::string& AText) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = AText.find('.', start);
    const std::string part = AText.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 3 || !AllDigits(part) || (part.size() > 1 && part[0] == '0') ||
        std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// 1-4 hex digits a group; "::" once at most, standing for one zero group or
// more; a dotted quad may stand for the last two groups. The address's first
// two octets come back (all a zone needs).
std::optional<std::array<std::uint8_t, 2>> ReadIPv6(const std::string& AText) {
  if (AText.find('\0') != std::string::npos) return std::nullopt;
  const auto gap = AText.find("::");
  if (gap != std::string::npos && AText.find("::", gap + 1) != std::string::npos) return std::nullopt;
  // Each side of the gap as its groups; the quad only at the very end.
  const auto groups = [](const std::string& ASide, bool ALast, std::string& AHex) -> int {
    if (ASide.empty()) return 0;
    int count = 0;
    std::size_t start = 0;
    while (true) {
      const auto colon = ASide.find(':', start);
      const std::string group = ASide.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (colon == std::string::npos && ALast && group.find('.') != std::string::npos) {
        if (!IsDottedQuad(group)) return -1;
        return count + 2;
      }
      if (group.empty() || group.size() > 4) return -1;
      for (const char c : group) {
        if (!IsHex(c)) return -1;
      }
      AHex += std::string(4 - group.size(), '0') + group;
      ++count;
      if (colon == std::string::npos) return count;
      start = colon + 1;
    }
  };
  std::string headHex, tailHex;
  if (gap == std::string::npos) {
    if (groups(AText, true, headHex) != 8) return std::nullopt;
  } else {
    const int head = groups(AText.substr(0, gap), false, headHex);
    const int tail = groups(AText.substr(gap + 2), true, tailHex);
    if (head < 0 || tail < 0 || head + tail > 7) return std::nullopt;
  }
  // The first group is the head's, or zero when the gap comes first.
  const std::string first = headHex.size() >= 4 ? headHex.substr(0, 4) : "0000";
  const auto value = std::stoul(first, nullptr, 16);
  return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

// An IPv6 address with an optional zone: an existing interface by number, or
// by name on a link-local (fe80::/10) or link-local multicast (ffx2::) address.
bool IsIPv6(const std::string& AText) {
  const auto percent = AText.find('%');
  const auto first = ReadIPv6(AText.substr(0, percent));
  if (!first) return false;
  if (percent == std::string::npos) return true;
  const std::string zone = AText.substr(percent + 1);
  if (zone.empty() || zone.size() >= IF_NAMESIZE) return false;
  // What no interface's name holds (the kernel would read "lo:1" as lo).
  for (const char c : zone) {
    if (c == '\0' || c == '/' || c == ':' || std::isspace(static_cast<unsigned char>(c))) return false;
  }
  char name[IF_NAMESIZE];
  // A number (up to nine digits, as every number of the tools) is an index.
  if (zone.size() <= 9 && AllDigits(zone)) return std::stoul(zone) != 0 && ::if_indextoname(static_cast<unsigned>(std::stoul(zone)), name);
  const bool linkLocal = ((*first)[0] == 0xFE && ((*first)[1] & 0xC0) == 0x80) ||
                         ((*first)[0] == 0xFF && ((*first)[1] & 0x0F) == 0x02);
  return linkLocal && ::if_nametoindex(zone.c_str()) != 0;
}

bool IsName(const std::string& AText) {
  static regex_t name;
  static const bool compiled =
      regcomp(&name, "^[A-Za-z0-9_-]{1,63}([.][A-Za-z0-9_-]{1,63})*[.]?$", REG_EXTENDED | REG_NOSUB) == 0;
  if (!compiled) std::abort();
  if (AText.find('\0') != std::string::npos) return false;
  const std::size_t length = AText.back() == '.' ? AText.size() - 1 : AText.size();
  return length <= 253 && regexec(&name, AText.c_str(), 0, nullptr, 0) == 0;
}

std::optional<std::uint16_t> Port(const std::string& ADigits) {
  if (ADigits.empty() || ADigits.size() > 9 || !AllDigits(ADigits)) return std::nullopt;
  const unsigned long value = std::stoul(ADigits);
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The reading: nullopt for a refused text.
std::optional<THostText> Read(const std::string& AText, bool APortAllowed) {
  if (AText.empty() || AText.size() > 300) return std::nullopt;
  THostText host;
  std::optional<std::string> portDigits;
  if (AText[0] == '[') {
    const auto close = AText.find(']');
    if (close == std::string::npos) return std::nullopt;
    host.fKind = PlugboardCli::hkIPv6;
    host.fHost = AText.substr(1, close - 1);
    const std::string rest = AText.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      portDigits = rest.substr(1);
    }
    if (host.fHost.empty() || !IsIPv6(host.fHost)) return std::nullopt;
  } else if (std::count(AText.begin(), AText.end(), ':') >= 2) {
    host.fKind = PlugboardCli::hkIPv6;
    host.fHost = AText;
    if (!IsIPv6(AText)) return std::nullopt;
  } else {
    const auto colon = AText.find(':');
    host.fHost = AText.substr(0, colon);
    if (colon != std::string::npos) portDigits = AText.substr(colon + 1);
    if (host.fHost.empty()) return std::nullopt;
    if (host.fHost.find_first_not_of("0123456789.") == std::string::npos) {
      if (!IsDottedQuad(host.fHost)) return std::nullopt;
      host.fKind = PlugboardCli::hkIPv4;
    } else {
      in_addr number{};
      const bool isNumber = host.fHost.find('\0') == std::string::npos && ::inet_aton(host.fHost.c_str(), &number);
      if (isNumber || !IsName(host.fHost)) return std::nullopt;
      host.fKind = PlugboardCli::hkName;
    }
  }
  if (portDigits) {
    const auto port = Port(*portDigits);
    if (!APortAllowed || !port) return std::nullopt;
    host.fPort = *port;
  }
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 1) return 0;
  const bool portAllowed = (AData[0] & 1) == 0;
  const std::string text(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  const auto rule = portAllowed ? PlugboardCli::prOptional : PlugboardCli::prNone;

  const std::optional<THostText> expected = Read(text, portAllowed);
  THostText host;
  std::string error;
  const bool ok = PlugboardCli::ParseHostText(text, rule, host, error);
  if (ok != expected.has_value()) std::abort();
  if (!ok) {
    if (error.rfind("host '", 0) != 0) std::abort();
    for (const char c : error) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
    return 0;
  }
  if (!(host == *expected)) std::abort();

  // Written with a port, it reads back the same.
  const std::uint16_t port = host.fPort != 0 ? host.fPort : 1234;
  THostText back;
  if (!PlugboardCli::ParseHostText(PlugboardCli::HostPortText(host.fHost, port), PlugboardCli::prOptional, back, error)) {
    std::abort();
  }
  if (back.fKind != host.fKind || back.fHost != host.fHost || back.fPort != port) std::abort();
  return 0;
}
