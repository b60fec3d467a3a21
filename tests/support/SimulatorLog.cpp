/*
 * Picks log lines by marker and plain text search, then cuts out the command or converts the time
 * stamp at the line's start to milliseconds.
 */
#include "SimulatorLog.h"

#include <cstdio>
#include <ctime>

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

long long SimLineStamp(const std::string& ALine) {
  std::tm Time{};
  int Ms = 0;
  int Used = 0;
  // %n stores how many characters were read without adding to the result, hence 7 fields. The full
  // length of 24 is required too, so a stamp with a one-digit month is refused.
  if (std::sscanf(ALine.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &Time.tm_year, &Time.tm_mon, &Time.tm_mday,
                  &Time.tm_hour, &Time.tm_min, &Time.tm_sec, &Ms, &Used) != 7 ||
      Used != 24) {
    return -1;
  }
  // A tm counts years from 1900 and months from 0: December 2026 is 126 and 11.
  Time.tm_year -= 1900;
  Time.tm_mon -= 1;
  const std::time_t Seconds = ::timegm(&Time);  // the simulator writes UTC
  if (Seconds == static_cast<std::time_t>(-1)) return -1;
  return static_cast<long long>(Seconds) * 1000 + Ms;
}

long long SimStamp(const std::string& ALog, const std::string& AText, const std::string& AMarker) {
  for (const std::string& Line : LinesWith(ALog, AMarker)) {
    // The first line with the text decides, even when its stamp is malformed and the result is -1.
    if (Line.find(AText) != std::string::npos) return SimLineStamp(Line);
  }
  return -1;
}

}  // namespace TestSupport
