// Numbers as the tools' options write them: plain digits under a limit (the
// tools' outlets, ports, indexes and milliseconds) and seconds. Inputs that
// stop fuzz/numbers_fuzz come here as rows.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "NumberText.h"

namespace {

using PlugboardCli::ParseSeconds;

TEST(NumberText, SecondsAreDecimalsToTheMillisecond) {
  struct TRow {
    const char* fText;
    int fMs;  // -1: rejected
  };
  const TRow rows[] = {{"5", 5000},   {"0", 0},        {"0.25", 250}, {".5", 500},   {"2.", 2000},
                       {"1.0004", 1000}, {"86400", 86400000}, {"86401", -1},
                       {"86400.0001", -1}, {"86400.0000", 86400000}, {"", -1},      {".", -1},
                       {"-1", -1},    {"1,5", -1},     {"1.2.3", -1}, {" 1", -1},    {"0x10", -1},
                       // A mend: a time below 1 ms read as 0, which a time limit takes for none.
                       {"0.0004", 1}, {".0009", 1},    {"0.0000001", 1}, {"0.0014", 1}, {"0.0000", 0}, {"0.000", 0}};
  for (const TRow& row : rows) {
    int ms = -1;
    const bool ok = ParseSeconds(row.fText, ms);
    EXPECT_EQ(ok ? ms : -1, row.fMs) << "'" << row.fText << "'";
  }
}

struct TDigitsRow {
  std::string fText;
  unsigned long fMax;
  long long fValue;  // -1: refused
};

TEST(NumberText, DigitsUpToNineWithinTheLimit) {
  const TDigitsRow rows[] = {
      {"4", 4, 4},
      {"5", 4, -1},
      {"0", 0, 0},
      {"1", 0, -1},
      {"65535", 65535, 65535},
      {"65536", 65535, -1},
      {"000000004", 4, 4},                 // nine digits, leading zeros
      {"0000000004", 4, -1},               // ten
      {"999999999", ULONG_MAX, 999999999},
      {"1000000000", ULONG_MAX, -1},
      {"4294967295", 0xFFFFFFFFUL, -1},
      {"", 9, -1},
      {"+1", 9, -1},
      {"-1", 9, -1},
      {" 1", 9, -1},
      {"1 ", 9, -1},
      {"0x1", 9, -1},
      {"1.0", 9, -1},
      {std::string("1\0", 2), 9, -1},
      {"\xef\xbc\x91", 9, -1},  // a full-width digit one
  };
  for (const TDigitsRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.fText) + " under " + std::to_string(row.fMax));
    unsigned long value = 7;
    const bool ok = PlugboardCli::ParseDigits(row.fText, row.fMax, value);
    EXPECT_EQ(ok ? static_cast<long long>(value) : -1, row.fValue);
  }
}

}  // namespace
