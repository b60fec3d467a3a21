// Client text in the log cannot forge lines or send terminal controls.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "SimLog.h"

namespace SwitchSim {
namespace {

// Checks that Escape makes client text printable and unambiguous, and that TSimLog writes a
// message as one line with a UTC time in front.
TEST(Log, EscapeKeepsPrintablesAndHexesTheRest) {
  EXPECT_EQ(Escape("admin"), "admin");
  EXPECT_EQ(Escape("a\r\nb"), "a\\x0d\\x0ab");
  // The length 6 keeps the final NUL, which would otherwise end the string.
  EXPECT_EQ(Escape(std::string("\x1b[2J\xff\0", 6)), "\\x1b[2J\\xff\\x00");
  EXPECT_EQ(Escape("back\\slash"), "back\\\\slash");
  // The limit counts kept octets; the dots come on top.
  EXPECT_EQ(Escape("abcdef", 3), "abc...");
}

TEST(Log, WritesOneTimestampedLine) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TSimLog log(file);
  log.Write("#1 connected");
  std::rewind(file);
  char buffer[128] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_TRUE(std::regex_match(std::string(buffer, got),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z #1 connected\n)")))
      << buffer;
}

}  // namespace
}  // namespace SwitchSim
