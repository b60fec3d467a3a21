/*
 * Runs the simulator as a child process and answers questions about its log by searching the text
 * after the offset fMark. Each query takes that text afresh through NewLog, so the waiting methods
 * notice lines that arrive between two checks. Marker turns an address into the text that picks
 * out one switch's lines; ByConnection groups those lines by connection number, and Connections
 * and Events reduce the groups to commands or to bare event texts.
 */
#include "SimulatedSwitch.h"

#include <map>

#include "Patience.h"
#include "SimulatorLog.h"

namespace TestSupport {

bool TSimulatedSwitch::Launch(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv) {
  std::vector<std::string> argv{SWITCHSIM_PATH};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  // A password in the test's own environment must not reach a run that sets none.
  std::vector<std::string> env{"PLUGBOARD_SWITCH_PASSWORD"};
  env.insert(env.end(), AEnv.begin(), AEnv.end());
  // An offset kept from an earlier run could lie past the end of the new log, where the substr in
  // NewLog throws.
  fMark = 0;
  return fProcess.Start(argv, env);
}

std::string TSimulatedSwitch::Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv) {
  if (!Launch(AArgs, AEnv)) return "the simulator could not be started";
  // Stops one short of the end because the address is read from the next argument; a trailing
  // --listen without a value is passed over.
  for (std::size_t i = 0; i + 1 < AArgs.size(); ++i) {
    if (AArgs[i] != "--listen") continue;
    if (!WaitForLog("listening on " + AArgs[i + 1])) {
      return "the simulator did not listen on " + AArgs[i + 1] + ": " + Errors();
    }
  }
  return "";
}

void TSimulatedSwitch::Mark() { fMark = Log().size(); }

std::string TSimulatedSwitch::NewLog() { return Log().substr(fMark); }

std::vector<std::string> TSimulatedSwitch::Commands(const std::string& AAddress) {
  return SimCommands(NewLog(), AAddress.empty() ? "" : Marker(AAddress));
}

std::vector<std::string> TSimulatedSwitch::TakeCommands() {
  const std::string log = NewLog();
  // Moves on by the length of the copy that is parsed below. Calling Mark() here instead could
  // skip lines logged after the copy was taken, and no later call would return them.
  fMark += log.size();
  return SimCommands(log);
}

TSimConnections TSimulatedSwitch::ByConnection(const std::string& AAddress) {
  const std::string marker = Marker(AAddress);
  std::map<std::string, std::vector<std::string>> byId;
  std::vector<std::string> order;
  for (const std::string& line : LinesWith(NewLog(), marker)) {
    const std::size_t hash = line.find(marker) + marker.size() - 1;
    const std::string id = line.substr(hash, line.find(' ', hash) - hash);
    // The map sorts ids as text, with "#10" before "#2", so the order of first appearance is kept
    // separately.
    if (byId.count(id) == 0) order.push_back(id);
    byId[id].push_back(line);
  }
  TSimConnections connections;
  for (const std::string& id : order) connections.push_back(byId[id]);
  return connections;
}

TSimConnections TSimulatedSwitch::Connections(const std::string& AAddress) {
  TSimConnections connections;
  for (const std::vector<std::string>& lines : ByConnection(AAddress)) {
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
      // A single line yields one command or none; a connection that yields none at all is left out
      // of the result.
      const std::vector<std::string> command = SimCommands(line);
      commands.insert(commands.end(), command.begin(), command.end());
    }
    if (!commands.empty()) connections.push_back(std::move(commands));
  }
  return connections;
}

TSimConnections TSimulatedSwitch::Events(const std::string& AAddress) {
  const std::string marker = Marker(AAddress);
  TSimConnections connections = ByConnection(AAddress);
  for (std::vector<std::string>& lines : connections) {
    for (std::string& line : lines) {
      const std::size_t hash = line.find(marker) + marker.size() - 1;
      const std::size_t blank = line.find(' ', hash);
      // "... #3 command: port 2 1" becomes "command: port 2 1"; a line that ends with the number
      // becomes empty but keeps its place.
      line = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    }
  }
  return connections;
}

long long TSimulatedSwitch::Stamp(const std::string& AText, const std::string& AAddress) {
  return SimStamp(NewLog(), AText, AAddress.empty() ? "" : Marker(AAddress));
}

std::size_t TSimulatedSwitch::Closes() { return LinesWith(NewLog(), " closed by the client").size(); }

bool TSimulatedSwitch::WaitForCloses(std::size_t ACount) {
  return WaitUntil([&] { return Closes() >= ACount; });
}

bool TSimulatedSwitch::WaitForEnds(std::size_t ACount) {
  return WaitUntil([&] {
    // Both counts are taken from one copy, so they describe the same moment of the log.
    const std::string log = NewLog();
    return LinesWith(log, " closed by the client").size() + LinesWith(log, " connection lost").size() >= ACount;
  });
}

std::string TSimulatedSwitch::Marker(const std::string& AAddress) {
  const std::size_t bracket = AAddress.rfind(']');
  // The search for a port starts at the closing bracket, so the colons inside an IPv6 address do
  // not count: "[::1]" becomes "[::1]:1234 #", while "[::1]:99" keeps its own port.
  const bool hasPort = AAddress.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  return AAddress + (hasPort ? "" : ":1234") + " #";
}

}  // namespace TestSupport
