#pragma once
// Runs the built simulator as a child process and talks to it over loopback.
// Every wait is for a condition, bounded by the one patience (Patience.h).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackPeer.h"

namespace SwitchSimTest {

/// The built simulator as a child process.
class TSimProcess {
 public:
  /// Starts the simulator with AArgs; AEnv entries ("NAME=value") are added to the
  /// environment, which otherwise is the test's own without PLUGBOARD_SWITCH_PASSWORD.
  void Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {});
  /// Waits until standard output holds AText.
  bool WaitForLog(std::string_view AText) { return fChild.WaitForOutput(AText); }
  /// Waits for the exit and returns the exit code; -1 on a time-out or a death by signal.
  int WaitExit() { return fChild.WaitExit(); }
  void Signal(int ASignal) { fChild.Signal(ASignal); }
  pid_t Pid() const { return fChild.Pid(); }
  const std::string& Log() { return fChild.Output(); }
  const std::string& Errors() { return fChild.Errors(); }

 private:
  TestSupport::TChildProcess fChild;
};

/// A client of the simulator, on a loopback peer of tests/support.
class TTestClient {
 public:
  bool Connect(const std::string& AAddress, std::uint16_t APort = 1234);
  bool Send(std::string_view AOctets) { return TestSupport::SendAll(fPeer.Fd(), AOctets); }
  /// Reads until everything received so far holds AText.
  bool ReadUntil(std::string_view AText);
  /// Reads until the switch closes the connection.
  bool ReadUntilClosed();
  /// Closes with a reset, as a client that vanishes.
  void Abort() { fPeer.Reset(); }
  void Close() { fPeer.Close(); }
  std::string fReceived;

 private:
  TestSupport::TPeer fPeer;
};

}  // namespace SwitchSimTest
