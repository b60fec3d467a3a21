#pragma once
// The switch's text as a terminal or a log may show it. A switch may send
// anything: escape sequences that retitle a window or clear the screen, a
// bell, a bare CR that overwrites the start of a line, C1 controls that some
// terminals obey as ESC sequences. Pure: no I/O.

#include <string>
#include <string_view>

namespace PlugboardSession {

/// Begins every line of the switch's text in a tool's log. No line of the
/// tools' own begins so (theirs begin with a host, a program's name, or a
/// time stamp and a level), so a switch cannot write a line that passes for
/// one of theirs.
inline constexpr std::string_view cSwitchLineMark = "switch> ";

/// AText with each control character but tab (C0, DEL, and C1 both as a raw
/// octet and as UTF-8, U+0080 to U+009F) and each octet that is not part of
/// well-formed UTF-8 written as "\xNN", two lower-case hex digits per octet.
/// Everything else, valid UTF-8 beyond ASCII included, stays as it is.
std::string VisibleText(std::string_view AText);

}  // namespace PlugboardSession
