// Line ends, the length bound, erase and the masked echo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimLineInput.h"

namespace SwitchSim {
namespace {

// Runs a string through one TLineInput octet by octet, as if it came from a client, and gathers
// the finished lines and the echo for comparison. The input object lives for the whole string, so
// a state left by one line, such as a CR just seen, reaches the next.
struct TFed {
  std::vector<std::string> fLines;  // "<overlong>" for a dropped line
  std::string fEcho;
};

TFed FeedAll(const std::string& AInput, bool AEchoOn) {
  TLineInput input;
  TFed fed;
  for (const char c : AInput) {
    if (auto line = input.Feed(static_cast<std::uint8_t>(c), AEchoOn, fed.fEcho)) {
      fed.fLines.push_back(line->fOverlong ? "<overlong>" : line->fText);
    }
  }
  return fed;
}

TEST(LineInput, AcceptsEveryLineEnd) {
  // The NUL is added as a char, since a literal would end at it. In order: CR LF, CR NUL, LF, a
  // bare CR and CR LF.
  const std::string input = std::string("a\r\nb\r") + '\0' + "c\nd\re\r\n";
  EXPECT_EQ(FeedAll(input, false).fLines, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(LineInput, EmptyLinesAreLinesButCrLfIsOne) {
  EXPECT_EQ(FeedAll("\r\n\r\n\n", false).fLines, (std::vector<std::string>{"", "", ""}));
}

TEST(LineInput, LongestLineIsKeptOneMoreOctetIsRefused) {
  const std::string longest(TLineInput::cMaxLine, 'x');
  EXPECT_EQ(FeedAll(longest + "\r\n", false).fLines, std::vector<std::string>{longest});
  // The line end after a refused line clears the state, so "next" arrives whole.
  EXPECT_EQ(FeedAll(longest + "y\r\nnext\r\n", false).fLines, (std::vector<std::string>{"<overlong>", "next"}));
}

TEST(LineInput, HugeLineIsRefusedOnce) {
  EXPECT_EQ(FeedAll(std::string(100000, 'z') + "\nstatus\n", false).fLines,
            (std::vector<std::string>{"<overlong>", "status"}));
}

TEST(LineInput, EraseRemovesTheLastOctet) {
  // The literal is split because \x7f would take the following 2 as another hex digit.
  EXPECT_EQ(FeedAll("portx\b 1\x7f" "2 1\r\n", false).fLines, std::vector<std::string>{"port 2 1"});
  EXPECT_EQ(FeedAll("\b\x7f" "a\r\n", false).fLines, std::vector<std::string>{"a"});
}

TEST(LineInput, NoEchoUntilTheClientAgreed) {
  EXPECT_EQ(FeedAll("status\r\n", false).fEcho, "");
}

TEST(LineInput, EchoMasksThePasswordOfALoginLine) {
  const TFed fed = FeedAll("login admin top secret\r\n", true);
  // Ten stars for "top secret": the blank is part of the password.
  EXPECT_EQ(fed.fEcho, "login admin **********\r\n");
  EXPECT_EQ(fed.fLines, std::vector<std::string>{"login admin top secret"});
}

TEST(LineInput, EchoShowsPrintablesAndErases) {
  // \x01 and \xff give no echo; the erase overwrites c with a blank.
  EXPECT_EQ(FeedAll("ab\x01\xff" "c\x7f\r\n", true).fEcho, "abc\b \b\r\n");
}

}  // namespace
}  // namespace SwitchSim
