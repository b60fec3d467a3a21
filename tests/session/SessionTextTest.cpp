// The session's text helpers: what a failure line looks like, and user text
// on its way to the Telnet client.

#include <gtest/gtest.h>

#include "SessionText.h"

namespace {

using namespace PlugboardSession;

TEST(SessionText, AFailureReadsLikeTheFailureBoxOnOneLine) {
  EXPECT_EQ(FailureLine("Socket Error # 10061\r\nConnection refused."), "Socket Error # 10061 Connection refused.");
  EXPECT_EQ(FailureLine("Connection Closed Gracefully."), "Connection Closed Gracefully.");
  EXPECT_EQ(FailureLine("Not Connected"), "Not Connected.");
  EXPECT_EQ(FailureLine("Socket Error # 99999\r\n"), "Socket Error # 99999 ");
}

TEST(SessionText, Utf8DecodesToUtf16) {
  EXPECT_EQ(FromUtf8("admin"), u"admin");
  EXPECT_EQ(FromUtf8("caf\xc3\xa9"), u"caf\u00e9");
  EXPECT_EQ(FromUtf8("\xe2\x82\xac"), u"\u20ac");
  EXPECT_EQ(FromUtf8("\xf0\x9f\x94\x8c"), u"\U0001F50C");
  EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\ufffdb");
  EXPECT_EQ(FromUtf8("\xc3"), u"\ufffd");
}

}  // namespace
