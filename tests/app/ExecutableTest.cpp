// The built program itself: started under the offscreen platform and ended by
// SIGTERM, it still goes through its orderly end and exits with code 0; with
// no window system to use it ends with code 1 and names what is missing.

#include <gtest/gtest.h>

#include <signal.h>

#include <QLibraryInfo>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Patience.h"
#include "ScratchDir.h"

namespace {

/// True once APid has a handler of its own for ASignal (its SigCgt mask says so).
bool CatchesSignal(pid_t APid, int ASignal) {
  std::ifstream Status("/proc/" + std::to_string(APid) + "/status");
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long Mask = std::stoull(Line.substr(7), nullptr, 16);
    return (Mask >> (ASignal - 1)) & 1u;
  }
  return false;
}

TEST(Executable, SigtermEndsItWithExitCodeZero) {
  TestSupport::TChildProcess Panel;
  ASSERT_TRUE(Panel.Start({PLUGBOARD_PATH}, {"QT_QPA_PLATFORM=offscreen"}));

  // The handler is installed first thing; a signal that comes before the
  // event loop runs is kept until it does.
  EXPECT_TRUE(TestSupport::WaitUntil([&] { return CatchesSignal(Panel.Pid(), SIGTERM) || !Panel.Running(); }));
  ASSERT_TRUE(CatchesSignal(Panel.Pid(), SIGTERM)) << "the program never installed its SIGTERM handler: "
                                                   << Panel.Errors();

  Panel.Signal(SIGTERM);
  // -1: it did not end in time (then killed) or ended by a signal.
  EXPECT_EQ(Panel.WaitExit(), 0) << Panel.Errors();
}

/// The panel where Qt finds the X11 platform plugin only, as on a machine
/// without qt6-wayland: a link to the built program beside a qt.conf that
/// names a plugin folder of its own (Qt reads qt.conf beside the program).
std::string PanelWithoutWaylandPlugin(const TestSupport::TScratchDir& AScratch) {
  namespace fs = std::filesystem;
  const fs::path Root = AScratch.Path();
  fs::create_directories(Root / "plugins" / "platforms");
  const fs::path Xcb = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/libqxcb.so";
  fs::create_symlink(Xcb, Root / "plugins" / "platforms" / Xcb.filename());
  std::ofstream(Root / "qt.conf") << "[Paths]\nPlugins=" << (Root / "plugins").string() << "\n";
  std::error_code Error;
  fs::create_hard_link(PLUGBOARD_PATH, Root / "plugboard", Error);
  if (Error) fs::copy_file(PLUGBOARD_PATH, Root / "plugboard");
  return (Root / "plugboard").string();
}

// Without a window system it could use, the panel ends with 1, and its last
// line names what is missing: the display, or the package of Qt's plugin.
TEST(Executable, NoUsableDisplayEndsWithOneAndNamesWhatIsMissing) {
  const TestSupport::TScratchDir Scratch;  // also the runtime folder Wayland clients want
  ASSERT_FALSE(Scratch.Path().empty());
  const std::string Runtime = "XDG_RUNTIME_DIR=" + Scratch.Path();
  struct TCase {
    const char* Name;
    std::string Program;
    std::vector<std::string> Env;  // "NAME=value", or a bare "NAME" to remove it
    const char* LastLine;
  };
  const TCase Cases[] = {
      {"no display at all", PLUGBOARD_PATH, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"},
       "plugboard: cannot start: no display: neither WAYLAND_DISPLAY nor DISPLAY is set (start the panel in a "
       "desktop session)"},
      // Display 987 has no server on this machine: nothing answers there.
      {"an X display that does not answer", PLUGBOARD_PATH, {"DISPLAY=:987", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"},
       "plugboard: cannot start: the X display :987 does not answer (DISPLAY)"},
      {"a Wayland display that does not answer", PLUGBOARD_PATH,
       {"DISPLAY", "WAYLAND_DISPLAY=plugboard-nowhere", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", Runtime},
       "plugboard: cannot start: the Wayland display plugboard-nowhere does not answer (WAYLAND_DISPLAY)"},
      {"Wayland without Qt's Wayland plugin", PanelWithoutWaylandPlugin(Scratch),
       {"DISPLAY", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", Runtime},
       "plugboard: cannot start: WAYLAND_DISPLAY is set, but Qt's Wayland platform plugin is missing: install "
       "qt6-wayland"},
      {"a platform plugin that is not installed", PLUGBOARD_PATH, {"DISPLAY=:987", "QT_QPA_PLATFORM=nosuch"},
       "plugboard: cannot start: QT_QPA_PLATFORM names nosuch, but no such platform plugin is installed"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TestSupport::TChildProcess Panel;
    ASSERT_TRUE(Panel.Start({C.Program}, C.Env));
    EXPECT_EQ(Panel.WaitExit(), 1) << Panel.Errors();
    std::string Errors = Panel.Errors();
    while (!Errors.empty() && Errors.back() == '\n') Errors.pop_back();
    EXPECT_EQ(Errors.substr(Errors.rfind('\n') + 1), C.LastLine) << Errors;
  }
}

}  // namespace
