// Reading the simulator's log: time stamps that subtract across midnight UTC
// (a test that ran over it once measured the off time of a cycle as a day less).

#include <gtest/gtest.h>

#include <string>

#include "SimulatorLog.h"

namespace {

using namespace TestSupport;

TEST(SimulatorLog, StampsSubtractAcrossMidnightMonthAndYear) {
  struct TRow {
    const char* fOff;
    const char* fOn;
    long long fGapMs;
  };
  const TRow rows[] = {
      {"2026-12-16T10:00:00.123Z", "2026-12-16T10:00:00.523Z", 400},
      {"2026-12-16T23:59:59.900Z", "2026-12-17T00:00:00.300Z", 400},
      {"2026-02-28T23:59:59.999Z", "2026-03-01T00:00:00.000Z", 1},
      {"2026-12-31T23:59:59.800Z", "2027-01-01T00:00:01.000Z", 1200},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fOff);
    const std::string log = std::string(row.fOff) + " 127.0.0.60:1234 #1 command: port 2 0\n" + row.fOn +
                            " 127.0.0.60:1234 #1 command: port 2 1\n";
    EXPECT_EQ(SimStamp(log, "port 2 1") - SimStamp(log, "port 2 0"), row.fGapMs);
  }
}

TEST(SimulatorLog, TheFirstMatchingLineOfTheMarkedSwitchOrNone) {
  const std::string log =
      "2026-12-16T10:00:00.100Z 127.0.0.60:1234 #1 command: port 1 1\n"
      "2026-12-16T10:00:00.200Z 127.0.0.62:1234 #2 command: port 1 1\n"
      "2026-12-16T10:00:00.300Z 127.0.0.62:1234 #2 command: port 1 1\n";
  EXPECT_EQ(SimStamp(log, "port 1 1", "127.0.0.62:1234 #") - SimStamp(log, "port 1 1"), 100);
  EXPECT_EQ(SimStamp(log, "port 4 1"), -1);
  EXPECT_EQ(SimStamp("no stamp here: port 1 1\n", "port 1 1"), -1);
  EXPECT_EQ(SimLineStamp("2026-12-16T10:00:00Z x"), -1);
}

}  // namespace
