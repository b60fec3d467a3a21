// The window's pure rules: the layout scale, the failure text, the title, and
// what a start without a usable window system says is missing.

#include <gtest/gtest.h>

#include <QString>
#include <exception>
#include <stdexcept>

#include "ApplicationTitle.h"
#include "FailureDisplay.h"
#include "IdException.h"
#include "LayoutScale.h"
#include "PlatformProblem.h"

namespace {

struct TMulDivCase {
  int Value, Numerator, Denominator, Expected;
};

TEST(LayoutScale, MulDivRoundsHalvesAwayFromZero) {
  // Halves tell the rounding apart from truncation and from rounding up: 3 * 1 / 2 = 1.5 gives 2,
  // -3 * 1 / 2 = -1.5 gives -2, and 7 * -1 / 2 = -3.5 gives -4. Off the half the nearest number
  // wins: 437 * 14 / 13 = 470.6 gives 471, while 4 / 3 gives 1.
  const TMulDivCase Cases[] = {
      {1, 1, 2, 1},    {3, 1, 2, 2},      {-1, 1, 2, -1},  {-3, 1, 2, -2}, {5, 1, 3, 2},
      {4, 1, 3, 1},    {437, 14, 13, 471}, {345, 14, 13, 372}, {11, 14, 13, 12}, {13, 16, 13, 16},
      {7, -1, 2, -4},  {0, 14, 13, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MulDiv(C.Value, C.Numerator, C.Denominator), C.Expected)
        << C.Value << " * " << C.Numerator << " / " << C.Denominator;
}

TEST(LayoutScale, ScalesByMeasuredHeightOverThirteen) {
  struct TCase {
    int Value, Measured, Expected;
  };
  // Each length is multiplied by the measured text height and divided by 13, then rounded. At
  // height 16, 437 becomes 6992 / 13 = 537.8, so 538; at height 12, 25 becomes 300 / 13 = 23.1, so
  // 23.
  const TCase Cases[] = {
      {437, 13, 437}, {345, 13, 345}, {11, 13, 11},   // the design font: nothing moves
      {437, 16, 538}, {8, 16, 10},    {13, 16, 16},   // larger font: everything grows
      {437, 12, 403}, {25, 12, 23},   {11, 12, 10},   // smaller font: everything shrinks
  };
  for (const auto& C : Cases) EXPECT_EQ(ScaleToTextHeight(C.Value, C.Measured), C.Expected) << C.Value << " at " << C.Measured;
}

TEST(FailureText, FullStopOnlyAfterCharactersAboveFortySix) {
  struct TCase {
    const char16_t* Message;
    const char16_t* Shown;
  };
  const TCase Cases[] = {
      {u"Not Connected", u"Not Connected."},
      {u"Connection refused.", u"Connection refused."},
      {u"Already connected.", u"Already connected."},
      {u"Really?", u"Really?."},
      {u"path/", u"path/."},
      {u"code 7", u"code 7."},
      {u"(closed)", u"(closed)"},
      {u"stop!", u"stop!"},
      {u"a,", u"a,"},
      {u"a-", u"a-"},
      {u"trailing ", u"trailing "},
      {u"line\r\n", u"line\r\n"},
      {u"", u""},
      {u"caf\u00e9", u"caf\u00e9."},
  };
  for (const auto& C : Cases) {
    const QString Message = QString::fromUtf16(C.Message);
    EXPECT_EQ(WithFullStop(Message), QString::fromUtf16(C.Shown)) << Message.toStdString();
  }
}

// Turns whatever AThrow raises into a pointer that keeps the exception alive after the catch
// block, so that FailureMessage can be tested without a handler around it. Null means that nothing
// was raised.
std::exception_ptr Capture(const std::function<void()>& AThrow) {
  try {
    AThrow();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(FailureText, InnermostNonEmptyMessageWins) {
  // Builds a two-level failure: AInner's exception is caught, and std::throw_with_nested raises
  // AOuter with the caught one attached. It must be called inside the catch block, because it
  // attaches the exception being handled there.
  const auto Nested = [](const std::string& AOuter, const std::function<void()>& AInner) {
    return Capture([&] {
      try {
        AInner();
      } catch (...) {
        std::throw_with_nested(std::runtime_error(AOuter));
      }
    });
  };
  // The text comes back without a closing full stop; adding one is the separate step WithFullStop.
  EXPECT_EQ(FailureMessage(Capture([] { throw EIdNotConnected(); })), QStringLiteral("Not Connected"));
  EXPECT_EQ(FailureMessage(Nested("outer", [] { throw EIdConnClosedGracefully(); })),
            QStringLiteral("Connection Closed Gracefully."));
  // Two levels deep: the innermost one counts, not the middle one.
  EXPECT_EQ(FailureMessage(Nested("outer", [&] { std::rethrow_exception(Nested("middle", [] { throw std::runtime_error("inner"); })); })),
            QStringLiteral("inner"));
  // An innermost failure without text leaves the outer message.
  EXPECT_EQ(FailureMessage(Nested("outer", [] { throw EIdHostRequired(); })), QStringLiteral("outer"));
  // With no text at any level the answer is an empty string, not a substitute wording.
  EXPECT_EQ(FailureMessage(Capture([] { throw EIdHostRequired(); })), QString());
  // Something that is not a std::exception carries no message to read, so it too gives an empty
  // string.
  EXPECT_EQ(FailureMessage(Capture([] { throw 42; })), QString());
  // Line breaks inside a message pass through unchanged.
  EXPECT_EQ(FailureMessage(Capture([] { throw std::runtime_error("Socket Error # 10061\r\nConnection refused."); })),
            QStringLiteral("Socket Error # 10061\r\nConnection refused."));
}

TEST(ApplicationTitle, DerivedFromExecutableFileName) {
  struct TCase {
    const char* Path;
    const char* Title;
  };
  // The title is the part after the last slash, cut at its first dot, with everything behind its
  // first character in lower case. So "/a.b/demo.tar.gz" gives "demo", the dot in the folder name
  // not counting, and "PLUGBOARD.EXE" gives "Plugboard". The first character keeps its case, so
  // "plugboard" stays small. A name that starts with a dot, or a path that ends in a slash, leaves
  // nothing.
  const TCase Cases[] = {
      {"/usr/local/bin/plugboard", "plugboard"},
      {"/opt/PlugBoard", "Plugboard"},
      {"/opt/PLUGBOARD.EXE", "Plugboard"},
      {"/a.b/demo.tar.gz", "demo"},
      {"/x/.hidden", ""},
      {"plain", "plain"},
      {"/dir/", ""},
      {"/dir/Q", "Q"},
      {"/dir/\u00c4RGER.bin", "\u00c4rger"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(C.Path)), QString::fromUtf8(C.Title)) << C.Path;
}

struct TPlatformCase {
  const char* Name;
  // Filled in the order QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY, installed platform plugins; an
  // empty string stands for a variable that is not set.
  TPlatformFacts Facts;
  const char* Problem;
};

const QStringList cBoth{QStringLiteral("offscreen"), QStringLiteral("xcb"), QStringLiteral("wayland-egl"),
                        QStringLiteral("wayland")};
// Lacking any Wayland entry, this list makes the missing plugin the reason reported, ahead of a
// display that does not answer.
const QStringList cX11Only{QStringLiteral("offscreen"), QStringLiteral("xcb")};
const QStringList cWaylandOnly{QStringLiteral("wayland")};

TEST(PlatformProblem, NamesWhatIsMissing) {
  // Several reasons are joined by "; " in the order in which the platforms are tried. Once
  // QT_QPA_PLATFORM names platforms, only those are judged: "xcb" without DISPLAY fails although
  // WAYLAND_DISPLAY is set. Options behind a colon are dropped from the name, so "xcb:foo=1" is
  // reported as xcb. An escape character in a display name comes out as the four visible
  // characters \x1b.
  const TPlatformCase Cases[] = {
      // Qt chooses: Wayland where WAYLAND_DISPLAY is set, X11 where DISPLAY is.
      {"Wayland desktop without Qt's Wayland plugin", {"", "wayland-0", "", cX11Only},
       "WAYLAND_DISPLAY is set, but Qt's Wayland platform plugin is missing: install qt6-wayland"},
      {"Wayland desktop whose X server is gone too", {"", "wayland-0", ":0", cX11Only},
       "WAYLAND_DISPLAY is set, but Qt's Wayland platform plugin is missing: install qt6-wayland; "
       "the X display :0 does not answer (DISPLAY)"},
      {"Wayland display that does not answer", {"", "wayland-9", "", cBoth},
       "the Wayland display wayland-9 does not answer (WAYLAND_DISPLAY)"},
      {"X display that does not answer", {"", "", ":987", cBoth}, "the X display :987 does not answer (DISPLAY)"},
      {"X display without Qt's X11 plugin", {"", "", ":0", cWaylandOnly},
       "DISPLAY is set, but Qt's X11 platform plugin is missing: install qt6-qpa-plugins"},
      {"no display at all", {"", "", "", cBoth},
       "no display: neither WAYLAND_DISPLAY nor DISPLAY is set (start the panel in a desktop session)"},
      // QT_QPA_PLATFORM chooses.
      {"xcb asked for without DISPLAY", {"xcb", "wayland-0", "", cBoth}, "QT_QPA_PLATFORM names xcb, but DISPLAY is not set"},
      {"wayland asked for, not installed", {"wayland", "wayland-0", "", cX11Only},
       "QT_QPA_PLATFORM names wayland, but Qt's Wayland platform plugin is missing: install qt6-wayland"},
      {"a list, each with its reason", {"wayland;xcb:foo=1", "", "", cBoth},
       "QT_QPA_PLATFORM names wayland, but WAYLAND_DISPLAY is not set; QT_QPA_PLATFORM names xcb, but DISPLAY is not set"},
      {"a plugin that is not installed", {"nosuch", "", ":0", cBoth},
       "QT_QPA_PLATFORM names nosuch, but no such platform plugin is installed"},
      {"an installed plugin that failed", {"offscreen", "", "", cBoth}, "QT_QPA_PLATFORM names offscreen, which could not start"},
      // What the user's environment holds cannot steer the terminal.
      {"control characters escaped", {"", "", ":0\x1b[2J", cBoth}, "the X display :0\\x1b[2J does not answer (DISPLAY)"},
  };
  for (const TPlatformCase& C : Cases) EXPECT_EQ(PlatformProblem(C.Facts).toStdString(), C.Problem) << C.Name;
}

}  // namespace
