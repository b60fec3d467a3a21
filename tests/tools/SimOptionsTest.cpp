// The command line, and where the password may come from.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ManPage.h"
#include "OptionTable.h"
#include "SimDocs.h"
#include "SimOptions.h"

namespace SwitchSim {
namespace {

// Checks how a list of words becomes simulator options, how a password file is read, and that the
// built man page agrees with the option table. ParseOptions takes the words and a fallback
// password, where nullptr means there is none, and reports failure through a non-empty fError.
// Many tests therefore run a table of rows and look at fError before the parsed value. Parsing
// only stores the path of a password file; ReadPasswordFile opens it in a separate step.
TEST(Options, Defaults) {
  const TParseResult parsed = ParseOptions({}, "pw");
  ASSERT_EQ(parsed.fError, "");
  EXPECT_EQ(parsed.fOptions.fListen, (std::vector<TListenAddress>{{"127.0.0.1", 1234}}));
  EXPECT_EQ(parsed.fOptions.fUser, "admin");
  EXPECT_EQ(parsed.fOptions.fPassword, "pw");
}

TEST(Options, ListenForms) {
  struct TRow { std::string fArg; bool fOk; std::string fAddress; std::uint16_t fPort; };
  // A missing port becomes 1234, and both edges of 1-65535 are tried. Brackets are for IPv6 only,
  // so a bracketed IPv4 address is refused, and a zone after % must be one the machine accepts.
  const TRow rows[] = {
      {"127.0.0.20", true, "127.0.0.20", 1234}, {"127.0.0.20:4000", true, "127.0.0.20", 4000},
      {"0.0.0.0:65535", true, "0.0.0.0", 65535}, {"127.0.0.1:0", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},         {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:12a", false, "", 0},           {"localhost:1234", false, "", 0},
      {"", false, "", 0},
      // IPv6: with a port in brackets, without one bare or in brackets.
      {"[::1]:1234", true, "::1", 1234},         {"[::1]", true, "::1", 1234},
      {"::1", true, "::1", 1234},                {"[2001:db8::5]:4000", true, "2001:db8::5", 4000},
      {"[::]:23", true, "::", 23},               {"[fe80::1%lo]:1235", true, "fe80::1%lo", 1235},
      {"[::1", false, "", 0},                    {"[::1]:0", false, "", 0},
      {"[::1]:65536", false, "", 0},             {"[::1]1234", false, "", 0},
      {"[localhost]:1234", false, "", 0},        {"fe80::1%nosuch0", false, "", 0},
      {"[127.0.0.1]:1234", false, "", 0},
  };
  for (const TRow& row : rows) {
    const TParseResult parsed = ParseOptions({"--listen", row.fArg}, "pw");
    EXPECT_EQ(parsed.fError.empty(), row.fOk) << row.fArg << ": " << parsed.fError;
    // A refused row has no address to compare; its last two fields are fillers.
    if (!row.fOk) continue;
    EXPECT_EQ(parsed.fOptions.fListen, (std::vector<TListenAddress>{{row.fAddress, row.fPort}}));
  }
}

TEST(Options, SeveralListenAddressesAreSeveralSwitches) {
  // The same address on another port counts as a different switch, and the --listen=ADDR form may
  // be mixed with the two-word form.
  const TParseResult parsed =
      ParseOptions({"--listen", "127.0.0.20", "--listen", "127.0.0.20:1235", "--listen=127.0.0.21"}, "pw");
  ASSERT_EQ(parsed.fError, "");
  EXPECT_EQ(parsed.fOptions.fListen,
            (std::vector<TListenAddress>{{"127.0.0.20", 1234}, {"127.0.0.20", 1235}, {"127.0.0.21", 1234}}));
  // The same address twice, however written, is refused by name.
  EXPECT_EQ(ParseOptions({"--listen", "127.0.0.20", "--listen", "127.0.0.20:1234"}, "pw").fError,
            "--listen 127.0.0.20:1234 is given twice");
  // The bare ::1 gets port 1234 before the comparison, so it equals the bracketed form, and the
  // message shows the completed address.
  EXPECT_EQ(ParseOptions({"--listen", "::1", "--listen", "[::1]:1234"}, "pw").fError,
            "--listen [::1]:1234 is given twice");
}

TEST(Options, AMalformedListenAddressIsNamedWithTheReason) {
  struct TRow { std::string fArg; std::string fError; };
  // The whole message is compared, so a change of wording in the parser must be made here too.
  const TRow rows[] = {
      {"[::1", "--listen: host '[::1': no ']' closes the '[' (want ADDR[:PORT], an IPv6 ADDR in brackets: [::1]:1234)"},
      {"[::1]:0", "--listen: host '[::1]:0': the port must be a number 1-65535 (want ADDR[:PORT], an IPv6 ADDR in "
                  "brackets: [::1]:1234)"},
      {"switch:1234", "--listen: 'switch' is a name, not an IPv4 or IPv6 address (want ADDR[:PORT], an IPv6 ADDR in "
                      "brackets: [::1]:1234)"},
  };
  for (const TRow& row : rows) {
    EXPECT_EQ(ParseOptions({"--listen", row.fArg}, "pw").fError, row.fError);
  }
}

TEST(Options, PasswordSources) {
  // The command line wins over the fallback password.
  EXPECT_EQ(ParseOptions({"--password", "cli"}, "env").fOptions.fPassword, "cli");
  // Only the first = separates name from value, so the password keeps its own.
  EXPECT_EQ(ParseOptions({"--password=a=b"}, nullptr).fOptions.fPassword, "a=b");
  const TParseResult fromFile = ParseOptions({"--password-file", "/some/file"}, "env");
  EXPECT_EQ(fromFile.fError, "");
  // Naming a file also shuts out the fallback "env"; fPassword stays unset until the file is read.
  EXPECT_FALSE(fromFile.fOptions.fPassword.has_value());
  EXPECT_EQ(fromFile.fOptions.fPasswordFile, "/some/file");
  // An empty password counts as given, unlike none at all, which is an error.
  EXPECT_EQ(ParseOptions({"--password", ""}, nullptr).fOptions.fPassword, "");
}

TEST(Options, ErrorsNeverRepeatThePassword) {
  // Each row must fail without a fallback password, and where hunter2 appears it stands before or
  // inside the fault, where a message could easily quote it.
  const std::vector<std::vector<std::string>> bad = {
      {},  // no password at all
      {"--password"},
      {"--password", "hunter2", "--password-file", "f"},
      {"--password", "hunter2", "--bogus"},
      {"--user"},
      {"--help=hunter2"},
  };
  for (const auto& args : bad) {
    const TParseResult parsed = ParseOptions(args, nullptr);
    EXPECT_NE(parsed.fError, "") << args.size();
    EXPECT_EQ(parsed.fError.find("hunter2"), std::string::npos) << parsed.fError;
  }
}

// A mend: without a limit, idle connections took every place for good.
TEST(Options, LoginTimeout) {
  struct TRow {
    std::vector<std::string> fArgs;
    int fMs;  // -1: refused
  };
  // Seconds become whole milliseconds: 0.5 gives 500. The limit is 86400 seconds, so 86401 is the
  // first whole number refused.
  const TRow rows[] = {
      {{}, 60000}, {{"--login-timeout", "0.5"}, 500}, {{"--login-timeout=120"}, 120000},
      {{"--login-timeout", "0"}, -1}, {{"--login-timeout", "x"}, -1}, {{"--login-timeout", "86401"}, -1},
      // A mend: refused as not above 0, which it is; now the smallest time, 1 ms.
      {{"--login-timeout", "0.0004"}, 1},
  };
  for (const TRow& row : rows) {
    const TParseResult parsed = ParseOptions(row.fArgs, "pw");
    // Folding a refusal into -1 lets one comparison cover both kinds of row.
    EXPECT_EQ(parsed.fError.empty() ? parsed.fOptions.fLoginTimeoutMs : -1, row.fMs) << parsed.fError;
  }
  EXPECT_NE(ParseOptions({"--login-timeout", "0"}, "pw").fError.find("--login-timeout wants seconds above 0"),
            std::string::npos);
}

// Read against the option table, the first fault in the order of the words
// is the one told, in the simulator's own words.
TEST(Options, UsageErrorsNameTheFirstFault) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::string fError;
  };
  const std::string badListen =
      "--listen: host 'bad:': the port must be a number 1-65535 (want ADDR[:PORT], an IPv6 ADDR in brackets: [::1]:1234)";
  // Rows with two faults come in both orders, so a parser that checked unknown options before
  // values, or the reverse, would fail one of them. --help does not end the reading either: a bad
  // word after it is still told.
  const TRow rows[] = {
      {{"--bogus"}, "unknown option '--bogus' (try --help)"},
      {{"--bogus=1"}, "unknown option '--bogus' (try --help)"},
      {{"--pass", "x"}, "unknown option '--pass' (try --help)"},  // whole names only
      {{"-x"}, "unknown option '-x' (try --help)"},
      {{"foo"}, "unknown option 'foo' (try --help)"},
      {{"-"}, "unknown option '-' (try --help)"},
      {{"--help=x"}, "--help takes no value"},
      {{"--login-timeout"}, "--login-timeout needs a value"},
      {{"--listen", "bad:", "--bogus"}, badListen},
      {{"--bogus", "--listen", "bad:"}, "unknown option '--bogus' (try --help)"},
      {{"--listen", "bad:", "foo"}, badListen},
      {{"foo", "--listen", "bad:"}, "unknown option 'foo' (try --help)"},
      {{"--help", "--bogus"}, "unknown option '--bogus' (try --help)"},
      {{"--login-timeout", "0", "--bogus"}, "--login-timeout wants seconds above 0 (at most 86400, e.g. 0.5), got '0'"},
  };
  for (const TRow& row : rows) {
    // front() needs at least one word, so a row with no arguments cannot be added here.
    EXPECT_EQ(ParseOptions(row.fArgs, "pw").fError, row.fError) << row.fArgs.front();
  }
  // A value may look like an option.
  const TParseResult user = ParseOptions({"--user", "--help"}, "pw");
  EXPECT_EQ(user.fError, "");
  EXPECT_EQ(user.fOptions.fUser, "--help");
  EXPECT_FALSE(user.fOptions.fHelp);
}

TEST(Options, HelpAndVersionNeedNoPassword) {
  // With nullptr there is no password from anywhere, which is an error for a normal start but not
  // for help or version.
  const TParseResult help = ParseOptions({"--help"}, nullptr);
  EXPECT_EQ(help.fError, "");
  EXPECT_TRUE(help.fOptions.fHelp);
  for (const char* version : {"--version", "-V"}) {
    const TParseResult parsed = ParseOptions({version}, nullptr);
    EXPECT_EQ(parsed.fError, "") << version;
    EXPECT_TRUE(parsed.fOptions.fVersion) << version;
  }
  EXPECT_EQ(VersionText(), std::string("plugboard-switchsim ") + PLUGBOARD_VERSION + "\n");
}

TEST(Options, LoginAttempts) {
  struct TRow {
    std::vector<std::string> fArgs;
    int fAttempts;  // -1: refused
  };
  // Both ends of 1-1000 and their neighbours are tried. "2x" shows that the whole word must be a
  // number, and an empty value is refused rather than replaced by the default of 1.
  const TRow rows[] = {
      {{}, 1}, {{"--login-attempts", "3"}, 3}, {{"--login-attempts=1000"}, 1000},
      {{"--login-attempts", "0"}, -1}, {{"--login-attempts", "1001"}, -1}, {{"--login-attempts", "-1"}, -1},
      {{"--login-attempts", "2x"}, -1}, {{"--login-attempts", ""}, -1},
  };
  for (const TRow& row : rows) {
    const TParseResult parsed = ParseOptions(row.fArgs, "pw");
    EXPECT_EQ(parsed.fError.empty() ? parsed.fOptions.fLoginAttempts : -1, row.fAttempts) << parsed.fError;
  }
  EXPECT_EQ(ParseOptions({"--login-attempts", "0"}, "pw").fError,
            "--login-attempts wants a number from 1 to 1000, got '0'");
}

TEST(Options, PasswordFileGivesItsFirstLine) {
  // mkstemp writes the real name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/switchsim-pw-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so fclose closes both and flushes the text before it is
  // read back.
  std::FILE* file = fdopen(fd, "w");
  std::fputs("with blank \r\nsecond line\n", file);
  std::fclose(file);
  std::string password, error;
  EXPECT_TRUE(ReadPasswordFile(path, password, error));
  // Only the line end, here CR LF, is cut off; the blank before it belongs to the password.
  EXPECT_EQ(password, "with blank ");
  std::remove(path);
  // The file is gone now, so the same path must fail, with an error that names it.
  EXPECT_FALSE(ReadPasswordFile(path, password, error));
  EXPECT_NE(error.find(path), std::string::npos);
}

// The man page is made from the table at build time: the built page holds
// each option of the table and the usage lines.
TEST(SimDocs, TheBuiltManPageShowsTheTablesOptionsAndTheHelpsUsage) {
  const std::optional<std::string> page = TestSupport::BuiltManPage(SWITCHSIM_MANPAGE);
  if (!page) GTEST_SKIP() << "the man page was not built (no scdoc)";
  // A leftover {{ marks a placeholder of the page's template.
  EXPECT_EQ(page->find("{{"), std::string::npos) << "a part was not filled in";
  for (const PlugboardCli::TOption& row : SimOptionTable()) {
    EXPECT_NE(page->find(TestSupport::TroffBold("--" + std::string(row.fLong))), std::string::npos) << row.fLong;
  }
  // Each usage line's options, in bold, after the program's name.
  for (const std::string& line : UsageLines()) {
    // The search starts at the program's name for each usage line, so an option must be found
    // after it, not merely somewhere on the page.
    std::size_t from = page->find(TestSupport::TroffBold("plugboard-switchsim") + " ");
    for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
      // The name ends at a blank or a closing bracket: "[--help]" gives "--help". With neither,
      // substr takes the rest of the line.
      const std::string option = line.substr(at, line.find_first_of(" ]", at) - at);
      // Each search begins where the last option was found, so the page must keep the order of the
      // usage line. Once one is missing, from stays npos and the later options of that line fail
      // too.
      from = from == std::string::npos ? from : page->find(TestSupport::TroffBold(option), from);
      EXPECT_NE(from, std::string::npos) << line << ": " << option;
    }
  }
  EXPECT_LE(TestSupport::WidestRunningWord(*page), TestSupport::cWidestWordThatFits);
}

}  // namespace
}  // namespace SwitchSim
