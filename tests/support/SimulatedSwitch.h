#pragma once
// The built simulated switch (plugboard-switchsim) as a test's fixture: a
// child process serving one or more switch addresses, and its log read the
// way the tests ask it: what each switch was sent since a mark, connection by
// connection, when, and how many connections ended. A test (or a row of a
// table) sets the mark first and reads only what it caused.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"

namespace TestSupport {

/// The lines a switch was sent, one list per connection, in order.
using TSimConnections = std::vector<std::vector<std::string>>;

class TSimulatedSwitch {
 public:
  /// Starts the simulator with AArgs (its options), without waiting. Its
  /// environment is the test's own without PLUGBOARD_SWITCH_PASSWORD, plus
  /// AEnv. A running one is killed first; the log and the mark begin afresh.
  bool Launch(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {});
  /// Launch, then waits until it listens on the address of every --listen in
  /// AArgs; empty on success, else why not.
  std::string Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {});

  /// Waits until the whole log (standard output) holds AText.
  bool WaitForLog(std::string_view AText) { return fProcess.WaitForOutput(AText); }
  /// Waits for the end; the exit code, or -1 for a time-out or a signal.
  int WaitExit(std::chrono::milliseconds ATimeout = cPatience) { return fProcess.WaitExit(ATimeout); }
  void Signal(int ASignal) { fProcess.Signal(ASignal); }
  void Kill() { fProcess.Kill(); }
  pid_t Pid() const { return fProcess.Pid(); }
  /// The whole log, and standard error.
  const std::string& Log() { return fProcess.Output(); }
  const std::string& Errors() { return fProcess.Errors(); }

  /// What the log holds from here on is new.
  void Mark();
  /// The log since the mark.
  std::string NewLog();
  /// The commands of the new log, without time stamp and connection ("login
  /// admin ***", "port 2 1"); only those of the switch at AAddress when given.
  std::vector<std::string> Commands(const std::string& AAddress = "");
  /// Commands(), and a new mark after them.
  std::vector<std::string> TakeCommands();
  /// The commands of the new log that the switch at AAddress was sent, per
  /// connection (those that were sent any).
  TSimConnections Connections(const std::string& AAddress);
  /// What the new log says of the switch at AAddress, per connection: each
  /// line from after the connection's number ("connected from 127.0.0.1:40000",
  /// "command: login admin ***", "terminal type dumb", ...).
  TSimConnections Events(const std::string& AAddress);
  /// The time stamp (ms since the epoch) of the new log's first line that
  /// holds AText, of the switch at AAddress when given; -1 when none does.
  long long Stamp(const std::string& AText, const std::string& AAddress = "");
  /// The connections of the new log that the client closed.
  std::size_t Closes();
  /// Waits until Closes() reaches ACount.
  bool WaitForCloses(std::size_t ACount);
  /// Waits until ACount connections of the new log ended, closed by the
  /// client or lost (a close with octets still unread ends in a reset).
  bool WaitForEnds(std::size_t ACount);

  /// What a switch's log lines begin with after the time stamp: "ADDRESS:PORT #"
  /// (port 1234 when AAddress, IPv4 or IPv6 in brackets, has none).
  static std::string Marker(const std::string& AAddress);

 private:
  /// The new log's lines of the switch at AAddress, whole, per connection.
  TSimConnections ByConnection(const std::string& AAddress);

  TChildProcess fProcess;
  std::size_t fMark = 0;
};

}  // namespace TestSupport
