// The window's pure rules: the layout scale, the failure text and the title.

#include <gtest/gtest.h>

#include <QString>
#include <exception>
#include <stdexcept>

#include "ApplicationTitle.h"
#include "FailureDisplay.h"
#include "IdException.h"
#include "LayoutScale.h"

namespace {

struct TMulDivCase {
  int Value, Numerator, Denominator, Expected;
};

TEST(LayoutScale, MulDivRoundsHalvesAwayFromZero) {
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

std::exception_ptr Capture(const std::function<void()>& AThrow) {
  try {
    AThrow();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(FailureText, InnermostNonEmptyMessageWins) {
  const auto Nested = [](const std::string& AOuter, const std::function<void()>& AInner) {
    return Capture([&] {
      try {
        AInner();
      } catch (...) {
        std::throw_with_nested(std::runtime_error(AOuter));
      }
    });
  };
  EXPECT_EQ(FailureMessage(Capture([] { throw EIdNotConnected(); })), QStringLiteral("Not Connected"));
  EXPECT_EQ(FailureMessage(Nested("outer", [] { throw EIdConnClosedGracefully(); })),
            QStringLiteral("Connection Closed Gracefully."));
  // Two levels deep: the innermost one counts, not the middle one.
  EXPECT_EQ(FailureMessage(Nested("outer", [&] { std::rethrow_exception(Nested("middle", [] { throw std::runtime_error("inner"); })); })),
            QStringLiteral("inner"));
  // An innermost failure without text leaves the outer message.
  EXPECT_EQ(FailureMessage(Nested("outer", [] { throw EIdHostRequired(); })), QStringLiteral("outer"));
  EXPECT_EQ(FailureMessage(Capture([] { throw EIdHostRequired(); })), QString());
  EXPECT_EQ(FailureMessage(Capture([] { throw 42; })), QString());
  EXPECT_EQ(FailureMessage(Capture([] { throw std::runtime_error("Socket Error # 10061\r\nConnection refused."); })),
            QStringLiteral("Socket Error # 10061\r\nConnection refused."));
}

TEST(ApplicationTitle, DerivedFromExecutableFileName) {
  struct TCase {
    const char* Path;
    const char* Title;
  };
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

}  // namespace
