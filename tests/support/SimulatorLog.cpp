#include "SimulatorLog.h"

#include <cstdio>

#include "ChildProcess.h"

namespace TestSupport {

namespace {
constexpr const char* cCommand = " command: ";
}

std::vector<std::string> SimCommands(const std::string& ALog, const std::string& AMarker) {
  std::vector<std::string> Commands;
  for (const std::string& Line : LinesWith(ALog, AMarker)) {
    const auto At = Line.find(cCommand);
    if (At != std::string::npos) Commands.push_back(Line.substr(At + std::string(cCommand).size()));
  }
  return Commands;
}

long SimStamp(const std::string& ALog, const std::string& AText, const std::string& AMarker) {
  for (const std::string& Line : LinesWith(ALog, AMarker)) {
    if (Line.find(AText) == std::string::npos) continue;
    int H = 0, M = 0, S = 0, Ms = 0;
    // After the date: "YYYY-MM-DDTHH:MM:SS.mmm".
    if (Line.size() > 11 && std::sscanf(Line.c_str() + 11, "%d:%d:%d.%d", &H, &M, &S, &Ms) == 4) return ((H * 60L + M) * 60 + S) * 1000 + Ms;
  }
  return -1;
}

}  // namespace TestSupport
