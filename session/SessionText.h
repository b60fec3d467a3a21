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

/// AText with every occurrence of ASecret replaced by "***" (nothing when
/// ASecret is empty). Comes before any other rewriting of a line, so that a
/// changed character cannot hide the secret from it. ACut: AText is a line cut
/// short (its rest dropped), so what at its end begins ASecret, the longest
/// such part after the last occurrence, is replaced by "***" too: an echoed
/// password across the cut would otherwise show its first octets.
std::string MaskSecret(std::string_view AText, std::string_view ASecret, bool ACut = false);

/// A line of the switch, its line end removed, as a failure quotes it: cut to
/// cMaxQuoted octets (not inside a UTF-8 sequence), then control characters
/// and invalid UTF-8 written out (VisibleText).
std::string QuotedLine(std::string_view ALine);

/// ALine without its line end (any CR, LF and NUL at its end).
std::string_view WithoutLineEnd(std::string_view ALine);

/// Writes all of AOctets to AFd (nothing when AFd is -1); gives up quietly
/// when nobody reads any more, since nothing sensible is left to do then.
void WriteAll(int AFd, std::string_view AOctets);

}  // namespace PlugboardSession
