#pragma once
// The built fence_plugboard run to its end, as the fencer runs it (options on
// standard input) or as a person does (on the command line), and what it
// logged, without the time stamps: shared by the agent's process tests.

#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace AgentTest {

/// "name=value" lines for standard input.
inline std::string Lines(const std::vector<std::string>& ALines) {
  std::string text;
  for (const std::string& line : ALines) text += line + "\n";
  return text;
}

inline TestSupport::TToolRun RunAgent(const std::vector<std::string>& AArgs, const std::string& AInput = "") {
  std::vector<std::string> argv{FENCE_PATH};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  return TestSupport::RunTool(argv, {}, AInput);
}

/// The fencer's way: no arguments, everything on standard input.
inline TestSupport::TToolRun RunStdin(const std::vector<std::string>& ALines) { return RunAgent({}, Lines(ALines)); }

/// The lines that reach a switch at AAddress:APort as admin with APassword.
inline std::vector<std::string> LoginLines(const std::string& AAddress, std::uint16_t APort, const std::string& APassword) {
  return {"ip=" + AAddress, "ipport=" + std::to_string(APort), "username=admin", "password=" + APassword};
}

inline std::vector<std::string> Plus(std::vector<std::string> ALines, const std::vector<std::string>& AMore) {
  ALines.insert(ALines.end(), AMore.begin(), AMore.end());
  return ALines;
}

/// The log lines' texts, without their time stamps.
inline std::vector<std::string> LogTexts(const std::string& AErr) {
  std::vector<std::string> texts;
  std::istringstream lines(AErr);
  for (std::string line; std::getline(lines, line);) {
    // "2026-12-16 12:51:11,123 ERROR: text"
    texts.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return texts;
}

}  // namespace AgentTest
