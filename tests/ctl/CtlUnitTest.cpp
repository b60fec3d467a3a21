// plugboard-ctl's pure parts: the command line, the lines each action writes,
// the powerman protocol's parser, the password file and the output's framing.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CtlDocs.h"
#include "CtlOptions.h"
#include "OptionTable.h"
#include "CtlPassword.h"
#include "CtlPowerman.h"
#include "CtlConsoleOutput.h"
#include "CtlExitCode.h"
#include "CtlStatus.h"
#include "FileText.h"
#include "LoopbackPeer.h"
#include "ManPage.h"
#include "SessionText.h"
#include "SwitchSession.h"
#include "Patience.h"

namespace {

using namespace PlugboardCtl;
using namespace PlugboardSession;

std::vector<std::string> Lines(const std::vector<TStep>& ASteps) {
  std::vector<std::string> lines;
  for (const TStep& step : ASteps) {
    if (step.fKind == TStepKind::skStatus) {
      lines.push_back("status");
    } else if (step.fKind == TStepKind::skReadBack) {
      lines.push_back("read back");
    } else {
      lines.push_back(step.fLine.empty() ? "wait " + std::to_string(step.fWaitMs) : step.fLine);
    }
  }
  return lines;
}

// An action on the command line, as the lines its switch is sent.
TEST(CtlActions, EachActionWritesItsLinesInOrder) {
  struct TRow {
    std::vector<std::string> fAction;
    std::vector<std::string> fLines;
  };
  const TRow rows[] = {
      {{"on", "2"}, {"port 2 1"}},
      {{"off", "3"}, {"port 3 0"}},
      {{"on", "all"}, {"port 1 1", "port 2 1", "port 3 1", "port 4 1"}},
      {{"off", "all"}, {"port 1 0", "port 2 0", "port 3 0", "port 4 0"}},
      {{"cycle", "4"}, {"port 4 0", "wait 1500", "port 4 1"}},
      {{"cycle", "all"},
       {"port 1 0", "port 2 0", "port 3 0", "port 4 0", "wait 1500", "port 1 1", "port 2 1", "port 3 1", "port 4 1"}},
  };
  const std::vector<std::string> options{"--host", "h", "--user", "u", "--cycle-off-time", "1.5"};
  const auto parse = [&](const std::vector<std::string>& AAction) {
    std::vector<std::string> args = options;
    args.insert(args.end(), AAction.begin(), AAction.end());
    return ParseCommandLine(args);
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fAction[0] + " " + row.fAction[1]);
    const TParseResult parsed = parse(row.fAction);
    ASSERT_EQ(parsed.fError, "");
    EXPECT_EQ(Lines(HostSteps(parsed.fOptions, 0)), row.fLines);
  }
  const std::vector<std::vector<std::string>> bad = {{"on", "0"},       {"on", "5"},      {"off"},
                                                     {"cycle", "12"},   {"on", "All"},    {"toggle", "1"},
                                                     {"on", "", "1"},   {"on", "1", "2"}};
  for (const std::vector<std::string>& action : bad) EXPECT_NE(parse(action).fError, "") << action[0];
}

TEST(CtlCommandLine, OptionsStandAnywhereAndActionsKeepTheirOrder) {
  const TParseResult parsed = ParseCommandLine({"on", "1", "--host", "127.0.0.9,sw2:2323", "cycle", "all",
                                                "--user=admin", "--timeout", "2.5", "off", "3", "--settle", "0",
                                                "--cycle-off-time", "0.25", "--password-file", "/etc/pb.pw"});
  ASSERT_EQ(parsed.fError, "");
  const TCtlOptions& o = parsed.fOptions;
  EXPECT_EQ(o.fCommands, (std::vector<TPowerCommand>{
                             {TPowerAction::paOn, {1}}, {TPowerAction::paCycle, {1, 2, 3, 4}}, {TPowerAction::paOff, {3}}}));
  ASSERT_EQ(o.fHosts.size(), 2u);
  EXPECT_EQ(o.fHosts[0].fLabel, "127.0.0.9");
  EXPECT_EQ(o.fHosts[0].fAddress, "127.0.0.9");
  EXPECT_EQ(o.fHosts[0].fPort, 1234);
  EXPECT_EQ(o.fHosts[1].fLabel, "sw2:2323");
  EXPECT_EQ(o.fHosts[1].fAddress, "sw2");
  EXPECT_EQ(o.fHosts[1].fPort, 2323);
  EXPECT_EQ(o.fUser, "admin");
  EXPECT_EQ(o.fTimeoutMs, 2500);
  EXPECT_EQ(o.fSettleMs, 0);
  EXPECT_EQ(o.fCycleOffMs, 250);
  EXPECT_EQ(o.fPasswordFile, "/etc/pb.pw");
  EXPECT_FALSE(o.fPowerman);

  // The table's defaults, read as given values.
  const TParseResult plain = ParseCommandLine({"--host", "h", "--user", "u", "on", "1"});
  ASSERT_EQ(plain.fError, "");
  const TCtlOptions& defaults = plain.fOptions;
  EXPECT_EQ(defaults.fTimeoutMs, 10000);
  EXPECT_EQ(defaults.fSettleMs, 300);
  EXPECT_EQ(defaults.fCycleOffMs, 5000);
  EXPECT_EQ(defaults.fStaggerMs, 0);
  EXPECT_TRUE(defaults.fRefusal.Matches("Error: login failed"));
  EXPECT_TRUE(defaults.fStates.Off());
  EXPECT_TRUE(defaults.fLoginOk.Off());
  EXPECT_EQ(defaults.fOnWord, "ON");
  EXPECT_EQ(defaults.fOffWord, "OFF");
  EXPECT_EQ(defaults.fStatusCommand, "");
}

// A mend: a time below 1 ms read as 0, and --timeout 0 is no limit at all
// (0.0004 waited on an unanswered connect for minutes). Every time option
// now takes it as 1 ms; 0 itself keeps its meaning.
TEST(CtlCommandLine, ATimeBelowAMillisecondIsOne) {
  const std::vector<std::string> base{"--host", "h", "--user", "u", "on", "1"};
  for (const char* option : {"--timeout", "--cycle-off-time"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args = base;
    args.insert(args.end(), {option, "0.0004"});
    const TParseResult tiny = ParseCommandLine(args);
    ASSERT_EQ(tiny.fError, "");
    EXPECT_EQ(std::string(option) == "--timeout" ? tiny.fOptions.fTimeoutMs : tiny.fOptions.fCycleOffMs, 1);
    args.back() = "0";
    const TParseResult zero = ParseCommandLine(args);
    ASSERT_EQ(zero.fError, "");
    EXPECT_EQ(std::string(option) == "--timeout" ? zero.fOptions.fTimeoutMs : zero.fOptions.fCycleOffMs, 0);
  }
}

// The one place defaults live: each row's default (what --help shows) is
// what the option is worth when not given.
TEST(CtlCommandLine, EveryDefaultOfTheTableIsWhatTheOptionIsWithoutIt) {
  const std::vector<std::string> base{"--host", "h", "--user", "u", "on", "1"};
  const TParseResult without = ParseCommandLine(base);
  ASSERT_EQ(without.fError, "");
  for (const PlugboardCli::TOption& row : CtlOptionTable()) {
    if (row.fDefault.empty()) continue;
    SCOPED_TRACE(row.fLong);
    std::vector<std::string> args = base;
    args.push_back("--" + std::string(row.fLong) + "=" + std::string(row.fDefault));
    const TParseResult given = ParseCommandLine(args);
    ASSERT_EQ(given.fError, "");
    EXPECT_EQ(given.fOptions.fTimeoutMs, without.fOptions.fTimeoutMs);
    EXPECT_EQ(given.fOptions.fSettleMs, without.fOptions.fSettleMs);
    EXPECT_EQ(given.fOptions.fCycleOffMs, without.fOptions.fCycleOffMs);
    EXPECT_EQ(given.fOptions.fStaggerMs, without.fOptions.fStaggerMs);
    EXPECT_EQ(given.fOptions.fRefusal.Off(), without.fOptions.fRefusal.Off());
  }
}

TEST(CtlCommandLine, UsageErrorsNameWhatIsWrong) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::string fError;
  };
  const TRow rows[] = {
      {{"--user", "u", "on", "1"}, "--host is required"},
      {{"--host", "h", "on", "1"}, "--user is required"},
      {{"--host", "h", "--user", "u"}, "no action given"},
      {{"--host", "h", "--user", "u", "on"}, "'on' needs an outlet"},
      {{"--host", "h", "--user", "u", "on", "5"}, "not '5'"},
      {{"--host", "h", "--user", "u", "reboot", "1"}, "unknown action 'reboot'"},
      {{"--host", "h", "--user", "u", "--password", "x", "on", "1"}, "unknown option '--password'"},
      {{"--host", "h:0", "--user", "u", "on", "1"}, "--host: host 'h:0': the port must be a number 1-65535"},
      {{"--host", "h:70000", "--user", "u", "on", "1"}, "--host: host 'h:70000': the port must be a number 1-65535"},
      {{"--host", "h,,k", "--user", "u", "on", "1"}, "--host: host '': no host given"},
      {{"--host", ":1234", "--user", "u", "on", "1"}, "--host: host ':1234': no host before the ':'"},
      {{"--host", "h", "--user", "u", "--timeout", "-1", "on", "1"}, "--timeout wants seconds"},
      {{"--host", "h", "--user", "u", "--timeout", "1e3", "on", "1"}, "--timeout wants seconds"},
      {{"--host", "h", "--user", "u", "--settle", "0.5", "on", "1"}, "--settle wants milliseconds"},
      {{"--host", "h", "--user", "u", "--cycle-off-time", "x", "on", "1"}, "--cycle-off-time wants seconds"},
      {{"--host", "h", "--user", "u", "on", "1", "--settle"}, "--settle needs a value"},
      {{"--host", "h", "--user", "u", "--log", "f", "on", "1"}, "--log is for --powerman"},
      {{"--powerman", "--host", "h,k", "--user", "u"}, "one --host"},
      {{"--powerman", "--host", "h", "--user", "u", "on", "1"}, "standard input"},
      {{"--help=yes"}, "--help takes no value"},
      // A mend: the rest of the line was a command of its own; never quoted.
      {{"--host", "h", "--user", "admin\rport 2 0", "on", "1"},
       "--user holds a CR, LF or NUL, which the login line cannot carry"},
      // A mend: each octet above 126 reached the switch as '?'.
      {{"--host", "h", "--user", "J\xC3\xBCrgen", "on", "1"}, "--user holds a character other than printable ASCII (octets 32 to 126), which the switch's command line cannot carry"},
  };
  for (const TRow& row : rows) {
    const std::string error = ParseCommandLine(row.fArgs).fError;
    EXPECT_NE(error.find(row.fError), std::string::npos) << "got: " << error << "\nwanted: " << row.fError;
  }
  EXPECT_EQ(ParseCommandLine({"--help"}).fError, "");
  EXPECT_EQ(ParseCommandLine({"--version", "--bogus-later-is-still-an-error"}).fError,
            "unknown option '--bogus-later-is-still-an-error'");
}

// Host texts as a user writes them: an IPv6 address in brackets with or
// without a port, or bare without one; names and IPv4 with ":PORT". The label
// (every prefix of output and failures) is the text as given.
TEST(CtlCommandLine, HostTextsInEveryWriting) {
  struct TRow {
    const char* fText;
    std::vector<THost> fHosts;  // label, address, port
  };
  const TRow rows[] = {
      {"[2001:db8::1]:1234", {{"[2001:db8::1]:1234", "2001:db8::1", 1234}}},
      {"[2001:db8::1]:2323", {{"[2001:db8::1]:2323", "2001:db8::1", 2323}}},
      {"[::1]", {{"[::1]", "::1", 1234}}},
      {"::1", {{"::1", "::1", 1234}}},
      {"2001:db8::21", {{"2001:db8::21", "2001:db8::21", 1234}}},
      {"::ffff:192.0.2.1", {{"::ffff:192.0.2.1", "::ffff:192.0.2.1", 1234}}},
      {"[::1%1]:99", {{"[::1%1]:99", "::1%1", 99}}},  // a zone by number (lo is 1)
      {"fe80::1%lo", {{"fe80::1%lo", "fe80::1%lo", 1234}}},
      {"sw1", {{"sw1", "sw1", 1234}}},
      {"sw1.example.org.:2323", {{"sw1.example.org.:2323", "sw1.example.org.", 2323}}},
      {"192.0.2.21:65535", {{"192.0.2.21:65535", "192.0.2.21", 65535}}},
      {"[2001:db8::21],192.0.2.22:2323,::1,sw3",
       {{"[2001:db8::21]", "2001:db8::21", 1234},
        {"192.0.2.22:2323", "192.0.2.22", 2323},
        {"::1", "::1", 1234},
        {"sw3", "sw3", 1234}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fText);
    for (const bool powerman : {false, true}) {
      // powerman's device line gives the same text; it serves one switch.
      if (powerman && row.fHosts.size() > 1) continue;
      std::vector<std::string> args{"--host", row.fText, "--user", "u"};
      if (powerman) {
        args.push_back("--powerman");
      } else {
        args.insert(args.end(), {"on", "1"});
      }
      const TParseResult parsed = ParseCommandLine(args);
      ASSERT_EQ(parsed.fError, "");
      const std::vector<THost>& hosts = parsed.fOptions.fHosts;
      ASSERT_EQ(hosts.size(), row.fHosts.size());
      for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(hosts[i].fLabel, row.fHosts[i].fLabel);
        EXPECT_EQ(hosts[i].fAddress, row.fHosts[i].fAddress);
        EXPECT_EQ(hosts[i].fPort, row.fHosts[i].fPort);
      }
    }
  }
}

// Each malformed host text, alone or in a list, is a usage error that names it.
TEST(CtlCommandLine, AMalformedHostTextIsAUsageErrorNamingIt) {
  struct TRow {
    const char* fText;
    const char* fError;
  };
  const TRow rows[] = {
      {"[::1", "--host: host '[::1': no ']' closes the '['"},
      {"[2001:db8::1:1234", "--host: host '[2001:db8::1:1234': no ']' closes the '['"},
      {"[::1]:0", "--host: host '[::1]:0': the port must be a number 1-65535"},
      {"[::1]:65536", "--host: host '[::1]:65536': the port must be a number 1-65535"},
      {"[::1]:", "--host: host '[::1]:': the port must be a number 1-65535"},
      {"[::1]:12a", "--host: host '[::1]:12a': the port must be a number 1-65535"},
      {"[::1]1234", "--host: host '[::1]1234': only ':PORT' may follow ']'"},
      {"[]:1234", "--host: host '[]:1234': no address in the brackets"},
      {"[sw1]:1234", "--host: host '[sw1]:1234': not a valid IPv6 address"},
      {"[192.0.2.1]", "--host: host '[192.0.2.1]': not a valid IPv6 address"},
      {"2001:db8::g", "--host: host '2001:db8::g': not a valid IPv6 address"},
      {"2001:db8:::1", "--host: host '2001:db8:::1': not a valid IPv6 address"},
      {"fe80::1%nosuch0", "--host: host 'fe80::1%nosuch0': no network interface 'nosuch0' for the zone"},
      {"fe80::1%", "--host: host 'fe80::1%': no zone after '%'"},
      {"sw1:0", "--host: host 'sw1:0': the port must be a number 1-65535"},
      {"sw1:70000", "--host: host 'sw1:70000': the port must be a number 1-65535"},
      {"sw1:", "--host: host 'sw1:': the port must be a number 1-65535"},
      {"192.0.2.256", "--host: host '192.0.2.256': not an IPv4 address of four numbers 0-255"},
      {"127.1", "--host: host '127.1': not an IPv4 address of four numbers 0-255"},
      {"sw 1", "--host: host 'sw 1': not a host name, an IPv4 address or an IPv6 address"},
      {"sw1..example", "--host: host 'sw1..example': not a host name, an IPv4 address or an IPv6 address"},
      {"", "--host: host '': no host given"},
      {"sw1,", "--host: host '': no host given"},
      {"sw1,[::1", "--host: host '[::1': no ']' closes the '['"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fText);
    EXPECT_EQ(ParseCommandLine({"--host", row.fText, "--user", "u", "on", "1"}).fError, row.fError);
    // In powerman mode it is the coprocess's answer.
    const TParseResult powerman = ParseCommandLine({"--powerman", "--host", row.fText, "--user", "u"});
    EXPECT_EQ(ModeOf(powerman), TCtlMode::cmPowerman);
    EXPECT_EQ(powerman.fError, row.fError);
  }
}

// -4 and -6 choose the family; an address of the other one could never be reached.
TEST(CtlCommandLine, FourAndSixChooseTheFamily) {
  struct TRow {
    std::vector<std::string> fArgs;
    TAddressFamily fFamily;
    std::string fError;
  };
  const TRow rows[] = {
      {{"--host", "sw1"}, TAddressFamily::afEither, ""},
      {{"--host", "sw1", "-4"}, TAddressFamily::afIPv4, ""},
      {{"--host", "sw1", "--ipv4"}, TAddressFamily::afIPv4, ""},
      {{"-6", "--host", "sw1"}, TAddressFamily::afIPv6, ""},
      {{"--ipv6", "--host", "sw1"}, TAddressFamily::afIPv6, ""},
      {{"--host", "sw1", "-4", "--ipv4"}, TAddressFamily::afIPv4, ""},
      {{"--host", "192.0.2.1,sw1", "-4"}, TAddressFamily::afIPv4, ""},
      {{"--host", "[2001:db8::1]:99,sw1", "-6"}, TAddressFamily::afIPv6, ""},
      {{"--host", "sw1", "-4", "-6"}, TAddressFamily::afIPv4,
       "-4 (--ipv4) and -6 (--ipv6) exclude each other: give one"},
      {{"--host", "sw1", "--ipv6", "-4"}, TAddressFamily::afIPv6,
       "-4 (--ipv4) and -6 (--ipv6) exclude each other: give one"},
      {{"--host", "sw1,[::1]:99", "-4"}, TAddressFamily::afIPv4,
       "--host: '[::1]:99' is an IPv6 address, but -4 (--ipv4) allows IPv4 only"},
      {{"--host", "192.0.2.1:99", "-6"}, TAddressFamily::afIPv6,
       "--host: '192.0.2.1:99' is an IPv4 address, but -6 (--ipv6) allows IPv6 only"},
      // Mends: an IPv4-mapped address is IPv4; with -6 it connected over IPv4, with -4 it was refused.
      {{"--host", "[::ffff:127.0.0.210]", "-6"}, TAddressFamily::afIPv6,
       "--host: '[::ffff:127.0.0.210]' is an IPv4 address (IPv4-mapped), but -6 (--ipv6) allows IPv6 only"},
      {{"--host", "sw1,::FFFF:192.0.2.1", "--ipv6"}, TAddressFamily::afIPv6,
       "--host: '::FFFF:192.0.2.1' is an IPv4 address (IPv4-mapped), but -6 (--ipv6) allows IPv6 only"},
      {{"--host", "[::ffff:127.0.0.210]:99", "-4"}, TAddressFamily::afIPv4, ""},
      {{"--host", "[::ffff:7f00:d2]", "-4"}, TAddressFamily::afIPv4, ""},
      {{"--host", "[::127.0.0.210]", "-4"}, TAddressFamily::afIPv4,  // IPv4-compatible: no IPv4 at all
       "--host: '[::127.0.0.210]' is an IPv6 address, but -4 (--ipv4) allows IPv4 only"},
  };
  for (const TRow& row : rows) {
    std::vector<std::string> args = row.fArgs;
    args.insert(args.end(), {"--user", "u", "on", "1"});
    std::string text;
    for (const std::string& word : args) text += " " + word;
    SCOPED_TRACE(text);
    const TParseResult parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.fError, row.fError);
    EXPECT_EQ(parsed.fOptions.fFamily, row.fFamily);
  }
}

TEST(CtlCommandLine, ShortNamesWholeNamesAndTheStagger) {
  EXPECT_TRUE(ParseCommandLine({"-h"}).fOptions.fHelp);
  EXPECT_TRUE(ParseCommandLine({"-V"}).fOptions.fVersion);
  EXPECT_TRUE(ParseCommandLine({"--host", "h", "-h", "on", "9"}).fOptions.fHelp);  // help wins over the rest
  const TParseResult staggered = ParseCommandLine({"--host", "h", "--user", "u", "--stagger", "250", "on", "1"});
  EXPECT_EQ(staggered.fError, "");
  EXPECT_EQ(staggered.fOptions.fStaggerMs, 250);
  EXPECT_EQ(ParseCommandLine({"--host", "h", "--user", "u", "on", "1"}).fOptions.fStaggerMs, 0);
  struct TRow {
    std::vector<std::string> fArgs;
    std::string fError;
  };
  const TRow rows[] = {
      {{"--host", "h", "--user", "u", "--stagger", "0.5", "on", "1"}, "--stagger wants milliseconds"},
      // Whole names only: an abbreviation of a long name is no option.
      {{"--host", "h", "--user", "u", "--pass", "f", "on", "1"}, "unknown option '--pass'"},
      {{"--host", "h", "--us", "u", "on", "1"}, "unknown option '--us'"},
      {{"--host", "h", "--user", "u", "-x", "on", "1"}, "unknown option '-x'"},
      {{"--powerman=1", "--host", "h", "--user", "u"}, "--powerman takes no value"},
      {{"--host", "h", "--user", "u", "on", "1", "--stagger"}, "--stagger needs a value"},
  };
  for (const TRow& row : rows) EXPECT_EQ(ParseCommandLine(row.fArgs).fError.find(row.fError), 0u) << row.fError;
  // A value may look like an option: it is still the value.
  EXPECT_EQ(*ParseCommandLine({"--host", "h", "--user", "--odd", "on", "1"}).fOptions.fUser, "--odd");
}

// The command line is read once, and the mode is what that reading found:
// --powerman as an option, also when a fault comes later (the coprocess then
// answers with it), never as another option's value or after "--".
TEST(CtlCommandLine, TheModeIsWhatTheReadingFound) {
  struct TRow {
    std::vector<std::string> fArgs;
    TCtlMode fMode;
    std::string fError;
  };
  const TRow rows[] = {
      {{"--powerman", "--host", "h", "--user", "u"}, TCtlMode::cmPowerman, ""},
      {{"--host", "h", "--powerman", "--user", "u", "--bogus"}, TCtlMode::cmPowerman, "unknown option '--bogus'"},
      {{"--powerman", "--host", "h"}, TCtlMode::cmPowerman, "--user is required"},
      {{"--bogus", "--powerman", "--host", "h", "--user", "u"}, TCtlMode::cmPowerman, "unknown option '--bogus'"},
      // Mends: a user named --powerman served the protocol, having switched nothing.
      {{"--host", "h", "--user", "--powerman", "on", "1"}, TCtlMode::cmSwitch, ""},
      {{"--host", "h", "--user=--powerman", "on", "1"}, TCtlMode::cmSwitch, ""},
      // ... and a usage error after "--" was answered with the coprocess's prompt.
      {{"--host", "h", "--user", "u", "on", "1", "--", "--powerman"}, TCtlMode::cmUsageError,
       "unknown action '--powerman'"},
      {{"--host", "h", "--user", "u", "--powermanx", "on", "1"}, TCtlMode::cmUsageError,
       "unknown option '--powermanx'"},
      {{"--powerman", "--help"}, TCtlMode::cmHelp, ""},
      {{"--powerman", "-V"}, TCtlMode::cmVersion, ""},
      {{"--host", "h", "--user", "u", "on", "1"}, TCtlMode::cmSwitch, ""},
      {{"--host", "h", "on", "1"}, TCtlMode::cmUsageError, "--user is required"},
  };
  for (const TRow& row : rows) {
    std::string args;
    for (const std::string& word : row.fArgs) args += " " + word;
    SCOPED_TRACE(args);
    const TParseResult parsed = ParseCommandLine(row.fArgs);
    EXPECT_EQ(ModeOf(parsed), row.fMode);
    EXPECT_EQ(parsed.fError, row.fError);
  }
}

// A mend: a switch named twice in --host got two sessions at once, every
// line twice. Now the same address (however written) and port is one
// session, kept as first written, and a note says so.
TEST(CtlCommandLine, TheSameSwitchNamedTwiceIsOneSession) {
  struct TRow {
    std::string fHosts;
    std::vector<std::string> fLabels;
    std::size_t fNotes;
  };
  const TRow rows[] = {
      {"127.0.0.210,127.0.0.210:1234,127.0.0.210", {"127.0.0.210"}, 2},
      {"sw1,SW1.:1234", {"sw1"}, 1},
      {"[::1],0:0::1,[0::1]:1234", {"[::1]"}, 2},
      {"[2001:DB8::21]:99,2001:db8:0::21", {"[2001:DB8::21]:99", "2001:db8:0::21"}, 0},  // another port
      {"sw1,sw1:2323,sw2", {"sw1", "sw1:2323", "sw2"}, 0},
      {"127.0.0.210,127.0.0.211", {"127.0.0.210", "127.0.0.211"}, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fHosts);
    const TParseResult parsed = ParseCommandLine({"--host", row.fHosts, "--user", "u", "cycle", "1"});
    ASSERT_EQ(parsed.fError, "");
    std::vector<std::string> labels;
    for (const THost& host : parsed.fOptions.fHosts) labels.push_back(host.fLabel);
    EXPECT_EQ(labels, row.fLabels);
    EXPECT_EQ(parsed.fOptions.fNotes.size(), row.fNotes);
  }
  EXPECT_EQ(ParseCommandLine({"--host", "sw1,sw1:1234", "--user", "u", "on", "1"}).fOptions.fNotes,
            std::vector<std::string>{"--host names sw1:1234 twice ('sw1' and 'sw1:1234'): one session serves both, as 'sw1'"});
  // In powerman mode too: one switch.
  EXPECT_EQ(ParseCommandLine({"--host", "sw1,sw1:1234", "--user", "u", "--powerman"}).fError, "");
}

// The on lines of all hosts take their turns: host by host, then action by
// action, each a stagger after the one before; offs never wait.
TEST(CtlCommandLine, TheStaggerSpacesOnLinesAcrossHostsInOrder) {
  const TCtlOptions options = ParseCommandLine({"--host", "a,b,c", "--user", "u", "--stagger", "100",
                                                "--cycle-off-time", "2", "off", "1", "on", "2", "cycle", "3"})
                                  .fOptions;
  const std::vector<std::string> lines[] = {
      {"port 1 0", "port 2 1", "port 3 0", "wait 2000", "wait 100", "port 3 1"},
      {"port 1 0", "wait 200", "port 2 1", "port 3 0", "wait 2000", "wait 100", "port 3 1"},
      {"port 1 0", "wait 400", "port 2 1", "port 3 0", "wait 2000", "wait 100", "port 3 1"},
  };
  for (std::size_t host = 0; host < 3; ++host) EXPECT_EQ(Lines(HostSteps(options, host)), lines[host]) << host;
  const TCtlOptions plain = ParseCommandLine({"--host", "a,b", "--user", "u", "on", "all"}).fOptions;
  EXPECT_EQ(Lines(HostSteps(plain, 1)), (std::vector<std::string>{"port 1 1", "port 2 1", "port 3 1", "port 4 1"}));
  // In powerman mode the stagger spaces the plugs of the one switch.
  EXPECT_EQ(Lines(ParsePowermanCommand("on [1-2]", 0, 300).fSteps),
            (std::vector<std::string>{"port 1 1", "wait 300", "port 2 1"}));
  EXPECT_EQ(Lines(ParsePowermanCommand("off all", 0, 300).fSteps),
            (std::vector<std::string>{"port 1 0", "port 2 0", "port 3 0", "port 4 0"}));
}

TEST(CtlCommandLine, TheSettleEndsAtTheLatestThreeSecondsOrTheTimeout) {
  EXPECT_EQ(SettleLimitMs(10000), 3000);
  EXPECT_EQ(SettleLimitMs(3000), 3000);
  EXPECT_EQ(SettleLimitMs(1500), 1500);
  EXPECT_EQ(SettleLimitMs(0), 3000);  // no time-out: still bounded
}

// The man page is made from the table at build time: the built page holds
// each option of the table, the usage lines and the default refusal pattern.
TEST(CtlDocs, TheBuiltManPageShowsTheTablesOptionsAndTheHelpsUsage) {
  const std::optional<std::string> page = TestSupport::BuiltManPage(CTL_MANPAGE);
  if (!page) GTEST_SKIP() << "the man page was not built (no scdoc)";
  EXPECT_EQ(page->find("{{"), std::string::npos) << "a part was not filled in";
  for (const PlugboardCli::TOption& row : CtlOptionTable()) {
    EXPECT_NE(page->find(TestSupport::TroffBold("--" + std::string(row.fLong))), std::string::npos) << row.fLong;
  }
  // Each usage line's first option after the program's name.
  for (const std::string& line : UsageLines()) {
    const std::size_t start = line.find(" --") + 1;
    const std::string option = line.substr(start, line.find(' ', start) - start);
    EXPECT_NE(page->find(TestSupport::TroffBold("plugboard-ctl") + " " + TestSupport::TroffBold(option)), std::string::npos)
        << line;
  }
  EXPECT_NE(page->find(TestSupport::TroffText(PlugboardSession::cRefusalPattern)), std::string::npos);
  EXPECT_LE(TestSupport::WidestRunningWord(*page), TestSupport::cWidestWordThatFits);
}

// Each way a session ends, as plugboard-ctl's exit code.
TEST(CtlExitCode, EachOutcomeHasItsCode) {
  using O = TSessionOutcome;
  const std::pair<O, TExitCode> rows[] = {{O::soDone, ecOk},
                                          {O::soUnsendable, ecUsage},
                                          {O::soUnreachable, ecUnreachable},
                                          {O::soLost, ecLost},
                                          {O::soRefused, ecRefused},
                                          {O::soUnconfirmed, ecRefused},
                                          {O::soContradicted, ecRefused},
                                          {O::soLoginUnconfirmed, ecRefused},
                                          {O::soNotAsWanted, ecRefused}};
  for (const auto& [outcome, code] : rows) EXPECT_EQ(ExitCode(outcome), code) << static_cast<int>(outcome);
}

TEST(CtlPowermanProtocol, CommandsAndTheirAnswers) {
  struct TRow {
    const char* fLine;
    TPowermanCommand::TKind fKind;
    std::vector<std::string> fLines;  // pkSteps
    const char* fAnswer;              // pkStatus, pkBad (prefix)
  };
  using K = TPowermanCommand;
  const TRow rows[] = {
      {"on 1", K::pkSteps, {"port 1 1"}, ""},
      {"on [1-3]", K::pkSteps, {"port 1 1", "port 2 1", "port 3 1"}, ""},
      {"off [2,4]", K::pkSteps, {"port 2 0", "port 4 0"}, ""},
      {"cycle [1,3-4]", K::pkSteps, {"port 1 0", "port 3 0", "port 4 0", "wait 700", "port 1 1", "port 3 1", "port 4 1"}, ""},
      {"off [4,1-2,2]", K::pkSteps, {"port 4 0", "port 1 0", "port 2 0"}, ""},  // as given, each once
      {"on [3]", K::pkSteps, {"port 3 1"}, ""},
      {"on [1-5]", K::pkBad, {}, "error: "},
      {"on [3-1]", K::pkBad, {}, "error: "},
      {"on [1,]", K::pkBad, {}, "error: "},
      {"on []", K::pkBad, {}, "error: "},
      {"on [1-3", K::pkBad, {}, "error: "},
      {"on 1-3", K::pkBad, {}, "error: "},
      {"on [0]", K::pkBad, {}, "error: "},
      {"  off   4 \r", K::pkSteps, {"port 4 0"}, ""},
      {"cycle 2", K::pkSteps, {"port 2 0", "wait 700", "port 2 1"}, ""},
      {"on all", K::pkSteps, {"port 1 1", "port 2 1", "port 3 1", "port 4 1"}, ""},
      {"cycle all",
       K::pkSteps,
       {"port 1 0", "port 2 0", "port 3 0", "port 4 0", "wait 700", "port 1 1", "port 2 1", "port 3 1", "port 4 1"},
       ""},
      {"status 3", K::pkStatus, {"status"}, ""},
      {"status all", K::pkStatus, {"status"}, ""},
      {"status [2-3]", K::pkStatus, {"status"}, ""},
      {"status", K::pkStatus, {"status"}, ""},
      {"status 5", K::pkBad, {}, "error: "},
      {"status [1-5]", K::pkBad, {}, "error: "},
      {"on 5", K::pkBad, {}, "error: "},
      {"reboot", K::pkBad, {}, "error: "},
      {"quit", K::pkQuit, {}, ""},
      {" \t\r", K::pkEmpty, {}, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fLine);
    const TPowermanCommand command = ParsePowermanCommand(row.fLine, 700);
    EXPECT_EQ(command.fKind, row.fKind);
    EXPECT_EQ(Lines(command.fSteps), row.fLines);
    EXPECT_EQ(command.fAnswer.rfind(row.fAnswer, 0), 0u) << command.fAnswer;
  }
}

// Each plug's answer: ok when the session was, or when every one of its
// lines was confirmed before it failed; the command's own line says why. A
// status answers each plug's state, unknown for a failed session.
TEST(CtlPowermanProtocol, EachPlugsAnswerAfterASession) {
  using O = PlugboardSession::TSessionOutcome;
  struct TRow {
    const char* fCommand;
    O fOutcome;
    const char* fFailure;
    std::vector<bool> fConfirmed;
    std::string fAnswer;
  };
  const std::string refused = "error: switch refused: Error: no.";
  const TRow rows[] = {
      {"on [1-2]", O::soDone, "", {}, "1: ok\n2: ok\nok\n"},
      {"on [1-2]", O::soRefused, "switch refused: Error: no.", {}, "1: " + refused + "\n2: " + refused + "\n" + refused + "\n"},
      {"on [1-2]", O::soRefused, "switch refused: Error: no.", {true}, "1: ok\n2: " + refused + "\n" + refused + "\n"},
      // Tied to its line, not counted in order: the second line confirmed alone.
      {"on [1-2]", O::soContradicted, "switch says outlet 1 is off", {false, true},
       "1: error: switch says outlet 1 is off\n2: ok\nerror: switch says outlet 1 is off\n"},
      // A cycle's plug is done once its off and its on are confirmed.
      {"cycle [1-2]", O::soUnconfirmed, "not confirmed: port 1 1", {true, true},
       "1: error: not confirmed\n2: error: not confirmed\nerror: not confirmed: port 1 1\n"},
      {"cycle [1-2]", O::soUnconfirmed, "not confirmed: port 2 1", {true, true, true, false},
       "1: ok\n2: error: not confirmed\nerror: not confirmed: port 2 1\n"},
      {"off 3", O::soLost, "Connection Closed Gracefully.", {},
       "3: error: Connection Closed Gracefully.\nerror: Connection Closed Gracefully.\n"},
      // A mend: a line break in a reason put a line of its own ("ok") on the protocol.
      {"off 3", O::soLost, "why\nok\r\n", {}, "3: error: why\\x0aok\\x0d\\x0a\nerror: why\\x0aok\\x0d\\x0a\n"},
      {"status [2-4]", O::soDone, "", {}, "2: off\n3: unknown\n4: on\nok\n"},
      {"status", O::soRefused, "switch refused: Error: no.", {}, "1: unknown\n2: unknown\n3: unknown\n4: unknown\n" + refused + "\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.fCommand) + " " + row.fFailure + " " + testing::PrintToString(row.fConfirmed));
    TSessionResult result;
    result.fOutcome = row.fOutcome;
    result.fFailure = row.fFailure;
    result.fConfirmed = row.fConfirmed;
    result.fStates.Read({2, TOutletState::osOff});
    result.fStates.Read({4, TOutletState::osOn});
    EXPECT_EQ(PowermanAnswer(ParsePowermanCommand(row.fCommand, 100), result), row.fAnswer);
  }
}

// A mend: the switch's lines went into the powerman log as they came, so a
// switch could write lines that read exactly like the program's own. Now each
// begins with "switch> " (no line of the program's does) and is shown, not
// obeyed; the program's own lines are written out the same way.
TEST(CtlLogOutput, TheSwitchsLinesAreMarkedAndShown) {
  struct TRow {
    const char* fName;
    std::function<void(TLogOutput&, const THost&)> fWrite;
    std::string fLogged;
  };
  const TRow rows[] = {
      {"the program's line, forged", [](TLogOutput& ALog, const THost& AHost) { ALog.Line(AHost, "plugboard-ctl: off 4\r\n"); },
       "switch> plugboard-ctl: off 4\n"},
      {"a host's note, forged",
       [](TLogOutput& ALog, const THost& AHost) { ALog.Line(AHost, "sw: connected to 127.0.0.1:1234\n"); },
       "switch> sw: connected to 127.0.0.1:1234\n"},
      {"a bare CR and an escape sequence",
       [](TLogOutput& ALog, const THost& AHost) { ALog.Line(AHost, "x\rsw: ok\x1b[2J\xc2\x9b\r\n"); },
       "switch> x\\x0dsw: ok\\x1b[2J\\xc2\\x9b\n"},
      {"a cut line", [](TLogOutput& ALog, const THost& AHost) { ALog.Line(AHost, "Gr\xc3\xbc\xc3\x9f" "e"); },
       "switch> Gr\xc3\xbc\xc3\x9f" "e\n"},
      {"a note", [](TLogOutput& ALog, const THost& AHost) { ALog.Note(AHost, "switch refused: a\\x07b"); },
       "sw: switch refused: a\\x07b\n"},
      {"the program's own, with a line break",
       [](TLogOutput& ALog, const THost&) { ALog.ProgramNote("cannot read password file 'a\nb'"); },
       "plugboard-ctl: cannot read password file 'a\\x0ab'\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const int fd = ::memfd_create("log", MFD_CLOEXEC);
    TLogOutput log(fd);
    row.fWrite(log, THost{"sw", "a", 1234});
    std::string text(4096, '\0');
    text.resize(static_cast<std::size_t>(::pread(fd, text.data(), text.size(), 0)));
    ::close(fd);
    EXPECT_EQ(text, row.fLogged);
  }
}

// The status action's JSON: a string is always valid JSON in UTF-8, whatever
// octets the switch sent.
TEST(CtlStatusJson, StringsAreEscaped) {
  const std::pair<std::string, std::string> rows[] = {
      {"192.0.2.1", "\"192.0.2.1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\x01\t\n\x7f\0", 5), "\"\\u0001\\u0009\\u000a\\u007f\\u0000\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c\""},
      // Not UTF-8: a Latin-1 octet, a lone continuation, an overlong form, a surrogate, a cut sequence.
      {"\xe9t\xe9", "\"\\ufffdt\\ufffd\""},
      {"\x80", "\"\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& [text, json] : rows) EXPECT_EQ(JsonString(text), json) << testing::PrintToString(text);
  TSessionResult done;
  done.fStates.Read({3, TOutletState::osOff});
  const THost host{"sw:99", "sw", 99};
  EXPECT_EQ(StatusJson(host, {3, 1}, done), "{\"host\": \"sw:99\", \"outlets\": {\"3\": \"off\", \"1\": \"unknown\"}}\n");
  EXPECT_EQ(StatusLines(host, {3, 1}, done), "sw:99: 3 off\nsw:99: 1 unknown\n");
  TSessionResult failed;
  failed.fOutcome = TSessionOutcome::soUnreachable;
  failed.fFailure = "Socket Error # 10061 Connection refused.";
  EXPECT_EQ(StatusJson(host, {2}, failed),
            "{\"host\": \"sw:99\", \"outlets\": {\"2\": \"unknown\"}, \"error\": \"Socket Error # 10061 Connection refused.\"}\n");
  EXPECT_EQ(StatusLines(host, {2}, failed), "");
}

class CtlPasswordFile : public TestSupport::TScratchFileTest {};

TEST_F(CtlPasswordFile, TheFileWinsOverTheEnvironment) {
  std::string password;
  std::string error;
  ASSERT_TRUE(FindPassword(Write("from-file\n"), "from-env", false, password, error));
  EXPECT_EQ(password, "from-file");
  ASSERT_TRUE(FindPassword(std::nullopt, "from-env", false, password, error));
  EXPECT_EQ(password, "from-env");
  EXPECT_FALSE(FindPassword(std::nullopt, nullptr, false, password, error));
  EXPECT_NE(error.find("PLUGBOARD_PASSWORD"), std::string::npos);
}

// A mend: a line break in the password made the rest of it a switch command.
// Refused from every source, naming the source and never the password.
TEST_F(CtlPasswordFile, ALineBreakOrNulIsRefusedWhereverItComesFrom) {
  struct TRow {
    std::string fFile;  // "" for none
    const char* fEnv;
    std::string fError;
  };
  const TRow rows[] = {
      {"pw\rport 2 0\n", nullptr, "the password in '" + fPath + "' holds a CR, LF or NUL"},
      {std::string("pw\0port 2 0\n", 13), nullptr, "the password in '" + fPath + "' holds a CR, LF or NUL"},
      {"", "pw\rport 2 0", "the password in PLUGBOARD_PASSWORD holds a CR, LF or NUL"},
      {"", "pw\nport 2 0", "the password in PLUGBOARD_PASSWORD holds a CR, LF or NUL"},
      // Octets the switch's command line cannot carry, which the switch got as '?'.
      {"p\xC3\xA4sswort\n", nullptr, "the password in '" + fPath + "' holds a character other than printable ASCII"},
      {"", "pass\tword", "the password in PLUGBOARD_PASSWORD holds a character other than printable ASCII"},
      // Longer than a line may be: refused, never cut.
      {std::string(cMaxPasswordLine + 1, 'p') + "\n", nullptr, "its first line is longer than 4096 octets"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fError);
    std::string password = "unset";
    std::string error;
    const std::optional<std::string> file = row.fFile.empty() ? std::nullopt : std::optional(Write(row.fFile));
    EXPECT_FALSE(FindPassword(file, row.fEnv, false, password, error));
    EXPECT_NE(error.find(row.fError), std::string::npos) << error;
    EXPECT_EQ(error.find("port 2 0"), std::string::npos) << error;
    EXPECT_EQ(password, "unset");
  }
  std::string password;
  std::string error;
  EXPECT_TRUE(FindPassword(Write(std::string(cMaxPasswordLine, 'p') + "\r\n"), nullptr, false, password, error)) << error;
  EXPECT_EQ(password.size(), cMaxPasswordLine);
}

// On a terminal the password is asked for with the echo off, and the echo
// comes back afterwards. Standard input is a pseudo-terminal for the while.
TEST(CtlPasswordPrompt, AsksWithoutEchoOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Standard input comes back however the test ends.
  struct TRestoreStdin {
    int fSaved = ::dup(STDIN_FILENO);
    ~TRestoreStdin() {
      ::dup2(fSaved, STDIN_FILENO);
      ::close(fSaved);
    }
  } restore;
  ::dup2(slave, STDIN_FILENO);
  std::string password;
  bool asked = false;
  std::thread asker([&] { asked = AskPassword(password); });
  // Types only once the echo is off: what was typed before would be flushed.
  termios mode{};
  EXPECT_TRUE(TestSupport::WaitUntil([&] { return ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0; }))
      << "the echo was not turned off";
  // The asker must end before any check may end the test: without the line,
  // the terminal hangs up under it.
  const bool typed = ::write(master, "pa ss\n", 6) == 6;
  if (!typed) {
    ::close(master);
    master = -1;
  }
  asker.join();
  ASSERT_TRUE(typed);
  EXPECT_TRUE(asked);
  EXPECT_EQ(password, "pa ss");
  ASSERT_EQ(::tcgetattr(master, &mode), 0);
  EXPECT_NE(mode.c_lflag & ECHO, 0u) << "the echo is back";
  std::string shown(256, '\0');
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  const ssize_t got = ::read(master, shown.data(), shown.size());
  shown.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_EQ(shown.find("pa ss"), std::string::npos) << "echoed: " << shown;
  ::close(slave);
  ::close(master);
}

// Text of several switches: each line with its switch's name; a line without
// its end (cut, or the last) gets one.
TEST(CtlConsoleOutput, PrefixedLinesNeverMix) {
  const int out = ::memfd_create("out", MFD_CLOEXEC);
  const int err = ::memfd_create("err", MFD_CLOEXEC);
  {
    TConsoleOutput output(true, out, err);
    const THost a{"sw-a", "a", 1234};
    const THost b{"sw-b:99", "b", 99};
    output.Line(b, "other\r\n");
    output.Line(a, "first half\r\n");
    output.Line(a, "second\r\n");
    output.Line(b, "\xe9\xff\r\n");  // no UTF-8: written out
    output.Note(b, "Connection Closed Gracefully.");
    output.Problem(a, "switch refused: Error: no.");
    output.Line(a, "thi");
  }
  const auto read = [](int AFd) {
    std::string text(4096, '\0');
    text.resize(static_cast<std::size_t>(::pread(AFd, text.data(), text.size(), 0)));
    ::close(AFd);
    return text;
  };
  EXPECT_EQ(read(out), "sw-b:99: other\r\nsw-a: first half\r\nsw-a: second\r\nsw-b:99: \\xe9\\xff\r\nsw-a: thi\n");
  EXPECT_EQ(read(err), "sw-b:99: Connection Closed Gracefully.\nsw-a: switch refused: Error: no.\n");
}

TEST(CtlConsoleOutput, OneSwitchIsWrittenAsReceived) {
  const int out = ::memfd_create("out", MFD_CLOEXEC);
  {
    TConsoleOutput output(false, out, -1);
    const THost a{"a", "a", 1234};
    output.Line(a, "Login OK.\r\n");
    output.Line(a, "Port 1 ON\n");
    output.Line(a, ">");
  }
  std::string text(256, '\0');
  text.resize(static_cast<std::size_t>(::pread(out, text.data(), text.size(), 0)));
  ::close(out);
  EXPECT_EQ(text, "Login OK.\r\nPort 1 ON\n>\n");
}

// Mends: the switch's escape sequences, bell, bare CR and C1 controls reached
// the terminal as they came (a window retitled, the screen cleared, "HOST: "
// overwritten). Now they are written out, on standard output and in a
// refusal's quote on standard error alike; valid UTF-8 stays.
TEST(CtlConsoleOutput, TheSwitchsControlsAreShownNotObeyed) {
  struct TRow {
    const char* fName;
    std::string fLine;
    std::string fShown;  // after "HOST: "
  };
  const TRow rows[] = {
      {"window title", "\x1b]0;owned\x07ok\r\n", "\\x1b]0;owned\\x07ok\r\n"},
      {"clear screen", "\x1b[2J\n", "\\x1b[2J\n"},
      {"bare CR over the prefix", "x\rsw-b: Port 1 OFF\r\n", "x\\x0dsw-b: Port 1 OFF\r\n"},
      {"C1 CSI, raw and UTF-8", "\x9b" "2J \xc2\x9b" "2J\n", "\\x9b2J \\xc2\\x9b2J\n"},
      {"UTF-8 stays", "Gr\xc3\xbc\xc3\x9f" "e\r\n", "Gr\xc3\xbc\xc3\x9f" "e\r\n"},
      {"cut, with a CR at the end", "abc\r", "abc\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const int out = ::memfd_create("out", MFD_CLOEXEC);
    const int err = ::memfd_create("err", MFD_CLOEXEC);
    {
      TConsoleOutput output(true, out, err);
      const THost host{"sw-a", "a", 1234};
      output.Line(host, row.fLine);
      output.Problem(host, "switch refused: " + PlugboardSession::QuotedLine(row.fLine));
    }
    std::string text(4096, '\0');
    text.resize(static_cast<std::size_t>(::pread(out, text.data(), text.size(), 0)));
    EXPECT_EQ(text, "sw-a: " + row.fShown);
    text.assign(4096, '\0');
    text.resize(static_cast<std::size_t>(::pread(err, text.data(), text.size(), 0)));
    const std::string shown = row.fShown.substr(0, row.fShown.find_first_of("\r\n"));
    EXPECT_EQ(text, "sw-a: switch refused: " + shown + "\n");
    ::close(out);
    ::close(err);
  }
}

}  // namespace
