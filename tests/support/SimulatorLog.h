#pragma once
// Reading the simulated switch's log (lines such as
// "2026-12-16T10:00:00.123Z 127.0.0.1:1234 #3 command: port 2 1").

#include <string>
#include <vector>

namespace TestSupport {

/// The commands in ALog's lines that hold AMarker (an empty one holds in every
/// line), in order, without time stamp and connection: "login admin ***", "port 2 1".
std::vector<std::string> SimCommands(const std::string& ALog, const std::string& AMarker = "");

/// Milliseconds of the day of ALog's first line that holds both AMarker and AText; -1 when none does.
long SimStamp(const std::string& ALog, const std::string& AText, const std::string& AMarker = "");

}  // namespace TestSupport
