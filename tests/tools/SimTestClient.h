#pragma once
// A client of the built simulator (TSimulatedSwitch, SimulatedSwitch.h) over
// loopback. Every wait is for a condition, bounded by the one patience (Patience.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "LoopbackPeer.h"
#include "SimulatedSwitch.h"

namespace SwitchSimTest {

using TestSupport::TSimulatedSwitch;

/// A client of the simulator, on a loopback peer of tests/support.
class TTestClient {
 public:
  bool Connect(const std::string& AAddress, std::uint16_t APort = 1234);
  bool Send(std::string_view AOctets) { return TestSupport::SendAll(fPeer.Fd(), AOctets); }
  /// Reads until everything received so far holds AText.
  bool ReadUntil(std::string_view AText);
  /// Reads until the switch closes the connection.
  bool ReadUntilClosed();
  /// True when the switch ends the stream in an orderly way (not by a reset);
  /// what it sends until then is dropped.
  bool SeesEndOfStream() const { return fPeer.SeesEndOfStream(); }
  /// Closes with a reset, as a client that vanishes.
  void Abort() { fPeer.Reset(); }
  void Close() { fPeer.Close(); }
  std::string fReceived;

 private:
  TestSupport::TPeer fPeer;
};

}  // namespace SwitchSimTest
