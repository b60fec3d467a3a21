#pragma once
// Reading the simulated switch's log (lines such as
// "2026-12-16T10:00:00.123Z 127.0.0.1:1234 #3 command: port 2 1").

#include <string>
#include <vector>

namespace TestSupport {

/// The commands in ALog's lines that hold AMarker (an empty one holds in every
/// line), in order, without time stamp and connection: "login admin ***", "port 2 1".
std::vector<std::string> SimCommands(const std::string& ALog, const std::string& AMarker = "");

/// The time stamp of ALog's first line that holds both AMarker and AText, in
/// milliseconds since the epoch (so that two stamps on either side of midnight
/// UTC still subtract); -1 when no line does.
long long SimStamp(const std::string& ALog, const std::string& AText, const std::string& AMarker = "");

/// The time stamp at the start of ALine ("YYYY-MM-DDTHH:MM:SS.mmmZ") in
/// milliseconds since the epoch; -1 when it has none.
long long SimLineStamp(const std::string& ALine);

}  // namespace TestSupport
