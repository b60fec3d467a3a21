#include <gtest/gtest.h>

#include <cstdlib>

#include "OptionTable.h"

namespace {

using PlugboardCli::TOperands;
using PlugboardCli::TOption;

enum : int { idAction = 1, idPassword, idVerbose, idQuiet, idDelay, idHelp, idSecret };

constexpr TOption cTable[] = {
    {idAction, "action", 'o', true, "ACTION", "What to do.", "reboot"},
    {idPassword, "password", 'p', true, "PASSWORD", "The password.", ""},
    {idVerbose, "verbose", 'v', false, "", "Say each step.", ""},
    {idQuiet, "quiet", 'q', false, "", "Say nothing.", ""},
    {idDelay, "delay", 0, true, "SECONDS", "Wait first.", "0"},
    {idHelp, "help", 'h', false, "", "This text.", ""},
    {idSecret, "secret", 0, false, "", "Not shown.", "", true},
};

// Options as "ID=VALUE" (or "ID" with no value) and the operands, in order.
std::string Render(const PlugboardCli::TParsedArguments& AParsed) {
  std::string text;
  for (const auto& option : AParsed.fOptions) {
    text += std::to_string(option.fId);
    if (option.fValue) text += "=" + *option.fValue;
    text += " ";
  }
  text += "|";
  for (const auto& operand : AParsed.fOperands) text += " " + operand;
  return text;
}

struct TParseCase {
  std::vector<std::string> fArgs;
  TOperands fOperands;
  std::string fExpected;  // Render(), or the error
};

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, GivesOptionsOperandsOrError) {
  const TParseCase& c = GetParam();
  const auto parsed = PlugboardCli::ParseArguments(cTable, c.fArgs, c.fOperands);
  EXPECT_EQ(parsed.fError.empty() ? Render(parsed) : "error: " + parsed.fError, c.fExpected);
}

constexpr auto cAny = TOperands::opAnywhere;
constexpr auto cEnd = TOperands::opEndOptions;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        TParseCase{{}, cAny, "|"},
        TParseCase{{"-o", "off", "-pSECRET"}, cAny, "1=off 2=SECRET |"},
        TParseCase{{"--action=on", "--password", "x y"}, cAny, "1=on 2=x y |"},
        TParseCase{{"-vq"}, cAny, "3 4 |"},
        TParseCase{{"--act", "on"}, cAny, "1=on |"},  // an unambiguous prefix
        TParseCase{{"--delay", ""}, cAny, "5= |"},
        TParseCase{{"--delay=-3"}, cAny, "5=-3 |"},
        TParseCase{{"-o", "-v"}, cAny, "1=-v |"},  // a value may look like an option
        // Action words with options before, between and after them, in order.
        TParseCase{{"-v", "on", "2", "--delay", "1", "off", "all", "-q"}, cAny, "3 5=1 4 | on 2 off all"},
        TParseCase{{"on", "--", "-v", "2"}, cAny, "| on -v 2"},
        TParseCase{{"-v", "on", "-q"}, cEnd, "3 | on -q"},
        TParseCase{{"-x"}, cAny, "error: unknown option '-x'"},
        TParseCase{{"--nope=1"}, cAny, "error: unknown or ambiguous option '--nope'"},
        TParseCase{{"-o"}, cAny, "error: option '-o' needs a value"},
        TParseCase{{"--action"}, cAny, "error: option '--action' needs a value"},
        TParseCase{{"--verbose=1"}, cAny, "error: option '--verbose' takes no value"},
        TParseCase{{"--secret"}, cAny, "7 |"}));  // hidden, yet parsed

TEST(ParseEnvironment, PosixlyCorrectDoesNotStopAtTheFirstOperand) {
  ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
  const auto parsed = PlugboardCli::ParseArguments(cTable, {"on", "2", "-v"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(Render(parsed), "3 | on 2");
}

TEST(ParseRepeated, EachParseStartsAfresh) {
  // A parse that stopped halfway through a short-flag group must not leak into the next.
  EXPECT_FALSE(PlugboardCli::ParseArguments(cTable, {"-vx"}).fError.empty());
  EXPECT_EQ(Render(PlugboardCli::ParseArguments(cTable, {"-q"})), "4 |");
}

TEST(HelpList, ShowsSynopsisHelpAndDefaultButNotHidden) {
  const std::string help = PlugboardCli::HelpOptionList(cTable, 24, 60);
  EXPECT_NE(help.find("  -o, --action=ACTION   What to do. (default reboot)\n"), std::string::npos) << help;
  EXPECT_NE(help.find("      --delay=SECONDS   Wait first. (default 0)\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  -v, --verbose         Say each step.\n"), std::string::npos) << help;
  // A synopsis too long for its column puts the help on the next line.
  EXPECT_NE(help.find("  -p, --password=PASSWORD\n                        The password.\n"), std::string::npos) << help;
  EXPECT_EQ(help.find("secret"), std::string::npos) << help;
}

TEST(HelpList, WrapsLongHelpUnderItsColumn) {
  constexpr TOption table[] = {{1, "x", 0, false, "", "one two three four five six seven eight nine ten", ""}};
  EXPECT_EQ(PlugboardCli::HelpOptionList(table, 12, 37), "      --x   one two three four five\n"
                                                         "            six seven eight nine ten\n");
}

TEST(ManList, IsScdocWithEscapedMarkup) {
  constexpr TOption table[] = {{1, "password-script", 'S', true, "SCRIPT", "Runs *it* via sh_c.", "none"},
                               {2, "quiet", 0, false, "", "Quiet.", ""}};
  EXPECT_EQ(PlugboardCli::ManOptionList(table),
            "*-S*, *--password-script*=_SCRIPT_\n\tRuns \\*it\\* via sh\\_c. (default none)\n"
            "\n"
            "*--quiet*\n\tQuiet.\n");
}

}  // namespace
