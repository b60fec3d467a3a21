// The outlet model: the syntaxes the tools write outlets in, and the lines a
// power command becomes, each knowing its outlet and which way it switches.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Outlets.h"
#include "PowerSteps.h"

namespace {

using namespace PlugboardSession;

// Checks outlet parsing and power step building without a switch or a window. Each row gives a
// text, the syntax to read it in and the outlets it must yield, and one parameterised test runs
// them all through ParseOutlets. A separate test builds a step list, counts its on lines and then
// staggers that same list in place, so its checks depend on their order.
struct TOutletCase {
  const char* fName;
  TOutletSyntax fSyntax;
  const char* fText;
  std::vector<int> fOutlets;  // empty: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TOutletCase; a failing row is then printed by its name.
void PrintTo(const TOutletCase& ACase, std::ostream* AOut) { *AOut << ACase.fName; }

class OutletSyntax : public testing::TestWithParam<TOutletCase> {};

TEST_P(OutletSyntax, NamesTheseOutlets) {
  const TOutletCase& row = GetParam();
  // 9 is an outlet no row expects, so it shows both that success replaces the old content instead
  // of adding to it and that a refusal leaves it there.
  std::vector<int> outlets{9};
  const bool good = ParseOutlets(row.fText, row.fSyntax, outlets);
  EXPECT_EQ(good, !row.fOutlets.empty());
  // A refusal leaves the result alone.
  EXPECT_EQ(outlets, good ? row.fOutlets : std::vector<int>{9});
}

constexpr auto cOne = TOutletSyntax::osOne;
constexpr auto cOneOrAll = TOutletSyntax::osOneOrAll;
constexpr auto cPowerman = TOutletSyntax::osPowerman;
constexpr auto cList = TOutletSyntax::osCommaList;

// Repeats are dropped only after items are counted: "2,2,4,2" has four items and gives 2, 4, while
// "1,2,3,4,1" is refused for its fifth item although that repeats the first. Row names become test
// names, so they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutletSyntax,
    testing::Values(
        TOutletCase{"OneIsADigit", cOne, "3", {3}},
        TOutletCase{"OneTakesNoAll", cOne, "all", {}},
        TOutletCase{"OneTakesNoZero", cOne, "0", {}},
        TOutletCase{"OneTakesNoFive", cOne, "5", {}},
        TOutletCase{"OneTakesNoLeadingZero", cOne, "03", {}},
        TOutletCase{"AllIsEveryOutletInOrder", cOneOrAll, "all", {1, 2, 3, 4}},
        TOutletCase{"AllIsLowerCase", cOneOrAll, "All", {}},
        TOutletCase{"OneOrAllTakesNoList", cOneOrAll, "1,2", {}},
        TOutletCase{"OneOrAllTakesNoRange", cOneOrAll, "[1-2]", {}},
        TOutletCase{"PowermanRange", cPowerman, "[1-3]", {1, 2, 3}},
        TOutletCase{"PowermanItems", cPowerman, "[2,4]", {2, 4}},
        TOutletCase{"PowermanMixed", cPowerman, "[1,3-4]", {1, 3, 4}},
        TOutletCase{"PowermanAsGivenEachOnce", cPowerman, "[4,1-2,2]", {4, 1, 2}},
        TOutletCase{"PowermanOne", cPowerman, "2", {2}},
        TOutletCase{"PowermanAll", cPowerman, "all", {1, 2, 3, 4}},
        TOutletCase{"PowermanPastTheLast", cPowerman, "[1-5]", {}},
        TOutletCase{"PowermanBackwards", cPowerman, "[3-1]", {}},
        TOutletCase{"PowermanEmptyItem", cPowerman, "[1,]", {}},
        TOutletCase{"PowermanEmpty", cPowerman, "[]", {}},
        TOutletCase{"PowermanUnclosed", cPowerman, "[1-3", {}},
        TOutletCase{"PowermanBareRange", cPowerman, "1-3", {}},
        TOutletCase{"ListOne", cList, "2", {2}},
        TOutletCase{"ListInOrder", cList, "3,1", {3, 1}},
        TOutletCase{"ListBlanksAroundItems", cList, " 3 , 1", {3, 1}},
        TOutletCase{"ListLeadingZero", cList, "02", {2}},
        TOutletCase{"ListRepeatDropped", cList, "2,2,4,2", {2, 4}},
        TOutletCase{"ListAtMostFourItems", cList, "1,2,3,4,1", {}},
        TOutletCase{"ListEmptyItem", cList, "1,,2", {}},
        TOutletCase{"ListZero", cList, "0", {}},
        TOutletCase{"ListFive", cList, "5", {}},
        TOutletCase{"ListTakesNoAll", cList, "all", {}},
        TOutletCase{"ListNodeName", cList, "node1", {}},
        TOutletCase{"ListEmpty", cList, "", {}}),
    [](const auto& AInfo) { return std::string(AInfo.param.fName); });

TEST(PowerSteps, EachLineKnowsItsOutletAndWhetherItSwitchesOn) {
  std::vector<TStep> steps;
  // The cycle puts both off lines first, then one shared 700 ms pause, then both on lines. The
  // second call appends to the same list, and its 0 adds no pause step.
  AppendPowerSteps({TPowerAction::paCycle, {2, 4}}, 700, steps);
  AppendPowerSteps({TPowerAction::paOn, {1}}, 0, steps);
  const std::vector<TStep> expected = {
      {"port 2 0", 0, 2, false}, {"port 4 0", 0, 4, false}, {"", 700, 0, false},
      {"port 2 1", 0, 2, true},  {"port 4 1", 0, 4, true},  {"port 1 1", 0, 1, true},
  };
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(CountOnLines(steps), 3);
  // Staggered, only the on lines wait: the first for the two of a session before.
  StaggerOnLines(steps, 100, 2);
  std::vector<int> waits;
  // Folds each step into one number so that order and pauses are compared together: a pause keeps
  // its milliseconds, a line becomes its negated outlet.
  for (const TStep& step : steps) waits.push_back(step.fOutlet == 0 ? step.fWaitMs : -step.fOutlet);
  // The first on line waits 2 x 100 = 200 ms, as a step of its own after the 700, and each later
  // one 100.
  EXPECT_EQ(waits, (std::vector<int>{-2, -4, 700, 200, -2, 100, -4, 100, -1}));
}

}  // namespace
