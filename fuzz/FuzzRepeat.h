#pragma once
// Long lines from short inputs: libFuzzer's inputs stay near 4 KiB, the
// limits of lines are 4096 octets, so a target repeats part of its input.

#include <cstddef>
#include <string>
#include <string_view>

namespace PlugboardFuzz {

/// The first APrefix octets of AOctets (all of them for 0, or when there are
/// fewer) ATimes times, then the rest once.
inline std::string Repeated(std::string_view AOctets, std::size_t APrefix, std::size_t ATimes) {
  const std::string_view prefix = APrefix == 0 ? AOctets : AOctets.substr(0, APrefix);
  std::string out;
  out.reserve(prefix.size() * ATimes + AOctets.size() - prefix.size());
  for (std::size_t i = 0; i < ATimes; ++i) out.append(prefix);
  out.append(AOctets.substr(prefix.size()));
  return out;
}

}  // namespace PlugboardFuzz
