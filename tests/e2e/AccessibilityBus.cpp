#include "AccessibilityBus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "Patience.h"
#include "ToolRun.h"

namespace E2e {

namespace {

using TestSupport::cPatience;
using TestSupport::FindInPath;
using TClock = std::chrono::steady_clock;

/// Where Debian puts the launcher (12 and 13), and where others have.
const char* const cLaunchers[] = {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

/// A session bus that starts no service on demand: nothing but what the test
/// starts itself runs on it.
std::string SessionBusConfig(const std::string& ARuntimeDir) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + ARuntimeDir + "/session-bus</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

/// Reads the first line that AFd gives within the patience; empty if none.
std::string FirstLine(int AFd) {
  std::string Text;
  const auto Deadline = TClock::now() + cPatience;
  while (Text.find('\n') == std::string::npos && TClock::now() < Deadline) {
    pollfd Ready{AFd, POLLIN, 0};
    if (::poll(&Ready, 1, 100) <= 0) continue;
    char Buffer[256];
    const ssize_t Got = ::read(AFd, Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  return Text.find('\n') == std::string::npos ? std::string() : Text.substr(0, Text.find('\n'));
}

}  // namespace

TAccessibilityBus::~TAccessibilityBus() {
  fLauncher.Stop();
  fSessionBus.Stop();
}

bool TAccessibilityBus::Start(const std::string& ARuntimeDir, std::string& AError) {
  fRuntimeDir = ARuntimeDir;
  std::string DbusDaemon, DbusSend, Launcher;
  for (const char* Candidate : cLaunchers)
    if (Launcher.empty() && ::access(Candidate, X_OK) == 0) Launcher = Candidate;
  if (!FindInPath("dbus-daemon", &DbusDaemon) || !FindInPath("dbus-send", &DbusSend) || Launcher.empty()) {
    AError = "needs dbus-daemon, dbus-send and at-spi-bus-launcher (scripts/install-test-deps.sh installs them)";
    return false;
  }
  const std::string Config = ARuntimeDir + "/session-bus.conf";
  std::ofstream(Config) << SessionBusConfig(ARuntimeDir);

  // The bus prints its address once it accepts clients.
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) {
    AError = "no pipe";
    return false;
  }
  const bool Started = fSessionBus.Start(
      {DbusDaemon, "--config-file=" + Config, "--nofork", "--print-address=" + std::to_string(Pipe[1])}, {}, Pipe[1]);
  ::close(Pipe[1]);
  fAddress = Started ? FirstLine(Pipe[0]) : "";
  ::close(Pipe[0]);
  if (fAddress.empty()) {
    AError = "the session bus did not start: " + fSessionBus.Errors();
    return false;
  }

  // Its accessibility bus gets its socket in our runtime folder; it must not
  // announce itself on any X display the test may have set.
  if (!fLauncher.Start({Launcher, "--launch-immediately"},
                       {"DBUS_SESSION_BUS_ADDRESS=" + fAddress, "XDG_RUNTIME_DIR=" + ARuntimeDir, "DISPLAY",
                        "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"})) {
    AError = "cannot run " + Launcher;
    return false;
  }
  // Answered once the launcher owns its name and its bus runs.
  std::string Answer;
  const bool Up = TestSupport::WaitUntil(
      [&] {
        Answer.clear();
        return TestSupport::RunProgram({DbusSend, "--bus=" + fAddress, "--print-reply", "--dest=org.a11y.Bus",
                                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                       &Answer) == 0 &&
               Answer.find("unix:") != std::string::npos;
      },
      TestSupport::cPatienceMs, std::chrono::milliseconds(100));
  if (!Up) {
    AError = "the accessibility bus did not come up: " + fLauncher.Errors() + Answer;
    return false;
  }
  return true;
}

std::vector<std::string> TAccessibilityBus::Env() const {
  return {"DBUS_SESSION_BUS_ADDRESS=" + fAddress, "XDG_RUNTIME_DIR=" + fRuntimeDir, "AT_SPI_BUS_ADDRESS",
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"};
}

}  // namespace E2e
