/*
 * Runs a Python script as a child process for each query or action on the panel and turns its
 * printed lines into objects, events or text. One-shot requests go through Run, which adds the
 * process id and the bus environment and reports failure by exit code. The listener is instead one
 * long-lived process whose output is parsed on demand. Both rely on ReaderFields to undo the
 * script's escaping.
 */
#include "ScreenReader.h"

#include <sstream>

#include "ToolRun.h"

namespace E2e {

namespace {

/// Debian's own Python, where python3-pyatspi installs; never one of PATH.
constexpr const char* cPython = "/usr/bin/python3";

// Empty text gives no parts, and a separator at the end adds no empty one: "a,b," gives "a" and
// "b", while "a,,b" keeps its empty middle part.
std::vector<std::string> Split(const std::string& AText, char ASeparator) {
  std::vector<std::string> Parts;
  std::stringstream Stream(AText);
  for (std::string Part; std::getline(Stream, Part, ASeparator);) Parts.push_back(Part);
  return Parts;
}

std::vector<std::string> Lines(const std::string& AText) { return Split(AText, '\n'); }

/// The environment of the reader: the bus's, and nothing of a Python of PATH.
std::vector<std::string> ReaderEnv(std::vector<std::string> AEnv) {
  AEnv.insert(AEnv.end(), {"PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP"});
  return AEnv;
}

}  // namespace

// Only a raw tab separates fields; an escaped one becomes part of the text. There is at least one
// field, even for an empty line, so Text may take the front.
std::vector<std::string> ReaderFields(const std::string& ALine) {
  std::vector<std::string> Fields(1);
  for (std::size_t I = 0; I < ALine.size(); ++I) {
    const char C = ALine[I];
    if (C == '\t') {
      Fields.emplace_back();
    } else if (C == '\\' && I + 1 < ALine.size()) {
      const char Next = ALine[++I];
      Fields.back() += Next == 't' ? '\t' : Next == 'n' ? '\n' : Next == 'r' ? '\r' : Next;
    } else {
      Fields.back() += C;
    }
  }
  return Fields;
}

bool TScreenReader::Run(const std::vector<std::string>& AArgs, const std::string& AInput, std::string* AOutput,
                        std::string* AError) const {
  std::vector<std::string> Argv{cPython, ATSPI_READER_PATH, std::to_string(fPid)};
  Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
  const TestSupport::TToolRun Run = TestSupport::RunTool(Argv, ReaderEnv(fEnv), AInput);
  // Handed over on failure too; *AError is written only then.
  if (AOutput) *AOutput = Run.fOut;
  if (Run.fCode != 0 && AError) *AError = "the reader failed (" + std::to_string(Run.fCode) + "): " + Run.fErr;
  return Run.fCode == 0;
}

std::vector<TAccessibleObject> TScreenReader::Tree(std::string* AError) const {
  std::string Output;
  std::vector<TAccessibleObject> Objects;
  if (!Run({"tree"}, "", &Output, AError)) return Objects;
  for (const std::string& Line : Lines(Output)) {
    const std::vector<std::string> F = ReaderFields(Line);
    // A tree line has six fields; any other line is passed over.
    if (F.size() != 6) continue;
    Objects.push_back({std::stoi(F[0]), F[1], F[2], F[3], Split(F[4], ','), Split(F[5], ',')});
  }
  return Objects;
}

bool TScreenReader::Do(const std::string& AName, const std::string& AAction, std::string* AError) const {
  return Run({"do", AName, AAction}, "", nullptr, AError);
}

bool TScreenReader::SetText(const std::string& AName, const std::string& AText, std::string* AError) const {
  return Run({"set-text", AName}, AText, nullptr, AError);
}

std::string TScreenReader::Text(const std::string& AName, std::string* AError) const {
  std::string Output;
  if (!Run({"text", AName}, "", &Output, AError)) return {};
  // Drops the newline that ends the output; those within the text come escaped and are decoded
  // next.
  if (!Output.empty() && Output.back() == '\n') Output.pop_back();
  return ReaderFields(Output).front();
}

bool TBusListener::Start(const std::vector<std::string>& AEnv, std::string& AError) {
  // Waiting for "ready" keeps a caller from causing events before the listener hears them.
  if (!fListener.Start({cPython, ATSPI_READER_PATH, "listen"}, ReaderEnv(AEnv)) ||
      !fListener.WaitForOutput("ready\n")) {
    AError = "the listener did not register: " + fListener.Errors();
    return false;
  }
  return true;
}

// Parses the output from its beginning on each call, so earlier events come again.
std::vector<TBusEvent> TBusListener::Events() {
  std::vector<TBusEvent> Events;
  for (const std::string& Line : Lines(fListener.Output())) {
    const std::vector<std::string> F = ReaderFields(Line);
    if (F.size() == 6) Events.push_back({F[0], F[1], F[2], F[3], F[4], F[5]});
  }
  return Events;
}

}  // namespace E2e
