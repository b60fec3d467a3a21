// At a higher scale factor the window keeps its logical geometry: Qt scales
// the whole window, so the layout (which follows the font's measured height)
// must not grow or shrink with it. Each scale needs its own process.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ChildProcess.h"

namespace {

using TestSupport::TChildProcess;

struct TScaled {
  std::string Ratio;     // the device pixel ratio the window got
  std::string Geometry;  // the window's and every control's logical geometry
};

TScaled RunAtScale(const std::string& AFactor) {
  TChildProcess Child;
  EXPECT_TRUE(Child.Start({GEOMETRY_DUMP_PATH},
                          {"QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=" + AFactor, "QT_SCREEN_SCALE_FACTORS",
                           "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY"}));
  EXPECT_EQ(Child.WaitExit(), 0) << Child.Errors();
  const std::string& Output = Child.Output();
  const std::size_t FirstLineEnd = Output.find('\n');
  if (FirstLineEnd == std::string::npos) return {};
  return {Output.substr(0, FirstLineEnd), Output.substr(FirstLineEnd + 1)};
}

class HighDpi : public testing::TestWithParam<const char*> {};

TEST_P(HighDpi, KeepsTheLogicalGeometryOfTheWindowAndEveryControl) {
  const TScaled Plain = RunAtScale("1");
  const TScaled Scaled = RunAtScale(GetParam());
  ASSERT_EQ(Plain.Ratio, "ratio 1");
  // The factor took effect: otherwise equal geometry would prove nothing.
  ASSERT_EQ(Scaled.Ratio, std::string("ratio ") + GetParam());
  // The window and its twenty controls.
  ASSERT_EQ(std::count(Plain.Geometry.begin(), Plain.Geometry.end(), '\n'), 21) << Plain.Geometry;
  EXPECT_EQ(Scaled.Geometry, Plain.Geometry);
}

INSTANTIATE_TEST_SUITE_P(Scale, HighDpi, testing::Values("2", "1.5"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                           std::string Name = AInfo.param;
                           for (char& C : Name) if (C == '.') C = '_';
                           return "Factor" + Name;
                         });

}  // namespace
