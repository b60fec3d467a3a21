#pragma once
// A private headless Wayland compositor (weston) for running the built panel
// as a native Wayland client: no screen, no input devices, a socket of its
// own in the test's runtime folder.

#include <string>

#include "ChildProcess.h"

namespace E2e {

class TWeston {
 public:
  TWeston() = default;
  TWeston(const TWeston&) = delete;
  TWeston& operator=(const TWeston&) = delete;
  /// Stops the compositor gently, so it removes its socket and lock file.
  ~TWeston() { fServer.Stop(); }
  /// Starts weston in ARuntimeDir (mode 0700, as weston wants it; weston as
  /// root too) and waits until its socket is there. False, with what weston
  /// said in AError, when it cannot start.
  bool Start(const std::string& ARuntimeDir, std::string& AError);
  /// The socket's name in the runtime folder: the panel's WAYLAND_DISPLAY.
  const std::string& Socket() const { return fSocket; }

 private:
  TestSupport::TChildProcess fServer;
  std::string fSocket;
};

}  // namespace E2e
