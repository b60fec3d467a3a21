#pragma once
// Text between the tools, the Telnet client and the descriptors they write to.

#include <string>
#include <string_view>

namespace PlugboardSession {

/// The text the panel's failure box shows for AMessage, on one line: CR LF
/// becomes one blank, and a full stop is added after a letter or digit.
std::string FailureLine(const std::string& AMessage);

/// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view AText);

/// Writes all of AOctets to AFd (nothing when AFd is -1); gives up quietly
/// when nobody reads any more, since nothing sensible is left to do then.
void WriteAll(int AFd, std::string_view AOctets);

}  // namespace PlugboardSession
