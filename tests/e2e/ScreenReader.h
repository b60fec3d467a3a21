#pragma once
// The panel as a screen reader meets it: the tree of its objects with their
// roles, names, descriptions and actions, the actions done, the texts read
// and set, and every event on the accessibility bus, all over AT-SPI
// (atspi_reader.py, pyatspi) on a TAccessibilityBus.

#include <sys/types.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace E2e {

/// One object of an application's tree.
struct TAccessibleObject {
  int Depth = 0;
  std::string Role, Name, Description;
  std::vector<std::string> States, Actions;
};

/// One event on the bus.
struct TBusEvent {
  std::string Type, Role, Name, Detail1, Detail2, Data;
};

/// The tab-separated, escaped fields of one line of the reader.
std::vector<std::string> ReaderFields(const std::string& ALine);

class TScreenReader {
 public:
  /// AEnv: the bus's (TAccessibilityBus::Env()); APid: the application read.
  TScreenReader(std::vector<std::string> AEnv, pid_t APid) : fEnv(std::move(AEnv)), fPid(APid) {}

  /// The whole tree, once the application has a window; empty, with the
  /// reason in *AError, when it had none in time.
  std::vector<TAccessibleObject> Tree(std::string* AError = nullptr) const;
  /// Does AAction ("Press") of the object named AName.
  bool Do(const std::string& AName, const std::string& AAction, std::string* AError = nullptr) const;
  /// Sets the text of the object named AName (given on standard input, never on a command line).
  bool SetText(const std::string& AName, const std::string& AText, std::string* AError = nullptr) const;
  /// The text of the object named AName.
  std::string Text(const std::string& AName, std::string* AError = nullptr) const;

 private:
  bool Run(const std::vector<std::string>& AArgs, const std::string& AInput, std::string* AOutput,
           std::string* AError) const;
  std::vector<std::string> fEnv;
  pid_t fPid;
};

/// Every event of every application on the bus, from the moment Start returns.
class TBusListener {
 public:
  /// Starts listening on the bus of AEnv; false, saying why in AError, when it could not register.
  bool Start(const std::vector<std::string>& AEnv, std::string& AError);
  std::vector<TBusEvent> Events();
  /// What it wrote, as it wrote it.
  const std::string& Output() { return fListener.Output(); }

 private:
  TestSupport::TChildProcess fListener;
};

}  // namespace E2e
