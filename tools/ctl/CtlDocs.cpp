/*
 * Builds the texts in which plugboard-ctl describes itself and returns them as strings; writing
 * them out is left to the caller. The usage lines and the option table each have one source that
 * feeds both the help and the man page, so a change there reaches both. The help's remaining prose
 * is written by hand here, while the man page takes its own from the template passed in, so a
 * change of behaviour may need an edit in both places.
 */
#include "CtlDocs.h"

#include "CtlOptions.h"
#include "OptionTable.h"
#include "SessionDefaults.h"
#include "ToolDocs.h"

namespace PlugboardCtl {

// Each entry is one complete form of the command, without markup or indentation, because HelpUsage
// and ScdocSynopsis each lay out the same lines in their own way. Markup meant for one of them
// would also turn up in the other.
std::vector<std::string> UsageLines() {
  // The status form is split over two literals with no comma between them, so the compiler joins
  // them and the list has four entries. A comma there would make "[--json] [OPTION...] status
  // [OUTLETS]" a fifth usage line of its own.
  return {
      "plugboard-ctl --host HOST[:PORT][,HOST[:PORT]...] --user USER [OPTION...] ACTION...",
      "plugboard-ctl --host HOST[:PORT][,HOST[:PORT]...] --user USER --status-command LINE --state-pattern REGEX "
      "[--json] [OPTION...] status [OUTLETS]",
      "plugboard-ctl --powerman --host HOST[:PORT] --user USER [--password-file FILE] [--log FILE] [OPTION...]",
      "plugboard-ctl --help | --version",
  };
}

// The conversion to std::string makes each + append text. The result already ends in a line feed,
// so a caller needs to add none.
std::string VersionText() { return std::string(cProgram) + " " + PLUGBOARD_VERSION + "\n"; }

// Joins the usage, a short introduction, the option list made from the table, and the long prose.
// Nothing ties that prose to the code it describes, so it has to be kept in step by hand. The exit
// codes, for example, repeat TExitCode and the mapping in ExitCode: soUnconfirmed and
// soLoginUnconfirmed both give ecRefused, which is why "not confirmed: LINE" and "login not
// confirmed" stand under 4. A new outcome or a changed limit needs its sentence here changed too.
std::string HelpText() {
  // Neighbouring literals are joined before any + is applied, so each block of lines is one string
  // and every line needs its own \n. Backslashes that the reader should see are doubled: "\\x1b"
  // prints the four characters \x1b, while a single backslash would put a real escape character
  // into the help.
  return PlugboardCli::HelpUsage(UsageLines()) +
      "\n"
      "Switches outlets of Plugboard power switches (Telnet, port 1234) from scripts.\n"
      "Options may stand before, between or after the actions.\n"
      "\n" +
      PlugboardCli::HelpOptionList(CtlOptionTable(), 30, 79) +
      "\n"
      "Actions (N = 1, 2, 3, 4 or all; all = the four outlets in order):\n"
      "  on N       writes \"port N 1\"\n"
      "  off N      writes \"port N 0\"\n"
      "  cycle N    off, waits --cycle-off-time, on (cycle all: the four offs, one wait, the four ons)\n"
      "  status [OUTLETS]\n"
      "             writes --status-command and prints each outlet's state, \"HOST: 2 off\" (OUTLETS:\n"
      "             N, a list such as 1,3, or all, the default); an outlet the reply does not name\n"
      "             is \"unknown\". It stands alone, and the switch's own text is not printed.\n"
      "\n"
      "Password: --password-file wins over the environment variable PLUGBOARD_PASSWORD; with\n"
      "neither, it is asked for without echo when standard input is a terminal, otherwise the\n"
      "command fails (Ctrl-D at the prompt: \"no password given\"). A password file others may read\n"
      "works, with a warning. No option takes the password itself: it would show in the process list.\n"
      "A password or --user holding a CR, LF or NUL is refused before any connection: it would\n"
      "end the login line and make the rest a command of the switch.\n"
      "\n"
      "Each switch gets one connection: the login line \"login USER PASSWORD\", then at once the\n"
      "lines of every action in order (with --login-ok-pattern, only once the switch has answered\n"
      "the login with it); after the last line the command waits until the switch has been\n"
      "quiet for --settle ms (at most 3 s, or --timeout when smaller) and closes. What the switch\n"
      "sends goes to standard output line by line (Telnet commands removed, the password shown as\n"
      "\"***\", a line cut at 4096 octets); with several switches each line is prefixed \"HOST: \".\n"
      "Control characters but tab and octets that are not valid UTF-8 are written out as \\xNN\n"
      "(an ESC as \\x1b), there, on standard error and in the log (where the switch's lines begin\n"
      "with \"switch> \"): no terminal obeys the switch.\n"
      "\n"
      "The switch's replies decide, each line read as a terminal shows it (escape sequences, NULs\n"
      "and text a carriage return wrote over removed) and before the password is masked: a line\n"
      "that matches --refusal-pattern fails that switch at once (nothing more is sent to it). With\n"
      "--state-pattern an outlet line is confirmed only by a later line that says its outlet is in\n"
      "the wanted state, one that says the other state fails at once, and the connection closes as\n"
      "soon as all are confirmed; one still unconfirmed at the settle's limit fails. Without a state\n"
      "pattern, exit code 0 means every line was written and none refused, not that the switch\n"
      "obeyed: a switch that says nothing at all is not detected. Failures go to standard error,\n"
      "one line each, prefixed \"HOST: \". A close by the switch after the last line is reported\n"
      "there too, and is no failure unless a line is still to be confirmed. When every address of\n"
      "a name fails, the line gives the last one's failure (powerman mode's --log lists each address\n"
      "tried).\n"
      "\n"
      "Exit codes (with several switches the highest wins):\n"
      "  0  every switch took every line (and confirmed each, with --state-pattern)\n"
      "  1  usage, password or password file error\n"
      "  2  a switch could not be reached (refused, host not found, connect timed out)\n"
      "  3  a connection was lost, or a write failed or timed out, before all lines were written\n"
      "  4  a switch refused (\"switch refused: LINE\"), said an outlet is in the other state\n"
      "     (\"switch says outlet N is off\"), did not confirm a line (\"not confirmed: LINE\") or\n"
      "     the login (\"login not confirmed\")\n"
      "\n"
      "Powerman mode (--powerman): a coprocess of powermand on a pseudo-terminal. It never asks\n"
      "for a password, writes only the protocol to standard output and does not exit on a switch\n"
      "failure; it ends on end of input, quit or SIGTERM. It prints the prompt \"plugboard> \", reads\n"
      "  on PLUGS | off PLUGS | cycle PLUGS | status [PLUGS] | quit\n"
      "(PLUGS = N, all, or a range as powerman writes it: [1-3], [2,4], [1,3-4]) and answers one\n"
      "line per plug, \"N: ok\" or \"N: error: TEXT\" (e.g. \"N: error: switch refused: LINE\"), then\n"
      "\"ok\" or \"error: TEXT\" for the command, then the prompt again. With --state-pattern a plug\n"
      "whose lines were all confirmed is ok even when another plug's failed. status (every plug\n"
      "without PLUGS) answers \"N: on\", \"N: off\" or \"N: unknown\" for each plug, read with\n"
      "--status-command; without one every plug is unknown and nothing connects. Each command is\n"
      "one connection: connect, login line, the command's lines, settle, close. A line longer\n"
      "than 4096 octets is answered \"error: line too long\" and dropped; the next one is read as\n"
      "usual. A usage, password or log-file problem does not end it: the reason goes once to\n"
      "standard error and to the log, every command is answered \"error: REASON\", and at the end\n"
      "of input it exits 1. powerman 2.3 shows a failed command as its script's time-out (2.4 with\n"
      "plugboard-2.4.dev names the failed plugs at once); pm -T shows why.\n";
}

// Runs at build time rather than for a user of the command. The result is still scdoc source,
// which scdoc has to turn into the man page.
std::string ManPageSource(std::string_view ATemplate) {
  // The names must be spelled exactly as in the template. The default refusal pattern comes from
  // the session's own constant, so the man page follows when that changes. It goes through
  // ScdocLiteral because a pattern can hold characters that scdoc would read as markup, and it
  // gets its line end here, while the other two parts are passed on just as their helpers return
  // them.
  const PlugboardCli::TManPart parts[] = {
      {"{{SYNOPSIS}}", PlugboardCli::ScdocSynopsis(UsageLines())},
      {"{{OPTIONS}}", PlugboardCli::ManOptionList(CtlOptionTable())},
      {"{{REFUSAL_PATTERN}}", PlugboardCli::ScdocLiteral(PlugboardSession::cRefusalPattern) + "\n"},
  };
  return PlugboardCli::FillManTemplate(ATemplate, parts);
}

}  // namespace PlugboardCtl
