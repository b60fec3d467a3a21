// Reading the switch's replies without a connection: lines cut at the limit,
// the patterns (the default one against every reply the simulated switch can
// give), read on the visible text before the password is masked in what is
// shown and quoted, refusals, tied confirmations, the login's answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineSplitter.h"
#include "ReplyPattern.h"
#include "SessionDefaults.h"
#include "SessionText.h"
#include "SimCommands.h"
#include "SimSession.h"
#include "StateGrammar.h"
#include "SwitchReplies.h"

namespace {

using namespace PlugboardSession;

// --- the line splitter --------------------------------------------------------

// Lines as "text|" (ended) or "text>" (cut), then "rest:" and the rest.
std::string Split(const std::vector<std::string>& AChunks, std::size_t AMaxLine) {
  TLineSplitter splitter(AMaxLine);
  std::string out;
  for (const std::string& chunk : AChunks) {
    std::string_view octets = chunk;
    TLineSplitter::TLine line;
    while (splitter.Next(octets, line)) {
      out += std::string(line.fText) + (line.fCut ? ">" : "|");
    }
  }
  return out + "rest:" + splitter.TakeRest();
}

struct TSplitRow {
  const char* fName;
  std::string fInput;
  const char* fExpected;
};

// Limit 8 octets, so that rows stay readable.
const TSplitRow cSplitRows[] = {
    {"LinesKeepTheirEnds", "ab\ncd\r\n", "ab\n|cd\r\n|rest:"},
    {"UnterminatedRest", "ab\ncd", "ab\n|rest:cd"},
    {"EmptyLines", "\n\r\n", "\n|\r\n|rest:"},
    {"ExactlyTheLimit", "12345678\nx\n", "12345678\n|x\n|rest:"},
    {"OneOverIsCutAndTheRestDropped", "123456789abc\nnext\n", "12345678>next\n|rest:"},
    {"CutWithoutAnyLineEnd", "123456789abcdefghij", "12345678>rest:"},
    {"CutThenRestAfterTheEnd", "123456789\nab", "12345678>rest:ab"},
    {"TheCrBeforeTheEndCountsAsText", "1234567\r\n", "1234567\r\n|rest:"},
    {"TwoLongLines", "aaaaaaaaaa\nbbbbbbbbbbbb\nc\n", "aaaaaaaa>bbbbbbbb>c\n|rest:"},
};

void PrintTo(const TSplitRow& ARow, std::ostream* AOut) { *AOut << ARow.fName; }

class LineSplitter : public testing::TestWithParam<TSplitRow> {};

// The same lines whether the octets come at once or one at a time.
TEST_P(LineSplitter, AtOnceAndOctetByOctet) {
  const TSplitRow& row = GetParam();
  EXPECT_EQ(Split({row.fInput}, 8), row.fExpected);
  std::vector<std::string> octets;
  for (const char c : row.fInput) octets.emplace_back(1, c);
  EXPECT_EQ(Split(octets, 8), row.fExpected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LineSplitter, testing::ValuesIn(cSplitRows),
                         [](const auto& AInfo) { return std::string(AInfo.param.fName); });

TEST(LineSplitterLimit, TheDefaultLimitIs4096Octets) {
  const std::string longLine(5000, 'x');
  EXPECT_EQ(Split({longLine + "\nok\n"}, cMaxLine), std::string(4096, 'x') + ">ok\n|rest:");
  EXPECT_EQ(Split({std::string(4096, 'y') + "\n"}, cMaxLine), std::string(4096, 'y') + "\n|rest:");
}

// --- the patterns -------------------------------------------------------------

// Every reply line the simulated switch gives to these lines, in order.
std::vector<std::string> SimulatorReplies() {
  const std::vector<std::string> lines = {
      "help", "status", "login admin wrong-pw", "port 1 1", "login admin pa ss", "port 2 1", "port 2 0",
      "PORT 4 1", "port 5 1", "port 1 2", "port 1", "port x 1", "login", "login admin", "bogus", "status extra",
      "help me", "status", "quit"};
  const SwitchSim::TCredentials credentials{"admin", "pa ss"};
  SwitchSim::TSessionState session;
  SwitchSim::TOutlets outlets{};
  std::string text(SwitchSim::TSimSession::cGreeting);
  for (const std::string& line : lines) {
    text += SwitchSim::Execute({line, false}, session, outlets, credentials).fReply;
  }
  text += SwitchSim::Execute({"", true}, session, outlets, credentials).fReply;  // a line over its limit
  std::vector<std::string> replies;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    replies.push_back(text.substr(start, end - start));
  }
  return replies;
}

// The default refusal pattern says no to exactly the simulator's error replies
// and to nothing else it says: greetings, "Login OK.", "Port N ON", help, status.
TEST(ReplyPattern, TheDefaultRefusalMatchesEverySimulatorErrorAndNothingElse) {
  const TReplyPattern refusal = TReplyPattern::DefaultRefusal();
  const std::vector<std::string> replies = SimulatorReplies();
  ASSERT_GE(replies.size(), 30u);
  int errors = 0;
  for (const std::string& reply : replies) {
    const bool error = reply.rfind("Error:", 0) == 0;
    errors += error ? 1 : 0;
    EXPECT_EQ(refusal.Matches(reply), error) << reply;
  }
  EXPECT_GE(errors, 10);
}

struct TPatternRow {
  const char* fPattern;  // nullptr: the default refusal pattern
  std::string fLine;
  bool fMatches;
};

// Other switches' words, and patterns of the user's: case-insensitive,
// anywhere unless anchored, octets as characters.
TEST(ReplyPattern, Rows) {
  const TPatternRow rows[] = {
      {nullptr, "E101: Command Not Found", true},
      {nullptr, "E000: Success", false},
      {nullptr, "Access denied.", true},
      {nullptr, "Permission\tdenied", true},
      {nullptr, "Login incorrect", true},
      {nullptr, "% Invalid input detected at '^' marker.", true},
      {nullptr, "Authentication failed", true},
      {nullptr, "Unknown command 'prot'", true},
      {nullptr, "Not  logged in", true},
      {nullptr, "ERROR", true},
      {nullptr, "  *** failed ***", true},
      {nullptr, "Outlet 3: OFF", false},
      {nullptr, "Errors: 0", false},
      {nullptr, "Password:", false},
      {nullptr, "Welcome to the PDU, admin", false},
      {nullptr, "login admin ***", false},
      {nullptr, "port 2 0", false},
      {"^Port [1-4] (ON|OFF)$", "Port 2 OFF", true},
      {"^Port [1-4] (ON|OFF)$", "PORT 2 off", true},
      {"^Port [1-4] (ON|OFF)$", "Port 2: OFF", false},
      {"^Port [1-4] (ON|OFF)$", "Port 2 OFF.", false},
      {"done", "all done here", true},
      {"caf\xe9", "CAF\xe9", true},  // an octet above 127 is a character of its own
      {"^a.b$", "a\xffz", false},
      {"^a.b$", "a\xff" "b", true},    // one octet, one character
      {"(x+x+)+y", std::string(4096, 'x'), false},  // no backtracking blow-up
  };
  for (const TPatternRow& row : rows) {
    SCOPED_TRACE(std::string(row.fPattern ? row.fPattern : "default") + " on " + row.fLine.substr(0, 40));
    TReplyPattern pattern = TReplyPattern::DefaultRefusal();
    std::string error;
    if (row.fPattern) {
      ASSERT_TRUE(TReplyPattern::Compile(row.fPattern, pattern, error)) << error;
    }
    EXPECT_EQ(pattern.Matches(row.fLine), row.fMatches);
  }
}

TEST(ReplyPattern, EmptyIsOffAndABadPatternSaysWhy) {
  TReplyPattern pattern = TReplyPattern::DefaultRefusal();
  std::string error;
  ASSERT_TRUE(TReplyPattern::Compile("", pattern, error));
  EXPECT_TRUE(pattern.Off());
  EXPECT_FALSE(pattern.Matches("Error: anything"));
  EXPECT_FALSE(TReplyPattern::Compile("(unclosed", pattern, error));
  EXPECT_EQ(error, "missing ): (unclosed");
  EXPECT_FALSE(TReplyPattern::Compile(std::string(cMaxPattern + 1, 'a'), pattern, error));
  EXPECT_EQ(error, "longer than 1024 octets");
  EXPECT_TRUE(TReplyPattern::Compile(std::string(cMaxPattern, 'a'), pattern, error));
}

// Every session matches with a copy of the pattern compiled once: the same
// pattern, read the same way (case-insensitive, octets as Latin-1), and off
// stays off.
TEST(ReplyPattern, CopiesMatchAlike) {
  TReplyPattern confirm;
  std::string error;
  ASSERT_TRUE(TReplyPattern::Compile("^port [1-4] (on|off)$", confirm, error)) << error;
  const TReplyPattern refusal = TReplyPattern::DefaultRefusal();
  const TReplyPattern off;
  const std::vector<std::string> lines = {"PORT 1 ON", "Port 5 ON", "Error: not logged in", "\xC9rror: x", "Login OK."};
  const auto answers = [&](const TReplyPattern& AConfirm, const TReplyPattern& ARefusal, const TReplyPattern& AOff) {
    std::vector<std::vector<bool>> result;
    for (const std::string& line : lines) result.push_back({AConfirm.Matches(line), ARefusal.Matches(line), AOff.Matches(line)});
    return result;
  };
  const auto here = answers(confirm, refusal, off);
  const TReplyPattern confirmCopy = confirm;
  TReplyPattern refusalCopy;
  refusalCopy = refusal;
  const TReplyPattern offCopy = off;
  EXPECT_EQ(here, answers(confirmCopy, refusalCopy, offCopy));
  EXPECT_TRUE(offCopy.Off());
  EXPECT_EQ(here[0], (std::vector<bool>{true, false, false}));
  EXPECT_EQ(here[2], (std::vector<bool>{false, true, false}));
}

// --- the replies of one session -------------------------------------------------

const std::string cSecret = "s3\x01" "cret";
const std::string cSim(cSimulatorStatePattern);

struct TRepliesRow {
  const char* fName;
  /// Octets, and the outlet lines written before they come: "W2-" port 2 0,
  /// "W3+" port 3 1, blank between.
  std::vector<std::pair<std::string, std::string>> fChunks;
  std::string fShown;                  // the lines as the output gets them, joined
  std::string fRefusal;                // "-" for none
  std::string fStates = "";            // the state pattern, "" for none
  std::string fConfirmed = "";         // each line written: "1" confirmed, "0" not
  std::string fContradiction = "-";    // "-" for none
  std::string fLoginOk = "";           // the login-ok pattern, "" for none
  bool fLoginConfirmed = true;
  std::string fSecret = cSecret;
};

std::vector<TRepliesRow> RepliesRows() {
  return {
      {"QuietSwitch", {{"Login OK.\r\n", ""}}, "Login OK.\r\n", "-"},
      // The echo of the login line is masked, also when it comes in pieces
      // and the password holds a character that would be shown as '?'.
      {"EchoedPasswordMaskedFirst",
       {{"login admin s3", ""}, {"\x01" "cret\r\nError: no, s3\x01" "cret\r\n", ""}},
       "login admin ***\r\nError: no, ***\r\n",
       "Error: no, ***"},
      // Quoted as a terminal shows it: escape sequences gone, control characters as '?'.
      {"RefusalQuotedWithoutControlsAndCut",
       {{"Error:\tbad\x1b[0m " + std::string(300, 'x') + "\r\n", ""}},
       "Error:\tbad\x1b[0m " + std::string(300, 'x') + "\r\n",
       "Error:\tbad " + std::string(200 - 11, 'x')},
      {"OnlyTheFirstRefusalCounts", {{"Error: one\r\nError: two\r\n", ""}}, "Error: one\r\nError: two\r\n", "Error: one"},
      // Mends: each of these three passed for a good reply. Shown as it came.
      {"BoldRefusal",
       {{"\x1b[1mError: outlet locked\x1b[0m\r\n", ""}},
       "\x1b[1mError: outlet locked\x1b[0m\r\n",
       "Error: outlet locked"},
      {"NulInsideARefusal",
       {{std::string("E\0rror: outlet locked\r\n", 23), ""}},
       std::string("E\0rror: outlet locked\r\n", 23),
       "Error: outlet locked"},
      {"RefusalOverAnOkAfterACarriageReturn",
       {{"OK\rError: outlet locked\r\n", ""}},
       "OK\rError: outlet locked\r\n",
       "Error: outlet locked"},
      // A mend: masked first, a one-letter password made "Err***r: l***gin failed", no refusal.
      {"OneLetterPasswordDoesNotHideTheRefusal",
       {{"Error: login failed\r\n", ""}},
       "Err***r: l***gin failed\r\n",
       "Err***r: l***gin failed",
       "", "", "-", "", true,
       "o"},
      // The last text without a line end is read at the end.
      {"UnterminatedRefusal", {{"Error: bad>", ""}}, "Error: bad>", "Error: bad>"},
      // An endless line costs one line: the switch's text is cut, not kept whole.
      {"EndlessLineIsCut",
       {{std::string(10000, 'z'), ""}, {std::string(10000, 'z') + "\r\nError: late\r\n", ""}},
       std::string(4096, 'z') + "Error: late\r\n",
       "Error: late"},
      // Found by fuzz/replies_fuzz's line-length check: "***" for a password of one
      // octet made a line three times the limit. It is cut there as it is shown, and read whole.
      {"ShortPasswordMaskedLineCutAtTheLimit",
       {{"Error: " + std::string(5000, 'p') + "\r\nnext\r\n", ""}},
       "Error: " + std::string(4089, '*') + "next\r\n",
       "Error: " + std::string(193, '*'),
       "", "", "-", "", true,
       "p"},
      {"ShortPasswordRefusalBeyondTheCutStillRead",
       {{std::string(2000, 'p') + " access denied\r\n", ""}},
       std::string(4096, '*'),
       std::string(200, '*'),
       "", "", "-", "", true,
       "p"},
      // The echoed password straddles the cut: the octets before it begin the
      // password and are masked too (they stayed visible), the rest is dropped.
      {"PasswordStraddlingTheCutMasked",
       {{std::string(4093, 'x') + cSecret + " denied\r\nnext\r\n", ""}},
       std::string(4093, 'x') + "***next\r\n",
       "-"},
      {"PasswordLongerThanALineMaskedAtTheCut",
       {{"login admin " + std::string(5000, 'q') + "\r\nok\r\n", ""}},
       "login admin ***ok\r\n",
       "-",
       "", "", "-", "", true,
       std::string(5000, 'q') + "!"},
      // Only the end of a cut line is read so: the same octets inside it stay.
      {"TheCutMasksOnlyWhatBeginsThePassword",
       {{"s3 " + std::string(4091, 'x') + "s3\x01" "c" + std::string(10, 'x') + "\r\n", ""}},
       "s3 " + std::string(4091, 'x') + "***",
       "-"},
      // Confirmations tied to their lines (mends: counted in order, the first
      // three confirmed lines they did not speak of).
      {"EachLineConfirmedByItsOutlet",
       {{"Port 1 ON\r\n", "W1+"}, {"Port 3 ON\r\nPort 2: ON\r\n", "W2+ W3+"}},
       "Port 1 ON\r\nPort 3 ON\r\nPort 2: ON\r\n", "-", cSim, "111"},
      {"ATableOfOtherOutletsAfterTheLoginConfirmsNothing",
       {{"Login OK.\r\nPort 1 ON\r\nPort 2 ON\r\n", "W3- W4-"}, {"Sorry, outlet locked\r\nSorry, outlet locked\r\n", ""}},
       "Login OK.\r\nPort 1 ON\r\nPort 2 ON\r\nSorry, outlet locked\r\nSorry, outlet locked\r\n", "-", cSim, "00"},
      {"NothingIsConfirmedAheadOfItsLine",
       {{"Port 1 ON\r\n", ""}, {"", "W1+"}}, "Port 1 ON\r\n", "-", cSim, "0"},
      {"TheWrongStateContradicts",
       {{"Port 2 ON\r\nPort 2 OFF\r\n", "W2-"}}, "Port 2 ON\r\nPort 2 OFF\r\n", "-", cSim, "0",
       "switch says outlet 2 is on"},
      {"TheEchoOfTheCommandConfirmsNothing",
       {{"port 3 0\r\nPORT 3 OFF\r\n", "W3-"}}, "port 3 0\r\nPORT 3 OFF\r\n", "-", cSim, "0"},
      // Read as a terminal shows it, the state too.
      {"AColouredStateConfirms",
       {{"Port 4 \x1b[32mON\x1b[0m\r\n", "W4+"}}, "Port 4 \x1b[32mON\x1b[0m\r\n", "-", cSim, "1"},
      {"ARefusalIsNoConfirmation",
       {{"Error: Port 1 ON\r\nPort 1 ON\r\n", "W1+"}}, "Error: Port 1 ON\r\nPort 1 ON\r\n", "Error: Port 1 ON",
       "Port (?P<outlet>[1-4]) (?P<state>ON|OFF)", "0"},
      // The login's answer, when awaited.
      {"LoginConfirmed", {{"Welcome\r\nLogin OK.\r\n", ""}}, "Welcome\r\nLogin OK.\r\n", "-", "", "", "-", "^login ok", true},
      {"LoginNotConfirmedByAGreeting", {{"Welcome\r\n", ""}}, "Welcome\r\n", "-", "", "", "-", "^login ok", false},
      {"ARefusedLoginIsNotConfirmed",
       {{"Error: login failed\r\nLogin OK.\r\n", ""}}, "Error: login failed\r\nLogin OK.\r\n", "Error: login failed", "", "",
       "-", "^login ok", false},
  };
}

void PrintTo(const TRepliesRow& ARow, std::ostream* AOut) { *AOut << ARow.fName; }

class SwitchReplies : public testing::TestWithParam<TRepliesRow> {};

TEST_P(SwitchReplies, ShownRefusedConfirmed) {
  const TRepliesRow& row = GetParam();
  TStateGrammar states;
  TStateGrammar::TFault fault;
  ASSERT_TRUE(TStateGrammar::Compile(row.fStates, cOnWord, cOffWord, states, fault)) << fault.fText;
  TReplyPattern loginOk;
  std::string error;
  ASSERT_TRUE(TReplyPattern::Compile(row.fLoginOk, loginOk, error)) << error;
  TSwitchReplies replies(TReplyPattern::DefaultRefusal(), row.fSecret, states, loginOk);
  std::string shown;
  std::size_t longest = 0;
  const auto sink = [&](std::string_view ALine) {
    shown += ALine;
    longest = std::max(longest, ALine.size());
  };
  for (const auto& [octets, writes] : row.fChunks) {
    for (std::size_t i = 0; i + 3 <= writes.size(); i += 4) replies.Lines().Written(writes[i + 1] - '0', writes[i + 2] == '+');
    replies.Take(octets, sink);
  }
  replies.Finish(sink);
  EXPECT_EQ(shown, row.fShown);
  EXPECT_EQ(replies.Refusal().value_or("-"), row.fRefusal);
  std::string confirmed;
  for (const bool line : replies.Lines().ConfirmedLines()) confirmed += line ? '1' : '0';
  EXPECT_EQ(confirmed, row.fConfirmed);
  const auto& contradiction = replies.Lines().Contradiction();
  EXPECT_EQ(contradiction ? ContradictionText(*contradiction) : "-", row.fContradiction);
  EXPECT_EQ(replies.LoginConfirmed(), row.fLoginConfirmed);
  EXPECT_LE(longest, cMaxLine + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, SwitchReplies, testing::ValuesIn(RepliesRows()),
                         [](const auto& AInfo) { return std::string(AInfo.param.fName); });

// A status reply being read takes the state lines; the outlet lines get none of them.
TEST(SwitchRepliesStates, AReadingTakesTheStateLines) {
  TStateGrammar states;
  TStateGrammar::TFault fault;
  ASSERT_TRUE(TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, states, fault)) << fault.fText;
  TSwitchReplies replies(TReplyPattern::DefaultRefusal(), "pw", states);
  replies.Lines().Written(2, false);
  TOutletStates reading;
  replies.ReadStatesInto(&reading);
  replies.Take("Port 1: ON\r\nPort 2: ON\r\n", {});
  replies.ReadStatesInto(nullptr);
  EXPECT_EQ(reading.State(1), TOutletState::osOn);
  EXPECT_EQ(reading.State(2), TOutletState::osOn);
  EXPECT_FALSE(replies.Lines().Contradiction());
  replies.Take("Port 2 OFF\r\n", {});
  EXPECT_TRUE(replies.Lines().AllConfirmed());
  EXPECT_EQ(reading.State(2), TOutletState::osOn);
}

TEST(SessionText, MaskSecretAndQuotedLine) {
  EXPECT_EQ(MaskSecret("a pw b pwpw", "pw"), "a *** b ******");
  EXPECT_EQ(MaskSecret("nothing", ""), "nothing");
  // A line cut short: what at its end begins the secret is masked too, the longest such part.
  EXPECT_EQ(MaskSecret("a pw b pwp", "pwpx", true), "a pw b ***");
  EXPECT_EQ(MaskSecret("pw p", "pw", true), "*** ***");
  EXPECT_EQ(MaskSecret("pw p", "pw"), "*** p");
  EXPECT_EQ(MaskSecret("xyz", "pw", true), "xyz");
  EXPECT_EQ(MaskSecret("ab", "b", true), "a***");
  EXPECT_EQ(MaskSecret("aab", "aabaac", true), "***");
  EXPECT_EQ(MaskSecret("xaabaa", "aabaac", true), "x***");
  EXPECT_EQ(QuotedLine("Error: x\r\n"), "Error: x");
  EXPECT_EQ(QuotedLine("a\x7f" "b\x01\r\n"), "a\\x7fb\\x01");
  // A mend: C1 controls went into the quote as they came.
  EXPECT_EQ(QuotedLine("Error \x9b" "2J \xc2\x9b" "2J\r\n"), "Error \\x9b2J \\xc2\\x9b2J");
  EXPECT_EQ(QuotedLine("Fehler: Gr\xc3\xbc\xc3\x9f" "e"), "Fehler: Gr\xc3\xbc\xc3\x9f" "e");
  // Cut at 200 octets, but never inside a UTF-8 sequence.
  EXPECT_EQ(QuotedLine(std::string(199, 'e') + "\xc3\xa9" "tail"), std::string(199, 'e'));
  EXPECT_EQ(QuotedLine(std::string(198, 'e') + "\xc3\xa9" "tail"), std::string(198, 'e') + "\xc3\xa9");
}

}  // namespace
