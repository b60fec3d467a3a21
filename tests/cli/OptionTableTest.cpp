/*
 * Runs the option parser over one small table of options and checks what it makes of many argument
 * lists, then checks the help and man page text produced from such tables. Most parses are turned
 * into a single line of text, so one comparison covers options, operands and the fault together.
 * Separate tests look at what that line leaves out: the position of each option and value, and the
 * bare wording of faults. Others make sure that neither the environment nor an earlier parse
 * changes a result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "OptionParse.h"
#include "OptionTable.h"

namespace {

using PlugboardCli::TLongNames;
using PlugboardCli::TOperands;
using PlugboardCli::TOption;
using PlugboardCli::TWhere;

// The expected strings below contain these numbers as digits, for example "7=f" for
// idPasswordFile. Insert new ids at the end, or the strings no longer match.
enum : int { idAction = 1, idPassword, idVerbose, idQuiet, idDelay, idHelp, idPasswordFile };

// Each row gives id, long name, letter (0 for none), whether a value is taken, the value's
// placeholder, help text and default (empty for none). "password" is also the start of
// "password-file"; the cases on ambiguous prefixes and whole names depend on that pair.
constexpr TOption cTable[] = {
    {idAction, "action", 'o', true, "ACTION", "What to do.", "reboot"},
    {idPassword, "password", 'p', true, "PASSWORD", "The password.", ""},
    {idVerbose, "verbose", 'v', false, "", "Say each step.", ""},
    {idQuiet, "quiet", 'q', false, "", "Say nothing.", ""},
    {idDelay, "delay", 0, true, "SECONDS", "Wait first.", "0"},
    {idHelp, "help", 'h', false, "", "This text.", ""},
    {idPasswordFile, "password-file", 0, true, "FILE", "The password's file.", ""},
};

// Options as "ID=VALUE" (or "ID" with no value), the operands, in order, then the fault.
std::string Render(const PlugboardCli::TParsedArguments& AParsed) {
  std::string text;
  for (const auto& option : AParsed.fOptions) {
    text += std::to_string(option.fId);
    // Tests whether a value is present, not whether it is empty: "--delay" with an empty value
    // gives "5= ", while a flag gives only its id, as in "3 ".
    if (option.fValue) text += "=" + *option.fValue;
    text += " ";
  }
  // The bar is written even when nothing was parsed, so an empty argument list renders as "|".
  text += "|";
  // The blank comes before each operand, so an empty operand still shows: "-" followed by ""
  // renders as "| - ".
  for (const auto& operand : AParsed.fOperands) text += " " + operand;
  // The fault comes last wherever it occurred, and it does not suppress the options and operands
  // that were read.
  if (AParsed.fFault) text += " ! " + AParsed.Error();
  return text;
}

// One parse and its expected rendering. fName becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores, as GoogleTest requires.
struct TParseCase {
  const char* fName;
  std::vector<std::string> fArgs;
  TOperands fOperands;
  TLongNames fNames;
  std::string fExpected;  // Render()
};

// GoogleTest finds this function through the argument's type and prints the case's name with it,
// in place of a dump of the object's bytes.
void PrintTo(const TParseCase& ACase, std::ostream* AOut) { *AOut << ACase.fName; }

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, GivesOptionsOperandsOrError) {
  const TParseCase& c = GetParam();
  EXPECT_EQ(Render(PlugboardCli::ParseArguments(cTable, c.fArgs, c.fOperands, c.fNames)), c.fExpected);
}

constexpr auto cAny = TOperands::opAnywhere;
constexpr auto cEnd = TOperands::opEndOptions;
constexpr auto cPrefix = TLongNames::lnPrefixes;
constexpr auto cWhole = TLongNames::lnWhole;

// The case ReadOnAfterAFault, traced: 'x' is unknown and becomes the fault, yet 'v' in the same
// group still counts as 3. "--nope" is a second fault and is not reported, "--help" gives 6, "on"
// is an operand, and the missing value of "--delay" goes unreported too. An option that is not
// recognised takes no value, which is why the "x" after "--passw" ends up as an operand.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        TParseCase{"Nothing", {}, cAny, cPrefix, "|"},
        TParseCase{"ShortWithValues", {"-o", "off", "-pSECRET"}, cAny, cPrefix, "1=off 2=SECRET |"},
        TParseCase{"LongWithValues", {"--action=on", "--password", "x y"}, cAny, cPrefix, "1=on 2=x y |"},
        TParseCase{"GroupedFlags", {"-vq"}, cAny, cPrefix, "3 4 |"},
        TParseCase{"UnambiguousPrefix", {"--act", "on"}, cAny, cPrefix, "1=on |"},
        TParseCase{"EmptyValue", {"--delay", ""}, cAny, cPrefix, "5= |"},
        TParseCase{"ValueWithDash", {"--delay=-3"}, cAny, cPrefix, "5=-3 |"},
        TParseCase{"ValueLooksLikeAnOption", {"-o", "-v"}, cAny, cPrefix, "1=-v |"},
        // Action words with options before, between and after them, in order.
        TParseCase{"OptionsAmongOperands", {"-v", "on", "2", "--delay", "1", "off", "all", "-q"}, cAny, cPrefix,
                   "3 5=1 4 | on 2 off all"},
        TParseCase{"DoubleDashEndsOptions", {"on", "--", "-v", "2"}, cAny, cPrefix, "| on -v 2"},
        TParseCase{"FirstOperandEndsOptions", {"-v", "on", "-q"}, cEnd, cPrefix, "3 | on -q"},
        TParseCase{"UnknownShort", {"-x"}, cAny, cPrefix, "| ! unknown option '-x'"},
        TParseCase{"UnknownLong", {"--nope=1"}, cAny, cPrefix, "| ! unknown or ambiguous option '--nope'"},
        TParseCase{"ShortNeedsValue", {"-o"}, cAny, cPrefix, "| ! option '-o' needs a value"},
        TParseCase{"LongNeedsValue", {"--action"}, cAny, cPrefix, "| ! option '--action' needs a value"},
        TParseCase{"FlagTakesNoValue", {"--verbose=1"}, cAny, cPrefix, "| ! option '--verbose' takes no value"},
        // A prefix of two names is neither; the whole name wins over a longer one.
        TParseCase{"AmbiguousPrefix", {"--passw", "x"}, cAny, cPrefix, "| x ! unknown or ambiguous option '--passw'"},
        TParseCase{"WholeNameBeforeLonger", {"--password", "x"}, cAny, cPrefix, "2=x |"},
        TParseCase{"PrefixOfOneNameOnly", {"--password-f=x"}, cAny, cPrefix, "7=x |"},
        // Whole names only: a prefix is unknown, and its next word is no value.
        TParseCase{"WholeNames", {"--password-file", "f", "--action=on"}, cAny, cWhole, "7=f 1=on |"},
        TParseCase{"WholeNamesRefuseAPrefix", {"--act", "on"}, cAny, cWhole, "| on ! unknown option '--act'"},
        TParseCase{"WholeNamesRefuseAPrefixWithValue", {"--password-f=x"}, cAny, cWhole,
                   "| ! unknown option '--password-f'"},
        // The first fault is the error; the words after it are read all the same.
        TParseCase{"ReadOnAfterAFault", {"-xv", "--nope", "--help", "on", "--delay"}, cAny, cWhole,
                   "3 6 | on ! unknown option '-x'"},
        TParseCase{"AValueHidesAnOption", {"--password", "--help", "on"}, cAny, cWhole, "2=--help | on"},
        TParseCase{"DashIsAnOperand", {"-", ""}, cAny, cPrefix, "| - "}),
    [](const auto& AInfo) { return std::string(AInfo.param.fName); });

// Where each option and its value stood, as a tool needs it to blank a value
// in its own arguments: the word, and the octet within it.
TEST(ParsePositions, EachOptionAndValueSaysWhereItStood) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::vector<std::pair<TWhere, TWhere>> fWhere;  // the option ("--" or its letter), its value
  };
  // Both numbers of a position count from 0. In "-vqps3cret", word 1, the letters stand at octets
  // 1, 2 and 3 and the value starts at 4. In "--password=s3cret" the value starts at 2 + 8 + 1 =
  // 11. A value in a word of its own starts at octet 0 of that word.
  const TRow rows[] = {
      {{"-p", "s3cret", "-v"}, {{{0, 1}, {1, 0}}, {{2, 1}, {0, 0}}}},
      {{"on", "-vqps3cret"}, {{{1, 1}, {0, 0}}, {{1, 2}, {0, 0}}, {{1, 3}, {1, 4}}}},
      {{"--password=s3cret", "--delay", "2"}, {{{0, 0}, {0, 11}}, {{1, 0}, {2, 0}}}},
      {{"-vp", "s3cret"}, {{{0, 1}, {0, 0}}, {{0, 2}, {1, 0}}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fArgs[0]);
    const auto parsed = PlugboardCli::ParseArguments(cTable, row.fArgs);
    // ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(parsed.fOptions.size(), row.fWhere.size());
    for (std::size_t i = 0; i < row.fWhere.size(); ++i) {
      const auto& option = parsed.fOptions[i];
      EXPECT_EQ(option.fAt, row.fWhere[i].first) << i;
      // For a flag the row's second position is only a filler and is not compared.
      if (option.fValue) {
        EXPECT_EQ(option.fValueAt, row.fWhere[i].second) << i;
      }
    }
  }
  // The fault points at the letter itself: 'x' is octet 2 of word 2, after the '-' and the valid
  // 'v'.
  const auto fault = PlugboardCli::ParseArguments(cTable, {"-v", "on", "-vx"}).fFault;
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->fAt, (TWhere{2, 2}));
}

// The tools' own messages name the option bare; the unknown ones are worded alike either way.
TEST(ParseFaults, InBareWords) {
  using PlugboardCli::TFaultWords;
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"-o"}, "-o needs a value"},
      {{"--action"}, "--action needs a value"},
      {{"--verbose=1"}, "--verbose takes no value"},
      {{"-x"}, "unknown option '-x'"},
  };
  for (const auto& [args, text] : rows) {
    const auto fault = PlugboardCli::ParseArguments(cTable, args).fFault;
    ASSERT_TRUE(fault) << text;
    EXPECT_EQ(PlugboardCli::FaultText(*fault, TFaultWords::fwBare), text);
  }
}

// With this variable set, getopt_long stops at the first operand. Here "-v" after two operands
// must still be read as an option.
TEST(ParseEnvironment, PosixlyCorrectDoesNotStopAtTheFirstOperand) {
  ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
  const auto parsed = PlugboardCli::ParseArguments(cTable, {"on", "2", "-v"});
  // Removed before the check, so that the tests that follow in this process run without it.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(Render(parsed), "3 | on 2");
}

TEST(ParseRepeated, EachParseStartsAfresh) {
  // A parse that stopped halfway through a short-flag group must not leak into the next.
  EXPECT_FALSE(PlugboardCli::ParseArguments(cTable, {"-vx"}).Error().empty());
  EXPECT_EQ(Render(PlugboardCli::ParseArguments(cTable, {"-q"})), "4 |");
}

// The help column is 24 and the line width 60. "  -o, --action=ACTION" is 21 characters and is
// padded to 24, while "  -p, --password=PASSWORD" is 25 and pushes its help onto the next line. An
// option without a letter gets blanks in its place, so the long names line up.
TEST(HelpList, ShowsSynopsisHelpAndDefault) {
  const std::string help = PlugboardCli::HelpOptionList(cTable, 24, 60);
  EXPECT_NE(help.find("  -o, --action=ACTION   What to do. (default reboot)\n"), std::string::npos) << help;
  EXPECT_NE(help.find("      --delay=SECONDS   Wait first. (default 0)\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  -v, --verbose         Say each step.\n"), std::string::npos) << help;
  // A synopsis too long for its column puts the help on the next line.
  EXPECT_NE(help.find("  -p, --password=PASSWORD\n                        The password.\n"), std::string::npos) << help;
}

// The width of 37 includes the indent of 12. The first line ends at 12 + 23 = 35, and " six" would
// take it to 39; the second ends at 12 + 24 = 36.
TEST(HelpList, WrapsLongHelpUnderItsColumn) {
  constexpr TOption table[] = {{1, "x", 0, false, "", "one two three four five six seven eight nine ten", ""}};
  EXPECT_EQ(PlugboardCli::HelpOptionList(table, 12, 37), "      --x   one two three four five\n"
                                                         "            six seven eight nine ten\n");
}

// In scdoc '*' and '_' mark bold and underlined text, so those in the help text need a backslash
// to appear as themselves. An empty default leaves out the "(default ...)" part, and a blank line
// separates the entries.
TEST(ManList, IsScdocWithEscapedMarkup) {
  constexpr TOption table[] = {{1, "password-script", 'S', true, "SCRIPT", "Runs *it* via sh_c.", "none"},
                               {2, "quiet", 0, false, "", "Quiet.", ""}};
  EXPECT_EQ(PlugboardCli::ManOptionList(table),
            "*-S*, *--password-script*=_SCRIPT_\n\tRuns \\*it\\* via sh\\_c. (default none)\n"
            "\n"
            "*--quiet*\n\tQuiet.\n");
}

// A default of 40 characters still stands in the sentence; the 50 characters of the pattern move
// to a literal block. Inside the block only the backslashes are doubled, while '*' and '|' stay as
// they are.
TEST(ManList, ALongDefaultGetsALiteralBlockOfItsOwn) {
  constexpr TOption table[] = {
      {1, "refusal-pattern", 0, true, "REGEX", "Means refusal.", R"(^\W*(error|fail(ed|ure)?|denied|refused|invalid)\b)"},
      {2, "at-the-limit", 0, true, "X", "Fits.", "1234567890123456789012345678901234567890"}};
  EXPECT_EQ(PlugboardCli::ManOptionList(table),
            "*--refusal-pattern*=_REGEX_\n\tMeans refusal. Default:\n\n\t```\n"
            "\t^\\\\W*(error|fail(ed|ure)?|denied|refused|invalid)\\\\b\n\t```\n"
            "\n"
            "*--at-the-limit*=_X_\n\tFits. (default 1234567890123456789012345678901234567890)\n");
}

}  // namespace
