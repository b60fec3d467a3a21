// Numbers as the tools' options write them.

#include <gtest/gtest.h>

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
                       {"-1", -1},    {"1,5", -1},     {"1.2.3", -1}, {" 1", -1},    {"0x10", -1}};
  for (const TRow& row : rows) {
    int ms = -1;
    const bool ok = ParseSeconds(row.fText, ms);
    EXPECT_EQ(ok ? ms : -1, row.fMs) << "'" << row.fText << "'";
  }
}

}  // namespace
