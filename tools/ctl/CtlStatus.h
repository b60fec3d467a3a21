#pragma once
// plugboard-ctl's status action: what each switch said of its outlets, as
// lines for people and scripts ("HOST: 2 off") or one JSON object a host for
// monitoring tools.

#include <string>
#include <string_view>
#include <vector>

#include "SwitchSession.h"

namespace PlugboardCtl {

/// "HOST: N STATE" for each outlet of AOutlets, in their order; nothing for a
/// session that failed (its failure goes to standard error).
std::string StatusLines(const PlugboardSession::THost& AHost, const std::vector<int>& AOutlets,
                        const PlugboardSession::TSessionResult& AResult);

/// {"host": "HOST", "outlets": {"N": "STATE", ...}} and a line end; a failed
/// session's outlets are all "unknown" and "error" gives its failure.
std::string StatusJson(const PlugboardSession::THost& AHost, const std::vector<int>& AOutlets,
                       const PlugboardSession::TSessionResult& AResult);

/// AText as a JSON string, quotes included: '"', '\' and control characters
/// escaped, valid UTF-8 kept, every other octet as U+FFFD (the switch's text
/// is octets, and JSON is UTF-8).
std::string JsonString(std::string_view AText);

}  // namespace PlugboardCtl
