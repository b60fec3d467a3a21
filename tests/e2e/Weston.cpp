#include "Weston.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Patience.h"
#include "ToolRun.h"

namespace E2e {

namespace {

using TestSupport::cPatienceMs;
using TestSupport::WaitUntil;

/// The major version "weston --version" tells ("weston 10.0.1"); 0 when it tells none.
int MajorVersion(const std::string& AWeston) {
  std::string Said;
  TestSupport::RunProgram({AWeston, "--version"}, &Said);
  const std::size_t Digit = Said.find_first_of("0123456789");
  return Digit == std::string::npos ? 0 : std::atoi(Said.c_str() + Digit);
}

}  // namespace

bool TWeston::Start(const std::string& ARuntimeDir, std::string& AError) {
  std::string Weston;
  if (!TestSupport::FindInPath("weston", &Weston)) {
    AError = "weston is not installed (scripts/install-test-deps.sh installs it)";
    return false;
  }
  // Weston 10 (Debian 12) names its backends by module, weston 12 and later
  // (Debian 13: 14) by a short name; both spellings are tried, the one its
  // version says first.
  std::vector<std::string> Backends{"headless-backend.so", "headless"};
  if (MajorVersion(Weston) >= 12) std::swap(Backends[0], Backends[1]);
  fSocket = "plugboard-wayland-" + std::to_string(::getpid());
  const std::string SocketPath = ARuntimeDir + "/" + fSocket;
  for (const std::string& Backend : Backends) {
    // Its own runtime folder and socket; nothing of a desktop this test may run on.
    if (!fServer.Start({Weston, "--backend=" + Backend, "--socket=" + fSocket, "--idle-time=0", "--no-config"},
                       {"XDG_RUNTIME_DIR=" + ARuntimeDir, "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"})) {
      AError = "cannot run " + Weston;
      return false;
    }
    struct stat Socket {};
    if (WaitUntil([&] { return ::stat(SocketPath.c_str(), &Socket) == 0 || !fServer.Running(); }, cPatienceMs,
                  std::chrono::milliseconds(20)) &&
        fServer.Running())
      return true;
    AError += "weston --backend=" + Backend + " did not start: " + fServer.Errors() + "\n";
    fServer.Stop();
  }
  return false;
}

}  // namespace E2e
