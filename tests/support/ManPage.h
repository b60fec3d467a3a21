#pragma once
// A man page as the build made it (troff, gzip'd), for tests that prove the
// page shows what a program's own table says.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace TestSupport {

/// The troff text of the built page at APath; nullopt when it was not built
/// (no scdoc). A page that is there but does not unpack fails the running test.
std::optional<std::string> BuiltManPage(const std::string& APath);

/// The widest word of the page's running text (outside .nf literal blocks and
/// requests), in characters as man shows them: font changes and \& take no
/// room. man cannot break a word, so a wide one runs past the right margin
/// (and groff 1.23 warns "cannot adjust line").
std::size_t WidestRunningWord(std::string_view APage);

/// Wider than this, a word runs past the margin even at the 120 columns at
/// which lintian renders a page, once it is indented under an option.
constexpr std::size_t cWidestWordThatFits = 80;

/// AText as troff writes it: a backslash doubled.
std::string TroffText(std::string_view AText);

/// AText as troff shows it in bold: "\fB--host\fR".
std::string TroffBold(std::string_view AText);

}  // namespace TestSupport
