#pragma once
// A man page as the build made it (troff, gzip'd), for tests that prove the
// page shows what a program's own table says.

#include <optional>
#include <string>
#include <string_view>

namespace TestSupport {

/// The troff text of the built page at APath; nullopt when it was not built
/// (no scdoc). A page that is there but does not unpack fails the running test.
std::optional<std::string> BuiltManPage(const std::string& APath);

/// AText as troff writes it: a backslash doubled.
std::string TroffText(std::string_view AText);

/// AText as troff shows it in bold: "\fB--host\fR".
std::string TroffBold(std::string_view AText);

}  // namespace TestSupport
