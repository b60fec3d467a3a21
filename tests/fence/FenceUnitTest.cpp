// fence_plugboard's pure parts: the two input sources against the parsed
// options, the checks with the library's texts, the password kept out of the
// process list and the log, and one table behind parser, metadata and man page.

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ArgvPassword.h"
#include "ChildProcess.h"
#include "FenceDocs.h"
#include "FenceInput.h"
#include "FenceLog.h"
#include "FenceRequest.h"
#include "FileText.h"
#include "ManPage.h"
#include "PasswordScript.h"
#include "Patience.h"
#include "ProcessTable.h"
#include "SessionDefaults.h"
#include "ToolRun.h"

namespace {

using namespace PlugboardFence;

// The parsed options as "name=value" in table order, then "!" and each warning.
std::string Render(const TFenceInput& AInput) {
  if (!AInput.fError.empty()) return "error: " + AInput.fError;
  std::string text;
  for (const TFenceOption& option : FenceOptions()) {
    const auto found = AInput.fValues.find(option.fId);
    if (found == AInput.fValues.end()) continue;
    if (!text.empty()) text += " ";
    text += std::string(option.fName) + "=" + found->second;
  }
  for (const std::string& warning : AInput.fWarnings) text += " ! " + warning;
  for (const TOptionId id : AInput.fConflicts) text += " ? " + std::string(OptionById(id).fName);
  for (const std::string& retired : AInput.fRetired) text += " ~ " + retired;
  return text;
}

struct TStdinCase {
  const char* fName;
  std::string fInput;
  std::string fExpected;
};

std::string Repeat(const std::string& AText, std::size_t ATimes) {
  std::string text;
  for (std::size_t i = 0; i < ATimes; ++i) text += AText;
  return text;
}

class StdinInput : public testing::TestWithParam<TStdinCase> {};

TEST_P(StdinInput, GivesTheseOptions) { EXPECT_EQ(Render(ParseStdin(GetParam().fInput)), GetParam().fExpected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StdinInput,
    testing::Values(
        TStdinCase{"AsTheFencerWritesIt", "action=off\nplug=2\nnodename=node2\nip=127.0.0.1\nusername=admin\npassword=pw\n",
                   "action=off ip=127.0.0.1 username=admin password=pw plug=2"},
        TStdinCase{"OldNames", "ipaddr=h\nlogin=u\npasswd=p\npasswd_script=s\nport=3\ndebug=/tmp/d\n",
                   "ip=h username=u password=p password_script=s plug=3 debug_file=/tmp/d"},
        TStdinCase{"DashIsUnderscore", "power-wait=2\nlogin-timeout=1\npassword-script=x\n",
                   "password_script=x power_wait=2 login_timeout=1"},
        // A mend: the library would not know "action " and reboot instead.
        TStdinCase{"BlanksAroundNameAndValue", "  action = off \t\n\tplug= 2\r\n", "action=off plug=2"},
        TStdinCase{"OnePairOfQuotes", "password=\"a b\"\nusername=\"\"x\"\"\nip=\"h\n",
                   "ip=\"h username=\"x\" password=a b"},
        TStdinCase{"SplitAtTheFirstEquals", "password=a=b==\n", "password=a=b=="},
        TStdinCase{"CommentsAndEmptyLines", "# action=on\n\n   \n  # plug=1\naction=on\n", "action=on"},
        TStdinCase{"LastOfTwoWins", "plug=1\nplug=2\naction=on\naction=off\n", "action=off plug=2"},
        // A mend: which one was meant is unknown; CheckRequest refuses it.
        TStdinCase{"NameAndOldNameDiffer", "plug=2\nport=3\nip=h\nipaddr=h\n", "ip=h plug=3 ? plug"},
        TStdinCase{"NoEndOfLineAtTheEnd", "action=on", "action=on"},
        TStdinCase{"Booleans", "verbose=YES\nquiet=off\nversion=True\nhelp=0\n", "verbose=1 quiet=0 version=1 help=0"},
        // A mend: the library reads any value of a flag, "0" too, as set.
        TStdinCase{"BooleanZeroIsOff", "quiet=0\n", "quiet=0"},
        TStdinCase{"BooleanWithoutValue", "verbose=maybe\nquiet=\n",
                   " ! Parse error: Ignoring option 'verbose' because it does not have value"
                   " ! Parse error: Ignoring option 'quiet' because it does not have value"},
        // A mend: the name only, never the value (a mistyped password stays secret).
        TStdinCase{"UnknownNameWithoutItsValue", "pasword=s3cret\nnodename=node1\n",
                   " ! Parse error: Ignoring unknown option 'pasword'"},
        // A mend: the whole line was quoted, though it may be "password PW".
        TStdinCase{"LineWithoutEquals", "ip\n\n# c\npassword s3cret\n",
                   " ! Parse error: Ignoring line 1, which has no '='"
                   " ! Parse error: Ignoring line 4, which has no '='"},
        TStdinCase{"UnknownNameThatIsNoWord", "my s3cret=x\n", " ! Parse error: Ignoring unknown option on line 1"},
        TStdinCase{"OverlongLine", "action=on\npassword=" + std::string(4088, 'p') + "\nplug=1\n",
                   "action=on plug=1 ! Parse error: Ignoring line 2, which is longer than 4096 octets"},
        TStdinCase{"IgnoredButAccepted", "disable_timeout=true\n", "disable_timeout=true"},
        TStdinCase{"RetiredOptionIsNoWarning", "confirm-pattern=^Port\nplug=1\n", "plug=1 ~ confirm-pattern"},
        TStdinCase{"FamilyBooleans", "inet4_only=1\ninet6-only=no\nip=2001:db8::21\n",
                   "ip=2001:db8::21 inet4_only=1 inet6_only=0"},
        // A mend: every ignored line had a warning of its own, a megabyte of
        // them 262 144 lines. Ten are named, the rest counted.
        TStdinCase{"TenWarningsNamedTheRestCounted", Repeat("a=b\n", 11) + "x\nverbose=maybe\naction=on\n",
                   "action=on" + Repeat(" ! Parse error: Ignoring unknown option 'a'", 10) +
                       " ! Parse error: Ignoring 3 more lines, not named one by one"},
        TStdinCase{"TenWarningsAllNamed", Repeat("a=b\n", 10), Repeat(" ! Parse error: Ignoring unknown option 'a'", 10)}),
    [](const auto& AInfo) { return std::string(AInfo.param.fName); });

// Bounded: the fencer writes a few hundred octets.
TEST(StdinInputBound, MoreThanOneMebibyteIsAParseError) {
  EXPECT_EQ(ParseStdin(std::string(cMaxStdin, '\n')).fError, "");
  EXPECT_EQ(ParseStdin(std::string(cMaxStdin + 1, '\n')).fError, "Parse error: standard input is longer than 1024 KiB");
  const TFenceInput junk = ParseStdin(Repeat("a=b\n", cMaxStdin / 4));
  ASSERT_EQ(junk.fWarnings.size(), 11u);
  EXPECT_EQ(junk.fWarnings.back(), "Parse error: Ignoring 262134 more lines, not named one by one");
}

struct TArgvCase {
  const char* fName;
  std::vector<std::string> fArgs;
  const char* fExpected;
};

class ArgvInput : public testing::TestWithParam<TArgvCase> {};

TEST_P(ArgvInput, GivesTheseOptions) { EXPECT_EQ(Render(ParseCommandLine(GetParam().fArgs)), GetParam().fExpected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgvInput,
    testing::Values(
        TArgvCase{"ShortFlags", {"-o", "off", "-a", "h", "-u", "99", "-l", "u", "-pP", "-n", "1,3"},
                  "action=off ip=h ipport=99 username=u password=P plug=1,3"},
        TArgvCase{"LongFlags",
                  {"--action=on", "--ip", "h", "--username=u", "--password-script", "cat f", "--plug=2", "--delay=1.5",
                   "--power-wait", "2", "--login-timeout=3", "--shell-timeout=4", "--disable-timeout=1",
                   "--debug-file=/tmp/x"},
                  "action=on ip=h username=u password_script=cat f plug=2 delay=1.5 power_wait=2 login_timeout=3 "
                  "shell_timeout=4 disable_timeout=1 debug_file=/tmp/x"},
        TArgvCase{"GroupedBooleans", {"-vq", "-V", "-h"}, "verbose=1 quiet=1 version=1 help=1"},
        TArgvCase{"FamilyFlags", {"-4", "--inet6-only", "-a", "::1"}, "ip=::1 inet4_only=1 inet6_only=1"},
        TArgvCase{"UnusedWordsCountedNotShown", {"-o", "on", "secret", "x"},
                  "action=on ! Unused arguments on command line: 2 ignored"},
        TArgvCase{"UnknownFlag", {"--pasword=s3cret"}, "error: Parse error: unknown or ambiguous option '--pasword'"},
        TArgvCase{"MissingValue", {"-n"}, "error: Parse error: option '-n' needs a value"},
        // Never released: given, it fails the action rather than be taken for unknown.
        TArgvCase{"RetiredOptionSaysWhatTookItsPlace", {"-o", "off", "--confirm-pattern", "x"},
                  "error: Failed: confirm_pattern is gone: a confirmation is now tied to its outlet line; set "
                  "state_pattern instead"},
        TArgvCase{"StdinNameIsNoFlag", {"--password_script=x"},
                  "error: Parse error: unknown or ambiguous option '--password_script'"}),
    [](const auto& AInfo) { return std::string(AInfo.param.fName); });

// The checks as for the action named, with the library's texts, in its order.
TEST(CheckRequest, ErrorsAndValues) {
  struct TRow {
    std::string fInput;
    std::vector<std::string> fErrors;
  };
  const TRow rows[] = {
      {"action=off\n", {"Failed: You have to set login name", "Failed: You have to enter fence address",
                        "Failed: You have to enter password or password script",
                        "Failed: You have to enter plug number or machine identification"}},
      {"action=monitor\nip=h\nusername=u\npassword=\n", {}},  // an empty password is a password
      {"action=on\nip=h\nusername=u\npassword_script=x\nplug=\n",
       {"Failed: You have to enter plug number or machine identification"}},
      {"ip=h\nusername=u\npassword=p\nplug=5\n",
       {"Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"}},
      {"ip=h\nusername=u\npassword=p\nplug=1,,2\n",
       {"Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"}},
      {"ip=h\nusername=u\npassword=p\nplug=0\n",
       {"Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\nipport=65536\ndelay=x\npower_wait=-1\nlogin_timeout=0\nshell_timeout=1e3\n",
       {"Failed: The value you have entered for --ipport is not a valid integer (a TCP port, 1 to 65535)",
        "Failed: The value you have entered for --delay is not a valid time in seconds",
        "Failed: The value you have entered for --power-wait is not a valid time in seconds",
        "Failed: The value you have entered for --login-timeout is not a valid time in seconds (above 0)",
        "Failed: The value you have entered for --shell-timeout is not a valid time in seconds (above 0)"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\nrefusal_pattern=(\nlogin_ok_pattern=a**\n",
       {"Failed: The value you have entered for --refusal-pattern is not a valid pattern: missing ): (",
        "Failed: The value you have entered for --login-ok-pattern is not a valid pattern: bad repetition operator: **"}},
      // The state grammar, its parts named.
      {"ip=h\nusername=u\npassword=p\nplug=1\nstate_pattern=^Port (\\d) (ON|OFF)$\n",
       {"Failed: The value you have entered for --state-pattern is not a valid pattern: needs the named groups outlet and "
        "state, e.g. ^Port (?P<outlet>[1-4]) (?P<state>ON|OFF)$"}},
      // A mend: a pattern that matches an empty line confirmed every line.
      {"ip=h\nusername=u\npassword=p\nplug=1\nstate_pattern=(?P<outlet>1)(?P<state>ON)|\n",
       {"Failed: The value you have entered for --state-pattern is not a valid pattern: matches an empty line, so it "
        "would read a state into any line"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\nstate_pattern=^Port (?P<outlet>1) (?P<state>.*)$\noff_word=O*\n",
       {"Failed: The value you have entered for --off-word is not a valid pattern: matches an empty text"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\nstatus_command=status\n",
       {"Failed: status_command needs state_pattern, the words its reply names each outlet's state with"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\nstatus_command=sta\rtus\nstate_pattern=(?P<outlet>1)(?P<state>x)\n",
       {"Failed: The value you have entered for --status-command is not a valid line: it holds a CR, LF or NUL, which "
        "would make the rest a command of its own"}},
      {"ip=h\nusername=u\npassword=p\nplug=1\npower_timeout=0\n",
       {"Failed: The value you have entered for --power-timeout is not a valid time in seconds (above 0)"}},
      // A mend: never released, it would have been ignored as unknown, confirming nothing.
      {"ip=h\nusername=u\npassword=p\nplug=1\nconfirm_pattern=^Port\n",
       {"Failed: confirm_pattern is gone: a confirmation is now tied to its outlet line; set state_pattern instead"}},
      // status, list and list-status need the switch's status command; only status reads plug.
      {"action=status\nip=h\nusername=u\npassword=p\nplug=1\n",
       {"Failed: status needs the switch's status command and the grammar of its reply: set status_command and "
        "state_pattern"}},
      {"action=list\nip=h\nusername=u\npassword=p\n",
       {"Failed: list needs the switch's status command and the grammar of its reply: set status_command and "
        "state_pattern"}},
      {"action=list-status\nip=h\nusername=u\npassword=p\nstatus_command=status\nstate_pattern=(?P<outlet>1)(?P<state>x)\n",
       {}},
      {"action=status\nip=h\nusername=u\npassword=p\nplug=5\nstatus_command=status\nstate_pattern=(?P<outlet>1)(?P<state>x)\n",
       {"Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"}},
      // A mend: echoed lower-cased, it escaped the password's mask.
      {"action=LIST-Outlets\n", {"Failed: Unrecognised action (12 characters)"}},
      {"action=s3cret pw\n", {"Failed: Unrecognised action (9 characters)"}},
      {"action=a-very-long-word-to-echo\n", {"Failed: Unrecognised action (24 characters)"}},
      // A mend: exactly what Pacemaker's fencer writes for stonith_admin --validate
      // and pcs --agent-validation: the node's name where the outlet would be.
      {"nodename=node1\nip=192.0.2.21\naction=validate-all\npassword_script=cat /etc/plugboard/pdu1.password\n"
       "port=node1\nusername=admin\n",
       {}},
      {"action=validate-all\nip=h\nusername=u\npassword=p\nplug=5\n", {}},
      {"action=monitor\nip=h\nusername=u\npassword=p\nport=node1\n", {}},
      {"action=validate-all\nip=h\nusername=u\npassword=p\nplug=1\ndelay=x\n",
       {"Failed: The value you have entered for --delay is not a valid time in seconds"}},
      // A mend: the last one won silently.
      {"action=off\nip=h\nusername=u\npassword=p\nplug=2\nport=3\n", {"Failed: plug and port are given with different values"}},
      {"action=off\nip=h\nusername=u\npassword=p\nplug=2\nport=2\n", {}},
      // A mend: a hundred thousand items were as many lines.
      {"action=off\nip=h\nusername=u\npassword=p\nplug=1,2,3,4,1\n",
       {"Failed: The value you have entered for --plug is not a valid outlet (1 to 4, or a comma list such as 1,3)"}},
      // A mend: the rest of the line became a switch command.
      {"action=validate-all\nip=h\nusername=u\npassword=pw\rport 2 0\nplug=1\n",
       {"Failed: The password holds a CR, LF or NUL, which the login line cannot carry"}},
      {std::string("action=off\nip=h\nusername=u\0x\npassword=p\nplug=1\n", 47),
       {"Failed: The user name holds a CR, LF or NUL, which the login line cannot carry"}},
      // A mend: each octet above 126 reached the switch as '?'.
      {"action=off\nip=h\nusername=u\npassword=p\xC3\xA4ss\nplug=1\n",
       {"Failed: The password holds a character other than printable ASCII (octets 32 to 126), which the switch's command line cannot carry"}},
      {"action=meta-data\n", {}},
      {"action=nothing\nhelp=1\n", {}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fInput);
    EXPECT_EQ(CheckRequest(ParseStdin(row.fInput)).fErrors, row.fErrors);
  }
}

// A mend: a time below 1 ms read as 0 (a time limit then refused as not
// above 0, which it is). Every time option of the table takes it as 1 ms.
TEST(CheckRequest, ATimeBelowAMillisecondIsOne) {
  for (const TFenceOption& option : FenceOptions()) {
    if (option.fContent != TContent::ctSeconds && option.fContent != TContent::ctTimeLimit) continue;
    SCOPED_TRACE(option.fName);
    const TRequestCheck check =
        CheckRequest(ParseStdin("action=off\nip=h\nusername=u\npassword=p\nplug=1\n" + std::string(option.fName) + "=0.0004\n"));
    EXPECT_EQ(check.fErrors, std::vector<std::string>{});
    EXPECT_EQ(check.fRequest.Ms(option.fId), 1);
  }
}

TEST(CheckRequest, TurnsValuesIntoTheRequest) {
  const TRequestCheck check = CheckRequest(
      ParseStdin("action=Reboot\nip=sw1\nipport=2300\nlogin=u\npasswd=p\nport= 3 , 1\ndelay=0.25\npower_wait=2\n"));
  ASSERT_TRUE(check.fErrors.empty()) << check.fErrors.front();
  const TFenceRequest& r = check.fRequest;
  EXPECT_EQ(r.fAction, TFenceAction::faReboot);
  EXPECT_EQ(r.fHost.fAddress, "sw1");
  EXPECT_EQ(r.fHost.fPort, 2300);
  EXPECT_EQ(r.fUser, "u");
  EXPECT_EQ(r.fPassword, "p");
  EXPECT_EQ(r.fOutlets, (std::vector<int>{3, 1}));
  EXPECT_EQ(r.Ms(oiDelay), 250);
  EXPECT_EQ(r.Ms(oiPowerWait), 2000);
  // The table's defaults.
  EXPECT_EQ(r.Ms(oiLoginTimeout), 5000);
  EXPECT_EQ(r.Ms(oiShellTimeout), 3000);
  const TFenceRequest d = CheckRequest(ParseStdin("ip=h\nusername=u\npassword=p\nplug=1\n")).fRequest;
  EXPECT_EQ(d.fAction, TFenceAction::faReboot);
  EXPECT_EQ(d.fHost.fPort, 1234);
  EXPECT_EQ(d.Ms(oiPowerWait), 5000);
  EXPECT_EQ(d.Ms(oiDelay), 0);
  // A mend: each outlet once, as powerman mode does; a repeat was a line more.
  EXPECT_EQ(CheckRequest(ParseStdin("ip=h\nusername=u\npassword=p\nplug=2,2,4,2\n")).fRequest.fOutlets,
            (std::vector<int>{2, 4}));
  // The refusal check is on unless given empty; confirmation is off unless given.
  EXPECT_TRUE(d.Pattern(oiRefusalPattern).Matches("Error: login failed"));
  EXPECT_TRUE(d.Pattern(oiLoginOkPattern).Off());
  EXPECT_TRUE(d.fStates.Off());
  EXPECT_EQ(d.fStatusCommand, "");
  EXPECT_EQ(d.Ms(oiPowerTimeout), 20000);
  const TFenceRequest p = CheckRequest(ParseStdin("ip=h\nusername=u\npassword=p\nplug=1\nrefusal_pattern=\nlogin-ok-pattern=^ok$\n"
                                                  "state_pattern=^Port (?P<outlet>[1-4]) (?P<state>\\w+)$\n"
                                                  "on_word=(?i)on\nstatus_command=show all\npower_timeout=2.5\n"))
                              .fRequest;
  EXPECT_TRUE(p.Pattern(oiRefusalPattern).Off());
  EXPECT_TRUE(p.Pattern(oiLoginOkPattern).Matches("OK"));
  ASSERT_TRUE(p.fStates.Read("Port 2 On"));
  EXPECT_EQ(p.fStates.Read("Port 2 On")->fState, PlugboardSession::TOutletState::osOn);
  EXPECT_EQ(p.fStates.Read("Port 2 OFF")->fState, PlugboardSession::TOutletState::osOff);
  EXPECT_EQ(p.fStatusCommand, "show all");
  EXPECT_EQ(p.Ms(oiPowerTimeout), 2500);
}

// ip= takes a host text without a port (ipport gives it): a name, IPv4, or
// IPv6 bare or in brackets; anything else fails naming it, as a usage error.
// inet4_only and inet6_only choose the family; both, or an address of the
// other family, fail.
TEST(CheckRequest, TheAddressAndItsFamily) {
  struct TRow {
    std::string fInput;  // after "action=off\nusername=u\npassword=p\nplug=1\n"
    std::vector<std::string> fErrors;
    std::string fAddress;  // when no error
    std::string fLabel;
    PlugboardSession::TAddressFamily fFamily = PlugboardSession::TAddressFamily::afEither;
  };
  using enum PlugboardSession::TAddressFamily;
  const std::string bad = "Failed: The value you have entered for --ip is not a valid host name or address: ";
  const TRow rows[] = {
      {"ip=2001:db8::21\n", {}, "2001:db8::21", "[2001:db8::21]:1234"},
      {"ip=::1\nipport=2323\n", {}, "::1", "[::1]:2323"},
      {"ipaddr=[::1]\n", {}, "::1", "[::1]:1234"},
      {"ip=fe80::1%lo\n", {}, "fe80::1%lo", "[fe80::1%lo]:1234"},
      {"ip=192.0.2.21\n", {}, "192.0.2.21", "192.0.2.21:1234"},
      {"ip=pdu1.example.org\nipport=99\n", {}, "pdu1.example.org", "pdu1.example.org:99"},
      {"ip=pdu1\ninet4_only=1\n", {}, "pdu1", "pdu1:1234", afIPv4},
      {"ip=pdu1\ninet6_only=1\n", {}, "pdu1", "pdu1:1234", afIPv6},
      {"ip=192.0.2.21\ninet4_only=1\ninet6_only=0\n", {}, "192.0.2.21", "192.0.2.21:1234", afIPv4},
      {"ip=2001:db8::21\ninet6_only=yes\n", {}, "2001:db8::21", "[2001:db8::21]:1234", afIPv6},
      {"ip=pdu1\ninet4_only=1\ninet6_only=1\n", {"Failed: inet4_only and inet6_only exclude each other: give one"}, "", ""},
      {"ip=::1\ninet4_only=1\n", {"Failed: ip is an IPv6 address, but inet4_only allows IPv4 addresses only"}, "", ""},
      {"ip=192.0.2.21\ninet6_only=1\n", {"Failed: ip is an IPv4 address, but inet6_only allows IPv6 addresses only"}, "", ""},
      // Mends: an IPv4-mapped address is IPv4; with inet6_only it connected over IPv4, with inet4_only it was refused.
      {"ip=::ffff:192.0.2.21\ninet6_only=1\n",
       {"Failed: ip is an IPv4 address (IPv4-mapped), but inet6_only allows IPv6 addresses only"}, "", ""},
      {"ip=[::ffff:192.0.2.21]\ninet4_only=1\n", {}, "::ffff:192.0.2.21", "[::ffff:192.0.2.21]:1234", afIPv4},
      // Every malformed text, named.
      {"ip=[::1\n", {bad + "host '[::1': no ']' closes the '['"}, "", ""},
      {"ip=[::1]:1234\n", {bad + "host '[::1]:1234': no port may be given here"}, "", ""},
      {"ip=192.0.2.21:1234\n", {bad + "host '192.0.2.21:1234': no port may be given here"}, "", ""},
      {"ip=pdu1:1234\n", {bad + "host 'pdu1:1234': no port may be given here"}, "", ""},
      {"ip=[::1]x\n", {bad + "host '[::1]x': only ':PORT' may follow ']'"}, "", ""},
      {"ip=[]\n", {bad + "host '[]': no address in the brackets"}, "", ""},
      {"ip=[pdu1]\n", {bad + "host '[pdu1]': not a valid IPv6 address"}, "", ""},
      {"ip=2001:db8::g\n", {bad + "host '2001:db8::g': not a valid IPv6 address"}, "", ""},
      {"ip=fe80::1%nosuch0\n", {bad + "host 'fe80::1%nosuch0': no network interface 'nosuch0' for the zone"}, "", ""},
      {"ip=fe80::1%\n", {bad + "host 'fe80::1%': no zone after '%'"}, "", ""},
      {"ip=::1%lo\n",
       {bad + "host '::1%lo': a zone by name only on a link-local address (fe80::/10); give the interface's number"}, "", ""},
      {"ip=192.0.2.256\n", {bad + "host '192.0.2.256': not an IPv4 address of four numbers 0-255"}, "", ""},
      {"ip=pdu 1\n", {bad + "host 'pdu 1': not a host name, an IPv4 address or an IPv6 address"}, "", ""},
      {"ip=" + std::string(301, 'a') + "\n",
       {bad + "host '" + std::string(60, 'a') + "...': longer than 300 characters"}, "", ""},
      // Missing is said once.
      {"ip=\n", {"Failed: You have to enter fence address"}, "", ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fInput);
    for (const char* action : {"off", "validate-all"}) {
      const TRequestCheck check =
          CheckRequest(ParseStdin(std::string("action=") + action + "\nusername=u\npassword=p\nplug=1\n" + row.fInput));
      EXPECT_EQ(check.fErrors, row.fErrors) << action;
      if (!row.fErrors.empty()) continue;
      EXPECT_EQ(check.fRequest.fHost.fAddress, row.fAddress);
      EXPECT_EQ(check.fRequest.fHost.fLabel, row.fLabel);
      EXPECT_EQ(check.fRequest.fFamily, row.fFamily);
    }
  }
}

// What ps shows: every spelling of the password option loses its value, and
// nothing else changes.
TEST(ArgvPassword, OverwrittenInEverySpelling) {
  struct TRow {
    std::vector<std::string> fArgs;
    std::vector<std::string> fAfter;
  };
  const TRow rows[] = {
      {{"-p", "s3cret", "-n", "1"}, {"-p", "", "-n", "1"}},
      {{"-ps3cret"}, {"-p"}},
      {{"-vqps3cret", "-o", "-p"}, {"-vqp", "-o", "-p"}},  // "-p" is -o's value there
      {{"--password", "s3cret"}, {"--password", ""}},
      {{"--password=s3cret", "--plug=2"}, {"--password=", "--plug=2"}},
      {{"--passw=s3cret"}, {"--passw="}},  // a prefix getopt would take
      {{"-S", "-p", "-p", "s3cret"}, {"-S", "-p", "-p", ""}},
      {{"-l", "admin", "--", "-p", "x"}, {"-l", "admin", "--", "-p", "x"}},
      {{"--passw", "s3cret"}, {"--passw", ""}},  // two names begin so: not read, yet hidden
      {{"-xps3cret", "-n", "1"}, {"-x", "", ""}},  // after a word not understood, everything goes
      {{"-n", "1", "--pasword=s3cret", "-v"}, {"-n", "1", "--pasword=", ""}},
      {{"-o", "off", "-p"}, {"-o", "off", "-p"}},
  };
  for (const TRow& row : rows) {
    std::vector<std::string> storage = row.fArgs;
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    HidePasswordArguments(argv, ReadCommandLine(row.fArgs), oiPassword);
    std::vector<std::string> after;
    for (char* word : argv) after.emplace_back(word);  // up to the first NUL
    EXPECT_EQ(after, row.fAfter);
  }
}

TEST(FenceLog, LinesHaveTheLibraryShapeAndNeverThePassword) {
  TFenceLog log;
  log.SetSecret("pa55");
  EXPECT_EQ(log.Format(TLevel::lvError, "Connection lost"), "ERROR: Connection lost");
  EXPECT_EQ(log.Format(TLevel::lvDebug, "switch> login admin pa55 pa55x\r\x1b"),
            "DEBUG: switch> login admin *** ***x\\x0d\\x1b");
  EXPECT_EQ(log.Format(TLevel::lvWarning, "x"), "WARNING: x");
  EXPECT_EQ(log.Format(TLevel::lvInfo, "x"), "INFO: x");
  // A mend: the mask came after control characters were rewritten, which it then missed.
  TFenceLog control;
  control.SetSecret("PWxQ7\x1bs3cret");
  EXPECT_EQ(control.Format(TLevel::lvDebug, "switch> login admin PWxQ7\x1bs3cret\x7f"),
            "DEBUG: switch> login admin ***\\x7f");
  // Mends: C1 controls, raw and in UTF-8, reached the log and syslog as they
  // came; now they are written out like the others. UTF-8 text stays.
  EXPECT_EQ(log.Format(TLevel::lvDebug, "switch> \x9b" "2J \xc2\x9b" "2J\x07"),
            "DEBUG: switch> \\x9b2J \\xc2\\x9b2J\\x07");
  EXPECT_EQ(log.Format(TLevel::lvError, "Failed: Gr\xc3\xbc\xc3\x9f" "e \xe9"),
            "ERROR: Failed: Gr\xc3\xbc\xc3\x9f" "e \\xe9");
}

TEST(FenceLog, DebugFileGetsEveryLevelWithATimeStamp) {
  const std::string path = testing::TempDir() + "fence-debug-" + std::to_string(::getpid());
  std::remove(path.c_str());
  {
    TFenceLog log;
    log.Configure(false, true);  // quiet: nothing on standard error
    ASSERT_TRUE(log.OpenDebugFile(path));
    log.Debug("one");
    log.Error("two");
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(path.c_str());
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} DEBUG: one\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR: two\n)");
  EXPECT_TRUE(std::regex_match(text.str(), shape)) << text.str();
}

// What the library's syslog handler gets: its root logger lets warnings and
// errors through, debug and info only when verbose; --quiet silences standard
// error, not syslog. Facility daemon; the level is the priority, not the text.
TEST(FenceLog, SyslogGetsWhatTheLibrarySendsThere) {
  struct TRow {
    bool fVerbose;
    bool fQuiet;
    std::vector<std::string> fSent;
  };
  const std::string debug = std::to_string(LOG_DAEMON | LOG_DEBUG) + " switch> Login OK.";
  const std::string info = std::to_string(LOG_DAEMON | LOG_INFO) + " Sent: login admin ***";
  const std::string warning = std::to_string(LOG_DAEMON | LOG_WARNING) + " Parse error: *** ***x\\x0d\\x1b";
  const std::string error = std::to_string(LOG_DAEMON | LOG_ERR) + " Connection lost";
  const std::vector<TRow> rows = {
      {false, false, {warning, error}},
      {false, true, {warning, error}},
      {true, false, {debug, info, warning, error}},
      {true, true, {debug, info, warning, error}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "verbose " << row.fVerbose << ", quiet " << row.fQuiet);
    std::vector<std::string> sent;
    TFenceLog log;
    log.Configure(row.fVerbose, row.fQuiet);
    log.SetSecret("pa55");
    log.UseSyslog([&](int APriority, const std::string& AText) { sent.push_back(std::to_string(APriority) + " " + AText); });
    log.Debug("switch> Login OK.");
    log.Info("Sent: login admin pa55");
    log.Warning("Parse error: pa55 pa55x\r\x1b");
    log.Error("Connection lost");
    EXPECT_EQ(sent, row.fSent);
  }
}

TEST(PasswordScript, OutputOrTheReason) {
  struct TRow {
    const char* fScript;
    bool fOk;
    const char* fResult;  // the password, or the error
  };
  const TRow rows[] = {
      {"printf ' s e c \\t\\r\\n'", true, " s e c"},
      // Mends: one line, or the rest went to the switch as commands; never cut.
      {"printf ' s e c \\n\\n\\t '", false, "Failed: The password script printed 3 lines; it must print one, the password"},
      {"printf 'pw\\nport 2 0\\n'", false, "Failed: The password script printed 2 lines; it must print one, the password"},
      {"printf 'pw\\rport 2 0\\n'", false,
       "Failed: The password from the password script holds a CR, LF or NUL, which the login line cannot carry"},
      {"printf 'pw\\000x\\n'", false,
       "Failed: The password from the password script holds a CR, LF or NUL, which the login line cannot carry"},
      {"printf 'p\\303\\244ss\\n'", false, "Failed: The password from the password script holds a character other than printable ASCII (octets 32 to 126), which the switch's command line cannot carry"},
      {"head -c 70000 /dev/zero | tr '\\0' p", false, "Failed: The password script printed more than 64 KiB"},
      {"head -c 65536 /dev/zero | tr '\\0' p", true, nullptr},
      {"echo pw; exit 3", false, "Failed: The password script exited with code 3"},
      {"printf '  \\n'", false, "Failed: The password script printed no password"},
      {"kill -TERM $$", false, "Failed: The password script was ended by signal 15"},
      // What it leaves behind does not hold the agent up.
      {"echo pw; sleep 30 &", true, "pw"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fScript);
    const auto start = std::chrono::steady_clock::now();
    const TScriptResult result = RunPasswordScript(row.fScript, 10000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.fOk, row.fOk);
    EXPECT_EQ(row.fOk ? result.fPassword : result.fError, row.fResult ? row.fResult : std::string(65536, 'p'));
  }
}

// A mend: its standard error went to the fencer's log as it was. Now it is
// read, masked with whatever the script printed on standard output, and cut.
TEST(PasswordScript, StandardErrorIsKeptMaskedForTheDebugLog) {
  struct TRow {
    const char* fScript;
    std::vector<std::string> fLines;
  };
  const std::string longLine(4096, 'e');
  const TRow rows[] = {
      {"echo 'note: pw-77 here' >&2; echo pw-77", {"note: *** here"}},
      {"echo one >&2; printf 'two\\r\\n\\n' >&2; echo pw", {"one", "two"}},
      {"echo 'pw-77 or port 2 0?' >&2; printf 'pw-77\\nport 2 0\\n'", {"*** or ***?"}},
      {"head -c 5000 /dev/zero | tr '\\0' e >&2; echo >&2; echo pw", {longLine}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fScript);
    EXPECT_EQ(RunPasswordScript(row.fScript, 10000).fErrorLines, row.fLines);
  }
  // More than 64 KiB: read to the end (the script is not held up), kept up to the last whole line.
  const TScriptResult chatty = RunPasswordScript("yes eeee | head -c 100000 >&2; echo pw", 10000);
  EXPECT_TRUE(chatty.fOk) << chatty.fError;
  ASSERT_EQ(chatty.fErrorLines.size(), 64u * 1024 / 5 + 1);
  EXPECT_EQ(chatty.fErrorLines.front(), "eeee");
  EXPECT_EQ(chatty.fErrorLines.back(), "(more than 64 KiB on standard error; the rest is not shown)");
}

TEST(PasswordScript, KilledWithWhatItStartedAtTheLimit) {
  const std::string stem = testing::TempDir() + "fence-script-" + std::to_string(::getpid());
  const std::string marker = stem + ".late";
  const std::string groupFile = stem + ".group";
  std::remove(marker.c_str());
  std::remove(groupFile.c_str());
  const auto start = std::chrono::steady_clock::now();
  // The script's shell leads its own process group and says which; the child
  // it starts would write the marker after the limit, unless killed with it.
  const TScriptResult result =
      RunPasswordScript("echo $$ > " + groupFile + "; (sleep 2; echo late > " + marker + ") & sleep 30", 300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(result.fOk);
  EXPECT_EQ(result.fError, "Failed: The password script did not finish within 0.3 s (login_timeout)");
  const auto markerWritten = [&] { return ::access(marker.c_str(), F_OK) == 0; };
  // Without the group's number the shell was killed before it started anything.
  if (const pid_t group = std::atoi(TestSupport::ReadFile(groupFile).c_str()); group > 0) {
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return TestSupport::LiveMembers(group).empty() || markerWritten(); }))
        << "the script's processes still run";
    EXPECT_EQ(TestSupport::LiveMembers(group), std::vector<pid_t>{}) << "the script's child outlived the time limit";
  }
  EXPECT_FALSE(markerWritten()) << "the script's child outlived the time limit";
  std::remove(marker.c_str());
  std::remove(groupFile.c_str());
}

// Mends: a process the script started in a session of its own (setsid), or
// left behind by a double fork, outlived the agent, for the guard killed the
// script's process group only. The guard is now a child subreaper: both stay
// its descendants and die with the script.
TEST(PasswordScript, WhatItStartsDiesWithItWhereverItWent) {
  const std::string pidFile = testing::TempDir() + "fence-script-escaper-" + std::to_string(::getpid());
  struct TRow {
    const char* fName;
    std::string fStart;  // starts "sh -c 'echo $$ > FILE; exec sleep 311'" somehow, and goes on
  };
  const std::string escaper = "sh -c 'echo $$ > " + pidFile + "; exec sleep 311'";
  const TRow rows[] = {
      {"a session of its own", "setsid " + escaper + " &"},
      {"a double fork", "(" + escaper + " &);"},
      {"a double fork into a session of its own", "(setsid " + escaper + " &);"},
      {"its own process group", "(set -m; " + escaper + " &);"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    std::remove(pidFile.c_str());
    const TScriptResult result =
        RunPasswordScript(row.fStart + " while [ ! -s " + pidFile + " ]; do sleep 0.01; done; echo pw", 10000);
    EXPECT_TRUE(result.fOk) << result.fError;
    const pid_t escaped = std::atoi(TestSupport::ReadFile(pidFile).c_str());
    ASSERT_GT(escaped, 0);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !TestSupport::ProcessRunning(escaped); }))
        << "pid " << escaped << " outlived the script";
  }
  std::remove(pidFile.c_str());
}

// A mend: what the script started kept a descriptor of the agent's (/dev/null).
TEST(PasswordScript, WhatTheScriptStartsHasOnlyTheThreeStandardDescriptors) {
  const TScriptResult result =
      RunPasswordScript("sleep 5 & child=$!; sleep 0.2; ls /proc/$child/fd >&2; kill $child; echo pw", 10000);
  EXPECT_TRUE(result.fOk) << result.fError;
  EXPECT_EQ(result.fErrorLines, (std::vector<std::string>{"0", "1", "2"}));
}

// --- one table: metadata, parser and man page -------------------------------

struct TParameter {
  std::string fName;
  std::string fMixed;
  std::string fType;
  bool fDeprecated = false;
};

std::vector<TParameter> MetadataParameters(const std::string& AXml) {
  std::vector<TParameter> parameters;
  const std::regex parameter(
      R"re(<parameter name="([^"]+)"[^>]*?( deprecated="1")?>\s*<getopt mixed="([^"]+)" />\s*<content type="([a-z]+)")re");
  for (auto it = std::sregex_iterator(AXml.begin(), AXml.end(), parameter); it != std::sregex_iterator(); ++it) {
    parameters.push_back({(*it)[1], (*it)[3], (*it)[4], (*it)[2].matched});
  }
  return parameters;
}

TEST(Metadata, ValidatesAgainstTheFenceAgentsSchema) {
  const char* schema = "/usr/share/cluster/relaxng/metadata.rng";
  std::string xmllint;
  if (!TestSupport::FindInPath("xmllint", &xmllint) || ::access(schema, R_OK) != 0) {
    GTEST_SKIP() << "xmllint (libxml2-utils) or " << schema << " (fence-agents) is not installed";
  }
  const std::string path = testing::TempDir() + "fence-metadata-" + std::to_string(::getpid()) + ".xml";
  for (const bool status : {false, true}) {
    std::ofstream(path) << MetadataXml(status);
    std::string output;
    EXPECT_EQ(TestSupport::RunProgram({xmllint, "--noout", "--relaxng", schema, path}, &output), 0) << output;
  }
  std::remove(path.c_str());
}

// inet4_only and inet6_only as the fence-agents library writes them (names,
// flags, type, words), so that a cluster tool offers them as for its agents.
TEST(Metadata, TheFamilyOptionsAreTheLibrarys) {
  std::string fenceApc;
  if (!TestSupport::FindInPath("fence_apc", &fenceApc) && ::access("/usr/sbin/fence_apc", X_OK) == 0) {
    fenceApc = "/usr/sbin/fence_apc";
  }
  if (fenceApc.empty()) GTEST_SKIP() << "fence_apc (fence-agents) is not installed";
  std::string theirs;
  ASSERT_EQ(TestSupport::RunProgram({fenceApc, "-o", "metadata"}, &theirs), 0) << theirs;
  // One parameter's element, blanks squeezed (the library writes "boolean"  />").
  const auto element = [](const std::string& AXml, const std::string& AName) {
    const std::size_t start = AXml.find("<parameter name=\"" + AName + "\"");
    if (start == std::string::npos) return std::string("(none)");
    const std::size_t end = AXml.find("</parameter>", start);
    std::string squeezed;
    for (const char c : AXml.substr(start, end - start)) {
      const bool blank = c == ' ' || c == '\t' || c == '\n';
      if (blank && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += blank ? ' ' : c;
    }
    return squeezed;
  };
  for (const char* name : {"inet4_only", "inet6_only"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(element(theirs, name), "(none)");
    EXPECT_EQ(element(MetadataXml(), name), element(theirs, name));
  }
}

TEST(Metadata, EveryParameterIsAcceptedOnStandardInputAndTheCommandLine) {
  const std::vector<TParameter> parameters = MetadataParameters(MetadataXml());
  ASSERT_EQ(parameters.size(), FenceOptions().size() + 6);  // six old names
  for (const TParameter& parameter : parameters) {
    SCOPED_TRACE(parameter.fName);
    const std::string value = parameter.fType == "boolean" ? "1" : "v";
    const TFenceInput stdinInput = ParseStdin(parameter.fName + "=" + value + "\n");
    EXPECT_TRUE(stdinInput.fWarnings.empty()) << stdinInput.fWarnings.front();
    EXPECT_EQ(stdinInput.fValues.size(), 1u);
    // Every flag in "-S, --password-script=[script]".
    const std::regex flag(R"((--?[A-Za-z0-9-]+)(=\[[a-z]+\])?)");
    int flags = 0;
    for (auto it = std::sregex_iterator(parameter.fMixed.begin(), parameter.fMixed.end(), flag);
         it != std::sregex_iterator(); ++it, ++flags) {
      std::vector<std::string> args{(*it)[1]};
      // "-S, --password-script=[script]": the short flag takes a value too.
      if (parameter.fMixed.find("=[") != std::string::npos) args.push_back(value);
      const TFenceInput argvInput = ParseCommandLine(args);
      EXPECT_EQ(argvInput.fError, "") << (*it)[1];
      ASSERT_EQ(argvInput.fValues.size(), 1u) << (*it)[1];
      // The same option either way.
      EXPECT_EQ(argvInput.fValues.begin()->first, stdinInput.fValues.begin()->first) << (*it)[1];
    }
    EXPECT_GE(flags, 1);
  }
}

// One rendering of each option, one list of actions: --help writes an option
// as the metadata does, and both name the actions the parser takes.
TEST(Metadata, HelpAndMetadataAgreeOnOptionsAndActions) {
  const std::string help = HelpText();
  const std::string xml = MetadataXml();
  for (const TFenceOption& option : FenceOptions()) {
    SCOPED_TRACE(option.fName);
    EXPECT_NE(help.find("  " + GetoptMixed(option) + " "), std::string::npos);
    EXPECT_NE(xml.find("<getopt mixed=\"" + GetoptMixed(option) + "\" />"), std::string::npos);
  }
  std::vector<std::string> listed;
  const std::regex action(R"re(<action name="([a-z-]+)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), action); it != std::sregex_iterator(); ++it) {
    listed.push_back((*it)[1]);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"on", "off", "reboot", "monitor", "metadata", "validate-all"}));
  // status, list and list-status only when they can work: with a status command and a state grammar.
  const std::string withStatus = MetadataXml(true);
  std::vector<std::string> all;
  for (auto it = std::sregex_iterator(withStatus.begin(), withStatus.end(), action); it != std::sregex_iterator(); ++it) {
    all.push_back((*it)[1]);
  }
  EXPECT_EQ(all, (std::vector<std::string>{"on", "off", "reboot", "status", "list", "list-status", "monitor", "metadata",
                                           "validate-all"}));
  for (const std::string& name : all) {
    EXPECT_TRUE(CheckRequest(ParseStdin("action=" + name + "\n")).fRequest.fAction) << name;
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  EXPECT_FALSE(OffersStatus(ParseStdin("action=metadata\nstatus_command=status\n")));
  EXPECT_TRUE(OffersStatus(ParseStdin("action=metadata\nstatus_command=status\nstate_pattern=x\n")));
}

TEST(ManPage, ListsExactlyTheMetadatasOptions) {
  const std::optional<std::string> built = TestSupport::BuiltManPage(FENCE_MANPAGE);
  if (!built) GTEST_SKIP() << "the man page was not built (no scdoc or xsltproc)";
  const std::string& page = *built;
  // The options' lines in troff: ".PP\n\fB-S, --password-script=[script]\fR, \fBpassword_script\fR ...".
  std::set<std::string> inPage;
  const std::regex entry(R"(\\fB((?:-[A-Za-z0-9], )?--[a-z0-9-]+(?:=\[[a-z]+\])?)\\fR, \\fB([a-z0-9_]+)\\fR)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), entry); it != std::sregex_iterator(); ++it) {
    inPage.insert(std::string((*it)[1]) + " " + std::string((*it)[2]));
  }
  std::set<std::string> inMetadata;
  for (const TParameter& parameter : MetadataParameters(MetadataXml())) {
    if (!parameter.fDeprecated) inMetadata.insert(parameter.fMixed + " " + parameter.fName);
  }
  EXPECT_EQ(inPage, inMetadata);
  // The default refusal pattern whole, as troff writes a literal block's backslashes.
  EXPECT_NE(page.find("\n" + TestSupport::TroffText(PlugboardSession::cRefusalPattern) + "\n"), std::string::npos);
  EXPECT_LE(TestSupport::WidestRunningWord(page), TestSupport::cWidestWordThatFits);
}

}  // namespace
