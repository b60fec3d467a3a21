#pragma once
// The accessibility bus of a desktop, private to a test: a D-Bus session bus
// of its own and the AT-SPI bus launcher on it, which starts the
// accessibility bus and (on demand) its registry. No desktop, systemd or
// session bus is needed, and none that runs is touched.

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace E2e {

class TAccessibilityBus {
 public:
  TAccessibilityBus() = default;
  TAccessibilityBus(const TAccessibilityBus&) = delete;
  TAccessibilityBus& operator=(const TAccessibilityBus&) = delete;
  /// Stops the launcher (which ends the accessibility bus and its registry
  /// with it), then the session bus.
  ~TAccessibilityBus();
  /// Starts both with their sockets in ARuntimeDir and waits until the
  /// accessibility bus answers; false, saying why in AError, when not.
  bool Start(const std::string& ARuntimeDir, std::string& AError);
  /// The environment a program needs to use them, Qt's accessibility bridge
  /// switched on as a running screen reader would switch it on.
  std::vector<std::string> Env() const;

 private:
  TestSupport::TChildProcess fSessionBus;
  TestSupport::TChildProcess fLauncher;
  std::string fAddress;
  std::string fRuntimeDir;
};

}  // namespace E2e
