// The command interpreter as a table: a session's lines in order, with the reply
// and the log lines each one must produce.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimCommands.h"

namespace SwitchSim {
namespace {

// The password holds a blank, so a login is accepted only if everything after the user name's
// blank is taken as the password: "login admin pa" and "login admin pa ss " are both refused.
const TCredentials cCredentials{"admin", "pa ss"};

// One line given to the interpreter and everything it must give back. The log is compared as a
// whole, so an extra, missing or reordered entry fails: the second "port 2 1" expects only its
// command entry, because the outlet was already on.
struct TStep {
  std::string fLine;  // "<overlong>" stands for a line over the limit
  std::string fReply;
  std::vector<std::string> fLog;
  // True where the result must ask for the session to end. The test does not stop at such a step,
  // so a step placed after it would still run.
  bool fQuit = false;
};

// A session from its first line to its last. The steps depend on their order, since the login
// state, the count of refused logins and the outlets carry over from one to the next.
struct TScript {
  const char* fName;
  std::vector<TStep> fSteps;
  // Empty braces mean all four outlets off, which is also how every script starts.
  TOutlets fOutletsAfter;
  // With 1, the first refused login already quits, so a script that goes on after a refusal needs
  // a higher limit: three refusals under a limit of 4 leave the session open.
  int fLoginAttempts = 1;  // --login-attempts
};

// An accepted login does not clear the count of refusals: with a limit of 3, the sequence refused,
// accepted, refused, refused closes at the last one. The log entries also fix what may be written
// down: a password becomes ***, "port 12 1" is logged as "port ? 1", and an unknown command
// appears only as its length.
const TScript cScripts[] = {
    {"LoginThenSwitch",
     {{"login admin pa ss", "Login OK.\r\n", {"command: login admin ***", "login accepted for admin"}},
      {"port 2 1", "Port 2 ON\r\n", {"command: port 2 1", "outlet 2 OFF -> ON"}},
      {"port 2 1", "Port 2 ON\r\n", {"command: port 2 1"}},
      {"PORT 4 1", "Port 4 ON\r\n", {"command: port 4 1", "outlet 4 OFF -> ON"}},
      {"port 2 0", "Port 2 OFF\r\n", {"command: port 2 0", "outlet 2 ON -> OFF"}}},
     {false, false, false, true}},
    {"PortBeforeLoginIsRefused",
     {{"port 1 1", "Error: not logged in; use login USER PASSWORD first.\r\n",
       {"command: port 1 1", "refused: not logged in"}}},
     {}},
    {"WrongPasswordOrUser",
     {{"login admin pa", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"login admin pa ss ", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"login Admin pa ss", "Error: login failed: wrong user name or password.\r\n",
       {"command: login Admin ***", "login refused for Admin"}},
      {"port 1 1", "Error: not logged in; use login USER PASSWORD first.\r\n",
       {"command: port 1 1", "refused: not logged in"}}},
     {},
     4},
    {"FailedLoginLogsOut",
     {{"login admin pa ss", "Login OK.\r\n", {"command: login admin ***", "login accepted for admin"}},
      {"login admin nope", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"port 1 1", "Error: not logged in; use login USER PASSWORD first.\r\n",
       {"command: port 1 1", "refused: not logged in"}}},
     {},
     2},
    // A mend: a wrong password left the connection open and logged out, so
    // a client that logs in once per connection (the panel) was stuck.
    {"ARefusedLoginClosesAfterItsReply",
     {{"login admin nope", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin", "closing after 1 refused login"},
       true}},
     {}},
    {"RefusedLoginsUpToTheLimit",
     {{"login admin nope", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"login admin pa ss", "Login OK.\r\n", {"command: login admin ***", "login accepted for admin"}},
      {"login admin nope", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"login admin nope", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin", "closing after 3 refused logins"},
       true}},
     {},
     3},
    {"IncompleteLoginLogsNothingOfTheLine",
     {{"login secretword", "Error: usage: login USER PASSWORD\r\n", {"command: login (incomplete line)"}},
      {"login", "Error: usage: login USER PASSWORD\r\n", {"command: login (incomplete line)"}}},
     {}},
    {"BadOutletsAndValues",
     {{"login admin pa ss", "Login OK.\r\n", {"command: login admin ***", "login accepted for admin"}},
      {"port 0 1", "Error: no such outlet; outlets are 1 to 4.\r\n", {"command: port 0 1", "refused: no such outlet"}},
      {"port 5 1", "Error: no such outlet; outlets are 1 to 4.\r\n", {"command: port 5 1", "refused: no such outlet"}},
      {"port 12 1", "Error: no such outlet; outlets are 1 to 4.\r\n", {"command: port ? 1", "refused: no such outlet"}},
      {"port 1 2", "Error: bad value; use 1 for on or 0 for off.\r\n", {"command: port 1 2", "refused: bad value"}},
      {"port 1 on", "Error: bad value; use 1 for on or 0 for off.\r\n", {"command: port 1 ?", "refused: bad value"}},
      {"port 1", "Error: usage: port N 1 or port N 0 (N = 1 to 4)\r\n", {"command: port (wrong number of arguments)"}},
      {"port 1 1 1", "Error: usage: port N 1 or port N 0 (N = 1 to 4)\r\n",
       {"command: port (wrong number of arguments)"}}},
     {}},
    // A mend: the outlets' states were shown to anyone who connected.
    {"StatusNeedsALogin",
     {{"status", "Error: not logged in; use login USER PASSWORD first.\r\n", {"command: status", "refused: not logged in"}},
      {"login admin wrong", "Error: login failed: wrong user name or password.\r\n",
       {"command: login admin ***", "login refused for admin"}},
      {"status", "Error: not logged in; use login USER PASSWORD first.\r\n", {"command: status", "refused: not logged in"}}},
     {},
     2},  // a refused login closes at the first by default
    {"StatusHelpAndQuit",
     {{"login admin pa ss", "Login OK.\r\n", {"command: login admin ***", "login accepted for admin"}},
      {"status", "Port 1: OFF\r\nPort 2: OFF\r\nPort 3: OFF\r\nPort 4: OFF\r\n", {"command: status"}},
      {"  help  ", HelpReply(), {"command: help"}},
      {"", "", {}},
      {"quit", "Bye.\r\n", {"command: quit"}, true}},
     {}},
    {"JunkAndOverlongLines",
     {{std::string("\x01\x02\xff\xfe\x1b[2J", 8), "Error: unknown command; type help for the list.\r\n",
       {"refused: unknown command (8 octets)"}},
      {"my-password", "Error: unknown command; type help for the list.\r\n", {"refused: unknown command (11 octets)"}},
      {"status now", "Error: unknown command; type help for the list.\r\n", {"refused: unknown command (10 octets)"}},
      {"<overlong>", "Error: line too long (limit 4096 octets).\r\n", {"refused: line longer than 4096 octets"}}},
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TScript. Without it, a parameter would be printed as raw bytes.
void PrintTo(const TScript& AScript, std::ostream* AOut) { *AOut << AScript.fName; }

class CommandScripts : public testing::TestWithParam<TScript> {};

// Session, outlets and credentials are built anew for each script, so no script can affect
// another.
TEST_P(CommandScripts, RepliesAndLog) {
  TSessionState session;
  TOutlets outlets{};
  // A copy, because the limit differs by script while the shared constant must stay as it is.
  TCredentials credentials = cCredentials;
  credentials.fLoginAttempts = GetParam().fLoginAttempts;
  for (const TStep& step : GetParam().fSteps) {
    // The marker itself never reaches the interpreter: it gets an empty text with the flag set, so
    // the reply about the length can come only from the flag.
    const TLine line = step.fLine == "<overlong>" ? TLine{"", true} : TLine{step.fLine, false};
    const TCommandResult result = Execute(line, session, outlets, credentials);
    // These checks do not end the test, so one run reports every step that differs, each with its
    // line.
    EXPECT_EQ(result.fReply, step.fReply) << "line: " << step.fLine;
    EXPECT_EQ(result.fLog, step.fLog) << "line: " << step.fLine;
    EXPECT_EQ(result.fQuit, step.fQuit) << "line: " << step.fLine;
  }
  // Catches a command that was refused in its reply but switched an outlet all the same.
  EXPECT_EQ(outlets, GetParam().fOutletsAfter);
}

// The script's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Scripts, CommandScripts, testing::ValuesIn(cScripts),
                         [](const testing::TestParamInfo<TScript>& AInfo) { return AInfo.param.fName; });

// The session starts logged in and the outlets are set beforehand, so the listing must come from
// the array passed in. The alternating pattern would also expose a reversed order.
TEST(Commands, StatusListsTheSharedOutlets) {
  TOutlets outlets{true, false, true, false};
  TSessionState session{true};
  EXPECT_EQ(Execute({"status", false}, session, outlets, cCredentials).fReply,
            "Port 1: ON\r\nPort 2: OFF\r\nPort 3: ON\r\nPort 4: OFF\r\n");
}

TEST(Commands, SplitLoginFollowsThePanelsLayout) {
  // "login " USER " " PASSWORD, where either may be empty and the password may hold blanks.
  struct TRow { std::string fLine; bool fSplits; std::string fUser, fPassword; };
  // The user name ends at the first blank after it and the rest is the password, unchanged: "login
  // a b c " gives "a" and "b c ", and "login  pw" gives an empty user. "login a" has no second
  // blank and does not split.
  const TRow rows[] = {
      {"login a b", true, "a", "b"},   {"login  ", true, "", ""},       {"login a ", true, "a", ""},
      {"login  pw", true, "", "pw"},   {"login a b c ", true, "a", "b c "}, {"  LOGIN a b", true, "a", "b"},
      {"login a", false, "", ""},      {"login", false, "", ""},        {"logina b c", false, "", ""},
  };
  for (const TRow& row : rows) {
    const auto parts = SplitLogin(row.fLine);
    ASSERT_EQ(parts.has_value(), row.fSplits) << row.fLine;
    // A row that rightly does not split has no parts to compare, and reading an empty optional is
    // undefined.
    if (!parts) continue;
    EXPECT_EQ(parts->fUser, row.fUser) << row.fLine;
    EXPECT_EQ(parts->fPassword, row.fPassword) << row.fLine;
  }
}

// Unequal lengths are tried both ways round, so a comparison that stops at the end of either text
// would fail.
TEST(Commands, SameSecretComparesWholeTexts) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_TRUE(SameSecret("", ""));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_FALSE(SameSecret("ab", "abc"));
  // The explicit length keeps the zero octet in the text; a comparison that ended at it would take
  // the two for equal.
  EXPECT_FALSE(SameSecret(std::string("a\0", 2), "a"));
}

}  // namespace
}  // namespace SwitchSim
