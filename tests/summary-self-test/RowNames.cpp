// Rows of a struct without PrintTo, as many of our tables are: GoogleTest
// shows such a row as a dump of its bytes, and the pointers in it (a string
// on the heap, a literal) move with every run of the program. The case
// names must not: a numbered and a named instantiation.

#include <gtest/gtest.h>

#include <string>

namespace {

struct TRow {
  std::string fText;
  const char* fName;
};

const TRow cRows[] = {
    {"a text too long for the string's own small buffer", "LongText"},
    {"short", "ShortText"},
};

class RowNames : public ::testing::TestWithParam<TRow> {};

TEST_P(RowNames, Listed) { EXPECT_FALSE(GetParam().fText.empty()); }

INSTANTIATE_TEST_SUITE_P(Numbered, RowNames, ::testing::ValuesIn(cRows));
INSTANTIATE_TEST_SUITE_P(Named, RowNames, ::testing::ValuesIn(cRows),
                         [](const ::testing::TestParamInfo<TRow>& aInfo) { return std::string(aInfo.param.fName); });

}  // namespace
