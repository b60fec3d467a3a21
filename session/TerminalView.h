#pragma once
// A line of the switch as a terminal shows it. A switch may colour its
// replies, set a window title, pad them with NULs or overwrite a line after a
// carriage return; what its user reads is what the patterns must read, or a
// refusal in bold ("\e[1mError: ...") passes for a good reply.

#include <string>
#include <string_view>

namespace PlugboardSession {

/// ALine (without its line end) as a terminal shows it: escape sequences
/// removed (CSI "ESC [ ... final", OSC "ESC ] ... BEL or ESC \", the other
/// strings DCS, SOS, PM and APC likewise, and two-octet escapes such as
/// "ESC ( B"), NULs removed, and a carriage return sending what follows over
/// the start of the line, octet by octet ("OK\rError: x" shows "Error: x",
/// "Error: x\rOK" shows "OKror: x"). A sequence the line ends inside is
/// dropped. Answers ALine itself when there is nothing to remove, else the
/// text built in AStorage; never longer than ALine.
std::string_view TerminalView(std::string_view ALine, std::string& AStorage);

}  // namespace PlugboardSession
