#pragma once
// A private X server (Xvfb) for driving the built panel like a user, and the
// few things xdotool cannot do for us: ask a window to close the way a window
// manager does (WM_DELETE_WINDOW), read the clipboard, and grab pixels.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct _XDisplay;

namespace E2e {

/// Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  /// Stops the server gently, so it removes its lock file and socket.
  ~TXvfb() { fServer.Stop(); }
  /// Starts the server and waits until it accepts clients; false when it could not.
  bool Start(std::string& AError);
  /// ":N" once started.
  const std::string& Name() const { return fName; }

 private:
  TestSupport::TChildProcess fServer;
  std::string fName;
};

struct TRect {
  int Left, Top, Width, Height;
};

/// An Xlib connection of the test's own.
class TXClient {
 public:
  explicit TXClient(const std::string& ADisplay);
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;
  ~TXClient();
  bool Open() const { return fDisplay != nullptr; }

  /// What a window manager sends when the user clicks the close box.
  bool SendDeleteWindow(unsigned long AWindow);
  /// The selection ASelection ("CLIPBOARD", or "PRIMARY": text selected with
  /// the mouse) as UTF-8; empty when nobody owns it or no answer came.
  std::string Selection(const char* ASelection, std::chrono::milliseconds ATimeout = TestSupport::cPatience);
  /// Pixels of ARect inside AWindow, row by row; empty on failure.
  std::vector<std::uint32_t> Capture(unsigned long AWindow, TRect ARect);
  /// Width and height of AWindow; false when it does not exist.
  bool Size(unsigned long AWindow, int& AWidth, int& AHeight);

 private:
  ::_XDisplay* fDisplay = nullptr;
  unsigned long fOwnWindow = 0;
};

}  // namespace E2e
